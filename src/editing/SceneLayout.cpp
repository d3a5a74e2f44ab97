#include "editing/SceneLayout.h"

#include "controller/ProjectController.h"
#include "editing/TextPlacement.h"

#include <QPointer>

namespace kinora::editing {

namespace {

OutputSize outputOf(const ProjectController &controller)
{
    return OutputSize{controller.project().width(), controller.project().height()};
}

} // namespace

void installSceneLayout(ProjectController &controller)
{
    QPointer<ProjectController> guard(&controller);
    controller.hooks().applyTextPlacements = [guard](const ScenePtr &scene, const FramingSpec &spec) {
        if (guard && scene)
            applyTextPlacements(*scene, spec, outputOf(*guard));
    };
}

} // namespace kinora::editing
