/*
 * Runs the X11 layer against a live X server: each test puts small windows or synthetic input on
 * the screen through the test kit, then checks what the layer reports or captures. The slots share
 * one connection, opened in initTestCase, and a test opens further connections where it plays a
 * second client or listens for events. Requests on different connections have no order between
 * them, so a test settles or syncs one side before the other relies on it. Capture streams hand
 * frames to a sink on their own thread, hence the mutex around each frame list. Qt Test runs the
 * slots in the order they are declared, and the tests that start a window manager come last.
 */
#include "X11TestKit.h"

#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11CaptureStream.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11WindowImages.h"
#include "platform/x11/X11Windows.h"

#include <QTest>
#include "support/TestMain.h"
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace kinora;
using namespace kinora::testkit;

namespace {

// Reads one pixel of a frame stored as four bytes each in the order blue, green, red, unused; the
// fourth is ignored, so the colour is opaque and compares equal to a plain QColor. With a stride
// of 1280, pixel (160, 120) starts at byte 120 * 1280 + 160 * 4 = 154240. Nothing checks the
// bounds: x and y must lie inside the frame.
QColor pixelAt(const uint8_t *frame, int stride, int x, int y)
{
    // Widened before multiplying, so the offset is not computed in int.
    const uint8_t *p = frame + size_t(y) * stride + size_t(x) * 4;
    return QColor(p[2], p[1], p[0]);
}

} // namespace

class TestX11Layer : public QObject
{
    Q_OBJECT

private:
    // Set once by initTestCase. When that fails, Qt Test runs none of the test slots, so they use
    // it without a null check.
    std::shared_ptr<x11::Connection> m_conn;

    // The position matters as well as the presence: the list runs from the bottom of the stack to
    // the top, so a larger index means further up. A window that is not listed gives -1, which
    // sorts below every real index.
    int indexOf(const std::vector<x11::WindowInfo> &windows, xcb_window_t id)
    {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i].id == id)
                return int(i);
        return -1;
    }

private slots:
    void initTestCase()
    {
        // A failed QVERIFY2 returns from the slot, so the result is dereferenced only when it
        // holds a connection.
        auto conn = x11::Connection::open();
        QVERIFY2(conn.ok(), "needs an X display");
        m_conn = *conn;
    }

    // Expects a server whose first display is 1920x1080 at the origin, and exactly one primary
    // display however many there are.
    void displaysCoverTheScreen()
    {
        auto displays = x11::listDisplays(*m_conn);
        QVERIFY(displays.ok());
        QVERIFY(!displays->empty());
        QCOMPARE(displays->front().geometry, QRect(0, 0, 1920, 1080));
        QCOMPARE(std::count_if(displays->begin(), displays->end(), [](auto &d) { return d.primary; }), 1);
    }

    // With no manager nothing reparents or restacks the windows, so a window is its own frame,
    // keeps the geometry it asked for, and the list order is the server's own stacking order.
    void windowsWithoutManagerFollowStacking()
    {
        QVERIFY(!x11::hasWindowManager(*m_conn));
        TestWindow lower(*m_conn, QRect(10, 20, 200, 100), Qt::red, QStringLiteral("Lower"));
        TestWindow upper(*m_conn, QRect(50, 60, 200, 100), Qt::blue, QStringLiteral("Upper"));
        // Never mapped: it has to be missing from the on-screen list and present in the one that
        // includes off-screen windows.
        TestWindow hidden(*m_conn, QRect(0, 0, 50, 50), Qt::green, QStringLiteral("Hidden"));
        lower.map();
        upper.map();
        settle(*m_conn);

        auto windows = x11::listWindows(*m_conn, x11::WindowScope::onScreenOnly);
        QVERIFY(windows.ok());
        QVERIFY(indexOf(*windows, hidden.id()) < 0);
        const int lo = indexOf(*windows, lower.id());
        const int up = indexOf(*windows, upper.id());
        QVERIFY(lo >= 0 && up >= 0);
        // A new window starts on top of its siblings, so the one created second comes later in the
        // list.
        QVERIFY(lo < up);
        const x11::WindowInfo &info = (*windows)[size_t(lo)];
        QCOMPARE(info.title, QStringLiteral("Lower"));
        QCOMPARE(info.frame, lower.id());
        QCOMPARE(info.frameGeometry, QRect(10, 20, 200, 100));
        // The kit stores this process's id in _NET_WM_PID by default, and that is what the layer
        // should read back.
        QCOMPARE(info.pid, std::optional<qint64>(getpid()));

        // Raising the lower window has to turn the order round, which rules out a list that merely
        // follows creation order.
        lower.raise();
        settle(*m_conn);
        windows = x11::listWindows(*m_conn, x11::WindowScope::onScreenOnly);
        QVERIFY(indexOf(*windows, lower.id()) > indexOf(*windows, upper.id()));

        auto all = x11::listWindows(*m_conn, x11::WindowScope::includeOffScreen);
        QVERIFY(indexOf(*all, hidden.id()) >= 0);
    }

    void pointerAndButtons()
    {
        // Raw events are read on a connection of their own. The selection has to be synced to the
        // server before any button is faked on the other connection, or the first presses could
        // come before it and be lost.
        auto events = x11::Connection::open();
        QVERIFY(events.ok());
        auto buttons = x11::RawButtonEvents::select(**events);
        // The message may be evaluated even when the check passes, so error() is asked for only on
        // failure.
        QVERIFY2(buttons.ok(), qPrintable(buttons.ok() ? QString() : buttons.error()));
        (*events)->sync();

        fakeMotion(*m_conn, QPoint(123, 456));
        auto pointer = x11::queryPointer(*m_conn);
        QVERIFY(pointer.ok());
        QCOMPARE(pointer->position, QPoint(123, 456));

        // Core buttons 1 and 3 are expected as 1 (primary) and 2 (secondary). If the middle button
        // were decoded as well, it would take the third and fourth places in `seen` and the
        // comparison would fail.
        fakeButton(*m_conn, 1, true);
        fakeButton(*m_conn, 1, false);
        fakeButton(*m_conn, 2, true);   // middle: not recorded
        fakeButton(*m_conn, 2, false);
        fakeButton(*m_conn, 3, true);
        fakeButton(*m_conn, 3, false);

        std::vector<std::pair<int, bool>> seen;
        QElapsedTimer timer;
        timer.start();
        // Polls instead of blocking, so that a missing event ends in a failed comparison after
        // three seconds and not in a test that hangs.
        while (seen.size() < 4 && timer.elapsed() < 3000) {
            x11::Reply<xcb_generic_event_t> event(xcb_poll_for_event((*events)->get()));
            if (!event) {
                QThread::msleep(5);
                continue;
            }
            if (auto t = buttons->decode(event.get()))
                seen.emplace_back(t->button, t->down);
        }
        const std::vector<std::pair<int, bool>> expected{{1, true}, {1, false}, {2, true}, {2, false}};
        QCOMPARE(seen, expected);
    }

    // A left-handed user swaps the buttons in the pointer mapping: the physical right button
    // is then the primary one, and is recorded as such.
    void buttonsFollowThePointerMapping()
    {
        auto events = x11::Connection::open();
        QVERIFY(events.ok());
        xcb_connection_t *c = m_conn->get();
        x11::Reply<xcb_get_pointer_mapping_reply_t> original(
            xcb_get_pointer_mapping_reply(c, xcb_get_pointer_mapping(c), nullptr));
        // The swap below touches entries 0 and 2, so the mapping needs at least three.
        QVERIFY(original && original->map_len >= 3);
        std::vector<uint8_t> map(xcb_get_pointer_mapping_map(original.get()),
                                 xcb_get_pointer_mapping_map(original.get()) + original->map_len);
        const std::vector<uint8_t> plain = map;
        // Entry i holds the logical button for physical button i + 1. From 1, 2, 3 the swap makes
        // 3, 2, 1: physical button 3 then acts as logical 1, and physical button 1 as logical 3.
        std::swap(map[0], map[2]);
        // The map has to be as long as the one the server reported. The server may also answer
        // that it is busy, when an affected button is held down, so a reply alone is not enough.
        // Waiting for the reply also means the new mapping is in force before the next button is
        // faked.
        const auto setMapping = [&](const std::vector<uint8_t> &m) {
            x11::Reply<xcb_set_pointer_mapping_reply_t> set(xcb_set_pointer_mapping_reply(
                c, xcb_set_pointer_mapping(c, uint8_t(m.size()), m.data()), nullptr));
            return set && set->status == XCB_MAPPING_STATUS_SUCCESS;
        };

        // Selected while the plain mapping still holds, so the listener has to notice the swap as
        // it happens and cannot simply start out with the right mapping.
        auto buttons = x11::RawButtonEvents::select(**events);
        QVERIFY(buttons.ok());
        (*events)->sync();
        QVERIFY(setMapping(map));
        // Gathers decoded buttons until `count` have come or three seconds have passed; a short
        // result shows up in the comparison.
        const auto collect = [&](std::size_t count) {
            std::vector<std::pair<int, bool>> seen;
            QElapsedTimer timer;
            timer.start();
            while (seen.size() < count && timer.elapsed() < 3000) {
                x11::Reply<xcb_generic_event_t> event(xcb_poll_for_event((*events)->get()));
                if (!event) {
                    QThread::msleep(5);
                    continue;
                }
                // Every event goes to follow() before decode(), so a change of mapping is taken in
                // before the button events queued behind it are decoded.
                buttons->follow(**events, event.get());
                if (auto t = buttons->decode(event.get()))
                    seen.emplace_back(t->button, t->down);
            }
            return seen;
        };
        fakeButton(*m_conn, 3, true);   // the physical right button: primary now
        fakeButton(*m_conn, 3, false);
        fakeButton(*m_conn, 1, true);
        fakeButton(*m_conn, 1, false);
        const std::vector<std::pair<int, bool>> swapped{{1, true}, {1, false}, {2, true}, {2, false}};
        // Only kept here and compared at the end: a failed QCOMPARE returns at once and would
        // leave the server's buttons swapped for the tests that follow.
        const auto seenSwapped = collect(4);

        // Changing the mapping back while listening is followed too.
        QVERIFY(setMapping(plain));
        fakeButton(*m_conn, 1, true);
        fakeButton(*m_conn, 1, false);
        const std::vector<std::pair<int, bool>> restored{{1, true}, {1, false}};
        const auto seenRestored = collect(2);
        QCOMPARE(seenSwapped, swapped);
        QCOMPARE(seenRestored, restored);
    }

    // The root's cursor shows only while the pointer is over no window with a cursor of its own,
    // so this test opens no window.
    void cursorImageFollowsShape()
    {
        auto conn = x11::Connection::open();
        QVERIFY(conn.ok());
        x11::Connection &c = **conn;
        // XFixes expects each client to negotiate its version first, so this new connection does
        // so before it asks for a cursor image.
        QVERIFY(x11::initFixes(c).ok());
        setRootCursorGlyph(c, 68);   // left_ptr
        auto first = x11::currentCursorImage(c);
        QVERIFY2(first.ok(), qPrintable(first.ok() ? QString() : first.error()));
        QVERIFY(!first->image.isNull());
        // The hot spot has to be a pixel of the image, from 0 to width - 1 and 0 to height - 1.
        QVERIFY(QRect(QPoint(0, 0), first->image.size()).contains(first->hotSpot));

        setRootCursorGlyph(c, 152);  // xterm
        auto second = x11::currentCursorImage(c);
        QVERIFY2(second.ok(), qPrintable(second.ok() ? QString() : second.error()));
        QVERIFY(second->serial != first->serial);
        QVERIFY(second->image != first->image);
    }

    // The cover starts 50 pixels right of the target's corner and 20 below it, so it hides 50 to
    // 129 by 20 to 99 of the target's own pixels. The point (5, 5) is in the open and (80, 50) is
    // covered; both must show the target's colour.
    void screenshotShowsCoveredWindow()
    {
        TestWindow target(*m_conn, QRect(100, 100, 200, 150), QColor(200, 30, 30), QStringLiteral("Target"));
        TestWindow cover(*m_conn, QRect(150, 120, 80, 80), QColor(20, 200, 20), QStringLiteral("Cover"));
        target.map();
        cover.map();
        settle(*m_conn);
        // Painted only after the window is mapped, because drawing into an unmapped window is
        // lost.
        target.fillAll();
        settle(*m_conn);

        auto shot = x11::windowScreenshot(*m_conn, target.id());
        QVERIFY2(shot.ok(), qPrintable(shot.ok() ? QString() : shot.error()));
        QCOMPARE(shot->size(), QSize(200, 150));
        QCOMPARE(QColor(shot->pixel(5, 5)), QColor(200, 30, 30));
        // Where the other window lies on screen, the shot still has the target's pixels.
        QCOMPARE(QColor(shot->pixel(80, 50)), QColor(200, 30, 30));
    }

    // Only the inner rectangle, 10 to 109 by 10 to 89, is painted opaque. The point (2, 2) is in
    // the margin and must stay fully transparent, while (50, 50) is inside. At alpha 255
    // premultiplied and plain colours are the same, so the blue value can be compared exactly.
    void screenshotKeepsAlpha()
    {
        TestWindow glass(*m_conn, QRect(400, 100, 120, 100), QColor(0, 0, 0, 0), QStringLiteral("Glass"),
                         TestWindow::Visual::withAlpha);
        glass.map();
        settle(*m_conn);
        glass.fill(QRect(10, 10, 100, 80), QColor(10, 20, 250, 255));
        settle(*m_conn);
        auto shot = x11::windowScreenshot(*m_conn, glass.id());
        QVERIFY(shot.ok());
        QVERIFY(shot->hasAlphaChannel());
        QCOMPARE(qAlpha(shot->pixel(2, 2)), 0);
        QCOMPARE(qAlpha(shot->pixel(50, 50)), 255);
        QCOMPARE(qBlue(shot->pixel(50, 50)), 250);
    }

    void streamDeliversTimedFrames()
    {
        TestWindow window(*m_conn, QRect(0, 0, 320, 240), QColor(10, 120, 240), QStringLiteral("Stream"));
        window.map();
        settle(*m_conn);
        window.fillAll();
        settle(*m_conn);

        std::mutex lock;
        std::vector<x11::CapturedFrame> frames;
        x11::ScreenCaptureStream::Config config;
        config.rect = QRect(0, 0, 320, 240);
        config.fps = 50;
        // The test keeps every frame, and with it the frame's buffer, so the pool is well above
        // the 20 frames waited for.
        config.buffers = 64;
        auto stream = x11::ScreenCaptureStream::create(config, [&](x11::CapturedFrame &&frame) {
            std::lock_guard guard(lock);
            frames.push_back(std::move(frame));
        });
        QVERIFY(stream.ok());
        // Polled from the test thread while the sink may be appending, so it takes the same lock.
        const auto frameCount = [&] {
            std::lock_guard guard(lock);
            return frames.size();
        };
        const std::uint64_t before = monotonicNanos();
        (*stream)->start();
        QTRY_VERIFY_WITH_TIMEOUT(frameCount() >= 20, 10000);
        (*stream)->stop();
        // From here `frames` is read without the lock, which relies on stop() returning only after
        // the sink has had its last frame.
        const std::uint64_t after = monotonicNanos();

        // Every tick of the 20 ms grid either gave a frame or was counted as missed: at least
        // the ticks from the first frame to the last one, give or take one, and no more than
        // fit between starting and having stopped. Ticks after the last frame may not have
        // been reached when the stop came: on a busy machine the capture thread can be a few
        // ticks behind the clock. The bounds come from the times measured here.
        const auto stats = (*stream)->stats();
        const auto ticks = frames.size() + stats.missedTicks + stats.dropped;
        constexpr double interval = 20'000'000.0;
        // If the first and last frames are 400 ms apart, and 440 ms pass between starting and
        // having stopped, the bounds are floor(400 / 20) = 20 and ceil(440 / 20) + 1 = 23 ticks.
        const double atLeast = std::floor(double(frames.back().nanos - frames.front().nanos) / interval);
        const double atMost = std::ceil(double(after - before) / interval) + 1;
        QVERIFY2(double(ticks) >= atLeast && double(ticks) <= atMost,
                 qPrintable(QStringLiteral("%1 ticks, expected %2...%3").arg(ticks).arg(atLeast).arg(atMost)));
        QVERIFY(frames.front().nanos >= before && frames.back().nanos <= after);
        // Delivery has to be in order: timestamps strictly rise, and the sequence number goes up
        // by one from each delivered frame to the next.
        for (size_t i = 1; i < frames.size(); ++i) {
            QVERIFY(frames[i].nanos > frames[i - 1].nanos);
            QCOMPARE(frames[i].sequence, frames[i - 1].sequence + 1);
        }
        const auto &f = frames.back();
        QCOMPARE(pixelAt(f.pixels.data(), f.stride, 160, 120), QColor(10, 120, 240));
    }

    // Each frame kept by the sink holds one of the three buffers, so exactly three ticks can be
    // captured. The later ones must count as dropped, not as failed, and must not stall the
    // thread: twelve drops at 100 frames a second show that it went on ticking.
    void fullPoolDropsInsteadOfWaiting()
    {
        std::vector<x11::CapturedFrame> held;
        std::mutex lock;
        x11::ScreenCaptureStream::Config config;
        config.rect = QRect(0, 0, 64, 64);
        config.fps = 100;
        config.buffers = 3;
        auto stream = x11::ScreenCaptureStream::create(config, [&](x11::CapturedFrame &&frame) {
            std::lock_guard guard(lock);
            held.push_back(std::move(frame));   // never released: the consumer is stuck
        });
        QVERIFY(stream.ok());
        (*stream)->start();
        // The stream goes on ticking with every buffer held, dropping the ticks.
        QTRY_VERIFY_WITH_TIMEOUT((*stream)->stats().dropped >= 12, 10000);
        (*stream)->stop();
        const auto stats = (*stream)->stats();
        QCOMPARE(stats.captured, 3u);
        held.clear();
        QCOMPARE(stats.failed, 0u);
    }

    // A capture thread held up across the stop, as a busy machine holds it up (here in its
    // sink): the ticks that came due before the stop count as missed, none that came after it.
    void heldUpThreadAccountsForTheTicksUntilTheStop()
    {
        constexpr std::uint64_t interval = 10'000'000;   // 100 frames a second
        std::mutex lock;
        std::condition_variable wake;
        bool released = false;
        // The test thread reads these times without the lock, so they are atomic; 0 means not
        // reached yet.
        std::atomic<std::uint64_t> firstAt{0};
        std::atomic<std::uint64_t> heldAt{0};
        std::vector<x11::CapturedFrame> frames;
        x11::ScreenCaptureStream::Config config;
        config.rect = QRect(0, 0, 64, 64);
        config.fps = 100;
        config.buffers = 16;
        auto stream = x11::ScreenCaptureStream::create(config, [&](x11::CapturedFrame &&frame) {
            // A unique_lock, because the wait below has to give up the mutex while it sleeps; the
            // test thread needs it to set `released`.
            std::unique_lock guard(lock);
            if (frames.empty())
                firstAt = frame.nanos;
            frames.push_back(std::move(frame));
            // The third frame traps the capture thread here, so the captured count is already 3
            // when the held time begins.
            if (frames.size() == 3) {
                heldAt = monotonicNanos();
                wake.wait(guard, [&] { return released; });
            }
        });
        QVERIFY(stream.ok());
        (*stream)->start();
        QTRY_VERIFY_WITH_TIMEOUT(heldAt != 0, 10000);
        // Twenty ticks come due while the thread is held, then the stop is asked for; the thread
        // goes on only sixty ticks after that.
        QTRY_VERIFY_WITH_TIMEOUT(monotonicNanos() >= heldAt + 20 * interval, 10000);
        std::atomic<std::uint64_t> stopAskedAt{0};
        // Stopped from a thread of its own: stop() may have to wait for the held sink, and the
        // test thread is the one that lets it go.
        std::thread stopper([&] {
            stopAskedAt = monotonicNanos();
            (*stream)->stop();
        });
        QTRY_VERIFY_WITH_TIMEOUT(stopAskedAt != 0 && monotonicNanos() >= stopAskedAt + 60 * interval, 10000);
        {
            // Changed under the lock, so the change cannot fall between the sink's check of the
            // predicate and its going to sleep, which would lose the wake-up.
            std::lock_guard guard(lock);
            released = true;
        }
        wake.notify_all();
        // Joined before the statistics are read, so that stop() has returned and the count is
        // final.
        stopper.join();

        const auto stats = (*stream)->stats();
        QCOMPARE(stats.captured, 3u);
        // The ticks due include the one at the first frame, hence the + 1 below: a stop 255 ms
        // after it gives 255 / 10 = 25 whole intervals, and 26 ticks at 0, 10 and so on up to 250
        // ms.
        const auto ticks = stats.captured + stats.dropped + stats.missedTicks;
        // The grid starts at the first frame; the stop came a moment after `stopAskedAt` (a
        // moment far shorter than the sixty ticks the thread was held after it).
        const auto due = (stopAskedAt - firstAt) / interval + 1;
        // The margin of 30 allows for the delay between noting the time and the stop taking
        // effect. It is well below the 60 ticks for which the thread stayed held, so counting
        // ticks up to the release would still fail.
        QVERIFY2(ticks >= due && ticks < due + 30,
                 qPrintable(QStringLiteral("%1 ticks, %2 due before the stop").arg(ticks).arg(due)));
        std::lock_guard guard(lock);
        frames.clear();
    }

    // The hidden panel covers 200 to 299 by 150 to 249, wholly inside the red window, and the blue
    // one overlaps its corner at 280 to 299 by 230 to 249. The captured picture must show red
    // where only the panel lay, yet keep blue at (290, 240), which is inside both. A patched pixel
    // count above zero shows that painting over took place.
    void hiddenWindowsArePaintedOver()
    {
        TestWindow below(*m_conn, QRect(100, 100, 400, 300), QColor(220, 40, 40), QStringLiteral("Below"));
        TestWindow panel(*m_conn, QRect(200, 150, 100, 100), QColor(40, 220, 40), QStringLiteral("Panel"));
        TestWindow onTop(*m_conn, QRect(280, 230, 60, 60), QColor(40, 40, 220), QStringLiteral("OnTop"));
        below.map();
        panel.map();
        onTop.map();
        settle(*m_conn);

        std::mutex lock;
        std::vector<x11::CapturedFrame> frames;
        x11::ScreenCaptureStream::Config config;
        config.rect = QRect(0, 0, 640, 480);
        config.fps = 30;
        config.hidden = {panel.id()};
        auto stream = x11::ScreenCaptureStream::create(config, [&](x11::CapturedFrame &&frame) {
            std::lock_guard guard(lock);
            frames.push_back(std::move(frame));
        });
        QVERIFY(stream.ok());
        // The windows repaint after being redirected, as clients do on Expose.
        settle(*m_conn);
        below.fillAll();
        panel.fillAll();
        onTop.fillAll();
        settle(*m_conn);
        (*stream)->start();
        QTRY_VERIFY_WITH_TIMEOUT((*stream)->stats().captured >= 2, 10000);
        (*stream)->stop();
        QVERIFY(!frames.empty());
        const auto &f = frames.back();
        const int s = f.stride;
        QCOMPARE(pixelAt(f.pixels.data(), s, 250, 200), QColor(220, 40, 40));   // under the panel
        QCOMPARE(pixelAt(f.pixels.data(), s, 150, 120), QColor(220, 40, 40));   // beside it
        QCOMPARE(pixelAt(f.pixels.data(), s, 290, 240), QColor(40, 40, 220));   // above it stays
        QVERIFY((*stream)->stats().patchedPixels > 0);
    }

    // A client that quits leaves openbox's _NET_ACTIVE_WINDOW naming its focused window, and
    // the next client to connect is given the same ids: its first window is "active" by that
    // property before the window manager has even mapped it. Keys typed then reach neither.
    void theKeyboardFocusIsTheServersNotTheActiveWindowProperty()
    {
        WindowManager wm(*m_conn);
        QVERIFY(wm.isRunning());
        // Asks for a single 32-bit item, so a valid value is exactly 4 bytes long; a missing or
        // empty property reads as no window.
        const auto activeWindow = [this]() -> xcb_window_t {
            xcb_connection_t *c = m_conn->get();
            x11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
                c, xcb_get_property(c, 0, m_conn->root(), m_conn->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
                nullptr));
            if (!reply || xcb_get_property_value_length(reply.get()) != 4)
                return XCB_WINDOW_NONE;
            return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        };

        xcb_window_t goneId = XCB_WINDOW_NONE;
        {
            auto quitting = x11::Connection::open();
            QVERIFY(quitting.ok());
            // Declared after the connection and so destroyed before it, as the window keeps a
            // reference to it.
            TestWindow gone(**quitting, QRect(100, 100, 200, 150), Qt::red, QStringLiteral("Gone"));
            gone.map();
            // Both the real focus and the property have to name this window before its client
            // quits, or no stale claim would be left to test.
            QTRY_COMPARE_WITH_TIMEOUT(keyboardFocusTitle(*m_conn), QStringLiteral("Gone"), 10000);
            goneId = gone.id();
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), goneId, 10000);
        } // its client disconnects
        // Waits until the old window is gone, so that its id can afterwards mean only the new one.
        QTRY_VERIFY_WITH_TIMEOUT(!x11::describeWindow(*m_conn, goneId), 10000);

        auto arriving = x11::Connection::open();
        QVERIFY(arriving.ok());
        TestWindow arrived(**arriving, QRect(400, 100, 200, 150), Qt::green, QStringLiteral("Arrived"));
        // This is the premise of the test: without the reused id, the stale property would not
        // name the new window and the checks below would show nothing.
        QCOMPARE(arrived.id(), goneId);
        settle(**arriving);
        QCOMPARE(activeWindow(), goneId); // the stale claim now names the new, unmapped window
        QVERIFY(keyboardFocusTitle(*m_conn) != QStringLiteral("Arrived"));

        const uint32_t keyPresses = XCB_EVENT_MASK_KEY_PRESS;
        // Event masks are kept per client, so the mask is set through the connection that is
        // polled for the key later, and before mapping, so that it is in place when the focus
        // arrives.
        xcb_change_window_attributes((*arriving)->get(), arrived.id(), XCB_CW_EVENT_MASK, &keyPresses);
        arrived.map();
        QTRY_COMPARE_WITH_TIMEOUT(keyboardFocusTitle(*m_conn), QStringLiteral("Arrived"), 10000);
        // With the focus there, a key typed now reaches the window.
        QVERIFY(fakeKeyStroke(*m_conn, 0xff0d));
        bool keySeen = false;
        // Empties the queue on each poll and remembers a key press across polls, since mapping and
        // other events may come first. The 0x7f strips the bit that marks events sent by another
        // client. xcb leaves freeing each event to the caller.
        const auto keyArrived = [&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event((*arriving)->get())) {
                keySeen = keySeen || (event->response_type & 0x7f) == XCB_KEY_PRESS;
                std::free(event);
            }
            return keySeen;
        };
        QTRY_VERIFY_WITH_TIMEOUT(keyArrived(), 10000);
    }

    // Last: the server's cursor state is unreliable for a moment after the manager quits.
    void managedWindowsHaveFrames()
    {
        WindowManager wm(*m_conn);
        QVERIFY(wm.isRunning());
        TestWindow window(*m_conn, QRect(300, 200, 320, 240), Qt::yellow, QStringLiteral("Framed"));
        window.map();
        // The manager takes the window in at its own pace, so this is polled until the window has
        // a frame other than itself and is viewable; either one alone could hold halfway through.
        auto framed = [&] {
            auto info = x11::describeWindow(*m_conn, window.id());
            return info && info->frame != window.id() && info->viewable;
        };
        QTRY_VERIFY_WITH_TIMEOUT(framed(), 5000);
        const auto info = x11::describeWindow(*m_conn, window.id());
        QVERIFY(info.has_value());
        // The frame goes around the client area without shrinking it: the client keeps its
        // 320x240, and the title bar makes the frame taller than 240.
        QCOMPARE(info->clientGeometry.size(), QSize(320, 240));
        QVERIFY(info->frameGeometry.contains(info->clientGeometry));
        QVERIFY(info->frameGeometry.height() > info->clientGeometry.height());   // the title bar

        auto windows = x11::listWindows(*m_conn, x11::WindowScope::onScreenOnly);
        QVERIFY(windows.ok());
        // The list must name the client's window, not the manager's frame around it.
        QVERIFY(indexOf(*windows, window.id()) >= 0);
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
KINORA_TEST_GUILESS_MAIN(TestX11Layer)
#include "tst_x11_layer.moc"
