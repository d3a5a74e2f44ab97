/*
 * Builds the list of monitors from RandR and falls back to the root window as a single display. A
 * missing extension, an older version, a lost reply or a reply without usable monitors all leave
 * the list empty, and that one condition brings in the fallback. So a successful result holds at
 * least one display, and at least one is marked primary. The calls block on the server, with one
 * more round trip per monitor for its name.
 */
#include "platform/x11/X11Displays.h"

#include <xcb/randr.h>

#include <algorithm>

namespace kinora::x11 {
namespace {

QString atomName(Connection &conn, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(conn.get(), xcb_get_atom_name(conn.get(), atom), nullptr));
    if (!reply)
        return {};
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

DisplayInfo wholeScreen(Connection &conn)
{
    DisplayInfo d;
    // Monitor ids are atoms and 0 is no atom, so this id can't clash with a monitor's.
    d.id = 0;
    d.name = QStringLiteral("screen");
    d.geometry = QRect(0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels);
    d.primary = true;
    return d;
}

} // namespace

Result<std::vector<DisplayInfo>> listDisplays(Connection &conn)
{
    if (conn.hasError())
        return Err(QStringLiteral("The X connection is broken."));

    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn.get(), &xcb_randr_id);
    std::vector<DisplayInfo> displays;
    if (ext && ext->present) {
        Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
            conn.get(), xcb_randr_query_version(conn.get(), 1, 5), nullptr));
        // Version 1.4 fails both tests, 1.5 passes the second, and 2.0 passes the first although
        // its minor number is 0.
        if (version && (version->major_version > 1 || version->minor_version >= 5)) {
            // The final 1 asks for active monitors only.
            Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
                conn.get(), xcb_randr_get_monitors(conn.get(), conn.root(), 1), nullptr));
            if (monitors) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    const xcb_randr_monitor_info_t *m = it.data;
                    if (m->width == 0 || m->height == 0)
                        continue;
                    DisplayInfo d;
                    d.id = m->name;
                    d.name = atomName(conn, m->name);
                    d.geometry = QRect(m->x, m->y, m->width, m->height);
                    d.primary = m->primary != 0;
                    displays.push_back(d);
                }
            }
        }
    }
    if (displays.empty())
        displays.push_back(wholeScreen(conn));
    // Without a primary monitor configured, the first one is the main display, as
    // the server places new windows and the pointer there.
    if (std::none_of(displays.begin(), displays.end(), [](const DisplayInfo &d) { return d.primary; }))
        displays.front().primary = true;
    return displays;
}

} // namespace kinora::x11
