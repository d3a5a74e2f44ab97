/*
 * Turns decoded frames into JPEG files on worker threads fed by one bounded queue. The caller's
 * submit blocks while the queue or its byte budget is full; a worker takes a job, scales it into
 * its own canvas, turns it and writes it. One mutex guards the queue, the byte count, the closing
 * flag and the failure, and one condition variable carries every wake-up. The first failure
 * empties the queue and makes submit return false; finish joins the threads before it reads that
 * failure.
 */
#include "media/FrameEncodePool.h"

#include "media/FrameSelection.h"
#include "platform/MediaConvert.h"

#include <QImage>
#include <QTransform>

namespace kinora::media {

struct WorkerState
{
    std::optional<media::Scaler> scaler;
    QImage canvas; // reused from frame to frame: a fresh 7 MB buffer per frame costs page faults
};

// Four threads give room for 8 waiting frames; a count of zero still gives one worker and room for
// 2.
FrameEncodePool::FrameEncodePool(FrameCache cache, QString key, int orientation, double longEdge, int threads,
                                 qint64 byteBudget)
    : m_cache(std::move(cache)),
      m_key(std::move(key)),
      m_orientation(orientation),
      m_longEdge(longEdge),
      m_capacity(size_t(std::max(2, threads * 2))),
      m_byteBudget(byteBudget)
{
    // Started in the body, once the members the workers read are initialised.
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

FrameEncodePool::~FrameEncodePool()
{
    stop();
}

void FrameEncodePool::stop()
{
    {
        // Set under the lock: a worker between its check and its wait would otherwise miss the
        // wake-up and the join would hang.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
    // Lets the destructor call this again after finish with nothing left to join.
    m_threads.clear();
}

bool FrameEncodePool::submit(Job job)
{
    job.bytes = 0;
    // Counts whole reference-counted buffers, padding included, since that is the memory a waiting
    // frame keeps alive.
    for (const AVBufferRef *buffer : job.frame->buf)
        if (buffer)
            job.bytes += qint64(buffer->size);
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] {
        // With a budget of 100 MB and frames of 40 MB, two get in and the third waits, as it would
        // make 120. A 150 MB frame gets in once the count is back at zero, or it would wait
        // forever.
        return m_failure || (m_queue.size() < m_capacity && (m_bytes == 0 || m_bytes + job.bytes <= m_byteBudget));
    });
    if (m_failure)
        return false;
    m_bytes += job.bytes;
    m_queue.push_back(std::move(job));
    lock.unlock();
    // Submitter and workers wait on the same variable, so waking a single thread could pick the
    // wrong one.
    m_wake.notify_all();
    return true;
}

kinora::Status<ExtractError> FrameEncodePool::finish()
{
    stop();
    if (m_failure)
        return Err(*m_failure);
    return Done{};
}

void FrameEncodePool::work()
{
    // Owned by this thread, so encode needs no lock for the scaler or the canvas.
    WorkerState state;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || m_failure || !m_queue.empty(); });
            if (m_failure)
                return;
            if (m_queue.empty())
                return; // closing and drained
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_wake.notify_all(); // room in the queue
        auto done = encode(job, state);
        {
            // The bytes stay counted through the conversion, not just until the job leaves the
            // queue.
            std::lock_guard lock(m_mutex);
            m_bytes -= job.bytes;
        }
        m_wake.notify_all(); // room in the budget
        if (!done) {
            {
                std::lock_guard lock(m_mutex);
                if (!m_failure)
                    m_failure = done.error();
                m_queue.clear();
            }
            m_wake.notify_all();
            return;
        }
    }
}

kinora::Status<ExtractError> FrameEncodePool::encode(Job &job, WorkerState &state) const
{
    const AVFrame *frame = job.frame.get();
    const media::PictureFormat source = media::pictureFormatOf(frame);
    // This is the size before turning: 4000x3000 with orientation 6 and a long edge of 2000 gives
    // 2000x1500 here and a 1500x2000 file.
    const QSize scaled = scaledSize(QSize(frame->width, frame->height), m_orientation, m_longEdge);
    const media::PictureFormat target{scaled.width(), scaled.height(), AV_PIX_FMT_BGRA, AVCOL_SPC_BT709,
                                      AVCOL_RANGE_JPEG};
    // Built again only when the size or format of the frames changes.
    if (!state.scaler || state.scaler->source() != source || state.scaler->target() != target) {
        auto scaler = media::Scaler::create(source, target, media::Scaler::Filter::fastBilinear);
        if (!scaler)
            return Err(ExtractError{ExtractError::Kind::writeFailed, scaler.error().message});
        state.scaler.emplace(std::move(scaler).value());
    }

    // BGRA bytes are QImage's RGB32 on little-endian machines; the fastest path of both libraries.
    if (state.canvas.size() != scaled)
        state.canvas = QImage(scaled, QImage::Format_RGB32);
    QImage &image = state.canvas;
    if (image.isNull())
        return Err(ExtractError{ExtractError::Kind::writeFailed, QStringLiteral("out of memory for a frame")});
    // BGRA is packed, so a single plane is filled.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (auto done = state.scaler->scale(frame, planes, strides); !done)
        return Err(ExtractError{ExtractError::Kind::writeFailed, done.error().message});
    job.frame.unref(); // the decoder's buffer goes back to its pool at once

    const QString path = m_cache.path(FrameCache::frameFileName(m_key, job.index));
    // Turning makes a new image, so the canvas keeps its unturned size for the next frame.
    switch (m_orientation) {
    case 6:
        return ScreenFrameExtractor::writeJPEG(image.transformed(QTransform().rotate(90)), path,
                                               ScreenFrameExtractor::kJpegQuality);
    case 8:
        return ScreenFrameExtractor::writeJPEG(image.transformed(QTransform().rotate(270)), path,
                                               ScreenFrameExtractor::kJpegQuality);
    case 3:
        return ScreenFrameExtractor::writeJPEG(image.mirrored(true, true), path, ScreenFrameExtractor::kJpegQuality);
    default:
        return ScreenFrameExtractor::writeJPEG(image, path, ScreenFrameExtractor::kJpegQuality);
    }
}

} // namespace kinora::media
