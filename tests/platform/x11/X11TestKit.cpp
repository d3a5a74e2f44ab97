/*
 * Gives X11 tests a desktop they control: plain xcb windows with known colours and cursors, a real
 * window manager, fake pointer and key input, a resized screen and made-up monitors. The objects
 * keep a reference to the connection passed in, so it must outlive them. Window calls such as
 * map() and fill() only send their requests; a test has to wait, for example with
 * waitUntilViewable(), before it relies on the result. paintCounter() and readCounter() are a pair
 * that carries a number through a captured picture. WindowManager and ShrunkScreen change the
 * whole display and undo that in their destructors.
 */
#include "X11TestKit.h"

#include "platform/x11/X11Input.h"
#include "platform/x11/X11Windows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <xcb/randr.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <vector>

#include <sys/uio.h>
#include <unistd.h>

namespace kinora::testkit {

using x11::Reply;

// Creates the window without showing it; map() does that. The title, owner and position hints are
// set beforehand, so a window manager finds them when the window is first mapped.
TestWindow::TestWindow(x11::Connection &conn, QRect rect, QColor fill, const QString &title,
                       Visual visual, bool overrideRedirect)
    : m_conn(conn), m_size(rect.size()), m_fill(fill), m_alpha(visual == Visual::withAlpha)
{
    xcb_connection_t *c = conn.get();
    m_window = xcb_generate_id(c);
    uint8_t depth = XCB_COPY_FROM_PARENT;
    xcb_visualid_t visualId = conn.screen()->root_visual;
    if (m_alpha) {
        // Looks for the depth of 32 bits and takes its first visual.
        for (auto d = xcb_screen_allowed_depths_iterator(conn.screen()); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32)
                continue;
            auto v = xcb_depth_visuals_iterator(d.data);
            if (v.rem) {
                visualId = v.data->visual_id;
                depth = 32;
            }
        }
        // A window whose visual differs from its parent's needs a colormap made for that visual,
        // or the server refuses to create it.
        m_colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, m_colormap, conn.root(), visualId);
    }
    // The server reads the values in the order of the mask bits, lowest first, so the array must
    // keep that order. The border pixel is given even though the border is 0 wide: the default
    // copies the parent's border, which fails when the depths differ. The colormap comes last and
    // is not read when its bit is off.
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT
        | (m_alpha ? uint32_t(XCB_CW_COLORMAP) : 0u);
    const uint32_t values[] = {pixel(fill), 0, overrideRedirect ? 1u : 0u, m_colormap};
    xcb_create_window(c, depth, m_window, conn.root(), static_cast<int16_t>(rect.x()),
                      static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId,
                      mask, values);
    const QByteArray name = title.toUtf8();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(name.size()), name.constData());
    // The test's own process; setOwnerPid() can replace it later.
    const uint32_t pid = static_cast<uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, conn.atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    // Ask the window manager to keep the requested position.
    const uint32_t hints[18] = {1u | 4u, uint32_t(rect.x()), uint32_t(rect.y()), 0, 0};
    // The property is 18 values of 32 bits. Those not listed in the array are zero, so no limits
    // on size are stated.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_window, 0, nullptr);
    // xcb collects requests in a buffer; flushing sends them but does not wait for the server to
    // act.
    xcb_flush(c);
}

TestWindow::~TestWindow()
{
    destroy();
}

// A test may call this early, and the destructor calls it again. The id is reset at the end, so
// the second call does nothing.
void TestWindow::destroy()
{
    if (m_window == XCB_WINDOW_NONE)
        return;
    xcb_free_gc(m_conn.get(), m_gc);
    xcb_destroy_window(m_conn.get(), m_window);
    if (m_colormap)
        xcb_free_colormap(m_conn.get(), m_colormap);
    xcb_flush(m_conn.get());
    m_window = XCB_WINDOW_NONE;
}

// Gives the pixel value that suits the window's visual. Without alpha, red is 0x00ff0000. With
// alpha the colours are scaled first: red 255 at alpha 128 becomes 255 * 128 / 255 = 128, so the
// result is 0x80800000. The constructor uses this too, so m_alpha must be set before its body
// runs.
uint32_t TestWindow::pixel(QColor colour) const
{
    const uint32_t rgb = (uint32_t(colour.red()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.blue());
    if (!m_alpha)
        return rgb;
    // Premultiplied ARGB for 32-bit visuals.
    const uint32_t a = uint32_t(colour.alpha());
    const uint32_t r = uint32_t(colour.red()) * a / 255, g = uint32_t(colour.green()) * a / 255,
                   b = uint32_t(colour.blue()) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Returns before the window is visible. Unless the window is override-redirect, a running window
// manager receives this as a request and does the mapping itself.
void TestWindow::map()
{
    xcb_map_window(m_conn.get(), m_window);
    xcb_flush(m_conn.get());
}

void TestWindow::unmap()
{
    xcb_unmap_window(m_conn.get(), m_window);
    xcb_flush(m_conn.get());
}

// Under a window manager this too is only a request, unless the window is override-redirect.
void TestWindow::raise()
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_conn.get(), m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(m_conn.get());
}

// Draws directly into the window. X discards drawing into a window that is not viewable, so wait
// for that after map().
void TestWindow::fill(QRect rect, QColor colour)
{
    const uint32_t fg = pixel(colour);
    xcb_change_gc(m_conn.get(), m_gc, XCB_GC_FOREGROUND, &fg);
    const xcb_rectangle_t r{static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                            static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())};
    xcb_poly_fill_rectangle(m_conn.get(), m_window, m_gc, 1, &r);
    xcb_flush(m_conn.get());
}

// Draws the low 16 bits of value as a row of square cells, highest bit first, white for 1 and
// black for 0. For 5, binary 101, cells 13 and 15 counted from 0 are white. The row is 16 * cell
// wide and has to fit the window. Each cell is sent on its own, so a capture taken meanwhile can
// mix two numbers.
void TestWindow::paintCounter(int value, int x, int y, int cell)
{
    for (int bit = 0; bit < 16; ++bit) {
        const bool set = (value >> (15 - bit)) & 1;
        fill(QRect(x + bit * cell, y, cell, cell), set ? Qt::white : Qt::black);
    }
}

// The glyph is an index into the standard X cursor font, where each shape is followed by its mask;
// hence glyph + 1 for the mask.
void TestWindow::setCursorGlyph(int glyph)
{
    xcb_connection_t *c = m_conn.get();
    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_glyph_cursor(c, cursor, font, font, static_cast<uint16_t>(glyph),
                            static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_change_window_attributes(c, m_window, XCB_CW_CURSOR, &cursor);
    // The server keeps the cursor for as long as the window uses it, so the id can be given up at
    // once.
    xcb_free_cursor(c, cursor);
    xcb_close_font(c, font);
    xcb_flush(c);
}

// Changes only what the property claims; the window still belongs to this connection.
void TestWindow::setOwnerPid(quint32 pid)
{
    xcb_change_property(m_conn.get(), XCB_PROP_MODE_REPLACE, m_window, m_conn.atom("_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_flush(m_conn.get());
}

// Reads a number drawn by paintCounter() from a picture with four bytes per pixel and rows that
// lie stride bytes apart. The 16 cells must lie inside the picture. An average above 180 is a 1
// and one of 70 or less is a 0; anything between makes the result -1, so a blurred or half-changed
// picture does not pass for a number.
int readCounter(const uchar *pixels, int stride, int x, int y, int cell)
{
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // The middle of the cell, away from block edges that lossy coding smears.
        const int px = x + bit * cell + cell / 2;
        const int py = y + cell / 2;
        // With x = 0 and cells of 8, bit 2 is sampled at px = 2 * 8 + 4 = 20, which is 80 bytes
        // into the row.
        const uchar *p = pixels + size_t(py) * stride + size_t(px) * 4;
        // The plain average makes the order of the colour bytes irrelevant; the fourth byte is
        // ignored.
        const int luma = (p[0] + p[1] + p[2]) / 3;
        if (luma > 180)
            value |= 1 << (15 - bit);
        else if (luma > 70)
            return -1;
    }
    return value;
}

// Starts openbox and returns once it manages windows, or when that fails. m_running is set to true
// only after the probe was framed. Both waiting loops share one timer, so the limit covers them
// together.
WindowManager::WindowManager(x11::Connection &conn) : m_conn(conn)
{
    m_process.setProgram(QStringLiteral("openbox"));
    m_process.setArguments({QStringLiteral("--sm-disable")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // A busy machine can take tens of seconds to start it.
    constexpr int kStartMs = 60000;
    QElapsedTimer timer;
    timer.start();
    while (!x11::hasWindowManager(conn)) {
        // Gives up early when the process has ended or could not be started.
        if (timer.elapsed() > kStartMs || m_process.state() == QProcess::NotRunning)
            return;
        QThread::msleep(20);
    }
    // It announces itself before it handles map requests, and one sent in that moment is
    // lost: it is ready once a probe window of ours has been framed.
    TestWindow probe(conn, QRect(0, 0, 10, 10), Qt::black, QStringLiteral("probe"));
    while (timer.elapsed() < kStartMs) {
        // Asked again in each round, because an earlier request may have been lost. A round then
        // allows 25 * 20 = 500 ms for the frame.
        probe.map();
        for (int i = 0; i < 25; ++i) {
            QThread::msleep(20);
            // Framing puts the probe inside a window of the manager's, so its outermost ancestor
            // is then no longer the probe itself.
            if (x11::topLevelAncestor(conn, probe.id()) != probe.id()) {
                m_running = true;
                return;
            }
        }
    }
}

WindowManager::~WindowManager()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks the process to end, and kills it only if it is still there after 3 s.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    // Let the server finish closing its connection before the next test.
    QElapsedTimer timer;
    timer.start();
    while (x11::hasWindowManager(m_conn) && timer.elapsed() < 3000)
        QThread::msleep(20);
    // The pointer may still show a cursor of the window manager's; moving it makes the
    // server pick the cursor of the window now under it.
    auto pointer = x11::queryPointer(m_conn);
    const QPoint at = pointer ? pointer->position : QPoint(0, 0);
    // One pixel away and back, so there is real motion but the pointer ends where it was. If its
    // position could not be read, the top left corner is used.
    fakeMotion(m_conn, at + QPoint(1, 1));
    fakeMotion(m_conn, at);
    settle(m_conn);
}

// The position is absolute and counted from the corner of the root window; the 0 after the event
// type selects that over relative motion.
void fakeMotion(x11::Connection &conn, QPoint p)
{
    xcb_test_fake_input(conn.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, conn.root(),
                        static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()), 0);
    conn.sync();
}

// Each press needs a release from the caller, or the button stays down for whatever runs next.
void fakeButton(x11::Connection &conn, int coreButton, bool down)
{
    xcb_test_fake_input(conn.get(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE,
                        static_cast<uint8_t>(coreButton), XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    conn.sync();
}

namespace {

// The keycode whose first keysym is `keysym`, or 0.
xcb_keycode_t keycodeFor(x11::Connection &conn, uint32_t keysym)
{
    xcb_connection_t *c = conn.get();
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Both ends count: keycodes 8 to 255 make 255 - 8 + 1 = 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i) {
        // The reply is one flat array with a fixed number of entries for each keycode. Only the
        // first two, plain and shifted, are compared. A match on the second returns the same
        // keycode, so the caller has to add Shift itself.
        for (int j = 0; j < reply->keysyms_per_keycode && j < 2; ++j) {
            if (syms[i * reply->keysyms_per_keycode + j] == keysym) {
                found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
                break;
            }
        }
    }
    free(reply);
    return found;
}

// Only queues the event. fakeKeyStroke() syncs once after the whole stroke.
void fakeKey(x11::Connection &conn, xcb_keycode_t code, bool down)
{
    xcb_test_fake_input(conn.get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_WINDOW_NONE, 0, 0, 0);
}

} // namespace

// Looks up all keycodes before pressing anything, so an unknown key returns false with no modifier
// left down. With modifiers Control and Shift and the key K the order is: Control down, Shift
// down, K down, K up, Shift up, Control up.
bool fakeKeyStroke(x11::Connection &conn, uint32_t keysym, std::initializer_list<uint32_t> modifierKeysyms)
{
    std::vector<xcb_keycode_t> modifiers;
    for (uint32_t modifier : modifierKeysyms) {
        const xcb_keycode_t code = keycodeFor(conn, modifier);
        if (!code)
            return false;
        modifiers.push_back(code);
    }
    const xcb_keycode_t key = keycodeFor(conn, keysym);
    if (!key)
        return false;
    for (xcb_keycode_t code : modifiers)
        fakeKey(conn, code, true);
    fakeKey(conn, key, true);
    fakeKey(conn, key, false);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fakeKey(conn, *it, false);
    conn.sync();
    return true;
}

// Takes the same steps as TestWindow::setCursorGlyph(), but on the root window. Windows without a
// cursor of their own show their parent's, so this reaches them as well. The former cursor is not
// restored.
void setRootCursorGlyph(x11::Connection &conn, int glyph)
{
    xcb_connection_t *c = conn.get();
    const xcb_font_t font = xcb_generate_id(c);
    xcb_open_font(c, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_glyph_cursor(c, cursor, font, font, static_cast<uint16_t>(glyph),
                            static_cast<uint16_t>(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
    const xcb_window_t root = conn.root();
    xcb_change_window_attributes(c, root, XCB_CW_CURSOR, &cursor);
    xcb_free_cursor(c, cursor);
    xcb_close_font(c, font);
    conn.sync();
}

// Turns off the active CRTCs and then sets the new size. The order matters: the server refuses a
// screen too small for a CRTC that is still on. What the destructor needs to turn them on again is
// stored in m_crtcs, and m_shrunk tells whether the server took the size.
ShrunkScreen::ShrunkScreen(x11::Connection &conn, QSize size) : m_conn(conn)
{
    xcb_connection_t *c = conn.get();
    const xcb_screen_t *screen = conn.screen();
    m_original = QSize(screen->width_in_pixels, screen->height_in_pixels);
    m_originalMm = QSize(screen->width_in_millimeters, screen->height_in_millimeters);
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, conn.root()), nullptr));
    if (!version || !resources)
        return;
    const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        // No mode means the CRTC is off already. Leaving it out keeps the destructor from touching
        // it.
        if (!info || info->mode == XCB_NONE)
            continue;
        const xcb_randr_output_t *outputs = xcb_randr_get_crtc_info_outputs(info.get());
        // The outputs are copied because the pointer leads into the reply, which does not outlive
        // this round.
        m_crtcs.push_back(Crtc{crtcs[i], info->x, info->y, info->mode, info->rotation,
                               std::vector<uint32_t>(outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get()))});
        Reply<xcb_randr_set_crtc_config_reply_t> off(xcb_randr_set_crtc_config_reply(
            c, xcb_randr_set_crtc_config(c, crtcs[i], XCB_CURRENT_TIME, resources->config_timestamp, 0, 0, XCB_NONE,
                                         XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
            nullptr));
    }
    // Scales the millimetres along with the pixels, so the density stays about the same: 508 mm
    // for 1920 pixels becomes 508 * 960 / 1920 = 254 mm for 960 pixels.
    const uint32_t mmW = uint32_t(m_originalMm.width() * size.width() / std::max(1, m_original.width()));
    const uint32_t mmH = uint32_t(m_originalMm.height() * size.height() / std::max(1, m_original.height()));
    // xcb_request_check() waits for the outcome and returns null on success; an error belongs to
    // the caller and has to be freed.
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_randr_set_screen_size_checked(c, conn.root(), uint16_t(size.width()), uint16_t(size.height()), mmW, mmH));
    m_shrunk = error == nullptr;
    std::free(error);
}

// Undoes the constructor in the opposite order: the screen must be large again before the CRTCs
// fit into it. It does so even if the new size was refused, since the CRTCs were turned off before
// that was known.
ShrunkScreen::~ShrunkScreen()
{
    xcb_connection_t *c = m_conn.get();
    std::free(xcb_request_check(c, xcb_randr_set_screen_size_checked(
                                       c, m_conn.root(), uint16_t(m_original.width()), uint16_t(m_original.height()),
                                       uint32_t(m_originalMm.width()), uint32_t(m_originalMm.height()))));
    // Asked for again because a CRTC change has to carry the current configuration time; the
    // server refuses an outdated one.
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, m_conn.root()), nullptr));
    if (!resources)
        return;
    for (const Crtc &crtc : m_crtcs) {
        Reply<xcb_randr_set_crtc_config_reply_t> on(xcb_randr_set_crtc_config_reply(
            c, xcb_randr_set_crtc_config(c, crtc.id, XCB_CURRENT_TIME, resources->config_timestamp, crtc.x, crtc.y,
                                         crtc.mode, crtc.rotation, uint32_t(crtc.outputs.size()), crtc.outputs.data()),
            nullptr));
    }
}

void settle(x11::Connection &conn)
{
    conn.sync();
}

// Also true when the pointer is over a child of the window, since the walk meets the window on the
// way down. It is false when another top-level window covers it at that point.
bool pointerIsOver(x11::Connection &conn, xcb_window_t window)
{
    // The answer names the child of the asked window that holds the pointer: walk down
    // from the root until the deepest window, passing through any frames.
    xcb_window_t at = conn.screen()->root;
    for (int depth = 0; depth < 16 && at != XCB_WINDOW_NONE; ++depth) {
        if (at == window)
            return true;
        xcb_query_pointer_reply_t *reply =
            xcb_query_pointer_reply(conn.get(), xcb_query_pointer(conn.get(), at), nullptr);
        if (!reply)
            return false;
        // Becomes none when no child holds the pointer, which ends the loop.
        at = reply->child;
        std::free(reply);
    }
    return false;
}

// Viewable means that the window and all its ancestors are mapped, so a framed window counts only
// once its frame is shown. The state is read before the deadline is looked at, so even a timeout
// of 0 checks once. A window that no longer exists ends the wait at once.
bool waitUntilViewable(x11::Connection &conn, xcb_window_t window, int timeoutMs)
{
    xcb_connection_t *c = conn.get();
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            return true;
        if (!attributes || deadline.hasExpired())
            return false;
        // Keeps Qt's own events moving while this blocks, so windows of this process can make
        // progress too.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The focus can be on an untitled inner window, so this climbs through the parents until one has a
// title. The result is empty when nothing has the focus, when it follows the pointer, or when the
// root is reached first.
QString keyboardFocusTitle(x11::Connection &conn)
{
    xcb_connection_t *c = conn.get();
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus)
        return {};
    xcb_window_t window = focus->focus;
    while (window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != conn.root()) {
        if (const std::optional<x11::WindowInfo> info = x11::describeWindow(conn, window); info && !info->title.isEmpty())
            return info->title;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return {};
        window = tree->parent;
    }
    return {};
}

// Defines one RandR monitor for each entry, which needs RandR 1.5, and makes the first one
// primary. It stops at the first refusal, and the monitors defined up to then stay in place.
bool setMonitors(x11::Connection &conn, const QList<MonitorSpec> &monitors)
{
    xcb_connection_t *c = conn.get();
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5))
        return false;
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, conn.root()), nullptr));
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources.get()) < 1)
        return false;
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources.get())[0];
    const xcb_screen_t *screen = conn.screen();
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const MonitorSpec &spec = monitors.at(i);
        const QByteArray name = spec.name.toLatin1();
        // A monitor's name is an atom; the 0 makes the server create it if it does not exist yet.
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
        if (!atom)
            return false;
        // The request is put together here: libxcb's own serialiser of it sends a length
        // the server refuses, and the connection closes.
        struct Header
        {
            // The first three fields stay zero here, because libxcb fills them in when it sends
            // the request.
            uint8_t major = 0;
            uint8_t minor = 0;
            uint16_t length = 0;
            uint32_t window = 0;
        } header;
        header.window = conn.root();
        xcb_randr_monitor_info_t info{};
        info.name = atom->atom;
        info.primary = i == 0;
        info.automatic = 0;
        // Only the first monitor gets the real output. The server takes an output away from the
        // monitor that had it, so naming it again would undo the first one.
        info.nOutput = i == 0 ? 1 : 0;
        info.x = int16_t(spec.geometry.x());
        info.y = int16_t(spec.geometry.y());
        info.width = uint16_t(spec.geometry.width());
        info.height = uint16_t(spec.geometry.height());
        info.width_in_millimeters =
            uint32_t(screen->width_in_millimeters * spec.geometry.width() / std::max<int>(1, screen->width_in_pixels));
        info.height_in_millimeters = uint32_t(screen->height_in_millimeters * spec.geometry.height()
                                              / std::max<int>(1, screen->height_in_pixels));
        xcb_randr_output_t outputs[1] = {output};
        // libxcb uses the entries just before the ones it is given, so the first two stay empty
        // and parts + 2 is passed on.
        iovec parts[5] = {};
        parts[2].iov_base = &header;
        parts[2].iov_len = sizeof header;
        parts[3].iov_base = &info;
        parts[3].iov_len = sizeof info;
        parts[4].iov_base = outputs;
        // Zero for all but the first monitor, so no output follows their data.
        parts[4].iov_len = info.nOutput * sizeof(xcb_randr_output_t);
        xcb_protocol_request_t request{};
        request.count = 3;
        request.ext = &xcb_randr_id;
        request.opcode = XCB_RANDR_SET_MONITOR;
        request.isvoid = 1;
        xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
        xcb_generic_error_t *error = xcb_request_check(c, cookie);
        const bool refused = error != nullptr;
        std::free(error);
        // The connection is tested too, since a closed one may leave no error to read.
        if (refused || xcb_connection_has_error(c))
            return false;
    }
    return true;
}

} // namespace kinora::testkit
