/*
 * Computes and stores changes to a scene's callout segments. Adding, editing, deleting and
 * changing a look each alter a copy of the segment list and hand it to mutateCalloutSegments,
 * which turns it away while edits are refused and otherwise passes it to storeCalloutSegments for
 * the undo step and the page refresh. The range functions only compute, and an empty result tells
 * the caller to store nothing. pokeCalloutProperty goes round this path and changes the page
 * alone.
 */
#include "editing/CalloutEdits.h"

#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/ClipSlicing.h"
#include "editing/EditingText.h"
#include "editing/ProposalSpan.h"
#include "editing/SceneAnimation.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

// Tolerance in seconds for comparing times, so that rounding doesn't make touching segments look
// overlapping; setCalloutLook uses it for look values too.
constexpr double kSlack = 1e-9;
constexpr double kMinimumSceneLength = 0.6;
// Slightly below 0.6, so a gap meant to be 0.6 s still counts when its subtraction rounds low.
constexpr double kMinimumGap = 0.599999999;
constexpr double kProposalWindow = 1.5;
constexpr double kShortestKept = 0.1;
constexpr double kMinimumSnappedLength = 0.6;

std::optional<CalloutSegment> findCallout(const VideoScene &scene, const QUuid &id)
{
    for (const CalloutSegment &segment : scene.calloutSegments()) {
        if (segment.id == id)
            return segment;
    }
    return std::nullopt;
}

// The start of the scene with this id on the project's timeline; nothing when it is not there.
// The store itself: also what undo and redo run.
void storeCalloutSegments(ProjectController &controller, const QUuid &sceneID, const QList<CalloutSegment> &segments,
                          const QString &actionName)
{
    // Looked up by id on each run, because an undo step can outlive the scene it was made for; in
    // that case nothing is stored or registered.
    const ScenePtr scene = sceneWithID(controller.project(), sceneID);
    if (!scene)
        return;
    // Must be read before the new list is set, since this is what the undo step restores.
    const QList<CalloutSegment> old = scene->calloutSegments();
    scene->setCalloutSegments(segments);
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        // The step runs this same function with the old list, and that run registers the opposite
        // step, which is how redo comes about. The guard turns the step into a no-op once the
        // controller is destroyed.
        undo->registerUndo(&controller, actionName, [guard, sceneID, old, actionName] {
            if (guard)
                storeCalloutSegments(*guard, sceneID, old, actionName);
        });
        undo->setActionName(actionName);
    }
    controller.markDocumentEdited();
    controller.previewSync().applyAnimation(scene);
    controller.previewSync().scheduleThumbnailRefresh(scene);
}

} // namespace

bool hasMediaElement(const VideoScene &scene)
{
    return std::any_of(scene.elements().cbegin(), scene.elements().cend(),
                       [](const SceneElement &e) { return e.kind == SceneElement::Kind::media; });
}

std::optional<CalloutRange> proposedCalloutRange(const VideoScene &scene, double t, int fps)
{
    const double duration = scene.duration();
    // The negated comparison also rejects a duration that is not a number.
    if (!hasMediaElement(scene) || !(duration >= kMinimumSceneLength))
        return std::nullopt;
    QList<Span> taken;
    for (const CalloutSegment &segment : scene.calloutSegments())
        taken << Span{segment.start, segment.end};
    const auto span = proposedSpan(taken, duration, t, fps, {kProposalWindow, kMinimumGap, kShortestKept});
    if (!span)
        return std::nullopt;
    return CalloutRange{span->start, span->end};
}

std::optional<CalloutRange> editedCalloutRange(const VideoScene &scene, const QUuid &id, double start, double end,
                                               int fps)
{
    const std::optional<CalloutSegment> current = findCallout(scene, id);
    if (!current)
        return std::nullopt;
    const double duration = scene.duration();
    double left = 0;
    double right = duration;
    bool hasLeft = false;
    bool hasRight = false;
    // Neighbours are found from the callout's stored times, not the requested ones, so a long drag
    // cannot jump over another callout. With callouts at 1–2 s, 3–4 s and 6–7 s, the middle one
    // gets left 2 and right 6; a request for 1.5–2.5 s becomes 2–2.5 s.
    for (const CalloutSegment &other : scene.calloutSegments()) {
        if (other.id == id)
            continue;
        if (other.end <= current->start + kSlack && (!hasLeft || other.end > left)) {
            left = other.end;
            hasLeft = true;
        }
        if (other.start >= current->end - kSlack && (!hasRight || other.start < right)) {
            right = other.start;
            hasRight = true;
        }
    }
    // Limits are applied after snapping, so a neighbour's edge that lies off the frame grid still
    // holds.
    CalloutRange range{std::max({0.0, left, snappedToFrame(start, fps)}), std::min({duration, right, snappedToFrame(end, fps)})};
    if (!(range.end - range.start >= kMinimumSnappedLength)) {
        // Snapping can shorten a brief span noticeably, so below 0.6 s the requested times are
        // used unsnapped, still held between the neighbours.
        range = CalloutRange{std::max(left, start), std::min(right, end)};
        if (!(range.end - range.start > kShortestKept))
            return std::nullopt;
    }
    // Returning nothing for unchanged times keeps editCallout from leaving an undo step without
    // effect.
    if (std::fabs(range.start - current->start) <= kSlack && std::fabs(range.end - current->end) <= kSlack)
        return std::nullopt;
    return range;
}

CalloutSegment newCallout(const CalloutRange &range)
{
    CalloutSegment segment;
    segment.id = QUuid::createUuid();
    segment.start = range.start;
    segment.end = range.end;
    // The region's corners are fractions of the media. CalloutRegionDrawing::resetToCenter repeats
    // these four numbers, so change both together.
    segment.u0 = 0.3;
    segment.v0 = 0.35;
    segment.u1 = 0.7;
    segment.v1 = 0.6;
    segment.style = CalloutStyle::trace;
    segment.zoom = 1.05;
    segment.dim = 0.8;
    segment.glow = 0.2;
    segment.cornerRadius = 0.2;
    return segment;
}

std::optional<SceneCalloutSegment> selectedCalloutSegment(const ProjectController &controller)
{
    const std::optional<QUuid> &id = controller.selectedCalloutSegmentID();
    if (!id)
        return std::nullopt;
    // The selection holds only an id, so the scenes are searched for it; an id that no scene holds
    // any more gives nothing.
    for (const ScenePtr &scene : controller.project().scenes()) {
        if (const std::optional<CalloutSegment> segment = findCallout(*scene, *id))
            return SceneCalloutSegment{scene, *segment};
    }
    return std::nullopt;
}

void selectCalloutSegment(ProjectController &controller, const QUuid &segmentID)
{
    selectOutsideThePage(controller, SelectedItem::calloutSegment(segmentID));
}

void seekToCalloutSegment(ProjectController &controller, const VideoScene &scene, const CalloutSegment &segment)
{
    Project &project = controller.project();
    if (project.selectedSceneID() != scene.id())
        return;
    const std::optional<double> offset = project.sceneStart(scene.id());
    if (!offset)
        return;
    // Comes before the position test, so playback stops even when the playhead is already inside
    // the segment.
    if (project.playbackState() == Project::PlaybackState::playing)
        project.setPlaybackState(Project::PlaybackState::stopped);
    // With a scene starting at 10 s, a segment at 2–4 s and the playhead at 11 s, local is 1,
    // which is outside, so the playhead goes to 13 s.
    const double local = project.globalTime() - *offset;
    if (segment.start - kSlack <= local && local <= segment.end + kSlack)
        return;
    seek(controller, *offset + (segment.start + segment.end) * 0.5);
}

std::optional<CalloutSegment> addCallout(ProjectController &controller, const VideoScene &scene, double t)
{
    // mutateCalloutSegments checks this too, but without the check here a refused add would still
    // select and return a callout that was never stored.
    if (controller.refusesEdits())
        return std::nullopt;
    const std::optional<CalloutRange> range = proposedCalloutRange(scene, t, controller.project().fps());
    if (!range)
        return std::nullopt;
    const CalloutSegment segment = newCallout(*range);
    QList<CalloutSegment> segments = scene.calloutSegments();
    segments.append(segment);
    // Stored before it is selected, so that the new selection refers to a segment the scene
    // already holds.
    mutateCalloutSegments(controller, scene.id(), segments, EditingText::tr("Add Callout"));
    selectAdded(controller, SelectedItem::calloutSegment(segment.id));
    return segment;
}

void editCallout(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, double start,
                 double end)
{
    const std::optional<CalloutRange> range =
        editedCalloutRange(scene, segmentID, start, end, controller.project().fps());
    if (!range)
        return;
    QList<CalloutSegment> segments = scene.calloutSegments();
    for (CalloutSegment &segment : segments) {
        if (segment.id == segmentID) {
            segment.start = range->start;
            segment.end = range->end;
        }
    }
    mutateCalloutSegments(controller, scene.id(), segments, EditingText::tr("Edit Callout"));
}

void deleteCallout(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID)
{
    // Without the lookup, an unknown id would store an unchanged list and add an empty undo step.
    if (controller.refusesEdits() || !findCallout(scene, segmentID))
        return;
    QList<CalloutSegment> segments = scene.calloutSegments();
    segments.removeIf([&segmentID](const CalloutSegment &segment) { return segment.id == segmentID; });
    mutateCalloutSegments(controller, scene.id(), segments, EditingText::tr("Delete Callout"));
}

void setCalloutLook(ProjectController &controller, const VideoScene &scene, const QUuid &segmentID, CalloutLook look,
                    double value)
{
    struct Look
    {
        // A pointer to member lets one compare-and-write path below serve every look.
        double CalloutSegment::*field;
        QString stepName;
    };
    const Look changed = [look]() -> Look {
        switch (look) {
        case CalloutLook::zoom: return {&CalloutSegment::zoom, EditingText::tr("Change Callout Zoom")};
        case CalloutLook::dim: return {&CalloutSegment::dim, EditingText::tr("Change Callout Dim")};
        case CalloutLook::glow: return {&CalloutSegment::glow, EditingText::tr("Change Callout Glow")};
        case CalloutLook::radius: return {&CalloutSegment::cornerRadius, EditingText::tr("Change Callout Radius")};
        }
        // The switch has no default and reaching this point is undefined behaviour, so a new
        // CalloutLook value needs its own case above.
        Q_UNREACHABLE();
    }();
    QList<CalloutSegment> segments = scene.calloutSegments();
    const auto entry = std::find_if(segments.begin(), segments.end(),
                                    [&](const CalloutSegment &segment) { return segment.id == segmentID; });
    // The end test must come first, as the second half dereferences the entry. A value within 1e-9
    // of the current one adds no undo step.
    if (entry == segments.end() || std::abs(value - (*entry).*changed.field) <= kSlack)
        return;
    (*entry).*changed.field = value;
    mutateCalloutSegments(controller, scene.id(), segments, changed.stepName);
}

void mutateCalloutSegments(ProjectController &controller, const QUuid &sceneID, const QList<CalloutSegment> &segments,
                           const QString &actionName)
{
    // The check sits here rather than in storeCalloutSegments, which undo steps call directly.
    if (controller.refusesEdits())
        return;
    storeCalloutSegments(controller, sceneID, segments, actionName);
}

void pokeCalloutProperty(ProjectController &controller, const VideoScene &scene, const QString &property,
                         double value)
{
    // The page shows the selected scene, and the call needs its composition id, so other scenes
    // are skipped.
    if (controller.refusesEdits() || controller.project().selectedSceneID() != scene.id() || !scene.compositionID())
        return;
    previewSceneObjectValue(controller.engine(), QStringLiteral("pw-callout"), property, value, scene.compositionID());
}

} // namespace kinora::editing
