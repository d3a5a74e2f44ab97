// The two kinds of segment lane: what each reads from the scene and which controller
// operations its gestures end in.
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/SceneGeometry.h"
#include "editing/ZoomEdits.h"
#include "editing/ZoomTargetPicker.h"
#include "model/VideoScene.h"
#include "timeline/panel/SegmentChipPainter.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineView.h"

namespace kinora::timeline {

// The base class drives painting, pointer handling and dragging; this class only supplies the zoom
// answers and edits behind its virtual hooks.
ZoomLaneRow::ZoomLaneRow(ProjectController &controller, QWidget *parent)
    : SegmentLaneRow(controller, SegmentKind::zoom, QStringLiteral("Zoom"), parent)
{
    setObjectName(QStringLiteral("zoomLane"));
    // Called from this body because selectedSegment() is pure virtual in the base: its override
    // can be reached only once the base constructor has finished.
    watchSelection();
}

// Returns a copy, so the caller's segment does not depend on the scene's list while an edit runs.
// Empty without a scene or when the id is no longer in it.
std::optional<ZoomSegment> ZoomLaneRow::segment(const QUuid &id) const
{
    if (scene()) {
        for (const ZoomSegment &z : scene()->zoomSegments()) {
            if (z.id == id)
                return z;
        }
    }
    return std::nullopt;
}

// Needs a scene: unlike segment(), this dereferences scene() unchecked, as do proposal() and
// deriveSceneFacts().
QList<SegmentSpan> ZoomLaneRow::spans() const
{
    return spansOf(scene()->zoomSegments());
}

std::optional<QUuid> ZoomLaneRow::selectedSegment() const
{
    return controller().selectedZoomSegmentID();
}

std::optional<ChipWindow> ZoomLaneRow::proposal(double time) const
{
    const std::optional<editing::ZoomRange> range = editing::proposedZoomRange(controller().project(), *scene(), time);
    return range ? std::optional<ChipWindow>(ChipWindow{range->start, range->end}) : std::nullopt;
}

// Gets only the time, not the ghost's window, so the range is worked out again from that time
// instead of being taken from proposal().
void ZoomLaneRow::addSegment(double time)
{
    editing::addZoomSegment(controller(), scene(), time);
}

void ZoomLaneRow::selectSegment(const QUuid &id)
{
    selectZoomSegment(controller(), id);
}

void ZoomLaneRow::commitSegment(const QUuid &id, const ChipWindow &window)
{
    // Start and end are both passed whichever of them changed, so moving a chip and resizing it
    // end in the same edit.
    editing::editZoomSegment(controller(), scene(), id, window.start, window.end);
}

void ZoomLaneRow::openEditor(const QUuid &id)
{
    if (const std::optional<ZoomSegment> z = segment(id))
        editing::openZoomTargetPicker(controller(), scene(), *z);
}

void ZoomLaneRow::deleteSegment(const QUuid &id)
{
    editing::deleteZoomSegment(controller(), scene(), id);
}

void ZoomLaneRow::clickBadge(const QUuid &id)
{
    // The new setting is derived from the segment as it is in the scene now, not from the badge
    // text last drawn. An id that has gone changes nothing.
    if (const std::optional<ZoomSegment> z = segment(id))
        editing::setZoomFollowsCursor(controller(), scene(), id, zoomFollowsAfterToggle(*z));
}

void ZoomLaneRow::describeChip(const QUuid &id, SegmentChipLook &look) const
{
    const std::optional<ZoomSegment> z = segment(id);
    // For an id that has gone, the look stays as the caller filled it.
    if (!z)
        return;
    look.symbol = zoomLevelSymbol(z->level);
    look.level = zoomLevelText(z->level);
    look.badge = zoomBadgeText(m_followsCursor, *z);
}

QString ZoomLaneRow::editItemTitle() const
{
    return tr("Edit\u2026");
}

QString ZoomLaneRow::editItemSymbol() const
{
    return QStringLiteral("scope");
}

void ZoomLaneRow::deriveSceneFacts()
{
    // Kept in a member so that describeChip() need not go through the scene's elements for each
    // chip. The same flag decides whether badges take clicks, so the text and the click behavior
    // agree until the facts are derived again.
    m_followsCursor = editing::supportsCursorFollow(scene()->elements());
}

CalloutLaneRow::CalloutLaneRow(ProjectController &controller, QWidget *parent)
    : SegmentLaneRow(controller, SegmentKind::callout, QStringLiteral("Callout"), parent)
{
    setObjectName(QStringLiteral("calloutLane"));
    watchSelection();
}

QList<SegmentSpan> CalloutLaneRow::spans() const
{
    return spansOf(scene()->calloutSegments());
}

std::optional<QUuid> CalloutLaneRow::selectedSegment() const
{
    return controller().selectedCalloutSegmentID();
}

std::optional<ChipWindow> CalloutLaneRow::proposal(double time) const
{
    // The window depends on the project's frame rate here, whereas the zoom proposal is handed the
    // whole project. An empty range means there is no ghost to show.
    const std::optional<editing::CalloutRange> range =
        editing::proposedCalloutRange(*scene(), time, controller().project().fps());
    return range ? std::optional<ChipWindow>(ChipWindow{range->start, range->end}) : std::nullopt;
}

void CalloutLaneRow::addSegment(double time)
{
    const std::optional<CalloutSegment> added = editing::addCallout(controller(), *scene(), time);
    if (!added)
        return;
    // The new callout is selected already; its region editor opens once the click has returned.
    const QUuid id = added->id;
    // Only the id is captured, and openEditor() looks it up again, so a callout removed before the
    // event runs opens nothing. Passing the lane as context drops the call if the lane is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this, id] { openEditor(id); }, Qt::QueuedConnection);
}

void CalloutLaneRow::selectSegment(const QUuid &id)
{
    editing::selectCalloutSegment(controller(), id);
}

void CalloutLaneRow::commitSegment(const QUuid &id, const ChipWindow &window)
{
    editing::editCallout(controller(), *scene(), id, window.start, window.end);
}

void CalloutLaneRow::openEditor(const QUuid &id)
{
    // Needed because the queued call from addSegment() may arrive after the lane's scene has been
    // cleared.
    if (!scene())
        return;
    for (const CalloutSegment &c : scene()->calloutSegments()) {
        if (c.id == id) {
            editing::openCalloutRegionPicker(controller(), *scene(), c);
            // Leaves at once, so the loop does not go on through the list after the picker call.
            return;
        }
    }
}

void CalloutLaneRow::deleteSegment(const QUuid &id)
{
    editing::deleteCallout(controller(), *scene(), id);
}

// Sets the symbol alone: level and badge keep what the caller put there, and since
// badgeTakesClicks() is not overridden, callout badges take no clicks.
void CalloutLaneRow::describeChip(const QUuid &, SegmentChipLook &look) const
{
    look.symbol = QStringLiteral("rectangle.dashed");
}

QString CalloutLaneRow::editItemTitle() const
{
    return tr("Edit Region\u2026");
}

QString CalloutLaneRow::editItemSymbol() const
{
    return QStringLiteral("rectangle.dashed");
}

// The panel's two segment lanes, laid over their rows of the lane list.
void TimelineView::attachSegmentLanes()
{
    // The order matters: the two calls below pick the lanes by position, zoom at 0 and callout at
    // 1.
    m_segmentLanes = {new ZoomLaneRow(m_controller), new CalloutLaneRow(m_controller)};
    m_lanes->setRowWidget(LaneKind::zoom, m_segmentLanes.at(0));
    m_lanes->setRowWidget(LaneKind::callout, m_segmentLanes.at(1));
}

SegmentLaneRow *TimelineView::segmentLane(LaneKind kind) const
{
    // Matches the panel's lane kinds to segment kinds; a kind other than zoom or callout gives
    // null.
    for (SegmentLaneRow *lane : m_segmentLanes) {
        if ((kind == LaneKind::zoom && lane->kind() == SegmentKind::zoom)
            || (kind == LaneKind::callout && lane->kind() == SegmentKind::callout))
            return lane;
    }
    return nullptr;
}

} // namespace kinora::timeline
