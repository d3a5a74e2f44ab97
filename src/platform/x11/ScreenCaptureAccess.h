#pragma once

#include <QString>

#include <functional>

namespace kinora::x11 {

// Whether this session lets the application record the screen. X11 asks no permission, but
// capture needs an X display it can connect to and read pixels from; a Wayland session
// (where an X connection, if any, is the compatibility server that cannot see other
// programs' windows) cannot be recorded.
enum class CaptureAccess
{
    granted,
    waylandSession, // the desktop runs Wayland
    noDisplay,      // no X display is named, or it cannot be reached
    captureRefused, // the X server does not hand out the screen's pixels
};

// The environment the check reads, so tests can describe a session.
struct CaptureServices
{
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE

    static CaptureServices current();
};

enum class ScreenProbe { readable, cannotConnect, cannotRead };
// Connects to `display` and reads one pixel of the first screen's root window.
ScreenProbe probeScreen(const QString &display);

CaptureAccess checkCaptureAccess(const CaptureServices &environment,
                                 const std::function<ScreenProbe(const QString &)> &probe = probeScreen);

} // namespace kinora::x11
