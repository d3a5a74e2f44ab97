/*
 * Opens a link to the X server and offers the small services the other X11 code builds on: atom
 * lookup, a full round trip, error text and a visual search. A Connection is constructed only
 * after `open` has found a screen, so the handle and the screen are set from then on. The screen
 * points into setup data that xcb owns, so it lasts only as long as the connection.
 */
#include "platform/x11/X11Connection.h"

namespace kinora::x11 {

Result<std::shared_ptr<Connection>> Connection::open(const QByteArray &displayName)
{
    int screenNumber = 0;
    xcb_connection_t *conn =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    // xcb_connect reports failure through an object in an error state, which has to be
    // disconnected too.
    if (!conn || xcb_connection_has_error(conn)) {
        if (conn)
            xcb_disconnect(conn);
        return Err(QStringLiteral("Couldn't connect to the X display."));
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // A display ending in ".1" gives screen number 1, so one step reaches the second screen. `rem`
    // counts the screens left; 0 means the walk went past the last one.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(conn);
        return Err(QStringLiteral("The X display has no screen."));
    }
    return std::shared_ptr<Connection>(new Connection(conn, it.data));
}

Connection::Connection(xcb_connection_t *conn, xcb_screen_t *screen) : m_conn(conn), m_screen(screen) {}

Connection::~Connection()
{
    xcb_disconnect(m_conn);
}

xcb_atom_t Connection::atom(const char *name)
{
    // Held across the round trip too, so two threads asking for the same new name intern it once.
    std::lock_guard lock(m_atomLock);
    auto found = m_atoms.find(name);
    if (found != m_atoms.end())
        return found->second;
    auto cookie = xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_conn, cookie, nullptr));
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    m_atoms.emplace(name, value);
    return value;
}

// The server handles a connection's requests in order, so the reply to this cheap one proves that
// those before it were handled.
void Connection::sync()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

QString describeError(const xcb_generic_error_t *error)
{
    if (!error)
        return QStringLiteral("X request failed");
    return QStringLiteral("X error %1 (request %2.%3)")
        .arg(error->error_code)
        .arg(error->major_code)
        .arg(error->minor_code);
}

xcb_visualtype_t *findVisual(const Connection &conn, xcb_visualid_t visual)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(conn.screen()); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == visual)
                return visuals.data;
        }
    }
    return nullptr;
}

} // namespace kinora::x11
