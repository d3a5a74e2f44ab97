/*
 * Chooses FFmpeg encoders for the codecs of the export formats and opens them. encoderFor() names
 * an encoder with its pixel format and options, or nothing when this FFmpeg lacks it; for HEVC
 * with alpha it searches the registered codecs instead of using a fixed name. The choice then
 * travels in a request to openVideoEncoder(), which fills the codec context before it is opened.
 * Audio takes a shorter path, straight from the settings to an open encoder.
 */
#include "media/VideoEncoding.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace kinora::media {

std::optional<EncoderChoice> findAlphaHevcEncoder()
{
    // The iterator's cursor: it must start as null and is advanced by FFmpeg on each call.
    void *state = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&state)) {
        if (!av_codec_is_encoder(codec) || codec->id != AV_CODEC_ID_HEVC || !codec->pix_fmts)
            continue;
        for (const AVPixelFormat *f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(*f);
            // Only planar YUV formats with alpha in ordinary memory pass; RGB formats and hardware
            // surfaces are turned away even if they have an alpha flag.
            if (!d || !(d->flags & AV_PIX_FMT_FLAG_ALPHA) || (d->flags & AV_PIX_FMT_FLAG_RGB)
                || (d->flags & AV_PIX_FMT_FLAG_HWACCEL) || !(d->flags & AV_PIX_FMT_FLAG_PLANAR))
                continue;
            EncoderChoice choice;
            choice.encoderName = QString::fromUtf8(codec->name);
            choice.pixelFormat = *f;
            // The alpha target quality is an option of some encoders only.
            const AVClass *options = codec->priv_class;
            // The search flag lets FFmpeg look through the option table of a class without an
            // encoder instance. The option is added only where it exists, so other encoders are
            // not given a name they do not know.
            if (options && av_opt_find(&options, "alpha_quality", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
                choice.extraOptions.insert(QStringLiteral("alpha_quality"), QStringLiteral("0.75"));
            return choice;
        }
    }
    return std::nullopt;
}

QStringList hevcEncoderNames()
{
    // Hardware encoders are listed whether or not the machine has the device: only the
    // software ones say what this machine can do.
    QStringList names;
    void *state = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&state)) {
        if (av_codec_is_encoder(codec) && codec->id == AV_CODEC_ID_HEVC
            && !(codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)))
            names.append(QString::fromUtf8(codec->name));
    }
    return names;
}

std::optional<EncoderChoice> encoderFor(VideoCodec codec)
{
    EncoderChoice choice;
    switch (codec) {
    case VideoCodec::proRes4444:
        choice = {QStringLiteral("prores_ks"), AV_PIX_FMT_YUVA444P10LE, QStringLiteral("4444"), {}};
        break;
    case VideoCodec::h264:
        choice = {QStringLiteral("libx264"), AV_PIX_FMT_YUV420P, QStringLiteral("high"), {}};
        break;
    case VideoCodec::hevc:
        choice = {QStringLiteral("libx265"), AV_PIX_FMT_YUV420P10LE, QStringLiteral("main10"),
                  {{QStringLiteral("x265-params"), QStringLiteral("log-level=error")}}};
        break;
    case VideoCodec::hevcWithAlpha:
        // Returned directly: the search went through this FFmpeg's own encoders, so the check by
        // name below is not needed.
        return findAlphaHevcEncoder();
    }
    // The names above are fixed, but an FFmpeg build may lack the libraries behind them.
    if (!avcodec_find_encoder_by_name(choice.encoderName.toUtf8().constData()))
        return std::nullopt;
    return choice;
}

int paddedSide(int side, int log2Subsampling)
{
    const int step = 1 << log2Subsampling;
    // Integer division rounds up to a multiple of the step: with a shift of 1, 1081 becomes 1082
    // and 1080 stays. A shift of 0 leaves every size alone.
    return (side + step - 1) / step * step;
}

media::MediaResult<media::CodecContext> openVideoEncoder(const VideoEncoderRequest &request)
{
    const auto configure = [&](AVCodecContext *c) {
        c->width = request.codedWidth;
        c->height = request.codedHeight;
        c->pix_fmt = request.choice.pixelFormat;
        // One tick is one frame, so timestamps in this time base are frame numbers. The frame rate
        // must be above zero.
        c->time_base = AVRational{1, request.fps};
        c->framerate = AVRational{request.fps, 1};
        c->sample_aspect_ratio = AVRational{1, 1};
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        c->thread_count = 0;
        // Formats without compression settings, such as ProRes, keep the encoder's default bit
        // rate and key-frame interval.
        if (const auto &compression = request.settings.compression) {
            c->bit_rate = compression->averageBitRate;
            c->gop_size = compression->maxKeyFrameInterval;
        }
        // Puts the codec headers into the context's extradata instead of the stream, as MP4 and
        // QuickTime files need. It has to be set before the encoder is opened.
        if (request.globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    };
    // A copy, so that adding the profile leaves the caller's request unchanged. withProfile allows
    // opening the same choice without naming a profile.
    QMap<QString, QString> options = request.choice.extraOptions;
    if (request.withProfile && !request.choice.profile.isEmpty())
        options.insert(QStringLiteral("profile"), request.choice.profile);
    return media::CodecContext::openEncoder(request.choice.encoderName, configure, options);
}

media::MediaResult<media::CodecContext> openAudioEncoder(const AudioSettings &settings, bool globalHeader)
{
    const bool pcm = settings.codec == AudioCodec::pcmS16LittleEndian;
    const auto configure = [&](AVCodecContext *c) {
        // PCM takes interleaved 16-bit samples, FFmpeg's AAC encoder planar floats, so the caller
        // must supply samples in the matching layout.
        c->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
        c->sample_rate = settings.sampleRate;
        av_channel_layout_default(&c->ch_layout, settings.channels);
        // Timestamps count samples: one second at 48,000 Hz is 48,000 ticks.
        c->time_base = AVRational{1, settings.sampleRate};
        if (settings.encoderBitRate)
            c->bit_rate = *settings.encoderBitRate;
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    };
    return media::CodecContext::openEncoder(pcm ? QStringLiteral("pcm_s16le") : QStringLiteral("aac"), configure);
}

} // namespace kinora::media
