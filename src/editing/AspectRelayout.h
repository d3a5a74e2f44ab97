#pragma once

#include "editing/WorldPlane.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"

#include <QList>

#include <optional>

// Keeping every element in its place relative to the frame when the project's output size
// changes. Main thread.
namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// Re-lays one scene's elements from the output size `from` to `to`: text and logo pixels
// scale with the frame, media on a layout are solved again, media without one keep their
// height and follow the aspect horizontally. True when the scene holds anything laid out
// (texts, logos or framed media), which then counts as changed.
bool relayoutElements(QList<SceneElement> &elements, const std::optional<CameraConfig> &camera, OutputSize from,
                      OutputSize to);

// After the project's size changed from `oldWidth` x `oldHeight` to its current one: every
// scene is re-laid, each changed scene with an undo step, named "Change Aspect Ratio", that
// puts its previous elements back. The caller marks the document and rebuilds the page.
void relayoutForAspectRatio(ProjectController &controller, int oldWidth, int oldHeight);

} // namespace kinora::editing
