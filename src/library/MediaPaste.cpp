/*
 * Decides whether the clipboard holds something that can be pasted and starts its import as scene
 * media or as a logo. A payload is either the path of a local file or raw image data, and each
 * kind goes to its own import function. The imports answer through callbacks, so a paste returns
 * "started" before its outcome is known, and the callbacks check again that the controller is
 * still there before changing a scene. An element on the application's own clipboard goes before
 * the system clipboard.
 */
#include "library/MediaPaste.h"

#include "controller/MediaImport.h"
#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "editing/ElementClipboard.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QUrl>

namespace kinora::library {
namespace {

const QString kPng = QStringLiteral("image/png");
const QString kJpeg = QStringLiteral("image/jpeg");
const QString kTiff = QStringLiteral("image/tiff");

// The ancestors count too, so a type with a name outside the family is accepted when it derives
// from one inside it. The prefix must include the slash to match whole families.
bool isOfFamily(const QMimeType &type, QLatin1StringView prefix)
{
    if (type.name().startsWith(prefix))
        return true;
    for (const QString &ancestor : type.allAncestors())
        if (ancestor.startsWith(prefix))
            return true;
    return false;
}

std::optional<QString> firstAcceptedFile(const QMimeData &data, PasteTarget target)
{
    if (!data.hasUrls())
        return std::nullopt;
    for (const QUrl &url : data.urls()) {
        // The first match in clipboard order wins and the others are ignored: of a text file, a
        // PNG and a video, a media paste takes the PNG. Remote URLs are skipped.
        if (url.isLocalFile() && acceptsPastedFile(url.toLocalFile(), target))
            return url.toLocalFile();
    }
    return std::nullopt;
}

const QMimeData *clipboardData()
{
    // The data belongs to the clipboard and may be replaced when its content changes, so callers
    // use it at once and do not keep the pointer.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// For refusals known before an import starts; one that fails later has already been answered as
// started.
PasteOutcome refuse()
{
    QApplication::beep();
    return PasteOutcome::refused;
}

void reportPastedMediaAdded()
{
    analytics::trackEvent(QStringLiteral("media_added"), {{QStringLiteral("source"), QStringLiteral("paste")}});
}

} // namespace

bool acceptsPastedFile(const QString &path, PasteTarget target)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // The target narrows files only. A TIFF file is turned down as a logo, while TIFF image data
    // passes for both targets.
    if (target == PasteTarget::logo)
        return type.inherits(kPng) || type.inherits(kJpeg);
    return isOfFamily(type, QLatin1StringView("image/")) || isOfFamily(type, QLatin1StringView("video/"));
}

std::optional<PastePayload> readPastePayload(const QMimeData &data, PasteTarget target)
{
    // A file goes before image data, so a picture that accompanies a copied file on the clipboard
    // does not take its place.
    if (const std::optional<QString> path = firstAcceptedFile(data, target))
        return PastedFile{*path};
    // JPEG and TIFF data are handed on as they came: the import decodes them off the GUI
    // thread and stores them as PNG.
    for (const QString &type : {kPng, kJpeg, kTiff}) {
        // The order of the list is the preference: with both PNG and TIFF on offer, the PNG bytes
        // are taken.
        if (data.hasFormat(type))
            return PastedImageData{data.data(type), QStringLiteral("png")};
    }
    return std::nullopt;
}

std::optional<PastePayload> readPastePayload(PasteTarget target)
{
    const QMimeData *data = clipboardData();
    return data ? readPastePayload(*data, target) : std::nullopt;
}

bool canPaste(const QMimeData &data, PasteTarget target)
{
    // Must accept the same things as readPastePayload(), or a paste would be offered and then
    // refused. It only asks for the formats and does not fetch the image bytes.
    return firstAcceptedFile(data, target) || data.hasFormat(kPng) || data.hasFormat(kJpeg) || data.hasFormat(kTiff);
}

bool canPaste(PasteTarget target)
{
    const QMimeData *data = clipboardData();
    return data && canPaste(*data, target);
}

QString pastedImageFileName(const QDateTime &date)
{
    // The word "at" is quoted because its letters would otherwise be read as format codes. Dots
    // stand in for colons, which not all file systems allow: 14:07:09 becomes "14.07.09".
    return QStringLiteral("Pasted Image ") + QLocale().toString(date, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"))
           + QStringLiteral(".png");
}

PasteOutcome pasteMedia(ProjectController &controller)
{
    if (controller.isBusy())
        return refuse();
    const std::optional<PastePayload> payload = readPastePayload(PasteTarget::media);
    if (!payload)
        return refuse();

    if (const auto *file = std::get_if<PastedFile>(&*payload)) {
        // This callback only reports the success; the image data branch below has to add the
        // element itself.
        importFile(controller, file->path, std::nullopt, [](const std::optional<ScreenContent> &content) {
            if (content)
                reportPastedMediaAdded();
        });
        return PasteOutcome::started;
    }
    const auto &image = std::get<PastedImageData>(*payload);
    // Checked and fitted as an imported file is, off the GUI thread; refused (or with no
    // document to store it in) nothing is added.
    QPointer<ProjectController> guard(&controller);
    importImageData(controller, image.bytes, image.extension, pastedImageFileName(QDateTime::currentDateTime()),
                    [guard](const std::optional<ScreenContent> &content) {
                        if (!guard || !content)
                            return;
                        // The scene is determined only once the picture is ready, and the same one
                        // is then filled and brought into view.
                        const ScenePtr scene = addMediaToScene(*guard, std::nullopt);
                        addMediaElement(*guard, *content, scene);
                        bringSceneWithNewMediaIntoView(*guard, scene);
                        reportPastedMediaAdded();
                    });
    return PasteOutcome::started;
}

PasteOutcome pasteAsLogo(ProjectController &controller)
{
    // Run now and again when the picture arrives. It holds the controller by reference, so a later
    // call must check the guard first.
    const auto sceneTakesLogo = [&controller] {
        const ScenePtr scene = controller.project().selectedScene();
        return scene && scene->elementCount(SceneElement::Kind::logo) == 0;
    };
    if (controller.isBusy() || !sceneTakesLogo())
        return refuse();
    const std::optional<PastePayload> payload = readPastePayload(PasteTarget::logo);
    if (!payload)
        return refuse();

    // The scene may have got a logo or lost the selection while the picture was read.
    QPointer<ProjectController> guard(&controller);
    const auto addWhenTaken = [guard, sceneTakesLogo](const std::optional<ScreenContent> &content) {
        // The order matters: the guard is tested before sceneTakesLogo(), which would otherwise
        // use a controller that is gone.
        if (guard && content && sceneTakesLogo())
            addLogo(*guard, *content);
    };
    if (const auto *file = std::get_if<PastedFile>(&*payload)) {
        importLogo(controller, file->path, addWhenTaken);
        return PasteOutcome::started;
    }
    const auto &image = std::get<PastedImageData>(*payload);
    importLogoData(controller, image.bytes, image.extension, pastedImageFileName(QDateTime::currentDateTime()),
                   addWhenTaken);
    return PasteOutcome::started;
}

PasteOutcome pasteFromClipboard(ProjectController &controller, const editing::ElementClipboard &clipboard)
{
    // Once there is an element entry, a failed element paste ends as refused and does not fall
    // back to the system clipboard.
    if (clipboard.currentEntry()) {
        return editing::pasteElement(controller, clipboard) == editing::PasteOutcome::pasted ? PasteOutcome::started
                                                                                            : PasteOutcome::refused;
    }
    return pasteMedia(controller);
}

} // namespace kinora::library
