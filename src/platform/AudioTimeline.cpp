#include "platform/AudioTimeline.h"

#include "platform/MediaInput.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
#include <libavutil/crc.h>
}

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace kinora::media {

namespace {

// Stamps are exact to a sample; a stretch shorter than this is no gap.
constexpr double kSlack = 0.001;
// How far a stamp may leap in a song of unknown length: damaged stamps may say anything.
constexpr double kUnknownLengthRoom = 600;

std::uint32_t bigEndian32(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// The sample a FLAC frame header at `b` says its frame begins with; none where `b` begins with
// no header whose checksum holds (damage, or a packet cut from within a frame).
std::optional<std::int64_t> flacFrameSample(const std::uint8_t *b, int size, const AVCodecParameters *par)
{
    if (!b || size < 6 || b[0] != 0xff || (b[1] & 0xfe) != 0xf8)
        return std::nullopt;
    // The frame's number (fixed block size) or its first sample's (variable), coded as UTF-8 is.
    const std::uint8_t first = b[4];
    int more = 0;
    while (more < 7 && (first & (0x80 >> more)))
        ++more;
    if (more == 1 || more == 7 || size < 4 + std::max(more, 1))
        return std::nullopt;
    std::int64_t number = more == 0 ? first : first & (0x7f >> more);
    for (int i = 1; i < more; ++i) {
        if ((b[4 + i] & 0xc0) != 0x80)
            return std::nullopt;
        number = number << 6 | (b[4 + i] & 0x3f);
    }
    // A block size or a sample rate that its code does not give follows, then the checksum of
    // the whole header.
    const int blockCode = b[2] >> 4;
    const int rateCode = b[2] & 15;
    const int length = 4 + std::max(more, 1) + (blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0)
                       + (rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0);
    if (blockCode == 0 || rateCode == 15 || size <= length)
        return std::nullopt;
    std::uint8_t crc = 0;
    for (int i = 0; i < length; ++i) {
        crc ^= b[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint8_t(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    if (crc != b[length])
        return std::nullopt;
    if (!(b[1] & 1)) {
        // A fixed block size is the stream's (STREAMINFO's smallest and largest are the same).
        const std::uint8_t *info = par->extradata;
        int infoSize = par->extradata_size;
        if (infoSize >= 8 && std::memcmp(info, "fLaC", 4) == 0) {
            info += 8;
            infoSize -= 8;
        }
        const int smallest = infoSize >= 4 ? info[0] << 8 | info[1] : 0;
        const int largest = infoSize >= 4 ? info[2] << 8 | info[3] : 0;
        if (smallest <= 0 || smallest != largest)
            return std::nullopt;
        number *= largest;
    }
    return number;
}

// The first page of an Ogg file that holds sound (the first whose granule position is a time:
// neither the headers' 0 nor the -1 of a page that ends no packet), its checksum zeroed; none
// where it or a page before it is damaged, and an empty one where the headers run on past what
// is looked at. The demuxer takes its first stamp from the first page it reads: where earlier
// pages were lost, that is a later page's time.
std::optional<QByteArray> oggFirstSoundPage(MediaInput &input)
{
    // Headers may run over many pages (a cover picture in the comments); past this, trust them.
    constexpr int kMostHeaderPages = 1024;
    const AVCRC *crc = av_crc_get_table(AV_CRC_32_IEEE);
    std::int64_t at = 0;
    for (int page = 0; page < kMostHeaderPages; ++page) {
        const QByteArray head = input.bytesAt(at, 27);
        if (head.size() < 27 || !head.startsWith("OggS") || head[4] != 0)
            return std::nullopt;
        const int segments = std::uint8_t(head[26]);
        const QByteArray lacing = input.bytesAt(at + 27, segments);
        if (lacing.size() < segments)
            return std::nullopt;
        int size = 27 + segments;
        for (const char lace : lacing)
            size += std::uint8_t(lace);
        QByteArray whole = input.bytesAt(at, size);
        if (whole.size() < size)
            return std::nullopt;
        // The file holds the checksum in the order FFmpeg's table gives its bytes.
        const std::uint32_t stated = bigEndian32(whole, 22);
        std::memset(whole.data() + 22, 0, 4);
        if (av_crc(crc, 0, reinterpret_cast<const std::uint8_t *>(whole.constData()), std::size_t(size)) != stated)
            return std::nullopt;
        if (const auto granule = qFromLittleEndian<std::int64_t>(whole.constData() + 6); granule != 0 && granule != -1)
            return whole;
        at += size;
    }
    return QByteArray();
}

// Where a Vorbis song's sound begins, seconds, by its first page of sound: the page's granule
// position counts the samples up to the end of its last packet, of which the stream's first
// gives none (a Vorbis decoder only primes itself with it). The demuxer's first stamp is that
// packet's, to which FFmpeg gives a length all the same, and is never below 0. None where the
// page begins inside a packet.
std::optional<double> vorbisSoundStart(const QByteArray &page, const AVCodecParameters *par)
{
    if (page.size() < 27 || (page[5] & 1) || par->sample_rate <= 0)
        return std::nullopt;
    const auto freeParser = [](AVVorbisParseContext *parser) { av_vorbis_parse_free(&parser); };
    const std::unique_ptr<AVVorbisParseContext, decltype(freeParser)> parser(
        av_vorbis_parse_init(par->extradata, par->extradata_size), freeParser);
    if (!parser)
        return std::nullopt;
    const int segments = std::uint8_t(page[26]);
    const auto *data = reinterpret_cast<const std::uint8_t *>(page.constData());
    int packet = 27 + segments;
    int end = packet;
    std::int64_t played = 0;
    bool first = true;
    for (int i = 0; i < segments; ++i) {
        const int lace = data[27 + i];
        end += lace;
        if (lace == 255)
            continue;
        const int samples = av_vorbis_parse_frame(parser.get(), data + packet, end - packet);
        if (samples < 0)
            return std::nullopt;
        played += first ? 0 : samples;
        first = false;
        packet = end;
    }
    return double(qFromLittleEndian<std::int64_t>(page.constData() + 6) - played) / par->sample_rate;
}

} // namespace

void stampFlacPacket(AVPacket *packet, const AVStream *stream)
{
    const AVCodecParameters *par = stream->codecpar;
    if (par->codec_id != AV_CODEC_ID_FLAC || par->sample_rate <= 0)
        return;
    const std::optional<std::int64_t> sample = flacFrameSample(packet->data, packet->size, par);
    if (!sample)
        return;
    packet->pts = av_rescale_q(*sample, AVRational{1, par->sample_rate}, stream->time_base);
    packet->dts = packet->pts;
}

double songOrigin(MediaInput &input, int stream)
{
    const AVStream *st = input.stream(stream);
    const AVCodecParameters *par = st->codecpar;
    const double demuxed = st->start_time != AV_NOPTS_VALUE ? toSeconds(st->start_time, st->time_base) : 0.0;
    // An Ogg song's granule positions count from its start; the demuxer's first stamp is that
    // start only where the pages up to the first sound are whole (and for Vorbis, not even then).
    if (std::strcmp(input.get()->iformat->name, "ogg") == 0) {
        const std::optional<QByteArray> page = oggFirstSoundPage(input);
        if (!page)
            return 0.0;
        const std::optional<double> vorbis = par->codec_id == AV_CODEC_ID_VORBIS ? vorbisSoundStart(*page, par) : std::nullopt;
        return vorbis.value_or(demuxed);
    }
    if (std::strcmp(input.get()->iformat->name, "flac") != 0 || par->sample_rate <= 0)
        return demuxed;
    std::int64_t at = afterId3Tag(input);
    if (input.bytesAt(at, 4) != "fLaC")
        return demuxed;
    // The first frame follows the metadata blocks, each led by whether it is the last, its type
    // and its length. Frames count their samples from the song's start: where the first one can't
    // be read, the demuxer's first stamp is a later frame's.
    at += 4;
    for (;;) {
        const QByteArray head = input.bytesAt(at, 4);
        if (head.size() < 4)
            return demuxed;
        at += 4 + (bigEndian32(head, 0) & 0xffffff);
        if (head[0] & 0x80)
            break;
    }
    const QByteArray frame = input.bytesAt(at, 16);
    const std::optional<std::int64_t> sample
        = flacFrameSample(reinterpret_cast<const std::uint8_t *>(frame.constData()), int(frame.size()), par);
    return sample ? double(*sample) / par->sample_rate : 0.0;
}

double statedSeconds(const MediaInput &input, int stream, double origin)
{
    const AVStream *st = input.stream(stream);
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0)
        return 0;
    const double stated = toSeconds(st->duration, st->time_base);
    if (std::strcmp(input.get()->iformat->name, "ogg") != 0 || st->start_time == AV_NOPTS_VALUE)
        return stated;
    // FFmpeg counts an Opus stream's length from 0, any other's from its first stamp.
    const double from = st->codecpar->codec_id == AV_CODEC_ID_OPUS ? 0.0 : toSeconds(st->start_time, st->time_base);
    return stated + from - origin;
}

std::int64_t seekStamp(const AVStream *stream, double seconds, double origin)
{
    const AVCodecParameters *par = stream->codecpar;
    const double preroll = par->seek_preroll > 0 && par->sample_rate > 0 ? double(par->seek_preroll) / par->sample_rate : 0.0;
    return std::int64_t((std::max(seconds - preroll, 0.0) + origin) / av_q2d(stream->time_base));
}

std::optional<double> pageTimeSlack(const MediaInput &input, int stream)
{
    if (std::strcmp(input.get()->iformat->name, "ogg") != 0)
        return std::nullopt;
    // A Vorbis block that goes from a long block to a short one is stamped ahead of where it plays
    // by a quarter of their sizes' difference (its identification header gives their powers of
    // two). Other codecs' pages state each block's own time.
    const AVCodecParameters *par = input.stream(stream)->codecpar;
    double ahead = 0;
    if (par->codec_id == AV_CODEC_ID_VORBIS && par->sample_rate > 0 && par->extradata) {
        const QByteArray headers = QByteArray::fromRawData(reinterpret_cast<const char *>(par->extradata), par->extradata_size);
        const qsizetype id = headers.indexOf(QByteArrayLiteral("\x01vorbis"));
        if (id >= 0 && id + 28 < headers.size()) {
            const int sizes = std::uint8_t(headers[id + 28]);
            ahead = double((1 << (sizes >> 4)) - (1 << (sizes & 15))) / 4 / par->sample_rate;
        }
    }
    return std::max(ahead, 0.0) + kSlack;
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
    } else if (((failed || skipped) && *stamp > m_stampEnd + kSlack) || (m_pageSlack && *stamp > m_stampEnd + *m_pageSlack)) {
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
