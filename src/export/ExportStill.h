#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>

namespace kinora {
class ProjectController;
}

namespace kinora::exporting {

// Writes a PNG of the frame under the playhead at the project's size: the preview page is
// sought to the playhead with its capture mode on (no hover or selection outlines), the
// page's own frame is drawn and the page elements over it, and the file is replaced in one
// step. A written still is the controller's export result, as a finished video is: its path,
// `exportCompleted` and the notice of the media it drew empty. `done` gets the written path,
// or why nothing was written. Refused while a video export runs, since that holds the page.
void exportStill(ProjectController &controller, const QString &path, std::function<void(Result<QString>)> done);

} // namespace kinora::exporting
