#pragma once

#include "model/Segments.h"
#include "timeline/rules/ChipDrag.h"
#include "timeline/rules/LaneStack.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The rules of the zoom and callout lanes: which chips a lane shows in which order with what
// neighbours and snap times, where the add ghost stands, the zoom chip's texts and badge, and
// what a drag's release commits. No widgets.
namespace kinora::timeline {

enum class SegmentKind { zoom, callout };

// Zooms keep 0.25 s, callouts 0.6 s; both snap to their neighbours' edges first when
// resized; neither has a keyframe floor nor a wall at the scene's end.
ChipPolicy segmentChipPolicy(SegmentKind kind);

// A segment's window in the scene, whatever its kind.
struct SegmentSpan
{
    QUuid id;
    double start = 0;
    double end = 0;
};

QList<SegmentSpan> spansOf(const QList<ZoomSegment> &segments);
QList<SegmentSpan> spansOf(const QList<CalloutSegment> &segments);

// One chip of a lane: its segment and everything its geometry and drags depend on.
struct SegmentSlot
{
    SegmentSpan span;
    ChipInputs inputs;
};

// The lane's chips in start order (equal starts keep model order), each with the end of the
// one before, the start of the one after and the candidates' times its segment does not own.
QList<SegmentSlot> segmentSlots(const QList<SegmentSpan> &segments, SegmentKind kind, double sceneDuration,
                                double trackWidth, const QList<SnapCandidate> &candidates);

// The ghost of a proposed window along the lane: clamped to the scene, at least 8 px wide.
ChipGeometry segmentGhostGeometry(const ChipWindow &window, double sceneDuration, double trackWidth);

// The zoom chip's magnifier: zooming out below 1, in otherwise.
QString zoomLevelSymbol(double level);
// The level as "%g×" writes it, without the user's locale: 1.25 → "1.25×", 1 → "1×".
QString zoomLevelText(double level);

// The badge of a zoom chip: "Cursor" or "Manual" in a scene that can follow the cursor;
// otherwise "Manual" for a zoom with an explicit aim and none without.
std::optional<QString> zoomBadgeText(bool sceneFollowsCursor, const ZoomSegment &segment);
// What a click on the badge asks: follow the cursor exactly when the zoom is manual now.
bool zoomFollowsAfterToggle(const ZoomSegment &segment);

// The release of a segment chip's drag: the window it previewed (unchanged when it came back
// to where it began); nothing when the press never became a drag. The engine is idle after.
std::optional<ChipWindow> finishSegmentDrag(ChipDragEngine &engine);

} // namespace kinora::timeline
