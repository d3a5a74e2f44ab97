#include "capture/CursorTrackRecorder.h"

#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11Windows.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace kinora::capture {

CursorTrackRecorder::CursorTrackRecorder(CursorSpace::Kind space, QByteArray displayName)
    : m_space(std::move(space)), m_displayName(std::move(displayName))
{
}

CursorTrackRecorder::~CursorTrackRecorder()
{
    stop();
}

kinora::Status<QString> CursorTrackRecorder::start()
{
    if (m_thread.joinable() || m_finished)
        return Err(QStringLiteral("The cursor recorder runs once."));
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return Err(QStringLiteral("Couldn't create the cursor recorder's wake-up."));
    auto opened = x11::Connection::open(m_displayName);
    if (!opened) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
        return Err(opened.error());
    }
    m_conn = *opened;
    // Selected before start returns, so that no press right after it is missed.
    if (auto buttons = x11::RawButtonEvents::select(*m_conn))
        m_buttons = *buttons;
    m_hasCursorImages = x11::initFixes(*m_conn).ok();
    // The resting position is read before start returns too: a move right after it then
    // still has the place it started from, however late the sampling thread first runs.
    if (const auto pointer = x11::queryPointer(*m_conn))
        m_records.addPointer(monotonicNanos(), QPointF(pointer->position), windowFrame());
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return Done{};
}

void CursorTrackRecorder::stop()
{
    m_stop = true;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    m_conn.reset();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

std::optional<media::CursorTrack> CursorTrackRecorder::finish(std::uint64_t firstFrameNanos)
{
    stop();
    m_finished = true;
    return buildCursorTrack(m_records, m_space, firstFrameNanos);
}

std::optional<QRectF> CursorTrackRecorder::windowFrame() const
{
    const auto *window = std::get_if<CursorSpace::Window>(&m_space);
    if (!window)
        return std::nullopt;
    if (auto info = x11::describeWindow(*m_conn, window->windowId))
        return QRectF(info->frameGeometry);
    return window->initialFrame;
}

void CursorTrackRecorder::run()
{
    x11::Connection &conn = *m_conn;
    auto &buttons = m_buttons;
    const bool hasCursorImages = m_hasCursorImages;

    auto drainEvents = [&](bool queuedOnly) {
        for (;;) {
            x11::Reply<xcb_generic_event_t> event(queuedOnly ? xcb_poll_for_queued_event(conn.get())
                                                             : xcb_poll_for_event(conn.get()));
            if (!event)
                return;
            if (!buttons)
                continue;
            buttons->follow(conn, event.get());
            if (auto t = buttons->decode(event.get()))
                m_records.addButton(monotonicNanos(), t->button, t->down);
        }
    };

    struct Reading
    {
        QPointF position;
        std::uint64_t nanos = 0;
        std::uint64_t uncertaintyNanos = 0;
    };
    // The server read the pointer somewhere between request and reply: the reading is
    // stamped in the middle. A reply long in coming (a busy machine held up the server or
    // this thread) leaves that moment unsure, so the pointer is read again at once and the
    // reading with the shortest round trip is kept.
    auto readPointer = [&]() -> std::optional<Reading> {
        std::optional<Reading> best;
        std::uint64_t roundTrip = 0;
        for (int attempt = 0; attempt < kPointerReadAttempts; ++attempt) {
            const std::uint64_t asked = monotonicNanos();
            const auto pointer = x11::queryPointer(conn);
            const std::uint64_t replied = monotonicNanos();
            if (!pointer)
                break;
            if (!best || replied - asked < roundTrip) {
                roundTrip = replied - asked;
                best = Reading{QPointF(pointer->position), asked + roundTrip / 2, roundTrip / 2};
            }
            if (roundTrip <= kPromptReplyNanos)
                break;
        }
        return best;
    };

    quint32 lastSerial = 0;
    bool haveSerial = false;
    QString lastShapeId;
    std::uint64_t nextSample = monotonicNanos();
    std::uint64_t nextShape = nextSample + kShapeIntervalNanos;

    while (!m_stop.load(std::memory_order_relaxed)) {
        const std::uint64_t now = monotonicNanos();
        const std::uint64_t due = std::min(nextSample, nextShape);
        if (now < due) {
            pollfd fds[2] = {{conn.fileDescriptor(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            // Rounded up so that the loop wakes at or just after the deadline.
            const int timeoutMs = int((due - now + 999'999) / 1'000'000);
            ::poll(fds, 2, timeoutMs);
            drainEvents(false);
            if (conn.hasError())
                return;
            continue;
        }

        if (now >= nextSample) {
            if (const auto reading = readPointer()) {
                m_records.addPointer(reading->nanos, reading->position, windowFrame(), reading->uncertaintyNanos);
                m_pointerReadings.fetch_add(1, std::memory_order_release);
            }
            drainEvents(true);   // events read while waiting for the reply
            nextSample += CursorRecords::kSampleIntervalNanos;
            if (nextSample <= now)   // late: skip to the grid ahead instead of bunching
                nextSample += ((now - nextSample) / CursorRecords::kSampleIntervalNanos + 1)
                    * CursorRecords::kSampleIntervalNanos;
        }
        if (now >= nextShape) {
            if (hasCursorImages) {
                auto cursor = x11::currentCursorImage(conn);
                // The serial changes with every new cursor image; an unchanged one needs
                // no hashing.
                if (cursor && !cursor->image.isNull() && (!haveSerial || cursor->serial != lastSerial)) {
                    lastSerial = cursor->serial;
                    haveSerial = true;
                    const QString id = cursorImageId(cursor->image);
                    if (id != lastShapeId) {
                        lastShapeId = id;
                        std::optional<CursorRecords::Image> image;
                        if (m_records.images.find(id) == m_records.images.end())
                            image = cursorImageRecord(cursor->image, cursor->hotSpot);
                        m_records.addShape(now, id, std::move(image));
                    }
                }
                drainEvents(true);
            }
            nextShape += kShapeIntervalNanos;
            if (nextShape <= now)
                nextShape = now + kShapeIntervalNanos;
        }
    }
    // Where the pointer is when the take stops, stored even when it has not moved: a still
    // pointer's track would otherwise end at its last once-a-second sample.
    if (const auto reading = readPointer())
        m_records.addLastPointer(reading->nanos, reading->position, windowFrame(), reading->uncertaintyNanos);
    drainEvents(false);
}

} // namespace kinora::capture
