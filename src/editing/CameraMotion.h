#pragma once

#include "editing/CameraCommits.h"
#include "model/Project.h"
#include "model/SceneElement.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// A scene's camera motion preset and the camera animation rebuilt around it, the live
// preview of a zoom level while its control is dragged, and the press times of a recording.
// Main thread.
namespace kinora::editing {

// Sets the scene's preset (none drops it) and rebuilds its camera animation from the preset
// and the usable zooms: one undo step. Nothing for none on a scene without preset and
// animation. A preset id that names no preset is not stored.
void rebuildCameraMotion(ProjectController &controller, const ScenePtr &scene, const std::optional<QString> &presetID,
                         CameraRefresh refresh, const QString &actionName);

// The user's choice of the scene's camera motion (none drops it): one "Change Camera Motion"
// step, brought to the page.
void chooseCameraMotion(ProjectController &controller, const ScenePtr &scene, const std::optional<QString> &presetID);

// Drops the scene's preset when it is no longer offered for the scene's media.
void dropUnofferedCameraPreset(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                               CameraRefresh refresh);

// Recomputes the camera animation for the scene's preset and zooms (after the hero moved).
// Without usable zooms the step is named "Change Camera Motion".
void changeCameraMotion(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                        CameraRefresh refresh);

// Shows the selected scene's camera at the playhead as if the zoom had `level` (clamped to
// 0.5...3.0); only the page's rig changes.
void previewZoomLevel(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double level);

// The press times of the element's cursor track, ascending; read once per track file and
// read again when the document's file of that name changes.
QList<double> clickTimes(ProjectController &controller, const SceneElement &element);

// Fills the controller's camera hooks (preset rebuilds after duration, element and frame
// edits), none of which refreshes the page itself.
void installCameraMotion(ProjectController &controller);

} // namespace kinora::editing
