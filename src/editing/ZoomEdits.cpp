/*
 * Applies the user's zoom edits to a scene. Each edit works on a copy of the scene's zoom list and
 * hands the whole list to commitZoomSegments, so an edit that is refused or changes nothing
 * returns before the commit and leaves no undo step. Zooms are found by id in a freshly read list,
 * because a caller's segment may be out of date or already deleted. Segment times are seconds from
 * the start of the scene; only seeking converts them to project time.
 */
#include "editing/ZoomEdits.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CameraCommits.h"
#include "editing/ClipSlicing.h"
#include "editing/EditingText.h"
#include "editing/ProposalSpan.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

// Tolerance for rounding, used both for times in seconds and for zoom levels.
constexpr double kZoomSlack = 1e-9;
constexpr double kShortestZoomedScene = 0.25;
constexpr double kSmallestGap = 0.249999999;
constexpr double kReach = 1.0;
constexpr double kShortestProposal = 0.1;
constexpr double kShortestSnapped = 0.25;
constexpr double kShortestUnsnapped = 0.1;

qsizetype indexOfSegment(const QList<ZoomSegment> &segments, const QUuid &id)
{
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (segments[i].id == id)
            return i;
    }
    return -1;
}

// Runs `edit` on a copy of the scene's zooms and commits it when `edit` says it changed.
template <typename Edit>
void editSegment(ProjectController &controller, const ScenePtr &scene, const QUuid &id, const QString &actionName,
                 Edit edit)
{
    if (!scene)
        return;
    QList<ZoomSegment> segments = scene->zoomSegments();
    const qsizetype index = indexOfSegment(segments, id);
    if (index < 0)
        return;
    // `edit` changes the copy in place and returns false when the zoom already has the wanted
    // value, which skips the commit.
    if (!edit(segments[index]))
        return;
    commitZoomSegments(controller, scene, segments, actionName);
}

} // namespace

double clampZoomLevel(double level)
{
    if (!(level > kMinZoomLevel))
        return kMinZoomLevel;
    return std::min(level, kMaxZoomLevel);
}

void seekToZoomSegment(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &segment)
{
    Project &project = controller.project();
    const ScenePtr selected = project.selectedScene();
    // The playhead is read relative to the selected scene, so for another scene the comparison
    // below would mean nothing.
    if (!scene || !selected || selected->id() != scene->id())
        return;
    // Playback stops even when the playhead is already inside the zoom and no seek follows.
    if (project.playbackState() == Project::PlaybackState::playing)
        project.setPlaybackState(Project::PlaybackState::stopped);
    const double local = project.playheadInSelectedScene();
    if (segment.start - kZoomSlack <= local && local <= segment.end + kZoomSlack)
        return;
    // A scene starting at 10 s with a zoom from 2 to 4 s seeks to 13 s.
    seek(controller, project.sceneStart(scene->id()).value_or(0) + (segment.start + segment.end) * 0.5);
}

std::optional<ZoomRange> proposedZoomRange(const Project &project, const VideoScene &scene, double t)
{
    const double duration = scene.duration();
    if (duration < kShortestZoomedScene)
        return std::nullopt;
    QList<Span> taken;
    // Every existing zoom blocks its span, whatever its level or target.
    for (const ZoomSegment &segment : scene.zoomSegments())
        taken << Span{segment.start, segment.end};
    const auto span = proposedSpan(taken, duration, t, project.fps(), {kReach, kSmallestGap, kShortestProposal});
    if (!span)
        return std::nullopt;
    return ZoomRange{span->start, span->end};
}

std::optional<ZoomSegment> addZoomSegment(ProjectController &controller, const ScenePtr &scene, double t)
{
    if (!scene)
        return std::nullopt;
    const std::optional<ZoomRange> range = proposedZoomRange(controller.project(), *scene, t);
    if (!range)
        return std::nullopt;
    // autoTarget is not set here, which followsCursor() reads as following the cursor.
    ZoomSegment segment;
    segment.id = QUuid::createUuid();
    segment.start = range->start;
    segment.end = range->end;
    segment.level = kNewZoomLevel;
    QList<ZoomSegment> segments = scene->zoomSegments();
    segments << segment;
    // The selection waits for the commit to succeed; otherwise it would name a zoom that the scene
    // does not hold.
    if (!commitZoomSegments(controller, scene, segments, EditingText::tr("Add Zoom")))
        return std::nullopt;
    selectAdded(controller, SelectedItem::zoomSegment(segment.id));
    return segment;
}

void editZoomSegment(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double start,
                     double end)
{
    if (!scene)
        return;
    const int fps = controller.project().fps();
    const double duration = scene->duration();
    const QList<ZoomSegment> segments = scene->zoomSegments();
    const qsizetype index = indexOfSegment(segments, segmentID);
    if (index < 0)
        return;
    const ZoomSegment &current = segments[index];
    // The free room starts as the whole scene and is narrowed to the nearest zoom on each side.
    double left = 0;
    bool hasLeft = false;
    double right = duration;
    bool hasRight = false;
    for (const ZoomSegment &other : segments) {
        if (other.id == segmentID)
            continue;
        // Neighbours are judged by where the zoom lies now, not by the requested range, so a drag
        // cannot jump over one. With zooms at 1-2, 3-4 and 6-7 s, the middle one has the room from
        // 2 to 6 s, and a request for 1.5-5 s becomes 2-5 s. The slack lets zooms that touch still
        // count as neighbours.
        if (other.end <= current.start + kZoomSlack && (!hasLeft || other.end > left)) {
            left = other.end;
            hasLeft = true;
        }
        if (other.start >= current.end - kZoomSlack && (!hasRight || other.start < right)) {
            right = other.start;
            hasRight = true;
        }
    }
    // A neighbour's edge wins over the snapped time, so the result can lie off the frame grid when
    // that edge does.
    double newStart = std::max({0.0, left, snappedToFrame(start, fps)});
    double newEnd = std::min({duration, right, snappedToFrame(end, fps)});
    // Written as a negation so that a NaN length also takes this branch. At 30 fps a request for
    // 2.0-2.15 s is too short once snapped, so the raw times are tried and kept, as 0.15 s is
    // above 0.1 s. The limits left and right still hold, and they default to the scene's ends.
    if (!(newEnd - newStart >= kShortestSnapped)) {
        newStart = std::max(left, start);
        newEnd = std::min(right, end);
        if (!(newEnd - newStart > kShortestUnsnapped))
            return;
    }
    if (std::abs(newStart - current.start) <= kZoomSlack && std::abs(newEnd - current.end) <= kZoomSlack)
        return;
    QList<ZoomSegment> changed = segments;
    changed[index].start = newStart;
    changed[index].end = newEnd;
    commitZoomSegments(controller, scene, changed, EditingText::tr("Edit Zoom"));
}

void deleteZoomSegment(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID)
{
    if (!scene)
        return;
    QList<ZoomSegment> segments = scene->zoomSegments();
    const qsizetype index = indexOfSegment(segments, segmentID);
    if (index < 0)
        return;
    segments.removeAt(index);
    commitZoomSegments(controller, scene, segments, EditingText::tr("Delete Zoom"));
}

void setZoomLevel(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double level)
{
    const double clamped = clampZoomLevel(level);
    editSegment(controller, scene, segmentID, EditingText::tr("Change Zoom Level"), [clamped](ZoomSegment &segment) {
        // The comparison uses the clamped level: asking for 5 on a zoom already at 3 changes
        // nothing.
        if (std::abs(clamped - segment.level) <= kZoomSlack)
            return false;
        segment.level = clamped;
        return true;
    });
}

void setZoomFollowsCursor(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, bool follows)
{
    editSegment(controller, scene, segmentID, EditingText::tr("Change Zoom Target"), [follows](ZoomSegment &segment) {
        if (follows) {
            // An absent autoTarget also differs from false, so a zoom that follows by default is
            // left alone.
            if (segment.autoTarget != false)
                return false;
            segment.autoTarget.reset();
        } else {
            // Only an explicit false counts as off; an absent value means following and has to be
            // replaced.
            if (segment.autoTarget == false)
                return false;
            segment.autoTarget = false;
        }
        return true;
    });
}

} // namespace kinora::editing
