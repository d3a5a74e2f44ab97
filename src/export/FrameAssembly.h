#pragma once

// The work that turns a captured frame into the frame the writer takes (the page's pixels
// decoded, the snapshot of the page elements laid over them, the web set's alpha matte), done
// on a thread of its own, so that the GUI thread is free to seek, picture and draw the next
// frame meanwhile.

#include "export/ExportFailure.h"
#include "export/FrameComposition.h"
#include "platform/Result.h"
#include "preview/FrameBuffer.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kinora::exporting {

// One frame to assemble; the job owns its pixels.
struct AssemblyJob
{
    std::int64_t frame = 0; // over the whole export, from 0
    // The page's pixels as it sent them; absent when the page had nothing to draw.
    std::optional<preview::PageFrame> page;
    QImage snapshot; // may be null
    QSize outputSize;
    Background background = Background::opaque;
    // The web set: the colour frame above its alpha matte.
    bool stackMatte = false;
    // Keep the colour frame too (the web set's poster is written from it).
    bool keepColour = false;
};

struct AssembledFrame
{
    std::int64_t frame = 0;
    QImage image;  // what the writer takes
    QImage colour; // with keepColour: the colour frame (else null)
    double decode = 0;  // milliseconds spent decoding the page's pixels
    double compose = 0; // and composing (and stacking) the frame
};

struct AssemblyFailure
{
    std::int64_t frame = 0;
    QString step;   // "Couldn't capture frame 3"
    QString detail; // why
    ExportFailureKind kind = ExportFailureKind::frameNotComposed;
};

using Assembled = Result<AssembledFrame, AssemblyFailure>;

// The work of one job, on the calling thread.
Assembled assembleFrame(const AssemblyJob &job);

// Assembles jobs one after another on its own thread and hands each result, in the order the
// jobs came, to `deliver` on this object's thread (through its event loop, never from inside
// submit). stop() drops what is queued and delivers nothing more; the destructor waits for
// the job being assembled, if any.
class FrameAssembly : public QObject
{
public:
    using Delivery = std::function<void(Assembled)>;

    explicit FrameAssembly(Delivery deliver, QObject *parent = nullptr);
    ~FrameAssembly() override;
    FrameAssembly(const FrameAssembly &) = delete;
    FrameAssembly &operator=(const FrameAssembly &) = delete;

    void submit(AssemblyJob job);
    void stop();
    // Jobs submitted whose results have not been delivered.
    std::int64_t underWay() const { return m_submitted - m_delivered; }
    // Jobs assembled so far, delivered or not; any thread may ask.
    std::int64_t assembled() const { return m_assembled.load(); }

private:
    void work();

    Delivery m_deliver;
    std::int64_t m_submitted = 0;
    std::int64_t m_delivered = 0;
    bool m_stopped = false;
    std::atomic<std::int64_t> m_assembled{0};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<AssemblyJob> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace kinora::exporting
