#pragma once

#include "platform/x11/X11Connection.h"

#include <QRgb>

namespace kinora::x11 {

// Whether a compositing manager runs on the connection's screen (it owns _NET_WM_CM_S<n>),
// so that windows with an alpha channel are blended with what lies beneath them.
bool hasCompositingManager(Connection &conn);

// Puts a top-level window on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF): set on
// the window for a window manager that has not mapped it yet, and asked of the window
// manager for one that has.
void showOnAllDesktops(Connection &conn, xcb_window_t window);

// Makes `window` a transient of `parent` (WM_TRANSIENT_FOR): the window manager then keeps it
// above that window, in that window's stacking layer. `conn` is best the connection that made
// both windows, so that the request cannot overtake their creation.
void setTransientFor(xcb_connection_t *conn, xcb_window_t window, xcb_window_t parent);

// Has the X server fill `window` with `colour` wherever it shows the window before its owner has
// drawn it (when it is mapped, uncovered or grown), instead of leaving what was on the screen
// there (black, on many displays). False when the window's visual has no direct colours.
bool setBackgroundColour(xcb_connection_t *conn, xcb_window_t window, QRgb colour);

} // namespace kinora::x11
