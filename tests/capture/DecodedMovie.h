/*
 * Feeds the packets of a movie's first video stream through a decoder, notes the time of each
 * frame that comes out and turns only the chosen ones into images. Frames are numbered from 0 in
 * the order the decoder gives them, and that number is the key in `pictures`. Failing to open the
 * file, find a video stream or open its decoder ends the work early with `error` set.
 */
#pragma once

// Decoding a recorded take back into pictures, for tests that look at what a take holds.
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace kinora::testing {

struct DecodedMovie
{
    QList<double> times;          // presentation times, seconds
    QMap<int, QImage> pictures;   // the frames asked for, by index (BGRA as ARGB32)
    double duration = 0;
    // Empty when decoding could begin. `duration` may already be filled when this is set, since it
    // is read before the stream is looked for.
    QString error;
};

// Decodes every frame of the movie's video stream; keeps the pictures of `keep`.
inline DecodedMovie decodeMovie(const QString &path, const QSet<int> &keep)
{
    DecodedMovie movie;
    auto input = media::MediaInput::openFile(path);
    if (!input) {
        movie.error = input.error().message;
        return movie;
    }
    movie.duration = input->durationSeconds();
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0) {
        movie.error = QStringLiteral("no video stream");
        return movie;
    }
    AVStream *stream = input->stream(index);
    auto decoder = media::CodecContext::openDecoder(stream);
    if (!decoder) {
        movie.error = decoder.error().message;
        return movie;
    }
    std::optional<media::Scaler> scaler;
    media::Packet packet;
    media::Frame frame;
    auto take = [&] {
        for (;;) {
            auto got = decoder->receiveFrame(frame);
            if (!got || *got != media::Received::item)
                return;
            // Read before the time is appended, so it is this frame's own index: 0 for the first.
            const int i = int(movie.times.size());
            movie.times << media::toSeconds(frame->best_effort_timestamp, stream->time_base);
            if (keep.contains(i)) {
                // Made from the first kept frame and used again for later ones; when `keep` is
                // empty no scaler is made at all.
                if (!scaler) {
                    media::PictureFormat to{frame->width, frame->height, AV_PIX_FMT_BGRA};
                    scaler.emplace(std::move(media::Scaler::create(media::pictureFormatOf(frame.get()), to)).value());
                }
                QImage image(frame->width, frame->height, QImage::Format_ARGB32);
                uint8_t *planes[] = {image.bits()};
                const int strides[] = {int(image.bytesPerLine())};
                if (scaler->scale(frame.get(), planes, strides))
                    movie.pictures.insert(i, image);
            }
            frame.unref();
        }
    };
    for (;;) {
        auto more = input->readPacket(packet);
        if (!more || !*more)
            break;
        if (packet->stream_index == index)
            (void)decoder->sendPacket(packet.get());
        packet.unref();
        // Emptied after each packet, because one packet may yield no frame or several and a full
        // decoder takes no more input.
        take();
    }
    (void)decoder->sendPacket(nullptr);
    // The null packet tells the decoder that the input is over, and it now gives out the frames it
    // was holding back. Without this pass the last ones could be absent from `times`.
    take();
    return movie;
}

} // namespace kinora::testing
