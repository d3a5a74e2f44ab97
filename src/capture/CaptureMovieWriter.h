#pragma once

#include "platform/x11/X11CaptureStream.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kinora::capture {

// Writes captured frames into an HEVC QuickTime movie on a thread of its own. Frames
// are queued by the capture thread without waiting (with a full queue the newest waiting
// frame is replaced and counted as dropped); each frame's presentation time is its capture
// time minus the first frame's, so the movie's timing is the clock's, also when frames
// were dropped.
// A frame that shows the same picture as the one before is not encoded (at least one
// frame a second is, and the take's last frame always is).
class CaptureMovieWriter
{
public:
    struct Config
    {
        QString path;          // an existing, empty file that we may overwrite
        int width = 0;         // even
        int height = 0;        // even
        int fps = 60;          // the nominal rate; the stamps decide the timing
        int queueLimit = 6;    // frames waiting for the encoder
        QString preset = QStringLiteral("ultrafast");
        int crf = 24;
        int encoderThreads = 0;   // 0: the encoder's own choice (one per core)
    };
    struct Stats
    {
        std::uint64_t accepted = 0;
        std::uint64_t dropped = 0;       // given up because the queue was full
        std::uint64_t written = 0;       // frames handed to the encoder
        std::uint64_t muxed = 0;         // of those, written into the file by the encoder
        std::uint64_t unchanged = 0;     // frames left out: the same picture as the one before
        std::uint64_t encoderCpuNanos = 0;
        std::uint64_t convertNanos = 0;   // wall time spent converting pixels
        std::uint64_t encodeNanos = 0;    // wall time spent in the encoder and the file
        int maxQueued = 0;
    };
    // Called on the writer's thread: once when the first frame has gone into the encoder,
    // and once when the movie is complete (with an error message) or has failed.
    struct Callbacks
    {
        std::function<void()> started;
        std::function<void(std::optional<QString> error)> ended;
    };

    static kinora::Result<std::unique_ptr<CaptureMovieWriter>> create(Config config, Callbacks callbacks);
    ~CaptureMovieWriter();

    // Capture thread; never waits. False when a frame was dropped (this one, or the newest
    // waiting one that it replaced).
    bool push(x11::CapturedFrame &&frame);
    // Ends the movie: the queued frames are encoded, the encoder is drained and the file
    // closed; `Callbacks::ended` reports the outcome. Returns at once.
    void finish();
    // Abandons the movie: nothing more is encoded; the file is left incomplete.
    void cancel();
    // Waits for the writer's thread to end.
    void join();

    // The capture time of the movie's first frame; nothing before a frame was accepted.
    std::optional<std::uint64_t> firstFrameNanos() const;
    // The capture time of the newest accepted frame minus the first's, in seconds.
    double recordedSeconds() const;
    // Frames accepted but not yet in the file: waiting in the queue or inside the encoder.
    std::uint64_t framesLeft() const;
    Stats stats() const;

private:
    struct Encoder;
    CaptureMovieWriter(Config config, Callbacks callbacks);
    void run();
    // True when the frame went to the encoder, false when it was left out as unchanged.
    kinora::Result<bool> encode(x11::CapturedFrame &frame, std::uint64_t firstNanos);
    kinora::Status<QString> encodePicture(int64_t pts);
    std::optional<QString> finishMovie();

    Config m_config;
    Callbacks m_callbacks;
    std::unique_ptr<Encoder> m_encoder;
    std::thread m_thread;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<x11::CapturedFrame> m_queue;
    bool m_finishing = false;
    bool m_cancelled = false;
    bool m_failed = false;
    std::atomic<bool> m_abandoned{false}; // read between the packets of the encoder's drain
    std::uint64_t m_taken = 0;  // frames taken from the queue by the writer's thread
    bool m_holding = false;     // the newest unchanged frame waits to be written at the end
    std::optional<std::uint64_t> m_firstNanos;
    std::uint64_t m_lastNanos = 0;
    Stats m_stats;
};

} // namespace kinora::capture
