#pragma once

#include "platform/x11/X11Connection.h"

#include <QRect>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kinora::x11 {

// One application window as the user sees it.
struct WindowInfo
{
    xcb_window_t id = XCB_WINDOW_NONE;     // the client window (what the application created)
    xcb_window_t frame = XCB_WINDOW_NONE;  // its top-level ancestor: the window manager's frame,
                                           // or the window itself when nothing reparented it
    QRect frameGeometry;                   // the frame with its decorations, in root pixels
    QRect clientGeometry;                  // the client area alone, in root pixels
    QString title;
    QString windowClass;                   // the class part of WM_CLASS
    std::optional<qint64> pid;             // _NET_WM_PID when the client set it
    bool viewable = false;                 // mapped, and every ancestor mapped
    int depth = 0;                         // 32 for windows with an alpha channel
};

// Whether an EWMH window manager runs (its _NET_SUPPORTING_WM_CHECK is live).
bool hasWindowManager(Connection &conn);

enum class WindowScope { onScreenOnly, includeOffScreen };

// The application windows, bottom to top. With a window manager: its client list in
// stacking order. Without one: the mapped (or, with includeOffScreen, all) input-output
// children of the root that are not override-redirect, in the server's stacking order.
Result<std::vector<WindowInfo>> listWindows(Connection &conn, WindowScope scope);

// Describes one window by its client id; nothing when it no longer exists.
std::optional<WindowInfo> describeWindow(Connection &conn, xcb_window_t window);

// The child of the root that holds `window` (itself when it is one); XCB_WINDOW_NONE
// when the window is gone.
xcb_window_t topLevelAncestor(Connection &conn, xcb_window_t window);

// The root's children, bottom to top, as the server stacks them.
std::vector<xcb_window_t> rootChildren(Connection &conn);

// The process that created a window, as its _NET_WM_PID says.
std::optional<qint64> windowPid(Connection &conn, xcb_window_t window);

// Every top-level window of one process: the frames of its managed windows and the
// children of the root that it created itself (menus, tooltips, panels that bypass the
// window manager). Bottom to top.
std::vector<xcb_window_t> topLevelsOfProcess(Connection &conn, qint64 pid);

} // namespace kinora::x11
