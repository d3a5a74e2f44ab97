/*
 * Answers questions about windows by querying the X server: the window tree, geometry, titles,
 * owners and the window manager's lists. Small property readers turn missing or badly typed
 * properties into empty results, and the public functions combine them. listWindows() picks
 * candidate ids and has describeWindow() fill in each one. Nothing is cached, and the answers come
 * from separate requests, so a window can vanish between two of them; the code treats that as an
 * ordinary outcome.
 */
#include "platform/x11/X11Windows.h"

#include <algorithm>

namespace kinora::x11 {
namespace {

// maxLongs counts units of four bytes, so the default reads at most 4096 bytes and cuts off the
// rest. The result is null for an atom that does not exist or a failed request.
Reply<xcb_get_property_reply_t> getProperty(Connection &conn, xcb_window_t window,
                                            xcb_atom_t property, xcb_atom_t type,
                                            uint32_t maxLongs = 1024)
{
    if (property == XCB_ATOM_NONE)
        return nullptr;
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        conn.get(), xcb_get_property(conn.get(), 0, window, property, type, 0, maxLongs),
        nullptr));
}

std::optional<uint32_t> cardinal(Connection &conn, xcb_window_t window, xcb_atom_t property,
                                 xcb_atom_t type)
{
    auto reply = getProperty(conn, window, property, type, 1);
    // A missing property has format 0, and one of another type comes back without its value, so
    // these tests catch both.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_window_t> windowList(Connection &conn, xcb_window_t window, xcb_atom_t property)
{
    std::vector<xcb_window_t> result;
    auto reply = getProperty(conn, window, property, XCB_ATOM_WINDOW, 1u << 16);
    if (!reply || reply->format != 32)
        return result;
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each id takes four. The limit above allows 65536 ids.
    const int n = xcb_get_property_value_length(reply.get()) / 4;
    result.assign(ids, ids + n);
    return result;
}

QString textProperty(Connection &conn, xcb_window_t window)
{
    auto utf8 = getProperty(conn, window, conn.atom("_NET_WM_NAME"), conn.atom("UTF8_STRING"));
    if (utf8 && xcb_get_property_value_length(utf8.get()) > 0)
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(utf8.get())),
                                 xcb_get_property_value_length(utf8.get()));
    // Used when the UTF-8 name is missing or empty. Any type is accepted, and 8-bit text is read
    // as Latin-1.
    auto plain = getProperty(conn, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    if (plain && plain->format == 8)
        return QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(plain.get())),
                                   xcb_get_property_value_length(plain.get()));
    return {};
}

QString windowClass(Connection &conn, xcb_window_t window)
{
    auto reply = getProperty(conn, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    if (!reply || reply->format != 8)
        return {};
    // "instance\0class\0"
    const QByteArray raw(static_cast<const char *>(xcb_get_property_value(reply.get())),
                         xcb_get_property_value_length(reply.get()));
    // "term\0Term\0" splits into "term", "Term" and an empty part, so the class is at index 1.
    // Without a separator there is one part and the result is empty.
    const QList<QByteArray> parts = raw.split('\0');
    return parts.size() >= 2 ? QString::fromLatin1(parts[1]) : QString();
}

std::optional<QRect> rootGeometry(Connection &conn, xcb_window_t window)
{
    auto geomCookie = xcb_get_geometry(conn.get(), window);
    // The position in the geometry reply is relative to the parent, which may be a window
    // manager's frame, so the server is asked for root coordinates. Both requests go out before
    // the first wait.
    auto transCookie = xcb_translate_coordinates(conn.get(), window, conn.root(), 0, 0);
    Reply<xcb_get_geometry_reply_t> geom(xcb_get_geometry_reply(conn.get(), geomCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> trans(
        xcb_translate_coordinates_reply(conn.get(), transCookie, nullptr));
    if (!geom || !trans)
        return std::nullopt;
    // The translated origin is inside the border; the border belongs to the window's area.
    const int b = geom->border_width;
    // An inner origin of (12, 32) with size 100 × 50 and border 2 gives the rectangle (10, 30)
    // with size 104 × 54.
    return QRect(trans->dst_x - b, trans->dst_y - b, geom->width + 2 * b, geom->height + 2 * b);
}

bool isViewable(Connection &conn, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
        conn.get(), xcb_get_window_attributes(conn.get(), window), nullptr));
    return attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

std::vector<xcb_window_t> rootChildren(Connection &conn)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), conn.root()), nullptr));
    std::vector<xcb_window_t> result;
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // The ids lie inside the reply, so they are copied before it is freed on return.
    result.assign(children, children + xcb_query_tree_children_length(tree.get()));
    return result;
}

xcb_window_t topLevelAncestor(Connection &conn, xcb_window_t window)
{
    xcb_window_t current = window;
    // Climbs one parent per round trip. For a client inside a frame, the first step moves to the
    // frame and the second finds the root above it and returns the frame. The tree may change
    // between requests, so the limit keeps the walk finite.
    for (int depth = 0; depth < 64; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(conn.get(), xcb_query_tree(conn.get(), current), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        // The root has no top-level ancestor, so asking about it gives the same answer as a window
        // that is gone.
        if (current == conn.root())
            return XCB_WINDOW_NONE;
        if (tree->parent == conn.root())
            return current;
        current = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

std::optional<qint64> windowPid(Connection &conn, xcb_window_t window)
{
    if (auto pid = cardinal(conn, window, conn.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL))
        return qint64(*pid);
    return std::nullopt;
}

std::vector<xcb_window_t> topLevelsOfProcess(Connection &conn, qint64 pid)
{
    std::vector<xcb_window_t> managedFrames;
    if (hasWindowManager(conn)) {
        for (xcb_window_t client : windowList(conn, conn.root(), conn.atom("_NET_CLIENT_LIST"))) {
            // A frame is the window manager's own window and does not carry the client's process
            // id, so it has to be found through the client. A client without an id matches no
            // process.
            if (windowPid(conn, client) == pid)
                managedFrames.push_back(topLevelAncestor(conn, client));
        }
    }
    std::vector<xcb_window_t> result;
    // Walking the root's children keeps the stacking order and yields each window once, even when
    // it matches both ways.
    for (xcb_window_t child : rootChildren(conn)) {
        const bool framed = std::find(managedFrames.begin(), managedFrames.end(), child) != managedFrames.end();
        if (framed || windowPid(conn, child) == pid)
            result.push_back(child);
    }
    return result;
}

bool hasWindowManager(Connection &conn)
{
    const xcb_atom_t check = conn.atom("_NET_SUPPORTING_WM_CHECK");
    auto child = cardinal(conn, conn.root(), check, XCB_ATOM_WINDOW);
    if (!child)
        return false;
    // The property on the root can outlast the window manager that set it. The window it names
    // must still exist and point to itself, which a leftover id normally does not.
    auto self = cardinal(conn, *child, check, XCB_ATOM_WINDOW);
    return self && *self == *child;
}

std::optional<WindowInfo> describeWindow(Connection &conn, xcb_window_t window)
{
    const xcb_window_t frame = topLevelAncestor(conn, window);
    if (frame == XCB_WINDOW_NONE)
        return std::nullopt;
    auto client = rootGeometry(conn, window);
    // A window that nothing reparented is its own frame, which saves a second query.
    auto framed = frame == window ? client : rootGeometry(conn, frame);
    if (!client || !framed)
        return std::nullopt;

    WindowInfo info;
    info.id = window;
    info.frame = frame;
    info.clientGeometry = *client;
    info.frameGeometry = *framed;
    info.title = textProperty(conn, window);
    info.windowClass = windowClass(conn, window);
    if (auto pid = cardinal(conn, window, conn.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL))
        info.pid = *pid;
    info.viewable = isViewable(conn, window);
    Reply<xcb_get_geometry_reply_t> geom(
        xcb_get_geometry_reply(conn.get(), xcb_get_geometry(conn.get(), window), nullptr));
    // The window may have closed since the earlier queries; the depth is then 0 and the rest is
    // still returned.
    info.depth = geom ? geom->depth : 0;
    return info;
}

Result<std::vector<WindowInfo>> listWindows(Connection &conn, WindowScope scope)
{
    if (conn.hasError())
        return Err(QStringLiteral("The X connection is broken."));

    std::vector<xcb_window_t> candidates;
    const bool managed = hasWindowManager(conn);
    if (managed)
        candidates = windowList(conn, conn.root(), conn.atom("_NET_CLIENT_LIST_STACKING"));
    // An empty list also leads here, so a window manager that does not publish the stacking list
    // still gets a result from the root's children.
    if (!managed || candidates.empty()) {
        for (xcb_window_t child : rootChildren(conn)) {
            Reply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(
                conn.get(), xcb_get_window_attributes(conn.get(), child), nullptr));
            // Override-redirect windows are typically menus and tooltips, which bypass the window
            // manager.
            if (!attrs || attrs->override_redirect || attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            if (scope == WindowScope::onScreenOnly && attrs->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            candidates.push_back(child);
        }
    }

    std::vector<WindowInfo> windows;
    windows.reserve(candidates.size());
    for (xcb_window_t id : candidates) {
        auto info = describeWindow(conn, id);
        if (!info)
            continue;   // closed while we looked
        // The window manager's list can hold minimised windows, which were not filtered above; in
        // the other case the state may have changed since.
        if (scope == WindowScope::onScreenOnly && !info->viewable)
            continue;
        windows.push_back(std::move(*info));
    }
    return windows;
}

} // namespace kinora::x11
