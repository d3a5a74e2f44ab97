#pragma once

#include <QString>

namespace kinora {
class ProjectController;
}
namespace kinora::preview {
struct LiveStyle;
}

namespace kinora::inspector {

// Shows a dragged style value of the element keyed `elementKey` in the page at once, through
// the engine's one-at-a-time channel (a newer value replaces one still waiting). No model work.
void sendLiveStylePreview(ProjectController &controller, const QString &elementKey, const preview::LiveStyle &style);

} // namespace kinora::inspector
