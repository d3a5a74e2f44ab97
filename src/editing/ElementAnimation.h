#pragma once

#include "model/SceneElement.h"

#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// Element entrance, exit and opacity edits, each one undo step of the element's scene that
// brings the selected scene's timeline in step; and the hooks that give the controller the
// scene timeline scripts.
namespace kinora::editing {

// The element edits themselves; each answers whether the element changed.
// A static "opacity" (present, not keyframed) takes the new value; an element without one
// gets it, unless the value is the fully opaque one the page already shows.
bool applyOpacity(SceneElement &element, double opacity);
// Text only: a keyframe effect writes its entrance keyframes (clearing those of the other
// properties), a word effect clears every keyframe, none clears the old effect's keyframes
// and the speed. Always a change for a text element.
bool applyEntranceEffect(SceneElement &element, std::optional<SceneElement::EntranceEffect> effect,
                         double sceneDuration);
// Only with an effect: the speed clamped to 0.25 ... 4 (within 0.001 of 1: absent); a
// keyframe effect's entrance is rebuilt at the new speed.
bool applyEntranceSpeed(SceneElement &element, double speed, double sceneDuration);
// Enabled: absent; disabled: false.
bool applyExitEnabled(SceneElement &element, bool enabled);

// The controller operations: "Change Opacity", "Change Entrance", "Change Entrance Speed"
// and "Toggle Exit Animation". An element that no scene holds, or an edit that changes
// nothing, registers no step.
void setElementOpacity(ProjectController &controller, const QUuid &elementID, double opacity);
void setEntranceEffect(ProjectController &controller, const QUuid &elementID,
                       std::optional<SceneElement::EntranceEffect> effect);
void setEntranceSpeed(ProjectController &controller, const QUuid &elementID, double speed);
void toggleExitAnimation(ProjectController &controller, const QUuid &elementID, bool enabled);

// Gives the controller's preview the scene timeline scripts: loaded pages carry them, the
// controller's animation and seek hooks evaluate them, and its keyframe layers follow them.
void installSceneAnimation(ProjectController &controller);

} // namespace kinora::editing
