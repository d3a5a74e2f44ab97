#pragma once

#include "model/Project.h"
#include "model/SceneElement.h"

#include <QUuid>

#include <optional>

namespace kinora {
class ProjectController;
}

// Changing the playback speed of a video clip (or of a recording's cursor track): the source
// frame at the clip's start stays put and the clip's length follows the speed, never past the
// next piece of its cut. Main thread.
namespace kinora::editing {

// The fastest speed that still leaves the clip the minimum length, measured on the scene's
// current copy of the element (a caller's copy may be older than the last edit); the largest
// finite double for an element that no scene holds.
double maximumPlaybackSpeed(const ProjectController &controller, const SceneElement &element);

// "Retime <name>": the clip plays at `newSpeed`. Refused as a whole (nothing changes) during
// an export or media extraction, for content that is no video and has no cursor track, for a
// speed that is not above 0 or within 0.0005 of the current one, and for one that would leave
// the clip shorter than the minimum. A scene fitted to its longest video follows it; a
// cursor-following camera is rebuilt when the clip is the scene's cursor source. One undo
// step however many parts the change has.
void retime(ProjectController &controller, const QUuid &elementID, double newSpeed);

// Where the next piece of the element's cut starts, after the element's own start.
std::optional<double> nextSliceStart(const SceneElement &element, const VideoScene &scene);

} // namespace kinora::editing
