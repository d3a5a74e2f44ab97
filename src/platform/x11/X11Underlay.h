#pragma once

#include "platform/x11/X11Connection.h"

#include <QRect>

#include <unordered_map>
#include <vector>

namespace kinora::x11 {

// Removes windows of our own (the capture panels) from captured frames. X has no
// capture filter, so the rectangles such a window covers are painted again from what
// lies beneath it: the root background, then every other top-level window in stacking
// order, each read from its Composite pixmap. The cost grows with the hidden windows'
// area, not with the frame's. Needs the root's children redirected (CompositeRedirect)
// for as long as it is used; without that, only the background is painted.
class UnderlayPatcher
{
public:
    // `hidden`: client or top-level windows to leave out; `area`: the captured rectangle
    // in root pixels (frame pixel (0, 0) is its top-left corner).
    UnderlayPatcher(Connection &conn, std::vector<xcb_window_t> hidden, QRect area);

    // Repaints the hidden windows' rectangles inside a BGRX frame of `area`'s size.
    // Returns the number of pixels repainted.
    qint64 patch(uint8_t *frame, int stride);

    void setHidden(std::vector<xcb_window_t> hidden);

private:
    struct Top
    {
        xcb_window_t id;
        QRect rect;       // outer rectangle, border included, in root pixels
        bool viewable;
        bool inputOutput;
    };
    void resolveHidden(const std::vector<xcb_window_t> &children);
    void paintBackground(uint8_t *frame, int stride, const QRect &region);
    void paintWindow(uint8_t *frame, int stride, const Top &top, const QRect &region);

    Connection &m_conn;
    std::vector<xcb_window_t> m_hidden;
    std::unordered_map<xcb_window_t, xcb_window_t> m_topOf;   // hidden id -> its top-level
    QRect m_area;
};

} // namespace kinora::x11
