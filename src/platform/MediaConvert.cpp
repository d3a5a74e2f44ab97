/*
 * Converts decoded pictures and sound into the layout a caller needs, through swscale, swresample
 * and FFmpeg's audio queue. Each class has a create function that reports failure as a MediaError,
 * and the object then owns its library handle, which moves with it and is freed once. The formats
 * given at creation stay fixed: Scaler and AudioFifo compare incoming frames with them and refuse
 * others. Sound can pass from Resampler::convert into AudioFifo::push and leave by pop in blocks
 * of the size an encoder takes.
 */
#include "platform/MediaConvert.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <utility>

namespace kinora::media {
namespace {

// Grey formats, with fewer than three components, do not count as YUV, nor does a format without a
// descriptor. Scaler::create treats what fails this test as full range.
bool isYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format);
    return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// These formats state full range by themselves, which settles the range of a frame that carries no
// range tag.
bool isFullRangeFormat(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

int swsFlags(Scaler::Filter filter)
{
    switch (filter) {
    case Scaler::Filter::fastBilinear:
        return SWS_FAST_BILINEAR;
    case Scaler::Filter::bilinear:
        return SWS_BILINEAR;
    case Scaler::Filter::bicubic:
        return SWS_BICUBIC;
    case Scaler::Filter::area:
        return SWS_AREA;
    case Scaler::Filter::lanczos:
        return SWS_LANCZOS;
    }
    // Reached only by a value outside the enum, as each filter returns above.
    return SWS_BILINEAR;
}

// swscale's coefficient tables are indexed by the AVColorSpace values it knows; a matrix it
// lacks is read as BT.709 (an untagged picture gets its matrix from pictureFormatOf).
int swsMatrix(AVColorSpace matrix)
{
    switch (matrix) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return int(matrix);
    default:
        return SWS_CS_ITU709;
    }
}

} // namespace

PictureFormat pictureFormatOf(const AVFrame *frame)
{
    PictureFormat f;
    f.width = frame->width;
    f.height = frame->height;
    f.format = AVPixelFormat(frame->format);
    // The untagged case is taken out before swsMatrix sees it, which would turn it into BT.709.
    f.matrix = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_SMPTE170M
                                                          : AVColorSpace(swsMatrix(frame->colorspace));
    if (frame->color_range == AVCOL_RANGE_JPEG || frame->color_range == AVCOL_RANGE_MPEG)
        f.range = frame->color_range;
    else
        f.range = isFullRangeFormat(f.format) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    return f;
}

Scaler::Scaler(SwsContext *context, const PictureFormat &source, const PictureFormat &target)
    : m_context(context), m_source(source), m_target(target)
{
}

// The source is left with a null context, which sws_freeContext accepts, so the context is freed
// once.
Scaler::Scaler(Scaler &&other) noexcept
    : m_context(std::exchange(other.m_context, nullptr)), m_source(other.m_source), m_target(other.m_target)
{
}

Scaler &Scaler::operator=(Scaler &&other) noexcept
{
    // Moving onto itself would otherwise free the context and then keep the dangling pointer.
    if (this != &other) {
        sws_freeContext(m_context);
        m_context = std::exchange(other.m_context, nullptr);
        m_source = other.m_source;
        m_target = other.m_target;
    }
    return *this;
}

Scaler::~Scaler()
{
    sws_freeContext(m_context);
}

MediaResult<Scaler> Scaler::create(const PictureFormat &source, const PictureFormat &target, Filter filter)
{
    if (source.width <= 0 || source.height <= 0 || target.width <= 0 || target.height <= 0)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "setting up the scaler (empty picture)"));
    // Deprecated "J" formats are mapped to their plain form; the range is set below.
    const auto plain = [](AVPixelFormat f) {
        switch (f) {
        case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
        case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
        default: return f;
        }
    };
    // Into RGB, chroma is interpolated for every pixel: that path computes the matrix in full
    // precision, where the default one goes through 8-bit tables and puts saturated colours
    // up to 3 levels off.
    const int chroma = isYuv(source.format) && !isYuv(target.format) ? SWS_FULL_CHR_H_INT : 0;
    SwsContext *context = sws_getContext(source.width, source.height, plain(source.format), target.width,
                                         target.height, plain(target.format),
                                         swsFlags(filter) | SWS_ACCURATE_RND | chroma, nullptr, nullptr,
                                         nullptr);
    if (!context)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "setting up the scaler"));
    // Owns the context from here, so the error return below frees it. It keeps the formats as
    // given, not their plain forms, because scale compares them with the frame's own format, which
    // may still be a "J" one.
    Scaler scaler(context, source, target);

    // 1 means full range (0 to 255 in 8 bits), 0 limited (luma 16 to 235). Limited YUV into RGB
    // gives 0 and 1; the range field of an RGB side is not looked at.
    const int sourceRange = isYuv(source.format) ? (source.range == AVCOL_RANGE_JPEG ? 1 : 0) : 1;
    const int targetRange = isYuv(target.format) ? (target.range == AVCOL_RANGE_JPEG ? 1 : 0) : 1;
    // The last three values are brightness, contrast and saturation in 16.16 fixed point: 0 adds
    // nothing and 1 << 16 is a factor of 1.0, so the picture is converted without adjustment.
    const int rc = sws_setColorspaceDetails(context, sws_getCoefficients(swsMatrix(source.matrix)), sourceRange,
                                            sws_getCoefficients(swsMatrix(target.matrix)), targetRange, 0,
                                            1 << 16, 1 << 16);
    if (rc < 0)
        return Err(MediaError::fromCode(AVERROR(ENOTSUP), "setting the scaler's colour matrix"));
    return scaler;
}

MediaStatus Scaler::scale(const AVFrame *source, uint8_t *const planes[], const int strides[])
{
    // The context was built for one size and pixel format, and other dimensions could make swscale
    // read outside the frame's planes. Matrix and range are not compared: those given to create
    // apply to each frame.
    if (source->width != m_source.width || source->height != m_source.height || source->format != m_source.format)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "scaling a picture of another format"));
    const int rows = sws_scale(m_context, source->data, source->linesize, 0, source->height, planes, strides);
    // 0 rows is no FFmpeg error code, so it is reported as EINVAL; a negative result is passed on.
    if (rows <= 0)
        return Err(MediaError::fromCode(rows < 0 ? rows : AVERROR(EINVAL), "scaling a picture"));
    return Done{};
}

MediaStatus Scaler::scale(const AVFrame *source, Frame &target)
{
    // The overload called below gets bare pointers and cannot tell how large the planes are, so
    // the target is checked here.
    if (target->width != m_target.width || target->height != m_target.height || target->format != m_target.format)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "scaling into a picture of another format"));
    return scale(source, target->data, target->linesize);
}

// --- Resampler

Resampler::Resampler(SwrContext *context, const AudioFormat &target) : m_context(context), m_target(target) {}

Resampler::Resampler(Resampler &&other) noexcept
    : m_context(std::exchange(other.m_context, nullptr)), m_target(other.m_target)
{
}

Resampler &Resampler::operator=(Resampler &&other) noexcept
{
    if (this != &other) {
        swr_free(&m_context);
        m_context = std::exchange(other.m_context, nullptr);
        m_target = other.m_target;
    }
    return *this;
}

Resampler::~Resampler()
{
    swr_free(&m_context);
}

MediaResult<Resampler> Resampler::create(const AudioFormat &source, const AudioFormat &target)
{
    SwrContext *context = nullptr;
    // FFmpeg 5.1 takes the layouts through non-const pointers but only reads them.
    int rc = swr_alloc_set_opts2(&context, const_cast<AVChannelLayout *>(&target.layout), target.format,
                                 target.sampleRate, const_cast<AVChannelLayout *>(&source.layout), source.format,
                                 source.sampleRate, 0, nullptr);
    if (rc < 0)
        return Err(MediaError::fromCode(rc, "setting up the resampler"));
    // Takes ownership before swr_init, so that a failed start frees the context too.
    Resampler resampler(context, target);
    if ((rc = swr_init(context)) < 0)
        return Err(MediaError::fromCode(rc, "setting up the resampler"));
    return resampler;
}

MediaResult<Frame> Resampler::convert(const AVFrame *source)
{
    const int inSamples = source ? source->nb_samples : 0;
    // An upper bound that counts samples still held back as well as the new ones: 1024 samples
    // from 44100 to 48000 Hz make about 1115, plus what was waiting.
    const int capacity = swr_get_out_samples(m_context, inSamples);
    if (capacity < 0)
        return Err(MediaError::fromCode(capacity, "resampling"));
    // A frame needs room for at least one sample to get a buffer; swr_convert is still told the
    // true capacity.
    auto frame = Frame::allocateAudio(capacity > 0 ? capacity : 1, m_target.format, m_target.layout,
                                      m_target.sampleRate);
    if (!frame)
        return Err(frame.error());
    // A null input with 0 samples makes swresample hand out what it holds back.
    const int produced = swr_convert(m_context, frame.value()->data, capacity,
                                     source ? const_cast<const uint8_t **>(source->extended_data) : nullptr,
                                     inSamples);
    if (produced < 0)
        return Err(MediaError::fromCode(produced, "resampling"));
    // The frame was allocated for the upper bound; this cuts it to what was written, which may be
    // 0 while the resampler gathers input.
    frame.value()->nb_samples = produced;
    return std::move(frame).value();
}

int64_t Resampler::pendingSamples() const
{
    // The delay is counted in samples of the rate passed in: 441 samples waiting at 44100 Hz count
    // as 480 at 48000 Hz.
    return swr_get_delay(m_context, m_target.sampleRate);
}

// --- AudioFifo

AudioFifo::AudioFifo(AVAudioFifo *fifo, const AudioFormat &format) : m_fifo(fifo), m_format(format) {}

AudioFifo::AudioFifo(AudioFifo &&other) noexcept
    : m_fifo(std::exchange(other.m_fifo, nullptr)), m_format(other.m_format)
{
}

AudioFifo &AudioFifo::operator=(AudioFifo &&other) noexcept
{
    if (this != &other) {
        if (m_fifo)
            av_audio_fifo_free(m_fifo);
        m_fifo = std::exchange(other.m_fifo, nullptr);
        m_format = other.m_format;
    }
    return *this;
}

AudioFifo::~AudioFifo()
{
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
}

MediaResult<AudioFifo> AudioFifo::create(const AudioFormat &format)
{
    // 1024 is only the room to start with, as av_audio_fifo_write enlarges the queue when needed.
    AVAudioFifo *fifo = av_audio_fifo_alloc(format.format, format.layout.nb_channels, 1024);
    if (!fifo)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "setting up an audio queue"));
    return AudioFifo(fifo, format);
}

MediaStatus AudioFifo::push(const AVFrame *samples)
{
    // The sample rate is not compared: popped frames are labelled with the queue's own rate, so
    // samples must already be at that rate when they are pushed.
    if (samples->format != m_format.format || samples->ch_layout.nb_channels != m_format.layout.nb_channels)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "queueing audio of another format"));
    const int written = av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(samples->extended_data),
                                            samples->nb_samples);
    // A short write counts as a failure, since the missing samples would leave a hole in the
    // sound.
    if (written < samples->nb_samples)
        return Err(MediaError::fromCode(written < 0 ? written : AVERROR(ENOMEM), "queueing audio"));
    return Done{};
}

int AudioFifo::size() const
{
    return av_audio_fifo_size(m_fifo);
}

MediaResult<Frame> AudioFifo::pop(int samples)
{
    // With 1500 samples queued, pop(1024) gives 1024, the next call 476 and the one after an empty
    // frame. An empty frame is no error, so a caller that loops has to look at nb_samples or
    // size().
    const int count = std::min(samples, size());
    auto frame = Frame::allocateAudio(std::max(count, 1), m_format.format, m_format.layout, m_format.sampleRate);
    if (!frame)
        return Err(frame.error());
    // Nothing is read for a count of 0 or less, where the frame has room for one sample but
    // reports none.
    const int read = count > 0 ? av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(frame.value()->data), count) : 0;
    if (read < 0)
        return Err(MediaError::fromCode(read, "reading queued audio"));
    frame.value()->nb_samples = read;
    return std::move(frame).value();
}

} // namespace kinora::media
