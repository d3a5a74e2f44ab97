#pragma once

namespace kinora {
class ProjectController;
}

namespace kinora::organizer {

// Lets the organizer's process-wide caches forget an asset file the window's project no
// longer lists (deleted, cleaned up): its video strip stops loading and is dropped, and its
// audio preview stops.
void installOrganizerHooks(ProjectController &controller);

} // namespace kinora::organizer
