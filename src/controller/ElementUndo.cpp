/*
 * Changes a scene's element list and makes each change undoable by keeping a copy of the whole
 * list as it stood before. An edit checks that edits are allowed, copies the list, changes it,
 * registers the copy with the undo manager and marks the document edited. Restoring a copy
 * registers the list it replaces in the same way, so undo and redo are one function that
 * alternates between two lists. Steps name their scene by id and are looked up again when they
 * run.
 */
#include "controller/ElementUndo.h"

#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

#include <algorithm>

namespace kinora {

// Without an undo manager nothing is registered: the edit the caller made stays, but it cannot be
// undone.
void registerElementUndo(ProjectController &controller, const QUuid &sceneID, const QList<SceneElement> &snapshot,
                         const QString &actionName, StepFocus focus)
{
    UndoManager *undo = controller.undoManager();
    if (!undo)
        return;
    // The step can wait in the undo manager for a long time, so it holds the controller weakly and
    // its own copies of the rest.
    QPointer<ProjectController> guard(&controller);
    undo->registerUndo(&controller, actionName, [guard, sceneID, snapshot, actionName, focus] {
        if (guard)
            restoreElementSnapshot(*guard, sceneID, snapshot, actionName, focus);
    });
}

void restoreElementSnapshot(ProjectController &controller, const QUuid &sceneID, const QList<SceneElement> &snapshot,
                            const QString &actionName, StepFocus focus)
{
    const ScenePtr scene = sceneWithID(controller.project(), sceneID);
    if (!scene || controller.refusesEdits())
        return;
    // Taken before setElements() overwrites it: this list becomes the redo.
    const QList<SceneElement> current = scene->elements();
    // Read while the old selection still stands, then handed on once the restored scene is
    // selected.
    const double inScene = playheadInItsScene(controller.project());
    scene->setElements(snapshot);
    if (focus == StepFocus::itsScene) {
        controller.project().setSelectedSceneID(sceneID);
        keepPlayheadInSelectedScene(controller, inScene);
    }
    // The focus goes along, so redoing leaves the user in the same place as undoing did.
    registerElementUndo(controller, sceneID, current, actionName, focus);
    controller.markDocumentEdited();
    // Edits restyle elements in the page without a rebuild, so the page's record of what the
    // scene was built from may hold the very elements that come back now: the scene is built
    // again whatever that record says.
    if (const std::optional<QString> compositionID = scene->compositionID())
        controller.engine().rebuildCompositionOnNextUpdate(*compositionID);
    controller.previewSync().refresh(QList<ScenePtr>{scene});
}

std::optional<MutatedElement> mutateElement(ProjectController &controller, const QUuid &elementID,
                                            const QString &actionName, PreviewRefresh refresh,
                                            const std::function<void(SceneElement &)> &mutate)
{
    if (controller.refusesEdits())
        return std::nullopt;
    for (const ScenePtr &scene : controller.project().scenes()) {
        const QList<SceneElement> snapshot = scene->elements();
        const auto at = std::find_if(snapshot.begin(), snapshot.end(), [&](const SceneElement &e) { return e.id == elementID; });
        if (at == snapshot.end())
            continue;
        // The iterator points into the copy, so only its position is carried over to the live
        // list, which has the same order at this moment.
        const qsizetype index = at - snapshot.begin();
        SceneElement changed;
        scene->updateElements([&](QList<SceneElement> &list) {
            mutate(list[index]);
            changed = list.at(index);
        });
        registerElementUndo(controller, scene->id(), snapshot, actionName);
        controller.markDocumentEdited();
        if (refresh == PreviewRefresh::scene)
            controller.previewSync().refresh(QList<ScenePtr>{scene});
        return MutatedElement{scene, changed};
    }
    return std::nullopt;
}

bool storeElements(ProjectController &controller, const ScenePtr &scene, const QList<SceneElement> &elements,
                   const QString &actionName, StepFocus focus)
{
    if (!scene || controller.refusesEdits())
        return false;
    const QList<SceneElement> previous = scene->elements();
    scene->setElements(elements);
    registerElementUndo(controller, scene->id(), previous, actionName, focus);
    controller.markDocumentEdited();
    return true;
}

// For a project 1920 wide the bound is 1728: a text box limited to 1500 becomes 1728, one at 1800
// stays, and one without a limit is left without.
void widenTextWithoutMedia(const Project &project, VideoScene &scene)
{
    const QList<SceneElement> &elements = scene.elements();
    const auto isMedia = [](const SceneElement &e) { return e.kind == SceneElement::Kind::media; };
    if (std::any_of(elements.begin(), elements.end(), isMedia))
        return;
    const double bound = 0.9 * std::max(project.width(), 1);
    const auto narrow = [bound](const SceneElement &e) {
        return e.kind == SceneElement::Kind::text && e.textMaxWidth && *e.textMaxWidth < bound;
    };
    // Leaves before updateElements(), so a scene with nothing to widen is not written to.
    if (!std::any_of(elements.begin(), elements.end(), narrow))
        return;
    scene.updateElements([&](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (narrow(e))
                e.textMaxWidth = bound;
        }
    });
}

bool insertElement(ProjectController &controller, const SceneElement &element, const ScenePtr &scene,
                   const QString &actionName)
{
    if (!scene || controller.refusesEdits())
        return false;
    const QList<SceneElement> snapshot = scene->elements();
    scene->updateElements([&](QList<SceneElement> &list) { list.append(element); });
    controller.project().setSelectedSceneID(scene->id());
    registerElementUndo(controller, scene->id(), snapshot, actionName);
    // Needs no step of its own: the snapshot predates both the append and the widening, so one
    // undo removes the element and brings the old text widths back.
    widenTextWithoutMedia(controller.project(), *scene);
    controller.markDocumentEdited();
    controller.previewSync().refresh(QList<ScenePtr>{scene});
    return true;
}

} // namespace kinora
