#pragma once

// How new media is placed in a scene, for the controller's media import.
namespace kinora {
class ProjectController;
} // namespace kinora

namespace kinora::editing {

// Gives the controller the world-plane placement of new media: the element's plane geometry
// in the scene's camera for the project's output size, and the visible plane's height.
void installMediaPlacement(ProjectController &controller);

} // namespace kinora::editing
