/*
 * Cuts a clip in two at a frame boundary and merges pieces back, editing the scene's element list
 * by value. Cut, re-join and revert all run their change through performSliceEdit, which takes the
 * snapshot for undo before the change and refreshes the preview after it. The shared slice group
 * marks which pieces belong together, while the untouched speed and offset keep the source timing
 * continuous. splitAnimation and mergeAnimation are counterparts: the first copies keyframes
 * across the cut, the second folds those copies together again.
 */
#include "editing/ClipSlicing.h"

#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/EditingText.h"
#include "model/ElementHelpers.h"
#include "preview/PreviewEngine.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

constexpr double kSameKeyframeTime = 0.0001;
constexpr double kTouchSlack = 0.0001;
constexpr double kSameTiming = 0.001;

double startOf(const SceneElement &e) { return e.startTime.value_or(0); }
double endOf(const SceneElement &e, const VideoScene &scene) { return e.endTime.value_or(scene.duration()); }

// At least 1, so that the frame length computed in areAdjacentSlices cannot divide by zero.
int framesPerSecond(const Project &project) { return std::max(project.fps(), 1); }

// The element with everything a cut, retime or rename may change set aside.
SceneElement withoutPieceFields(SceneElement e)
{
    e.id = QUuid();
    e.key.clear();
    e.name.clear();
    e.hasCustomName.reset();
    e.isAuthored = false;
    e.animation.reset();
    e.entranceEffect.reset();
    e.entranceSpeed.reset();
    e.exitEnabled.reset();
    e.startTime.reset();
    e.endTime.reset();
    e.sliceGroupID.reset();
    e.sourceOffset.reset();
    e.playbackSpeed.reset();
    return e;
}

qsizetype indexOf(const QList<SceneElement> &elements, const QUuid &id)
{
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (elements.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace

// At 30 fps two frames are about 0.067 s, so 0.1 s applies; at 10 fps two frames give 0.2 s. A
// rate below 1 counts as 1.
double minimumClipLength(int fps)
{
    return std::max(2.0 / std::max(fps, 1), 0.1);
}

bool canSlice(const ProjectController &controller, const SceneElement &element, const VideoScene &scene, double t)
{
    if (element.kind == SceneElement::Kind::model3D || controller.isExportingOrExtracting())
        return false;
    const int fps = framesPerSecond(controller.project());
    const double at = snappedToFrame(t, fps);
    const double shortest = minimumClipLength(fps) - kClipLengthSlack;
    // Measured from the snapped time, so the answer fits the cut that slice makes. A clip from 1
    // to 3 s at 30 fps can be cut from 1.1 to 2.9; a time outside the clip makes one side negative
    // and fails.
    return at - startOf(element) >= shortest && endOf(element, scene) - at >= shortest;
}

std::optional<SceneElement> clipAtPlayhead(const ProjectController &controller)
{
    const Project &project = controller.project();
    const ScenePtr scene = project.selectedScene();
    if (!scene)
        return std::nullopt;
    const double local = project.playheadInSelectedScene();
    if (const std::optional<SceneElement> selected = selectedElement(controller)) {
        if (canSlice(controller, *selected, *scene, local))
            return selected;
        return std::nullopt;
    }
    std::optional<SceneElement> found;
    for (const SceneElement &element : scene->elements()) {
        if (!canSlice(controller, element, *scene, local))
            continue;
        // A second candidate makes the choice ambiguous, so none is returned rather than the first
        // in the list.
        if (found)
            return std::nullopt;
        found = element;
    }
    return found;
}

void slice(ProjectController &controller, const QUuid &elementID, double t)
{
    const ScenePtr scene = sceneContainingElement(controller.project(), elementID);
    if (!scene)
        return;
    // The index stays usable inside the mutation below because nothing here changes the element
    // list in between.
    const qsizetype index = indexOf(scene->elements(), elementID);
    const SceneElement clip = scene->elements().at(index);
    const double at = snappedToFrame(t, framesPerSecond(controller.project()));
    if (!canSlice(controller, clip, *scene, at))
        return;
    // A piece that is cut again keeps its group, so all the pieces can later be reverted together.
    const QUuid group = clip.sliceGroupID.value_or(QUuid::createUuid());

    SceneElement first = clip;
    first.endTime = at;
    first.sliceGroupID = group;
    // An absent value means the exit is on, so it is switched off explicitly here; the second
    // piece keeps the clip's own exit setting and end.
    first.exitEnabled = false;

    SceneElement second = clip;
    second.id = QUuid::createUuid();
    // The key is made against the list that still holds the clip, so it differs from the first
    // piece's key.
    second.key = makeFreeObjectKey(clip.kind, scene->elements());
    second.startTime = at;
    second.sliceGroupID = group;
    second.isAuthored = false;
    second.entranceEffect.reset();
    second.entranceSpeed.reset();

    if (clip.animation) {
        auto [before, after] = splitAnimation(clip.animation->properties, at);
        first.animation = AnimationProps{before};
        second.animation = AnimationProps{after};
    }

    performSliceEdit(controller, scene, EditingText::tr("Slice %1").arg(clip.displayName()), [&] {
        scene->updateElements([&](QList<SceneElement> &list) {
            list[index] = first;
            list.insert(index + 1, second);
        });
        // Selected after the insert, when the scene already holds the new piece.
        controller.setSelection(SelectedItem::element(second.id));
        return true;
    });
}

bool areAdjacentSlices(const Project &project, const SceneElement &a, const SceneElement &b, const VideoScene &scene)
{
    if (a.id == b.id || !a.sliceGroupID || b.sliceGroupID != a.sliceGroupID)
        return false;
    // One frame plus rounding slack, about 0.0334 s at 30 fps. Either piece may be the earlier
    // one, so both orders are tested.
    const double touch = 1.0 / framesPerSecond(project) + kTouchSlack;
    const bool touching = std::abs(startOf(b) - endOf(a, scene)) <= touch
        || std::abs(startOf(a) - endOf(b, scene)) <= touch;
    if (!touching)
        return false;
    if (std::abs(a.playbackSpeed.value_or(1) - b.playbackSpeed.value_or(1)) >= kSameTiming
        || std::abs(a.sourceOffset.value_or(0) - b.sourceOffset.value_or(0)) >= kSameTiming)
        return false;
    return withoutPieceFields(a) == withoutPieceFields(b);
}

std::optional<SceneElement> rejoinPartner(const Project &project, const SceneElement &element,
                                          const VideoScene &scene)
{
    for (const SceneElement &candidate : scene.elements()) {
        if (areAdjacentSlices(project, element, candidate, scene))
            return candidate;
    }
    return std::nullopt;
}

void rejoinSlices(ProjectController &controller, const QUuid &aID, const QUuid &bID)
{
    const ScenePtr scene = sceneContainingElement(controller.project(), aID);
    if (!scene)
        return;
    const qsizetype a = indexOf(scene->elements(), aID);
    const qsizetype b = indexOf(scene->elements(), bID);
    // The second index is -1 when the piece lies in another scene, and that test has to come
    // before the list access.
    if (b < 0 || !areAdjacentSlices(controller.project(), scene->elements().at(a), scene->elements().at(b), *scene))
        return;
    performSliceEdit(controller, scene, EditingText::tr("Re-join Slices"),
                     [&] { return mergeSlices(controller, aID, bID, scene); });
}

void revertSlicing(ProjectController &controller, const QUuid &groupID, const ScenePtr &scene)
{
    if (!scene)
        return;
    QList<SceneElement> slices;
    for (const SceneElement &e : scene->elements()) {
        if (e.sliceGroupID == groupID)
            slices.append(e);
    }
    // The merges below keep the first piece's id, so the earliest must come first. Pieces with
    // equal starts keep their list order.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const SceneElement &x, const SceneElement &y) { return startOf(x) < startOf(y); });
    if (slices.size() < 2)
        return;
    performSliceEdit(controller, scene, EditingText::tr("Revert Slicing"), [&] {
        // Works by id because each merge removes an element and shifts the indices. With starts 0,
        // 2 and 5 the piece at 0 absorbs the one at 2, then the one at 5, and takes over that last
        // one's end.
        for (qsizetype i = 1; i < slices.size(); ++i)
            mergeSlices(controller, slices.first().id, slices.at(i).id, scene);
        return true;
    });
}

SliceCommandOutcome sliceAtPlayhead(ProjectController &controller, const SliceCommandContext &context)
{
    // These cases return without a beep; the beep is kept for a command that was accepted but
    // found no clip to cut.
    if (context.typing || controller.engine().isEditingText() || context.mouseButtonDown
        || controller.exportCompleted())
        return SliceCommandOutcome::ignored;
    const std::optional<SceneElement> clip = clipAtPlayhead(controller);
    if (!clip) {
        QApplication::beep();
        return SliceCommandOutcome::nothingToSlice;
    }
    slice(controller, clip->id, controller.project().playheadInSelectedScene());
    return SliceCommandOutcome::sliced;
}

bool performSliceEdit(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                      const std::function<bool()> &mutation)
{
    if (!scene || controller.isExportingOrExtracting())
        return false;
    Project &project = controller.project();
    if (project.playbackState() != Project::PlaybackState::stopped)
        project.setPlaybackState(Project::PlaybackState::stopped);
    // The list is copied before the mutation, since this copy is what undo restores. A mutation
    // that returns false must leave the scene unchanged, because no step is registered for it.
    const QList<SceneElement> before = scene->elements();
    if (!mutation())
        return false;
    registerElementUndo(controller, scene->id(), before, actionName);
    controller.markDocumentEdited();
    controller.previewSync().refresh(QList<ScenePtr>{scene});
    return true;
}

bool mergeSlices(ProjectController &controller, const QUuid &aID, const QUuid &bID, const ScenePtr &scene)
{
    const QList<SceneElement> &elements = scene->elements();
    const qsizetype ai = indexOf(elements, aID);
    const qsizetype bi = indexOf(elements, bID);
    if (ai < 0 || bi < 0)
        return false;
    const bool aFirst = startOf(elements.at(ai)) <= startOf(elements.at(bi));
    const qsizetype earlierIndex = aFirst ? ai : bi;
    // Copies, not references: the list they come from is edited below, and the later piece is
    // still needed after its removal.
    const SceneElement earlier = elements.at(earlierIndex);
    const SceneElement later = elements.at(aFirst ? bi : ai);

    SceneElement merged = earlier;
    // Taking the later end also covers a gap between the pieces; an open end stays open.
    merged.endTime = later.endTime;
    merged.exitEnabled = later.exitEnabled;
    merged.animation = mergeAnimation(earlier.animation, later.animation, startOf(later));

    // Read before the removal, while the selected id still names an element of the scene.
    const bool laterSelected = controller.selectedElementID() == later.id;
    scene->updateElements([&](QList<SceneElement> &list) {
        list[earlierIndex] = merged;
        list.removeAt(indexOf(list, later.id));
        const bool groupStillShared = std::any_of(list.begin(), list.end(), [&](const SceneElement &e) {
            return e.id != merged.id && e.sliceGroupID && e.sliceGroupID == merged.sliceGroupID;
        });
        // Looked up again because removing a later piece that stood before the earlier one in the
        // list shifts the index.
        if (!groupStillShared)
            list[indexOf(list, merged.id)].sliceGroupID.reset();
    });
    if (laterSelected)
        controller.setSelection(SelectedItem::element(merged.id));
    return true;
}

// Each side keeps the keyframes around the cut so that its values still run between the same two
// points. Keys at 1, 2, 4 and 5 cut at 3 give 1, 2, 4 and 2, 4, 5; a cut at 4 gives 1, 2, 4 and 4,
// 5.
std::pair<QList<AnimatedProperty>, QList<AnimatedProperty>> splitAnimation(const QList<AnimatedProperty> &properties,
                                                                           double t)
{
    QList<AnimatedProperty> firstSide;
    QList<AnimatedProperty> secondSide;
    for (const AnimatedProperty &property : properties) {
        QList<Keyframe> keys = property.keyframes;
        std::stable_sort(keys.begin(), keys.end(), [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
        const bool hasKey =
            std::any_of(keys.begin(), keys.end(), [&](const Keyframe &k) { return std::abs(k.time - t) < kSameKeyframeTime; });

        QList<Keyframe> firstKeys;
        QList<Keyframe> secondKeys;
        std::optional<Keyframe> lastBefore;
        std::optional<Keyframe> firstAfter;
        // Relies on the sorted order: the last key before the cut overwrites earlier ones, and the
        // first key after it is kept.
        for (const Keyframe &k : keys) {
            if (k.time <= t + kSameKeyframeTime)
                firstKeys.append(k);
            if (k.time >= t - kSameKeyframeTime)
                secondKeys.append(k);
            if (k.time < t)
                lastBefore = k;
            if (k.time > t && !firstAfter)
                firstAfter = k;
        }
        if (!hasKey) {
            // A keyframe just past the sameness bound is already on both sides.
            if (firstAfter && firstAfter->time > t + kSameKeyframeTime)
                firstKeys.append(*firstAfter);
            if (lastBefore && lastBefore->time < t - kSameKeyframeTime)
                secondKeys.prepend(*lastBefore);
        }
        // The two sides can hold copies of one keyframe, so the second side's copies need ids of
        // their own.
        for (Keyframe &k : secondKeys)
            k.id = QUuid::createUuid();

        AnimatedProperty kept = property;
        kept.keyframes = firstKeys;
        firstSide.append(kept);
        secondSide.append(AnimatedProperty{QUuid::createUuid(), property.name, property.defaultValue, secondKeys});
    }
    return {firstSide, secondSide};
}

// Undoes the copying of splitAnimation by matching keyframes by time, not by id. For a cut at 2
// with keys 1 and 3 on both sides, the first piece's key at 1 stays and the second piece's key at
// 3 replaces its copy, so no duplicates remain.
std::optional<AnimationProps> mergeAnimation(const std::optional<AnimationProps> &first,
                                             const std::optional<AnimationProps> &second, double boundary)
{
    if (!first)
        return second;
    if (!second)
        return first;
    AnimationProps result = *first;
    for (const AnimatedProperty &q : second->properties) {
        AnimatedProperty *p = result.property(q.name);
        if (!p) {
            // A property that only the second piece has is taken over whole, with its default
            // value.
            result.properties.append(q);
            continue;
        }
        for (const Keyframe &k : q.keyframes) {
            const auto match = std::find_if(p->keyframes.begin(), p->keyframes.end(), [&](const Keyframe &existing) {
                return std::abs(existing.time - k.time) <= kSameKeyframeTime;
            });
            if (match == p->keyframes.end())
                p->keyframes.append(k);
            else if (!(k.time < boundary - kSameKeyframeTime))
                *match = k;
        }
        std::stable_sort(p->keyframes.begin(), p->keyframes.end(),
                         [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
    }
    return result;
}

} // namespace kinora::editing
