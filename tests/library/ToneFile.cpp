#include "library/ToneFile.h"

#include "platform/MediaCodec.h"
#include "platform/MediaOutput.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

using namespace kinora::media;

namespace kinora::testing {

QString extensionOf(ToneFormat format)
{
    switch (format) {
    case ToneFormat::wav: return QStringLiteral("wav");
    case ToneFormat::m4a: return QStringLiteral("m4a");
    case ToneFormat::mp3:
    case ToneFormat::vbrMp3: return QStringLiteral("mp3");
    }
    return {};
}

QString writeTone(const QString &path, ToneFormat format, double seconds, const std::function<double(double)> &f,
                  int sampleRate, int channels)
{
    QString codec = QStringLiteral("pcm_s16le");
    QString container = QStringLiteral("wav");
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
    if (format == ToneFormat::m4a) {
        codec = QStringLiteral("aac");
        container = QStringLiteral("ipod");
        sampleFormat = AV_SAMPLE_FMT_FLTP;
    } else if (format == ToneFormat::mp3 || format == ToneFormat::vbrMp3) {
        codec = QStringLiteral("libmp3lame");
        container = QStringLiteral("mp3");
        sampleFormat = AV_SAMPLE_FMT_FLTP;
    }
    auto output = MediaOutput::create(path, container);
    if (!output)
        return output.error().message;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    auto encoder = CodecContext::openEncoder(codec, [&](AVCodecContext *c) {
        c->sample_fmt = sampleFormat;
        c->sample_rate = sampleRate;
        av_channel_layout_copy(&c->ch_layout, &layout);
        c->time_base = AVRational{1, sampleRate};
        c->bit_rate = format == ToneFormat::wav ? 0 : 192000;
        if (format == ToneFormat::vbrMp3) {
            c->bit_rate = 0;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = 2 * FF_QP2LAMBDA;
        }
        if (output->needsGlobalHeader())
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    });
    if (!encoder)
        return encoder.error().message;
    auto stream = output->addStream(*encoder);
    if (!stream)
        return stream.error().message;
    // An M4A with its header first, as music files are handed out.
    QMap<QString, QString> options;
    if (format == ToneFormat::m4a)
        options.insert(QStringLiteral("movflags"), QStringLiteral("faststart"));
    if (format == ToneFormat::vbrMp3)
        options.insert(QStringLiteral("write_xing"), QStringLiteral("0"));
    if (auto header = output->writeHeader(options); !header)
        return header.error().message;
    const int block = (*encoder)->frame_size > 0 ? (*encoder)->frame_size : 1024;
    const int64_t total = std::llround(seconds * sampleRate);
    for (int64_t at = 0; at < total; at += block) {
        const int n = int(std::min<int64_t>(block, total - at));
        auto frame = Frame::allocateAudio(n, sampleFormat, layout, sampleRate);
        if (!frame)
            return frame.error().message;
        for (int i = 0; i < n; ++i) {
            const double v = std::clamp(f(double(at + i) / sampleRate), -1.0, 1.0);
            for (int c = 0; c < channels; ++c) {
                if (sampleFormat == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t *>(frame.value()->data[0])[i * channels + c] = int16_t(std::lround(v * 32767));
                else
                    reinterpret_cast<float *>(frame.value()->data[c])[i] = float(v);
            }
        }
        frame.value()->pts = at;
        if (auto sent = encodeInto(*encoder, frame.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    av_channel_layout_uninit(&layout);
    if (auto sent = encodeInto(*encoder, nullptr, *output, *stream); !sent)
        return sent.error().message;
    if (auto done = output->finish(); !done)
        return done.error().message;
    return {};
}

} // namespace kinora::testing
