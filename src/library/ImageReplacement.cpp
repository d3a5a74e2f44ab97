/*
 * Swaps the picture behind a library asset for another file, everywhere the project shows it. The
 * new picture is prepared in the background, then added as a separate asset; elements and scene
 * backgrounds are pointed at it and the old record is removed. What changed is gathered in an
 * ImageSwap holding both states. applyImageSwap() puts either state back and registers the
 * opposite one, so undo and redo run through the same function. Edits can be refused at any time,
 * so this is tested at the start, after the background work and at each undo step.
 */
#include "library/ImageReplacement.h"

#include "controller/ImageProbe.h"
#include "controller/MediaProbe.h"
#include "controller/PictureImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "document/AssetBytes.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "editing/WorldPlane.h"
#include "library/AssetQueries.h"
#include "library/LibraryText.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace kinora::library {
namespace {

// Works on a copy, so the fields not named here carry over from the old content. Without a known
// size both dimensions are cleared, because the old picture's would be wrong for the new one.
ScreenContent replacedContent(ScreenContent content, const QString &url, const QString &name,
                              const std::optional<QSize> &size)
{
    content.src = url;
    content.originalName = name;
    content.width = size ? std::optional<qint64>(size->width()) : std::nullopt;
    content.height = size ? std::optional<qint64>(size->height()) : std::nullopt;
    return content;
}

// Solves the element's framing again for the new content, whose dimensions may differ from the
// old. An element without a framing gets none, and the caller then leaves it as it is.
std::optional<FramingState> solvedFraming(const ProjectController &controller, const SceneElement &element,
                                          const ScreenContent &content)
{
    const Project &project = controller.project();
    const ScenePtr scene = sceneContainingElement(project, element.id);
    if (!element.framing || !scene)
        return std::nullopt;
    const editing::OutputSize output{project.width(), project.height()};
    // A framing that carries a spec is solved from that same spec; one without is given the
    // default geometry for its frame and the scene's camera.
    if (element.framing->spec)
        return editing::elementPlaneGeometry(content, element.frame, *element.framing->spec, scene->camera(), output)
            .framing;
    return editing::defaultElementPlaneGeometry(content, element.frame, scene->camera(), output);
}

// `side` is the state the step will bring back when it runs, not the present one. The closure
// holds its own copy of the swap, and the guarded pointer turns the step into nothing if the
// controller is gone by then.
void registerSwapStep(ProjectController &controller, const ImageSwap &swap, SwapSide side, const QString &actionName)
{
    UndoManager *undo = controller.undoManager();
    if (!undo)
        return;
    QPointer<ProjectController> guard(&controller);
    undo->registerUndo(&controller, actionName, [guard, swap, side, actionName] {
        if (guard)
            applyImageSwap(*guard, swap, side, actionName);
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

namespace {

// No value means that nothing is to be reported, which is the case for a cancelled request. The
// kinds that break out of the switch share the general sentence at the end.
std::optional<QString> replacementRefusal(const PictureProblem &problem)
{
    switch (problem.kind) {
    case PictureProblem::Kind::cancelled: return std::nullopt;
    case PictureProblem::Kind::animated:
        return QStringLiteral("That image is animated. Logos must be a single still frame.");
    case PictureProblem::Kind::tooLarge:
        return QStringLiteral("That image is too large: %1 \u00D7 %2 pixels, at most %3 on a side.")
            .arg(problem.size.width())
            .arg(problem.size.height())
            .arg(kLargestImportedSide);
    case PictureProblem::Kind::unreadable:
    case PictureProblem::Kind::notAPicture: break;
    }
    return QStringLiteral("Couldn't read that image.");
}

void swapInPicture(ProjectController &controller, const OrganizerItem &item, const QString &shownName,
                   const PreparedPicture &picture);

} // namespace

void replaceImageFile(ProjectController &controller, const OrganizerItem &item, const QString &path)
{
    if (controller.refusesEdits())
        return;
    // Clears the message of an earlier attempt, so an error seen afterwards belongs to this one.
    controller.setMediaImportError(std::nullopt);
    // Read and fitted off the GUI thread (PictureDecode.h). Every element showing the asset
    // would be left showing nothing if the new picture did not decode: it is refused first.
    PictureRequest request;
    request.path = path;
    request.extension = pathExtension(QFileInfo(path).fileName()).toLower();
    request.useSide = pictureUseSide(controller.project().width(), controller.project().height());
    // A logo must be a single still frame, so one logo use in any scene holds the new file to
    // that, even if other elements show the asset as ordinary media.
    if (isAssetUsedAsLogo(controller, item))
        request.frames = PictureFrames::stillOnly;
    QPointer<ProjectController> guard(&controller);
    const QString shownName = QFileInfo(path).fileName();
    preparePictureInBackground(controller, request, [guard, item, shownName](const PictureOutcome &outcome) {
        if (!guard)
            return;
        if (!outcome.picture) {
            if (const std::optional<QString> message = replacementRefusal(outcome.problem))
                guard->setMediaImportError(message);
            return;
        }
        // Asked again because the project may have begun refusing edits while the picture was
        // being prepared.
        if (!guard->refusesEdits())
            swapInPicture(*guard, item, shownName, *outcome.picture);
    });
}

namespace {

void swapInPicture(ProjectController &controller, const OrganizerItem &item, const QString &shownName,
                   const PreparedPicture &picture)
{
    const QString unreadable = QStringLiteral("Couldn't read that image.");
    ProjectDocument *document = controller.document();
    if (!document) {
        controller.setMediaImportError(unreadable);
        return;
    }
    // The position is kept along with the record, so that an undo can return it to the same place
    // in the list.
    ImageSwap swap;
    const QList<ProjectManifest::AssetEntry> &entries = document->assetEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).filename == item.filename) {
            swap.oldEntry = entries.at(i);
            swap.oldIndex = i;
        }
    }
    // The asset went while the new picture was read: nothing left to replace.
    if (swap.oldEntry.filename != item.filename)
        return;
    const QString &extension = picture.extension;
    // A fresh name keeps the old and the new asset apart; applyImageSwap() tells the two records
    // from each other by filename alone.
    const QString newName =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
    ProjectManifest::AssetEntry entry;
    entry.filename = newName;
    entry.originalName = shownName;
    entry.mediaType = mimeTypeForPathExtension(extension);
    entry.addedAt = QDateTime::currentDateTimeUtc();
    // Done before any scene is touched, so a failure here leaves every element and background
    // showing the old picture.
    if (!document->addAsset(entry, AssetBytes(picture.bytes))) {
        controller.setMediaImportError(unreadable);
        return;
    }
    swap.newEntry = entry;

    const std::optional<QSize> size = picture.size;
    const QString oldURL = assetUrl(item.filename);
    const QString newURL = assetUrl(newName);
    for (const ScenePtr &scene : controller.project().scenes()) {
        // First pass: framings are solved for media elements only, while the scene still holds its
        // old elements, and kept by element id for the second pass.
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
            // Unlike the first pass this takes elements of every kind, logos included; those
            // without a solved framing keep the one they have.
            if (!element.content || element.content->src != oldURL)
                continue;
            // The whole element is recorded before and after, so an undo brings back its framing
            // together with its content.
            const SceneElement before = element;
            element.content = replacedContent(*element.content, newURL, shownName, size);
            if (const auto framing = framings.constFind(element.id); framing != framings.cend())
                element.framing = *framing;
            swap.elements.append({scene->id(), before, element});
        }
        scene->setElements(elements);
        // A background is not among the scene's elements and has to be matched separately. Only
        // its source, name and dimensions change.
        if (std::optional<SceneBackgroundImage> background = scene->backgroundImage();
            background && background->src == oldURL) {
            const std::optional<SceneBackgroundImage> before = background;
            background->src = newURL;
            background->originalName = shownName;
            background->width = size ? std::optional<qint64>(size->width()) : std::nullopt;
            background->height = size ? std::optional<qint64>(size->height()) : std::nullopt;
            scene->setBackgroundImage(background);
            swap.backgrounds.append({scene->id(), before, background});
        }
    }
    // The old bytes stay in memory, where an undo that brings the old record back finds them.
    document->removeAssetEntries({item.filename});

    invalidateAssetCaches(controller, {item.filename, newName});
    // The replacement has just been made, so the first step registered leads back to the state
    // before it.
    registerSwapStep(controller, swap, SwapSide::before, LibraryText::tr("Replace Image"));
}

} // namespace

void applyImageSwap(ProjectController &controller, const ImageSwap &swap, SwapSide side, const QString &actionName)
{
    if (controller.refusesEdits())
        return;
    const bool back = side == SwapSide::before;
    if (ProjectDocument *document = controller.document()) {
        // Only the two records of this step move; every other record stays where it is.
        const ProjectManifest::AssetEntry &leaving = back ? swap.newEntry : swap.oldEntry;
        const ProjectManifest::AssetEntry &returning = back ? swap.oldEntry : swap.newEntry;
        QList<ProjectManifest::AssetEntry> entries = document->assetEntries();
        // Both records are taken out before one is inserted, so the list cannot end up with a
        // duplicate, whichever of them it held.
        entries.removeIf([&](const ProjectManifest::AssetEntry &e) {
            return e.filename == leaving.filename || e.filename == returning.filename;
        });
        // The old record goes back to its place; the new one comes last, as the replacement
        // added it.
        const qsizetype place = back ? std::min(swap.oldIndex, entries.size()) : entries.size();
        entries.insert(place, returning);
        (void)document->setAssetEntries(entries);
    }
    // Scenes and elements are looked up by id, since the swap holds copies and not pointers. A
    // scene that is no longer there is passed over, and an element without a match changes
    // nothing.
    for (const ImageSwap::ElementChange &change : swap.elements) {
        const ScenePtr scene = sceneWithID(controller.project(), change.sceneID);
        if (!scene)
            continue;
        const SceneElement &wanted = back ? change.before : change.after;
        QList<SceneElement> elements = scene->elements();
        for (SceneElement &element : elements) {
            if (element.id == wanted.id)
                element = wanted;
        }
        scene->setElements(elements);
    }
    for (const ImageSwap::BackgroundChange &change : swap.backgrounds) {
        if (const ScenePtr scene = sceneWithID(controller.project(), change.sceneID))
            scene->setBackgroundImage(back ? change.before : change.after);
    }
    invalidateAssetCaches(controller, {swap.oldEntry.filename, swap.newEntry.filename});
    // Registers the way back from the state just restored, under the same name, so the two sides
    // alternate for as long as the user goes back and forth.
    registerSwapStep(controller, swap, back ? SwapSide::after : SwapSide::before, actionName);
}

// To be called after the scenes and records have changed: the caches are emptied first and the
// preview refreshed last, so the refresh does not meet entries kept under these names. Callers
// pass the old and the new name together, because either may be the one now shown.
void invalidateAssetCaches(ProjectController &controller, const QStringList &names)
{
    controller.evictOrganizerCaches(names);
    if (ProjectDocument *document = controller.document())
        document->noteEdited();
    controller.previewSync().refresh();
}

} // namespace kinora::library
