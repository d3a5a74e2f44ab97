/*
 * Decides which card covers the window and words its texts. overlayInputsOf() reads the
 * controller's flags, windowOverlay() picks the card from them, and exportOverlayState() picks
 * what the export card shows. ExportOverlayModel keeps what must outlast a call: that cancelling
 * was asked for and that a copy succeeded.
 */
#include "app/OverlayRules.h"

#include "app/OpenNotesRules.h"
#include "controller/ProjectController.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinora::app {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::Overlays", text);
}

} // namespace

WindowOverlay windowOverlay(const OverlayInputs &inputs)
{
    // A finished or failed export keeps its card while its flag is set, even over a running
    // conversion.
    if (inputs.isExporting || inputs.exportCompleted || inputs.hasExportFailure)
        return WindowOverlay::exportProgress;
    if (inputs.isExtractingMedia)
        return WindowOverlay::mediaProcessing;
    return WindowOverlay::none;
}

OverlayInputs overlayInputsOf(const ProjectController &controller)
{
    // Filled by position: the order must match the fields of OverlayInputs, as swapped bools would
    // still compile.
    return {controller.isExporting(), controller.exportCompleted(), controller.exportFailureMessage().has_value(),
            controller.isExtractingMedia()};
}

ExportOverlayState exportOverlayState(bool completed, const std::optional<QString> &embedSnippet,
                                      const std::optional<QString> &failureMessage)
{
    if (failureMessage)
        return ExportOverlayState::failed;
    // A snippet without `completed` does not count; the export is then still in progress.
    if (completed && embedSnippet)
        return ExportOverlayState::completedWithEmbedCode;
    if (completed)
        return ExportOverlayState::completed;
    return ExportOverlayState::inProgress;
}

QString exportLocationText(const QString &path, bool isFolder)
{
    return (isFolder ? tr("Saved in the folder %1") : tr("Saved to %1")).arg(QDir::toNativeSeparators(path));
}

QString folderNotOpenedText(const QString &path)
{
    return tr("No file manager or folder handler on this desktop could open the folder. The export is at %1")
        .arg(QDir::toNativeSeparators(path));
}

QString exportNoticeShown(const ExportNotice &notice, const QFontMetrics &metrics, int width, int lines)
{
    // Names are shortened in a copy before anything is measured, since word wrap cannot break a
    // long name that has no spaces.
    ExportNotice shown = notice;
    // Room for the comma or full stop that follows a name on its line.
    const int nameRoom = width - metrics.horizontalAdvance(QStringLiteral(",."));
    for (QString &name : shown.emptyMedia)
        name = metrics.elidedText(name, Qt::ElideMiddle, nameRoom);
    for (QString &name : shown.keptFramesMedia)
        name = metrics.elidedText(name, Qt::ElideMiddle, nameRoom);
    shown.silentMusic = metrics.elidedText(shown.silentMusic, Qt::ElideMiddle, nameRoom);
    shown.damagedMusic = metrics.elidedText(shown.damagedMusic, Qt::ElideMiddle, nameRoom);
    const auto fits = [&](qsizetype listed) {
        // The huge height lets boundingRect() report all the lines the wrapped text needs; half
        // the int maximum leaves headroom for its arithmetic.
        const QRect drawn = metrics.boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2),
                                                 Qt::AlignHCenter | Qt::TextWordWrap, exportNoticeText(shown, listed));
        return drawn.height() <= lines * metrics.lineSpacing();
    };
    // One count runs over both media lists together; the music names are outside it.
    const qsizetype listed = notesThatFit(shown.emptyMedia.size() + shown.keptFramesMedia.size(), fits);
    // notesThatFit() gives 0 when not even one name fits, and one is still named then.
    return exportNoticeText(shown, std::max<qsizetype>(listed, 1));
}

long long wholePercent(double fraction)
{
    const double percent = fraction * 100;
    // Not-a-number fails both range tests below and would reach the cast, where converting it is
    // undefined.
    if (std::isnan(percent))
        return 0;
    // The maximum rounds up to 2^63 as a double, one past what long long holds, so equality must
    // be caught here too.
    if (percent >= double(std::numeric_limits<long long>::max()))
        return std::numeric_limits<long long>::max();
    if (percent <= double(std::numeric_limits<long long>::min()))
        return std::numeric_limits<long long>::min();
    // Cuts toward zero and does not clamp to 100: 0.995 gives 99, 1.5 gives 150.
    return static_cast<long long>(percent);
}

QString exportingText(double progress)
{
    return tr("Exporting… %1%").arg(wholePercent(progress));
}

bool mediaProgressIsDeterminate(double progress)
{
    return progress > 0;
}

QString mediaProcessingHeading(const QString &title)
{
    return title + QStringLiteral("…");
}

QString convertingText(double progress)
{
    return tr("Converting video for 3D display: %1%").arg(wholePercent(progress));
}

QString mediaProcessingDetail(const QString &title, double progress)
{
    // The title is what identifies the work, so any other wording gets the conversion text.
    if (title == kFinishingRecordingTitle)
        return tr("Writing the recording: %1%").arg(wholePercent(progress));
    return convertingText(progress);
}

bool writeToSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->clear();
    clipboard->setText(text);
    // setText() returns nothing, so reading the text back is the way to learn whether it was
    // taken.
    const QMimeData *held = clipboard->mimeData();
    return held && held->hasText() && held->text() == text;
}

void ExportOverlayModel::cancel(const std::function<void()> &onCancel)
{
    if (m_cancelling)
        return;
    // Set before the call, so an `onCancel` that leads back here returns at once. Nothing resets
    // it: the next export needs a new model.
    m_cancelling = true;
    if (onCancel)
        onCancel();
}

bool ExportOverlayModel::copyEmbedSnippet(const QString &snippet)
{
    // An empty writer counts as a failed copy; calling it would throw.
    const bool taken = m_clipboard && m_clipboard(snippet);
    // Once copied, the label stays until Done, even if a later copy fails.
    if (taken)
        m_copied = true;
    return taken;
}

QString ExportOverlayModel::cancelTitle() const
{
    return m_cancelling ? tr("Cancelling…") : tr("Cancel");
}

QString ExportOverlayModel::copyTitle() const
{
    return m_copied ? tr("Copied") : tr("Copy Embed Code");
}

} // namespace kinora::app
