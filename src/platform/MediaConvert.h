#pragma once

#include "platform/MediaTypes.h"

struct SwsContext;
struct SwrContext;
struct AVAudioFifo;

namespace kinora::media {

// A picture layout and its colour encoding as the scaler sees it.
struct PictureFormat
{
    int width = 0;
    int height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    // YUV matrix and range; ignored for RGB formats.
    AVColorSpace matrix = AVCOL_SPC_BT709;
    AVColorRange range = AVCOL_RANGE_MPEG;

    friend bool operator==(const PictureFormat &, const PictureFormat &) = default;
};

// The colour encoding of a decoded picture with the gaps filled: the tagged matrix and
// range where the stream carries them; untagged YUV is read as BT.601, which is what FFmpeg
// writes when it tags nothing (screen grabs and movies made with its tools are mostly such),
// in limited range unless the pixel format is a full-range ("J") one.
PictureFormat pictureFormatOf(const AVFrame *frame);

// Converts pictures between sizes, pixel formats and YUV matrices (swscale), with the
// matrix and range of both sides set explicitly rather than left to the library's guess.
class Scaler
{
public:
    enum class Filter { fastBilinear, bilinear, bicubic, area, lanczos };

    static MediaResult<Scaler> create(const PictureFormat &source, const PictureFormat &target,
                                      Filter filter = Filter::bilinear);
    Scaler(Scaler &&other) noexcept;
    Scaler &operator=(Scaler &&other) noexcept;
    Scaler(const Scaler &) = delete;
    Scaler &operator=(const Scaler &) = delete;
    ~Scaler();

    const PictureFormat &source() const { return m_source; }
    const PictureFormat &target() const { return m_target; }

    // Into caller-owned planes (for example a QImage's bits).
    MediaStatus scale(const AVFrame *source, uint8_t *const planes[], const int strides[]);
    // Into a frame that already has the target's size and format (see Frame::allocateVideo).
    MediaStatus scale(const AVFrame *source, Frame &target);

private:
    Scaler(SwsContext *context, const PictureFormat &source, const PictureFormat &target);
    SwsContext *m_context = nullptr;
    PictureFormat m_source;
    PictureFormat m_target;
};

// An audio sample layout.
struct AudioFormat
{
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
    int sampleRate = 0;
};

// Converts audio between sample formats, channel layouts and rates (swresample).
class Resampler
{
public:
    static MediaResult<Resampler> create(const AudioFormat &source, const AudioFormat &target);
    Resampler(Resampler &&other) noexcept;
    Resampler &operator=(Resampler &&other) noexcept;
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;
    ~Resampler();

    // Converts a block of samples (null to drain what the resampler holds back) into a new
    // frame in the target format; the frame may hold no samples.
    MediaResult<Frame> convert(const AVFrame *source);
    // Samples held back inside the resampler, counted at the target rate.
    int64_t pendingSamples() const;

private:
    Resampler(SwrContext *context, const AudioFormat &target);
    SwrContext *m_context = nullptr;
    AudioFormat m_target;
};

// A queue of audio samples that hands them out in blocks of a fixed size, for encoders
// that take only whole frames of `frame_size` samples (AAC).
class AudioFifo
{
public:
    static MediaResult<AudioFifo> create(const AudioFormat &format);
    AudioFifo(AudioFifo &&other) noexcept;
    AudioFifo &operator=(AudioFifo &&other) noexcept;
    AudioFifo(const AudioFifo &) = delete;
    AudioFifo &operator=(const AudioFifo &) = delete;
    ~AudioFifo();

    MediaStatus push(const AVFrame *samples);
    int size() const;
    // Up to `samples` samples from the front as a new frame; fewer when fewer are queued.
    MediaResult<Frame> pop(int samples);

private:
    AudioFifo(AVAudioFifo *fifo, const AudioFormat &format);
    AVAudioFifo *m_fifo = nullptr;
    AudioFormat m_format;
};

} // namespace kinora::media
