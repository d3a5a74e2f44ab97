#include "platform/AudioFrames.h"

#include "platform/MediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kinora::media {

namespace {

// The frames on each side of a lost stretch whose bytes a second tell its length.
constexpr std::size_t kAround = 40;
// Headers that must follow one another for bytes after damage to count as frames again.
constexpr int kResyncHeaders = 3;
constexpr int kChunk = 1 << 20;
// The longest name of a file a joiner's index may hold.
constexpr int kMostWrappedName = 512;
// How long before the time sought reading starts: an MP3 frame draws on up to 511 bytes of those
// before it, and an AAC frame overlaps the one before.
constexpr double kPreroll = 0.3;

std::uint32_t bigEndian32(const unsigned char *b)
{
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint32_t littleEndian32(const unsigned char *b)
{
    return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
}

// The length of the ID3v2 tag whose 10-byte header is at `b`.
std::int64_t id3v2Length(const unsigned char *b)
{
    const std::int64_t size = std::int64_t(b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f);
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

} // namespace

std::int64_t afterId3Tag(MediaInput &input)
{
    const QByteArray head = input.bytesAt(0, 10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    return id3v2Length(reinterpret_cast<const unsigned char *>(head.constData()));
}

std::shared_ptr<AudioFrames> AudioFrames::of(MediaInput &input, int stream)
{
    const AVFormatContext *format = input.get();
    const bool mp3 = std::strcmp(format->iformat->name, "mp3") == 0;
    if ((!mp3 && std::strcmp(format->iformat->name, "aac") != 0) || !format->pb || input.fileSize() <= 0
        || input.stream(stream)->codecpar->sample_rate <= 0)
        return nullptr;
    return std::shared_ptr<AudioFrames>(new AudioFrames(format->pb, input.stream(stream), mp3 ? Kind::mp3 : Kind::adts,
                                                        afterId3Tag(input), input.fileSize()));
}

AudioFrames::AudioFrames(AVIOContext *io, const AVStream *stream, Kind kind, std::int64_t audioStart, std::int64_t size)
    : m_io(io), m_stream(stream), m_kind(kind), m_size(size), m_next(audioStart)
{
}

const unsigned char *AudioFrames::bytes(std::int64_t at, int count)
{
    if (at < 0 || at + count > m_size)
        return nullptr;
    if (at < m_bufferStart || at + count > m_bufferStart + m_buffer.size()) {
        readBytesAt(m_io, at, std::max(count, kChunk), m_buffer);
        m_bufferStart = at;
        if (m_buffer.size() < count)
            return nullptr;
    }
    return reinterpret_cast<const unsigned char *>(m_buffer.constData() + (at - m_bufferStart));
}

std::optional<AudioFrames::Header> AudioFrames::headerAt(std::int64_t at, std::uint32_t fixed)
{
    const unsigned char *b = bytes(at, 7);
    if (!b)
        return std::nullopt;
    Header h;
    const std::uint32_t word = bigEndian32(b);
    if (m_kind == Kind::mp3) {
        static constexpr int kMpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
        static constexpr int kMpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
        static constexpr int kSampleRates[] = {44100, 48000, 32000, 0};
        const int version = int(word >> 19) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layer = int(word >> 17) & 3;   // 1: layer III
        const int sampleIndex = int(word >> 10) & 3;
        if ((word & 0xffe00000u) != 0xffe00000u || version == 1 || layer != 1 || sampleIndex == 3)
            return std::nullopt;
        const bool mpeg1 = version == 3;
        h.kbps = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[word >> 12 & 15];
        h.sampleRate = kSampleRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        if (h.kbps == 0)
            return std::nullopt;
        h.samples = mpeg1 ? 1152 : 576;
        h.bytes = h.samples / 8 * h.kbps * 1000 / h.sampleRate + int(word >> 9 & 1);
        h.fixed = word & 0xfffe0c00u;
    } else {
        static constexpr int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
        const int sampleIndex = b[2] >> 2 & 15;
        if ((word & 0xfff60000u) != 0xfff00000u || sampleIndex >= 13)
            return std::nullopt;
        h.sampleRate = kSampleRates[sampleIndex];
        h.bytes = (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
        h.samples = 1024 * ((b[6] & 3) + 1);
        if (h.bytes < 7)
            return std::nullopt;
        h.fixed = word & 0xfffffdc0u;
    }
    if (fixed != 0 && h.fixed != fixed)
        return std::nullopt;
    return h;
}

std::int64_t AudioFrames::tagAt(std::int64_t at, std::int64_t end)
{
    if (const unsigned char *b = bytes(at, 10); b && std::memcmp(b, "ID3", 3) == 0)
        return id3v2Length(b);
    // An APE tag read from its start begins with a header: its size counts what follows it.
    if (const unsigned char *b = bytes(at, 32); b && std::memcmp(b, "APETAGEX", 8) == 0)
        return 32 + ((b[23] & 0x20) ? std::int64_t(littleEndian32(b + 12)) : 0);
    if (const unsigned char *b = bytes(at, 128); b && std::memcmp(b, "TAG", 3) == 0)
        return 128;
    // The index a joiner of the mp3wrap kind puts before the frames: "WRAP", the joiner's version
    // in two characters, the index's version, how many files it joins, a checksum (from the
    // index's first version on), where the first file begins counted from the index's start,
    // then each file's name and where it ends. The first file begins after the names.
    if (const unsigned char *b = bytes(at, 8); b && std::memcmp(b, "WRAP", 4) == 0 && b[7] > 0) {
        const int files = b[7];
        const std::int64_t firstAt = at + 8 + (b[6] > 0 ? 4 : 0);
        const unsigned char *first = bytes(firstAt, 4);
        if (!first)
            return 0;
        const std::int64_t begins = bigEndian32(first);
        std::int64_t named = firstAt + 4 - at;
        for (int i = 0; i < files; ++i) {
            const int room = int(std::min<std::int64_t>(kMostWrappedName, end - at - named));
            const unsigned char *name = room > 0 ? bytes(at + named, room) : nullptr;
            const void *nul = name ? std::memchr(name, 0, std::size_t(room)) : nullptr;
            if (!nul)
                return 0;
            named += static_cast<const unsigned char *>(nul) - name + 1 + 4;
        }
        return begins >= named ? begins : 0;
    }
    // An APE tag without its header and a Lyrics3v2 block are told by their ends, which state
    // their sizes: an APE footer's counts the items before it and itself, the digits before a
    // Lyrics3v2 block's end mark count the block up to them.
    const int room = int(std::min<std::int64_t>(kChunk, end - at));
    const unsigned char *b = room > 0 ? bytes(at, room) : nullptr;
    if (!b)
        return 0;
    const std::string_view ahead(reinterpret_cast<const char *>(b), std::size_t(room));
    if (ahead.starts_with("LYRICSBEGIN")) {
        for (std::size_t mark = ahead.find("LYRICS200"); mark != std::string_view::npos; mark = ahead.find("LYRICS200", mark + 1)) {
            if (mark < 6 || !std::all_of(b + mark - 6, b + mark, [](unsigned char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::int64_t size = 0;
            for (std::size_t i = mark - 6; i < mark; ++i)
                size = size * 10 + (b[i] - '0');
            if (std::int64_t(mark) - 6 == size)
                return std::int64_t(mark) + 9;
        }
        return 0;
    }
    for (std::size_t footer = ahead.find("APETAGEX"); footer != std::string_view::npos && footer + 32 <= ahead.size();
         footer = ahead.find("APETAGEX", footer + 1)) {
        if (!(b[footer + 23] & 0x20) && std::int64_t(footer) + 32 == std::int64_t(littleEndian32(b + footer + 12)))
            return std::int64_t(footer) + 32;
    }
    return 0;
}

std::int64_t AudioFrames::soundlessUntil(std::int64_t from, std::int64_t resumes)
{
    // A tag is passed over only as far as the frames resume: the size it states may be damaged,
    // and what it would hide then plays. Zero bytes are padding before the first frame, after
    // the last, and beside a tag (before it, or after it up to the frames, as joined files have
    // them); between two frames they are damage (a failing disk, a zero-filled gap in a
    // download), or the end of a frame padded with them.
    std::int64_t at = from;
    std::int64_t passed = from;
    while (at < resumes) {
        if (const std::int64_t tag = tagAt(at, resumes); tag > 0) {
            at = passed = std::min(at + tag, resumes);
            continue;
        }
        const unsigned char *b = bytes(at, 1);
        if (!b || *b != 0)
            break;
        while (at < resumes && (b = bytes(at, 1)) && *b == 0)
            ++at;
        if (m_frames.empty() || (at == resumes && (passed > from || resumes == m_size)))
            passed = at;
    }
    return passed;
}

bool AudioFrames::holdsHeader(std::int64_t at, const Header &header)
{
    const unsigned char *b = m_kind == Kind::mp3 ? bytes(at, header.bytes) : nullptr;
    if (!b)
        return false;
    const bool mpeg1 = (b[1] >> 3 & 3) == 3;
    const bool mono = (b[3] >> 6 & 3) == 3;
    const int tag = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    const auto named = [&](int from, const char *name) { return from + 4 <= header.bytes && std::memcmp(b + from, name, 4) == 0; };
    return named(tag, "Xing") || named(tag, "Info") || named(4 + 32, "VBRI");
}

std::int64_t AudioFrames::resync(std::int64_t from)
{
    // Headers that chain, each of the stream the first one begins (joined files may change it).
    for (std::int64_t at = from; at + 7 <= m_size; ++at) {
        const unsigned char *b = bytes(at, 2);
        if (!b || b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
            continue;
        const std::optional<Header> first = headerAt(at);
        std::int64_t next = at;
        int chained = 0;
        while (first && chained < kResyncHeaders) {
            const std::optional<Header> h = headerAt(next, first->fixed);
            if (!h)
                break;
            next += h->bytes;
            ++chained;
            if (next >= m_size)
                chained = kResyncHeaders; // the file ends on whole frames
        }
        if (chained == kResyncHeaders) {
            m_fixed = first->fixed;
            return at;
        }
    }
    return m_size;
}

bool AudioFrames::step()
{
    if (m_ended)
        return false;
    std::optional<Header> h = m_fixed != 0 ? headerAt(m_next, m_fixed) : std::nullopt;
    if (!h) {
        // Bytes that no header chains to are lost, but for those that hold no sound (tags, the
        // padding around them, a joiner's index) and a frame holding no sound but a header of
        // the others (Xing, Info, VBRI) that begins a file.
        const std::int64_t resumes = resync(m_next);
        const std::int64_t passed = soundlessUntil(m_next, resumes);
        if (passed > m_next)
            m_soundless.push_back({m_next, passed});
        if (resumes > passed && resumes < m_size)
            m_lost.push_back({passed, resumes, m_frames.size(), 0, false});
        m_next = resumes;
        h = headerAt(m_next, m_fixed);
        if (h && holdsHeader(m_next, *h)) {
            m_soundless.push_back({m_next, m_next + h->bytes});
            m_next += h->bytes;
            h = headerAt(m_next, m_fixed);
        }
    }
    if (h) {
        m_frames.push_back({m_next, -1, h->sampleRate, std::uint16_t(h->bytes), std::uint16_t(h->samples), std::uint16_t(h->kbps)});
        m_next += h->bytes;
    }
    m_ended = m_next + 7 > m_size;
    settle();
    return true;
}

void AudioFrames::settleLost(Lost &lost)
{
    // The frames on both sides, as far as the stretches lost beside it.
    const std::size_t begin = lost.frame - std::min(lost.frame, kAround);
    const std::size_t end = std::min(m_frames.size(), lost.frame + kAround);
    std::int64_t bytes = 0;
    double seconds = 0;
    bool oneRate = m_kind == Kind::mp3;
    for (std::size_t i = begin; i < end; ++i) {
        bytes += m_frames[i].bytes;
        seconds += m_frames[i].seconds();
        oneRate = oneRate && m_frames[i].kbps == m_frames[begin].kbps && m_frames[i].sampleRate == m_frames[begin].sampleRate;
    }
    if (bytes <= 0 || seconds <= 0)
        return;
    const double frameSeconds = seconds / double(end - begin);
    // At one bit rate a frame's bytes are its time at that rate, the padding byte some have
    // spread over all; elsewhere the frames around tell the bytes a frame.
    const double frameBytes = oneRate ? frameSeconds / 8 * m_frames[begin].kbps * 1000 : double(bytes) / double(end - begin);
    lost.seconds = std::round(double(lost.to - lost.from) / frameBytes) * frameSeconds;
    lost.exact = oneRate;
}

void AudioFrames::settle()
{
    while (m_known < m_frames.size()) {
        Frame &frame = m_frames[m_known];
        double time = m_known == 0 ? 0 : m_frames[m_known - 1].time + m_frames[m_known - 1].seconds();
        if (m_settled < m_lost.size() && m_lost[m_settled].frame == m_known) {
            Lost &lost = m_lost[m_settled];
            const bool seen = m_ended || m_frames.size() >= m_known + kAround
                              || (m_settled + 1 < m_lost.size() && m_lost[m_settled + 1].frame > m_known);
            if (!seen)
                return;
            settleLost(lost);
            time += lost.seconds;
            ++m_settled;
        }
        frame.time = time;
        ++m_known;
    }
}

void AudioFrames::walkPast(std::int64_t position)
{
    while ((m_known == 0 || m_frames[m_known - 1].pos <= position) && step()) {
    }
    if (m_ended)
        settle();
}

std::size_t AudioFrames::frameAt(std::int64_t position) const
{
    const auto after = std::upper_bound(m_frames.cbegin(), m_frames.cbegin() + std::ptrdiff_t(m_known), position,
                                        [](std::int64_t p, const Frame &f) { return p < f.pos; });
    return std::size_t(after - m_frames.cbegin());
}

MediaResult<bool> AudioFrames::readPacket(Packet &packet)
{
    packet.unref();
    while (m_reading >= m_frames.size() && step()) {
    }
    if (m_reading >= m_frames.size())
        return false;
    const Frame &frame = m_frames[m_reading++];
    const unsigned char *b = bytes(frame.pos, frame.bytes);
    if (!b)
        return false; // the file ends within its last frame
    if (const int rc = av_new_packet(packet.get(), frame.bytes); rc < 0)
        return Err(MediaError::fromCode(rc, "reading audio"));
    std::memcpy(packet->data, b, frame.bytes);
    packet->pos = frame.pos;
    packet->stream_index = m_stream->index;
    packet->duration = av_rescale_q(frame.samples, AVRational{1, frame.sampleRate}, m_stream->time_base);
    return true;
}

double AudioFrames::secondsAt(std::int64_t position)
{
    walkPast(position);
    const std::size_t after = frameAt(position);
    if (after == 0) {
        // Before the first frame read: within bytes lost at the song's start.
        if (m_known == 0 || m_lost.empty() || m_lost.front().frame != 0 || position <= m_lost.front().from)
            return 0;
        const Lost &lost = m_lost.front();
        return double(position - lost.from) / double(lost.to - lost.from) * lost.seconds;
    }
    const Frame &frame = m_frames[after - 1];
    const std::int64_t end = frame.pos + frame.bytes;
    if (position < end || after == m_known)
        return frame.time;
    const Frame &next = m_frames[after];
    const double endTime = frame.time + frame.seconds();
    return endTime + double(position - end) / double(next.pos - end) * (next.time - endTime);
}

double AudioFrames::frameSeconds(std::int64_t position)
{
    walkPast(position);
    if (m_known == 0)
        return 0;
    return m_frames[std::max<std::size_t>(frameAt(position), 1) - 1].seconds();
}

std::int64_t AudioFrames::frameBefore(double seconds)
{
    while ((m_known == 0 || m_frames[m_known - 1].time <= seconds) && step()) {
    }
    if (m_ended)
        settle();
    if (m_known == 0)
        return m_next;
    const auto after = std::upper_bound(m_frames.cbegin(), m_frames.cbegin() + std::ptrdiff_t(m_known), seconds,
                                        [](double t, const Frame &f) { return t < f.time; });
    return after == m_frames.cbegin() ? m_frames.front().pos : (after - 1)->pos;
}

double AudioFrames::songSeconds()
{
    while (step()) {
    }
    settle();
    if (m_known == 0)
        return 0;
    const Frame &last = m_frames[m_known - 1];
    return last.time + last.seconds();
}

bool AudioFrames::soundlessAt(std::int64_t position)
{
    walkPast(position);
    return std::any_of(m_soundless.cbegin(), m_soundless.cend(),
                       [position](const auto &bytes) { return position >= bytes.first && position < bytes.second; });
}

bool AudioFrames::dropSoundless(AVPacket *packet)
{
    if (packet->pos < 0 || packet->size <= 0)
        return true;
    const std::int64_t end = packet->pos + packet->size;
    walkPast(end);
    // The stretches are in the file's order; one may follow right after another.
    std::int64_t from = packet->pos;
    for (const auto &[begin, stop] : m_soundless) {
        if (from >= begin && from < stop)
            from = stop;
    }
    if (from >= end)
        return false;
    packet->data += from - packet->pos;
    packet->size -= int(from - packet->pos);
    packet->pos = from;
    return true;
}

bool AudioFrames::lostAt(std::int64_t position)
{
    if (soundlessAt(position))
        return false;
    const std::size_t after = frameAt(position);
    return after == 0 ? !m_frames.empty() : position >= m_frames[after - 1].pos + m_frames[after - 1].bytes;
}

bool AudioFrames::estimatedAt(std::int64_t position)
{
    walkPast(position);
    return std::any_of(m_lost.cbegin(), m_lost.cbegin() + std::ptrdiff_t(m_settled),
                       [position](const Lost &lost) { return lost.from < position && !lost.exact; });
}

int AudioFrames::seekBefore(AVFormatContext *format, int stream, double seconds)
{
    // The frames just after damage draw on its bytes: a reading that starts there decodes them
    // as one from the song's start does only if it reads the damage too, from before it.
    double from = seconds - kPreroll;
    frameBefore(seconds);
    for (std::size_t i = m_settled; i-- > 0;) {
        const Lost &lost = m_lost[i];
        if (lost.frame == 0 || lost.frame >= m_known)
            continue;
        const Frame &after = m_frames[lost.frame];
        const double begins = after.time - lost.seconds;
        if (begins < seconds && after.time + kPreroll > from)
            from = std::min(from, begins - kPreroll);
    }
    const std::int64_t at = frameBefore(from);
    if (readsPackets()) {
        m_reading = frameAt(at);
        m_reading -= m_reading > 0 ? 1 : 0;
        return 0;
    }
    if (m_frames.empty() || at <= m_frames.front().pos)
        return av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    return av_seek_frame(format, stream, at, AVSEEK_FLAG_BYTE);
}

} // namespace kinora::media
