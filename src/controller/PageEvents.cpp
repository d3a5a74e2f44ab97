/*
 * Turns callbacks from the preview engine into changes of the project and the selection.
 * `installPageEvents` binds each callback to a handler, which looks up the model element behind
 * the page's report by key or through the current selection. Text edits and moves change the model
 * first, then restyle the page or schedule a thumbnail where needed. Context menu commands go on
 * to the controller's hooks and do nothing when the hook is unset. When the page is lost, it is
 * forgotten and then refreshed.
 */
#include "controller/PageEvents.h"

#include "controller/ControllerText.h"
#include "controller/ElementEdits.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "model/ElementHelpers.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

namespace kinora {

namespace {

// Looks through all scenes, not just the selected one, and stops at the first element with the
// inspected key.
void textEditComplete(ProjectController &c)
{
    const std::optional<InspectedElement> &inspected = c.engine().selectedElement();
    if (!inspected || !inspected->addedKey)
        return;
    const QString key = *inspected->addedKey;
    for (const ScenePtr &scene : c.project().scenes()) {
        // Taken before the edit, because the undo step needs the list as it was. The index found
        // in it is then used on the live list, which still has the same order.
        const QList<SceneElement> snapshot = scene->elements();
        const auto at = std::find_if(snapshot.begin(), snapshot.end(), [&](const SceneElement &e) { return e.key == key; });
        if (at == snapshot.end())
            continue;
        const qsizetype index = at - snapshot.begin();
        // A report without text content counts as empty text, so it clears the element.
        const QString text = inspected->textContent.value_or(QString());
        // Ending an edit without a change leaves no undo step and does not mark the document
        // edited.
        if (at->text != text) {
            scene->updateElements([&](QList<SceneElement> &list) { list[index].text = text; });
            registerElementUndo(c, scene->id(), snapshot, ControllerText::tr("Edit Text"));
            c.markDocumentEdited();
            c.previewSync().scheduleThumbnailRefresh(scene);
        }
        // Outside the comparison on purpose of order: the entrance is applied again even when the
        // text stayed the same.
        if (PreviewSync::isWordEntrance(at->entranceEffect))
            c.previewSync().textEditReapply(scene, c.project().playheadInSelectedScene());
        return;
    }
}

// The page may identify the element by either of two ids, and both are compared with the model's
// key. Without a match in the selected scene, the controller's selection stays as it is.
void selectionChanged(ProjectController &c)
{
    const std::optional<InspectedElement> &inspected = c.engine().selectedElement();
    const ScenePtr scene = c.project().selectedScene();
    if (!inspected || !scene)
        return;
    for (const SceneElement &element : scene->elements()) {
        if ((inspected->addedKey && element.key == *inspected->addedKey)
            || (inspected->elementID && element.key == *inspected->elementID)) {
            c.setSelection(SelectedItem::element(element.id));
            return;
        }
    }
}

void optionDragCopy(ProjectController &c, const SceneElement &element, const ScenePtr &scene, double x, double y)
{
    if (element.kind == SceneElement::Kind::model3D || element.kind == SceneElement::Kind::media)
        return;
    if (element.kind == SceneElement::Kind::logo && scene->elementCount(SceneElement::Kind::logo) > 0) {
        // No second logo: the page shows the dragged one at its model position again.
        c.engine().restyleElement(element);
        return;
    }
    SceneElement copy = freshCopy(element);
    // A text in a scene with primary media takes just the vertical part of the drop. Dragged from
    // (10, 20) to (50, 60), its copy lands at (10, 60); without media it lands at (50, 60).
    copy.y = y;
    if (!(element.kind == SceneElement::Kind::text && scene->primaryMediaElement()))
        copy.x = x;
    // Selected only after a successful insert, so the selection never names a copy that was not
    // added.
    if (insertElement(c, copy, scene, ControllerText::tr("Duplicate %1").arg(element.displayName())))
        c.setSelection(SelectedItem::element(copy.id));
}

// Finds the scene by the composition the page reports, which need not be the selected one, then
// the element by key. A report that matches neither is dropped.
void elementMoved(ProjectController &c, const InspectedElement &inspected, double x, double y, bool duplicated)
{
    if (!inspected.addedKey)
        return;
    ScenePtr scene;
    for (const ScenePtr &candidate : c.project().scenes()) {
        if (candidate->compositionID() == inspected.compositionID) {
            scene = candidate;
            break;
        }
    }
    if (!scene)
        return;
    const auto &elements = scene->elements();
    const auto at = std::find_if(elements.begin(), elements.end(),
                                 [&](const SceneElement &e) { return e.key == *inspected.addedKey; });
    if (at == elements.end())
        return;
    // A copy, so the edits below can change the scene's list without affecting the element being
    // read.
    const SceneElement element = *at;
    if (duplicated) {
        optionDragCopy(c, element, scene, x, y);
        return;
    }
    switch (element.kind) {
    case SceneElement::Kind::text: {
        // Read before the edit. Beside primary media a text keeps its x, the same rule
        // `optionDragCopy` follows.
        const bool besideMedia = scene->primaryMediaElement().has_value();
        const auto moved = mutateElement(c, element.id, ControllerText::tr("Move Text"), PreviewRefresh::none,
                                         [&](SceneElement &e) {
                                             e.y = y;
                                             if (!besideMedia)
                                                 e.x = x;
                                         });
        if (moved) {
            // Restyled from the stored element rather than the drop point, as the two differ when
            // x was kept. The edit itself asks for no refresh, so this call is what updates the
            // page.
            c.previewSync().restyle(moved->element, moved->scene);
            c.previewSync().scheduleThumbnailRefresh(moved->scene);
        }
        break;
    }
    case SceneElement::Kind::logo: {
        const auto moved = mutateElement(c, element.id, ControllerText::tr("Move Logo"), PreviewRefresh::none,
                                         [&](SceneElement &e) {
                                             e.x = x;
                                             e.y = y;
                                         });
        if (moved) {
            // The thumbnail is scheduled from the restyle's callback, which may run after the
            // controller is gone. The guard covers that case, and the captured scene pointer names
            // the moved logo's scene even if the selection has changed.
            QPointer<ProjectController> guard(&c);
            const ScenePtr target = moved->scene;
            c.engine().restyleElement(moved->element, [guard, target] {
                if (guard)
                    guard->previewSync().scheduleThumbnailRefresh(target);
            });
        }
        break;
    }
    case SceneElement::Kind::model3D:
    case SceneElement::Kind::media:
        break;
    }
}

// Media and logos go to different hooks; other kinds are ignored. `canContextReplace` tests for
// the same two kinds, so a kind added here has to be added there too.
void contextReplace(ProjectController &c)
{
    const std::optional<SceneElement> element = selectedElement(c);
    if (!element)
        return;
    if (element->kind == SceneElement::Kind::media && c.hooks().presentAddMediaPanel)
        c.hooks().presentAddMediaPanel(*element);
    else if (element->kind == SceneElement::Kind::logo && c.hooks().replaceImage)
        c.hooks().replaceImage(*element);
}

} // namespace

void installPageEvents(ProjectController &controller)
{
    preview::PreviewEngine &engine = controller.engine();
    QPointer<ProjectController> guard(&controller);
    // Wraps a handler so that it runs only while the controller lives.
    const auto guarded = [guard](auto handler) {
        // The controller is put in front of the callback's own arguments, so a handler takes
        // `ProjectController &` first. The handler's result is discarded, which suits only
        // callbacks that return nothing.
        return [guard, handler](auto &&...args) {
            if (guard)
                handler(*guard, std::forward<decltype(args)>(args)...);
        };
    };

    // Playback is stopped only if it is running; other playback states are left alone.
    engine.onTextEditBegan = guarded([](ProjectController &c) {
        if (c.project().playbackState() == Project::PlaybackState::playing)
            c.project().setPlaybackState(Project::PlaybackState::stopped);
    });
    engine.onTextEditComplete = guarded(textEditComplete);
    engine.onSelectionChanged = guarded(selectionChanged);
    engine.onDeselected = guarded(deselectElements);
    engine.onTextEditEnded = guarded(deselectElements);
    engine.onElementMoved = [guard](const InspectedElement &inspected, double x, double y, bool duplicated) {
        if (guard)
            elementMoved(*guard, inspected, x, y, duplicated);
    };
    engine.onOverlayPressBegan = guarded([](ProjectController &c) {
        if (c.hooks().cancelLayoutDrag)
            c.hooks().cancelLayoutDrag();
    });
    engine.onContextDuplicate = guarded([](ProjectController &c) {
        if (const auto element = selectedElement(c); element && c.hooks().duplicateElement)
            c.hooks().duplicateElement(*element);
    });
    engine.onContextDelete = guarded([](ProjectController &c) {
        if (const auto element = selectedElement(c); element && c.hooks().deleteElement)
            c.hooks().deleteElement(*element);
    });
    // Written out instead of using `guarded`, because the answer has to be returned.
    engine.canContextReplace = [guard] {
        if (!guard)
            return false;
        const auto element = selectedElement(*guard);
        return element && (element->kind == SceneElement::Kind::media || element->kind == SceneElement::Kind::logo);
    };
    engine.canContextDuplicate = [guard] { return guard && duplicatableSelectedElement(*guard).has_value(); };
    engine.onContextReplace = guarded(contextReplace);
    // Recovery loads the page whole: the lost page is never changed in place.
    const auto reload = [](ProjectController &c) {
        // Forgetting comes first, so that the refresh does not treat the lost page as loaded.
        c.engine().forgetLoadedPage();
        c.previewSync().refresh();
    };
    engine.onWebContentProcessTerminated = guarded(reload);
    engine.onEngineFatal = guarded(reload);
}

} // namespace kinora
