/*
 * Builds the page script for a live style, leaves it as the engine's pending preview and then
 * drains it, in that order, so it need not wait for a later drain.
 */
#include "inspector/LiveStylePreview.h"

#include "controller/ProjectController.h"
#include "preview/PageCommands.h"
#include "preview/PreviewEngine.h"

namespace kinora::inspector {

void sendLiveStylePreview(ProjectController &controller, const QString &elementKey, const preview::LiveStyle &style)
{
    preview::PreviewEngine &engine = controller.engine();
    engine.setPendingPreviewJS(preview::previewStyleScript(elementKey, style));
    engine.drainPendingPreviewJS();
}

} // namespace kinora::inspector
