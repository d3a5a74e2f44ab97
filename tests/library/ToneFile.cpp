/*
 * Turns a function of time into an encoded audio file and can then shorten that file to a chosen
 * number of bytes. The writer opens the output first, as the encoder's flags depend on the
 * container, then adds the stream, writes the header, sends the samples in blocks, drains the
 * encoder and finishes the file. Its first failing step ends it with that step's message, and an
 * empty string means success. The cut variant runs the same writer and truncates its result, using
 * cases from a table of sample formats crossed with byte counts.
 */
#include "library/ToneFile.h"

#include "platform/MediaCodec.h"
#include "platform/MediaOutput.h"

#include <QFile>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

using namespace kinora::media;

namespace kinora::testing {

// writeTone also relies on this: the "wav" answer marks the formats that get no bit rate. The
// switch has no default, so a compiler that checks switches can point out a new format that lacks
// a case.
QString extensionOf(ToneFormat format)
{
    switch (format) {
    case ToneFormat::wav:
    case ToneFormat::wav24:
    case ToneFormat::floatWav: return QStringLiteral("wav");
    case ToneFormat::m4a: return QStringLiteral("m4a");
    case ToneFormat::adts: return QStringLiteral("aac");
    case ToneFormat::mp3:
    case ToneFormat::vbrMp3: return QStringLiteral("mp3");
    }
    return {};
}

QString writeTone(const QString &path, ToneFormat format, double seconds, const std::function<double(double)> &f,
                  int sampleRate, int channels)
{
    // These defaults describe 16-bit WAV. Each branch below changes only what differs, so wav24
    // and floatWav keep the "wav" container.
    QString codec = QStringLiteral("pcm_s16le");
    QString container = QStringLiteral("wav");
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_S16;
    if (format == ToneFormat::m4a || format == ToneFormat::adts) {
        codec = QStringLiteral("aac");
        container = format == ToneFormat::adts ? QStringLiteral("adts") : QStringLiteral("ipod");
        sampleFormat = AV_SAMPLE_FMT_FLTP;
    } else if (format == ToneFormat::mp3 || format == ToneFormat::vbrMp3) {
        codec = QStringLiteral("libmp3lame");
        container = QStringLiteral("mp3");
        sampleFormat = AV_SAMPLE_FMT_FLTP;
    } else if (format == ToneFormat::wav24) {
        codec = QStringLiteral("pcm_s24le");
        sampleFormat = AV_SAMPLE_FMT_S32; // the high 24 bits are written
    } else if (format == ToneFormat::floatWav) {
        codec = QStringLiteral("pcm_f32le");
        sampleFormat = AV_SAMPLE_FMT_FLT;
    }
    auto output = MediaOutput::create(path, container);
    if (!output)
        return output.error().message;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    // The callback sets the context up before the codec is opened; sample format, layout and flags
    // cannot be changed afterwards.
    auto encoder = CodecContext::openEncoder(codec, [&](AVCodecContext *c) {
        c->sample_fmt = sampleFormat;
        c->sample_rate = sampleRate;
        av_channel_layout_copy(&c->ch_layout, &layout);
        // One tick is one sample, so a frame's pts below is simply the index of its first sample.
        c->time_base = AVRational{1, sampleRate};
        c->bit_rate = extensionOf(format) == QStringLiteral("wav") ? 0 : 192000;
        if (format == ToneFormat::vbrMp3) {
            c->bit_rate = 0;
            c->flags |= AV_CODEC_FLAG_QSCALE;
            // With the QSCALE flag the encoder aims at a quality instead of a rate, and FFmpeg
            // expects that quality multiplied by its lambda factor.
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
    // PCM encoders report a frame size of 0 and take blocks of any length. With 1024, 2 s at 44100
    // Hz are 88200 samples: 86 full blocks and a last one of 136.
    const int block = (*encoder)->frame_size > 0 ? (*encoder)->frame_size : 1024;
    const int64_t total = std::llround(seconds * sampleRate);
    for (int64_t at = 0; at < total; at += block) {
        const int n = int(std::min<int64_t>(block, total - at));
        auto frame = Frame::allocateAudio(n, sampleFormat, layout, sampleRate);
        if (!frame)
            return frame.error().message;
        for (int i = 0; i < n; ++i) {
            // The time comes from the absolute sample index, so the wave runs on unbroken across
            // blocks. The clamp keeps the integer conversions below in range.
            const double v = std::clamp(f(double(at + i) / sampleRate), -1.0, 1.0);
            for (int c = 0; c < channels; ++c) {
                uint8_t *const *data = frame.value()->data;
                // Packed formats interleave the channels in data[0]; the last case, planar float,
                // has one plane per channel. For 24-bit sound the value is scaled to 24 bits and
                // moved up by 256, and 8388607 * 256 still fits in 32 bits.
                if (sampleFormat == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t *>(data[0])[i * channels + c] = int16_t(std::lround(v * 32767));
                else if (sampleFormat == AV_SAMPLE_FMT_S32)
                    reinterpret_cast<int32_t *>(data[0])[i * channels + c] = int32_t(std::lround(v * 8388607)) * 256;
                else if (sampleFormat == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float *>(data[0])[i * channels + c] = float(v);
                else
                    reinterpret_cast<float *>(data[c])[i] = float(v);
            }
        }
        frame.value()->pts = at;
        if (auto sent = encodeInto(*encoder, frame.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    av_channel_layout_uninit(&layout);
    // A null frame drains the samples the encoder still holds, which has to happen before the file
    // is finished.
    if (auto sent = encodeInto(*encoder, nullptr, *output, *stream); !sent)
        return sent.error().message;
    if (auto done = output->finish(); !done)
        return done.error().message;
    return {};
}

QList<CutWav> cutWavs()
{
    const QList<CutWav> kinds{{QStringLiteral("16-bit"), ToneFormat::wav, 2, 2},
                              {QStringLiteral("24-bit"), ToneFormat::wav24, 2, 3},
                              {QStringLiteral("float"), ToneFormat::floatWav, 2, 4},
                              {QStringLiteral("6 channels"), ToneFormat::wav, 6, 2}};
    QList<CutWav> cuts;
    for (const CutWav &kind : kinds) {
        // The smallest kind, 16-bit stereo, has 2 * 44100 * 4 = 352800 bytes of samples, so even
        // the largest cut removes sound.
        for (const qint64 cut : {qint64(100001), qint64(234567), qint64(262144)}) {
            CutWav wav = kind;
            wav.name = QStringLiteral("%1, cut at %2").arg(kind.name).arg(cut);
            wav.cut = cut;
            cuts.append(wav);
        }
    }
    return cuts;
}

QString writeCutWav(const QString &path, const CutWav &wav, const std::function<double(double)> &f)
{
    if (QString written = writeTone(path, wav.format, 2, f, 44100, wav.channels); !written.isEmpty())
        return written;
    // ReadWrite keeps the contents, whereas WriteOnly alone would empty the file before the
    // resize. The header stays as written for the full 2 s.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(wav.cut))
        return file.errorString();
    return {};
}

} // namespace kinora::testing
