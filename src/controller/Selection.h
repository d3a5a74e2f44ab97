#pragma once

#include "model/Project.h"
#include "model/SceneElement.h"
#include "model/Segments.h"

#include <QUuid>

#include <optional>

// What is selected in the window: one element, one zoom segment, one callout segment or
// the music track, never two of them. The element selection is mirrored in the page.
namespace kinora {

class ProjectController;

// The element of the selected scene with the selected id; an element of another scene is
// not found.
std::optional<SceneElement> selectedElement(const ProjectController &controller);

struct SceneZoomSegment
{
    ScenePtr scene;
    ZoomSegment segment;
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

// Selects a zoom segment and clears the other selections, in the page too.
void selectZoomSegment(ProjectController &controller, const QUuid &segmentID);

// Clears every selection, in the page too.
void clearSelection(ProjectController &controller);

} // namespace kinora
