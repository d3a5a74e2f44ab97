#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <optional>

namespace kinora::capture {

// How far a stopped take's movie is from complete, from the writer's reports of the frames it
// still has to write, and whether it has stopped moving: the processing panel shows the share
// done and offers "Discard" once the writer is stuck. Holds no timers; the clock is injected.
class TakeFinishingWatch
{
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // A writer that has not written a frame for this long is stuck. The writer writes a
    // 1080p frame in well under 0.1 s even on two loaded cores (about 22 frames/s measured at
    // its preset), and draining the encoder and closing the file take about as long a frame;
    // ten seconds without one is a hundred times that, and short enough that a user looking
    // at a bar that no longer moves gets the way out before giving up on the window.
    static constexpr qint64 kStallMs = 10000;

    explicit TakeFinishingWatch(Clock clock);

    // A report of the writer: the frames it still has to write.
    void report(std::uint64_t framesLeft);

    // The share written since the take stopped, 0...1; 0 before the first report.
    double progress() const;
    // No frame written for kStallMs since the first report or the last frame written.
    bool isStalled() const;

private:
    Clock m_clock;
    std::optional<std::uint64_t> m_first;
    std::uint64_t m_left = 0;
    qint64 m_lastMoved = 0;
};

} // namespace kinora::capture
