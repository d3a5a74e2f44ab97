/*
 * Changes the background of a scene (plain colour, two-colour gradient or picture) with undo, and
 * keeps the preview page in step. The operations for the selected scene end in setWithUndo, which
 * writes the value, registers its undo step and calls pushSceneBackground. That function queues a
 * single page call per scene, and the call reads the scene's state when it runs. Pictures take a
 * longer way: they are prepared on a worker thread, then stored in the document and set on the
 * scene back on the main thread. Edits are refused during an export, so a picture import checks
 * for one both when it starts and when it finishes.
 */
#include "controller/SceneBackgrounds.h"

#include "controller/ControllerText.h"
#include "controller/ImageProbe.h"
#include "controller/MediaProbe.h"
#include "controller/PictureDecode.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneUndo.h"
#include "controller/Selection.h"
#include "document/MimeTypes.h"
#include "model/JsonCoding.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace kinora {

namespace {

// A function rather than a constant, so the translation is looked up at each use.
QString setImageStep()
{
    return ControllerText::tr("Set Background Image");
}

// startPictureImport finds the running import among the controller's children by this name, so the
// watcher must carry it for a newer import to replace it.
const QString kImportName = QStringLiteral("backgroundPictureImport");

// The common path of the colour, gradient and picture setters, told apart by the getter and setter
// they pass in. An empty value clears the property.
template <typename T>
void setWithUndo(ProjectController &controller, const ScenePtr &scene, const std::optional<T> &value,
                 const QString &actionName, std::optional<T> (VideoScene::*get)() const,
                 void (VideoScene::*set)(const std::optional<T> &))
{
    // The null check must come first because the comparison reads the scene. Writing the value the
    // scene already has files no undo step and sends the page nothing.
    if (!scene || ((*scene).*get)() == value || controller.refusesEdits())
        return;
    // Read before the setter runs; afterwards the old value is gone and undo would have nothing to
    // restore.
    const std::optional<T> previous = ((*scene).*get)();
    ((*scene).*set)(value);
    // These closures outlive this call, so they hold member pointers and no scene. The push looks
    // the scene up by its id when an undo or redo runs, and pushSceneBackground ignores a null
    // result.
    const SceneValueAccess<std::optional<T>> access{
        [get](const VideoScene &s) { return (s.*get)(); },
        [set](VideoScene &s, const std::optional<T> &v) { (s.*set)(v); },
        [](ProjectController &c, const QUuid &sceneID) { pushSceneBackground(c, sceneWithID(c.project(), sceneID)); }};
    registerSceneValueUndo(controller, scene->id(), previous, access, actionName);
    pushSceneBackground(controller, scene);
}

// The page's call for the scene as it is now (it may have changed since the push was queued).
void sendSceneBackground(ProjectController &controller, const QUuid &sceneID)
{
    // Cleared before the early return below. A mark left behind would make pushSceneBackground
    // believe a call is still queued, and this scene's later changes would not reach the page.
    controller.pendingBackgroundPushes().remove(sceneID);
    const ScenePtr scene = sceneWithID(controller.project(), sceneID);
    if (!scene || !scene->compositionID())
        return;
    // Without a payload, or with one that gives no JSON text, the page is called with null in
    // place of a background.
    const std::optional<SceneBackgroundImage::Payload> payload = SceneBackgroundImage::Payload::make(
        scene->backgroundColor(), scene->backgroundImage(), scene->backgroundDynamic());
    QString argument = QStringLiteral("null");
    if (payload) {
        // Sorted keys, absent fields left out; safe to stand in a script.
        const QByteArray json = json::compactText(json::toJsonObject(*payload));
        if (!json.isEmpty())
            argument = preview::scriptSafeJson(json);
    }
    // The optional call does nothing on a page that does not define the function. Both arguments
    // are filled in by one arg() call, so a percent sign followed by a digit inside the first is
    // not taken for a placeholder.
    const QString script = QStringLiteral("window.__setSceneBackground?.(%1,%2)")
                               .arg(preview::jsString(*scene->compositionID()), argument);
    controller.engine().evaluateBool(script, QStringLiteral("setBackground"), JSLogSeverity::debug,
                                     [](std::optional<bool>) {});
}

// What a background picture that could not be prepared is refused with; none when it was
// cancelled.
std::optional<QString> backgroundRefusal(const PictureProblem &problem)
{
    // A cancelled preparation gives no message, so applyPicture ends quietly and leaves the
    // current error text as it is.
    switch (problem.kind) {
    case PictureProblem::Kind::cancelled: return std::nullopt;
    case PictureProblem::Kind::animated: return QString(kAnimatedImageMessage);
    case PictureProblem::Kind::tooLarge: return QString(kOversizedImageMessage);
    case PictureProblem::Kind::unreadable:
    case PictureProblem::Kind::notAPicture: break;
    }
    return QString(kUnreadableImageMessage);
}

// What an import must remember until its picture is ready. The scene is kept by id because the
// selection may move or the scene may be deleted meanwhile; the picture goes to the scene selected
// at the start.
struct PictureTicket
{
    std::optional<QUuid> sceneID; // the scene selected when the import started
    QString originalName;
    std::optional<QString> origin;
};

// The document's asset that already holds this picture under this name: the same picture
// (a catalogue background) applied again uses it rather than storing a second copy.
std::optional<QString> storedPicture(const ProjectDocument &document, const QString &originalName,
                                     const QByteArray &bytes)
{
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries()) {
        if (entry.originalName != originalName)
            continue;
        // Lengths are compared before the contents are read, so that a file is loaded only when
        // name and size both match. An entry without a stored asset is skipped.
        const auto stored = document.assets().constFind(entry.filename);
        if (stored == document.assets().cend() || stored->size() != bytes.size())
            continue;
        // A failed read counts as no match, and the picture is then stored as a new asset.
        const Result<QByteArray, QString> held = stored->readAll();
        if (held.ok() && *held == bytes)
            return entry.filename;
    }
    return std::nullopt;
}

// Stores the picture in the document (unless it holds it already) and makes it the scene's
// background.
void applyPicture(ProjectController &controller, const PictureTicket &ticket, const PictureOutcome &prepared)
{
    // Asked again here because an export may have started while the picture was being prepared;
    // the result is then dropped.
    if (controller.refusesEdits())
        return;
    if (!prepared.picture) {
        if (const std::optional<QString> message = backgroundRefusal(prepared.problem))
            controller.setBackgroundImportError(message);
        return;
    }
    // Checked before anything is stored, so an import whose scene has gone leaves no asset behind
    // in the document.
    const ScenePtr scene = ticket.sceneID ? sceneWithID(controller.project(), *ticket.sceneID) : ScenePtr();
    if (!scene)
        return;
    const PreparedPicture &image = *prepared.picture;
    ProjectDocument *document = controller.document();
    const std::optional<QString> stored =
        document ? storedPicture(*document, ticket.originalName, image.bytes) : std::nullopt;
    // A picture the document already holds keeps its file name. A new one gets a fresh upper-case
    // UUID plus the extension of the prepared picture, which is the one that matches the stored
    // bytes.
    const QString filename = stored.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                             + QLatin1Char('.') + image.extension);
    if (document && !stored) {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        entry.originalName = ticket.originalName;
        entry.mediaType = mimeTypeForPathExtension(image.extension);
        entry.addedAt = QDateTime::currentDateTime();
        entry.origin = ticket.origin;
        if (!document->setAsset(filename, image.bytes)) {
            controller.setBackgroundImportError(QString(kUnreadableImageMessage));
            return;
        }
        // The bytes go in first and the entry that lists them second. When the entry is refused
        // the bytes are taken out again, so the document keeps no asset that its list does not
        // mention.
        if (!document->appendAssetEntry(entry)) {
            document->removeAssets({filename});
            controller.setBackgroundImportError(QString(kUnreadableImageMessage));
            return;
        }
    }
    SceneBackgroundImage picture;
    picture.src = kAssetUrlPrefix + filename;
    picture.originalName = ticket.originalName;
    picture.width = image.size.width();
    picture.height = image.size.height();
    picture.fit = SceneBackgroundImage::Fit::cover;
    setBackgroundImageWithUndo(controller, scene, picture, setImageStep());
}

// Prepares the picture in the background (PictureDecode.h) and applies it on the main thread,
// unless a newer import has started since.
void startPictureImport(ProjectController &controller, PictureTicket ticket, const PictureRequest &request)
{
    if (controller.refusesEdits())
        return;
    // One import at a time for the whole controller, whichever scene it is for. Deleting the old
    // watcher drops its finished handler, so an earlier picture that is slow to decode cannot
    // overwrite a newer choice; the worker itself runs on and its result is ignored.
    delete controller.findChild<QObject *>(kImportName, Qt::FindDirectChildrenOnly);
    auto *watcher = new QFutureWatcher<PictureOutcome>(&controller);
    watcher->setObjectName(kImportName);
    QPointer<ProjectController> guard(&controller);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &controller, [guard, watcher, ticket] {
        watcher->deleteLater();
        if (guard && !watcher->isCanceled())
            applyPicture(*guard, ticket, watcher->result());
    });
    // Set after the connection above, so that a quick finish is not missed. The worker has its own
    // copy of the request and does not touch the controller or the project.
    watcher->setFuture(QtConcurrent::run([request] { return preparePicture(request); }));
}

// Twice the project's larger side (pictures are kept sharp when the camera moves in), within
// the pixel budget of every stored picture.
int pictureSideLimit(const Project &project)
{
    return pictureUseSide(project.width(), project.height());
}

} // namespace

// An empty colour clears the scene's own. The gradient and picture stay as they are;
// setBackgroundColor is the operation that also removes those.
void setBackgroundColorWithUndo(ProjectController &controller, const ScenePtr &scene,
                                const std::optional<QString> &colour, const QString &actionName)
{
    // "#F9D54B" and "#f9d54b" are one colour: writing the other spelling is no change.
    if (scene && colour && scene->backgroundColor()
        && scene->backgroundColor()->compare(*colour, Qt::CaseInsensitive) == 0)
        return;
    setWithUndo<QString>(controller, scene, colour, actionName, &VideoScene::backgroundColor,
                         &VideoScene::setBackgroundColor);
}

// Leaves a background picture in place, so a caller that wants the gradient instead of a picture
// removes the picture first, as applyGradient does.
void setBackgroundDynamicWithUndo(ProjectController &controller, const ScenePtr &scene,
                                  const std::optional<SceneBackgroundDynamic> &gradient, const QString &actionName)
{
    setWithUndo<SceneBackgroundDynamic>(controller, scene, gradient, actionName, &VideoScene::backgroundDynamic,
                                        &VideoScene::setBackgroundDynamic);
}

void setBackgroundImageWithUndo(ProjectController &controller, const ScenePtr &scene,
                                const std::optional<SceneBackgroundImage> &picture, const QString &actionName)
{
    // Tested before the gradient is touched: setting the picture the scene already has must not
    // remove its gradient.
    if (!scene || scene->backgroundImage() == picture)
        return;
    // A new picture replaces the gradient, and both changes are registered under the same action
    // name. Clearing a picture leaves the gradient alone, which applyGradient relies on.
    if (picture && scene->backgroundDynamic())
        setBackgroundDynamicWithUndo(controller, scene, std::nullopt, actionName);
    setWithUndo<SceneBackgroundImage>(controller, scene, picture, actionName, &VideoScene::backgroundImage,
                                      &VideoScene::setBackgroundImage);
}

// Starting values for a scene that has no gradient yet. Only the second colour is part of the
// gradient; the first is the scene's background colour.
SceneBackgroundDynamic newGradient(const QString &color2)
{
    SceneBackgroundDynamic gradient;
    gradient.color2 = color2;
    gradient.noise = 0.4;
    gradient.speed = 1.0;
    gradient.waveScale = 1.0;
    gradient.waveAngle = 0.55;
    return gradient;
}

// Turns the background into a plain colour by clearing the gradient and the picture first. Parts
// that are already empty file no undo step, and the pushes made here collapse into one queued page
// call.
void setBackgroundColor(ProjectController &controller, const QString &colour)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    const QString name = ControllerText::tr("Change Background Color");
    setBackgroundDynamicWithUndo(controller, scene, std::nullopt, name);
    setBackgroundImageWithUndo(controller, scene, std::nullopt, name);
    setBackgroundColorWithUndo(controller, scene, colour, name);
}

void applyGradient(ProjectController &controller, const QString &first, const QString &second)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    const QString name = ControllerText::tr("Apply Gradient");
    setBackgroundImageWithUndo(controller, scene, std::nullopt, name);
    setBackgroundColorWithUndo(controller, scene, first, name);
    // An existing gradient keeps its noise, speed and waves and changes only its colours. For
    // example, a scene with noise 0.7 stays at 0.7, while one without a gradient starts at 0.4.
    SceneBackgroundDynamic gradient = scene->backgroundDynamic().value_or(newGradient(second));
    gradient.color2 = second;
    setBackgroundDynamicWithUndo(controller, scene, gradient, name);
}

namespace {

// Changes the selected scene's gradient, when it has one.
void editGradient(ProjectController &controller, const QString &actionName,
                  const std::function<void(SceneBackgroundDynamic &)> &change)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene || !scene->backgroundDynamic())
        return;
    // The change is made on a copy, so the setter can compare it with the scene's gradient: an
    // edit that ends in equal values files no undo step.
    SceneBackgroundDynamic gradient = *scene->backgroundDynamic();
    change(gradient);
    setBackgroundDynamicWithUndo(controller, scene, gradient, actionName);
}

} // namespace

void setGradientColor(ProjectController &controller, const QString &colour)
{
    editGradient(controller, ControllerText::tr("Change Gradient Color"),
                 [&](SceneBackgroundDynamic &g) { g.color2 = colour; });
}

// The first colour is the scene's background colour, so this works without a gradient too. Unlike
// setBackgroundColor it keeps the gradient and the picture.
void setGradientFirstColor(ProjectController &controller, const QString &colour)
{
    if (const ScenePtr scene = controller.project().selectedScene())
        setBackgroundColorWithUndo(controller, scene, colour, ControllerText::tr("Change Background Color"));
}

void randomizeGradient(ProjectController &controller)
{
    editGradient(controller, ControllerText::tr("Randomize Gradient"),
                 [](SceneBackgroundDynamic &g) { g = g.withRandomWaves(); });
}

void removeBackgroundImage(ProjectController &controller)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    controller.setBackgroundImportError(std::nullopt);
    setBackgroundImageWithUndo(controller, scene, std::nullopt, ControllerText::tr("Remove Background Image"));
}

void setGradientNoise(ProjectController &controller, double noise)
{
    editGradient(controller, ControllerText::tr("Change Gradient Noise"),
                 [&](SceneBackgroundDynamic &g) { g.noise = noise; });
}

void setGradientSpeed(ProjectController &controller, double speed)
{
    editGradient(controller, ControllerText::tr("Change Gradient Speed"),
                 [&](SceneBackgroundDynamic &g) { g.speed = speed; });
}

namespace {

// A picture for the selected scene's background, prepared from `request` (its bytes or its file).
void importSelectedScenePicture(ProjectController &controller, PictureRequest request, const QString &originalName,
                                const std::optional<QString> &origin)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    // The size limit follows the project's dimensions at the moment the import starts.
    request.useSide = pictureSideLimit(controller.project());
    startPictureImport(controller, PictureTicket{scene->id(), originalName, origin}, request);
}

} // namespace

void setBackgroundImage(ProjectController &controller, const QByteArray &bytes, const QString &originalName,
                        const QString &extension, const std::optional<QString> &origin)
{
    PictureRequest request;
    request.bytes = bytes;
    request.extension = extension;
    importSelectedScenePicture(controller, std::move(request), originalName, origin);
}

void setCatalogBackground(ProjectController &controller, const MediaCatalog::Background &background)
{
    const std::optional<QString> path = MediaCatalog::resourceFilePath(background.filename);
    if (!path || !QFileInfo::exists(*path))
        return;
    controller.setBackgroundImportError(std::nullopt);
    // The file is read with the decoding, off the GUI thread.
    PictureRequest request;
    request.path = *path;
    request.extension = QStringLiteral("png");
    // The name is built the same way each time, so applying a background called "Dunes" twice
    // looks for "Dunes.png" both times and storedPicture can find the first copy.
    importSelectedScenePicture(controller, std::move(request), background.name + QStringLiteral(".png"),
                               QStringLiteral("catalog"));
}

void setBackgroundImageFromFile(ProjectController &controller, const QString &path)
{
    controller.setBackgroundImportError(std::nullopt);
    const ScenePtr scene = controller.project().selectedScene();
    PictureRequest request;
    request.path = path;
    // Lower-cased so that "Photo.JPG" and "Photo.jpg" are prepared alike.
    request.extension = pathExtension(QFileInfo(path).fileName()).toLower();
    request.useSide = pictureSideLimit(controller.project());
    request.frames = PictureFrames::stillOnly;
    // Without a selected scene the file is still prepared: a file that cannot be used is reported,
    // while a good one is dropped in applyPicture for want of a scene.
    PictureTicket ticket{scene ? std::optional(scene->id()) : std::nullopt, QFileInfo(path).fileName(), std::nullopt};
    startPictureImport(controller, std::move(ticket), request);
}

QString backgroundImageFileFilter()
{
    // Both spellings are listed because a file dialog may match patterns case-sensitively.
    return QStringLiteral("Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)");
}

// Changes made in the same turn of the event loop share one page call: the first push marks the
// scene as pending and queues the call, and later ones find the mark. A scene without a
// composition has nothing to update in the page.
void pushSceneBackground(ProjectController &controller, const ScenePtr &scene)
{
    if (!scene || !scene->compositionID())
        return;
    const QUuid id = scene->id();
    if (!controller.pendingBackgroundPushes().contains(id)) {
        controller.pendingBackgroundPushes().insert(id);
        // The controller is the call's context object, so Qt drops the queued call if the
        // controller is destroyed first, and the captured reference is not used after that.
        QMetaObject::invokeMethod(
            &controller, [&controller, id] { sendSceneBackground(controller, id); }, Qt::QueuedConnection);
    }
    // Requested on every push, also when the page call is already queued.
    controller.previewSync().scheduleThumbnailRefresh(scene);
}

} // namespace kinora
