/*
 * Reads movies back into plain numbers for tests and writes small audio files for them to use.
 * probeMovie() opens a file, notes the stream parameters, then feeds packets to a video and an
 * optional audio decoder and collects times, brightness, alpha and left-channel samples. The
 * writers run the other way: they open the output, add streams, write the header, encode generated
 * samples and finish the file. A writer returns an empty string on success and an error message
 * otherwise, while the probe carries its message in its error field.
 */
#include "MovieProbe.h"

#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaInput.h"
#include "platform/MediaOutput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kinora::testing {

using namespace kinora::media;

namespace {

// Returns a sample on an 8-bit scale whatever the depth of the format. x and y count samples of
// the given plane and must lie inside it.
int sampleAt(const AVFrame *f, int plane, int x, int y)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    const int depth = d->comp[0].depth;
    const uint8_t *row = f->data[plane] + std::ptrdiff_t(y) * f->linesize[plane];
    // Deeper samples take two bytes with the value in the low bits. Dropping the extra bits makes
    // depths comparable: a 10-bit 940 becomes 940 >> 2 = 235. memcpy reads the pair without
    // assuming alignment.
    if (depth > 8) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return int(v >> (depth - 8));
    }
    return row[x];
}

// Averages the brightness of each grid cell and returns the cells row by row, starting at the top
// left.
QVector<int> lumaGridOf(const AVFrame *f)
{
    QVector<int> cells;
    cells.reserve(MovieProbe::gridColumns * MovieProbe::gridRows);
    for (int row = 0; row < MovieProbe::gridRows; ++row) {
        for (int column = 0; column < MovieProbe::gridColumns; ++column) {
            // Multiplying before dividing lets the cells cover the full width without gaps or
            // overlap. A width of 10 in 4 columns would give the edges 0, 2, 5, 7 and 10.
            const int x0 = column * f->width / MovieProbe::gridColumns;
            const int x1 = (column + 1) * f->width / MovieProbe::gridColumns;
            const int y0 = row * f->height / MovieProbe::gridRows;
            const int y1 = (row + 1) * f->height / MovieProbe::gridRows;
            long long sum = 0;
            int count = 0;
            // Takes every second sample in both directions, about a quarter of the cell, which is
            // enough for an average.
            for (int y = y0; y < y1; y += 2) {
                for (int x = x0; x < x1; x += 2) {
                    sum += sampleAt(f, 0, x, y);
                    ++count;
                }
            }
            // A frame smaller than the grid has cells without any sample. They count as 0, which
            // avoids a division by zero.
            cells.push_back(count > 0 ? int(sum / count) : 0);
        }
    }
    return cells;
}

// Flushes the encoder into the file and writes the file's end; an error message or nothing.
QString drainAndClose(CodecContext &encoder, MediaOutput &output, const AVStream *stream)
{
    // The null frame tells the encoder that no more input comes, so it hands over what it still
    // holds. This must happen before finish(), because no packet can follow the file's end.
    if (auto sent = encodeInto(encoder, nullptr, output, stream); !sent)
        return sent.error().message;
    if (auto done = output.finish(); !done)
        return done.error().message;
    return {};
}

} // namespace

// Stops at the first error and returns what was gathered up to then, so a caller has to look at
// the error before relying on the lists. The sample position refers to the decoded picture, with
// no display rotation applied.
MovieProbe probeMovie(const QString &path, int sampleX, int sampleY)
{
    MovieProbe probe;
    auto input = MediaInput::openFile(path);
    if (!input) {
        probe.error = input.error().message;
        return probe;
    }
    probe.container = QString::fromUtf8(input->get()->iformat->name);
    const int videoIndex = input->firstStream(AVMEDIA_TYPE_VIDEO);
    const int audioIndex = input->firstStream(AVMEDIA_TYPE_AUDIO);
    if (videoIndex < 0) {
        probe.error = QStringLiteral("no video stream");
        return probe;
    }
    AVStream *vs = input->stream(videoIndex);
    // These values come from the stream's parameters and not from decoded frames, so they are
    // filled in even if opening the decoder fails.
    probe.videoCodec = vs->codecpar->codec_id;
    probe.profile = vs->codecpar->profile;
    probe.pixelFormat = AVPixelFormat(vs->codecpar->format);
    probe.primaries = vs->codecpar->color_primaries;
    probe.transfer = vs->codecpar->color_trc;
    probe.matrix = vs->codecpar->color_space;
    probe.range = vs->codecpar->color_range;
    probe.width = vs->codecpar->width;
    probe.height = vs->codecpar->height;
    probe.codecTag = vs->codecpar->codec_tag;

    auto video = CodecContext::openDecoder(vs, 1);
    if (!video) {
        probe.error = video.error().message;
        return probe;
    }
    std::optional<CodecContext> audio;
    // A movie without sound is fine: the decoder stays empty and the audio parts below are
    // skipped. A missing video stream, in contrast, is an error.
    AVStream *as = audioIndex >= 0 ? input->stream(audioIndex) : nullptr;
    if (as) {
        probe.audioCodec = as->codecpar->codec_id;
        probe.audioRate = as->codecpar->sample_rate;
        probe.audioChannels = as->codecpar->ch_layout.nb_channels;
        auto opened = CodecContext::openDecoder(as, 1);
        if (!opened) {
            probe.error = opened.error().message;
            return probe;
        }
        audio.emplace(std::move(opened).value());
    }

    Frame frame;
    bool audioStartKnown = false;
    // Empties the decoder of finished frames. It returns true once the decoder wants more input or
    // has ended, and false after an error. It runs after each packet because a decoder can refuse
    // new input while frames are waiting.
    const auto takeVideo = [&]() -> bool {
        for (;;) {
            auto got = video->receiveFrame(frame);
            if (!got) {
                probe.error = got.error().message;
                return false;
            }
            if (*got != Received::item)
                return true;
            const int64_t pts = frame->best_effort_timestamp;
            probe.frames.push_back({toSeconds(pts, vs->time_base), bool(frame->key_frame)});
            // Each frame adds one entry to each of these lists, in the order in which the decoder
            // puts the frames out.
            probe.lumaAt.push_back(sampleAt(frame.get(), 0, sampleX, sampleY));
            probe.lumaGrid.push_back(lumaGridOf(frame.get()));
            const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
            // Plane 3 holds the alpha of planar formats that have one. The -1 cannot be mistaken
            // for a sample, as those start at 0.
            probe.alphaAt.push_back((d->flags & AV_PIX_FMT_FLAG_ALPHA) ? sampleAt(frame.get(), 3, sampleX, sampleY)
                                                                        : -1);
        }
    };
    const auto takeAudio = [&]() -> bool {
        for (;;) {
            auto got = audio->receiveFrame(frame);
            if (!got) {
                probe.error = got.error().message;
                return false;
            }
            if (*got != Received::item)
                return true;
            // A flag is used and not a special time value, because a track may well start at zero
            // or, with encoder delay, before it.
            if (!audioStartKnown) {
                audioStartKnown = true;
                probe.audioStartSeconds = toSeconds(frame->best_effort_timestamp, as->time_base);
            }
            for (int i = 0; i < frame->nb_samples; ++i) {
                float v = 0;
                // Keeps the left channel only. Planar float has it alone in plane 0, while 16-bit
                // samples are expected as interleaved stereo, so left is every second value:
                // -16384 becomes -0.5.
                switch (frame->format) {
                case AV_SAMPLE_FMT_FLTP: v = reinterpret_cast<const float *>(frame->data[0])[i]; break;
                case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const int16_t *>(frame->data[0])[2 * i] / 32768.0f; break;
                default: probe.error = QStringLiteral("unexpected sample format"); return false;
                }
                probe.audioLeft.push_back(v);
            }
        }
    };

    Packet packet;
    for (;;) {
        // There are three outcomes: an error, false at the end of the file, or a packet in hand.
        auto more = input->readPacket(packet);
        if (!more) {
            probe.error = more.error().message;
            return probe;
        }
        if (!*more)
            break;
        // Packets of any other stream, such as subtitles or a second audio track, match neither
        // branch and are passed over.
        if (packet->stream_index == videoIndex) {
            if (!video->sendPacket(packet.get()) || !takeVideo())
                return probe;
        } else if (audio && packet->stream_index == audioIndex) {
            if (!audio->sendPacket(packet.get()) || !takeAudio())
                return probe;
        }
    }
    // A null packet starts the flush. Decoders hold back frames for reordering, so without this
    // step the last ones would be missing from the lists.
    if (!video->sendPacket(nullptr) || !takeVideo())
        return probe;
    if (audio && (!audio->sendPacket(nullptr) || !takeAudio()))
        return probe;
    std::sort(probe.frames.begin(), probe.frames.end(),
              [](const ProbedFrame &a, const ProbedFrame &b) { return a.seconds < b.seconds; });
    return probe;
}

// Writes 16-bit stereo with the same signal in both channels. f gets the time in seconds, and
// values outside -1 to 1 are clamped.
QString writeWav(const QString &path, int sampleRate, double seconds, const std::function<double(double)> &f)
{
    auto output = MediaOutput::create(path, QStringLiteral("wav"));
    if (!output)
        return output.error().message;
    auto encoder = CodecContext::openEncoder(QStringLiteral("pcm_s16le"), [&](AVCodecContext *c) {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = sampleRate;
        av_channel_layout_default(&c->ch_layout, 2);
        // One tick is one sample, so a block's timestamp is simply the index of its first sample.
        c->time_base = AVRational{1, sampleRate};
    });
    if (!encoder)
        return encoder.error().message;
    auto stream = output->addStream(*encoder);
    if (!stream)
        return stream.error().message;
    if (auto header = output->writeHeader(); !header)
        return header.error().message;
    const int64_t total = std::llround(seconds * sampleRate);
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    for (int64_t at = 0; at < total; at += 1024) {
        // The last block may be shorter: 0.1 seconds at 44100 Hz is 4410 samples, four blocks of
        // 1024 and one of 314.
        const int n = int(std::min<int64_t>(1024, total - at));
        auto block = Frame::allocateAudio(n, AV_SAMPLE_FMT_S16, stereo, sampleRate);
        if (!block)
            return block.error().message;
        auto *samples = reinterpret_cast<int16_t *>(block.value()->data[0]);
        for (int i = 0; i < n; ++i) {
            const double v = std::clamp(f(double(at + i) / sampleRate), -1.0, 1.0);
            // Scaling by 32767 keeps a full 1.0 within the 16-bit range, whose upper end is 32767.
            samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(v * 32767));
        }
        block.value()->pts = at;
        if (auto sent = encodeInto(*encoder, block.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    return drainAndClose(*encoder, *output, *stream);
}

namespace {

// Float planar where the encoder takes it (MP3, AAC), else the integer samples lossless
// encoders take (FLAC, Apple Lossless).
AVSampleFormat sampleFormatFor(const AVCodec *codec)
{
    // Without a list there is nothing to choose from, so planar float is assumed. A list ends with
    // AV_SAMPLE_FMT_NONE, which stops the loop below.
    if (!codec || !codec->sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP)
            return *f;
    }
    return codec->sample_fmts[0];
}

// Stores one value in whichever layout the encoder uses. The format must be 16-bit, 32-bit integer
// or float, planar or packed.
void putSample(AVFrame *frame, AVSampleFormat format, int channels, int channel, int index, double value)
{
    const bool planar = av_sample_fmt_is_planar(format);
    // Packed data interleaves the channels, planar data gives each its own plane. Sample 5 of
    // channel 1 in stereo is element 11 of the only plane when packed, and element 5 of plane 1
    // when planar.
    const int at = planar ? index : index * channels + channel;
    uint8_t *data = frame->extended_data[planar ? channel : 0];
    const double v = std::clamp(value, -1.0, 1.0);
    // Reducing the format to its packed form lets one case serve both layouts, as the position has
    // been worked out already.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t *>(data)[at] = int16_t(std::lround(v * 32767)); break;
    // The factor stays a double because a float cannot hold 2147483647 exactly and would round it
    // up, past the largest 32-bit value.
    case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t *>(data)[at] = int32_t(std::llround(v * 2147483647.0)); break;
    default: reinterpret_cast<float *>(data)[at] = float(v); break;
    }
}

} // namespace

QString writeEncodedAudio(const QString &path, const QString &encoderName, const QString &muxer, int sampleRate,
                          int channels, double seconds, const std::function<double(double, int)> &f)
{
    AudioEncoding encoding{encoderName, muxer, 0, -1, {}};
    // Leaves out the Xing frame that the MP3 muxer otherwise puts in front of the audio. Callers
    // who want it can use the overload that takes an AudioEncoding.
    if (muxer == QStringLiteral("mp3"))
        encoding.muxerOptions.insert(QStringLiteral("write_xing"), QStringLiteral("0"));
    return writeEncodedAudio(path, encoding, sampleRate, channels, seconds, f);
}

QString writeEncodedAudio(const QString &path, const AudioEncoding &encoding, int sampleRate, int channels,
                          double seconds, const std::function<double(double, int)> &f)
{
    auto output = MediaOutput::create(path, encoding.muxer);
    if (!output)
        return output.error().message;
    // Asked before the encoder is opened, because the global header flag has no effect if it is
    // set later.
    const bool globalHeader = output->needsGlobalHeader();
    auto encoder = CodecContext::openEncoder(encoding.encoder, [&](AVCodecContext *c) {
        c->sample_fmt = sampleFormatFor(c->codec);
        c->sample_rate = sampleRate;
        av_channel_layout_default(&c->ch_layout, channels);
        c->time_base = AVRational{1, sampleRate};
        // Quality wins over bit rate when it is zero or more. The encoder expects it in lambda
        // units, hence the factor. Without a quality or a bit rate, 64000 bits per second are used
        // for each channel, so stereo gets 128000.
        if (encoding.quality >= 0) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * encoding.quality;
        } else {
            c->bit_rate = encoding.bitRate > 0 ? encoding.bitRate : 64000 * channels;
        }
        if (globalHeader)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    });
    if (!encoder)
        return encoder.error().message;
    auto stream = output->addStream(*encoder);
    if (!stream)
        return stream.error().message;
    std::optional<CodecContext> picture;
    AVStream *pictureStream = nullptr;
    // An empty cover size means no picture. The second stream must be added here, since no stream
    // can join once the header is written.
    if (!encoding.cover.isEmpty()) {
        auto opened = CodecContext::openEncoder(QStringLiteral("mjpeg"), [&](AVCodecContext *c) {
            c->width = encoding.cover.width();
            c->height = encoding.cover.height();
            c->pix_fmt = AV_PIX_FMT_YUVJ420P;
            c->time_base = AVRational{1, 1};
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA;
        });
        if (!opened)
            return opened.error().message;
        picture.emplace(std::move(opened).value());
        auto added = output->addStream(*picture);
        if (!added)
            return added.error().message;
        pictureStream = *added;
        // Marks the stream as cover art, so that players don't treat it as a video track.
        pictureStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    }
    for (auto tag = encoding.tags.cbegin(); tag != encoding.tags.cend(); ++tag)
        av_dict_set(&output->get()->metadata, tag.key().toUtf8().constData(), tag.value().toUtf8().constData(), 0);
    // Comes after the streams and tags, because the header describes both and tags set later could
    // be missing from the file.
    if (auto header = output->writeHeader(encoding.muxerOptions); !header)
        return header.error().message;
    if (picture) {
        auto frame = Frame::allocateVideo(encoding.cover.width(), encoding.cover.height(), AV_PIX_FMT_YUVJ420P);
        if (!frame)
            return frame.error().message;
        // Fills the cover with noise, which compresses badly and so gives a large picture for its
        // size. The fixed seed makes the same noise on each run.
        std::uint32_t noise = 1;
        for (int plane = 0; plane < 3; ++plane) {
            // Colour planes have half the rows, rounded up, so a height of 101 has 51 rows of
            // colour.
            const int rows = plane == 0 ? encoding.cover.height() : (encoding.cover.height() + 1) / 2;
            for (int y = 0; y < rows; ++y) {
                // Runs over the whole stored line, padding included, so the noise depends on the
                // line size as well as on the width.
                for (int x = 0; x < frame.value()->linesize[plane]; ++x) {
                    // The unsigned arithmetic wraps around by definition. The top byte is used
                    // because the low bits of such a generator repeat quickly.
                    noise = noise * 1664525u + 1013904223u;
                    frame.value()->data[plane][std::ptrdiff_t(y) * frame.value()->linesize[plane] + x] = uint8_t(noise >> 24);
                }
            }
        }
        frame.value()->pts = 0;
        if (auto sent = encodeInto(*picture, frame.value().get(), *output, pictureStream); !sent)
            return sent.error().message;
        // Flushes the picture encoder before the audio starts, so the cover's packet is already in
        // the file by then.
        if (auto sent = encodeInto(*picture, nullptr, *output, pictureStream); !sent)
            return sent.error().message;
    }
    // A frame size of 0 means that the encoder takes blocks of any length, so 1024 is used.
    // Otherwise the encoder's own size must be kept.
    const int block = (*encoder)->frame_size > 0 ? (*encoder)->frame_size : 1024;
    const int64_t total = std::llround(seconds * sampleRate);
    for (int64_t at = 0; at < total; at += block) {
        const AVSampleFormat format = (*encoder)->sample_fmt;
        auto frame = Frame::allocateAudio(block, format, (*encoder)->ch_layout, sampleRate);
        if (!frame)
            return frame.error().message;
        for (int c = 0; c < channels; ++c) {
            // Each block is full, and samples beyond the end are silence. One second at 44100 Hz
            // in blocks of 1152 takes 39 blocks, the last with 828 zeros. f is not called for
            // times past the end.
            for (int i = 0; i < block; ++i)
                putSample(frame.value().get(), format, channels, c, i,
                          at + i < total ? f(double(at + i) / sampleRate, c) : 0.0);
        }
        frame.value()->pts = at;
        if (auto sent = encodeInto(*encoder, frame.value().get(), *output, *stream); !sent)
            return sent.error().message;
    }
    return drainAndClose(*encoder, *output, *stream);
}

// Copies the song's audio packets from about the given time onwards, without decoding them.
QString writeCopiedFrom(const QString &path, const QByteArray &song, double seconds)
{
    auto input = MediaInput::openBytes(song);
    if (!input)
        return input.error().message;
    const int index = input->firstStream(AVMEDIA_TYPE_AUDIO);
    if (index < 0)
        return QStringLiteral("the song holds no audio");
    input->keepOnlyStream(index);
    const AVStream *from = input->stream(index);
    // The seek below names no stream (-1), so its times are in units of AV_TIME_BASE, a millionth
    // of a second: 1.5 becomes 1500000.
    const auto at = std::int64_t(seconds * AV_TIME_BASE);
    // The given time is both the target and the upper limit, so the copy starts at or before it,
    // at a point the format can seek to, and not after it.
    if (const int rc = avformat_seek_file(input->get(), -1, INT64_MIN, at, at, 0); rc < 0)
        return MediaError::fromCode(rc, "seeking in the song").message;
    // Reuses the name of the input format for the output, which needs a format that goes by the
    // same name in both directions, as mp3, flac and wav do.
    auto output = MediaOutput::create(path, QString::fromLatin1(input->get()->iformat->name));
    if (!output)
        return output.error().message;
    AVStream *to = avformat_new_stream(output->get(), nullptr);
    if (!to)
        return QStringLiteral("cannot add a stream");
    // The packets are not encoded again, so the new stream has to describe the codec exactly as
    // the old one does.
    if (const int rc = avcodec_parameters_copy(to->codecpar, from->codecpar); rc < 0)
        return MediaError::fromCode(rc, "copying the stream").message;
    to->time_base = from->time_base;
    if (auto header = output->writeHeader(); !header)
        return header.error().message;
    Packet packet;
    for (;;) {
        auto more = input->readPacket(packet);
        if (!more)
            return more.error().message;
        if (!*more)
            break;
        // Timestamps are still in the song's time base. It is passed along because writing the
        // header may have given the new stream another one.
        if (auto written = output->writePacket(packet, to, from->time_base); !written)
            return written.error().message;
    }
    if (auto done = output->finish(); !done)
        return done.error().message;
    return {};
}

} // namespace kinora::testing
