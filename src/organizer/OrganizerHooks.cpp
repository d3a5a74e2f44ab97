/*
 * Points the controller's hook at a lambda that captures nothing and reaches only shared caches,
 * so no organizer widget has to be alive.
 */
#include "organizer/OrganizerHooks.h"

#include "controller/ProjectController.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerScrubStrip.h"

namespace kinora::organizer {

void installOrganizerHooks(ProjectController &controller)
{
    controller.hooks().forgetOrganizerAsset = [](const QString &filename) {
        ScrubStripCache::shared().evict(filename);
        OrganizerAudioPreview::shared().stop(filename);
    };
}

} // namespace kinora::organizer
