#pragma once

#include "model/ScreenContent.h"
#include "model/Project.h"

// Tying a scene's duration to its media, and giving a media element other content. Each is
// one undoable step; all are refused while an export reads the project. Main thread.
namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// A length rounded up to the quarter second, kept within 0.25 ... 600 s.
double quarterSeconds(double seconds);

// "Fit Scene to Media": the scene lasts until its longest-running video stops, rounded up to
// the quarter second. Nothing without video in the scene.
void fitSceneToMedia(ProjectController &controller, const ScenePtr &scene);

// "Resize Scene to Media": the scene holding the element lasts `duration` (kept within
// 0.25 ... 600 s, not rounded) and the element runs to its end. Refused while media is
// being extracted as well.
void resizeSceneToMedia(ProjectController &controller, const SceneElement &element, double duration);

// "Replace Media": the media element (by id) shows `content` in its place, its framing
// solved again for the new content; a scene fitted to its longest video is fitted again.
void replaceMedia(ProjectController &controller, const SceneElement &element, const ScreenContent &content);

} // namespace kinora::editing
