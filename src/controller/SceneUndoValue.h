/*
 * Turns a change to one scene property into an undo step that swaps the held value for the
 * remembered one and files itself again, so one function serves both undo and redo.
 */
#pragma once

// The template part of SceneUndo.h.
#include "controller/ProjectController.h"
#include "controller/Selection.h"

#include <QPointer>

namespace kinora {

template <typename T>
void registerSceneValueUndo(ProjectController &controller, const QUuid &sceneID, const T &previous,
                            const SceneValueAccess<T> &access, const QString &actionName)
{
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        undo->registerUndo(&controller, actionName, [guard, sceneID, previous, access, actionName] {
            if (!guard)
                return;
            const ScenePtr scene = sceneWithID(guard->project(), sceneID);
            if (!scene)
                return;
            // Read before the write below, since it becomes `previous` of the opposite step: after
            // a change from A to B the undo writes A and files B.
            const T current = access.get(*scene);
            access.set(*scene, previous);
            registerSceneValueUndo(*guard, sceneID, current, access, actionName);
            if (access.after)
                access.after(*guard, sceneID);
        });
    }
    controller.markDocumentEdited();
}

} // namespace kinora
