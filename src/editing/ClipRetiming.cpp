/*
 * Recomputes a clip's speed, source offset and end so that the frame shown at its start does not
 * move, then lets the camera, the scene length and the preview follow. The code treats the source
 * time as speed × scene time + offset, so a change of speed needs a new offset as well. retime
 * checks everything before it touches the scene, replaces the element, registers the undo step,
 * and only then makes the follow-up edits under the same step name. The two queries give the
 * limits of a retime: the minimum clip length and the next piece of the cut.
 */
#include "editing/ClipRetiming.h"

#include "controller/ElementEdits.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/ClipSlicing.h"
#include "editing/EditingText.h"
#include "editing/ZoomAims.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinora::editing {

namespace {

constexpr double kSameSpeed = 0.0005;
constexpr double kUnitTolerance = 0.001;
// An end this close to the scene's end is stored as an open end, which stands for the scene's own
// duration.
constexpr double kEndSnap = 0.02;
// Just above a quarter second, because the fitting in retime rounds up to quarters and so leaves
// less than 0.25 s of spare scene.
constexpr double kRetimeFittedTolerance = 0.26;
constexpr double kStopMoved = 0.0005;
constexpr double kDurationMoved = 0.0005;
constexpr double kShortestScene = 0.25;
constexpr double kLongestScene = 600.0;

// The scene's cursor source: its first media element with a cursor track.
std::optional<QUuid> cursorSourceOf(const VideoScene &scene)
{
    for (const SceneElement &e : scene.elements()) {
        if (e.kind == SceneElement::Kind::media && e.content && e.content->cursorSrc)
            return e.id;
    }
    return std::nullopt;
}

// Called after a follow-up edit so that the undo step carries the retime's name; does nothing
// without an undo manager.
void renameStep(ProjectController &controller, const QString &name)
{
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(name);
}

} // namespace

// Speed and length are inversely proportional, so the limit is the present source length divided
// by the shortest clip. A 6 s clip at speed 1 and 30 fps has a minimum of 0.1 s and may go up to
// 60.
double maximumPlaybackSpeed(const ProjectController &controller, const SceneElement &element)
{
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    if (!scene)
        return std::numeric_limits<double>::max();
    const auto current = std::find_if(scene->elements().cbegin(), scene->elements().cend(),
                                      [&](const SceneElement &e) { return e.id == element.id; });
    const double start = current->startTime.value_or(0);
    const double end = current->endTime.value_or(scene->duration());
    // The floor keeps the result above zero even for an empty or reversed range.
    const double length = std::max(end - start, 0.0001);
    const double speed = current->playbackSpeed.value_or(1);
    return length * speed / minimumClipLength(controller.project().fps());
}

std::optional<double> nextSliceStart(const SceneElement &element, const VideoScene &scene)
{
    if (!element.sliceGroupID)
        return std::nullopt;
    const double ownStart = element.startTime.value_or(0);
    std::optional<double> next;
    for (const SceneElement &e : scene.elements()) {
        if (e.id == element.id || e.sliceGroupID != element.sliceGroupID)
            continue;
        const double start = e.startTime.value_or(0);
        // The margin leaves out pieces that start together with this one or before it; of the rest
        // the smallest start wins, whatever the list order.
        if (start > ownStart + 0.0001 && (!next || start < *next))
            next = start;
    }
    return next;
}

void retime(ProjectController &controller, const QUuid &elementID, double newSpeed)
{
    if (controller.isExportingOrExtracting())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), elementID);
    if (!scene)
        return;
    const QList<SceneElement> before = scene->elements();
    const qsizetype index = std::find_if(before.begin(), before.end(), [&](const SceneElement &e) {
                                return e.id == elementID;
                            }) - before.begin();
    const SceneElement element = before.at(index);
    if (!element.content || (element.content->type != ScreenContent::Kind::video && !element.content->cursorSrc))
        return;
    const double s0 = element.playbackSpeed.value_or(1);
    // Both tests are written negated so that a NaN speed fails them and is refused too.
    if (!(newSpeed > 0) || !(std::abs(newSpeed - s0) > kSameSpeed))
        return;
    const double sceneDuration = scene->duration();
    const double start = element.startTime.value_or(0);
    const double end = element.endTime.value_or(sceneDuration);
    const double newLength = s0 * (end - start) / newSpeed;
    if (newLength < minimumClipLength(controller.project().fps()) - kClipLengthSlack)
        return;

    // Measured before the element changes, because the retime itself can alter the longest media
    // duration and the old relation to the scene length would be lost.
    const std::optional<MediaDuration> longest = scene->longestMediaDuration();
    const bool fitted = longest && std::abs(longest->duration - sceneDuration) <= kRetimeFittedTolerance;
    const double oldStop = longest ? longest->duration : -1;

    // Solves speed × start + offset for the same source time. With start 4, offset 0 and a change
    // from 1 to 2 the offset becomes -4, and 2 × 4 - 4 is still 4.
    const double newOffset = (s0 - newSpeed) * start + element.sourceOffset.value_or(0);
    double newEnd = start + newLength;
    if (const std::optional<double> next = nextSliceStart(element, *scene); next && *next < newEnd)
        newEnd = *next;
    SceneElement changed = element;
    // Values within the tolerance of the defaults are stored as absent, which the readers take as
    // speed 1 and offset 0.
    changed.playbackSpeed = std::abs(newSpeed - 1) < kUnitTolerance ? std::nullopt : std::optional(newSpeed);
    changed.sourceOffset = std::abs(newOffset) < kUnitTolerance ? std::nullopt : std::optional(newOffset);
    changed.endTime = newEnd >= sceneDuration - kEndSnap ? std::nullopt : std::optional(newEnd);

    const QString name = EditingText::tr("Retime %1").arg(element.displayName());
    scene->updateElements([&](QList<SceneElement> &list) { list[index] = changed; });
    registerElementUndo(controller, scene->id(), before, name);

    const bool cursorZoom = std::any_of(scene->zoomSegments().cbegin(), scene->zoomSegments().cend(), followsCursor);
    // The camera is rebuilt only when some zoom follows the cursor and this clip supplies the
    // track.
    if (cursorZoom && element.content->cursorSrc && cursorSourceOf(*scene) == elementID
        && controller.hooks().changeCameraMotion) {
        controller.hooks().changeCameraMotion(scene, name);
        renameStep(controller, name);
    }

    if (fitted) {
        const std::optional<MediaDuration> newLongest = scene->longestMediaDuration();
        if (newLongest && std::abs(newLongest->duration - oldStop) > kStopMoved) {
            // Rounds up to the next quarter second, so a media end at 7.1 gives a scene of 7.25,
            // within 0.25 to 600 s.
            const double newDuration =
                std::clamp(std::ceil(newLongest->duration * 4) / 4, kShortestScene, kLongestScene);
            if (std::abs(newDuration - sceneDuration) > kDurationMoved) {
                setSceneDuration(controller, scene, newDuration, SceneRefresh::none);
                // A fixed end on the clip that now sets the length is opened, so that it runs to
                // the new scene end.
                if (newLongest->element.endTime)
                    setElementTiming(controller, newLongest->element, newLongest->element.startTime, std::nullopt);
                controller.previewSync().refresh(QList<ScenePtr>{scene});
                renameStep(controller, name);
            }
        }
    }

    controller.markDocumentEdited();
    controller.previewSync().reapplyAnimation(scene);
}

} // namespace kinora::editing
