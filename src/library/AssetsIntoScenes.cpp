/*
 * Puts organizer items and favourites into scenes: as a new scene, an added element, a replacement
 * or a logo. handleAssetDrop() sorts out the payload, dropItem() selects the scene and picks the
 * action, and the add and replace functions make the edit. Media content arrives through a
 * callback, so the controller, the export state and an element to be replaced are checked again
 * there; logo content is answered directly. The outcome travels back through an `Added` callback,
 * by which a dropped favourite keeps or discards its copy.
 */
#include "library/AssetsIntoScenes.h"

#include "controller/ElementStyles.h"
#include "controller/MediaImport.h"
#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "document/ProjectDocument.h"
#include "library/AssetContent.h"
#include "library/AssetQueries.h"
#include "library/LibraryImports.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora::library {
namespace {

// Whether the content was shown: a favourite copied only for it is taken out otherwise.
using Added = std::function<void(bool added)>;

constexpr double kQuarter = 0.25;
constexpr double kLongestScene = 600.0;

double snappedLength(double seconds)
{
    // Rounds up to quarter seconds so that the scene is not shorter than its clip, within 0.25 to
    // 600 seconds: 3.1 becomes ceil(12.4) = 13 quarters, or 3.25; 0 becomes 0.25 and 700 becomes
    // 600.
    return std::clamp(std::ceil(seconds * 4) * kQuarter, kQuarter, kLongestScene);
}

void reportOrganizerMediaAdded()
{
    analytics::trackEvent(QStringLiteral("media_added"), {{QStringLiteral("source"), QStringLiteral("organizer")}});
}

// An edit finishing after an export began would change the project under the export.
bool refusedWhenReady(ProjectController &controller)
{
    if (!controller.refusesEdits())
        return false;
    controller.setMediaImportError(QStringLiteral("The media wasn't added because the project is being exported."));
    return true;
}

enum class Target { newScene, currentScene };

void addItem(ProjectController &controller, const OrganizerItem &item, Target target, Added added)
{
    // Refused at once and without a message; an export that starts while the content is being made
    // is caught by refusedWhenReady(), which does set one.
    if (controller.refusesEdits())
        return added(false);
    QPointer<ProjectController> guard(&controller);
    screenContent(controller, item, [guard, target, added](std::optional<ScreenContent> content) {
        // The order counts: the controller must still exist before it is asked anything, and the
        // export message is set just when there was content to add.
        if (!guard || !content || refusedWhenReady(*guard))
            return added(false);
        ProjectController &c = *guard;
        const std::optional<double> duration = content->videoDuration();
        ScenePtr scene;
        // A new scene takes the snapped length, so a clip of 3.1 seconds asks for 3.25, while the
        // current scene is passed the exact 3.1. Content without a video duration passes no
        // length.
        if (target == Target::newScene)
            scene = addMediaAsNewScene(c, duration ? std::optional(snappedLength(*duration)) : std::nullopt);
        else
            scene = addMediaToScene(c, duration);
        // The element goes into the scene obtained above, so that call has to come first.
        addMediaElement(c, *content, scene);
        reportOrganizerMediaAdded();
        seekIntoSceneWithNewMedia(c, scene);
        added(true);
    });
}

void replaceMedia(ProjectController &controller, const OrganizerItem &item, Added added)
{
    const std::optional<SceneElement> element = selectedSceneMediaElement(controller.project());
    if (controller.refusesEdits() || !element || !controller.hooks().replaceMedia)
        return added(false);
    // Just the id is kept across the wait, since the element may be edited or deleted before the
    // content is ready.
    const QUuid elementID = element->id;
    QPointer<ProjectController> guard(&controller);
    screenContent(controller, item, [guard, elementID, added](std::optional<ScreenContent> content) {
        if (!guard || !content || refusedWhenReady(*guard))
            return added(false);
        // The element may have gone while the content was made.
        const ScenePtr scene = sceneContainingElement(guard->project(), elementID);
        if (!scene)
            return added(false);
        // Fetched again so that the hook gets the element as it is now, not as it was when the
        // replacement began. The search finds it, because the scene was looked up by this same id.
        const auto current = std::find_if(scene->elements().cbegin(), scene->elements().cend(),
                                          [&](const SceneElement &e) { return e.id == elementID; });
        guard->hooks().replaceMedia(*current, *content);
        reportOrganizerMediaAdded();
        added(true);
    });
}

// Expects `scene` to be the selected one, as dropItem() arranges, because addLogo() and
// replaceSelectedSceneLogo() are not told a scene. Without a logo one is added, a single logo is
// replaced, and with two or more the replacement answers false.
void dropAsLogo(ProjectController &controller, const OrganizerItem &item, const ScenePtr &scene, const Added &added)
{
    if (item.kind == OrganizerItem::Kind::video)
        return added(false);
    if (scene->elementCount(SceneElement::Kind::logo) < 1) {
        const std::optional<ScreenContent> content = logoContentForAsset(controller, item);
        if (!content)
            return added(false);
        addLogo(controller, *content);
        return added(true);
    }
    added(replaceSelectedSceneLogo(controller, item));
}

void dropItem(ProjectController &controller, const OrganizerItem &item, const std::optional<QUuid> &sceneID,
              AssetDropDestination destination, const Added &added)
{
    // Sounds and other files leave before the selection moves, so dropping one on a scene does not
    // select it.
    if (item.kind == OrganizerItem::Kind::audio || item.kind == OrganizerItem::Kind::other)
        return added(false);
    // Without a scene the item becomes a new one, and `destination` is not looked at.
    if (!sceneID)
        return addItem(controller, item, Target::newScene, added);
    Project &project = controller.project();
    const ScenePtr scene = sceneWithID(project, *sceneID);
    if (!scene || controller.refusesEdits())
        return added(false);
    // The selection has to move before the actions below, since replaceMedia() and the logo path
    // look for their element in the selected scene. It stays moved when the action then adds
    // nothing.
    project.setSelectedSceneID(scene->id());
    seek(controller, project.sceneStart(scene->id()).value_or(0));
    if (destination == AssetDropDestination::logo)
        return dropAsLogo(controller, item, scene, added);
    // Any media sends the drop to replaceMedia(), which insists on exactly one element: a single
    // piece is replaced, while a scene with three pieces stays as it is.
    if (scene->elementCount(SceneElement::Kind::media) > 0)
        return replaceMedia(controller, item, added);
    addItem(controller, item, Target::currentScene, added);
}

// A favourite the drop can use: a picture, or a video dropped as media.
bool usableFavorite(const FavoriteItem &favorite, AssetDropDestination destination)
{
    const OrganizerItem::Kind kind = organizerKindForMediaType(favorite.mediaType);
    if (kind == OrganizerItem::Kind::image)
        return true;
    return kind == OrganizerItem::Kind::video && destination == AssetDropDestination::media;
}

} // namespace

void addOrganizerItemAsNewScene(ProjectController &controller, const OrganizerItem &item)
{
    // The item is an asset of the project already, so no copy waits for the outcome and the answer
    // is ignored.
    addItem(controller, item, Target::newScene, [](bool) {});
}

void addOrganizerItemToCurrentScene(ProjectController &controller, const OrganizerItem &item)
{
    addItem(controller, item, Target::currentScene, [](bool) {});
}

void replaceSelectedSceneMedia(ProjectController &controller, const OrganizerItem &item)
{
    replaceMedia(controller, item, [](bool) {});
}

bool replaceSelectedSceneLogo(ProjectController &controller, const OrganizerItem &item)
{
    // None also when the scene holds several logos, so an arbitrary one is not overwritten.
    const std::optional<SceneElement> logo = selectedSceneLogoElement(controller.project());
    if (!logo)
        return false;
    const std::optional<ScreenContent> content = logoContentForAsset(controller, item);
    if (!content)
        return false;
    setLogoImage(controller, logo->id, *content);
    return true;
}

void handleAssetDrop(ProjectController &controller, const OrganizerDragPayload &payload,
                     const std::optional<QUuid> &sceneID, AssetDropDestination destination,
                     const FavoritesStore &store)
{
    if (const auto *item = std::get_if<OrganizerItem>(&payload))
        return dropItem(controller, *item, sceneID, destination, [](bool) {});
    const auto *favorite = std::get_if<FavoriteItem>(&payload);
    // A payload that is neither an organizer item nor a favourite is ignored.
    if (!favorite)
        return;
    if (!usableFavorite(*favorite, destination)) {
        // Nothing is copied for a drop that shows nothing; the drop still selects its scene.
        if (sceneID && organizerKindForMediaType(favorite->mediaType) == OrganizerItem::Kind::video) {
            if (const ScenePtr scene = sceneWithID(controller.project(), *sceneID); scene && !controller.refusesEdits()) {
                controller.project().setSelectedSceneID(scene->id());
                seek(controller, controller.project().sceneStart(scene->id()).value_or(0));
            }
        }
        return;
    }
    // Checked before the copy starts, so a drop refused here puts no file into the project.
    if (controller.refusesEdits())
        return;
    // The copy becomes undoable with the drop's edit, in the same step; a drop that shows
    // nothing takes it out again without a trace.
    QPointer<ProjectController> guard(&controller);
    copyFavoriteIntoProject(controller, *favorite, store, &controller,
                            [guard, sceneID, destination](std::optional<FavoriteCopy> copy) {
                                if (!guard || !copy)
                                    return;
                                // The copy is captured by value because the outcome may arrive
                                // after this callback has returned. As long as the controller
                                // lives, the outcome leads to either keep() or discard(), so the
                                // copied file does not stay undecided.
                                dropItem(*guard, copy->item(), sceneID, destination, [guard, copy = *copy](bool added) {
                                    if (!guard)
                                        return;
                                    if (added)
                                        copy.keep(*guard);
                                    else
                                        copy.discard(*guard);
                                });
                            });
}

} // namespace kinora::library
