#pragma once

#include "model/Project.h"
#include "model/Segments.h"

#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// The zoom segments of a scene as the timeline, the action bar and the inspector edit them:
// each edit is one undo step that also recomputes the scene's camera animation. Main thread.
namespace kinora::editing {

struct ZoomRange
{
    double start = 0;
    double end = 0;
    friend bool operator==(const ZoomRange &, const ZoomRange &) = default;
};

// Levels a zoom may have.
constexpr double kMinZoomLevel = 0.5;
constexpr double kMaxZoomLevel = 3.0;
constexpr double kNewZoomLevel = 1.2;

// `level` within kMinZoomLevel...kMaxZoomLevel (anything not above the minimum, NaN too,
// is the minimum).
double clampZoomLevel(double level);

// Moves the playhead to the zoom's middle unless it already lies inside it; stops playback.
// Only for a zoom of the selected scene.
void seekToZoomSegment(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &segment);

// Where a new zoom at scene time `t` would go: about a second either side of `t`, inside the
// free gap around it and snapped to frames; none when `t` lies in a zoom or the gap is small.
std::optional<ZoomRange> proposedZoomRange(const Project &project, const VideoScene &scene, double t);

// "Add Zoom": a new zoom (level 1.2, following the cursor) at the proposed range, appended
// and selected. None when no range could be proposed.
std::optional<ZoomSegment> addZoomSegment(ProjectController &controller, const ScenePtr &scene, double t);

// "Edit Zoom": moves or trims a zoom between its neighbours, snapped to frames (unsnapped
// when snapping would leave less than 0.25 s); an edit leaving 0.1 s or less does nothing.
void editZoomSegment(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double start,
                     double end);

// "Delete Zoom"; clears the zoom selection when it was the selected zoom.
void deleteZoomSegment(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID);

// "Change Zoom Level" with the clamped level.
void setZoomLevel(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double level);

// "Change Zoom Target": following on clears an explicit "off"; off sets it. A picked target
// is kept either way.
void setZoomFollowsCursor(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID,
                          bool follows);

} // namespace kinora::editing
