#pragma once

#include "platform/MediaTypes.h"

#include <QMap>
#include <QString>

#include <functional>

namespace kinora::media {

// What a receive call produced.
enum class Received {
    item,     // a frame or packet was produced
    needMore, // feed more input first
    end,      // the codec is drained
};

// An opened decoder or encoder. Move-only; freed when destroyed.
class CodecContext
{
public:
    // A decoder for an input stream. `threads` 0 lets FFmpeg pick (frame and slice threads).
    // With `lowres` n, decoders that can (JPEG-based ones) hand pictures out at 1/2^n of
    // their size, as far as they go; others ignore it.
    static MediaResult<CodecContext> openDecoder(const AVStream *stream, int threads = 0, int lowres = 0);
    // An encoder by FFmpeg name ("libx264", "libx265", "prores_ks", "aac", "pcm_s16le", ...).
    // `configure` sets the context's fields (size, pixel format, time base, rates, flags)
    // before opening; `options` are the encoder's private options ("crf", "preset", ...).
    static MediaResult<CodecContext> openEncoder(const QString &codecName,
                                                 const std::function<void(AVCodecContext *)> &configure,
                                                 const QMap<QString, QString> &options = {});

    CodecContext(CodecContext &&other) noexcept;
    CodecContext &operator=(CodecContext &&other) noexcept;
    CodecContext(const CodecContext &) = delete;
    CodecContext &operator=(const CodecContext &) = delete;
    ~CodecContext();

    AVCodecContext *get() const { return m_context; }
    AVCodecContext *operator->() const { return m_context; }

    // Decoding: a null packet starts draining.
    MediaStatus sendPacket(const AVPacket *packet);
    MediaResult<Received> receiveFrame(Frame &frame);
    // Encoding: a null frame starts draining.
    MediaStatus sendFrame(const AVFrame *frame);
    MediaResult<Received> receivePacket(Packet &packet);

private:
    explicit CodecContext(AVCodecContext *context) : m_context(context) {}
    AVCodecContext *m_context = nullptr;
};

} // namespace kinora::media
