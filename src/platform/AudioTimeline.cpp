#include "platform/AudioTimeline.h"

#include "platform/MediaInput.h"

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

std::uint32_t bigEndian32(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// Where the audio begins after an ID3v2 tag at the file's start.
std::int64_t afterId3(MediaInput &input)
{
    const QByteArray head = input.bytesAt(0, 10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    const std::int64_t size = std::int64_t(b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f);
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

// An MPEG audio layer III frame header.
struct Mp3Frame
{
    int bitRate = 0; // bits per second
    int sampleRate = 0;
    int samples = 0; // per frame
    int bytes = 0;   // the whole frame's
    int sideInfo = 0;
};

std::optional<Mp3Frame> mp3Frame(std::uint32_t h)
{
    static constexpr int kMpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kMpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kSampleRates[] = {44100, 48000, 32000, 0};
    const int version = int(h >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = int(h >> 17) & 3;   // 1: layer III
    const int rateIndex = int(h >> 12) & 15;
    const int sampleIndex = int(h >> 10) & 3;
    if ((h & 0xffe00000u) != 0xffe00000u || version == 1 || layer != 1 || sampleIndex == 3)
        return std::nullopt;
    const bool mpeg1 = version == 3;
    Mp3Frame frame;
    frame.bitRate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[rateIndex] * 1000;
    frame.sampleRate = kSampleRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (frame.bitRate == 0)
        return std::nullopt;
    frame.samples = mpeg1 ? 1152 : 576;
    frame.bytes = frame.samples / 8 * frame.bitRate / frame.sampleRate + int(h >> 9 & 1);
    const bool mono = (int(h >> 6) & 3) == 3;
    frame.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    return frame;
}

} // namespace

std::optional<AudioBytes> AudioBytes::of(MediaInput &input, int stream)
{
    const AVFormatContext *format = input.get();
    const bool mp3 = std::strcmp(format->iformat->name, "mp3") == 0;
    if (!mp3 && std::strcmp(format->iformat->name, "aac") != 0)
        return std::nullopt;
    const AVStream *st = input.stream(stream);
    const AVCodecParameters *par = st->codecpar;
    if (par->sample_rate <= 0)
        return std::nullopt;
    AudioBytes bytes;
    bytes.audioStart = afterId3(input);
    bytes.blockSeconds = par->frame_size > 0 ? double(par->frame_size) / par->sample_rate : 0;

    // An MP3 may begin with a frame holding no sound but a header (Xing, or Info for a constant
    // rate) of its frames, bytes and table of contents; without one, every frame states its own
    // bit rate, and the first one's stands for all while the frames read keep to it.
    if (mp3) {
        const QByteArray head = input.bytesAt(bytes.audioStart, 200);
        if (const std::optional<Mp3Frame> frame = mp3Frame(bigEndian32(head, 0))) {
            bytes.blockSeconds = double(frame->samples) / frame->sampleRate;
            const qsizetype tag = 4 + frame->sideInfo;
            const QByteArray name = head.mid(tag, 4);
            if (name == "Xing" || name == "Info") {
                const std::uint32_t flags = bigEndian32(head, tag + 4);
                qsizetype at = tag + 8;
                std::int64_t frames = 0;
                if (flags & 1) {
                    frames = bigEndian32(head, at);
                    at += 4;
                }
                if (flags & 2) {
                    bytes.tableBytes = bigEndian32(head, at);
                    at += 4;
                }
                bytes.audioStart += frame->bytes;
                if (name == "Info") {
                    bytes.rate = Rate::constant;
                    bytes.rateStated = true;
                    bytes.bytesPerSecond = frame->bitRate / 8.0;
                    // The header's own frame has the first audio frame's rate only when that is the
                    // one the header names.
                    const QByteArray first = input.bytesAt(bytes.audioStart, 4);
                    if (const std::optional<Mp3Frame> audio = mp3Frame(bigEndian32(first, 0)))
                        bytes.bytesPerSecond = audio->bitRate / 8.0;
                } else if ((flags & 4) && frames > 0 && head.size() >= at + 100) {
                    bytes.rate = Rate::table;
                    std::memcpy(bytes.table.data(), head.constData() + at, bytes.table.size());
                    bytes.tableSeconds = double(frames) * frame->samples / frame->sampleRate;
                    if (bytes.tableBytes <= 0)
                        bytes.tableBytes = input.fileSize() - bytes.audioStart;
                }
            } else if (head.mid(4 + 32, 4) != "VBRI") {
                bytes.rate = Rate::constant;
                bytes.bytesPerSecond = frame->bitRate / 8.0;
            }
        }
    }
    if (bytes.rate == Rate::average) {
        // The length of a file without a header of it is itself worked out from its bit rate.
        const std::int64_t size = input.fileSize();
        const double seconds = format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE
                                   ? 0.0
                                   : (st->duration != AV_NOPTS_VALUE && st->duration > 0 ? toSeconds(st->duration, st->time_base)
                                                                                          : input.durationSeconds());
        if (seconds > 0 && size > bytes.audioStart)
            bytes.bytesPerSecond = double(size - bytes.audioStart) / seconds;
        else
            bytes.bytesPerSecond = (par->bit_rate > 0 ? par->bit_rate : format->bit_rate) / 8.0;
    }
    if (bytes.blockSeconds <= 0 || (bytes.rate != Rate::table && bytes.bytesPerSecond <= 0)
        || (bytes.rate == Rate::table && bytes.tableBytes <= 0))
        return std::nullopt;
    return bytes;
}

double AudioBytes::secondsAt(std::int64_t position) const
{
    if (rate != Rate::table)
        return double(position - audioStart) / bytesPerSecond;
    const double in256ths = double(position - audioStart) * 256 / double(tableBytes);
    std::size_t i = 0;
    while (i + 1 < table.size() && table[i + 1] <= in256ths)
        ++i;
    const double from = table[i];
    const double to = i + 1 < table.size() ? table[i + 1] : 256.0;
    const double within = to > from ? std::clamp((in256ths - from) / (to - from), 0.0, 1.0) : 0.0;
    return (double(i) + within) * tableSeconds / 100;
}

namespace {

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
    if (std::strcmp(input.get()->iformat->name, "flac") != 0 || par->sample_rate <= 0)
        return demuxed;
    std::int64_t at = afterId3(input);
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
    const bool estimated = m_placedByBytes && (m_bytes->rate != AudioBytes::Rate::constant || m_rateVaries);
    return AudioDamage{*m_damagedAt, estimated};
}

void AudioTimeline::watchRate(const AVFrame *f)
{
    // Only the frames before any damage: what decodes from damaged bytes may state any rate.
    if (!m_bytes || m_bytes->rate != AudioBytes::Rate::constant || m_damagedAt || m_failed || f->pkt_size <= 0)
        return;
    if (std::abs(f->pkt_size - m_bytes->bytesPerSecond * m_bytes->blockSeconds) > 1.0)
        m_rateVaries = true;
}

double AudioTimeline::byBytes(const AVFrame *f, double stampStart) const
{
    // The bytes since the last block, or for the first block read since the song's first
    // (whose head the decoder may have cut, as an encoder's delay): whole blocks were lost.
    const double block = m_bytes->blockSeconds;
    const double duration = f->sample_rate > 0 ? double(f->nb_samples) / f->sample_rate : block;
    const double lost = m_started ? m_bytes->secondsAt(f->pkt_pos) - m_bytes->secondsAt(m_lastEnd)
                                  : m_bytes->secondsAt(f->pkt_pos) - (m_origin + stampStart - std::max(0.0, block - duration));
    return std::round(lost / block) * block;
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
    const bool skipped = located && (m_bytes || m_tiled) && f->pkt_pos > m_lastEnd;
    if (located && f->pkt_pos != m_lastEnd)
        m_tiled = false;
    watchRate(f);

    double start = m_end;
    if (!m_started) {
        // The first block is where its stamp puts it; one without a stamp, where the reading starts.
        if (stamp)
            start = *stamp;
        else if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            start = toSeconds(f->best_effort_timestamp, m_timeBase) - m_origin;
        // Bytes before the first block were skipped (damage at the song's start), or a seek went
        // through damage: counted stamps leave out the blocks lost there. After a seek only a
        // constant rate tells how many.
        const bool skippedAtStart = m_bytes && m_start == 0 && f->pkt_pos > m_bytes->audioStart;
        const bool soughtByRate = m_bytes && m_start > 0 && m_bytes->seekable() && !m_rateVaries;
        if (f->pkt_pos >= 0 && (skippedAtStart || soughtByRate)) {
            if (const double lost = byBytes(f, start); lost > 0) {
                start += lost;
                m_placedByBytes = true;
                failed = true;
            }
        }
        if (start <= m_start + kSlack)
            start = std::min(start, m_start);
    } else if (m_bytes) {
        // A block after damage is where its bytes put it; one that follows on has a stamp that
        // only counts the blocks read.
        if ((failed || skipped) && f->pkt_pos >= 0 && m_lastEnd >= 0) {
            start = m_end + std::max(0.0, byBytes(f, 0));
            m_placedByBytes = m_placedByBytes || start > m_end;
        }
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
    if ((failed || silence > 0) && !m_damagedAt)
        m_damagedAt = m_started || !m_failedAt ? before : std::min(before, *m_failedAt);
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
