#pragma once

#include "capture/CursorTrackRecords.h"
#include "platform/x11/X11Input.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace kinora::capture {

// Watches the pointer during a take: its position 120 times a second, left and right
// button presses and releases anywhere on screen, and the cursor image 15 times a second.
// All of it runs on one thread of its own with its own X connection, so the caller's
// thread is never involved; times come from the monotonic clock when each reading is
// taken (never from the X server's 32-bit millisecond stamps), the clock the capture
// stream stamps its frames with.
//
// Call order: start, stop, then finish at most once (finish also stops).
class CursorTrackRecorder
{
public:
    explicit CursorTrackRecorder(CursorSpace::Kind space, QByteArray displayName = {});
    ~CursorTrackRecorder();
    CursorTrackRecorder(const CursorTrackRecorder &) = delete;
    CursorTrackRecorder &operator=(const CursorTrackRecorder &) = delete;

    static constexpr double kSampleRate = 120;
    static constexpr std::uint64_t kShapeIntervalNanos = 66'666'667;   // 1/15 s
    // A pointer reading whose reply took longer is taken again, this many times in all at most.
    static constexpr std::uint64_t kPromptReplyNanos = 2'000'000;
    static constexpr int kPointerReadAttempts = 3;

    // Fails when the display can't be reached; button events and cursor images that the
    // server does not offer are simply not recorded.
    kinora::Status<QString> start();
    // Ends sampling with one last reading of the pointer; everything read before is kept.
    void stop();
    // The track with times relative to the first frame, as buildCursorTrack makes it.
    std::optional<media::CursorTrack> finish(std::uint64_t firstFrameNanos);

    const CursorSpace::Kind &space() const { return m_space; }
    // How many times the pointer has been read since start; any thread may ask. The readings
    // are taken one after another, so once the count has grown by two since some moment, the
    // later of those readings was asked for after it.
    std::uint64_t pointerReadings() const { return m_pointerReadings.load(std::memory_order_acquire); }

private:
    void run();
    std::optional<QRectF> windowFrame() const;

    CursorSpace::Kind m_space;
    QByteArray m_displayName;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_pointerReadings{0};
    int m_wakeFd = -1;
    std::shared_ptr<x11::Connection> m_conn;
    std::optional<x11::RawButtonEvents> m_buttons;
    bool m_hasCursorImages = false;
    bool m_finished = false;
    // Written only by the sampling thread while it runs; read after it has been joined.
    CursorRecords m_records;
};

} // namespace kinora::capture
