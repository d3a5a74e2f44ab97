#pragma once

#include "controller/ExportNotice.h"

#include <QString>

#include <functional>
#include <optional>

class QFontMetrics;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

// Which card covers the document window: the export's (running, finished or failed) before
// the media conversion's; none otherwise.
enum class WindowOverlay { none, exportProgress, mediaProcessing };

struct OverlayInputs
{
    bool isExporting = false;
    bool exportCompleted = false;
    bool hasExportFailure = false;
    bool isExtractingMedia = false;
};
WindowOverlay windowOverlay(const OverlayInputs &inputs);
OverlayInputs overlayInputsOf(const ProjectController &controller);

// What the export card shows; the first that holds wins.
enum class ExportOverlayState { failed, completedWithEmbedCode, completed, inProgress };
ExportOverlayState exportOverlayState(bool completed, const std::optional<QString> &embedSnippet,
                                      const std::optional<QString> &failureMessage);

// Where a finished export went: "Saved to /x/Launch.mp4", or for the web set's folder "Saved
// in the folder /x/site".
QString exportLocationText(const QString &path, bool isFolder);
// What the card says when "Show in Folder" found nothing on this desktop to open the folder.
QString folderNotOpenedText(const QString &path);

// The notice of a finished export as its card shows it, in at most `lines` lines `width` pixels
// wide: every media named when that fits, else as many as fit (one at least) and how many more.
// A name wider than a line is shortened in its middle.
QString exportNoticeShown(const ExportNotice &notice, const QFontMetrics &metrics, int width, int lines);

// The whole percent of a fraction (0.999 gives 99); not-a-number gives 0.
long long wholePercent(double fraction);
// "Exporting… 42%".
QString exportingText(double progress);
// A conversion with no progress yet (0, negative, not a number) shows a spinner instead of a bar.
bool mediaProgressIsDeterminate(double progress);
// The media card's heading: the title and "…".
QString mediaProcessingHeading(const QString &title);
// "Converting video for 3D display: 42%".
QString convertingText(double progress);
// The media card's line under the heading: what the work under `title` does and how far it
// is ("Writing the recording: 42%" while a take finishes, else convertingText()).
QString mediaProcessingDetail(const QString &title, double progress);

// Writes text to the clipboard and answers whether the clipboard holds it afterwards.
using ClipboardWriter = std::function<bool(const QString &text)>;
// The desktop clipboard: replaces its content with the text as plain text.
bool writeToSystemClipboard(const QString &text);

// The export card's own state while it stays on screen: Cancel asks once, and "Copied"
// is claimed only when the clipboard took the snippet.
class ExportOverlayModel
{
public:
    explicit ExportOverlayModel(ClipboardWriter clipboard = writeToSystemClipboard) : m_clipboard(std::move(clipboard)) {}

    bool cancelling() const { return m_cancelling; }
    bool copied() const { return m_copied; }

    // Marks the card as cancelling and calls `onCancel`, the first time only.
    void cancel(const std::function<void()> &onCancel);
    // Copies the snippet; answers whether the clipboard took it.
    bool copyEmbedSnippet(const QString &snippet);

    QString cancelTitle() const;
    QString copyTitle() const;

private:
    ClipboardWriter m_clipboard;
    bool m_cancelling = false;
    bool m_copied = false;
};

} // namespace kinora::app
