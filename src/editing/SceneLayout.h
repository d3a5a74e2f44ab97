#pragma once

#include "model/Project.h"

#include <QLatin1StringView>
#include <QString>

// The layout edits of a scene's media and texts: layout presets and the text placement
// around the media. Main thread.
namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// The user setting, true once the user has dragged media in the preview: the layout hint
// has done its job and no longer pulses.
inline constexpr QLatin1StringView kHasDraggedMediaLayoutKey{"hasDraggedMediaLayout"};

// "Change Layout": lays the media element (by id) out on the placement preset `presetID`
// and places the scene's texts around it, as one undoable step that undo takes back whole,
// texts included. Pulses the window's hint about dragging media until the user has done
// so. An unknown preset id or an element in no scene changes nothing.
void applyLayoutPreset(ProjectController &controller, const SceneElement &media, const QString &presetID);

// "Change Frame": puts the media element (by id) into the frame catalogue's default
// descriptor for `catalogID` (none: no frame), with its framing solved again for the new
// frame (on its layout spec when it has one), as one undoable step that rebuilds the scene;
// then drops, under the same action, a camera preset the scene no longer offers with that
// frame. The corner radius is carried over; earlier shadow, finish, colour and camera-hardware
// choices are not. An element in no scene changes nothing.
void setDeviceFrame(ProjectController &controller, const SceneElement &media, const QString &catalogID);

// Applies the preset to every media element the scene holds at the call, in order.
void reapplyMediaLayouts(ProjectController &controller, const ScenePtr &scene, const QString &presetID);

// Fills the controller's layout hooks: the text placement around laid-out media, the
// relayout after an output-size change, the replacement of a media element's content and
// the re-centring of media once a scene's last text or logo is gone.
void installSceneLayout(ProjectController &controller);

} // namespace kinora::editing
