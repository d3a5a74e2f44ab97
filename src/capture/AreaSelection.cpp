/*
 * Turns mouse presses, drags and releases into one rectangle in overlay coordinates. A press
 * chooses the gesture and stores in m_drag what it needs from that moment; a drag recomputes the
 * rectangle from that and the pointer; a release ends the gesture and drops a rectangle that is
 * too small. The static functions only compute points, rectangles and text, and touch no state.
 */
#include "capture/AreaSelection.h"

#include <algorithm>
#include <cmath>

namespace kinora::capture {

QPointF AreaSelection::handlePoint(Handle handle, const QRectF &r)
{
    switch (handle) {
    case Handle::topLeft: return {r.left(), r.top()};
    case Handle::top: return {r.center().x(), r.top()};
    case Handle::topRight: return {r.right(), r.top()};
    case Handle::right: return {r.right(), r.center().y()};
    case Handle::bottomRight: return {r.right(), r.bottom()};
    case Handle::bottom: return {r.center().x(), r.bottom()};
    case Handle::bottomLeft: return {r.left(), r.bottom()};
    case Handle::left: return {r.left(), r.center().y()};
    }
    return {};
}

std::optional<AreaSelection::Handle> AreaSelection::handleAt(QPointF p, const QRectF &rect)
{
    // On a small rectangle the reaches overlap and the first handle in kHandles wins: at 10 points
    // wide, a press on the middle of the top edge is 5 from the top left corner and grabs that
    // corner.
    for (Handle h : kHandles) {
        const QPointF at = handlePoint(h, rect);
        if (std::abs(at.x() - p.x()) <= kHandleReach && std::abs(at.y() - p.y()) <= kHandleReach)
            return h;
    }
    return std::nullopt;
}

QRectF AreaSelection::resized(Handle h, const QRectF &anchor, QPointF q)
{
    double left = anchor.left(), right = anchor.right(), top = anchor.top(), bottom = anchor.bottom();
    if (h == Handle::topLeft || h == Handle::bottomLeft || h == Handle::left)
        left = q.x();
    if (h == Handle::topRight || h == Handle::right || h == Handle::bottomRight)
        right = q.x();
    if (h == Handle::topLeft || h == Handle::top || h == Handle::topRight)
        top = q.y();
    if (h == Handle::bottomRight || h == Handle::bottom || h == Handle::bottomLeft)
        bottom = q.y();
    // An edge pulled past its opposite turns the rectangle over: with edges at 100 and 200, the
    // left handle dragged to 250 gives 200 to 250.
    return QRectF(std::min(left, right), std::min(top, bottom), std::abs(right - left), std::abs(bottom - top));
}

QPointF AreaSelection::clamped(QPointF p) const
{
    return {std::clamp(p.x(), 0.0, m_bounds.width()), std::clamp(p.y(), 0.0, m_bounds.height())};
}

bool AreaSelection::press(QPointF p)
{
    // Handles are tried before the inside because their reach extends into the rectangle, where a
    // press would otherwise move it.
    if (m_selection) {
        if (const auto handle = handleAt(p, *m_selection)) {
            m_drag = Resizing{*handle, *m_selection};
            return false;
        }
        if (m_selection->contains(p)) {
            m_drag = Moving{p - m_selection->topLeft()};
            return false;
        }
    }
    // The old rectangle goes at once, so a click outside it without a drag leaves no selection.
    m_selection.reset();
    m_drag = Creating{p};
    return true;
}

void AreaSelection::drag(QPointF p)
{
    const QPointF q = clamped(p);
    if (const auto *creating = std::get_if<Creating>(&m_drag)) {
        const QPointF a = creating->anchor;
        m_selection = QRectF(std::min(q.x(), a.x()), std::min(q.y(), a.y()), std::abs(q.x() - a.x()),
                             std::abs(q.y() - a.y()));
    } else if (const auto *moving = std::get_if<Moving>(&m_drag)) {
        if (!m_selection)
            return;
        // The offset keeps the grabbed point under the pointer, and the limits keep the whole
        // rectangle on the overlay: 300 wide within 1000, its left edge stops at 700.
        const double x = std::max(0.0, std::min(m_bounds.width() - m_selection->width(), q.x() - moving->offset.x()));
        const double y = std::max(0.0, std::min(m_bounds.height() - m_selection->height(), q.y() - moving->offset.y()));
        m_selection->moveTopLeft(QPointF(x, y));
    } else if (const auto *resizing = std::get_if<Resizing>(&m_drag)) {
        m_selection = resized(resizing->handle, resizing->anchor, q);
    }
}

void AreaSelection::release()
{
    // Moves and resizes end here too, so an existing selection squeezed to 9 points disappears,
    // while exactly 10 stays.
    if (m_selection && (m_selection->width() < kMinSide || m_selection->height() < kMinSide))
        m_selection.reset();
    m_drag = Idle{};
}

void AreaSelection::clear()
{
    m_selection.reset();
    m_drag = Idle{};
}

std::optional<QRectF> AreaSelection::confirmable() const
{
    // Checked again because the selection can be below the minimum while a drag is still running.
    if (m_selection && m_selection->width() >= kMinSide && m_selection->height() >= kMinSide)
        return m_selection;
    return std::nullopt;
}

QString AreaSelection::sizeLabel(const QRectF &selection, double pixelScale)
{
    const qint64 w = qint64(std::trunc(selection.width() * pixelScale));
    const qint64 h = qint64(std::trunc(selection.height() * pixelScale));
    return QStringLiteral("%1 \u00D7 %2 px").arg(w).arg(h);
}

QPointF AreaSelection::labelPosition(const QRectF &selection, QSizeF label, QSizeF bounds)
{
    const double x = std::max(0.0, std::min(bounds.width() - label.width(), selection.left()));
    // With the top at 20 and a label 20 high this gives -8, so the label goes inside at 28
    // instead.
    double y = selection.top() - 8 - label.height();
    if (y < 0)
        y = selection.top() + 8;
    return {x, y};
}

QPointF AreaSelection::recordButtonPosition(const QRectF &selection, QSizeF button, QSizeF bounds)
{
    const double x = std::max(0.0, std::min(bounds.width() - button.width(), selection.left()));
    double y = selection.bottom() + 10;
    if (y + button.height() > bounds.height())
        y = selection.bottom() - button.height() - 10;
    return {x, y};
}

} // namespace kinora::capture
