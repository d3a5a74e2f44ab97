/*
 * Opens FFmpeg decoders and encoders and passes data through them with FFmpeg's paired send and
 * receive calls. A context belongs to its object from the moment it is allocated, so an early
 * return on error frees it. A caller sends one input, receives until needMore, then sends the
 * next; after a null input it receives until the end. EAGAIN and end of stream are normal outcomes
 * of a receive, but errors when a send returns them.
 */
#include "platform/MediaCodec.h"

#include <algorithm>

extern "C" {
#include <libavutil/dict.h>
}

#include <utility>

namespace kinora::media {

CodecContext::CodecContext(CodecContext &&other) noexcept : m_context(std::exchange(other.m_context, nullptr)) {}

CodecContext &CodecContext::operator=(CodecContext &&other) noexcept
{
    // Without this test, moving an object onto itself would free its codec and leave it null.
    if (this != &other) {
        avcodec_free_context(&m_context);
        m_context = std::exchange(other.m_context, nullptr);
    }
    return *this;
}

CodecContext::~CodecContext()
{
    avcodec_free_context(&m_context);
}

MediaResult<CodecContext> CodecContext::openDecoder(const AVStream *stream, int threads, int lowres)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return Err(MediaError::fromCode(AVERROR_DECODER_NOT_FOUND, "finding a decoder"));
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context.m_context)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "opening a decoder"));
    if (const int rc = avcodec_parameters_to_context(context.m_context, stream->codecpar); rc < 0)
        return Err(MediaError::fromCode(rc, "opening a decoder"));
    // The codec parameters carry no time base, so the decoder is told separately what its packets'
    // stamps count in.
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    // Frame threads hold pictures back until later packets arrive, so the last ones come out only
    // by draining.
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Asking for 5 where the codec goes to 3 gives 3, an eighth of the size; a codec with a
    // maximum of 0 gets 0.
    context->lowres = std::clamp(lowres, 0, int(codec->max_lowres));
    if (const int rc = avcodec_open2(context.m_context, codec, nullptr); rc < 0)
        return Err(MediaError::fromCode(rc, "opening a decoder"));
    return context;
}

MediaResult<CodecContext> CodecContext::openEncoder(const QString &codecName,
                                                    const std::function<void(AVCodecContext *)> &configure,
                                                    const QMap<QString, QString> &options)
{
    const AVCodec *codec = avcodec_find_encoder_by_name(codecName.toUtf8().constData());
    if (!codec)
        return Err(MediaError::fromCode(AVERROR_ENCODER_NOT_FOUND, "finding an encoder"));
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context.m_context)
        return Err(MediaError::fromCode(AVERROR(ENOMEM), "opening an encoder"));
    // Has to run before avcodec_open2, which reads the size, format and rates set here.
    if (configure)
        configure(context.m_context);

    AVDictionary *dictionary = nullptr;
    // av_dict_set copies both strings here, so the temporary UTF-8 arrays may go after each call.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        av_dict_set(&dictionary, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    const int rc = avcodec_open2(context.m_context, codec, &dictionary);
    // Options left in the dictionary were not understood by the encoder.
    QString unknown;
    // An empty key with this flag matches each entry in turn, continuing after `e`.
    for (const AVDictionaryEntry *e = nullptr; (e = av_dict_get(dictionary, "", e, AV_DICT_IGNORE_SUFFIX));)
        unknown += (unknown.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromUtf8(e->key);
    av_dict_free(&dictionary);
    // A failed opening is reported first, with the encoder's own error, ahead of unknown options.
    if (rc < 0)
        return Err(MediaError::fromCode(rc, "opening an encoder"));
    if (!unknown.isEmpty())
        return Err(MediaError::fromCode(AVERROR_OPTION_NOT_FOUND,
                                        ("opening an encoder (" + unknown.toStdString() + ")").c_str()));
    return context;
}

MediaStatus CodecContext::sendPacket(const AVPacket *packet)
{
    if (const int rc = avcodec_send_packet(m_context, packet); rc < 0)
        return Err(MediaError::fromCode(rc, "decoding"));
    return Done{};
}

MediaResult<Received> CodecContext::receiveFrame(Frame &frame)
{
    frame.unref();
    const int rc = avcodec_receive_frame(m_context, frame.get());
    if (rc == AVERROR(EAGAIN))
        return Received::needMore;
    if (rc == AVERROR_EOF)
        return Received::end;
    if (rc < 0)
        return Err(MediaError::fromCode(rc, "decoding"));
    return Received::item;
}

MediaStatus CodecContext::sendFrame(const AVFrame *frame)
{
    if (const int rc = avcodec_send_frame(m_context, frame); rc < 0)
        return Err(MediaError::fromCode(rc, "encoding"));
    return Done{};
}

MediaResult<Received> CodecContext::receivePacket(Packet &packet)
{
    packet.unref();
    const int rc = avcodec_receive_packet(m_context, packet.get());
    if (rc == AVERROR(EAGAIN))
        return Received::needMore;
    if (rc == AVERROR_EOF)
        return Received::end;
    if (rc < 0)
        return Err(MediaError::fromCode(rc, "encoding"));
    return Received::item;
}

} // namespace kinora::media
