/*
 * Decodes songs through the media layer and assembles, byte by byte, the tags and joined MP3s that
 * the music tests read. The reading functions open the bytes afresh on each call and stop the run
 * with qFatal where a song won't open, so a bad fixture can't pass for a result. The building
 * functions stack small helpers: integers become four bytes, and those go into tag items, frames
 * and the joiner's index. withTagPadding depends on tagEnd to place its zeros.
 */
#include "SongProbe.h"

#include "platform/AudioFrames.h"
#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>

namespace kinora::testing {

using namespace kinora::media;

namespace {

// Every sample of `f` as a float, channel after channel within each sample time.
void appendSamples(const AVFrame *f, std::vector<float> &out)
{
    const int channels = f->ch_layout.nb_channels;
    const auto format = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(format);
    for (int i = 0; i < f->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Planar formats keep one array per channel, packed ones interleave all channels in
            // the first. Stereo at i = 3, c = 1 is element 3 of array 1, or element 3 * 2 + 1 = 7
            // of array 0.
            const uint8_t *data = f->extended_data[planar ? c : 0];
            const int at = planar ? i : i * channels + c;
            switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_S16: out.push_back(reinterpret_cast<const std::int16_t *>(data)[at] * (1.0f / (1 << 15))); break;
            case AV_SAMPLE_FMT_S32: out.push_back(float(reinterpret_cast<const std::int32_t *>(data)[at]) * (1.0f / (1U << 31))); break;
            case AV_SAMPLE_FMT_FLT: out.push_back(reinterpret_cast<const float *>(data)[at]); break;
            default: qFatal("unexpected sample format %d", f->format);
            }
        }
    }
}

} // namespace

std::vector<float> decodedByFfmpeg(const QByteArray &file, int *channels)
{
    auto input = MediaInput::openBytes(file);
    if (!input)
        qFatal("cannot open the song");
    const int index = input->firstStream(AVMEDIA_TYPE_AUDIO);
    AVStream *stream = input->stream(index);
    *channels = stream->codecpar->ch_layout.nb_channels;
    auto decoder = CodecContext::openDecoder(stream, 1);
    if (!decoder)
        qFatal("cannot decode the song");
    std::vector<float> samples;
    Packet packet;
    Frame frame;
    const auto drain = [&] {
        while (decoder->receiveFrame(frame).valueOr(Received::end) == Received::item)
            appendSamples(frame.get(), samples);
    };
    for (;;) {
        auto more = input->readPacket(packet);
        if (!more || !*more)
            break;
        if (packet->stream_index == index && decoder->sendPacket(packet.get()))
            drain();
    }
    // A null packet tells the decoder that the input has ended, so that it hands out the frames it
    // still holds; without it the song's last samples could be missing.
    if (decoder->sendPacket(nullptr))
        drain();
    return samples;
}

double ffprobeSeconds(const QByteArray &file)
{
    auto input = MediaInput::openBytes(file);
    if (!input)
        qFatal("cannot open the song");
    const AVStream *stream = input->stream(input->firstStream(AVMEDIA_TYPE_AUDIO));
    if (input->get()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || stream->duration == AV_NOPTS_VALUE)
        return 0;
    return toSeconds(stream->duration, stream->time_base);
}

qsizetype tagEnd(const QByteArray &song)
{
    auto input = MediaInput::openBytes(song);
    if (!input)
        qFatal("cannot open the song");
    return qsizetype(afterId3Tag(*input));
}

QByteArray withTagPadding(const QByteArray &song, qsizetype bytes)
{
    const qsizetype end = tagEnd(song);
    QByteArray padded = song.left(end) + QByteArray(bytes, '\0') + song.mid(end);
    // The size after the 10-byte header, seven bits to a byte.
    const qsizetype size = end + bytes - 10;
    // With the tag's end at 45 and 2000 bytes added, the size is 2035 = 15 * 128 + 115, stored as
    // 0, 0, 15, 115. Left at the old size, the tag would end before the new zeros.
    for (int i = 0; i < 4; ++i)
        padded[6 + i] = char(size >> (7 * (3 - i)) & 0x7f);
    return padded;
}

namespace {

QByteArray littleEndian32(std::uint32_t v)
{
    const char bytes[] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)};
    return QByteArray(bytes, 4);
}

QByteArray bigEndian32(std::uint32_t v)
{
    const char bytes[] = {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
    return QByteArray(bytes, 4);
}

QByteArray apeItem(const QByteArray &key, const QByteArray &value)
{
    return littleEndian32(std::uint32_t(value.size())) + littleEndian32(0) + key + '\0' + value;
}

// An APEv2 header or footer for `items`, `count` of them, with `flags`.
QByteArray apeFrame(const QByteArray &items, int count, std::uint32_t flags)
{
    // The size counts the items and one 32-byte frame, the footer, but not a header, so a tag's
    // header and footer state the same number.
    return QByteArray("APETAGEX") + littleEndian32(2000) + littleEndian32(std::uint32_t(items.size() + 32))
           + littleEndian32(std::uint32_t(count)) + littleEndian32(flags) + QByteArray(8, '\0');
}

QByteArray id3v1Tag()
{
    return QByteArray("TAG") + QByteArray("Joined").leftJustified(125, '\0');
}

} // namespace

QByteArray endingTags()
{
    const QByteArray item = apeItem("Title", "Joined");
    // The top bit of the flags says that the tag has a header; 0x20000000 marks the frame that is
    // the header itself, the one bit in which the two frames differ.
    return apeFrame(item, 1, 0xa0000000u) + item + apeFrame(item, 1, 0x80000000u) + id3v1Tag();
}

QByteArray apeTagWithoutHeader()
{
    const QByteArray items = apeItem("Title", "Joined") + apeItem("Artist", "Someone") + apeItem("REPLAYGAIN_TRACK_GAIN", "-6.20 dB");
    return items + apeFrame(items, 3, 0);
}

QByteArray lyricsTags()
{
    const auto field = [](const char *id, const QByteArray &value) {
        return QByteArray(id) + QByteArray::number(value.size()).rightJustified(5, '0') + value;
    };
    // A field is its id, a five-digit length and the value, as in IND0000210. The block comes to
    // 11 + 10 + 14 + 22 = 57 bytes, so 000057 follows it.
    const QByteArray block = "LYRICSBEGIN" + field("IND", "10") + field("ETT", "Joined") + field("LYR", "A joined song.");
    return block + QByteArray::number(block.size()).rightJustified(6, '0') + "LYRICS200" + id3v1Tag();
}

QByteArray wrappedMp3(const QByteArray &tag, const QList<QByteArray> &parts)
{
    // The index: "WRAP", the joiner's version, the index's, how many parts, a checksum of all
    // that follows it; then, counted from the index's start, where the first part begins and
    // each part's name and where it ends; then four zero bytes.
    QList<QByteArray> names;
    // Twelve bytes up to the end of the checksum, four for the index's size and four closing
    // zeros. Two parts add 14 bytes each (name, zero byte, end), which makes 48; parts of 1000 and
    // 2000 bytes then end at 1048 and 3048.
    qsizetype indexSize = 16 + 4;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        names << QByteArrayLiteral("part") + QByteArray::number(i + 1) + ".mp3";
        indexSize += names.back().size() + 1 + 4;
    }
    QByteArray rest = bigEndian32(std::uint32_t(indexSize));
    qsizetype end = indexSize;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        end += parts[i].size();
        rest += names[i] + '\0' + bigEndian32(std::uint32_t(end));
    }
    rest += QByteArray(4, '\0');
    for (const QByteArray &part : parts)
        rest += part;
    rest += '\0';
    const auto *data = reinterpret_cast<const std::uint8_t *>(rest.constData());
    // This has to wait until `rest` is complete, since the checksum covers the parts and the last
    // zero byte too. The start value and the final inversion make it the common CRC-32.
    const std::uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE_LE), 0xffffffffu, data, std::size_t(rest.size())) ^ 0xffffffffu;
    return tag + "WRAP05" + char(1) + char(parts.size()) + bigEndian32(crc) + rest;
}

} // namespace kinora::testing
