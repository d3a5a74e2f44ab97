/*
 * Registers and runs the steps back for scenes inserted, removed and reordered. Each operation
 * that runs also registers its opposite: undoing an insert registers a removal, putting a scene
 * back registers an insert, and restoring an order registers the order it replaced, so undo and
 * redo share the same code. Steps carry ids, snapshots and indexes instead of scene pointers,
 * because a scene that is put back is built anew from its snapshot.
 */
#include "controller/SceneUndo.h"

#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

namespace kinora {

namespace {

// Files `step` under the controller with the window's undo manager, if there is one.
void registerStep(ProjectController &controller, const QString &actionName,
                  std::function<void(ProjectController &)> step)
{
    if (UndoManager *undo = controller.undoManager()) {
        // The step may outlive the controller; the guarded pointer turns null with it and the step
        // then does nothing.
        QPointer<ProjectController> guard(&controller);
        undo->registerUndo(&controller, actionName, [guard, step = std::move(step)] {
            if (guard)
                step(*guard);
        });
    }
    // Outside the check on purpose of effect: the document is marked as edited even when there is
    // no undo manager.
    controller.markDocumentEdited();
}

} // namespace

void registerSceneInsertUndo(ProjectController &controller, const QUuid &sceneID, const QString &actionName)
{
    registerStep(controller, actionName,
                 [sceneID, actionName](ProjectController &c) { undoSceneInsert(c, sceneID, actionName); });
}

void registerSceneRemovalUndo(ProjectController &controller, const ProjectManifest::SceneEntry &entry, qsizetype index,
                              const QString &actionName)
{
    registerStep(controller, actionName,
                 [entry, index, actionName](ProjectController &c) { reinsertScene(c, entry, index, actionName); });
}

void registerSceneOrderUndo(ProjectController &controller, const QList<QUuid> &current, const QList<QUuid> &previous,
                            const QString &actionName)
{
    // The two orders swap roles on every run. After a move from A, B to B, A, undo restores A, B
    // and registers B, A as the order to go back to.
    registerStep(controller, actionName, [current, previous, actionName](ProjectController &c) {
        restoreSceneOrder(c, previous, current, actionName);
    });
}

void undoSceneInsert(ProjectController &controller, const QUuid &sceneID, const QString &actionName)
{
    Project &project = controller.project();
    const QList<ScenePtr> &scenes = project.scenes();
    qsizetype index = -1;
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i)->id() == sceneID) {
            index = i;
            break;
        }
    }
    // The scene may no longer be in the project; then nothing changes and no opposite step is
    // registered.
    if (index < 0)
        return;
    const ScenePtr scene = scenes.at(index);
    // Taken now, not when the scene was added, so redo brings back the scene as it stood at the
    // moment of the undo.
    const ProjectManifest::SceneEntry snapshot = ProjectDocument::sceneEntry(*scene);
    const double inScene = playheadInItsScene(project);
    project.removeScene(*scene);
    registerSceneRemovalUndo(controller, snapshot, index, actionName);
    if (project.scenes().isEmpty())
        controller.engine().markProjectUnloaded();
    else
        controller.previewSync().refresh();
    // After the refresh, which puts a playhead left past the end on the last scene's end.
    keepPlayheadInSelectedScene(controller, inScene);
}

void reinsertScene(ProjectController &controller, const ProjectManifest::SceneEntry &entry, qsizetype index,
                   const QString &actionName)
{
    Project &project = controller.project();
    const ScenePtr scene = ProjectDocument::videoScene(entry);
    const double inScene = playheadInItsScene(project);
    QList<ScenePtr> scenes = project.scenes();
    // The list may be shorter than when the index was recorded. Index 5 in a list of 3 becomes 3,
    // which appends the scene.
    scenes.insert(std::clamp<qsizetype>(index, 0, scenes.size()), scene);
    project.setScenes(scenes);
    project.setSelectedSceneID(scene->id());
    registerSceneInsertUndo(controller, scene->id(), actionName);
    keepPlayheadInSelectedScene(controller, inScene);
    controller.previewSync().refresh(QList<ScenePtr>{scene});
}

void restoreSceneOrder(ProjectController &controller, const QList<QUuid> &order, const QList<QUuid> &redoOrder,
                       const QString &actionName)
{
    Project &project = controller.project();
    const double inScene = playheadInItsScene(project);
    QList<ScenePtr> reordered;
    // Ids with no scene in the project are skipped. With the order A, B, C and the scenes C, A, D
    // the result is A, C, D.
    for (const QUuid &id : order) {
        if (const ScenePtr scene = sceneWithID(project, id))
            reordered.append(scene);
    }
    // A scene the order does not name is kept, after the named ones: an order step never
    // deletes a scene.
    for (const ScenePtr &scene : project.scenes()) {
        if (!order.contains(scene->id()))
            reordered.append(scene);
    }
    project.setScenes(reordered);
    registerSceneOrderUndo(controller, order, redoOrder, actionName);
    keepPlayheadInSelectedScene(controller, inScene);
    controller.previewSync().refresh();
}

} // namespace kinora
