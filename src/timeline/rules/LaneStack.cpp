/*
 * Turns a scene's elements and segments into the timeline's lane list. Each kind's elements are
 * grouped into clip lanes, laneStack strings the lanes into rows with a group number, and
 * layoutLanes then gives those rows their rectangles, so it has to run after laneStack. Snap times
 * take a similar path: snapCandidates gathers edges together with their owners, and
 * snapTimesWithout drops one owner's edges. The playhead and scrub functions read the project's
 * selected scene and convert between time and x. All of it is free of stored state.
 */
#include "timeline/rules/LaneStack.h"

#include "editing/CalloutEdits.h"
#include "model/Project.h"
#include "model/VideoScene.h"
#include "timeline/rules/TimelineMapping.h"

#include <QHash>

#include <algorithm>

namespace kinora::timeline {

namespace {

QList<SceneElement> elementsOfKind(const VideoScene &scene, SceneElement::Kind kind)
{
    QList<SceneElement> found;
    for (const SceneElement &e : scene.elements()) {
        if (e.kind == kind)
            found.append(e);
    }
    return found;
}

// Adds one row per lane, all with the same group number so that layoutLanes keeps them close
// together. The name stays empty and the rectangle waits for layoutLanes.
void appendClipRows(QList<LaneRow> &rows, const QList<ClipLane> &lanes, LaneKind kind, int group)
{
    for (const ClipLane &lane : lanes) {
        LaneRow row;
        row.type = LaneRow::Type::clips;
        row.kind = kind;
        row.lane = lane;
        row.group = group;
        rows.append(row);
    }
}

LaneRow namedLaneRow(LaneRow::Type type, LaneKind kind, const QString &name, int group)
{
    LaneRow row;
    row.type = type;
    row.kind = kind;
    row.name = name;
    row.group = group;
    return row;
}

} // namespace

QList<ClipLane> ClipLane::lanes(const QList<SceneElement> &elements)
{
    // The hash has no dependable order, so this list remembers the order in which keys first
    // appear. For pieces g at 5 s, an unsliced b, then g at 2 s, the rows are g (2 s, 5 s) and b.
    QList<QUuid> keys;
    QHash<QUuid, QList<SceneElement>> byKey;
    for (const SceneElement &e : elements) {
        // An unsliced element falls back to its own id and so gets a row to itself.
        const QUuid key = e.sliceGroupID.value_or(e.id);
        if (!byKey.contains(key))
            keys.append(key);
        byKey[key].append(e);
    }
    QList<ClipLane> lanes;
    for (const QUuid &key : std::as_const(keys)) {
        QList<SceneElement> list = byKey.value(key);
        std::stable_sort(list.begin(), list.end(), [](const SceneElement &a, const SceneElement &b) {
            return a.startTime.value_or(0) < b.startTime.value_or(0);
        });
        lanes.append({key, list});
    }
    return lanes;
}

// Owners are kept beside the times so that one list can serve every chip: each chip filters out
// its own edges with snapTimesWithout.
QList<SnapCandidate> snapCandidates(const VideoScene &scene)
{
    QList<SnapCandidate> candidates;
    for (const SceneElement &e : scene.elements()) {
        candidates.append({e.id, e.startTime.value_or(0)});
        candidates.append({e.id, e.endTime.value_or(scene.duration())});
    }
    for (const ZoomSegment &segment : scene.zoomSegments()) {
        candidates.append({segment.id, segment.start});
        candidates.append({segment.id, segment.end});
    }
    for (const CalloutSegment &segment : scene.calloutSegments()) {
        candidates.append({segment.id, segment.start});
        candidates.append({segment.id, segment.end});
    }
    return candidates;
}

QList<double> snapTimesWithout(const QList<SnapCandidate> &candidates, const QUuid &owner)
{
    QList<double> times;
    for (const SnapCandidate &c : candidates) {
        // The test is on the owner, not the time: another element's edge at the very same moment
        // stays a snap target.
        if (c.owner != owner)
            times.append(c.time);
    }
    return times;
}

QList<LaneRow> laneStack(const VideoScene &scene)
{
    QList<LaneRow> rows;
    // Counts up as groups are added. Optional groups shift the later numbers (Zoom is 2 without 3D
    // objects, 3 with them), so a number only tells neighbouring rows apart and does not identify
    // a lane.
    int group = 0;
    const QList<ClipLane> logos = ClipLane::lanes(elementsOfKind(scene, SceneElement::Kind::logo));
    if (logos.isEmpty())
        rows.append(namedLaneRow(LaneRow::Type::addRow, LaneKind::logo, QStringLiteral("Logo"), group));
    else
        appendClipRows(rows, logos, LaneKind::logo, group);

    ++group;
    appendClipRows(rows, ClipLane::lanes(elementsOfKind(scene, SceneElement::Kind::text)), LaneKind::text, group);
    rows.append(namedLaneRow(LaneRow::Type::addRow, LaneKind::text, QStringLiteral("Text"), group));

    const QList<ClipLane> objects = ClipLane::lanes(elementsOfKind(scene, SceneElement::Kind::model3D));
    if (!objects.isEmpty()) {
        // Raised only inside the branch, so a scene without 3D objects has no empty group here.
        ++group;
        rows.append(namedLaneRow(LaneRow::Type::header, LaneKind::object3D, QStringLiteral("3D Object"), group));
        appendClipRows(rows, objects, LaneKind::object3D, group);
    }

    ++group;
    rows.append(namedLaneRow(LaneRow::Type::segments, LaneKind::zoom, QStringLiteral("Zoom"), group));
    // Existing callouts keep their lane even when the scene no longer has a media element.
    if (editing::hasMediaElement(scene) || !scene.calloutSegments().isEmpty()) {
        ++group;
        rows.append(namedLaneRow(LaneRow::Type::segments, LaneKind::callout, QStringLiteral("Callout"), group));
    }

    ++group;
    const QList<ClipLane> media = ClipLane::lanes(elementsOfKind(scene, SceneElement::Kind::media));
    if (media.isEmpty())
        rows.append(namedLaneRow(LaneRow::Type::addPopover, LaneKind::media, QStringLiteral("Media"), group));
    else
        appendClipRows(rows, media, LaneKind::media, group);
    return rows;
}

// Only compares each row's group with the one before, so rows of one group must be adjacent. With
// the current measures the first row starts at 4 + 4 = 8 and a 34 px row ends at 42; the next
// starts at 45 in the same group, or at 50 in a new one.
double layoutLanes(QList<LaneRow> &rows, double width)
{
    using M = TimelineMetrics;
    double y = M::listPadding;
    std::optional<int> group;
    for (LaneRow &row : rows) {
        if (row.group != group) {
            if (group)
                y += M::groupPadding; // below the group before
            y += M::groupPadding;
            group = row.group;
        } else {
            y += M::rowSpacing;
        }
        const double height = row.type == LaneRow::Type::header ? M::headerHeight : M::clipHeight;
        row.rect = QRectF(M::sidePadding, y, std::max(width - 2 * M::sidePadding, 0.0), height);
        y += height;
    }
    // Closes the last group, which no following row does. An empty list skips this and is just the
    // two list paddings high.
    if (group)
        y += M::groupPadding;
    return y + M::listPadding;
}

double playheadFraction(const Project &project)
{
    const ScenePtr scene = project.selectedScene();
    if (!scene)
        return 0;
    // The 0.01 s floor matches TrackMapping's divisor, so a scene of no length does not divide by
    // zero.
    return std::min(project.playheadInSelectedScene() / std::max(scene->duration(), 0.01), 1.0);
}

double playheadMarkerLeft(double fraction, double trackWidth)
{
    // The track begins after the side padding, and half the marker's width is taken off to centre
    // it on the time: fraction 0.5 on a 400 px track gives 8 + 200 - 7 = 201.
    return TimelineMetrics::sidePadding + fraction * trackWidth - TimelineMetrics::markerWidth / 2;
}

double scrubTime(const Project &project, double x, double trackWidth)
{
    const ScenePtr scene = project.selectedScene();
    const double start = scene ? project.sceneStart(scene->id()).value_or(0) : 0;
    // Written as a negated comparison so that a NaN width is caught along with zero and negative
    // ones before the division.
    if (!scene || !(trackWidth > 0))
        return start;
    const double fraction = std::clamp(x / trackWidth, 0.0, 1.0);
    const double frame = 1.0 / std::max(project.fps(), 1);
    const double duration = scene->duration();
    // A 10 s scene at 25 fps stops at 9.96 s after its start. The inner floor at 0 keeps a scene
    // shorter than one frame at its start instead of before it.
    return start + std::min(duration * fraction, std::max(duration - frame, 0.0));
}

} // namespace kinora::timeline
