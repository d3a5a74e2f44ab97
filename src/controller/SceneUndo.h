#pragma once

#include "document/ProjectManifest.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>

// Undo steps for whole scenes, and the pattern every other undo step follows.
//
// Each register* function files, with the window's undo manager (when the window has
// handed one over), the inverse of an edit the caller has just made, names the action and
// marks the document edited. Each inverse makes its change and registers the opposite
// step through the same functions, which the undo manager files as the redo. The steps
// capture ids and value snapshots, never scene objects: a scene is looked up by id when
// the step runs, and a step whose scene is gone does nothing and registers nothing.
//
// A new kind of scene edit adds its pair the same way, for example:
//   void registerSceneLabelUndo(ProjectController &c, QUuid id, QString previous, QString name)
//   {  // inverse: find the scene by id; none: return; remember its label; set `previous`;
//      // registerSceneLabelUndo(c, id, remembered, name); refresh as the edit did.  }
// registerSceneValueUndo() below does this for any scene property.
namespace kinora {

class ProjectController;
class VideoScene;

// After adding the scene `sceneID`: the step takes it out again.
void registerSceneInsertUndo(ProjectController &controller, const QUuid &sceneID, const QString &actionName);
// After removing a scene: the step puts the snapshot back at `index` (at the end when the
// list has become shorter) and selects it.
void registerSceneRemovalUndo(ProjectController &controller, const ProjectManifest::SceneEntry &entry, qsizetype index,
                              const QString &actionName);
// After reordering scenes from `previous` to `current` (lists of scene ids).
void registerSceneOrderUndo(ProjectController &controller, const QList<QUuid> &current, const QList<QUuid> &previous,
                            const QString &actionName);

// The inverses themselves (each registers its own opposite).
void undoSceneInsert(ProjectController &controller, const QUuid &sceneID, const QString &actionName);
void reinsertScene(ProjectController &controller, const ProjectManifest::SceneEntry &entry, qsizetype index,
                   const QString &actionName);
void restoreSceneOrder(ProjectController &controller, const QList<QUuid> &order, const QList<QUuid> &redoOrder,
                       const QString &actionName);

// One property of one scene, by id: after the caller changed it from `previous`, the
// step reads the value now held (through `get`), writes `previous` back (through `set`),
// registers the step back to that value and then runs `after` (for example a refresh).
// Used for renaming, retiming and similar single-value scene edits.
template <typename T>
struct SceneValueAccess
{
    std::function<T(const VideoScene &)> get;
    std::function<void(VideoScene &, const T &)> set;
    std::function<void(ProjectController &, const QUuid &sceneID)> after;
};

template <typename T>
void registerSceneValueUndo(ProjectController &controller, const QUuid &sceneID, const T &previous,
                            const SceneValueAccess<T> &access, const QString &actionName);

} // namespace kinora

#include "controller/SceneUndoValue.h"
