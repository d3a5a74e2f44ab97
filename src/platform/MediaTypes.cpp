/*
 * Wraps FFmpeg packets, frames and error codes in C++ types. Packet and Frame each own one FFmpeg
 * struct until they are destroyed or moved from, which leaves the source null; unref drops the
 * data earlier and keeps the struct for reuse. Failed FFmpeg calls become a MediaError through
 * fromCode. The helpers at the end convert time stamps and display matrices between FFmpeg's
 * integers and doubles.
 */
#include "platform/MediaTypes.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace kinora::media {

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code FFmpeg has no text for gives its number instead, such as "error -12345".
    if (av_strerror(code, buffer, sizeof buffer) < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf8(buffer);
}

MediaError MediaError::fromCode(int code, const char *operation)
{
    return MediaError{code, QString::fromUtf8(operation) + QStringLiteral(": ") + errorText(code)};
}

MediaError MediaError::plain(const QString &message)
{
    // Code 0 equals neither AVERROR_EOF nor AVERROR(EAGAIN), so a plain error is not taken for the
    // end of a file or a retry.
    return MediaError{0, message};
}

bool MediaError::isEndOfFile() const
{
    return code == AVERROR_EOF;
}

bool MediaError::isTryAgain() const
{
    return code == AVERROR(EAGAIN);
}

// --- Packet

Packet::Packet() : m_packet(av_packet_alloc())
{
    if (!m_packet)
        throw std::bad_alloc();
}

Packet::~Packet()
{
    av_packet_free(&m_packet);
}

Packet::Packet(Packet &&other) noexcept : m_packet(std::exchange(other.m_packet, nullptr)) {}

Packet &Packet::operator=(Packet &&other) noexcept
{
    if (this != &other) {
        av_packet_free(&m_packet);
        m_packet = std::exchange(other.m_packet, nullptr);
    }
    return *this;
}

void Packet::unref()
{
    if (m_packet)
        av_packet_unref(m_packet);
}

// --- Frame

Frame::Frame() : m_frame(av_frame_alloc())
{
    if (!m_frame)
        throw std::bad_alloc();
}

Frame::~Frame()
{
    av_frame_free(&m_frame);
}

Frame::Frame(Frame &&other) noexcept : m_frame(std::exchange(other.m_frame, nullptr)) {}

Frame &Frame::operator=(Frame &&other) noexcept
{
    if (this != &other) {
        av_frame_free(&m_frame);
        m_frame = std::exchange(other.m_frame, nullptr);
    }
    return *this;
}

MediaResult<Frame> Frame::allocateVideo(int width, int height, AVPixelFormat format)
{
    Frame frame;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Size and format must be set before this call, which works out the planes from them; 0 lets
    // FFmpeg choose the alignment.
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        return Err(MediaError::fromCode(rc, "allocating a picture"));
    return frame;
}

MediaResult<Frame> Frame::allocateAudio(int samples, AVSampleFormat format, const AVChannelLayout &layout,
                                        int sampleRate)
{
    Frame frame;
    frame->nb_samples = samples;
    frame->format = format;
    frame->sample_rate = sampleRate;
    // A layout may own a heap-allocated channel map, so it is copied with FFmpeg's function rather
    // than assigned.
    if (const int rc = av_channel_layout_copy(&frame->ch_layout, &layout); rc < 0)
        return Err(MediaError::fromCode(rc, "copying a channel layout"));
    if (const int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
        return Err(MediaError::fromCode(rc, "allocating audio samples"));
    return frame;
}

MediaResult<Frame> Frame::reference() const
{
    Frame copy;
    if (const int rc = av_frame_ref(copy.get(), m_frame); rc < 0)
        return Err(MediaError::fromCode(rc, "referencing a frame"));
    return copy;
}

MediaStatus Frame::makeWritable()
{
    if (const int rc = av_frame_make_writable(m_frame); rc < 0)
        return Err(MediaError::fromCode(rc, "making a frame writable"));
    return Done{};
}

void Frame::unref()
{
    if (m_frame)
        av_frame_unref(m_frame);
}

// --- helpers

double toSeconds(int64_t timestamp, AVRational timeBase)
{
    // A zero denominator would divide by zero in av_q2d. Otherwise 180000 in a 1/90000 base gives
    // 2.0 seconds.
    if (timestamp == AV_NOPTS_VALUE || timeBase.den == 0)
        return std::nan("");
    return double(timestamp) * av_q2d(timeBase);
}

std::optional<DisplayMatrix> displayMatrix(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t))
        return std::nullopt;
    int32_t m[9];
    std::memcpy(m, data, sizeof m);
    // The 2x2 part is 16.16 fixed point.
    const auto fixed = [](int32_t v) { return double(v) / 65536.0; };
    // The nine values are a 3x3 matrix stored row by row, so its upper left 2x2 part sits at 0, 1,
    // 3 and 4. A stored -65536 comes back as -1.0.
    return DisplayMatrix{fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4])};
}

MediaStatus setDisplayMatrix(AVStream *stream, const DisplayMatrix &matrix)
{
    uint8_t *data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
    if (!data)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "adding a display matrix"));
    // Rounding turns 0.7071068 into 46341, where a cast would cut 46340.95 to 46340.
    const auto fixed = [](double v) { return int32_t(std::lround(v * 65536.0)); };
    // The last entry is 2.30 fixed point, unlike the 2x2 part, so 1 << 30 is 1.0; the translation
    // entries stay 0.
    int32_t m[9] = {fixed(matrix[0]), fixed(matrix[1]), 0, fixed(matrix[2]), fixed(matrix[3]), 0, 0, 0, 1 << 30};
    std::memcpy(data, m, sizeof m);
    return Done{};
}

void setLogLevel(int avLogLevel)
{
    av_log_set_level(avLogLevel);
}

} // namespace kinora::media
