#include "controller/Selection.h"

#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"

namespace kinora {

std::optional<SceneElement> selectedElement(const ProjectController &controller)
{
    const std::optional<QUuid> &id = controller.selectedElementID();
    const ScenePtr scene = controller.project().selectedScene();
    if (!id || !scene)
        return std::nullopt;
    for (const SceneElement &element : scene->elements()) {
        if (element.id == *id)
            return element;
    }
    return std::nullopt;
}

std::optional<SceneZoomSegment> selectedZoomSegment(const ProjectController &controller)
{
    const std::optional<QUuid> &id = controller.selectedZoomSegmentID();
    if (!id)
        return std::nullopt;
    for (const ScenePtr &scene : controller.project().scenes()) {
        for (const ZoomSegment &segment : scene->zoomSegments()) {
            if (segment.id == *id)
                return SceneZoomSegment{scene, segment};
        }
    }
    return std::nullopt;
}

ScenePtr sceneWithID(const Project &project, const QUuid &sceneID)
{
    for (const ScenePtr &scene : project.scenes()) {
        if (scene->id() == sceneID)
            return scene;
    }
    return nullptr;
}

ScenePtr sceneContainingElement(const Project &project, const QUuid &elementID)
{
    const std::optional<LocatedElement> found = locateElement(project, elementID);
    return found ? found->scene : nullptr;
}

std::optional<LocatedElement> locateElement(const ScenePtr &scene, const QUuid &elementID)
{
    if (!scene)
        return std::nullopt;
    const QList<SceneElement> &elements = scene->elements();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (elements.at(i).id == elementID)
            return LocatedElement{scene, elements.at(i), i};
    }
    return std::nullopt;
}

std::optional<LocatedElement> locateElement(const Project &project, const QUuid &elementID)
{
    for (const ScenePtr &scene : project.scenes()) {
        if (std::optional<LocatedElement> found = locateElement(scene, elementID))
            return found;
    }
    return std::nullopt;
}

std::optional<SceneElement> duplicatableSelectedElement(const ProjectController &controller)
{
    const std::optional<SceneElement> element = selectedElement(controller);
    if (!element)
        return std::nullopt;
    const ScenePtr scene = sceneContainingElement(controller.project(), element->id);
    if (!scene)
        return std::nullopt;
    switch (element->kind) {
    case SceneElement::Kind::text:
    case SceneElement::Kind::model3D:
        return element;
    case SceneElement::Kind::media:
    case SceneElement::Kind::logo:
        // The element counts itself, so this holds only for a scene that lost it meanwhile.
        return scene->elementCount(element->kind) <= 0 ? element : std::nullopt;
    }
    return std::nullopt;
}

void selectElement(ProjectController &controller, const SceneElement &element)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    controller.setSelectedElementID(element.id);
    preview::PreviewEngine &engine = controller.engine();
    if (element.kind == SceneElement::Kind::text || element.kind == SceneElement::Kind::logo)
        engine.selectBySelector(QStringLiteral("#") + element.key, scene->compositionID());
    else
        engine.deselectElement();
}

void selectZoomSegment(ProjectController &controller, const QUuid &segmentID)
{
    controller.setSelectedElementID(std::nullopt);
    controller.setSelectedCalloutSegmentID(std::nullopt);
    controller.setIsMusicTrackSelected(false);
    controller.setSelectedZoomSegmentID(segmentID);
    controller.engine().deselectElement();
}

void clearSelection(ProjectController &controller)
{
    controller.setSelectedElementID(std::nullopt);
    controller.setSelectedZoomSegmentID(std::nullopt);
    controller.setSelectedCalloutSegmentID(std::nullopt);
    controller.setIsMusicTrackSelected(false);
    controller.engine().deselectElement();
}

} // namespace kinora
