#pragma once

#include "model/SceneElement.h"

// Adding, copying and removing elements, and the timing window of an element. Each edit
// is one undoable step of the scene's element list (ElementUndo.h).
namespace kinora {

class ProjectController;

// A copy of `element` that is a new element: new id and page key, " Copy" after its name,
// made here (not authored), in no slice group. Placed where the original is.
SceneElement freshCopy(const SceneElement &element);

// Appends a copy of a text or 3D model (moved a little, " Copy" added to its name) to the
// scene that holds it, and selects the copy. Media and logos are never copied: a scene
// holds at most one of each.
void duplicateElement(ProjectController &controller, const SceneElement &element);

// Removes the element from the selected scene, then repairs what depended on it: a scene
// that followed its longest clip follows the longest remaining one, the camera and the
// placement of media are checked again, text boxes widen when no media is left.
void deleteElement(ProjectController &controller, const SceneElement &element);

// Sets the element's window (seconds in the scene; nothing is clamped). An unchanged
// window makes no step. Entrance keyframes follow the new start.
void setElementTiming(ProjectController &controller, const SceneElement &element, std::optional<double> start,
                      std::optional<double> end);

// Shifts the element's window by `delta` seconds, kept inside the scene, with its
// keyframes and (for recorded media) its source offset. A move that changes nothing makes
// no step.
void moveElement(ProjectController &controller, const SceneElement &element, double delta);

} // namespace kinora
