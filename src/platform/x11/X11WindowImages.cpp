/*
 * Reads the full pixels of top-level windows through the Composite extension, and manages the
 * redirection this needs. The root's children must be redirected before a window's pixmap can be
 * named: CompositeRedirect does so for its lifetime, windowScreenshot() for a single call, and
 * both go through the same pair of helpers. Images are copied row by row as raw 32-bit pixels,
 * without conversion.
 */
#include "platform/x11/X11WindowImages.h"

#include "platform/x11/X11Windows.h"

#include <xcb/composite.h>

#include <QtEndian>

namespace kinora::x11 {

Status<QString> initComposite(Connection &conn)
{
    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn.get(), &xcb_composite_id);
    if (!ext || !ext->present)
        return Err(QStringLiteral("The X server has no Composite extension."));
    Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        conn.get(), xcb_composite_query_version(conn.get(), 0, 4), nullptr));
    // Naming a window's pixmap came with Composite 0.2, so 0.1 is refused while 0.4 or 1.0 passes.
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return Err(QStringLiteral("The X server's Composite is too old."));
    return Done{};
}

namespace {

Status<QString> redirectRoot(Connection &conn)
{
    if (auto ok = initComposite(conn); !ok)
        return ok;
    // The checked form waits for the server's verdict, so a refusal is returned here instead of
    // turning up later in the event queue.
    xcb_generic_error_t *error = xcb_request_check(
        conn.get(), xcb_composite_redirect_subwindows_checked(conn.get(), conn.root(),
                                                              XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (error) {
        const QString text = describeError(error);
        std::free(error);
        return Err(text);
    }
    return Done{};
}

void unredirectRoot(Connection &conn)
{
    xcb_composite_unredirect_subwindows(conn.get(), conn.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // No reply is awaited, so without the flush the request could sit in the output buffer.
    xcb_flush(conn.get());
}

} // namespace

Result<std::unique_ptr<CompositeRedirect>> CompositeRedirect::create(std::shared_ptr<Connection> conn)
{
    if (auto ok = redirectRoot(*conn); !ok)
        return Err(ok.error());
    // The object is made only after redirection succeeded, so its destructor undoes nothing that
    // was not done.
    return std::unique_ptr<CompositeRedirect>(new CompositeRedirect(std::move(conn)));
}

CompositeRedirect::~CompositeRedirect()
{
    unredirectRoot(*m_conn);
}

// There are no bounds checks: callers must clip first. With dstStride 7680, the point (10, 2)
// starts at byte 2 * 7680 + 40 = 15400.
void blitRows(uint8_t *dst, int dstStride, int dx, int dy, const uint8_t *src, int srcStride,
              int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(dy + y) * dstStride + static_cast<size_t>(dx) * 4,
                    src + static_cast<size_t>(y) * srcStride, static_cast<size_t>(width) * 4);
}

Result<QImage> windowScreenshot(Connection &conn, xcb_window_t window)
{
    const xcb_setup_t *setup = xcb_get_setup(conn.get());
    const bool hostLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    // The server sends pixels in its own byte order and they are copied untouched, so a differing
    // order would swap the channels.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != hostLittle)
        return Err(QStringLiteral("The X server's byte order differs from ours."));

    const xcb_window_t top = topLevelAncestor(conn, window);
    if (top == XCB_WINDOW_NONE)
        return Err(QStringLiteral("The window is gone."));
    if (auto ok = redirectRoot(conn); !ok)
        return Err(ok.error());
    // Ends the redirection on each return path below, the failures included.
    struct Unredirect
    {
        Connection &conn;
        ~Unredirect() { unredirectRoot(conn); }
    } unredirect{conn};

    Reply<xcb_get_geometry_reply_t> geom(
        xcb_get_geometry_reply(conn.get(), xcb_get_geometry(conn.get(), top), nullptr));
    if (!geom)
        return Err(QStringLiteral("The window is gone."));
    const int w = geom->width + 2 * geom->border_width;
    const int h = geom->height + 2 * geom->border_width;
    if (w < 1 || h < 1)
        return Err(QStringLiteral("The window has no size."));

    const xcb_pixmap_t pixmap = xcb_generate_id(conn.get());
    xcb_composite_name_window_pixmap(conn.get(), top, pixmap);
    xcb_generic_error_t *error = nullptr;
    // If naming the pixmap failed, reading from it fails as well, so this one check covers both
    // requests.
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        conn.get(),
        xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, static_cast<uint16_t>(w),
                      static_cast<uint16_t>(h), ~0u),
        &error));
    xcb_free_pixmap(conn.get(), pixmap);
    xcb_flush(conn.get());
    if (!image) {
        const QString text = describeError(error);
        std::free(error);
        return Err(text);
    }
    const int length = xcb_get_image_data_length(image.get());
    // A 200 × 100 window needs 80000 bytes; at 16 bits a pixel only 40000 arrive.
    if (length < w * h * 4)
        return Err(QStringLiteral("The window's pixels are not 32 bits each."));

    QImage result(w, h, image->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    blitRows(result.bits(), static_cast<int>(result.bytesPerLine()), 0, 0,
             xcb_get_image_data(image.get()), length / h, w, h);
    if (image->depth != 32) {
        // The padding byte of 24-bit pixels is undefined; RGB32 wants it 0xff.
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<uint32_t *>(result.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] |= 0xff000000u;
        }
    }
    return result;
}

} // namespace kinora::x11
