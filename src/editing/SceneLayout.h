#pragma once

// The layout edits of a scene's media and texts that the controller reaches through its
// hooks. Main thread.
namespace kinora {
class ProjectController;
}

namespace kinora::editing {

// Fills the controller's layout hooks: the text placement around laid-out media.
void installSceneLayout(ProjectController &controller);

} // namespace kinora::editing
