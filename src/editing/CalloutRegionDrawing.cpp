/*
 * Holds the rectangle being drawn over a still, in fractions of that still, and converts canvas
 * points to fractions for drags. moveWindow and resize expect the whole translation since the drag
 * began, not the latest step, and apply it to the rectangle remembered at the first call. endDrag
 * must close each drag: until then showRegion is ignored and a further drag would start from the
 * old base.
 */
#include "editing/CalloutRegionDrawing.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

bool inLeftColumn(RegionHandle h)
{
    return h == RegionHandle::topLeft || h == RegionHandle::left || h == RegionHandle::bottomLeft;
}
bool inRightColumn(RegionHandle h)
{
    return h == RegionHandle::topRight || h == RegionHandle::right || h == RegionHandle::bottomRight;
}
bool inTopRow(RegionHandle h)
{
    return h == RegionHandle::topLeft || h == RegionHandle::top || h == RegionHandle::topRight;
}
bool inBottomRow(RegionHandle h)
{
    return h == RegionHandle::bottomLeft || h == RegionHandle::bottom || h == RegionHandle::bottomRight;
}

} // namespace

CalloutRegionDrawing::CalloutRegionDrawing(const CalloutRegionPickerContext &context) : m_context(context)
{
    const QSizeF still = context.stillSize();
    // The floors of 1 keep an empty still from causing a division by zero.
    const double aspect = std::max(still.width(), 1.0) / std::max(still.height(), 1.0);
    // A 16:9 still would be 711 wide at height 400, so it is capped to 640 by 360; a square one
    // gets 400 by 400.
    const double w = std::min(aspect * 400, 640.0);
    m_canvas = QSizeF(w, w / aspect);
    const QRectF media = context.mediaRect();
    m_bounds = media.intersected(QRectF(0, 0, 1, 1));
    // Taken from the whole media, not the part cut to the still: a media width of 0.1 gives 0.005,
    // which is raised to 0.01.
    m_minimum = QSizeF(std::max(0.05 * media.width(), 0.01), std::max(0.05 * media.height(), 0.01));
    const CalloutRegionPickerContext::Region &r = context.initialRegion;
    m_rect = context.stillRect(QPointF(r.u0, r.v0), QPointF(r.u1, r.v1));
}

void CalloutRegionDrawing::showRegion(const CalloutRegionPickerContext::Region &region)
{
    // Keeps an outside update from pulling the window away under the pointer.
    if (dragging())
        return;
    m_rect = m_context.stillRect(QPointF(region.u0, region.v0), QPointF(region.u1, region.v1));
}

QPointF CalloutRegionDrawing::fractions(QPointF points) const
{
    return QPointF(points.x() / std::max(m_canvas.width(), 1.0), points.y() / std::max(m_canvas.height(), 1.0));
}

QRectF CalloutRegionDrawing::windowInPoints() const
{
    return QRectF(m_rect.x() * m_canvas.width(), m_rect.y() * m_canvas.height(), m_rect.width() * m_canvas.width(),
                  m_rect.height() * m_canvas.height());
}

QPointF CalloutRegionDrawing::handleCentre(RegionHandle handle) const
{
    const QRectF w = windowInPoints();
    // A handle in neither column is the top or bottom one and sits at the middle; rows work the
    // same way.
    const double x = inLeftColumn(handle) ? w.left() : inRightColumn(handle) ? w.right() : w.center().x();
    const double y = inTopRow(handle) ? w.top() : inBottomRow(handle) ? w.bottom() : w.center().y();
    return QPointF(x, y);
}

std::optional<RegionHandle> CalloutRegionDrawing::handleAt(QPointF points) const
{
    // Handles drawn later lie on top, so they win.
    for (auto it = kRegionHandles.rbegin(); it != kRegionHandles.rend(); ++it) {
        const QPointF d = points - handleCentre(*it);
        if (std::hypot(d.x(), d.y()) <= handleHitRadius)
            return *it;
    }
    return std::nullopt;
}

void CalloutRegionDrawing::moveWindow(QPointF startPoints, QPointF translationPoints)
{
    // Only the first call of a drag tests the start point. If that lies outside, no base is set,
    // so later calls with the same start fail again.
    if (!m_dragBase) {
        if (!m_rect.contains(fractions(startPoints)))
            return;
        m_dragBase = m_rect;
        m_bodyDragActive = true;
    }
    // A base set by resize leaves this flag false, so a window move reported during a handle drag
    // is ignored.
    if (!m_bodyDragActive)
        return;
    const QPointF d = fractions(translationPoints);
    const QRectF &base = *m_dragBase;
    double x = base.x() + d.x();
    if (x < m_bounds.left())
        x = m_bounds.left();
    // Stops the window without shrinking it: with bounds ending at 0.9 and a width of 0.3, x goes
    // no further than 0.6.
    if (x > m_bounds.right() - base.width())
        x = m_bounds.right() - base.width();
    double y = base.y() + d.y();
    if (y < m_bounds.top())
        y = m_bounds.top();
    if (y > m_bounds.bottom() - base.height())
        y = m_bounds.bottom() - base.height();
    m_rect = QRectF(x, y, base.width(), base.height());
}

void CalloutRegionDrawing::resize(RegionHandle handle, QPointF translationPoints)
{
    if (!m_dragBase)
        m_dragBase = m_rect;
    const QRectF &base = *m_dragBase;
    const QPointF d = fractions(translationPoints);
    double left = base.left();
    double right = base.right();
    double top = base.top();
    double bottom = base.bottom();
    // The minimum size is applied last, so the edge stops short of the opposite one instead of
    // crossing it. With a base of 0.2 to 0.6, a minimum of 0.05 and a drag of 0.5, left ends at
    // 0.55.
    if (inLeftColumn(handle))
        left = std::min(std::max(base.left() + d.x(), m_bounds.left()), base.right() - m_minimum.width());
    if (inRightColumn(handle))
        right = std::max(std::min(base.right() + d.x(), m_bounds.right()), left + m_minimum.width());
    if (inTopRow(handle))
        top = std::min(std::max(base.top() + d.y(), m_bounds.top()), base.bottom() - m_minimum.height());
    if (inBottomRow(handle))
        bottom = std::max(std::min(base.bottom() + d.y(), m_bounds.bottom()), top + m_minimum.height());
    m_rect = QRectF(QPointF(left, top), QPointF(right, bottom));
}

void CalloutRegionDrawing::endDrag()
{
    m_dragBase.reset();
    m_bodyDragActive = false;
}

void CalloutRegionDrawing::resetToCenter()
{
    // The numbers are media fractions, as in newCallout, and need converting because m_rect is in
    // fractions of the still.
    m_rect = m_context.stillRect(QPointF(0.3, 0.35), QPointF(0.7, 0.6));
}

} // namespace kinora::editing
