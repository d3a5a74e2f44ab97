#pragma once

#include "capture/ScreenRecordingCoordinator.h"

namespace kinora::capture {

// The take importer of the application: the movie becomes a recorded video of the project
// (frames at the recording long edge, origin "record", named after the take, its cursor
// track stored beside it), added as a media element to the scene that takes new media with
// the take's corner rounding; when playback is stopped the playhead goes half a frame into
// that scene. `done` runs exactly once, later, with whether the project now holds the take:
// false when the import fails or the window's controller or document goes away meanwhile.
void importTakeIntoProject(ProjectController &controller, const TakeImport &take, std::function<void(bool)> done);

} // namespace kinora::capture
