#pragma once
// Waiting in the benchmarks: the event loop runs until the awaited callback says it is done
// or the limit passes. Nothing polls and nothing sleeps, so a measured time is the time the
// work took, not the time a poll noticed it.
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace kinora::bench {

class EventWait
{
public:
    EventWait()
    {
        m_limit.setSingleShot(true);
        QObject::connect(&m_limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
    }

    // Called by the awaited callback.
    void finish()
    {
        m_done = true;
        m_loop.quit();
    }

    // True once finish() was called, now or before; false when the limit passed first.
    // The waiter is ready for the next wait afterwards.
    bool wait(std::chrono::milliseconds limit)
    {
        if (!m_done) {
            m_limit.start(limit);
            m_loop.exec();
            m_limit.stop();
        }
        const bool done = m_done;
        m_done = false;
        return done;
    }

private:
    QEventLoop m_loop;
    QTimer m_limit;
    bool m_done = false;
};

} // namespace kinora::bench
