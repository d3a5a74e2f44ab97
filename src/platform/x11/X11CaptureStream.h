#pragma once

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FramePool.h"

#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kinora::x11 {

class CompositeRedirect;

// One captured frame: BGRX pixels (8 bits each, the X byte undefined) of the stream's
// rectangle, stamped with the monotonic clock at the moment the server was asked for it.
struct CapturedFrame
{
    FrameLease pixels;
    int width = 0;
    int height = 0;
    int stride = 0;            // bytes a row
    std::uint64_t nanos = 0;   // monotonicNanos() when the frame was read
    std::uint64_t sequence = 0;   // counts every captured frame from 0
};

// Counters of a stream, readable while it runs.
struct CaptureStats
{
    std::uint64_t captured = 0;     // frames handed to the sink
    std::uint64_t dropped = 0;      // ticks with no free buffer (the sink was behind)
    std::uint64_t missedTicks = 0;  // ticks up to the stop the capture thread itself was too late for
    std::uint64_t failed = 0;       // ticks whose read failed
    std::uint64_t cpuNanos = 0;     // CPU time of the capture thread
    std::uint64_t patchedPixels = 0;
    // The longest a frame's read took: the server read the screen somewhere within it, after
    // the moment the frame is stamped with.
    std::uint64_t longestReadNanos = 0;
};

// Captures a rectangle of the root window at a fixed rate on its own thread, reading
// each frame with MIT-SHM straight into a buffer of a bounded pool. The thread never
// waits for the consumer: when every buffer is still held, the tick is dropped and
// counted. Windows listed in `hidden` are painted over with what lies beneath them.
class ScreenCaptureStream
{
public:
    struct Config
    {
        QRect rect;                          // root pixels; width and height even for video
        int fps = 60;
        int buffers = 8;                     // bounds the frames waiting in the sink
        bool drawCursor = false;             // paint the pointer's cursor into frames
        std::vector<xcb_window_t> hidden;    // our own windows to leave out
        QByteArray displayName;              // empty: $DISPLAY
    };
    // Called on the capture thread; must only hand the frame on (keep the lease as long
    // as the pixels are needed) and return quickly.
    using Sink = std::function<void(CapturedFrame &&)>;
    // Called once on the capture thread when the stream ends by itself: the connection to
    // the server was lost, or every read failed for a whole second (the rectangle is no
    // longer on the screen after a display change). Not called after `stop`.
    using Stopped = std::function<void(const QString &reason)>;

    static Result<std::unique_ptr<ScreenCaptureStream>> create(Config config, Sink sink, Stopped stopped = {});
    ~ScreenCaptureStream();

    void start();
    // Stops and joins the capture thread; frames already handed on stay valid. The ticks of the
    // clock until this call are all accounted for, none after it.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    CaptureStats stats() const;
    const Config &config() const { return m_config; }

private:
    ScreenCaptureStream(Config config, Sink sink, Stopped stopped);
    void run();
    bool readFrame(uint8_t *dst, int slot);
    void drawCursorInto(uint8_t *frame);
    // When stop was called; nothing while the stream runs.
    std::optional<std::uint64_t> askedToStopAt() const;

    Config m_config;
    Sink m_sink;
    Stopped m_stopped;
    std::shared_ptr<Connection> m_conn;
    std::shared_ptr<FramePool> m_pool;
    std::unique_ptr<CompositeRedirect> m_redirect;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_stopAskedNanos{0};   // when stop was called, once m_stop is set

    std::atomic<std::uint64_t> m_captured{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<std::uint64_t> m_missed{0};
    std::atomic<std::uint64_t> m_failed{0};
    std::atomic<std::uint64_t> m_cpuNanos{0};
    std::atomic<std::uint64_t> m_patched{0};
    std::atomic<std::uint64_t> m_longestRead{0};
};

} // namespace kinora::x11
