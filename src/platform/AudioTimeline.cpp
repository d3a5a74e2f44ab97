#include "platform/AudioTimeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kinora::media {

namespace {

// Stamps are exact to a sample; a stretch shorter than this is no gap.
constexpr double kSlack = 0.001;
// How far a stamp may leap in a song of unknown length: damaged stamps may say anything.
constexpr double kUnknownLengthRoom = 600;

} // namespace

void stampFlacPacket(AVPacket *packet, const AVStream *stream)
{
    const AVCodecParameters *par = stream->codecpar;
    const std::uint8_t *b = packet->data;
    if (par->codec_id != AV_CODEC_ID_FLAC || !b || packet->size < 6 || par->sample_rate <= 0 || b[0] != 0xff
        || (b[1] & 0xfe) != 0xf8)
        return;
    // The frame's number (fixed block size) or its first sample's (variable), coded as UTF-8 is.
    const std::uint8_t first = b[4];
    int more = 0;
    while (more < 7 && (first & (0x80 >> more)))
        ++more;
    if (more == 1 || more == 7 || packet->size < 4 + std::max(more, 1))
        return;
    std::int64_t number = more == 0 ? first : first & (0x7f >> more);
    for (int i = 1; i < more; ++i) {
        if ((b[4 + i] & 0xc0) != 0x80)
            return;
        number = number << 6 | (b[4 + i] & 0x3f);
    }
    if (!(b[1] & 1)) {
        // A fixed block size is the stream's (STREAMINFO's smallest and largest are the same).
        const std::uint8_t *info = par->extradata;
        int size = par->extradata_size;
        if (size >= 8 && std::memcmp(info, "fLaC", 4) == 0) {
            info += 8;
            size -= 8;
        }
        const int smallest = size >= 4 ? info[0] << 8 | info[1] : 0;
        const int largest = size >= 4 ? info[2] << 8 | info[3] : 0;
        if (smallest <= 0 || smallest != largest)
            return;
        number *= largest;
    }
    packet->pts = av_rescale_q(number, AVRational{1, par->sample_rate}, stream->time_base);
    packet->dts = packet->pts;
}

AudioTimeline::AudioTimeline(AVRational timeBase, double origin, double start)
    : m_timeBase(timeBase), m_origin(origin), m_start(start), m_end(start), m_stampEnd(start)
{
}

void AudioTimeline::decodeFailed(const AVPacket *packet)
{
    m_failed = true;
    if (!m_started && !m_failedAt && packet && packet->pts != AV_NOPTS_VALUE)
        m_failedAt = toSeconds(packet->pts, m_timeBase) - m_origin;
}

std::optional<AudioDamage> AudioTimeline::damage() const
{
    if (!m_damagedAt)
        return std::nullopt;
    return AudioDamage{*m_damagedAt, m_estimated};
}

double AudioTimeline::byFrames(const AVFrame *f) const
{
    // The first block read may have lost its head to the decoder (an encoder's delay at the
    // song's start): what it holds begins that much later.
    const double frame = m_frames->frameSeconds(f->pkt_pos);
    const double duration = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : frame;
    const double cut = m_started ? 0.0 : std::max(0.0, frame - duration);
    return m_frames->secondsAt(f->pkt_pos) - m_origin + cut;
}

AudioTimeline::Placement AudioTimeline::place(const AVFrame *f)
{
    std::optional<double> stamp;
    if (f->pts != AV_NOPTS_VALUE)
        stamp = toSeconds(f->pts, m_timeBase) - m_origin;
    const double duration = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : 0.0;
    bool failed = std::exchange(m_failed, false);
    const bool located = m_lastEnd >= 0 && f->pkt_pos >= 0;
    // Bytes that no block holds lie between this block and the one before it; seen only where
    // blocks follow one another in the file (not an Ogg file's pages, nor a parser's guesses).
    const bool skipped = located && m_tiled && f->pkt_pos > m_lastEnd;
    if (located && f->pkt_pos != m_lastEnd)
        m_tiled = false;

    double start = m_end;
    if (m_frames && f->pkt_pos >= 0) {
        // A block is where the frames before it in the file put it, lost stretches counted: its
        // stamp only counts the blocks read. One that would begin before what has played (as a
        // block decoded from damaged bytes may) follows on.
        start = byFrames(f);
        failed = failed || m_frames->lostAt(f->pkt_pos);
        if (start > (m_started ? m_end : m_start) + kSlack)
            m_estimated = m_estimated || m_frames->estimatedAt(f->pkt_pos);
        else
            start = m_started ? m_end : std::min(start, m_start);
    } else if (!m_started) {
        // The first block is where its stamp puts it; one without a stamp, where the reading starts.
        if (stamp)
            start = *stamp;
        else if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            start = toSeconds(f->best_effort_timestamp, m_timeBase) - m_origin;
        if (start <= m_start + kSlack)
            start = std::min(start, m_start);
    } else if (!stamp) {
        // A block without a stamp of its own follows on; the damage stays for the next block
        // that has one.
        m_failed = failed;
        failed = false;
    } else if ((failed || skipped) && *stamp > m_stampEnd + kSlack) {
        start = m_end + (*stamp - m_stampEnd);
    }
    const double room = m_length > 0 ? std::max(m_length - m_end, 0.0) : kUnknownLengthRoom;
    const double before = m_started ? m_end : m_start;
    if (start > before + room)
        start = before + room;
    const double silence = start - before > kSlack ? start - before : 0.0;
    // Damage before where the reading starts (a seek lands earlier) is not what it plays.
    const bool heard = start > m_start + kSlack || (failed && start + duration > m_start + kSlack);
    if ((failed || silence > 0) && heard && !m_damagedAt)
        m_damagedAt = std::max(m_started || !m_failedAt ? before : std::min(before, *m_failedAt), m_start);
    if (silence == 0 && start > before)
        start = before;

    m_started = true;
    m_end = start + duration;
    m_stampEnd = (stamp ? *stamp : m_stampEnd) + duration;
    if (f->pkt_pos >= 0 && f->pkt_size > 0)
        m_lastEnd = f->pkt_pos + f->pkt_size;
    return {silence, start};
}

} // namespace kinora::media
