/*
 * Changes which elements a scene holds and when they are on screen. The edits made here follow one
 * order: find the scene, copy its element list, change the live list, register the copy for undo,
 * mark the document edited and tell the preview. The copy has to come before the change, since it
 * is what undo restores. Deleting also runs the timing edit and the scene duration edit inside
 * itself, so the undo step's name is set again after them.
 */
#include "controller/ElementEdits.h"

#include "controller/ControllerText.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "model/ElementHelpers.h"
#include "preview/PreviewEngine.h"

#include <algorithm>
#include <cmath>

namespace kinora {

namespace {

// Seconds; a difference up to this counts as no change.
constexpr double kTimeEpsilon = 0.0005;
// Rounding a scene up to a quarter second can leave it nearly 0.25 s longer than its clip, so a
// gap that size must still count as following the clip.
constexpr double kFollowsMediaTolerance = 0.26;
// A window edge this close to the scene's start or end is stored as absent, which moveElement
// reads back as 0 or the scene's full length.
constexpr double kEdgeSnap = 0.02;
// A source offset smaller than this is stored as absent, so rounding residue does not make two
// equal elements differ.
constexpr double kOffsetEpsilon = 0.001;

// Entrances played by keyframes (the word entrances are played by the page's timeline).
bool hasKeyframedEntrance(const SceneElement &element)
{
    return element.entranceEffect && !PreviewSync::isWordEntrance(element.entranceEffect);
}

// Names the undo step again after a nested edit or hook that may have named it itself. Does
// nothing without an undo manager.
void setActionName(ProjectController &controller, const QString &name)
{
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(name);
}

} // namespace

// Timing, content, animation and style are carried over unchanged; what is replaced is identity,
// so the copy can be found and undone apart from its original.
SceneElement freshCopy(const SceneElement &element)
{
    SceneElement copy = element;
    copy.id = QUuid::createUuid();
    copy.isAuthored = false;
    copy.key = makeObjectKey(element.kind);
    copy.name = element.name + QStringLiteral(" Copy");
    copy.sliceGroupID.reset();
    return copy;
}

void duplicateElement(ProjectController &controller, const SceneElement &element)
{
    if (controller.refusesEdits())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    if (!scene)
        return;
    if ((element.kind == SceneElement::Kind::media || element.kind == SceneElement::Kind::logo)
        && scene->elementCount(element.kind) > 0)
        return;
    SceneElement copy = freshCopy(element);
    // The step depends on the kind: 0.12 for a model's x, 24 on both axes for a text. A text with
    // no stored position counts from 760 and 480, so its copy lands at 784, 504.
    switch (element.kind) {
    case SceneElement::Kind::model3D:
    case SceneElement::Kind::media:
        copy.x = element.x.value_or(0) + 0.12;
        break;
    case SceneElement::Kind::text:
        copy.x = element.x.value_or(760) + 24;
        copy.y = element.y.value_or(480) + 24;
        break;
    case SceneElement::Kind::logo:
        copy.x = element.x.value_or(0) + 24;
        copy.y = element.y.value_or(0) + 24;
        break;
    }
    // The selection moves to the copy only when the insertion succeeded; otherwise it stays where
    // it was.
    if (insertElement(controller, copy, scene, ControllerText::tr("Duplicate %1").arg(element.displayName())))
        controller.setSelection(SelectedItem::element(copy.id));
}

void deleteElement(ProjectController &controller, const SceneElement &element)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    // Works on the selected scene, not on whichever scene holds the element; an element of another
    // scene is caught by the presence check below.
    const ScenePtr scene = project.selectedScene();
    if (!scene)
        return;
    const QList<SceneElement> snapshot = scene->elements();
    const bool present = std::any_of(snapshot.begin(), snapshot.end(),
                                     [&](const SceneElement &e) { return e.id == element.id; });
    // Nothing to remove: no step, so undo does not offer an edit that did nothing.
    if (!present)
        return;
    // Must be measured before the removal, because the clip being deleted may be the longest one.
    const std::optional<MediaDuration> before = scene->longestMediaDuration();
    const bool followsMedia = before && std::abs(before->duration - scene->duration()) <= kFollowsMediaTolerance;

    scene->updateElements([&](QList<SceneElement> &list) {
        list.removeIf([&](const SceneElement &e) { return e.id == element.id; });
    });
    controller.engine().deselectElement();
    const QString name = ControllerText::tr("Delete %1").arg(element.displayName());
    registerElementUndo(controller, scene->id(), snapshot, name);

    if (followsMedia) {
        // With no media left there is nothing to follow, and the scene keeps its duration.
        if (const std::optional<MediaDuration> after = scene->longestMediaDuration()) {
            if (std::abs(after->duration - before->duration) > kTimeEpsilon) {
                // Rounds up to the next quarter second within 0.25 to 600. If a 12.1 s clip goes
                // from a 12.25 s scene and a 7.1 s clip remains, 7.1 * 4 = 28.4 becomes 29, so the
                // scene gets 7.25 s.
                const double fitted = std::clamp(std::ceil(after->duration * 4) / 4, 0.25, 600.0);
                if (std::abs(fitted - scene->duration()) > kTimeEpsilon) {
                    // No refresh here, since the whole scene is refreshed once at the end.
                    setSceneDuration(controller, scene, fitted, SceneRefresh::none);
                    // Drops the remaining clip's end time so that it runs to the new end of the
                    // scene.
                    if (after->element.endTime)
                        setElementTiming(controller, after->element, after->element.startTime, std::nullopt);
                    // setElementTiming registers a "Trim" name; this puts the delete name back.
                    setActionName(controller, name);
                }
            }
        }
    }
    if (controller.hooks().setCameraMotion)
        controller.hooks().setCameraMotion(scene, name);
    if (controller.hooks().recenterMedia)
        controller.hooks().recenterMedia(scene);
    widenTextWithoutMedia(project, *scene);
    controller.markDocumentEdited();
    controller.previewSync().refresh(QList<ScenePtr>{scene});
}

// The passed element serves for its id and display name; the values compared and changed are those
// stored in the project, so an outdated copy does no harm.
void setElementTiming(ProjectController &controller, const SceneElement &element, std::optional<double> start,
                      std::optional<double> end)
{
    if (controller.refusesEdits())
        return;
    const std::optional<LocatedElement> found = locateElement(controller.project(), element.id);
    if (!found)
        return;
    const ScenePtr scene = found->scene;
    const QList<SceneElement> snapshot = scene->elements();
    const qsizetype index = found->index;
    const SceneElement &stored = snapshot.at(index);
    // An absent start and a start of 0 count as different here, although both place the window at
    // the scene's beginning.
    if (stored.startTime == start && stored.endTime == end)
        return;
    scene->updateElements([&](QList<SceneElement> &list) {
        SceneElement &target = list[index];
        target.startTime = start;
        target.endTime = end;
        // Word entrances are left out because the page plays them without keyframes. The rebuild
        // uses the scene's duration and the entrance speed, 1 when unset, and needs an existing
        // animation to start from.
        if (hasKeyframedEntrance(target) && target.animation) {
            target.animation = makeEntranceKeyframes(*target.entranceEffect, start.value_or(0), scene->duration(),
                                                     target.entranceSpeed.value_or(1), *target.animation);
        }
    });
    registerElementUndo(controller, scene->id(), snapshot,
                        ControllerText::tr("Trim %1").arg(element.displayName()));
    controller.markDocumentEdited();
    controller.previewSync().reapplyAnimation(scene);
}

void moveElement(ProjectController &controller, const SceneElement &element, double delta)
{
    if (controller.refusesEdits())
        return;
    if (std::abs(delta) <= kTimeEpsilon)
        return;
    const std::optional<LocatedElement> found = locateElement(controller.project(), element.id);
    if (!found)
        return;
    const ScenePtr scene = found->scene;
    const QList<SceneElement> snapshot = scene->elements();
    const qsizetype index = found->index;
    SceneElement moved = snapshot.at(index);
    const double length = scene->duration();
    const double s = moved.startTime.value_or(0);
    const double e = moved.endTime.value_or(length);
    double d = delta;
    // Shortens the shift so the window keeps its length at the edges. In a 10 s scene, a window of
    // 2 to 5 moved by -3 gets d = -2 and becomes 0 to 3; moved by 4.99 it gets d = 5 and becomes 7
    // to 10. A window filling the scene gets d = 0.
    if (s + d <= kEdgeSnap)
        d = -s;
    else if (e + d >= length - kEdgeSnap)
        d = length - e;

    const double newStart = s + d;
    const double newEnd = e + d;
    moved.startTime = newStart <= kEdgeSnap ? std::nullopt : std::optional<double>(newStart);
    moved.endTime = newEnd >= length - kEdgeSnap ? std::nullopt : std::optional<double>(newEnd);
    if (moved.animation) {
        // Uses the clamped d, not the requested delta, so keyframes keep their place within the
        // window.
        for (AnimatedProperty &property : moved.animation->properties) {
            for (Keyframe &keyframe : property.keyframes)
                keyframe.time += d;
        }
    }
    const bool recorded = moved.content
                          && (moved.content->type == ScreenContent::Kind::video || moved.content->cursorSrc);
    if (recorded) {
        // Keeps offset + start * speed constant. With offset 5, start 3 and speed 2 that sum is
        // 11; a shift of 2 gives offset 1 and start 5, again 11. The result may be negative and is
        // not clamped.
        const double offset = moved.sourceOffset.value_or(0) - d * moved.playbackSpeed.value_or(1);
        moved.sourceOffset = std::abs(offset) < kOffsetEpsilon ? std::nullopt : std::optional<double>(offset);
    }
    // A move clamped to where the window already was changes nothing and makes no step.
    if (moved == snapshot.at(index))
        return;
    scene->updateElements([&](QList<SceneElement> &list) { list[index] = moved; });
    const QString name = ControllerText::tr("Move %1").arg(element.displayName());
    registerElementUndo(controller, scene->id(), snapshot, name);

    // A zoom segment with no autoTarget value counts as following the cursor.
    const bool followsCursor = std::any_of(scene->zoomSegments().begin(), scene->zoomSegments().end(),
                                           [](const ZoomSegment &z) { return z.autoTarget.value_or(true); });
    if (followsCursor && moved.content && moved.content->cursorSrc) {
        const QList<SceneElement> &now = scene->elements();
        const auto firstTracked = std::find_if(now.begin(), now.end(), [](const SceneElement &x) {
            return x.kind == SceneElement::Kind::media && x.content && x.content->cursorSrc;
        });
        // The camera motion is changed only if the moved element is the scene's first media with a
        // cursor track. The list is read after the update, and the step's name is set again
        // because the hook may change it.
        if (firstTracked != now.end() && firstTracked->id == moved.id && controller.hooks().changeCameraMotion) {
            controller.hooks().changeCameraMotion(scene, name);
            setActionName(controller, name);
        }
    }
    controller.markDocumentEdited();
    controller.previewSync().applyAnimation(scene);
}

} // namespace kinora
