/*
 * Produces small media files for tests by running generated pictures or silence through the
 * encoder and muxer wrappers. The order is fixed by the container: open the output, open the
 * encoder, add the stream, write the header, send frames, flush with a null frame, finish. Writing
 * to a path reports failure as a message, while the helpers that return bytes work in a temporary
 * directory and abort the test run on an error.
 */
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

// Alpha in the colour plays no part, as RGB888 stores three bytes per pixel.
QImage flat(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Returns an empty string on success, otherwise the message of the first step that failed.
QString writeClip(const QString &path, const ClipRecipe &recipe)
{
    auto output = MediaOutput::create(path, recipe.container);
    if (!output)
        return output.error().message;
    // Asked before the encoder opens, because the flag it controls only takes effect at opening.
    const bool globalHeader = output->needsGlobalHeader();
    QMap<QString, QString> options;
    if (recipe.codec == QLatin1String("libx264"))
        options = {{QStringLiteral("preset"), QStringLiteral("ultrafast")}};
    else if (recipe.codec == QLatin1String("libx265"))
        options = {{QStringLiteral("preset"), QStringLiteral("ultrafast")},
                   {QStringLiteral("x265-params"), QStringLiteral("log-level=none")}};
    // Inserted last, so a recipe's value replaces a default of the same name; other defaults, such
    // as the preset, remain.
    options.insert(recipe.encoderOptions);
    auto encoder = CodecContext::openEncoder(
        recipe.codec,
        [&](AVCodecContext *c) {
            c->width = recipe.width;
            c->height = recipe.height;
            c->pix_fmt = recipe.pixelFormat;
            c->time_base = recipe.timeBase;
            c->framerate = recipe.frameRate;
            // Without B-frames, packets leave the encoder in display order.
            c->max_b_frames = 0;
            c->gop_size = 12;
            // An untagged clip is still converted with the recipe's matrix further down; it merely
            // doesn't say so, which leaves the reader to choose one.
            if (recipe.tagged) {
                c->colorspace = recipe.matrix;
                c->color_range = AVCOL_RANGE_MPEG;
                c->color_primaries = recipe.matrix == AVCOL_SPC_BT709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
                c->color_trc = recipe.matrix == AVCOL_SPC_BT709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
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
    // Has to come between adding the stream and writing the header, since the header stores the
    // matrix.
    if (recipe.displayMatrix) {
        if (auto set = setDisplayMatrix(*stream, *recipe.displayMatrix); !set)
            return set.error().message;
    }
    if (auto header = output->writeHeader(); !header)
        return header.error().message;

    // Full-range RGB goes in and limited-range YUV comes out, so black becomes luma 16 and white
    // 235.
    PictureFormat rgb{recipe.width, recipe.height, AV_PIX_FMT_RGB24, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG};
    PictureFormat yuv{recipe.width, recipe.height, recipe.pixelFormat, recipe.matrix, AVCOL_RANGE_MPEG};
    auto scaler = Scaler::create(rgb, yuv);
    if (!scaler)
        return scaler.error().message;
    auto source = Frame::allocateVideo(recipe.width, recipe.height, AV_PIX_FMT_RGB24);
    if (!source)
        return source.error().message;
    for (int i = 0; i < recipe.frames; ++i) {
        QImage picture = recipe.paint ? recipe.paint(i, recipe.width, recipe.height) : flat(recipe.width, recipe.height, 0x808080);
        picture = picture.convertToFormat(QImage::Format_RGB888);
        // Copied row by row because the two buffers may pad their rows differently: QImage aligns
        // to 4 bytes, so 65 pixels take 196 bytes, not 195. The painted picture must be at least
        // as large as the recipe says.
        for (int y = 0; y < recipe.height; ++y)
            memcpy(source.value()->data[0] + y * source.value()->linesize[0], picture.constScanLine(y),
                   size_t(recipe.width) * 3);
        // A new frame for each picture, as an encoder may still hold a reference to the previous
        // one.
        auto frame = Frame::allocateVideo(recipe.width, recipe.height, recipe.pixelFormat);
        if (!frame)
            return frame.error().message;
        if (auto scaled = scaler->scale(source.value().get(), *frame); !scaled)
            return scaled.error().message;
        // A recipe with its own pts needs one per frame; value(i) gives 0 past the end of the
        // list.
        frame.value()->pts = recipe.pts.isEmpty() ? i : recipe.pts.value(i);
        if (auto sent = encodeInto(*encoder, frame.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    // The null frame drains packets the encoder is still holding; skipping it could lose the last
    // pictures.
    if (auto flushed = encodeInto(*encoder, nullptr, *output, *stream); !flushed)
        return flushed.error().message;
    if (auto done = output->finish(); !done)
        return done.error().message;
    return {};
}

QByteArray makeClip(const ClipRecipe &recipe)
{
    QTemporaryDir dir;
    // The container name serves both as the muxer's name and as the file suffix.
    const QString path = dir.filePath(QStringLiteral("clip.") + recipe.container);
    const QString error = writeClip(path, recipe);
    if (!error.isEmpty())
        qFatal("cannot write a test clip: %s", qPrintable(error));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the test clip back");
    // The bytes are read before the directory and the clip in it are removed on return.
    return file.readAll();
}

// A movie file with a sound track and no video: 4 blocks of 1024 silent samples, 4096 / 48000 or
// about 0.085 s.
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
        // One tick per sample, so the blocks start at pts 0, 1024, 2048 and 3072.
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
        // 1024 samples of 2 channels at 2 bytes each, interleaved in one plane; a new frame's
        // buffer isn't guaranteed to be zero.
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
