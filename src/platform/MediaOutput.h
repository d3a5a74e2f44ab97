#pragma once

#include "platform/MediaCodec.h"

#include <QMap>
#include <QString>

#include <atomic>

namespace kinora::media {

// A media file being written (muxer). Streams are added from opened encoders, then the
// header is written, packets are interleaved into the file, and `finish` writes the
// trailer. Destroying an unfinished output closes the file without a trailer.
class MediaOutput
{
public:
    // The container is guessed from the file name unless `formatName` ("mov", "mp4") is given.
    static MediaResult<MediaOutput> create(const QString &path, const QString &formatName = {});

    MediaOutput(MediaOutput &&other) noexcept;
    MediaOutput &operator=(MediaOutput &&other) noexcept;
    MediaOutput(const MediaOutput &) = delete;
    MediaOutput &operator=(const MediaOutput &) = delete;
    ~MediaOutput();

    AVFormatContext *get() const { return m_format; }
    // Whether encoders must put their headers into extradata (set AV_CODEC_FLAG_GLOBAL_HEADER
    // in the configure step of CodecContext::openEncoder).
    bool needsGlobalHeader() const;

    // A stream carrying the encoder's output; returns the new stream.
    MediaResult<AVStream *> addStream(const CodecContext &encoder);
    // `options` are the muxer's own ("movflags" and the like).
    MediaStatus writeHeader(const QMap<QString, QString> &options = {});
    // Writes one packet of `stream`, whose time stamps are in `encoderTimeBase`.
    MediaStatus writePacket(Packet &packet, const AVStream *stream, AVRational encoderTimeBase);
    MediaStatus finish();

private:
    explicit MediaOutput(AVFormatContext *format) : m_format(format) {}
    void close();
    AVFormatContext *m_format = nullptr;
    bool m_headerWritten = false;
    bool m_finished = false;
};

// Drains an encoder into an output: sends `frame` (null to flush) and writes every packet
// the encoder hands back. With `stop`, gives up between packets once it is set (a flush
// can take seconds) and reports that as an error.
MediaStatus encodeInto(CodecContext &encoder, const AVFrame *frame, MediaOutput &output, const AVStream *stream,
                       const std::atomic<bool> *stop = nullptr);

} // namespace kinora::media
