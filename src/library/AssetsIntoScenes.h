#pragma once

#include "library/AssetDropOptions.h"
#include "library/OrganizerDrag.h"
#include "library/OrganizerItem.h"

#include <QUuid>

#include <optional>

// Library assets reaching scenes: as the media of a new scene, as media of the selected
// scene, in place of the selected scene's media, and organizer drops on scenes. Each waits
// for the asset's content (a video's frames may have to be extracted first) and only then
// changes the project, so an asset that cannot be shown leaves it as it was; the reason is
// in the controller's mediaImportError. Media additions report "media_added" with the source
// "organizer". Refused while an export reads the project. Main thread only.
namespace kinora {
class FavoritesStore;
class ProjectController;
} // namespace kinora

namespace kinora::library {

// A new scene, as long as the video (quarter seconds, 0.25 s to 600 s; 3 s for a picture),
// showing the item; the playhead goes half a frame into it unless playing.
void addOrganizerItemAsNewScene(ProjectController &controller, const OrganizerItem &item);

// The item as media of the selected scene, which is made as long as the video when empty or
// lengthened to it; a scene that already shows media gets a new scene instead.
void addOrganizerItemToCurrentScene(ProjectController &controller, const OrganizerItem &item);

// The selected scene's only media element shows the item instead ("Replace Media"); nothing
// when the scene has no media or it is sliced into pieces.
void replaceSelectedSceneMedia(ProjectController &controller, const OrganizerItem &item);

// The selected scene's logo shows the item's picture instead ("Replace Image"); false,
// changing nothing, when the scene has no logo or the item gives no logo picture. The logo is
// looked up now: the scene may have changed since a menu offering this opened.
bool replaceSelectedSceneLogo(ProjectController &controller, const OrganizerItem &item);

// Carries out an organizer drop on the scene `sceneID` (none: the strip's new-scene target)
// as `destination`. A favourite becomes an asset first, from `store`; one the drop cannot
// use (audio, another file, a video dropped as a logo) is not copied, and a copy whose
// content then cannot be shown is taken out again. Catalogue tracks and audio do nothing.
// A drop on a scene selects it and puts the playhead at its start before the content is
// ready.
void handleAssetDrop(ProjectController &controller, const OrganizerDragPayload &payload,
                     const std::optional<QUuid> &sceneID, AssetDropDestination destination,
                     const FavoritesStore &store);

} // namespace kinora::library
