#pragma once

// Owning handles for FFmpeg's packets and frames, and small helpers shared by the
// demuxing, decoding, encoding and muxing layers.

#include "platform/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/rational.h>
}

#include <array>
#include <optional>

namespace kinora::media {

// One compressed packet. Move-only; empty after a move.
class Packet
{
public:
    Packet();
    ~Packet();
    Packet(Packet &&other) noexcept;
    Packet &operator=(Packet &&other) noexcept;
    Packet(const Packet &) = delete;
    Packet &operator=(const Packet &) = delete;

    AVPacket *get() const { return m_packet; }
    AVPacket *operator->() const { return m_packet; }
    void unref();

private:
    AVPacket *m_packet = nullptr;
};

// One decoded picture or block of audio samples. Move-only; `reference()` makes a second
// handle on the same (reference-counted) data without copying it.
class Frame
{
public:
    Frame();
    ~Frame();
    Frame(Frame &&other) noexcept;
    Frame &operator=(Frame &&other) noexcept;
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // A picture with its own buffers, ready to be filled.
    static MediaResult<Frame> allocateVideo(int width, int height, AVPixelFormat format);
    // A block of audio samples with its own buffers.
    static MediaResult<Frame> allocateAudio(int samples, AVSampleFormat format,
                                            const AVChannelLayout &layout, int sampleRate);

    AVFrame *get() const { return m_frame; }
    AVFrame *operator->() const { return m_frame; }
    MediaResult<Frame> reference() const;
    // Makes the frame's buffers writable (copies them if they are shared).
    MediaStatus makeWritable();
    void unref();

private:
    AVFrame *m_frame = nullptr;
};

// A time stamp in seconds; NaN when the stamp is AV_NOPTS_VALUE.
double toSeconds(int64_t timestamp, AVRational timeBase);

// The 2x2 part (a, b, c, d) of a stream's display matrix, in the order of a QuickTime
// track matrix [a b; c d]; none when the stream carries no matrix.
using DisplayMatrix = std::array<double, 4>;
std::optional<DisplayMatrix> displayMatrix(const AVStream *stream);
// Stores a display matrix on an output stream before its header is written.
MediaStatus setDisplayMatrix(AVStream *stream, const DisplayMatrix &matrix);

// FFmpeg's own console output (AV_LOG_QUIET, AV_LOG_ERROR, ...); process-wide.
void setLogLevel(int avLogLevel);

} // namespace kinora::media
