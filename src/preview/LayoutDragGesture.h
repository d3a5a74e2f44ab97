#pragma once

#include <QPointF>

#include <functional>

namespace kinora::preview {

// Recognises a drag of laid-out media in the preview from the mouse events the page also
// gets: once a press has moved more than 2 project pixels on either axis, `begin` is asked
// with the press point; when it takes the drag every further position goes to `update` (the
// one that claimed it first) and the release to `end`; when it declines, the press stays the
// page's until the next one.
class LayoutDragGesture
{
public:
    static constexpr double kThreshold = 2.0;

    struct Handlers
    {
        std::function<bool(QPointF pressPoint)> begin;
        std::function<void(QPointF point)> update;
        std::function<void()> end;
    };

    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    // Runs right before `begin` is asked (the preview lets a temporary zoom spring back).
    void setBeforeBegin(std::function<void()> beforeBegin) { m_beforeBegin = std::move(beforeBegin); }

    // Points in project pixels.
    void press(QPointF point);
    void move(QPointF point);
    void release();
    // The page took this press itself: no native drag until the next press.
    void decline();

    bool isPressed() const { return m_pressed; }
    bool isClaimed() const { return m_claimed; }
    bool isDeclined() const { return m_declined; }

private:
    Handlers m_handlers;
    std::function<void()> m_beforeBegin;
    QPointF m_pressPoint;
    bool m_pressed = false;
    bool m_claimed = false;
    bool m_declined = false;
};

} // namespace kinora::preview
