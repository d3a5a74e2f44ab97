#include "platform/ClipMaker.h"

#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaOutput.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kinora::testing {
using namespace kinora::media;

QImage flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

QString writeClip(const QString &path, const ClipSpec &spec)
{
    auto output = MediaOutput::create(path, spec.container);
    if (!output)
        return output.error().message;
    const bool globalHeader = output->needsGlobalHeader();
    QMap<QString, QString> options;
    if (spec.codec == QLatin1String("libx264"))
        options = {{QStringLiteral("preset"), QStringLiteral("ultrafast")}};
    else if (spec.codec == QLatin1String("libx265"))
        options = {{QStringLiteral("preset"), QStringLiteral("ultrafast")},
                   {QStringLiteral("x265-params"), QStringLiteral("log-level=none")}};
    auto encoder = CodecContext::openEncoder(
        spec.codec,
        [&](AVCodecContext *c) {
            c->width = spec.width;
            c->height = spec.height;
            c->pix_fmt = spec.pixelFormat;
            c->time_base = spec.timeBase;
            c->framerate = spec.frameRate;
            c->max_b_frames = 0;
            c->gop_size = 12;
            if (spec.tagged) {
                c->colorspace = spec.matrix;
                c->color_range = AVCOL_RANGE_MPEG;
                c->color_primaries = spec.matrix == AVCOL_SPC_BT709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
                c->color_trc = spec.matrix == AVCOL_SPC_BT709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
            }
            if (globalHeader)
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        },
        options);
    if (!encoder)
        return encoder.error().message;
    auto stream = output->addStream(*encoder);
    if (!stream)
        return stream.error().message;
    if (spec.displayMatrix) {
        if (auto set = setDisplayMatrix(*stream, *spec.displayMatrix); !set)
            return set.error().message;
    }
    if (auto header = output->writeHeader(); !header)
        return header.error().message;

    PictureFormat rgb{spec.width, spec.height, AV_PIX_FMT_RGB24, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG};
    PictureFormat yuv{spec.width, spec.height, spec.pixelFormat, spec.matrix, AVCOL_RANGE_MPEG};
    auto scaler = Scaler::create(rgb, yuv);
    if (!scaler)
        return scaler.error().message;
    auto source = Frame::allocateVideo(spec.width, spec.height, AV_PIX_FMT_RGB24);
    if (!source)
        return source.error().message;
    for (int i = 0; i < spec.frames; ++i) {
        QImage picture = spec.paint ? spec.paint(i, spec.width, spec.height) : flat(spec.width, spec.height, 0x808080);
        picture = picture.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < spec.height; ++y)
            memcpy(source.value()->data[0] + y * source.value()->linesize[0], picture.constScanLine(y),
                   size_t(spec.width) * 3);
        auto frame = Frame::allocateVideo(spec.width, spec.height, spec.pixelFormat);
        if (!frame)
            return frame.error().message;
        if (auto scaled = scaler->scale(source.value().get(), *frame); !scaled)
            return scaled.error().message;
        frame.value()->pts = spec.pts.isEmpty() ? i : spec.pts.value(i);
        if (auto sent = encodeInto(*encoder, frame.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    if (auto flushed = encodeInto(*encoder, nullptr, *output, *stream); !flushed)
        return flushed.error().message;
    if (auto done = output->finish(); !done)
        return done.error().message;
    return {};
}

QByteArray makeClip(const ClipSpec &spec)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.") + spec.container);
    const QString error = writeClip(path, spec);
    if (!error.isEmpty())
        qFatal("cannot write a test clip: %s", qPrintable(error));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the test clip back");
    return file.readAll();
}

QByteArray makeAudioOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.mov"));
    auto output = MediaOutput::create(path, QStringLiteral("mov"));
    if (!output)
        qFatal("%s", qPrintable(output.error().message));
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    auto encoder = CodecContext::openEncoder(QStringLiteral("pcm_s16le"), [&](AVCodecContext *c) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = 48000;
        av_channel_layout_copy(&c->ch_layout, &stereo);
        c->time_base = {1, 48000};
    });
    if (!encoder)
        qFatal("%s", qPrintable(encoder.error().message));
    auto stream = output->addStream(*encoder);
    if (!stream || !output->writeHeader())
        qFatal("cannot start the audio file");
    for (int block = 0; block < 4; ++block) {
        auto frame = Frame::allocateAudio(1024, AV_SAMPLE_FMT_S16, stereo, 48000);
        if (!frame)
            qFatal("%s", qPrintable(frame.error().message));
        memset(frame.value()->data[0], 0, 1024 * 4);
        frame.value()->pts = block * 1024;
        if (!encodeInto(*encoder, frame.value().get(), *output, *stream))
            qFatal("cannot encode audio");
    }
    if (!encodeInto(*encoder, nullptr, *output, *stream) || !output->finish())
        qFatal("cannot finish the audio file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the audio file back");
    return file.readAll();
}

} // namespace kinora::testing
