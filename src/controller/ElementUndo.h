#pragma once

#include "model/Project.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Element edits and their undo: every step snapshots one scene's whole element list, so
// any change of elements (insertion, deletion, style, timing, moves) undoes the same way.
namespace kinora {

class ProjectController;

// Where undoing or redoing an element step leaves the user: in the scene it changed (an
// edit of that scene), or where they were (one scene's share of a change to the whole
// project, such as a new aspect ratio, whose undo would otherwise walk through every scene).
enum class StepFocus { itsScene, unchanged };

// After changing the elements of scene `sceneID` from `snapshot`: registers the step that
// puts the snapshot back (while undoing this is the redo). Does not mark the document
// edited; callers call markDocumentEdited() after it.
void registerElementUndo(ProjectController &controller, const QUuid &sceneID, const QList<SceneElement> &snapshot,
                         const QString &actionName, StepFocus focus = StepFocus::itsScene);

// The step itself: the scene (by id; gone: nothing) gets `snapshot` back, becomes the
// selected scene (with StepFocus::itsScene), registers the step back and has its scene
// built again in the page.
void restoreElementSnapshot(ProjectController &controller, const QUuid &sceneID, const QList<SceneElement> &snapshot,
                            const QString &actionName, StepFocus focus = StepFocus::itsScene);

// Whether an edit rebuilds the page afterwards.
enum class PreviewRefresh { none, scene };

struct MutatedElement
{
    ScenePtr scene;
    SceneElement element; // after the change
};

// Changes the first element with this id (in scene order) through `mutate`, as one
// undoable step named `actionName`; rebuilds the scene's preview when asked. Nothing when
// no scene holds the element or edits are refused.
std::optional<MutatedElement> mutateElement(ProjectController &controller, const QUuid &elementID,
                                            const QString &actionName, PreviewRefresh refresh,
                                            const std::function<void(SceneElement &)> &mutate);

// Replaces the element list of `scene` with `elements` as one undoable step named
// `actionName` (the caller refreshes the page). False, changing nothing, when there is no
// scene or edits are refused.
bool storeElements(ProjectController &controller, const ScenePtr &scene, const QList<SceneElement> &elements,
                   const QString &actionName, StepFocus focus = StepFocus::itsScene);

// Appends a prepared element to `scene`, selects the scene, registers the step and
// rebuilds the scene's preview. The element itself is not selected. False, changing
// nothing, when there is no scene or edits are refused.
bool insertElement(ProjectController &controller, const SceneElement &element, const ScenePtr &scene,
                   const QString &actionName);

// In a scene without media, every text box narrower than 0.9 of the project width is
// widened to it (no undo step).
void widenTextWithoutMedia(const Project &project, VideoScene &scene);

} // namespace kinora
