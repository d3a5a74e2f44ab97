/*
 * Resolves selected ids to scenes, elements and segments, changes the selection together with the
 * page's pick, and lets go of what is gone. Lookups walk the project's lists on each call and
 * answer nothing when an id is not found. The functions that select set the controller's selection
 * first and then bring the page in line through the preview engine. An upkeep object owned by the
 * controller listens to model and history signals and uses the existence checks to drop the
 * selection, or to restore it after a replay.
 */
#include "controller/Selection.h"

#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "model/SceneWatch.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"

#include <algorithm>
#include <utility>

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
    // Goes through every scene, so a segment is found even when its scene is not the selected one;
    // selectedElement() would answer nothing in that case.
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
    // The element is not checked against this scene, whose composition goes into the page lookup
    // below, so callers pass an element of the selected scene.
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    controller.setSelection(SelectedItem::element(element.id));
    preview::PreviewEngine &engine = controller.engine();
    // A key of `title-1` becomes the selector `#title-1`. The other kinds clear the page's pick,
    // or an earlier one would stay beside the new selection.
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

void selectAdded(ProjectController &controller, const SelectedItem &added)
{
    if (added.kind != SelectedItem::Kind::element) {
        selectOutsideThePage(controller, added);
        return;
    }
    // Looks in the selected scene only. With no selected scene, or an element added to another
    // one, nothing is found and the selection is cleared, as it is for a text.
    const std::optional<LocatedElement> found = locateElement(controller.project().selectedScene(), added.id);
    if (found && found->element.kind != SceneElement::Kind::text)
        selectElement(controller, found->element);
    else
        clearSelection(controller);
}

void deselectElements(ProjectController &controller)
{
    // Makes no call to the preview engine, unlike clearSelection().
    if (controller.selection().kind == SelectedItem::Kind::element)
        controller.setSelection({});
}

bool itemExists(const Project &project, const SelectedItem &item)
{
    // Takes the list accessor as a parameter, so zoom and callout segments share one search by id.
    const auto inAnyScene = [&project, &item](auto segmentsOf) {
        return std::any_of(project.scenes().cbegin(), project.scenes().cend(), [&](const ScenePtr &scene) {
            const auto &segments = segmentsOf(*scene);
            return std::any_of(segments.cbegin(), segments.cend(), [&](const auto &s) { return s.id == item.id; });
        });
    };
    switch (item.kind) {
    // Counting nothing as existing keeps the upkeep from letting go of an empty selection, which
    // would overwrite the item it remembers.
    case SelectedItem::Kind::none:
        return true;
    case SelectedItem::Kind::element:
        return locateElement(project, item.id).has_value();
    case SelectedItem::Kind::zoomSegment:
        // The return type is written out because a deduced one would drop the reference and return
        // a copy of the list.
        return inAnyScene([](const VideoScene &scene) -> const QList<ZoomSegment> & { return scene.zoomSegments(); });
    case SelectedItem::Kind::calloutSegment:
        return inAnyScene(
            [](const VideoScene &scene) -> const QList<CalloutSegment> & { return scene.calloutSegments(); });
    // No id is compared here: a track replaced by another still counts as the selected one.
    case SelectedItem::Kind::music:
        return project.musicTrack().has_value();
    }
    return false;
}

bool selectionExists(const ProjectController &controller)
{
    return itemExists(controller.project(), controller.selection());
}

bool pagePickExists(const ProjectController &controller)
{
    const std::optional<InspectedElement> &picked = controller.engine().selectedElement();
    if (!picked)
        return true;
    const QList<ScenePtr> &scenes = controller.project().scenes();
    // A pick that names no element passes with the first scene its composition allows, and one
    // that names neither passes with any scene. In a project without scenes every pick counts as
    // gone.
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
// segments, the music track, and the end of each undo and redo.
class SelectionUpkeep : public QObject
{
public:
    explicit SelectionUpkeep(ProjectController &controller)
        : QObject(&controller), m_controller(controller)
    {
        Project &project = controller.project();
        auto *scenes = new SceneWatch(project, SceneWatch::Follow::everyScene, this);
        scenes->onSceneSignals(
            {&VideoScene::elementsChanged, &VideoScene::zoomSegmentsChanged, &VideoScene::calloutSegmentsChanged},
            [this] { check(); });
        scenes->onScenesChanged([this] { check(); });
        connect(&project, &Project::musicTrackChanged, this, &SelectionUpkeep::check);
        connect(&controller, &ProjectController::undoManagerChanged, this, &SelectionUpkeep::watchHistory);
        // A selection made by anyone else cancels the pending restore. Without the flag, the
        // upkeep's own select({}) would wipe the item check() has just remembered.
        connect(&controller, &ProjectController::selectionChanged, this, [this] {
            if (!m_settingSelection)
                m_letGoByReplay.reset();
        });
        // The signal above tells only of later changes, so a manager the controller already has is
        // connected here.
        watchHistory();
    }

private:
    void watchHistory()
    {
        // Drops the connection to the earlier manager, whose changes would otherwise still start
        // checks. On the first call there is no connection yet and this does nothing.
        disconnect(m_historyWatch);
        if (UndoManager *undo = m_controller.undoManager())
            m_historyWatch = connect(undo, &UndoManager::stateChanged, this, &SelectionUpkeep::check);
    }

    bool replaying() const
    {
        // UndoManager returns to idle before it emits stateChanged after a completed undo or redo,
        // so the check started by that signal gets false here and judges the selection.
        const UndoManager *undo = m_controller.undoManager();
        return undo && (undo->isUndoing() || undo->isRedoing());
    }

    void select(const SelectedItem &item)
    {
        m_settingSelection = true;
        m_controller.setSelection(item);
        m_settingSelection = false;
    }

    void check()
    {
        // Comes before the replay test, so a pick that is gone is cleared even in the middle of an
        // undo. It is not remembered for a later redo.
        if (!pagePickExists(m_controller))
            m_controller.engine().deselectElement();
        // Within an undo or redo the project passes through states no one sees: the selection
        // is judged once the step is over (the history tells it has changed).
        if (replaying()) {
            m_replayTouched = true;
            return;
        }
        // Read and cleared together, so a later ordinary edit is not taken for the end of a
        // replay. Undoing the add of a selected element gives true: the element is remembered, and
        // the redo selects it again. Deleting it by hand gives false: nothing is remembered, and
        // undoing that delete leaves it unselected.
        const bool afterReplay = std::exchange(m_replayTouched, false);
        const Project &project = m_controller.project();
        if (!itemExists(project, m_controller.selection())) {
            // An item an undo took away is selected again when a redo brings it back (and the
            // other way round), as long as nothing else was selected meanwhile.
            m_letGoByReplay = afterReplay ? std::optional(m_controller.selection()) : std::nullopt;
            // Has to follow the assignment above, which still reads the selection that this call
            // empties.
            select({});
        } else if (afterReplay && m_controller.selection().isNone() && m_letGoByReplay
                   && itemExists(project, *m_letGoByReplay)) {
            // The memory is emptied as it is used, so one loss leads to at most one restore. Only
            // the controller's selection is set; the page is not asked to pick the element.
            select(*std::exchange(m_letGoByReplay, std::nullopt));
        }
    }

    ProjectController &m_controller;
    QMetaObject::Connection m_historyWatch;
    std::optional<SelectedItem> m_letGoByReplay;
    bool m_replayTouched = false;
    bool m_settingSelection = false;
};

} // namespace

void keepSelectionToWhatExists(ProjectController &controller)
{
    // The pointer is not kept: the constructor makes the controller the QObject parent, which
    // deletes the object with it. Call this once per controller, as a second call would add
    // another watcher.
    new SelectionUpkeep(controller);
}

} // namespace kinora
