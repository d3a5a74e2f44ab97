/*
 * Reads the pointer's position, the cursor picture and raw button events from the server. The two
 * queries are single round trips that turn an X error into text. For buttons, `select` subscribes
 * on a connection and loads the pointer mapping; after that an event goes first to `follow`, which
 * reloads the mapping if it changed, and then to `decode`, which uses it. `initFixes` has to
 * succeed on a connection before cursor images are asked for, as XFixes expects its version
 * request first.
 */
#include "platform/x11/X11Input.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

namespace kinora::x11 {

Result<PointerState> queryPointer(Connection &conn)
{
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(conn.get(), xcb_query_pointer(conn.get(), conn.root()), &error));
    // `error` stays null when the connection broke instead of the request; describeError has a
    // text for that, and free accepts null.
    if (!reply) {
        const QString text = describeError(error);
        std::free(error);
        return Err(text);
    }
    return PointerState{QPoint(reply->root_x, reply->root_y), reply->mask};
}

Status<QString> initFixes(Connection &conn)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn.get(), &xcb_xfixes_id);
    if (!ext || !ext->present)
        return Err(QStringLiteral("The X server has no XFIXES extension."));
    Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        conn.get(), xcb_xfixes_query_version(conn.get(), 4, 0), nullptr));
    if (!version || version->major_version < 1)
        return Err(QStringLiteral("The X server's XFIXES is too old."));
    return Done{};
}

Result<CursorImage> currentCursorImage(Connection &conn)
{
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_xfixes_get_cursor_image_reply_t> reply(xcb_xfixes_get_cursor_image_reply(
        conn.get(), xcb_xfixes_get_cursor_image(conn.get()), &error));
    if (!reply) {
        const QString text = describeError(error);
        std::free(error);
        return Err(text);
    }
    CursorImage cursor;
    cursor.hotSpot = QPoint(reply->xhot, reply->yhot);
    cursor.position = QPoint(reply->x, reply->y);
    cursor.serial = reply->cursor_serial;
    const int w = reply->width;
    const int h = reply->height;
    // An empty cursor, or fewer pixels than the stated size needs, leaves `image` null, while hot
    // spot, position and serial are still filled in.
    if (w > 0 && h > 0
        && xcb_xfixes_get_cursor_image_cursor_image_length(reply.get()) >= w * h) {
        // XFixes delivers premultiplied ARGB, one 32-bit word a pixel in host order.
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        const uint32_t *src = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
        // Copied row by row, with the QImage giving each row's start: for w = 24, row 2 begins at
        // source word 48 and takes 96 bytes.
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), src + y * w, static_cast<size_t>(w) * 4);
        cursor.image = std::move(image);
    }
    return cursor;
}

Result<RawButtonEvents> RawButtonEvents::select(Connection &conn)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn.get(), &xcb_input_id);
    if (!ext || !ext->present)
        return Err(QStringLiteral("The X server has no XInput extension."));
    Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        conn.get(), xcb_input_xi_query_version(conn.get(), 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return Err(QStringLiteral("The X server has no XInput 2."));

    // The request expects the mask words right behind the header, so the two must stay adjacent.
    // The header's 1 counts 32-bit words, not bytes.
    struct
    {
        xcb_input_event_mask_t header;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    // The checked form brings an error back here instead of into the event queue.
    xcb_generic_error_t *error = xcb_request_check(
        conn.get(), xcb_input_xi_select_events_checked(conn.get(), conn.root(), 1, &selection.header));
    if (error) {
        const QString text = describeError(error);
        std::free(error);
        return Err(text);
    }
    RawButtonEvents events(ext->major_opcode);
    events.readMapping(conn);
    return events;
}

void RawButtonEvents::readMapping(Connection &conn)
{
    Reply<xcb_get_pointer_mapping_reply_t> reply(
        xcb_get_pointer_mapping_reply(conn.get(), xcb_get_pointer_mapping(conn.get()), nullptr));
    if (!reply) {
        m_map.clear(); // read as the identity
        return;
    }
    const uint8_t *map = xcb_get_pointer_mapping_map(reply.get());
    m_map.assign(map, map + xcb_get_pointer_mapping_map_length(reply.get()));
}

void RawButtonEvents::follow(Connection &conn, const xcb_generic_event_t *event)
{
    // The mask drops the top bit, which marks events sent by another client, so those match as
    // well.
    if (!event || (event->response_type & 0x7f) != XCB_MAPPING_NOTIFY)
        return;
    if (reinterpret_cast<const xcb_mapping_notify_event_t *>(event)->request == XCB_MAPPING_POINTER)
        readMapping(conn);
}

std::optional<RawButtonEvents::Transition>
RawButtonEvents::decode(const xcb_generic_event_t *event) const
{
    if (!event || (event->response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    // Extensions share the generic event type; the major opcode, which the server assigns, tells
    // XInput's events apart.
    if (ge->extension != m_opcode)
        return std::nullopt;
    if (ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS && ge->event_type != XCB_INPUT_RAW_BUTTON_RELEASE)
        return std::nullopt;
    // Releases have the same layout as presses, so one cast serves both.
    const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
    // The physical button through the mapping: logical 1 is the primary button, 3 the
    // secondary; the wheel and others are ignored.
    std::uint32_t logical = raw->detail;
    // With a left-handed map of 3, 2, 1, physical button 3 reads m_map[2] = 1 and becomes the
    // primary one. A button past the map's end, or any button while the map is empty, keeps its
    // own number.
    if (logical >= 1 && logical <= m_map.size())
        logical = m_map[logical - 1];
    int button = 0;
    if (logical == 1)
        button = 1;
    else if (logical == 3)
        button = 2;
    else
        return std::nullopt;
    return Transition{button, ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS};
}

} // namespace kinora::x11
