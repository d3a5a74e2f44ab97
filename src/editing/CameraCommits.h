#pragma once

#include "editing/CameraRig.h"
#include "model/Keyframes.h"
#include "model/Project.h"
#include "model/Segments.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// How a scene's camera keyframes reach the model and the page: the undoable stores of a
// scene's zoom segments and camera animation, the commit every zoom edit ends in, and the
// direct writes of the rig pose into the page. Main thread.
namespace kinora::editing {

// Whether a camera store brings the page up to date itself (timeline and filmstrip) or
// leaves that to its caller.
enum class CameraRefresh { caller, page };

// The scene's camera keyframes for its output size, reading the hero's cursor track from
// the controller's document.
AnimationProps cameraKeyframes(const ProjectController &controller, const VideoScene &scene,
                               const std::optional<QString> &presetID, const QList<ZoomSegment> &segments);

// Stores `segments` (as given) with the camera animation recomputed from their usable
// ones, as one undo step named `actionName`. False, changing nothing, when there is no
// scene or edits are refused.
bool commitZoomSegments(ProjectController &controller, const ScenePtr &scene, const QList<ZoomSegment> &segments,
                        const QString &actionName);

// Replaces the scene's zoom segments, camera animation and preset together; the step
// restores all three the same way. The scene's timeline is re-applied and its filmstrip
// refreshed. A scene id that no longer exists, or a refused edit, changes nothing (false).
bool storeZoomSegments(ProjectController &controller, const QUuid &sceneID, const QList<ZoomSegment> &segments,
                       const std::optional<AnimationProps> &animation, const std::optional<QString> &presetID,
                       const QString &actionName);

// Replaces the scene's camera animation and preset as one undo step. With CameraRefresh::page
// the page follows, and a removed animation puts the rig back to rest. Nothing while edits
// are refused.
void setCameraAnimation(ProjectController &controller, const QUuid &sceneID,
                        const std::optional<AnimationProps> &animation, const std::optional<QString> &presetID,
                        const QString &actionName, CameraRefresh refresh);

// Writes the pose into the composition's rig and renders; failures go to the page-call log
// as "pokeCameraRig". `done` runs once the page has answered.
void pokeCameraRig(ProjectController &controller, const QString &compositionID, const RigPose &pose,
                   std::function<void()> done = {});

// Writes the scene's camera animation at the playhead into its rig.
void pokeCameraRigAtPlayhead(ProjectController &controller, const VideoScene &scene);

} // namespace kinora::editing
