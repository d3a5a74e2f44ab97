#pragma once

// Small X clients for tests: plain windows that paint known pixels, a window manager
// started for the test, and synthetic pointer input through XTEST.

#include "platform/x11/X11Connection.h"

#include <QColor>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

namespace kinora::testkit {

// A top-level window of our own, painted with solid colours by this process.
class TestWindow
{
public:
    enum class Visual { opaque, withAlpha };
    TestWindow(x11::Connection &conn, QRect rect, QColor fill, const QString &title = QStringLiteral("test"),
               Visual visual = Visual::opaque, bool overrideRedirect = false);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    xcb_window_t id() const { return m_window; }
    void map();
    void unmap();
    void raise();
    void fill(QRect rect, QColor colour);   // window-local pixels
    void fillAll() { fill(QRect(0, 0, m_size.width(), m_size.height()), m_fill); }
    // Paints `value` as 16 squares of `cell` pixels in a row from (x, y): white for a
    // set bit, black for a clear one, most significant bit first. Survives lossy video.
    void paintCounter(int value, int x, int y, int cell);
    void setCursorGlyph(int glyph);          // a cursor of the core cursor font
    void setOwnerPid(quint32 pid);           // _NET_WM_PID; our own process by default
    void destroy();

private:
    uint32_t pixel(QColor colour) const;
    x11::Connection &m_conn;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_gcontext_t m_gc = 0;
    xcb_colormap_t m_colormap = 0;
    QSize m_size;
    QColor m_fill;
    bool m_alpha = false;
};

// Reads back the counter that paintCounter drew, from BGRX/ARGB32 pixels; -1 when a
// cell is neither clearly light nor clearly dark.
int readCounter(const uchar *pixels, int stride, int x, int y, int cell);

// openbox on the test's display, stopped with the object.
class WindowManager
{
public:
    explicit WindowManager(x11::Connection &conn);
    ~WindowManager();
    // Whether it came up and manages windows.
    bool isRunning() const { return m_running; }

private:
    x11::Connection &m_conn;
    QProcess m_process;
    bool m_running = false;
};

// XTEST input.
void fakeMotion(x11::Connection &conn, QPoint rootPosition);
void fakeButton(x11::Connection &conn, int coreButton, bool down);
// Presses and releases the key that types `keysym` (an X keysym such as 0xff0d, Return),
// holding the modifier keysyms given first. False when no key of the keyboard types it.
bool fakeKeyStroke(x11::Connection &conn, uint32_t keysym, std::initializer_list<uint32_t> modifierKeysyms = {});

// Sets the root window's cursor to a glyph of the core cursor font.
void setRootCursorGlyph(x11::Connection &conn, int glyph);

// While it lives, the screen is `size` (smaller than now), with every output turned off,
// as when a display is unplugged; the screen, its outputs and their modes come back after.
class ShrunkScreen
{
public:
    ShrunkScreen(x11::Connection &conn, QSize size);
    ~ShrunkScreen();
    ShrunkScreen(const ShrunkScreen &) = delete;
    ShrunkScreen &operator=(const ShrunkScreen &) = delete;
    bool isShrunk() const { return m_shrunk; }

private:
    struct Crtc
    {
        uint32_t id = 0;
        int16_t x = 0;
        int16_t y = 0;
        uint32_t mode = 0;
        uint16_t rotation = 1;
        std::vector<uint32_t> outputs;
    };
    x11::Connection &m_conn;
    QSize m_original;
    QSize m_originalMm;
    std::vector<Crtc> m_crtcs;
    bool m_shrunk = false;
};

// One monitor of a screen split into several (RandR 1.5 monitors).
struct MonitorSpec
{
    QString name;
    QRect geometry; // root pixels
};

// Describes the screen as the given monitors side by side, the first the primary one and
// holding the screen's output (an output belongs to one monitor only); the others have no
// output of their own, as Xvfb has a single one. Applications started afterwards see one
// screen per monitor. False when the server refuses.
bool setMonitors(x11::Connection &conn, const QList<MonitorSpec> &monitors);

// Waits for the server's answer to a request made after everything asked so far on `conn`:
// it has then drawn what was drawn, mapped what was mapped (unless a window manager takes the
// map over) and moved the pointer for fake input, and other clients see it all.
void settle(x11::Connection &conn);

// Waits until `window` is on screen: with a window manager, once it has taken the window
// in and mapped it. False when that has not happened within `timeoutMs`.
bool waitUntilViewable(x11::Connection &conn, xcb_window_t window, int timeoutMs = 15000);

// The title of the window that holds the server's keyboard focus (the nearest named window
// at or above the focus), so keys typed next reach it; empty when the focus is on no window.
// The window manager's _NET_ACTIVE_WINDOW is no proof: openbox keeps naming a window after it
// is destroyed, and the next client to connect is given the same ids again.
QString keyboardFocusTitle(x11::Connection &conn);

// Whether the server has the pointer over `window` itself or one of its children (a window
// manager's frame around it counts as outside), whatever a toolkit still believes.
bool pointerIsOver(x11::Connection &conn, xcb_window_t window);

} // namespace kinora::testkit
