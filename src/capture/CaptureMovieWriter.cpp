#include "capture/CaptureMovieWriter.h"

#include "capture/PixelConversion.h"
#include "platform/MediaCodec.h"
#include "platform/MediaOutput.h"
#include "platform/x11/MonotonicClock.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace kinora::capture {

using namespace kinora::media;

namespace {
// QuickTime players look for HEVC under this tag.
constexpr uint32_t kHvc1 = MKTAG('h', 'v', 'c', '1');
constexpr AVRational kTimeBase{1, 90000};
} // namespace

struct CaptureMovieWriter::Encoder
{
    MediaOutput output;
    CodecContext codec;
    AVStream *stream = nullptr;
    Frame picture;
    int64_t lastPts = -1;
    // The last encoded picture's planes, packed, to find frames that show nothing new.
    std::vector<uint8_t> previous;
    int64_t lastEncodedPts = -1;
    // The time of the newest frame left out as unchanged, while it is the newest.
    std::optional<int64_t> heldPts;
};

namespace {

// Whether the picture's planes equal `packed`; with `store`, copies them into it instead.
bool samePlanes(const AVFrame *p, std::vector<uint8_t> &packed, bool store)
{
    const int widths[3] = {p->width, p->width / 2, p->width / 2};
    const int heights[3] = {p->height, p->height / 2, p->height / 2};
    size_t size = 0;
    for (int i = 0; i < 3; ++i)
        size += size_t(widths[i]) * size_t(heights[i]);
    if (store)
        packed.resize(size);
    else if (packed.size() != size)
        return false;
    uint8_t *at = packed.data();
    for (int i = 0; i < 3; ++i) {
        for (int row = 0; row < heights[i]; ++row) {
            const uint8_t *line = p->data[i] + size_t(row) * size_t(p->linesize[i]);
            if (store)
                std::memcpy(at, line, size_t(widths[i]));
            else if (std::memcmp(at, line, size_t(widths[i])) != 0)
                return false;
            at += widths[i];
        }
    }
    return true;
}

} // namespace

kinora::Result<std::unique_ptr<CaptureMovieWriter>> CaptureMovieWriter::create(Config config, Callbacks callbacks)
{
    if (config.width < 2 || config.height < 2 || config.width % 2 || config.height % 2)
        return Err(QStringLiteral("The movie needs an even width and height."));
    auto output = MediaOutput::create(config.path, QStringLiteral("mov"));
    if (!output)
        return Err(output.error().message);
    const bool globalHeader = output->needsGlobalHeader();
    const int fps = std::max(1, config.fps);
    auto codec = CodecContext::openEncoder(
        QStringLiteral("libx265"),
        [&](AVCodecContext *c) {
            c->width = config.width;
            c->height = config.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = kTimeBase;
            c->framerate = AVRational{fps, 1};
            c->gop_size = fps * 2;
            c->color_primaries = AVCOL_PRI_BT709;
            c->color_trc = AVCOL_TRC_BT709;
            c->colorspace = AVCOL_SPC_BT709;
            c->color_range = AVCOL_RANGE_MPEG;
            c->codec_tag = kHvc1;
            if (globalHeader)
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        },
        {{QStringLiteral("preset"), config.preset},
         {QStringLiteral("crf"), QString::number(config.crf)},
         {QStringLiteral("x265-params"),
          // No B-frames: pictures left out as unchanged make the frame times irregular, and
          // reordered frames then came out with decode times the movie file refuses.
          config.encoderThreads > 0 ? QStringLiteral("log-level=error:bframes=0:pools=%1").arg(config.encoderThreads)
                                    : QStringLiteral("log-level=error:bframes=0")}});
    if (!codec)
        return Err(codec.error().message);
    auto stream = output->addStream(*codec);
    if (!stream)
        return Err(stream.error().message);
    (*stream)->codecpar->codec_tag = kHvc1;
    (*stream)->avg_frame_rate = AVRational{fps, 1};
    if (auto ok = output->writeHeader(); !ok)
        return Err(ok.error().message);

    std::unique_ptr<CaptureMovieWriter> writer(new CaptureMovieWriter(std::move(config), std::move(callbacks)));
    writer->m_encoder.reset(new Encoder{std::move(*output), std::move(*codec), *stream, Frame(), -1, {}, -1, {}});
    writer->m_thread = std::thread([w = writer.get()] { w->run(); });
    return writer;
}

CaptureMovieWriter::CaptureMovieWriter(Config config, Callbacks callbacks)
    : m_config(std::move(config)), m_callbacks(std::move(callbacks))
{
}

CaptureMovieWriter::~CaptureMovieWriter()
{
    cancel();
    join();
}

bool CaptureMovieWriter::push(x11::CapturedFrame &&frame)
{
    {
        std::lock_guard lock(m_lock);
        if (m_finishing || m_cancelled || m_failed) {
            ++m_stats.dropped;
            return false;
        }
        if (!m_firstNanos)
            m_firstNanos = frame.nanos;
        m_lastNanos = frame.nanos;
        if (int(m_queue.size()) >= m_config.queueLimit) {
            // The encoder is behind: the newest waiting frame gives way to this one, so the
            // movie always reaches the latest moment of the take.
            ++m_stats.dropped;
            m_queue.back() = std::move(frame);
            return false;
        }
        ++m_stats.accepted;
        m_queue.push_back(std::move(frame));
        m_stats.maxQueued = std::max(m_stats.maxQueued, int(m_queue.size()));
    }
    m_wake.notify_one();
    return true;
}

void CaptureMovieWriter::finish()
{
    {
        std::lock_guard lock(m_lock);
        m_finishing = true;
    }
    m_wake.notify_one();
}

void CaptureMovieWriter::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        m_abandoned = true;
        m_queue.clear();
    }
    m_wake.notify_one();
}

void CaptureMovieWriter::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<std::uint64_t> CaptureMovieWriter::firstFrameNanos() const
{
    std::lock_guard lock(m_lock);
    return m_firstNanos;
}

double CaptureMovieWriter::recordedSeconds() const
{
    std::lock_guard lock(m_lock);
    return m_firstNanos ? double(m_lastNanos - *m_firstNanos) / 1e9 : 0.0;
}

std::uint64_t CaptureMovieWriter::framesLeft() const
{
    std::lock_guard lock(m_lock);
    // Taken from the queue and neither in the file yet nor left out for good (the newest
    // unchanged frame is still written when the movie ends).
    const std::uint64_t leftOut = m_stats.unchanged - (m_holding ? 1 : 0);
    const std::uint64_t done = leftOut + m_stats.muxed;
    return m_queue.size() + (m_taken > done ? m_taken - done : 0);
}

CaptureMovieWriter::Stats CaptureMovieWriter::stats() const
{
    std::lock_guard lock(m_lock);
    return m_stats;
}

kinora::Result<bool> CaptureMovieWriter::encode(x11::CapturedFrame &frame, std::uint64_t firstNanos)
{
    Encoder &e = *m_encoder;
    const std::uint64_t t0 = monotonicNanos();
    // The encoder may still hold the previous picture; it gets a fresh buffer then.
    if (auto writable = e.picture.makeWritable(); !writable)
        return Err(writable.error().message);
    AVFrame *p = e.picture.get();
    convertBgrxToI420(frame.pixels.data(), frame.stride, m_config.width, m_config.height, p->data[0],
                      p->linesize[0], p->data[1], p->linesize[1], p->data[2], p->linesize[2]);
    frame.pixels = x11::FrameLease();   // the buffer goes back to the capture at once
    const std::uint64_t t1 = monotonicNanos();

    int64_t pts = av_rescale_q(int64_t(frame.nanos - firstNanos), AVRational{1, 1'000'000'000}, kTimeBase);
    if (pts <= e.lastPts)
        pts = e.lastPts + 1;
    e.lastPts = pts;

    // A screen that shows nothing new costs no encoding: the frame is left out and the
    // previous one lasts longer, as the movie's times say. One frame a second is kept
    // all the same, and the last one is written when the movie ends.
    const bool unchanged = e.lastEncodedPts >= 0 && samePlanes(p, e.previous, false);
    if (unchanged && pts - e.lastEncodedPts < kTimeBase.den) {
        e.heldPts = pts;
        std::lock_guard lock(m_lock);
        ++m_stats.unchanged;
        m_holding = true;
        m_stats.convertNanos += t1 - t0;
        return false;
    }
    if (auto ok = encodePicture(pts); !ok)
        return Err(ok.error());
    if (!unchanged)
        samePlanes(p, e.previous, true);
    const std::uint64_t t2 = monotonicNanos();
    std::lock_guard lock(m_lock);
    m_stats.convertNanos += t1 - t0;
    m_stats.encodeNanos += t2 - t1;
    return true;
}

std::optional<QString> CaptureMovieWriter::finishMovie()
{
    Encoder &e = *m_encoder;
    if (e.lastPts < 0)
        return QStringLiteral("No frame was captured.");
    // The last frame left out as unchanged marks how long the take lasted.
    if (e.heldPts) {
        {
            std::lock_guard lock(m_lock);
            ++m_stats.written;
            --m_stats.unchanged;
            m_holding = false;
        }
        if (auto last = encodePicture(*e.heldPts); !last)
            return last.error();
    }
    // The encoder still holds frames (x265 looks ahead); draining them can take a while with
    // a slow preset, so progress is counted packet by packet, and an abandoned movie stops
    // between two packets.
    if (auto sent = e.codec.sendFrame(nullptr); !sent)
        return sent.error().message;
    Packet packet;
    for (;;) {
        if (m_abandoned)
            return QStringLiteral("The recording was abandoned.");
        auto received = e.codec.receivePacket(packet);
        if (!received)
            return received.error().message;
        if (*received != Received::item)
            break;
        if (auto written = e.output.writePacket(packet, e.stream, e.codec->time_base); !written)
            return written.error().message;
        std::lock_guard lock(m_lock);
        m_stats.muxed = std::uint64_t(e.stream->nb_frames);
    }
    if (auto done = e.output.finish(); !done)
        return done.error().message;
    return std::nullopt;
}

kinora::Status<QString> CaptureMovieWriter::encodePicture(int64_t pts)
{
    Encoder &e = *m_encoder;
    e.picture->pts = pts;
    if (auto ok = encodeInto(e.codec, e.picture.get(), e.output, e.stream); !ok)
        return Err(ok.error().message);
    e.lastEncodedPts = pts;
    e.heldPts.reset();
    std::lock_guard lock(m_lock);
    m_stats.muxed = std::uint64_t(e.stream->nb_frames);
    m_holding = false;
    return Done{};
}

void CaptureMovieWriter::run()
{
    Encoder &e = *m_encoder;
    const std::uint64_t cpuStart = threadCpuNanos();
    std::optional<QString> error;
    bool started = false;

    if (auto picture = Frame::allocateVideo(m_config.width, m_config.height, AV_PIX_FMT_YUV420P))
        e.picture = std::move(*picture);
    else
        error = picture.error().message;

    bool cancelled = false;
    while (!error) {
        x11::CapturedFrame frame;
        std::uint64_t first = 0;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return !m_queue.empty() || m_finishing || m_cancelled; });
            cancelled = m_cancelled;
            if (cancelled || m_queue.empty())
                break;   // abandoned, or finishing with everything written
            frame = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_taken;
            first = m_firstNanos.value_or(frame.nanos);
        }
        auto encoded = encode(frame, first);
        if (!encoded) {
            error = encoded.error();
            break;
        }
        {
            std::lock_guard lock(m_lock);
            if (*encoded)
                ++m_stats.written;
            m_stats.encoderCpuNanos = threadCpuNanos() - cpuStart;
        }
        if (!started) {
            started = true;
            if (m_callbacks.started)
                m_callbacks.started();
        }
    }

    if (error) {
        // Reported at once; the capture may still be running and must be stopped.
        std::lock_guard lock(m_lock);
        m_failed = true;
        m_queue.clear();
    } else if (!cancelled) {
        error = finishMovie();
    }
    {
        std::lock_guard lock(m_lock);
        m_stats.encoderCpuNanos = threadCpuNanos() - cpuStart;
    }
    if (m_callbacks.ended && !cancelled)
        m_callbacks.ended(error);
}

} // namespace kinora::capture
