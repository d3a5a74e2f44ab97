/*
 * Installs the controller hook that turns a framing spec into framing, a position and the visible
 * height, using the scene's camera and the project's output size.
 */
#include "editing/MediaPlacement.h"

#include "controller/ProjectController.h"
#include "editing/WorldPlane.h"

#include <QPointer>

namespace kinora::editing {

void installMediaPlacement(ProjectController &controller)
{
    QPointer<ProjectController> guard(&controller);
    controller.hooks().placeMedia = [guard](const VideoScene &scene, const ScreenContent &content,
                                            const FrameDescriptor &frame, const FramingSpec &spec) {
        // The hook may outlive the controller in a copy; it then answers with a default placement.
        if (!guard)
            return MediaPlacement{};
        const OutputSize output{guard->project().width(), guard->project().height()};
        const PlaneGeometry geometry = elementPlaneGeometry(content, frame, spec, scene.camera(), output);
        const VisiblePlane plane = visiblePlaneSize(scene.camera(), output);
        return MediaPlacement{geometry.framing, geometry.x, geometry.y, plane.visibleHeight};
    };
}

} // namespace kinora::editing
