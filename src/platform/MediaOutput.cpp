/*
 * Writes encoded packets into a media file through FFmpeg's muxer. The calls must come in order:
 * create opens the output, addStream copies an encoder's parameters, writeHeader starts the body,
 * encodeInto passes packets from an encoder to writePacket, and finish writes the trailer. Two
 * flags guard the later steps: packets and the trailer are refused before the header and after
 * finish.
 */
#include "platform/MediaOutput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <utility>

namespace kinora::media {

MediaResult<MediaOutput> MediaOutput::create(const QString &path, const QString &formatName)
{
    AVFormatContext *format = nullptr;
    const QByteArray name = formatName.toUtf8();
    const QByteArray file = path.toUtf8();
    int rc = avformat_alloc_output_context2(&format, nullptr, name.isEmpty() ? nullptr : name.constData(),
                                            file.constData());
    if (rc < 0 || !format)
        return Err(MediaError::fromCode(rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND, "creating a media file"));
    // From here the handle owns the context, so a failed avio_open below frees it on return.
    MediaOutput output(format);
    if (!(format->oformat->flags & AVFMT_NOFILE)) {
        // The explicit file: protocol keeps a path such as a:b.mp4 from being read as a URL with
        // the protocol a.
        const QByteArray url = QByteArrayLiteral("file:") + file;
        if ((rc = avio_open(&format->pb, url.constData(), AVIO_FLAG_WRITE)) < 0)
            return Err(MediaError::fromCode(rc, "creating a media file"));
    }
    return output;
}

MediaOutput::MediaOutput(MediaOutput &&other) noexcept
    : m_format(std::exchange(other.m_format, nullptr)),
      m_headerWritten(other.m_headerWritten),
      m_finished(other.m_finished)
{
}

MediaOutput &MediaOutput::operator=(MediaOutput &&other) noexcept
{
    if (this != &other) {
        close();
        m_format = std::exchange(other.m_format, nullptr);
        m_headerWritten = other.m_headerWritten;
        m_finished = other.m_finished;
    }
    return *this;
}

MediaOutput::~MediaOutput()
{
    close();
}

void MediaOutput::close()
{
    if (!m_format)
        return;
    // The I/O context goes first: it is reached through the format context, and
    // avformat_free_context does not close it. After a successful finish pb is already null, which
    // avio_closep accepts.
    if (!(m_format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
}

bool MediaOutput::needsGlobalHeader() const
{
    return m_format->oformat->flags & AVFMT_GLOBALHEADER;
}

MediaResult<AVStream *> MediaOutput::addStream(const CodecContext &encoder)
{
    AVStream *stream = avformat_new_stream(m_format, nullptr);
    if (!stream)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "adding a stream"));
    if (const int rc = avcodec_parameters_from_context(stream->codecpar, encoder.get()); rc < 0)
        return Err(MediaError::fromCode(rc, "adding a stream"));
    // Only a hint: avformat_write_header may pick another time base, which is why writePacket
    // rescales.
    stream->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO)
        stream->avg_frame_rate = encoder->framerate;
    return stream;
}

MediaStatus MediaOutput::writeHeader(const QMap<QString, QString> &options)
{
    AVDictionary *dictionary = nullptr;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        av_dict_set(&dictionary, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    const int rc = avformat_write_header(m_format, &dictionary);
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&dictionary);
    if (rc < 0)
        return Err(MediaError::fromCode(rc, "writing a media header"));
    m_headerWritten = true;
    return Done{};
}

MediaStatus MediaOutput::writePacket(Packet &packet, const AVStream *stream, AVRational encoderTimeBase)
{
    if (!m_headerWritten || m_finished)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "writing a packet outside the file's body"));
    // Uses the stream's time base as the muxer left it. From an encoder base of 1/25 to a stream
    // base of 1/12800, a stamp of 3 becomes 3 * 12800 / 25 = 1536.
    av_packet_rescale_ts(packet.get(), encoderTimeBase, stream->time_base);
    packet->stream_index = stream->index;
    // Takes over the packet's data and leaves it blank, so encodeInto can use one Packet for its
    // whole loop.
    if (const int rc = av_interleaved_write_frame(m_format, packet.get()); rc < 0)
        return Err(MediaError::fromCode(rc, "writing a packet"));
    return Done{};
}

MediaStatus MediaOutput::finish()
{
    if (!m_headerWritten || m_finished)
        return Err(MediaError::fromCode(AVERROR(EINVAL), "finishing a media file"));
    // Set before the trailer is tried, so a failed finish cannot be repeated and no packet can
    // follow it.
    m_finished = true;
    if (const int rc = av_write_trailer(m_format); rc < 0)
        return Err(MediaError::fromCode(rc, "finishing a media file"));
    if (!(m_format->oformat->flags & AVFMT_NOFILE)) {
        if (const int rc = avio_closep(&m_format->pb); rc < 0)
            return Err(MediaError::fromCode(rc, "closing a media file"));
    }
    return Done{};
}

MediaStatus encodeInto(CodecContext &encoder, const AVFrame *frame, MediaOutput &output, const AVStream *stream,
                       const std::atomic<bool> *stop)
{
    if (auto sent = encoder.sendFrame(frame); !sent)
        return sent;
    Packet packet;
    for (;;) {
        if (stop && stop->load())
            return Err(MediaError::fromCode(AVERROR_EXIT, "encoding (stopped)"));
        auto received = encoder.receivePacket(packet);
        if (!received)
            return Err(received.error());
        // Any result but an item ends this drain as a success.
        if (*received != Received::item)
            return Done{};
        if (auto written = output.writePacket(packet, stream, encoder->time_base); !written)
            return written;
    }
}

} // namespace kinora::media
