#pragma once

// Moving the playhead: seeking (also on every playback tick), jumping between scene starts
// and stepping by frames. A seek keeps the model's playhead and selected scene, the music,
// the page and, while playing, the next scene's pre-roll in step. Nothing moves during an
// export: the export drives the page itself.
#include <QUuid>

#include <memory>

namespace kinora {

class Project;
class ProjectController;
class VideoScene;


// The playhead goes to `t` (not clamped), the scene under it becomes the selected scene,
// the music follows, and a loaded page is sought to `t`; while playing, every second seek
// pre-rolls the next scene when 0.5 s or less of the current one is left. The controller
// answers isSeeking() meanwhile.
void seek(ProjectController &controller, double t);

// Shows the scene that just took new media: the playhead goes half a frame into it (where
// its first frame shows), unless the project is playing.
void seekIntoSceneWithNewMedia(ProjectController &controller, const std::shared_ptr<VideoScene> &scene);
// The same for a scene the playhead is not on (a new scene made for the media); a scene the
// user is looking at already stays as it is.
void bringSceneWithNewMediaIntoView(ProjectController &controller, const std::shared_ptr<VideoScene> &scene);

// To the start of the scene under the playhead, or of the one before it when the playhead
// is 0.5 s or less into its scene (to 0 in the first scene).
void jumpToPreviousSceneStart(ProjectController &controller);

// To the start of the next scene, or to the end of the project from the last scene.
void jumpToNextSceneStart(ProjectController &controller);

// Stops playback and moves by `frames` whole frames from the frame nearest the playhead,
// within 0 and the end of the project.
void stepFrames(ProjectController &controller, int frames);

// The play/pause command of the strip's button and the window's Space key: nothing during
// an export; otherwise the project starts (from 0 when at the end) or stops, and the music
// follows.
void togglePlayback(ProjectController &controller);

// The time the playhead stands at within the selected scene (or, with none selected, within the
// scene under it), taken before a step that moves, removes or brings back scenes.
double playheadInItsScene(const Project &project);

// After such a step, or one that selects another scene: when the scene under the playhead is
// no longer the selected one, the playhead goes into the selected scene at `localTime`, the
// time it had within its scene (the scene's last frame when that is shorter, so the next scene
// does not take it), and the page, the strip, the timeline and the inspector show one scene again.
void keepPlayheadInSelectedScene(ProjectController &controller, double localTime);

// The pre-roll check of a seek made while playing.
void prerollNextSceneIfNeeded(ProjectController &controller, double t);

} // namespace kinora
