#pragma once

// Converts decoded frames into JPEG frame files on worker threads, so that decoding never
// waits for scaling and encoding. Internal to frame-set extraction.

#include "media/FrameCache.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/MediaTypes.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kinora::media {

class FrameEncodePool
{
public:
    struct Job
    {
        qint64 index = 0; // zero-based frame index: the file's number is index + 1
        media::Frame frame;
        qint64 bytes = 0; // the decoded picture's buffers; set by submit
    };

    // At most `threads * 2` frames wait, and the frames waiting or being converted hold at
    // most `byteBudget` bytes of decoded pictures (one frame is always let in), so memory
    // does not grow with the frame size.
    FrameEncodePool(FrameCache cache, QString key, int orientation, double longEdge, int threads,
                    qint64 byteBudget);
    ~FrameEncodePool();
    FrameEncodePool(const FrameEncodePool &) = delete;
    FrameEncodePool &operator=(const FrameEncodePool &) = delete;

    // Queues a frame, waiting while the pool is full. False once a worker has failed: the
    // caller stops decoding and collects the error from `finish`.
    bool submit(Job job);
    // Waits until every queued frame is written; the first failure, if any.
    kinora::Status<ExtractError> finish();

private:
    void work();
    kinora::Status<ExtractError> encode(Job &job, struct WorkerState &state) const;
    void stop();

    const FrameCache m_cache;
    const QString m_key;
    const int m_orientation;
    const double m_longEdge;
    const size_t m_capacity;
    const qint64 m_byteBudget;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    qint64 m_bytes = 0; // of the frames queued or being converted
    bool m_closing = false;
    std::optional<ExtractError> m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace kinora::media
