#pragma once

#include "model/Project.h"

#include <QList>
#include <QString>

// Edits of the scene list and of whole scenes: rename, duration, add, duplicate, delete,
// reorder, and the project's output size. Each is one undoable step that rebuilds the page
// where the scene's look changed.
namespace kinora {

class ProjectController;

// Whether an edit rebuilds the page itself.
enum class SceneRefresh { none, rebuild };

// Trims tabs and spaces (not line breaks); an empty or unchanged label changes nothing.
void renameScene(ProjectController &controller, const ScenePtr &scene, const QString &label);

// Clamped to 0.1 s .. 600 s; a change of 0.0005 s or less changes nothing. Keeps the
// playhead inside the selected scene, rebuilds a preset camera motion and lengthens music
// that ran to the end of the project.
void setSceneDuration(ProjectController &controller, const ScenePtr &scene, double duration, SceneRefresh refresh);

// Appends a scene named by newSceneLabel (3 s, yellow), selects it and, while stopped, puts
// the playhead half a frame into it.
void addScene(ProjectController &controller);

// The name of a scene about to be appended: "Scene N" with N one more than the number of
// scenes, or the next number up that no scene is named after, so two scenes never share it.
QString newSceneLabel(const Project &project);

// Inserts a copy right after `source` with new ids and page keys, and selects it.
void duplicateScene(ProjectController &controller, const ScenePtr &source);

void deleteScene(ProjectController &controller, const ScenePtr &scene);

// The usual list move: scenes at `fromOffsets` go before the one at `toOffset`.
void moveScene(ProjectController &controller, const QList<qsizetype> &fromOffsets, qsizetype toOffset);

// After the project grew: music that ran to `previousEnd` (the old length less a
// millisecond) or beyond follows the new end, as far as its source audio allows, as a music
// step named `actionName` in the edit's undo group. Music that ended earlier is left alone.
void extendMusicToProjectEnd(ProjectController &controller, double previousEnd, const QString &actionName);
// After the project shrank: music longer than the project (at least a quarter second) ends
// with it, its fades fitted, as a music step named `actionName` in the edit's undo group.
void keepMusicWithinProject(ProjectController &controller, const QString &actionName);
// What an edit that grows the project passes on as `previousEnd`, taken before it.
double musicEndMark(const Project &project);

// A positive, different size; elements are re-laid by scene editing in the same group.
void setAspectRatio(ProjectController &controller, int width, int height);

// The project's frame rate, written as it is (no undo step, no page rebuild); positive
// values only.
void setFrameRate(ProjectController &controller, int fps);

// The undo and redo of a size change (no re-layout: the layout's own steps bring that back).
void restoreProjectSize(ProjectController &controller, int width, int height);

} // namespace kinora
