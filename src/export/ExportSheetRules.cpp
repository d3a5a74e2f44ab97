/*
 * Decides what the export sheet offers and how its files are named, using only the values passed
 * in and what the constructor was told about HEVC. The availability flag ties the rules together:
 * without HEVC with alpha its card is disabled, a stored choice of it reads as ProRes 4444, and
 * ProRes 4444 gains the transparency switch. In the naming functions a missing preset means the
 * PNG still, and the web preset means a folder, which gets neither extension nor filter.
 */
#include "export/ExportSheetRules.h"

#include <QFileInfo>

namespace kinora::exporting {

namespace {

// Gives the extension without a dot. The web preset would yield "mp4" here, so suggestedName() and
// withExtension() deal with it before calling.
QString extensionOf(std::optional<ExportPreset> preset)
{
    if (!preset)
        return QStringLiteral("png");
    switch (*preset) {
    case ExportPreset::proRes4444:
    case ExportPreset::hevcAlpha:
        return QStringLiteral("mov");
    case ExportPreset::h264:
    case ExportPreset::web:
    case ExportPreset::h264Social:
        break;
    }
    return QStringLiteral("mp4");
}

} // namespace

// The sheet adds its buttons in this order, and each entry must have a preset because the sheet
// dereferences it.
QList<FormatCard> ExportSheetRules::videoCards() const
{
    QList<FormatCard> cards{
        {ExportPreset::proRes4444, QStringLiteral("ProRes 4444"),
         QStringLiteral("Full-quality master for editing. Very large files."), QStringLiteral(".mov"), true, {}},
        {ExportPreset::h264, QStringLiteral("H.264"), QStringLiteral("Plays everywhere. The safe choice for sharing."),
         QStringLiteral(".mp4"), true, {}},
        {ExportPreset::hevcAlpha, QStringLiteral("HEVC Alpha"),
         QStringLiteral("Transparent video for Keynote, Final Cut, and Safari. Not for general webpages."),
         QStringLiteral(".mov"), true, {}},
        {ExportPreset::web, QStringLiteral("For Websites"),
         QStringLiteral("Transparent background for embedding on webpages. Exports video, thumbnail, and a "
                        "ready-to-paste snippet."),
         QStringLiteral(".mp4"), true, {}},
        {ExportPreset::h264Social, QStringLiteral("Social: 720p"),
         QStringLiteral("Compact file sized for chat and social posts."), QStringLiteral(".mp4"), true, {}},
    };
    if (!m_hevcAlpha) {
        // What is true on this machine, in place of the players the movie would be made for.
        FormatCard &hevc = cards[2];
        hevc.enabled = false;
        // With no encoder names the text says there is none. One name "a" reads "a has no pixel
        // format with alpha", two read "a, b have no pixel format with alpha".
        hevc.blurb = m_hevcEncoders.isEmpty()
                         ? QStringLiteral("Not available here: this system's FFmpeg has no HEVC encoder.")
                         : QStringLiteral("Not available here: %1 %2 no pixel format with alpha, so HEVC with "
                                          "alpha cannot be written.")
                               .arg(m_hevcEncoders.join(QStringLiteral(", ")),
                                    m_hevcEncoders.size() == 1 ? QStringLiteral("has") : QStringLiteral("have"));
        // This advice relies on offersTransparency() showing the switch for ProRes 4444 in exactly
        // this case.
        hevc.disabledReason = QStringLiteral(
            "For a transparent movie, choose ProRes 4444 and switch on \"Transparent background\".");
    }
    return cards;
}

FormatCard ExportSheetRules::imageCard()
{
    return {std::nullopt, QStringLiteral("PNG"), QStringLiteral("Lossless still of the frame under the playhead."),
            QStringLiteral(".png"), true, {}};
}

ExportPreset ExportSheetRules::format(QStringView stored) const
{
    const std::optional<ExportPreset> preset = exportPresetFromRaw(stored);
    if (!preset || (*preset == ExportPreset::hevcAlpha && !m_hevcAlpha))
        return ExportPreset::proRes4444;
    return *preset;
}

// Where HEVC with alpha can be written, ProRes 4444 does not show the switch.
bool ExportSheetRules::offersTransparency(ExportMedium medium, ExportPreset preset) const
{
    if (medium != ExportMedium::video)
        return false;
    switch (preset) {
    case ExportPreset::web:
    case ExportPreset::hevcAlpha:
        return true;
    case ExportPreset::proRes4444:
        return !m_hevcAlpha;
    case ExportPreset::h264:
    case ExportPreset::h264Social:
        break;
    }
    return false;
}

// The switch is one setting shared by the formats, so it can still be on when H.264 is chosen; the
// result is then false.
bool ExportSheetRules::transparentFlag(ExportPreset preset, bool switchOn) const
{
    return switchOn && offersTransparency(ExportMedium::video, preset);
}

// The duration is rounded to one decimal: 12.46 seconds reads "12.5 s".
QString ExportSheetRules::summaryText(ExportMedium medium, int width, int height, int fps, double totalSeconds)
{
    QString text = QStringLiteral("%1 \u00D7 %2").arg(width).arg(height);
    if (medium == ExportMedium::video)
        text += QStringLiteral(" \u00B7 %1 fps \u00B7 %2 s").arg(fps).arg(QString::asprintf("%.1f", totalSeconds));
    return text;
}

QString ExportSheetRules::summaryFor(ExportMedium medium, ExportPreset preset, int width, int height, int fps,
                                    double totalSeconds)
{
    // The preset is still the video tab's choice here and must not scale the still: with "Social:
    // 720p" stored, a 1920 × 1080 project still reads 1920 × 1080.
    if (medium == ExportMedium::image)
        return summaryText(medium, width, height, fps, totalSeconds);
    const PixelSize written = outputSize(preset, width, height);
    return summaryText(medium, int(written.width), int(written.height), fps, totalSeconds);
}

QString ExportSheetRules::exportButtonTitle(ExportMedium medium)
{
    return medium == ExportMedium::video ? QStringLiteral("Export Video") : QStringLiteral("Export Image");
}

QString ExportSheetRules::suggestedName(const QString &projectName, std::optional<ExportPreset> preset)
{
    if (preset == ExportPreset::web)
        return projectName;
    // The extension is appended, not swapped in, so a dot in the project's name survives: "Demo
    // 1.2" becomes "Demo 1.2.mov".
    return projectName + QLatin1Char('.') + extensionOf(preset);
}

QString ExportSheetRules::fileFilter(std::optional<ExportPreset> preset)
{
    if (!preset)
        return QStringLiteral("PNG image (*.png)");
    switch (*preset) {
    case ExportPreset::proRes4444:
    case ExportPreset::hevcAlpha:
        return QStringLiteral("QuickTime movie (*.mov)");
    case ExportPreset::h264:
    case ExportPreset::h264Social:
        return QStringLiteral("MPEG-4 movie (*.mp4)");
    case ExportPreset::web:
        break;
    }
    // pickDestination() takes the empty filter as its sign to set no default suffix.
    return {};
}

// Case is ignored, so "clip.MOV" stays as it is for ProRes 4444. A different extension is kept and
// added to: "clip.mp4" becomes "clip.mp4.mov". An empty path stays empty and does not turn into a
// bare ".mov".
QString ExportSheetRules::withExtension(const QString &path, std::optional<ExportPreset> preset)
{
    if (preset == ExportPreset::web || path.isEmpty())
        return path;
    const QString extension = extensionOf(preset);
    if (QFileInfo(path).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return path;
    return path + QLatin1Char('.') + extension;
}

} // namespace kinora::exporting
