/*
 * Captures a rectangle of the X root window at a fixed frame rate on its own thread and hands each
 * frame to a sink. create checks the request and the server and prepares the buffers; start
 * launches run, which on each tick leases a buffer, reads the pixels, covers hidden windows, draws
 * the cursor and passes the frame on. stop records when it was asked, so that run counts missed
 * ticks only up to that moment. The sink and the stopped callback are both called on the capture
 * thread.
 */
#include "platform/x11/X11CaptureStream.h"

#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Underlay.h"
#include "platform/x11/X11WindowImages.h"

#include <xcb/shm.h>

#include <algorithm>
#include <ctime>

namespace kinora::x11 {

Result<std::unique_ptr<ScreenCaptureStream>> ScreenCaptureStream::create(Config config, Sink sink, Stopped stopped)
{
    // The lower limit on the rate also keeps run from dividing by zero; the upper one gives a tick
    // of at least one millisecond.
    if (config.rect.isEmpty() || config.fps < 1 || config.fps > 1000 || config.buffers < 1)
        return Err(QStringLiteral("The capture needs a rectangle, a frame rate and buffers."));
    auto conn = Connection::open(config.displayName);
    if (!conn)
        return Err(conn.error());
    const xcb_setup_t *setup = xcb_get_setup((*conn)->get());
    // Pixels are handled as native 32-bit words when the cursor is blended, so the server has to
    // store them in our byte order.
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
        != (QSysInfo::ByteOrder == QSysInfo::LittleEndian))
        return Err(QStringLiteral("The X server's byte order differs from ours."));
    // The code that follows assumes four bytes per pixel.
    if ((*conn)->screen()->root_depth != 24 && (*conn)->screen()->root_depth != 32)
        return Err(QStringLiteral("Only 24-bit X screens can be captured."));
    const QRect screen(0, 0, (*conn)->screen()->width_in_pixels, (*conn)->screen()->height_in_pixels);
    // The X server refuses to read an area reaching beyond the root window, so every frame would
    // fail.
    if (!screen.contains(config.rect))
        return Err(QStringLiteral("The capture rectangle lies outside the screen."));

    std::unique_ptr<ScreenCaptureStream> stream(
        new ScreenCaptureStream(std::move(config), std::move(sink), std::move(stopped)));
    stream->m_conn = *conn;
    // Widened before multiplying, so the product is computed in size_t; 1920 by 1080 needs
    // 8,294,400 bytes.
    const size_t frameBytes = size_t(stream->m_config.rect.width()) * stream->m_config.rect.height() * 4;
    auto pool = FramePool::create(stream->m_conn, frameBytes, stream->m_config.buffers);
    if (!pool)
        return Err(pool.error());
    stream->m_pool = *pool;
    if (stream->m_config.drawCursor) {
        // Without the extension the capture goes on without a cursor rather than failing.
        if (auto ok = initFixes(*stream->m_conn); !ok)
            stream->m_config.drawCursor = false;
    }
    if (!stream->m_config.hidden.empty()) {
        // Without Composite the hidden windows are painted with the background only.
        if (auto redirect = CompositeRedirect::create(stream->m_conn))
            stream->m_redirect = std::move(*redirect);
    }
    return stream;
}

ScreenCaptureStream::ScreenCaptureStream(Config config, Sink sink, Stopped stopped)
    : m_config(std::move(config)), m_sink(std::move(sink)), m_stopped(std::move(stopped))
{
}

ScreenCaptureStream::~ScreenCaptureStream()
{
    stop();
}

void ScreenCaptureStream::start()
{
    // A second start does nothing until stop has joined the earlier thread, even if that thread
    // has already ended by itself.
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_stopAskedNanos = 0;
    m_thread = std::thread([this] { run(); });
}

void ScreenCaptureStream::stop()
{
    if (!m_stop.load()) {
        // The time is stored before the flag because askedToStopAt reads them the other way round:
        // whoever sees the flag also finds a valid time.
        m_stopAskedNanos.store(monotonicNanos());
        m_stop.store(true);
    }
    // Also joins a thread that ended by itself. The sink and the stopped callback must not call
    // stop, since the thread would then be joining itself.
    if (m_thread.joinable())
        m_thread.join();
}

CaptureStats ScreenCaptureStream::stats() const
{
    // The counters are read one by one while the thread may be running, so the figures can come
    // from neighbouring ticks.
    CaptureStats s;
    s.captured = m_captured;
    s.dropped = m_dropped;
    s.missedTicks = m_missed;
    s.failed = m_failed;
    s.cpuNanos = m_cpuNanos;
    s.patchedPixels = m_patched;
    s.longestReadNanos = m_longestRead;
    return s;
}

bool ScreenCaptureStream::readFrame(uint8_t *dst, int slot)
{
    const QRect &r = m_config.rect;
    xcb_connection_t *c = m_conn->get();
    // With shared memory the server writes straight into the slot and dst is not used; the reply
    // only tells that the pixels are complete.
    if (m_pool->isShared()) {
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, m_conn->root(), static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                              static_cast<uint16_t>(r.width()), static_cast<uint16_t>(r.height()), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, m_pool->segment(),
                              static_cast<uint32_t>(m_pool->slotOffset(slot))),
            nullptr));
        return reply != nullptr;
    }
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_conn->root(), static_cast<int16_t>(r.x()),
                      static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                      static_cast<uint16_t>(r.height()), ~0u),
        nullptr));
    // A short reply is refused, as the copy below would read past its end.
    if (!reply || xcb_get_image_data_length(reply.get()) < r.width() * r.height() * 4)
        return false;
    std::memcpy(dst, xcb_get_image_data(reply.get()), size_t(r.width()) * r.height() * 4);
    return true;
}

void ScreenCaptureStream::drawCursorInto(uint8_t *frame)
{
    auto cursor = currentCursorImage(*m_conn);
    if (!cursor || cursor->image.isNull())
        return;
    const QRect &r = m_config.rect;
    // The image's top left corner in frame coordinates. A pointer at (500, 300) with hot spot (4,
    // 4) and a capture starting at (100, 100) gives (396, 196). It can be negative near the edges,
    // so the loops run over the part inside the frame, which may be empty.
    const QPoint origin = cursor->position - cursor->hotSpot - r.topLeft();
    const QRect target = QRect(origin, cursor->image.size()).intersected(QRect(QPoint(0, 0), r.size()));
    const int stride = r.width() * 4;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto *src = reinterpret_cast<const uint32_t *>(cursor->image.constScanLine(y - origin.y()));
        auto *dst = reinterpret_cast<uint32_t *>(frame + size_t(y) * stride);
        for (int x = target.left(); x <= target.right(); ++x) {
            const uint32_t s = src[x - origin.x()];
            const uint32_t a = s >> 24;
            if (a == 0)
                continue;
            const uint32_t d = dst[x];
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xff;
                const uint32_t dc = (d >> shift) & 0xff;
                // Cursor colours are already multiplied by their alpha, so only the background is
                // scaled. A source of 64 with alpha 128 over 200 gives 64 + 200 * 127 / 255 = 163.
                out |= std::min<uint32_t>(255, sc + dc * (255 - a) / 255) << shift;
            }
            dst[x] = out | 0xff000000u;
        }
    }
}

std::optional<std::uint64_t> ScreenCaptureStream::askedToStopAt() const
{
    if (!m_stop.load())
        return std::nullopt;
    return m_stopAskedNanos.load();
}

void ScreenCaptureStream::run()
{
    // 60 frames per second give 16,666,666 nanoseconds.
    const std::uint64_t interval = 1'000'000'000ull / std::uint64_t(m_config.fps);
    const std::uint64_t cpuStart = threadCpuNanos();
    std::unique_ptr<UnderlayPatcher> patcher;
    if (!m_config.hidden.empty())
        patcher = std::make_unique<UnderlayPatcher>(*m_conn, m_config.hidden, m_config.rect);

    // The first tick is due at once.
    std::uint64_t deadline = monotonicNanos();
    std::uint64_t sequence = 0;
    // Reads failing one after the other since this time; 0 while they succeed.
    std::uint64_t failingSince = 0;
    QString endedBy;
    while (!m_stop.load(std::memory_order_relaxed)) {
        const timespec until{static_cast<time_t>(deadline / 1'000'000'000ull),
                             static_cast<long>(deadline % 1'000'000'000ull)};
        // A signal can end the sleep early. As the wake-up time is absolute, sleeping again adds
        // no drift.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        // The stop may have been asked for during the sleep.
        if (m_stop.load(std::memory_order_relaxed))
            break;

        const std::uint64_t stamp = monotonicNanos();
        // When every buffer is still in use the tick is dropped, so a slow consumer cannot delay
        // the clock.
        if (auto lease = m_pool->acquire()) {
            uint8_t *pixels = lease->data();
            const bool read = readFrame(pixels, lease->slot());
            m_longestRead = std::max<std::uint64_t>(m_longestRead, monotonicNanos() - stamp);
            if (read) {
                // Patched before the cursor is drawn, or the patch could paint over the cursor.
                if (patcher)
                    m_patched += std::uint64_t(patcher->patch(pixels, m_config.rect.width() * 4));
                if (m_config.drawCursor)
                    drawCursorInto(pixels);
                CapturedFrame frame;
                // The frame owns the buffer from here on; the sink decides how long it stays out
                // of the pool.
                frame.pixels = std::move(*lease);
                frame.width = m_config.rect.width();
                frame.height = m_config.rect.height();
                frame.stride = m_config.rect.width() * 4;
                frame.nanos = stamp;
                // Counts delivered frames only, so dropped ticks leave no gap in the numbers; the
                // gap shows in nanos.
                frame.sequence = sequence++;
                ++m_captured;
                failingSince = 0;
                m_sink(std::move(frame));
            } else {
                ++m_failed;
                // A lost connection ends the capture at once, while other failed reads are
                // tolerated until they have lasted a second without a success in between.
                if (m_conn->hasError()) {
                    endedBy = QStringLiteral("The connection to the X server was lost.");
                    break;
                }
                if (failingSince == 0)
                    failingSince = stamp;
                else if (stamp - failingSince >= 1'000'000'000ull) {
                    endedBy = QStringLiteral("The captured area is no longer on the screen.");
                    break;
                }
            }
        } else {
            ++m_dropped;
        }
        m_cpuNanos = threadCpuNanos() - cpuStart;

        // The next tick on the fixed grid; ticks already past are skipped, not bunched. Those
        // after the stop was asked for are no part of the take.
        deadline += interval;
        const std::uint64_t now = askedToStopAt().value_or(monotonicNanos());
        if (now > deadline) {
            // With a tick of 10 ms, a deadline of 100 and a time of 125, this gives 3: the ticks
            // at 100, 110 and 120 are missed and the next is due at 130.
            const std::uint64_t late = (now - deadline) / interval + 1;
            m_missed += late;
            deadline += late * interval;
        }
    }
    // A thread that was held up past the stop (a busy machine) still owes the ticks that came
    // due before it.
    if (const auto asked = askedToStopAt(); asked && *asked >= deadline)
        m_missed += (*asked - deadline) / interval + 1;
    m_cpuNanos = threadCpuNanos() - cpuStart;
    // endedBy is set only when the loop gave up by itself, so an ordinary stop makes no call.
    if (!endedBy.isEmpty() && m_stopped)
        m_stopped(endedBy);
}

} // namespace kinora::x11
