#pragma once

#include "preview/PreviewCapture.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace kinora::preview {

// Frames 0..count-1 of one composition taken in order with the page a frame ahead: once the
// page has read frame N back, it is prepared for frame N+1 (sought, and whatever else the
// caller does first) and draws it while frame N travels here and is handed on. At most two
// frames are under way at once; the caller gets them in order, one at a time, as the page sent
// them (frameFromPage decodes them), so that the caller may decode them off this thread.
//
// A step of the caller that fails calls stop() and reports on its own; nothing is told
// after stop(). Main thread only.
class FramePipeline : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { completed, cancelled };
    // Whether the page may answer that a frame equals the one before instead of drawing it:
    // that frame is then handed on again (`CaptureTiming::unchangedSince` says so).
    enum class Reuse { never, unchangedFrames };

    struct Steps
    {
        // Puts the page at frame `index`, then calls `ready` (once).
        std::function<void(std::int64_t index, std::function<void()> ready)> prepare;
        // Frame `index` as it came; `next` is called (once) when the caller is done with it.
        std::function<void(std::int64_t index, Result<PageFrame, CaptureError> frame, const CaptureTiming &timing,
                           std::function<void()> next)>
            consume;
        // Asked before each preparation and each hand-on; true ends the run as cancelled.
        std::function<bool()> cancelled;
        // Told once at the end, unless stop() came first.
        std::function<void(Outcome)> finished;
    };

    // Frames that may be under way at once: one handed on or travelling, one being drawn.
    static constexpr std::int64_t depth = 2;

    FramePipeline(PreviewCapture &capture, QString compositionID, FrameProcessing processing, std::int64_t count,
                  Steps steps, Reuse reuse = Reuse::never, QObject *parent = nullptr);

    void start();
    void stop() { m_stopped = true; }
    bool isStopped() const { return m_stopped; }

private:
    struct Arrived
    {
        Result<PageFrame, CaptureError> frame;
        CaptureTiming timing;
    };

    void pump();
    void begin(std::int64_t index);
    void handOn();
    void finish(Outcome outcome);
    Result<PageFrame, CaptureError> resolved(std::int64_t index, Arrived &arrived);

    PreviewCapture &m_capture;
    QString m_compositionID;
    FrameProcessing m_processing;
    std::int64_t m_count;
    Steps m_steps;
    std::int64_t m_nextPrepared = 0; // the next frame to prepare
    std::int64_t m_nextHanded = 0;   // the next frame to hand on
    bool m_pageBusy = false;         // a frame is being prepared or drawn
    bool m_handing = false;          // the caller holds a frame
    bool m_stopped = false;
    std::map<std::int64_t, Arrived> m_arrived;
    Reuse m_reuse;
    QString m_session; // names this run's frames to the page
    // The last frame the page drew, as handed on: what a frame it says is unchanged equals.
    struct Drawn
    {
        std::int64_t index = -1;
        PageFrame frame;
    };
    std::optional<Drawn> m_lastDrawn;
};

} // namespace kinora::preview
