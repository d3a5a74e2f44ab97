#include "platform/AudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kinora::media {

namespace {

// Stamps are exact to a sample; a stretch shorter than this is no gap.
constexpr double kSlack = 0.001;
// How far a stamp may leap in a song of unknown length: damaged stamps may say anything.
constexpr double kUnknownLengthRoom = 600;

} // namespace

double AudioTimeline::silenceBefore(const AVFrame *f, AVRational timeBase, double origin)
{
    // A block without a stamp of its own (a FLAC parser's guess after damage) follows on.
    std::optional<double> stamp;
    if (f->pts != AV_NOPTS_VALUE)
        stamp = toSeconds(f->pts, timeBase) - origin;
    const double duration = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0.0;
    const bool failed = std::exchange(m_failed, false);

    double gap = 0;
    if (!m_started) {
        m_started = true;
        m_end = m_fromBeginning ? 0.0 : stamp.value_or(0.0);
        m_stampEnd = m_end;
        if (m_fromBeginning && stamp && *stamp > kSlack)
            gap = *stamp;
    } else if (failed || (m_blocks > 1 && stamp && *stamp > m_stampEnd + kSlack)) {
        // A decoder resumes after damage, or a parser skipped what it could not read: the
        // stretch dropped, as the stamps say. The first block may have lost its head to the
        // encoder's delay while keeping its stamp, so the second begins later than it ends.
        if (stamp)
            gap = std::max(0.0, *stamp - m_stampEnd);
        // Stamps of a bare stream count only the blocks read; the bytes skipped tell the time
        // lost when every byte stands for the same time.
        if (m_constantRate && m_bytesPerSecond > 0 && f->pkt_pos >= 0 && m_lastPosition >= 0)
            gap = std::max(gap, double(f->pkt_pos - m_lastPosition) / m_bytesPerSecond - (m_end - m_lastStart));
    } else if (f->pkt_pos > m_lastPosition && m_lastPosition >= 0 && stamp && *stamp > m_lastStamp) {
        // The bytes per second of the song read so far, and whether they stay the same.
        const double rate = double(f->pkt_pos - m_lastPosition) / (*stamp - m_lastStamp);
        if (m_bytesPerSecond == 0)
            m_bytesPerSecond = rate;
        else if (std::abs(rate - m_bytesPerSecond) > 0.01 * m_bytesPerSecond)
            m_constantRate = false;
    }
    const double room = m_length > 0 ? m_length - m_end : kUnknownLengthRoom;
    gap = std::min(gap, std::max(room, 0.0));
    if (gap <= kSlack)
        gap = 0;
    if ((failed || gap > 0) && !m_damagedAt)
        m_damagedAt = m_end;

    ++m_blocks;
    const double start = m_end + gap;
    m_lastStart = start;
    m_end = start + duration;
    m_stampEnd = (stamp ? *stamp : m_stampEnd) + duration;
    m_lastPosition = f->pkt_pos;
    if (stamp)
        m_lastStamp = *stamp;
    return gap;
}

} // namespace kinora::media
