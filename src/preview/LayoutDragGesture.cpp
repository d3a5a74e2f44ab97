/*
 * Keeps a press undecided, claimed or declined; positions reach the update handler only while it
 * is claimed.
 */
#include "preview/LayoutDragGesture.h"

#include <cmath>

namespace kinora::preview {

void LayoutDragGesture::press(QPointF point)
{
    m_pressPoint = point;
    m_pressed = true;
    m_claimed = false;
    m_declined = false;
}

void LayoutDragGesture::move(QPointF point)
{
    if (!m_pressed || m_declined)
        return;
    if (!m_claimed) {
        const QPointF d = point - m_pressPoint;
        // The axes are measured apart and strictly: a move of (2, 2) stays undecided, (2.5, 0)
        // does not.
        if (!(std::abs(d.x()) > kThreshold || std::abs(d.y()) > kThreshold))
            return;
        if (m_beforeBegin)
            m_beforeBegin();
        m_claimed = m_handlers.begin && m_handlers.begin(m_pressPoint);
        if (!m_claimed) {
            m_declined = true;
            return;
        }
    }
    if (m_handlers.update)
        m_handlers.update(point);
}

void LayoutDragGesture::release()
{
    // The state is cleared before the handler runs, so a press started from within it is not wiped
    // afterwards.
    const bool claimed = m_claimed;
    m_pressed = false;
    m_claimed = false;
    m_declined = false;
    if (claimed && m_handlers.end)
        m_handlers.end();
}

void LayoutDragGesture::decline()
{
    if (!m_pressed)
        return;
    m_claimed = false;
    m_declined = true;
}

} // namespace kinora::preview
