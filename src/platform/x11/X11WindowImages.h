#pragma once

#include "platform/x11/X11Connection.h"

#include <QImage>
#include <QRect>

namespace kinora::x11 {

// Keeps the root's children redirected (automatic mode) while it lives, so that every
// top-level window has an off-screen pixmap holding all of its pixels, also the parts
// other windows cover. The server goes on drawing the screen itself. The redirection
// ends with this object (or with its connection).
class CompositeRedirect
{
public:
    static Result<std::unique_ptr<CompositeRedirect>> create(std::shared_ptr<Connection> conn);
    ~CompositeRedirect();
    CompositeRedirect(const CompositeRedirect &) = delete;
    CompositeRedirect &operator=(const CompositeRedirect &) = delete;

private:
    explicit CompositeRedirect(std::shared_ptr<Connection> conn) : m_conn(std::move(conn)) {}
    std::shared_ptr<Connection> m_conn;
};

// Makes Composite usable on this connection (version handshake).
Status<QString> initComposite(Connection &conn);

// One window alone, as if nothing covered it: the top-level that holds `window`
// (its frame with decorations under a window manager). Windows with an alpha channel
// give ARGB32 premultiplied images with their real alpha; others give RGB32. The root's
// children are redirected for the moment of the call unless something keeps them
// redirected already; parts that were covered then hold what the server last had for
// them until the window repaints.
Result<QImage> windowScreenshot(Connection &conn, xcb_window_t window);

// Copies rows of 32-bit pixels from an X image reply into a frame: `width` × `height`
// pixels to (dx, dy) of `dst` (`dstStride` bytes a row).
void blitRows(uint8_t *dst, int dstStride, int dx, int dy, const uint8_t *src, int srcStride,
              int width, int height);

} // namespace kinora::x11
