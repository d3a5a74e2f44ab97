#include "controller/Selection.h"

#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"

#include <algorithm>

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
    controller.setSelection(SelectedItem::element(element.id));
    preview::PreviewEngine &engine = controller.engine();
    if (element.kind == SceneElement::Kind::text || element.kind == SceneElement::Kind::logo)
        engine.selectBySelector(QStringLiteral("#") + element.key, scene->compositionID());
    else
        engine.deselectElement();
}

void selectOutsideThePage(ProjectController &controller, const SelectedItem &item)
{
    controller.setSelection(item);
    controller.engine().deselectElement();
}

void selectZoomSegment(ProjectController &controller, const QUuid &segmentID)
{
    selectOutsideThePage(controller, SelectedItem::zoomSegment(segmentID));
}

void clearSelection(ProjectController &controller)
{
    selectOutsideThePage(controller, {});
}

void selectAddedElement(ProjectController &controller, const SceneElement &element, const ScenePtr &scene)
{
    if (scene && scene == controller.project().selectedScene())
        selectElement(controller, element);
    else
        clearSelection(controller);
}

void deselectElements(ProjectController &controller)
{
    if (controller.selection().kind == SelectedItem::Kind::element)
        controller.setSelection({});
}

bool selectionExists(const ProjectController &controller)
{
    const SelectedItem &item = controller.selection();
    const Project &project = controller.project();
    switch (item.kind) {
    case SelectedItem::Kind::none:
        return true;
    case SelectedItem::Kind::element:
        return locateElement(project, item.id).has_value();
    case SelectedItem::Kind::zoomSegment:
        return selectedZoomSegment(controller).has_value();
    case SelectedItem::Kind::calloutSegment:
        return std::any_of(project.scenes().cbegin(), project.scenes().cend(), [&item](const ScenePtr &scene) {
            const QList<CalloutSegment> &segments = scene->calloutSegments();
            return std::any_of(segments.cbegin(), segments.cend(),
                               [&item](const CalloutSegment &s) { return s.id == item.id; });
        });
    case SelectedItem::Kind::music:
        return project.musicTrack().has_value();
    }
    return false;
}

bool pagePickExists(const ProjectController &controller)
{
    const std::optional<InspectedElement> &picked = controller.engine().selectedElement();
    if (!picked)
        return true;
    const QList<ScenePtr> &scenes = controller.project().scenes();
    const auto holdsPick = [&picked](const ScenePtr &scene) {
        if (picked->compositionID && scene->compositionID() != picked->compositionID)
            return false;
        const QList<SceneElement> &elements = scene->elements();
        return !picked->addedKey || std::any_of(elements.cbegin(), elements.cend(), [&picked](const SceneElement &e) {
            return e.key == *picked->addedKey;
        });
    };
    return std::any_of(scenes.cbegin(), scenes.cend(), holdsPick);
}

namespace {

// Watches the project for the controller: the scene list, each scene's elements and
// segments, and the music track.
class SelectionUpkeep : public QObject
{
public:
    explicit SelectionUpkeep(ProjectController &controller)
        : QObject(&controller), m_controller(controller)
    {
        Project &project = controller.project();
        connect(&project, &Project::scenesChanged, this, [this] {
            watchScenes();
            check();
        });
        connect(&project, &Project::musicTrackChanged, this, &SelectionUpkeep::check);
        watchScenes();
    }

private:
    void watchScenes()
    {
        for (const QMetaObject::Connection &connection : std::as_const(m_sceneWatch))
            disconnect(connection);
        m_sceneWatch.clear();
        for (const ScenePtr &scene : m_controller.project().scenes()) {
            for (auto signal : {&VideoScene::elementsChanged, &VideoScene::zoomSegmentsChanged,
                                &VideoScene::calloutSegmentsChanged})
                m_sceneWatch.append(connect(scene.get(), signal, this, &SelectionUpkeep::check));
        }
    }

    void check()
    {
        // An undo or redo keeps the selection: the step after it may bring its item back,
        // and whatever reads the selection finds nothing meanwhile.
        const UndoManager *undo = m_controller.undoManager();
        const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());
        if (!replaying && !selectionExists(m_controller))
            m_controller.setSelection({});
        if (!pagePickExists(m_controller))
            m_controller.engine().deselectElement();
    }

    ProjectController &m_controller;
    QList<QMetaObject::Connection> m_sceneWatch;
};

} // namespace

void keepSelectionToWhatExists(ProjectController &controller)
{
    new SelectionUpkeep(controller);
}

} // namespace kinora
