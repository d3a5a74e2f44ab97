#pragma once

#include "controller/SelectedItem.h"
#include "model/Project.h"
#include "model/SceneElement.h"
#include "model/Segments.h"

#include <QUuid>

#include <optional>

// What is selected in the window (ProjectController::selection, one SelectedItem) and the
// operations that select. The element selection is mirrored in the page.
namespace kinora {

class ProjectController;

// The element of the selected scene with the selected id; an element of another scene is
// not found.
std::optional<SceneElement> selectedElement(const ProjectController &controller);

struct SceneZoomSegment
{
    ScenePtr scene;
    ZoomSegment segment;
    friend bool operator==(const SceneZoomSegment &, const SceneZoomSegment &) = default;
};
// The selected zoom segment with the scene that holds it (the first match in scene order).
std::optional<SceneZoomSegment> selectedZoomSegment(const ProjectController &controller);

// The selected element when it may be duplicated: texts and 3D models; media and logos
// never (each scene holds at most one of each).
std::optional<SceneElement> duplicatableSelectedElement(const ProjectController &controller);

// The first scene with this id.
ScenePtr sceneWithID(const Project &project, const QUuid &sceneID);

// The first scene holding an element with this id.
ScenePtr sceneContainingElement(const Project &project, const QUuid &elementID);

// An element found by id: the scene holding it, the element and its place in the scene's list.
struct LocatedElement
{
    ScenePtr scene;
    SceneElement element;
    qsizetype index = -1;
};

// The element with this id in the first scene (in scene order) that holds one.
std::optional<LocatedElement> locateElement(const Project &project, const QUuid &elementID);
// The element with this id in `scene` (none for a null scene).
std::optional<LocatedElement> locateElement(const ScenePtr &scene, const QUuid &elementID);

// Selects the element in the model and in the page (texts and logos are selected there,
// other kinds clear the page's selection). Nothing happens without a selected scene.
void selectElement(ProjectController &controller, const SceneElement &element);

// Selects an item the page does not show as selected (a segment, the music track, or
// nothing) and clears the page's selection.
void selectOutsideThePage(ProjectController &controller, const SelectedItem &item);

// Selects a zoom segment, clearing the page's selection.
void selectZoomSegment(ProjectController &controller, const QUuid &segmentID);

// Selects nothing, in the page too.
void clearSelection(ProjectController &controller);

// What an add leaves selected; every add ends here, so nothing selected before stays over
// what was added. A zoom, a callout, the music track, and a media clip or logo of the
// selected scene select themselves. A new scene (pass nothing) is empty and selects nothing;
// so does a new text, which waits unselected for its first edit on the page, and an element
// added to a scene other than the selected one.
void selectAdded(ProjectController &controller, const SelectedItem &added);

// Lets go of the selected element, whichever it is; a segment or the music track stays.
void deselectElements(ProjectController &controller);

// Whether the project holds the item: the element in any scene, the segment in any scene,
// the music track; nothing always counts.
bool itemExists(const Project &project, const SelectedItem &item);
// Whether the project still holds the selected item.
bool selectionExists(const ProjectController &controller);
// Whether the element picked in the page belongs to a scene of the project: one of the
// composition it names, holding the scene element it names (a name it lacks is not asked).
bool pagePickExists(const ProjectController &controller);

// Keeps the selection to what exists: from now on, whenever scenes, their elements or
// segments, or the music track change, a selected item the project no longer holds is let
// go of (by an undo or redo once it is over), and so is the page's pick of a scene or
// element that is gone. What an undo let go of, the redo selects again (and the other way
// round) unless something else was selected meanwhile.
void keepSelectionToWhatExists(ProjectController &controller);

} // namespace kinora
