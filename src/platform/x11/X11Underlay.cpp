/*
 * Repaints the parts of a captured frame that hidden windows cover, with pixels read back from the
 * X server. Each patch() call maps the hidden ids to children of the root, takes a snapshot of the
 * window stack, then lays down the background under each hidden window and copies the other
 * windows over it. The id-to-top-level map is cached between frames. Rectangles stay in root
 * pixels until the copy, where the corner of m_area is subtracted.
 */
#include "platform/x11/X11Underlay.h"

#include "platform/x11/X11WindowImages.h"
#include "platform/x11/X11Windows.h"

#include <xcb/composite.h>

#include <algorithm>

namespace kinora::x11 {

// The connection is held by reference, so it must outlive the patcher.
UnderlayPatcher::UnderlayPatcher(Connection &conn, std::vector<xcb_window_t> hidden, QRect area)
    : m_conn(conn), m_hidden(std::move(hidden)), m_area(area)
{
}

void UnderlayPatcher::setHidden(std::vector<xcb_window_t> hidden)
{
    m_hidden = std::move(hidden);
    // patch() walks this map rather than m_hidden, so an id left from the old list would go on
    // being removed.
    m_topOf.clear();
}

void UnderlayPatcher::resolveHidden(const std::vector<xcb_window_t> &children)
{
    for (xcb_window_t id : m_hidden) {
        auto found = m_topOf.find(id);
        // An entry is resolved again once its top-level is no longer a child of the root, as
        // happens when a window manager reparents the client into a frame. XCB_WINDOW_NONE is not
        // among the children either, so an unresolved window is retried on each patched frame.
        const bool stale = found == m_topOf.end()
            || std::find(children.begin(), children.end(), found->second) == children.end();
        if (stale)
            m_topOf[id] = topLevelAncestor(m_conn, id);   // NONE while it is unmapped or gone
    }
}

qint64 UnderlayPatcher::patch(uint8_t *frame, int stride)
{
    if (m_hidden.empty())
        return 0;
    const std::vector<xcb_window_t> children = rootChildren(m_conn);
    resolveHidden(children);

    std::vector<xcb_window_t> hiddenTops;
    for (const auto &[id, top] : m_topOf) {
        if (top != XCB_WINDOW_NONE)
            hiddenTops.push_back(top);
    }
    if (hiddenTops.empty())
        return 0;

    // Attributes and geometry of every top-level, in one round trip.
    std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
    std::vector<xcb_get_geometry_cookie_t> geomCookies;
    attrCookies.reserve(children.size());
    geomCookies.reserve(children.size());
    for (xcb_window_t child : children) {
        attrCookies.push_back(xcb_get_window_attributes(m_conn.get(), child));
        geomCookies.push_back(xcb_get_geometry(m_conn.get(), child));
    }
    std::vector<Top> tops;
    tops.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        // Both replies are collected before either is tested, so neither stays queued in the
        // connection. A window destroyed since the tree was read is skipped.
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(m_conn.get(), attrCookies[i], nullptr));
        Reply<xcb_get_geometry_reply_t> geom(
            xcb_get_geometry_reply(m_conn.get(), geomCookies[i], nullptr));
        if (!attrs || !geom)
            continue;
        const int b = geom->border_width;
        // X reports the outer corner of the border but the size without it: 100 × 50 with a border
        // of 2 becomes 104 × 54.
        tops.push_back(Top{children[i],
                           QRect(geom->x, geom->y, geom->width + 2 * b, geom->height + 2 * b),
                           attrs->map_state == XCB_MAP_STATE_VIEWABLE,
                           attrs->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT});
    }

    auto isHidden = [&](xcb_window_t id) {
        return std::find(hiddenTops.begin(), hiddenTops.end(), id) != hiddenTops.end();
    };
    qint64 painted = 0;
    for (const Top &panel : tops) {
        if (!panel.viewable || !isHidden(panel.id))
            continue;
        const QRect region = panel.rect.intersected(m_area);
        if (region.isEmpty())
            continue;
        paintBackground(frame, stride, region);
        // The order is bottom to top, so later copies cover earlier ones, and windows above the
        // panel are put back too. Other hidden windows are skipped, or overlapping panels would
        // show up in each other's rectangles.
        for (const Top &top : tops) {
            if (!top.viewable || !top.inputOutput || isHidden(top.id))
                continue;
            const QRect part = top.rect.intersected(region);
            if (!part.isEmpty())
                paintWindow(frame, stride, top, part);
        }
        // Where two hidden windows overlap, the shared pixels count twice.
        painted += qint64(region.width()) * region.height();
    }
    return painted;
}

void UnderlayPatcher::paintBackground(uint8_t *frame, int stride, const QRect &region)
{
    // Desktops publish their wallpaper pixmap as _XROOTPMAP_ID; without one the root
    // shows its plain background, taken as black.
    const xcb_atom_t prop = m_conn.atom("_XROOTPMAP_ID");
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn.get(), xcb_get_property(m_conn.get(), 0, m_conn.root(), prop, XCB_ATOM_PIXMAP, 0, 1),
        nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        const auto pixmap = *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(reply.get()));
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            m_conn.get(),
            xcb_get_image(m_conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, static_cast<int16_t>(region.x()),
                          static_cast<int16_t>(region.y()), static_cast<uint16_t>(region.width()),
                          static_cast<uint16_t>(region.height()), ~0u),
            nullptr));
        // A pixmap with fewer than four bytes a pixel fails this test, and a region reaching
        // outside the pixmap gets no image at all. Both end in the black fill below.
        if (image && xcb_get_image_data_length(image.get()) >= region.width() * region.height() * 4) {
            blitRows(frame, stride, region.x() - m_area.x(), region.y() - m_area.y(),
                     xcb_get_image_data(image.get()),
                     xcb_get_image_data_length(image.get()) / region.height(), region.width(),
                     region.height());
            return;
        }
    }
    for (int y = 0; y < region.height(); ++y)
        std::memset(frame + static_cast<size_t>(region.y() - m_area.y() + y) * stride
                        + static_cast<size_t>(region.x() - m_area.x()) * 4,
                    0, static_cast<size_t>(region.width()) * 4);
}

void UnderlayPatcher::paintWindow(uint8_t *frame, int stride, const Top &top, const QRect &part)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(m_conn.get());
    auto named = xcb_composite_name_window_pixmap_checked(m_conn.get(), top.id, pixmap);
    // The pixmap starts at the window's outer corner: for a window at x = 100, a part at x = 130
    // is read from column 30.
    auto cookie = xcb_get_image(m_conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                                static_cast<int16_t>(part.x() - top.rect.x()),
                                static_cast<int16_t>(part.y() - top.rect.y()),
                                static_cast<uint16_t>(part.width()),
                                static_cast<uint16_t>(part.height()), ~0u);
    // The server handles requests in order, so the image is read before this name for the pixmap
    // goes away.
    xcb_free_pixmap(m_conn.get(), pixmap);
    if (xcb_generic_error_t *error = xcb_request_check(m_conn.get(), named)) {
        std::free(error);   // not redirected, or gone meanwhile: leave what is there
        // The image request has already been sent; its reply must be dropped or it would stay
        // queued.
        xcb_discard_reply(m_conn.get(), cookie.sequence);
        return;
    }
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(m_conn.get(), cookie, nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < part.width() * part.height() * 4)
        return;
    blitRows(frame, stride, part.x() - m_area.x(), part.y() - m_area.y(),
             xcb_get_image_data(image.get()), xcb_get_image_data_length(image.get()) / part.height(),
             part.width(), part.height());
}

} // namespace kinora::x11
