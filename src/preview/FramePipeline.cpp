/*
 * Drives the capture with two counters: pump() advances m_nextPrepared when the page is free, and
 * handOn() serves m_nextHanded once that frame is in m_arrived. The caller's `next` raises the
 * second counter, which lets both move again. Callbacks hold a QPointer and check it first, as
 * they may run after the pipeline is gone.
 */
#include "preview/FramePipeline.h"

#include <QPointer>
#include <QUuid>

namespace kinora::preview {

FramePipeline::FramePipeline(PreviewCapture &capture, QString compositionID, FrameProcessing processing,
                             std::int64_t count, Steps steps, Reuse reuse, QObject *parent)
    : QObject(parent), m_capture(capture), m_compositionID(std::move(compositionID)), m_processing(processing),
      m_count(std::max<std::int64_t>(count, 0)), m_steps(std::move(steps)), m_reuse(reuse),
      m_session(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

void FramePipeline::start()
{
    // With nothing to capture, `finished` is called before start() returns.
    if (m_count == 0)
        return finish(Outcome::completed);
    pump();
}

void FramePipeline::pump()
{
    // While the caller holds frame 0 and frame 1 is under way, 2 - 0 reaches the depth, so frame 2
    // waits until `next` is called.
    if (m_stopped || m_pageBusy || m_nextPrepared >= m_count || m_nextPrepared - m_nextHanded >= depth)
        return;
    if (m_steps.cancelled && m_steps.cancelled())
        return finish(Outcome::cancelled);
    // The counter moves before begin() runs, so a `prepare` that answers at once and leads back
    // here does not start the same frame twice.
    begin(m_nextPrepared++);
}

void FramePipeline::begin(std::int64_t index)
{
    m_pageBusy = true;
    QPointer<FramePipeline> self(this);
    // Shared by the copies of pageFree, which is called at the read-back and again on arrival.
    // Without it the second call would clear m_pageBusy while the page works on the next frame.
    auto readBackTold = std::make_shared<bool>(false);
    const auto pageFree = [self, readBackTold] {
        if (!self || *readBackTold)
            return;
        *readBackTold = true;
        self->m_pageBusy = false;
        self->pump();
    };
    m_steps.prepare(index, [self, index, pageFree] {
        if (!self || self->m_stopped)
            return;
        const std::optional<ReuseAsk> reuse = self->m_reuse == Reuse::unchangedFrames
                                                   ? std::optional<ReuseAsk>(ReuseAsk{self->m_session, index})
                                                   : std::nullopt;
        self->m_capture.capturePageFrameAhead(
            self->m_compositionID, self->m_processing, reuse, pageFree,
            [self, index, pageFree](Result<PageFrame, CaptureError> frame, const CaptureTiming &timing) {
                if (!self || self->m_stopped)
                    return;
                self->m_arrived.emplace(index, Arrived{std::move(frame), timing});
                // A capture that failed before its read-back frees the page only now.
                pageFree();
                self->handOn();
            });
    });
}

void FramePipeline::handOn()
{
    if (m_stopped || m_handing)
        return;
    const auto it = m_arrived.find(m_nextHanded);
    if (it == m_arrived.end())
        return;
    if (m_steps.cancelled && m_steps.cancelled())
        return finish(Outcome::cancelled);
    Arrived arrived = std::move(it->second);
    m_arrived.erase(it);
    // Set before `consume`, which may call `next` before it returns.
    m_handing = true;
    QPointer<FramePipeline> self(this);
    auto told = std::make_shared<bool>(false);
    Result<PageFrame, CaptureError> frame = resolved(m_nextHanded, arrived);
    m_steps.consume(m_nextHanded, std::move(frame), arrived.timing, [self, told] {
        if (!self || *told || self->m_stopped)
            return;
        *told = true;
        self->m_handing = false;
        // Counts the frame just finished: with three frames, the end of index 2 makes this 3 and
        // completes the run.
        if (++self->m_nextHanded == self->m_count)
            return self->finish(Outcome::completed);
        self->pump();
        self->handOn();
    });
}

// The frame a page's answer stands for. Frames come in order, and the page compares each with
// the last one it drew, so an unchanged frame equals the last drawn frame handed on before it.
Result<PageFrame, CaptureError> FramePipeline::resolved(std::int64_t index, Arrived &arrived)
{
    // Must see each frame once and in order. If index 3 was drawn and 4 repeats it, m_lastDrawn
    // stays at 3, so index 5 must name 3 as well.
    if (const auto since = arrived.timing.unchangedSince) {
        if (m_lastDrawn && m_lastDrawn->index == *since)
            return m_lastDrawn->frame;
        return Err(CaptureError{CaptureError::Kind::malformed,
                                QStringLiteral("the page said frame %1 equals frame %2, which it did not draw last")
                                    .arg(index + 1)
                                    .arg(*since + 1)});
    }
    // A failed capture clears the stored frame, so a later claim to equal it is refused.
    if (arrived.frame && m_reuse == Reuse::unchangedFrames)
        m_lastDrawn = Drawn{index, *arrived.frame};
    else
        m_lastDrawn.reset();
    return std::move(arrived.frame);
}

void FramePipeline::finish(Outcome outcome)
{
    if (m_stopped)
        return;
    // Set before `finished` is called, so callbacks that come later find the run over.
    m_stopped = true;
    m_arrived.clear();
    if (m_steps.finished)
        m_steps.finished(outcome);
}

} // namespace kinora::preview
