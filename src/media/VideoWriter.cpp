/*
 * Turns BGRA frames and project music into one movie file through a two-stage pipeline. The
 * owner's calls validate their input and push jobs onto a queue; a converting thread turns
 * pictures into the encoder's pixel format and forwards the jobs in order; an encoding thread
 * encodes, writes and closes the file. One mutex and one condition variable guard both queues, the
 * count of frames in flight and the first error, while the state and the music reader stay with
 * the owner's thread. Encoders and file must be open before the threads start, and the end job
 * must be the last one pushed.
 */
#include "media/VideoWriter.h"

#include "media/VideoEncoding.h"
#include "model/Project.h"
#include "platform/MediaCodec.h"
#include "platform/MediaConvert.h"
#include "platform/MediaOutput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace kinora::media {

// Builds the text in the order kind, format in parentheses, then the cause. Without a cause it
// stops after the closing parenthesis.
QString VideoWriterError::describe() const
{
    QString name;
    switch (kind) {
    case Kind::appendFailed: name = QStringLiteral("appendFailed"); break;
    case Kind::writerStopped: name = QStringLiteral("writerStopped"); break;
    case Kind::unsupportedFormat: name = QStringLiteral("unsupportedFormat"); break;
    case Kind::frameRateRefused: name = QStringLiteral("frameRateRefused"); break;
    case Kind::musicUnreadable: name = QStringLiteral("musicUnreadable"); break;
    case Kind::fileFailed: name = QStringLiteral("fileFailed"); break;
    case Kind::notReady: name = QStringLiteral("notReady"); break;
    }
    QString text = QStringLiteral("VideoWriterError.") + name + QLatin1Char('(') + rawValue(format) + QLatin1Char(')');
    if (cause)
        text += QStringLiteral(": ") + cause->message;
    return text;
}

namespace {

// Frames converted ahead of the encoder; beyond this `append` refuses until `ready`.
constexpr int kMaxQueuedFrames = 4;
// Converted pictures kept for reuse. Frame-threaded encoders (ProRes) hold one picture per
// thread besides the queue; pictures beyond this are allocated and dropped.
constexpr std::size_t kPooledPictures = 16;
// In seconds, added to the end of the frame just appended. Music blocks starting before that sum
// are queued, so the muxer has sound at hand to interleave with the video.
constexpr double kMusicLead = 2.0;
// Packets the muxer may hold back to interleave the tracks, in microseconds; small, so a
// track that has ended early does not make it buffer seconds of video.
constexpr int64_t kMaxInterleaveDelta = 1000000;

// Serves the blocks read from the music and both ends of the resampler, so a conversion changes
// the sample format and never the channels.
AVChannelLayout stereoLayout()
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, 2);
    return layout;
}

// A picture travels as `picture` (the caller's BGRA bytes) to the converting thread, and on
// as `video` (converted) to the encoding thread; everything else passes both in order.
enum class JobType { picture, video, audio, audioEnd, end };

// One entry of either queue. A picture job fills `pixels` and `keep` and leaves `frame` empty;
// video and audio jobs carry `frame`; the two end markers carry nothing but their type.
struct Job
{
    JobType type = JobType::video;
    media::Frame frame;
    BgraFrame pixels; // picture: the caller's bytes, alive as long as `keep`
    FrameKeeper keep;
    std::int64_t index = 0; // picture and video: the frame's number

    Job() = default;
    explicit Job(JobType type, media::Frame frame = {}) : type(type), frame(std::move(frame)) {}
};

// A copy of a frame handed over without a keeper, so that its bytes outlive `append`.
std::pair<BgraFrame, FrameKeeper> videoWriterOwnedCopy(const BgraFrame &frame)
{
    // Four bytes a pixel and no gap between rows: a 1920 pixel wide frame gives rows of 7680
    // bytes, whatever stride the caller used. That is why the copy goes row by row and the
    // returned stride is `row`.
    const std::size_t row = std::size_t(frame.width) * 4;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(row * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(bytes->data() + row * std::size_t(y), frame.data + frame.stride * y, row);
    // Braced initialisers are evaluated left to right, so the data pointer is read before `bytes`
    // is moved into the keeper. The move hands over ownership without relocating the pixels.
    return {BgraFrame{bytes->data(), frame.width, frame.height, std::int64_t(row)}, std::move(bytes)};
}

// Repeats the last column and row of the picture's content into the padding that the
// coded size adds (only sides that chroma subsampling forced up).
void padEdges(AVFrame *frame, int contentWidth, int contentHeight)
{
    // Without padding each plane is already full, so the usual even-sized movie pays nothing here.
    if (frame->width == contentWidth && frame->height == contentHeight)
        return;
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // Samples deeper than 8 bits take two bytes each, so the column loop has to copy whole samples
    // and not single bytes.
    const int bytes = d->comp[0].depth > 8 ? 2 : 1;
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(frame->format));
    for (int p = 0; p < planes; ++p) {
        // Planes 1 and 2 hold the subsampled chroma; luma and a possible alpha plane 3 have full
        // size and get no shift.
        const bool chroma = p == 1 || p == 2;
        const int sw = chroma ? d->log2_chroma_w : 0;
        const int sh = chroma ? d->log2_chroma_h : 0;
        // Negating before and after the shift rounds up instead of down. With width 5 and a shift
        // of 1, -5 >> 1 is -3, so the content is 3 samples wide. A coded width of 6 also gives 3,
        // so here only the luma plane needs an extra column.
        const int contentW = -((-contentWidth) >> sw);
        const int contentH = -((-contentHeight) >> sh);
        const int planeW = -((-frame->width) >> sw);
        const int planeH = -((-frame->height) >> sh);
        uint8_t *base = frame->data[p];
        const int stride = frame->linesize[p];
        for (int y = 0; y < contentH && contentW < planeW; ++y) {
            uint8_t *row = base + std::ptrdiff_t(y) * stride;
            for (int x = contentW; x < planeW; ++x)
                std::memcpy(row + x * bytes, row + (contentW - 1) * bytes, bytes);
        }
        // Runs after the columns are filled, so the repeated last row already includes its padded
        // right end and the corner is covered too.
        for (int y = contentH; y < planeH; ++y)
            std::memcpy(base + std::ptrdiff_t(y) * stride, base + std::ptrdiff_t(contentH - 1) * stride,
                        std::size_t(planeW) * bytes);
    }
}

} // namespace

// Splits its fields by the thread that may touch them. Only the last group is shared, and there
// the mutex guards everything but the thread handles and the atomic flag.
struct VideoWriter::Impl
{
    // Moves from created to started to finishing, and ends as finished or cancelled. A finish that
    // failed also ends as cancelled, so a later `cancel` finds nothing left to do.
    enum class State { created, started, finishing, finished, cancelled };
    State state = State::created; // the owner's thread only

    // Created by start; from then on touched by the encoding thread only.
    std::optional<media::MediaOutput> output;
    std::optional<media::CodecContext> video;
    std::optional<media::CodecContext> audio;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;

    // Created by start; from then on touched by the converting thread only.
    std::optional<media::Scaler> scaler;
    // Holds one reference to each picture for reuse. A picture is free again once the queue and
    // the encoder have dropped theirs.
    std::vector<media::Frame> pool;
    // A shell without pixels of its own: `convert` points it at the caller's bytes for the length
    // of one scaling call.
    media::Frame source;

    // Set by start, read by every thread afterwards.
    int codedWidth = 0;
    int codedHeight = 0;

    // The owner's thread only.
    std::optional<media::Resampler> audioConverter; // s16 to the AAC encoder's planar floats
    std::int64_t frameIndex = 0;
    std::unique_ptr<MusicReader> musicReader;
    std::optional<MusicChunk> pendingMusic;
    bool musicInputFinished = false;
    bool musicGaveNoSamples = false;
    double musicAppendedThrough = 0;
    Completion whenFinished;

    // Shared with the converting and encoding threads.
    std::thread converter;
    std::thread worker;
    // Atomic because it is also read outside the lock, between steps of the encoding thread and
    // through the pointer given to the draining calls.
    std::atomic<bool> stopRequested{false};
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> toConvert; // every job, in the caller's order
    std::deque<Job> toEncode;  // the same, pictures converted
    // Counts pictures only, from `push` until the encoding thread is done with them. Audio and end
    // jobs are not counted, so they neither use up room nor get refused.
    int queuedFrames = 0;      // handed over and not yet encoded
    mutable bool wantsReady = false; // someone was told "not ready" and waits for `ready`
    std::optional<media::MediaError> workerError;

    void runConverter(VideoWriter *owner);
    void runWorker(VideoWriter *owner);
    media::MediaResult<media::Frame> convert(const BgraFrame &frame, std::int64_t index);
    // Keeps the first failure of either thread; answers whether it was the first.
    bool noteFailure(const media::MediaError &error);
    void push(Job job);
    std::optional<media::MediaError> failure();
    void joinThreads();
};

namespace {

// Calls `ready` on the owner's thread; posting never waits for it.
void videoWriterSignalReady(VideoWriter *owner)
{
    QMetaObject::invokeMethod(owner, &VideoWriter::ready, Qt::QueuedConnection);
}

} // namespace

// Returns true for one caller only, whichever thread fails first, so `ready` is sent once for a
// failure and later errors caused by the first do not replace it.
bool VideoWriter::Impl::noteFailure(const media::MediaError &error)
{
    std::lock_guard lock(mutex);
    if (workerError)
        return false;
    workerError = error;
    return true;
}

media::MediaResult<media::Frame> VideoWriter::Impl::convert(const BgraFrame &frame, std::int64_t index)
{
    // A pooled picture that neither the queue nor the encoder still holds.
    media::Frame *target = nullptr;
    // FFmpeg calls a frame writable when its buffers have a single reference. Here that is the
    // pool's own, so overwriting the picture cannot disturb one still being encoded.
    for (media::Frame &candidate : pool) {
        if (av_frame_is_writable(candidate.get())) {
            target = &candidate;
            break;
        }
    }
    if (!target) {
        auto fresh = media::Frame::allocateVideo(codedWidth, codedHeight, scaler->target().format);
        if (!fresh)
            return Err(fresh.error());
        // Dropping the oldest entry only gives up the pool's reference; an encoder still using
        // that picture keeps its memory alive. The pointer is taken after `push_back`, since the
        // vector may move its elements.
        if (pool.size() >= kPooledPictures)
            pool.erase(pool.begin());
        pool.push_back(std::move(fresh).value());
        target = &pool.back();
    }

    AVFrame *src = source.get();
    // The scaler takes a non-const frame but uses this one as its input. The cast only satisfies
    // the type.
    src->data[0] = const_cast<std::uint8_t *>(frame.data);
    src->linesize[0] = int(frame.stride);
    src->width = frame.width;
    src->height = frame.height;
    src->format = AV_PIX_FMT_BGRA;
    const auto scaled = scaler->scale(src, (*target)->data, (*target)->linesize);
    // Cleared before the result is checked, so that on failure too `source` keeps no pointer to
    // bytes whose keeper is about to go.
    src->data[0] = nullptr;
    if (!scaled)
        return Err(scaled.error());
    // The scaler fills the content size only, so the extra column or row still holds whatever the
    // reused picture had there before.
    padEdges(target->get(), frame.width, frame.height);

    (*target)->pts = index;
    (*target)->color_primaries = AVCOL_PRI_BT709;
    (*target)->color_trc = AVCOL_TRC_BT709;
    (*target)->colorspace = AVCOL_SPC_BT709;
    (*target)->color_range = AVCOL_RANGE_MPEG;
    // Hands out a second reference to the same pixels. Until it is released the picture counts as
    // not writable and the search above passes over it.
    return target->reference();
}

// Takes one job at a time and forwards it, converting pictures on the way with the lock released.
// With a single thread and first-in, first-out queues, the caller's order survives into
// `toEncode`. It ends after the end job or on a stop request.
void VideoWriter::Impl::runConverter(VideoWriter *owner)
{
    for (;;) {
        Job job;
        bool failed = false;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopRequested.load() || !toConvert.empty(); });
            if (stopRequested)
                return;
            job = std::move(toConvert.front());
            toConvert.pop_front();
            // After a failure jobs are still passed on, but no longer converted, so the frame
            // count keeps falling and the end job still reaches the encoding thread.
            failed = workerError.has_value();
        }
        if (job.type == JobType::picture) {
            // Made even when the conversion fails or is skipped: an empty video job lets the
            // encoding thread take the frame off `queuedFrames`. The recorded error keeps that
            // empty frame from being encoded, where a null frame would mean the end of the stream.
            Job converted(JobType::video);
            converted.index = job.index;
            if (!failed) {
                auto made = convert(job.pixels, job.index);
                if (made)
                    converted.frame = std::move(made).value();
                else if (noteFailure(made.error()))
                    videoWriterSignalReady(owner); // whoever waits learns from append that the writer stopped
            }
            job = std::move(converted); // lets the caller's bytes go
        }
        const bool last = job.type == JobType::end;
        {
            std::lock_guard lock(mutex);
            toEncode.push_back(std::move(job));
            // Both threads wait on the same condition variable with different conditions, so
            // waking just one could pick the wrong one.
            changed.notify_all();
        }
        if (last)
            return;
    }
}

// The only thread that uses the encoders and the file once `start` has returned. It works through
// `toEncode`, does the counting that lets `append` accept frames again, and reports the outcome at
// the end job. After an earlier failure it skips the encoding but keeps the counting and the
// report.
void VideoWriter::Impl::runWorker(VideoWriter *owner)
{
    for (;;) {
        Job job;
        bool failed = false;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopRequested.load() || !toEncode.empty(); });
            if (stopRequested)
                break;
            job = std::move(toEncode.front());
            toEncode.pop_front();
            failed = workerError.has_value();
        }
        media::MediaStatus done = Done{};
        if (!failed) {
            switch (job.type) {
            case JobType::picture: // converted before it gets here
                break;
            case JobType::video:
                done = media::encodeInto(*video, job.frame.get(), *output, videoStream);
                break;
            case JobType::audio:
                done = media::encodeInto(*audio, job.frame.get(), *output, audioStream);
                break;
            case JobType::audioEnd:
                // A null frame tells an encoder to give out the packets it still holds. That can
                // take a while, so the stop flag goes along and lets a cancelled writer leave
                // early.
                done = media::encodeInto(*audio, nullptr, *output, audioStream, &stopRequested);
                break;
            case JobType::end:
                done = media::encodeInto(*video, nullptr, *output, videoStream, &stopRequested);
                // The file is completed only after the video encoder has been drained. The audio
                // encoder was drained by its own job, which is queued before this one.
                if (done && !stopRequested)
                    done = output->finish();
                break;
            }
        }
        job.frame.unref(); // gives the pooled picture back before the converter looks for one
        if (stopRequested)
            break;
        // whoever waits learns from append that the writer stopped
        bool tellReady = !done && noteFailure(done.error());
        if (job.type == JobType::video) {
            std::lock_guard lock(mutex);
            --queuedFrames;
            // With a limit of 4, going from 4 to 3 frames is the moment `append` would accept
            // again. Clearing the flag gives one signal per wait instead of one per encoded frame.
            if (wantsReady && queuedFrames < kMaxQueuedFrames) {
                wantsReady = false;
                tellReady = true;
            }
        }
        if (tellReady)
            videoWriterSignalReady(owner);
        if (job.type == JobType::end) {
            // Reads the shared error and not just `done`, so a conversion failure or an encoding
            // error many frames back also makes the finish fail.
            const std::optional<media::MediaError> stopped = failure();
            const VideoWriterStatus outcome =
                stopped ? VideoWriterStatus(Err(VideoWriterError{VideoWriterError::Kind::writerStopped,
                                                                 owner->m_config.format, stopped}))
                        : VideoWriterStatus(Done{});
            // Queued to the owner because `completeFinish` joins this thread, which cannot be done
            // from the thread itself. The outcome is captured by value, as this stack is gone by
            // then.
            QMetaObject::invokeMethod(owner, [owner, outcome] { owner->completeFinish(outcome); },
                                      Qt::QueuedConnection);
            return;
        }
    }
    // Abandoned: the file is closed without its end (cancel has removed it already).
    output.reset();
}

// The count goes up under the same lock that makes the job visible, so the encoding thread can
// never subtract a frame that has not been added yet.
void VideoWriter::Impl::push(Job job)
{
    std::lock_guard lock(mutex);
    if (job.type == JobType::picture)
        ++queuedFrames;
    toConvert.push_back(std::move(job));
    changed.notify_all();
}

std::optional<media::MediaError> VideoWriter::Impl::failure()
{
    std::lock_guard lock(mutex);
    return workerError;
}

// Can be called repeatedly: a thread already joined, or never started, is not joinable and is
// passed over. `completeFinish` and the destructor both rely on this. One of the thread exits, the
// end job or a stop request, must be under way, or this waits forever.
void VideoWriter::Impl::joinThreads()
{
    if (converter.joinable())
        converter.join();
    if (worker.joinable())
        worker.join();
}

// --- VideoWriter

VideoWriter::VideoWriter(const Config &config, QObject *parent)
    : QObject(parent), m_config(config), m_impl(std::make_unique<Impl>())
{
}

// The threads use the owner, its config and `Impl`, so they have to be joined before any member is
// destroyed.
VideoWriter::~VideoWriter()
{
    cancel();
    // Cancelled threads give up between pictures and packets, so this is at most one
    // frame's conversion or encoding.
    m_impl->joinThreads();
}

VideoWriterError VideoWriter::error(VideoWriterError::Kind kind, std::optional<media::MediaError> cause) const
{
    return VideoWriterError{kind, m_config.format, std::move(cause)};
}

// Works from what can be refused without side effects to what changes the disk: sizes, encoders,
// scaler, then the file, and the threads last. The state becomes started only when everything has
// succeeded, so after a failure the other calls still see an unstarted writer.
VideoWriterStatus VideoWriter::start()
{
    using Kind = VideoWriterError::Kind;
    Impl &d = *m_impl;
    if (d.state != Impl::State::created)
        return Err(error(Kind::writerStopped, media::MediaError::plain(QStringLiteral("the writer was started before"))));
    const Config &c = m_config;
    if (c.width <= 0 || c.height <= 0 || c.fps <= 0)
        return Err(error(Kind::unsupportedFormat,
                         media::MediaError::plain(QStringLiteral("no picture at %1x%2, %3 frames a second")
                                                      .arg(c.width)
                                                      .arg(c.height)
                                                      .arg(c.fps))));

    // Everything that can refuse the format happens before the file system is touched.
    const auto choice = encoderFor(codec(c.format));
    if (!choice)
        return Err(error(Kind::unsupportedFormat,
                         media::MediaError::plain(QStringLiteral("this FFmpeg has no encoder for %1")
                                                      .arg(rawValue(c.format)))));
    // Subsampled chroma needs sides that divide evenly. With 4:2:0, where both shifts are 1, a
    // 1921 pixel wide frame is coded 1922 wide.
    const AVPixFmtDescriptor *pixel = av_pix_fmt_desc_get(choice->pixelFormat);
    d.codedWidth = paddedSide(c.width, pixel->log2_chroma_w);
    d.codedHeight = paddedSide(c.height, pixel->log2_chroma_h);

    const QString muxer = muxerName(fileType(c.format));
    const AVOutputFormat *container = av_guess_format(muxer.toUtf8().constData(), nullptr, nullptr);
    // Such containers keep the codec's parameters in their header instead of in the stream. The
    // encoder has to know this when it is opened, so the container is looked up first.
    const bool globalHeader = container && (container->flags & AVFMT_GLOBALHEADER);

    VideoEncoderRequest request{videoSettings(c.format, c.width, c.height, c.fps), *choice, d.codedWidth,
                                d.codedHeight, c.fps, globalHeader, true};
    auto video = openVideoEncoder(request);
    // A second try without the profile, for an encoder that refuses only that.
    if (!video && !choice->profile.isEmpty()) {
        request.withProfile = false;
        video = openVideoEncoder(request);
    }
    if (!video) {
        // The same picture at a rate a project can be set to tells whether it is the rate.
        VideoEncoderRequest usualRate = request;
        usualRate.fps = kProjectFrameRates.back();
        usualRate.settings = videoSettings(c.format, c.width, c.height, usualRate.fps);
        // When the requested rate is this usual one, a second attempt would prove nothing, so the
        // format is blamed. Otherwise an encoder that opens at the usual rate shows that only the
        // rate was refused. The error passed on is still that of the real request.
        const bool rateRefused = c.fps != usualRate.fps && openVideoEncoder(usualRate);
        return Err(error(rateRefused ? Kind::frameRateRefused : Kind::unsupportedFormat, video.error()));
    }
    d.video.emplace(std::move(video).value());

    if (c.includesAudio) {
        auto audio = openAudioEncoder(audioSettings(c.format), globalHeader);
        if (!audio)
            return Err(error(Kind::unsupportedFormat, audio.error()));
        d.audio.emplace(std::move(audio).value());
        if (d.audio->get()->sample_fmt != AV_SAMPLE_FMT_S16) {
            media::AudioFormat from{AV_SAMPLE_FMT_S16, stereoLayout(), MusicReader::kSampleRate};
            media::AudioFormat to{d.audio->get()->sample_fmt, stereoLayout(), MusicReader::kSampleRate};
            auto converter = media::Resampler::create(from, to);
            if (!converter)
                return Err(error(Kind::unsupportedFormat, converter.error()));
            d.audioConverter.emplace(std::move(converter).value());
        }
    }

    // Both sides use the frame's own size, so the picture is never stretched to the coded size.
    // Only the pixel format and the range change, from full-range BGRA to limited-range video.
    media::PictureFormat from{c.width, c.height, AV_PIX_FMT_BGRA, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG};
    media::PictureFormat to{c.width, c.height, choice->pixelFormat, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG};
    auto scaler = media::Scaler::create(from, to);
    if (!scaler)
        return Err(error(Kind::unsupportedFormat, scaler.error()));
    d.scaler.emplace(std::move(scaler).value());

    // Now the file: an old one is replaced.
    if (QFileInfo::exists(c.outputPath) && !QFile::remove(c.outputPath))
        return Err(error(Kind::fileFailed,
                         media::MediaError::plain(QStringLiteral("cannot replace %1").arg(c.outputPath))));
    auto output = media::MediaOutput::create(c.outputPath, muxer);
    if (!output)
        return Err(error(Kind::fileFailed, output.error()));
    d.output.emplace(std::move(output).value());

    // Needed because `cancel` leaves the file alone while the state is still created. The output
    // is closed before its file is removed.
    const auto abandon = [&](const media::MediaError &cause) {
        d.output.reset();
        QFile::remove(c.outputPath);
        return Err(error(Kind::writerStopped, cause));
    };
    auto videoStream = d.output->addStream(*d.video);
    if (!videoStream)
        return abandon(videoStream.error());
    d.videoStream = *videoStream;
    if (d.video->get()->codec_id == AV_CODEC_ID_HEVC)
        d.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1'); // what players on every platform accept
    if (d.audio) {
        auto audioStream = d.output->addStream(*d.audio);
        if (!audioStream)
            return abandon(audioStream.error());
        d.audioStream = *audioStream;
    }
    d.output->get()->max_interleave_delta = kMaxInterleaveDelta;
    if (auto header = d.output->writeHeader(); !header)
        return abandon(header.error());

    d.frameIndex = 0;
    d.state = Impl::State::started;
    // Started after the header is written and the streams are set, since from here on the output
    // belongs to the encoding thread. Starting a thread also makes the fields set before visible
    // to it.
    d.converter = std::thread([&d, this] { d.runConverter(this); });
    d.worker = std::thread([&d, this] { d.runWorker(this); });
    return Done{};
}

VideoWriterStatus VideoWriter::prepareMusic(const MusicSource &source, const MusicMixSettings &settings)
{
    using Kind = VideoWriterError::Kind;
    Impl &d = *m_impl;
    // Written as a negated comparison so that a NaN length is caught as well; infinity is caught
    // by the second test.
    if (!d.audio || !(settings.length > 0) || !std::isfinite(settings.length))
        return Done{};
    if (d.state != Impl::State::started)
        return Err(error(Kind::writerStopped));
    // An encoder with a fixed frame size wants blocks of exactly that many samples. One that
    // reports 0 takes any size, and 1024 is used.
    const int chunk = d.audio->get()->frame_size > 0 ? d.audio->get()->frame_size : 1024;
    auto reader = MusicReader::open(source, settings, chunk);
    // The reader refuses a start at or past the end of a file that states its length; past
    // the end of one whose length is guessed it just gives nothing. Either way nothing plays.
    if (!reader && reader.error().failure == MusicReadFailure::startBeyondEnd) {
        d.musicGaveNoSamples = true;
        return Done{};
    }
    if (!reader)
        return Err(error(Kind::musicUnreadable, reader.error().cause));
    // Reading one block ahead brings an unreadable file to light here, before any frame is
    // appended. An empty result means there is no sound, and `pumpMusic` then closes the audio
    // track at its first call.
    auto first = reader.value()->next();
    if (!first)
        return Err(error(Kind::musicUnreadable, first.error().cause));
    d.musicReader = std::move(reader).value();
    d.pendingMusic = std::move(first).value();
    d.musicGaveNoSamples = !d.pendingMusic;
    return Done{};
}

bool VideoWriter::readyForMoreFrames() const
{
    const Impl &d = *m_impl;
    if (d.state != Impl::State::started)
        return false;
    std::lock_guard lock(d.mutex);
    // No `wantsReady` is needed here: the thread that recorded the error sends `ready` for it.
    if (d.workerError)
        return false;
    if (d.queuedFrames < kMaxQueuedFrames)
        return true;
    d.wantsReady = true;
    return false;
}

VideoWriterStatus VideoWriter::append(const BgraFrame &frame, FrameKeeper keep)
{
    using Kind = VideoWriterError::Kind;
    Impl &d = *m_impl;
    if (d.state != Impl::State::started)
        return Err(error(Kind::writerStopped));
    // The stride must cover a whole row and fit an int, because FFmpeg stores line sizes as int.
    if (!frame.data || frame.width != m_config.width || frame.height != m_config.height
        || frame.stride < std::int64_t(frame.width) * 4 || frame.stride > std::numeric_limits<int>::max())
        return Err(error(Kind::appendFailed,
                         media::MediaError::plain(QStringLiteral("a frame of %1x%2 for a %3x%4 movie")
                                                      .arg(frame.width)
                                                      .arg(frame.height)
                                                      .arg(m_config.width)
                                                      .arg(m_config.height))));
    {
        std::lock_guard lock(d.mutex);
        if (d.workerError)
            return Err(error(Kind::writerStopped, d.workerError));
        // Only the owner's thread adds frames, so between this check and the push the count can
        // only fall and the limit of 4 holds without keeping the lock.
        if (d.queuedFrames >= kMaxQueuedFrames) {
            d.wantsReady = true;
            return Err(error(Kind::notReady));
        }
    }

    // The picture is converted and encoded on the writer's threads; the bytes stay with it
    // until then.
    Job job(JobType::picture);
    job.pixels = frame;
    job.keep = std::move(keep);
    job.index = d.frameIndex;
    if (!job.keep)
        std::tie(job.pixels, job.keep) = videoWriterOwnedCopy(frame);
    d.push(std::move(job));
    ++d.frameIndex;
    // The index is already one past this frame, so the time given is the frame's end: at 30 frames
    // a second the first frame gives 1/30 s, and blocks starting before about 2.03 s are queued.
    // An error from here concerns the music; the frame itself has been taken.
    return pumpMusic(double(d.frameIndex) / m_config.fps);
}

// Queues the music blocks that start before `through` plus the lead, always holding one block in
// reserve. When the reader runs out it pushes the audio end once, and `musicInputFinished` turns
// later calls into no-ops.
VideoWriterStatus VideoWriter::pumpMusic(double through)
{
    using Kind = VideoWriterError::Kind;
    Impl &d = *m_impl;
    if (!d.audio || !d.musicReader || d.musicInputFinished)
        return Done{};
    while (d.pendingMusic && d.pendingMusic->startSeconds() < through + kMusicLead) {
        if (auto failed = d.failure()) {
            d.musicReader.reset();
            d.pendingMusic.reset();
            return Err(error(Kind::writerStopped, failed));
        }
        // Refers into `pendingMusic`, so everything needed from the block must be read before the
        // next one is assigned below.
        const MusicChunk &chunk = *d.pendingMusic;
        auto block = media::Frame::allocateAudio(chunk.samples, AV_SAMPLE_FMT_S16, stereoLayout(),
                                                 MusicReader::kSampleRate);
        if (!block)
            return Err(error(Kind::appendFailed, block.error()));
        // Two channels of two bytes make 4 bytes a sample: a block of 1024 samples is 4096 bytes.
        std::memcpy(block.value()->data[0], chunk.data.constData(), std::size_t(chunk.samples) * 4);
        media::Frame encoded = std::move(block).value();
        if (d.audioConverter) {
            auto converted = d.audioConverter->convert(encoded.get());
            // The rate is the same on both sides, so each block must come out with its full sample
            // count. A shorter one would no longer fit the timestamp taken from the block's start.
            if (!converted || converted.value()->nb_samples != chunk.samples) {
                d.musicReader.reset();
                d.pendingMusic.reset();
                return Err(error(Kind::appendFailed,
                                 converted ? media::MediaError::plain(QStringLiteral("the audio conversion held samples back"))
                                           : converted.error()));
            }
            encoded = std::move(converted).value();
        }
        encoded->pts = chunk.start;
        d.push(Job{JobType::audio, std::move(encoded)});
        d.musicAppendedThrough = chunk.endSeconds();

        auto next = d.musicReader->next();
        if (!next) {
            d.musicReader.reset();
            d.pendingMusic.reset();
            return Err(error(Kind::musicUnreadable, next.error().cause));
        }
        d.pendingMusic = std::move(next).value();
    }
    // A block still pending means the loop stopped at the time limit and not at the end of the
    // music.
    if (d.pendingMusic)
        return Done{};
    d.musicInputFinished = true;
    d.push(Job{JobType::audioEnd, {}});
    return Done{};
}

// Queues what is left in a fixed order: remaining music, audio end, then the end job. If the music
// fails here the state stays started, so `cancel` or the destructor still removes the partial
// file.
void VideoWriter::finish(Completion whenDone)
{
    using Kind = VideoWriterError::Kind;
    Impl &d = *m_impl;
    const auto completeLater = [this](Completion done, VideoWriterStatus outcome) {
        if (done)
            QMetaObject::invokeMethod(this, [done = std::move(done), outcome] { done(outcome); },
                                      Qt::QueuedConnection);
    };
    if (d.state != Impl::State::started)
        return completeLater(std::move(whenDone), Err(error(Kind::writerStopped)));
    // An infinite limit lets the loop run until the reader has nothing more to give.
    if (auto pumped = pumpMusic(std::numeric_limits<double>::infinity()); !pumped)
        return completeLater(std::move(whenDone), pumped);
    // Covers an audio track without music, or one whose reader was given up: the audio encoder
    // still has to be drained before the file is completed.
    if (d.audio && !d.musicInputFinished) {
        d.musicInputFinished = true;
        d.push(Job{JobType::audioEnd, {}});
    }
    d.whenFinished = std::move(whenDone);
    d.state = Impl::State::finishing;
    d.push(Job{JobType::end, {}});
}

bool VideoWriter::isFinishing() const
{
    return m_impl->state == Impl::State::finishing;
}

void VideoWriter::completeFinish(const VideoWriterStatus &outcome)
{
    Impl &d = *m_impl;
    if (d.state != Impl::State::finishing)
        return; // cancelled meanwhile: its completion has been sent
    // Returns quickly, as both threads leave right after the end job. Only then may this thread
    // touch `output`, which belonged to the encoding thread.
    d.joinThreads(); // the encoding thread's last step was to send this
    d.output.reset();
    d.state = outcome ? Impl::State::finished : Impl::State::cancelled;
    if (!outcome)
        QFile::remove(m_config.outputPath);
    // The callback is taken out before it runs and the state is already final, so a `cancel` from
    // inside it cannot complete the finish a second time.
    if (Completion done = std::exchange(d.whenFinished, {}))
        done(outcome);
}

void VideoWriter::cancel()
{
    Impl &d = *m_impl;
    // Done in every state, so the music file is let go even by a writer that never started or has
    // finished.
    d.musicReader.reset();
    d.pendingMusic.reset();
    if (d.state != Impl::State::started && d.state != Impl::State::finishing)
        return;
    {
        std::lock_guard lock(d.mutex);
        // Set under the lock, so a thread cannot test its condition, miss the change and then
        // sleep through the notification.
        d.stopRequested = true;
        // Pictures not yet taken up release their keepers here, on the calling thread. A picture
        // being converted keeps its bytes until the converting thread is done with it.
        d.toConvert.clear();
        d.toEncode.clear();
        d.changed.notify_all();
    }
    // The encoding thread closes the file when it sees the request; it is unlinked now.
    QFile::remove(m_config.outputPath);
    d.state = Impl::State::cancelled;
    if (Completion done = std::exchange(d.whenFinished, {})) {
        const VideoWriterStatus stopped = Err(error(VideoWriterError::Kind::writerStopped));
        // Posted and not called directly, so a caller of `cancel` is never re-entered by its own
        // completion.
        QMetaObject::invokeMethod(this, [done = std::move(done), stopped] { done(stopped); }, Qt::QueuedConnection);
    }
}

// The number of frames taken so far, which is also the index the next one gets. A refused frame
// does not raise it.
std::int64_t VideoWriter::frameIndex() const
{
    return m_impl->frameIndex;
}

// Moves when a block is queued, so it can run ahead of what has actually been encoded.
double VideoWriter::musicAppendedThrough() const
{
    return m_impl->musicAppendedThrough;
}

bool VideoWriter::musicInputFinished() const
{
    return m_impl->musicInputFinished;
}

bool VideoWriter::musicGaveNoSamples() const
{
    return m_impl->musicGaveNoSamples;
}

// Empty once the reader is gone, which happens on `cancel` and after a failed read; after a
// successful finish it can still be asked.
std::optional<AudioDamage> VideoWriter::musicDamage() const
{
    return m_impl->musicReader ? m_impl->musicReader->damage() : std::nullopt;
}

// Zero until `start` has worked out the padded size.
int VideoWriter::codedWidth() const
{
    return m_impl->codedWidth;
}

int VideoWriter::codedHeight() const
{
    return m_impl->codedHeight;
}

} // namespace kinora::media
