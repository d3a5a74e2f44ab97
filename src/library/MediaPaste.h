#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

class QMimeData;

// Pasting what other programs put on the clipboard: a picture or movie file copied in the
// file manager, or image data such as a screenshot. Main thread.
namespace kinora {

class ProjectController;

namespace editing {
class ElementClipboard;
}

namespace library {

// What a paste makes of the clipboard's content.
enum class PasteTarget { media, logo };

// A local file: a picture or movie as media, a PNG or JPEG picture as a logo.
struct PastedFile
{
    QString path;
};
// Image bytes and the extension to store them under (always "png" as read here).
struct PastedImageData
{
    QByteArray bytes;
    QString extension;
};
using PastePayload = std::variant<PastedFile, PastedImageData>;

// Whether a local file is of a type the target takes, by the file's type as the desktop's
// type database sees it.
bool acceptsPastedFile(const QString &path, PasteTarget target);

// The first local file the target takes; otherwise PNG data, else JPEG or TIFF data
// converted to PNG; nothing otherwise (also when a conversion fails).
std::optional<PastePayload> readPastePayload(const QMimeData &data, PasteTarget target);
// The same from the clipboard.
std::optional<PastePayload> readPastePayload(PasteTarget target);

// Whether the clipboard holds a file the target takes or PNG, JPEG or TIFF data; the data is
// not converted, so a paste can still find nothing. For enabling menu items.
bool canPaste(const QMimeData &data, PasteTarget target);
bool canPaste(PasteTarget target);

// "Pasted Image <yyyy-MM-dd 'at' HH.mm.ss>.png" in the user's locale and time zone.
QString pastedImageFileName(const QDateTime &date);

enum class PasteOutcome {
    started, // the paste went ahead (a file's import reports its own failures)
    refused, // nothing to paste, or the window takes no media now: the beep was played
};

// Pastes as media: a file is imported as a chosen file is; image data becomes a new asset shown
// in the scene that takes new media. Refused while an export runs or its notice shows, and
// while media is being extracted. "media_added" (source "paste") is sent once media was
// added, not for a failed import.
PasteOutcome pasteMedia(ProjectController &controller);

// Pastes as the selected scene's logo. Refused as pasteMedia is, and also without a selected
// scene or when it has a logo. Animated image data is refused with a message in
// mediaImportError.
PasteOutcome pasteAsLogo(ProjectController &controller);

// What the Edit menu's Paste and Ctrl+V do. While the clipboard still holds the element last
// copied in `clipboard`, the element is pasted (editing::pasteElement, with its refusals and its
// message about missing files). Otherwise, also for an element copied by another running
// instance, files or image data are pasted as media.
PasteOutcome pasteFromClipboard(ProjectController &controller, const editing::ElementClipboard &clipboard);

} // namespace library
} // namespace kinora
