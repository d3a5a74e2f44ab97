#include "library/ImageReplacement.h"

#include "controller/ImageProbe.h"
#include "controller/MediaProbe.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "document/AssetBytes.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "editing/WorldPlane.h"
#include "library/AssetQueries.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

namespace kinora::library {
namespace {

const QString kReplaceImage = QStringLiteral("Replace Image");

std::optional<QByteArray> readFile(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const auto bytes = AssetBytes::fromFile(target);
    if (!bytes)
        return std::nullopt;
    const auto all = bytes->readAll();
    if (!all)
        return std::nullopt;
    return *all;
}

ScreenContent replacedContent(ScreenContent content, const QString &url, const QString &name,
                              const std::optional<QSize> &size)
{
    content.src = url;
    content.originalName = name;
    content.width = size ? std::optional<qint64>(size->width()) : std::nullopt;
    content.height = size ? std::optional<qint64>(size->height()) : std::nullopt;
    return content;
}

std::optional<FramingState> solvedFraming(const ProjectController &controller, const SceneElement &element,
                                          const ScreenContent &content)
{
    const Project &project = controller.project();
    const ScenePtr scene = sceneContainingElement(project, element.id);
    if (!element.framing || !scene)
        return std::nullopt;
    const editing::OutputSize output{project.width(), project.height()};
    if (element.framing->spec)
        return editing::elementPlaneGeometry(content, element.frame, *element.framing->spec, scene->camera(), output)
            .framing;
    return editing::defaultElementPlaneGeometry(content, element.frame, scene->camera(), output);
}

void registerSnapshotStep(ProjectController &controller, const AssetSnapshot &snapshot, const AssetSnapshot &redo,
                          const QStringList &names, const QString &actionName)
{
    UndoManager *undo = controller.undoManager();
    if (!undo)
        return;
    QPointer<ProjectController> guard(&controller);
    undo->registerUndo(&controller, actionName, [guard, snapshot, redo, names, actionName] {
        if (guard)
            applyAssetSnapshot(*guard, snapshot, redo, names, actionName);
    });
    undo->setActionName(actionName);
}

} // namespace

bool isAssetUsedAsLogo(const ProjectController &controller, const OrganizerItem &item)
{
    const QString url = assetUrl(item.filename);
    for (const ScenePtr &scene : controller.project().scenes()) {
        for (const SceneElement &element : scene->elements()) {
            if (element.kind == SceneElement::Kind::logo && element.content && element.content->src == url)
                return true;
        }
    }
    return false;
}

void replaceImageFile(ProjectController &controller, const OrganizerItem &item, const QString &path)
{
    if (controller.refusesEdits())
        return;
    controller.setMediaImportError(std::nullopt);
    const QString unreadable = QStringLiteral("Couldn't read that image.");
    const std::optional<QByteArray> bytes = readFile(path);
    if (isAssetUsedAsLogo(controller, item) && bytes && imageFrameCount(*bytes) >= 2) {
        controller.setMediaImportError(QStringLiteral("That image is animated. Logos must be a single still frame."));
        return;
    }
    ProjectDocument *document = controller.document();
    if (!document || !bytes) {
        controller.setMediaImportError(unreadable);
        return;
    }
    // Every element showing the asset would be left showing nothing.
    if (const auto checked = checkStillImage(*bytes); !checked) {
        if (checked.error().kind == ImageRefusal::Kind::tooLarge)
            controller.setMediaImportError(
                QStringLiteral("That image is too large: %1 \u00D7 %2 pixels, at most %3 on a side.")
                    .arg(checked.error().size.width())
                    .arg(checked.error().size.height())
                    .arg(kLargestImportedSide));
        else
            controller.setMediaImportError(unreadable);
        return;
    }

    const AssetSnapshot before = assetSnapshot(controller);
    const QString shownName = QFileInfo(path).fileName();
    const QString extension = pathExtension(shownName).toLower();
    const QString newName =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
    ProjectManifest::AssetEntry entry;
    entry.filename = newName;
    entry.originalName = shownName;
    entry.mediaType = mimeTypeForPathExtension(extension);
    entry.addedAt = QDateTime::currentDateTimeUtc();
    if (!document->addAsset(entry, AssetBytes(*bytes))) {
        controller.setMediaImportError(unreadable);
        return;
    }

    const std::optional<QSize> size = imagePixelSize(*bytes);
    const QString oldURL = assetUrl(item.filename);
    const QString newURL = assetUrl(newName);
    for (const ScenePtr &scene : controller.project().scenes()) {
        QHash<QUuid, FramingState> framings;
        for (const SceneElement &element : scene->elements()) {
            if (element.kind != SceneElement::Kind::media || !element.content || element.content->src != oldURL)
                continue;
            const ScreenContent content = replacedContent(*element.content, newURL, shownName, size);
            if (const std::optional<FramingState> framing = solvedFraming(controller, element, content))
                framings.insert(element.id, *framing);
        }
        QList<SceneElement> elements = scene->elements();
        for (SceneElement &element : elements) {
            if (!element.content || element.content->src != oldURL)
                continue;
            element.content = replacedContent(*element.content, newURL, shownName, size);
            if (const auto framing = framings.constFind(element.id); framing != framings.cend())
                element.framing = *framing;
        }
        scene->setElements(elements);
        if (std::optional<SceneBackgroundImage> background = scene->backgroundImage();
            background && background->src == oldURL) {
            background->src = newURL;
            background->originalName = shownName;
            background->width = size ? std::optional<qint64>(size->width()) : std::nullopt;
            background->height = size ? std::optional<qint64>(size->height()) : std::nullopt;
            scene->setBackgroundImage(background);
        }
    }
    // The old bytes stay in memory, where an undo that brings the old record back finds them.
    document->removeAssetEntries({item.filename});

    const AssetSnapshot after = assetSnapshot(controller);
    const QStringList names{item.filename, newName};
    invalidateAssetCaches(controller, names);
    registerSnapshotStep(controller, before, after, names, kReplaceImage);
}

AssetSnapshot assetSnapshot(const ProjectController &controller)
{
    AssetSnapshot snapshot;
    if (const ProjectDocument *document = controller.document())
        snapshot.entries = document->assetEntries();
    for (const ScenePtr &scene : controller.project().scenes())
        snapshot.scenes.append({scene->id(), scene->elements(), scene->backgroundImage()});
    return snapshot;
}

void applyAssetSnapshot(ProjectController &controller, const AssetSnapshot &snapshot, const AssetSnapshot &redo,
                        const QStringList &names, const QString &actionName)
{
    if (ProjectDocument *document = controller.document())
        (void)document->setAssetEntries(snapshot.entries);
    for (const AssetSnapshot::SceneState &state : snapshot.scenes) {
        const ScenePtr scene = sceneWithID(controller.project(), state.sceneID);
        if (!scene)
            continue;
        scene->setElements(state.elements);
        scene->setBackgroundImage(state.backgroundImage);
    }
    invalidateAssetCaches(controller, names);
    registerSnapshotStep(controller, redo, snapshot, names, actionName);
}

void invalidateAssetCaches(ProjectController &controller, const QStringList &names)
{
    controller.evictOrganizerCaches(names);
    if (ProjectDocument *document = controller.document())
        document->noteEdited();
    controller.previewSync().refresh();
}

} // namespace kinora::library
