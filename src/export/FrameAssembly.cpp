/*
 * Turns captured frames into finished ones on a single worker thread. Jobs enter a queue guarded
 * by a mutex, work() takes them in order and runs assembleFrame without the lock, and each result
 * returns to the owner's thread as a queued call. The stop flag and the submitted and delivered
 * counts have no lock, so submit, stop and underWay belong on the owner's thread.
 */
#include "export/FrameAssembly.h"

#include "export/ExportPlan.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

namespace kinora::exporting {

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

Assembled assembleFrame(const AssemblyJob &job)
{
    // Frames count from 0 but the text counts from 1: job frame 2 reads "Couldn't capture frame
    // 3".
    const auto failure = [&job](ExportFailureKind kind, const QString &step, const QString &detail) {
        return Err(AssemblyFailure{job.frame, step.arg(job.frame + 1), detail, kind});
    };
    AssembledFrame out;
    out.frame = job.frame;
    QElapsedTimer clock;
    clock.start();
    std::optional<preview::FrameBuffer> page;
    // No page is a valid job and leaves the page layer out; a page that cannot be decoded fails
    // the frame.
    if (job.page) {
        auto decoded = preview::frameFromPage(*job.page);
        if (!decoded)
            return failure(ExportFailureKind::frameNotCaptured, QStringLiteral("Couldn't capture frame %1"),
                           decoded.error().detail);
        page = std::move(*decoded);
    }
    out.decode = msSince(clock);
    clock.restart();
    CompositionInput input;
    if (page)
        input.pageImage = page->view();
    input.snapshot = job.snapshot;
    input.outputSize = job.outputSize;
    input.background = job.background;
    auto colour = composeFrame(input, job.frame);
    if (!colour)
        return failure(ExportFailureKind::frameNotComposed, QStringLiteral("Couldn't compose frame %1"), QStringLiteral("no frame of %1 x %2 could be made")
                                                                        .arg(job.outputSize.width())
                                                                        .arg(job.outputSize.height()));
    if (job.stackMatte) {
        auto stacked = stackWithAlphaMatte(*colour, kStackGap, job.frame);
        if (!stacked)
            return failure(ExportFailureKind::frameNotComposed, QStringLiteral("Couldn't compose frame %1"),
                           QStringLiteral("the alpha matte could not be made"));
        out.image = std::move(*stacked);
    } else {
        out.image = *colour;
    }
    // The move comes after the last use of the colour frame. Without a matte, image and colour
    // share the same pixels, since QImage copies are shared until written to.
    if (job.keepColour)
        out.colour = std::move(*colour);
    out.compose = msSince(clock);
    return out;
}

// The thread member is declared last, so the mutex, the queue and the flags exist before work()
// starts.
FrameAssembly::FrameAssembly(Delivery deliver, QObject *parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_thread([this] { work(); })
{
}

FrameAssembly::~FrameAssembly()
{
    {
        // Set under the lock, so the worker cannot miss the wake-up between testing its condition
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void FrameAssembly::submit(AssemblyJob job)
{
    if (m_stopped)
        return;
    ++m_submitted;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void FrameAssembly::stop()
{
    m_stopped = true;
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void FrameAssembly::work()
{
    for (;;) {
        AssemblyJob job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Closing wins over queued jobs.
            if (m_closing)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Held by pointer because a plain lambda's captured value is const: through the pointer
        // the result can be moved out instead of copied.
        auto result = std::make_shared<Assembled>(assembleFrame(job));
        // The job's pixels go here, not on the owner's thread.
        job = AssemblyJob();
        ++m_assembled;
        // A queued call to this object is dropped with it, so nothing arrives after the end.
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // Tested again at delivery, since a result may already be waiting in the event
                // loop when stop() is called.
                if (m_stopped)
                    return;
                ++m_delivered;
                m_deliver(std::move(*result));
            },
            Qt::QueuedConnection);
    }
}

} // namespace kinora::exporting
