#include "platform/x11/X11WindowHints.h"

#include <cstring>
#include <string>

namespace kinora::x11 {

bool hasCompositingManager(Connection &conn)
{
    int screenNumber = 0;
    // The default screen's number is the one after the dot of the display name; the
    // connection keeps only the screen itself, so find it among the setup's screens.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn.get()));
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
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = desktop;
    message.data.data32[0] = all;
    message.data.data32[1] = 2; // from a pager or similar: the user's own wish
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

} // namespace kinora::x11
