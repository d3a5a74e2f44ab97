/*
 * Prepares zoom and callout segments for the chip rules that element clips use too. spansOf
 * reduces either segment type to an id and a window, and segmentSlots sorts these and fills in the
 * ChipInputs that a chip's geometry and ChipDragEngine work from. finishSegmentDrag closes such a
 * drag and hands back the window to commit. The remaining functions give the add ghost's place and
 * the zoom chip's symbol, text and badge.
 */
#include "timeline/rules/SegmentLane.h"

#include "widgets/TimeLabels.h"

#include <algorithm>

namespace kinora::timeline {

namespace {
constexpr double kZoomMinimumWindow = 0.25;
constexpr double kCalloutMinimumWindow = 0.6;
constexpr double kSegmentGhostMinimumWidth = 8;

// Works for any segment type with id, start and end. The order is kept as given; sorting is left
// to segmentSlots.
template <typename Segment>
QList<SegmentSpan> spansOfSegments(const QList<Segment> &segments)
{
    QList<SegmentSpan> spans;
    spans.reserve(segments.size());
    for (const Segment &s : segments)
        spans.append({s.id, s.start, s.end});
    return spans;
}
} // namespace

ChipPolicy segmentChipPolicy(SegmentKind kind)
{
    ChipPolicy policy;
    policy.minWindow = kind == SegmentKind::zoom ? kZoomMinimumWindow : kCalloutMinimumWindow;
    policy.neighbourSnapOnResize = true;
    policy.keyframeFloor = false;
    policy.wallRule = false;
    return policy;
}

QList<SegmentSpan> spansOf(const QList<ZoomSegment> &segments)
{
    return spansOfSegments(segments);
}

QList<SegmentSpan> spansOf(const QList<CalloutSegment> &segments)
{
    return spansOfSegments(segments);
}

QList<SegmentSlot> segmentSlots(const QList<SegmentSpan> &segments, SegmentKind kind, double sceneDuration,
                                double trackWidth, const QList<SnapCandidate> &candidates)
{
    // Sorts a copy, because neighbours are read from adjacent positions below. Spans 5–7 and 1–3
    // come out as 1–3 with a right neighbour at 5, then 5–7 with a left neighbour ending at 3.
    QList<SegmentSpan> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SegmentSpan &a, const SegmentSpan &b) { return a.start < b.start; });
    QList<SegmentSlot> chips;
    chips.reserve(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const SegmentSpan &span = sorted.at(i);
        SegmentSlot slot;
        slot.span = span;
        slot.inputs.startTime = span.start;
        slot.inputs.endTime = span.end;
        slot.inputs.sceneDuration = sceneDuration;
        slot.inputs.trackWidth = trackWidth;
        // The first chip's left neighbour and the last chip's right neighbour stay unset, which
        // means there is none on that side.
        if (i > 0)
            slot.inputs.leftNeighborEnd = sorted.at(i - 1).end;
        if (i + 1 < sorted.size())
            slot.inputs.rightNeighborStart = sorted.at(i + 1).start;
        // Leaves out the segment's own edges, which would otherwise hold the chip to where it
        // already stands.
        slot.inputs.snapTimes = snapTimesWithout(candidates, span.id);
        slot.inputs.policy = segmentChipPolicy(kind);
        chips.append(slot);
    }
    return chips;
}

// Both edges are clamped before the minimum width applies. In a 10 s scene on a 400 px track, a
// window of 2–2.1 s starts at x 80 and is 4 px wide, so it is drawn 8 px wide.
ChipGeometry segmentGhostGeometry(const ChipWindow &window, double sceneDuration, double trackWidth)
{
    const double d = std::max(sceneDuration, 0.01);
    const double x = std::clamp(window.start / d, 0.0, 1.0) * trackWidth;
    const double right = std::clamp(window.end / d, 0.0, 1.0) * trackWidth;
    return {x, std::max(right - x, kSegmentGhostMinimumWidth)};
}

QString zoomLevelSymbol(double level)
{
    return level < 1.0 ? QStringLiteral("minus.magnifyingglass") : QStringLiteral("plus.magnifyingglass");
}

QString zoomLevelText(double level)
{
    return widgets::formatFactorLabel(level);
}

std::optional<QString> zoomBadgeText(bool sceneFollowsCursor, const ZoomSegment &segment)
{
    if (sceneFollowsCursor)
        return segment.autoTarget.value_or(true) ? QStringLiteral("Cursor") : QStringLiteral("Manual");
    // Both coordinates are needed for an explicit aim; one alone gives no badge.
    if (segment.targetU && segment.targetV)
        return QStringLiteral("Manual");
    return std::nullopt;
}

bool zoomFollowsAfterToggle(const ZoomSegment &segment)
{
    // Only an explicit false is manual. An unset value already follows, so a click on it asks for
    // manual.
    return segment.autoTarget == std::optional<bool>(false);
}

std::optional<ChipWindow> finishSegmentDrag(ChipDragEngine &engine)
{
    // Copied before finish(), since preview() answers a reference into the engine. The result of
    // finish() is dropped because a segment commits its whole window, not a shift or a single
    // trimmed edge.
    const std::optional<ChipWindow> window = engine.preview();
    engine.finish();
    return window;
}

} // namespace kinora::timeline
