#pragma once

#include "export/ExportPreset.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QStringView>

#include <optional>

// What the export sheet shows and starts, without any widget: the cards, the transparency
// switch, the summary line, the suggested names. The sheet only shows these and forwards.
namespace kinora::exporting {

enum class ExportMedium { video, image };

// Stored settings of the sheet, shared by every window.
inline constexpr QLatin1StringView kExportVideoFormatKey{"exportVideoFormat"};
inline constexpr QLatin1StringView kExportTransparentKey{"exportTransparentBackground"};

struct FormatCard
{
    std::optional<ExportPreset> preset; // none: the PNG card of the image tab
    QString name;
    QString blurb;
    QString badge;
    bool enabled = true;
    QString disabledReason; // why a card cannot be chosen on this machine
};

class ExportSheetRules
{
public:
    // `hevcAlphaAvailable`: whether this machine's encoders can write HEVC with alpha;
    // `hevcEncoders`: the names of its HEVC encoders, which the card names when it cannot.
    explicit ExportSheetRules(bool hevcAlphaAvailable, QStringList hevcEncoders = {})
        : m_hevcAlpha(hevcAlphaAvailable), m_hevcEncoders(std::move(hevcEncoders))
    {
    }

    bool hevcAlphaAvailable() const { return m_hevcAlpha; }

    // The five video cards in preset order, and the image tab's one card.
    QList<FormatCard> videoCards() const;
    static FormatCard imageCard();

    // The chosen preset from the stored text: exactly a preset's name, else ProRes 4444; a
    // stored HEVC with alpha that this machine cannot write reads as ProRes 4444 too, the
    // other movie that keeps transparency.
    ExportPreset format(QStringView stored) const;

    // The transparency switch is offered for the web set, HEVC with alpha, and ProRes 4444
    // while it stands in for HEVC with alpha.
    bool offersTransparency(ExportMedium medium, ExportPreset preset) const;
    // The flag an export starts with: the switch where it is offered, else false.
    bool transparentFlag(ExportPreset preset, bool switchOn) const;

    // "1920 × 1080" on the image tab, "1920 × 1080 · 60 fps · 12.5 s" on the video tab.
    static QString summaryText(ExportMedium medium, int width, int height, int fps, double totalSeconds);
    // The summary of what will be written: on the video tab the preset's output size (a
    // 1920 × 1080 project reads 1280 × 720 for "Social: 720p"), on the image tab the project's.
    static QString summaryFor(ExportMedium medium, ExportPreset preset, int width, int height, int fps,
                              double totalSeconds);
    static QString exportButtonTitle(ExportMedium medium);

    // The save dialog's suggested name: the project's name with the preset's extension, the
    // bare name for the web set's folder, the name with ".png" for a still.
    static QString suggestedName(const QString &projectName, std::optional<ExportPreset> preset);
    // The save dialog's file filter ("QuickTime movie (*.mov)"); empty for the web folder.
    static QString fileFilter(std::optional<ExportPreset> preset);
    // The chosen path with the expected extension added when the user left it off.
    static QString withExtension(const QString &path, std::optional<ExportPreset> preset);

private:
    bool m_hevcAlpha;
    QStringList m_hevcEncoders;
};

} // namespace kinora::exporting
