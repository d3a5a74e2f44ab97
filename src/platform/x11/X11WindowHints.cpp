/*
 * Tells the window manager and the X server how windows should be treated, through properties, a
 * client message and window attributes, and detects a compositing manager. The functions keep no
 * state and do not depend on one another. Those that change a window flush the connection, so
 * their requests leave at once, but they do not wait to learn whether the server accepted them.
 */
#include "platform/x11/X11WindowHints.h"

#include <bit>
#include <cstring>
#include <string>

namespace kinora::x11 {

bool hasCompositingManager(Connection &conn)
{
    int screenNumber = 0;
    // The default screen's number is the one after the dot of the display name; the
    // connection keeps only the screen itself, so find it among the setup's screens.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
    // The position in the setup's list is the screen number, so the second screen leads to the
    // selection name _NET_WM_CM_S1.
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (it.data->root == conn.root()) {
            screenNumber = i;
            break;
        }
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = conn.atom(name.c_str());
    if (selection == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn.get(), xcb_get_selection_owner(conn.get(), selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void showOnAllDesktops(Connection &conn, xcb_window_t window)
{
    const xcb_atom_t desktop = conn.atom("_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE || window == XCB_WINDOW_NONE)
        return;
    const uint32_t all = 0xFFFFFFFFu;
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);

    xcb_client_message_event_t message;
    // Clears the data words that are not set below, so that no stray stack bytes are sent with the
    // event.
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = desktop;
    message.data.data32[0] = all;
    message.data.data32[1] = 2; // from a pager or similar: the user's own wish
    // Sent to the root with the substructure masks, the message reaches the window manager, which
    // selects for them there; the window itself is not the receiver.
    xcb_send_event(conn.get(), 0, conn.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(conn.get());
}

void setTransientFor(xcb_connection_t *conn, xcb_window_t window, xcb_window_t parent)
{
    if (!conn || window == XCB_WINDOW_NONE || parent == XCB_WINDOW_NONE)
        return;
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                        &parent);
    xcb_flush(conn);
}

namespace {

// An 8-bit channel scaled into the bits of `mask`.
uint32_t channelBits(int value, uint32_t mask)
{
    // countr_zero(0) is 32, and shifting a 32-bit value that far is undefined.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    // Adding 127 rounds to the nearest step. With mask 0xF800 the shift is 11 and top is 31, so
    // 128 gives (3968 + 127) / 255 = 16, placed as 0x8000. An 8-bit mask leaves the value as it
    // was.
    return (uint32_t((value * top + 127) / 255) << shift) & mask;
}

} // namespace

bool setBackgroundColour(xcb_connection_t *conn, xcb_window_t window, QRgb colour)
{
    if (!conn || window == XCB_WINDOW_NONE)
        return false;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr));
    if (!attributes)
        return false;
    const xcb_visualtype_t *type = nullptr;
    uint8_t depth = 0;
    // The attributes name only the visual's id; its masks and depth are found by searching the
    // setup. The break leaves just the innermost loop, and the tests of type end the other two.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(conn)); screens.rem && !type; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem && !type; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == attributes->visual) {
                    type = visuals.data;
                    depth = depths.data->depth;
                    break;
                }
            }
        }
    }
    // In the other visual classes a pixel is an index into a colormap, so channel bits would mean
    // nothing.
    if (!type || (type->_class != XCB_VISUAL_CLASS_TRUE_COLOR && type->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return false;
    uint32_t pixel = channelBits(qRed(colour), type->red_mask) | channelBits(qGreen(colour), type->green_mask)
                     | channelBits(qBlue(colour), type->blue_mask);
    // The bits beyond the colours of a 32-bit visual are its alpha: opaque.
    if (depth == 32)
        pixel |= ~(type->red_mask | type->green_mask | type->blue_mask);
    // This does not redraw what is already shown; the server uses the colour the next time it
    // clears or exposes an area. With the usual 8-bit masks, 0x336699 is sent as 0xff336699 at
    // depth 32.
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(conn);
    return true;
}

} // namespace kinora::x11
