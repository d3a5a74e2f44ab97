#include "SongProbe.h"

#include "platform/AudioFrames.h"
#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"

extern "C" {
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

QByteArray endingTags()
{
    const auto le32 = [](std::uint32_t v) {
        const char bytes[] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const QByteArray value("Joined");
    const QByteArray item = le32(std::uint32_t(value.size())) + le32(0) + QByteArray("Title", 6) + value;
    const auto apeFrame = [&](std::uint32_t flags) {
        return QByteArray("APETAGEX") + le32(2000) + le32(std::uint32_t(item.size() + 32)) + le32(1) + le32(flags)
               + QByteArray(8, '\0');
    };
    return apeFrame(0xa0000000u) + item + apeFrame(0x80000000u) + QByteArray("TAG") + value.leftJustified(125, '\0');
}

} // namespace kinora::testing
