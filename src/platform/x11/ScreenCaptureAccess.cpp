/*
 * Decides whether the screen can be recorded, from three environment variables and a trial read of
 * one pixel. checkCaptureAccess judges the variables first and calls the probe only when they
 * leave an X session possible; the probe is passed in, so a caller can replace the real
 * connection.
 */
#include "platform/x11/ScreenCaptureAccess.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kinora::x11 {

namespace {

QString variable(const char *name)
{
    // An unset variable and an empty one both come out as an empty string.
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

struct ConnectionCloser
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

} // namespace

CaptureServices CaptureServices::current()
{
    return {variable("DISPLAY"), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE")};
}

ScreenProbe probeScreen(const QString &display)
{
    if (display.isEmpty())
        return ScreenProbe::cannotConnect;
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    // xcb_connect always answers a connection object, which must be freed even on error.
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(name.constData(), &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()))
        return ScreenProbe::cannotConnect;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // xcb_connect stored the screen number named by the display, so ":0.1" moves one step on.
    // Running out of screens counts as not connected.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return ScreenProbe::cannotConnect;
    const xcb_get_image_cookie_t cookie =
        xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screens.data->root, 0, 0, 1, 1, ~0u);
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection.get(), cookie, &error);
    // A refused read arrives as an error with no reply. Both are allocated by xcb for the caller
    // to free, and freeing null is harmless.
    const bool readable = reply && !error;
    std::free(reply);
    std::free(error);
    return readable ? ScreenProbe::readable : ScreenProbe::cannotRead;
}

CaptureAccess checkCaptureAccess(const CaptureServices &environment,
                                 const std::function<ScreenProbe(const QString &)> &probe)
{
    // Tested before DISPLAY, which is often set under Wayland too and would let the probe succeed
    // against the compatibility server.
    if (environment.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
        || !environment.waylandDisplay.isEmpty())
        return CaptureAccess::waylandSession;
    if (environment.display.isEmpty())
        return CaptureAccess::noDisplay;
    switch (probe(environment.display)) {
    case ScreenProbe::readable: return CaptureAccess::granted;
    case ScreenProbe::cannotConnect: return CaptureAccess::noDisplay;
    case ScreenProbe::cannotRead: return CaptureAccess::captureRefused;
    }
    // Reached only if the probe returns a value outside the enumeration.
    return CaptureAccess::noDisplay;
}

} // namespace kinora::x11
