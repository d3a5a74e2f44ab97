#pragma once

#include "controller/PictureDecode.h"

#include <functional>

namespace kinora {

class ProjectController;

// Runs preparePicture() off the GUI thread for a window's controller. A picture that has to be
// scaled down shows on the controller's media overlay ("Processing Image") with its progress,
// and the overlay's Cancel stops it. `done` runs once, on the controller's thread, with the
// outcome (a cancelled one at once, with the kind `cancelled`); it never runs after the
// controller is destroyed. While edits are refused nothing is decoded and `done` is answered
// later with the kind `cancelled`.
void preparePictureInBackground(ProjectController &controller, PictureRequest request,
                                std::function<void(const PictureOutcome &)> done);

} // namespace kinora
