/*
 * Takes the first count of frames left as the whole job, reports progress against it, and times a
 * stall from the last drop in that count.
 */
#include "capture/TakeFinishing.h"

#include <algorithm>

namespace kinora::capture {

TakeFinishingWatch::TakeFinishingWatch(Clock clock) : m_clock(std::move(clock))
{
}

void TakeFinishingWatch::report(std::uint64_t framesLeft)
{
    const qint64 now = m_clock();
    if (!m_first) {
        m_first = framesLeft;
        m_left = framesLeft;
        m_lastMoved = now;
        return;
    }
    if (framesLeft < m_left)
        m_lastMoved = now;
    m_left = framesLeft;
}

double TakeFinishingWatch::progress() const
{
    if (!m_first)
        return 0.0;
    if (*m_first == 0)
        return 1.0;
    // Capping keeps the unsigned subtraction from wrapping if the count grows: 100 then 120 gives
    // 0, 100 then 25 gives 0.75.
    const std::uint64_t left = std::min(m_left, *m_first);
    return double(*m_first - left) / double(*m_first);
}

bool TakeFinishingWatch::isStalled() const
{
    return m_first && m_clock() - m_lastMoved >= kStallMs;
}

} // namespace kinora::capture
