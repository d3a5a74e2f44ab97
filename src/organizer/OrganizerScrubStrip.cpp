/*
 * Fills the scrub slots of videos on pool threads and hands each picture back to the main thread.
 * The cache finds or makes a strip, and the strip starts a pass that loads extracted frame files
 * or else decodes the asset's bytes. A worker holds its pass by shared pointer and carries the
 * strip only as a QPointer, which is looked at in calls queued to the main thread. The pass's
 * atomic flag tells the worker to stop, and comparing a result's pass with m_pass tells late
 * results from current ones.
 */
#include "organizer/OrganizerScrubStrip.h"

#include "controller/ProjectController.h"
#include "library/AssetQueries.h"
#include "library/OrganizerPictures.h"
#include "media/FrameSelection.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace kinora::organizer {

using library::OrganizerItem;

namespace {

// Seeking costs a keyframe's decode; a target this close ahead is reached by decoding on.
constexpr double kScrubDecodeAhead = 2.0;

// Reads one video stream forward, with a seek when asked.
class ScrubDecoder
{
public:
    ScrubDecoder(media::MediaInput &input, int streamIndex, media::CodecContext decoder)
        : m_input(input), m_index(streamIndex), m_decoder(std::move(decoder))
    {
        const AVStream *stream = input.stream(streamIndex);
        m_timeBase = stream->time_base;
        m_start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    }

    // The next picture and its time from the stream's start; false at the end.
    bool next(media::Frame &frame, double &seconds)
    {
        // Each turn feeds at most one packet and asks for one picture; a decoder that needs more
        // input sends the loop round again.
        while (true) {
            if (!m_draining) {
                auto more = m_input.readPacket(m_packet);
                if (!more)
                    return false;
                if (*more && m_packet->stream_index != m_index)
                    continue;
                m_draining = !*more;
                // At the end of the input a null packet makes the decoder give out the pictures it
                // still holds back. m_draining stays set between calls, so later calls take those
                // one by one without reading.
                auto sent = m_decoder.sendPacket(m_draining ? nullptr : m_packet.get());
                m_packet.unref();
                // A damaged packet does not end the reading; the loop carries on with what
                // follows.
                if (!sent && sent.error().code != AVERROR_INVALIDDATA && sent.error().code != AVERROR(EAGAIN))
                    return false;
            }
            auto got = m_decoder.receiveFrame(frame);
            if (!got) {
                if (got.error().code == AVERROR_INVALIDDATA && !m_draining)
                    continue;
                return false;
            }
            if (*got == media::Received::item) {
                const int64_t stamp = frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts
                                                                                     : frame->best_effort_timestamp;
                seconds = stamp == AV_NOPTS_VALUE ? 0.0 : media::toSeconds(stamp - m_start, m_timeBase);
                return true;
            }
            // While draining there is no packet left to send, so a decoder that gives no picture
            // now has none to come.
            if (*got == media::Received::end || m_draining)
                return false;
        }
    }

    void seek(double seconds)
    {
        // The time is counted from the stream's start, so m_start is added back. Rounding down and
        // seeking backward land on a keyframe at or before the time, from which decoding forward
        // reaches it.
        const int64_t target = m_start + int64_t(std::floor(seconds / av_q2d(m_timeBase)));
        if (av_seek_frame(m_input.get(), m_index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
            // The decoder still holds pictures of the old position, and after draining it takes no
            // packets until flushed. When the seek fails, reading simply goes on from where it
            // was.
            avcodec_flush_buffers(m_decoder.get());
            m_draining = false;
        }
    }

private:
    media::MediaInput &m_input;
    int m_index;
    media::CodecContext m_decoder;
    media::Packet m_packet;
    AVRational m_timeBase{1, 1};
    int64_t m_start = 0;
    bool m_draining = false;
};

} // namespace

qint64 scrubFrameIndex(int slot, qint64 frameCount)
{
    // With 100 frames, slot 1 gives 99 / 15 = 6.6, so frame 7, and slot 15 gives the last, 99. The
    // count must be at least 1, or the last slot's index turns negative.
    return qint64(std::round(double(slot) * double(frameCount - 1) / double(kScrubSlots - 1)));
}

int scrubSlotForFraction(double fraction)
{
    // Half the width gives 7.5, so slot 8. The two end slots answer to half as much width as the
    // others, since rounding takes from one side only.
    return int(std::round(std::clamp(fraction, 0.0, 1.0) * (kScrubSlots - 1)));
}

QList<double> scrubTimes(double duration)
{
    QList<double> times;
    const double step = duration / (kScrubSlots - 1);
    for (int i = 0; i < kScrubSlots; ++i)
        times << step * i;
    return times;
}

void readScrubFramesFromBytes(const AssetBytes &bytes, const std::atomic<bool> &cancelled,
                              const std::function<void(int slot, const QImage &frame)> &deliver)
{
    const auto data = bytes.readAll();
    if (!data || cancelled)
        return;
    auto input = media::MediaInput::openBytes(*data);
    if (!input)
        return;
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return;
    const AVStream *stream = input->stream(index);
    double duration = input->durationSeconds();
    // The stream's own length is preferred, because the container's can also cover a longer sound
    // track.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        duration = media::toSeconds(stream->duration, stream->time_base);
    // Written as a negation so that a NaN length is turned away too.
    if (!(duration > 0))
        return;
    const int orientation = media::orientationFor(media::displayMatrix(stream));
    auto decoder = media::CodecContext::openDecoder(stream, 2);
    if (!decoder)
        return;
    input->keepOnlyStream(index);
    ScrubDecoder reader(*input, index, std::move(*decoder));

    // Each time takes the decoded picture nearest to it within half a step, the earlier of two
    // as near; pictures are read forward, so `before` and `after` straddle the time.
    const double step = duration / (kScrubSlots - 1);
    media::Frame before;
    media::Frame after;
    double beforeTime = 0;
    double afterTime = 0;
    bool haveBefore = false;
    bool haveAfter = false;
    bool ended = false;
    for (int slot = 0; slot < kScrubSlots; ++slot) {
        if (cancelled)
            return;
        const double target = step * slot;
        // In a 60 second video the step is 4, so slot 1 lies 4 seconds past the picture at 0 and
        // is reached by seeking to 2. In a 15 second one the step is 1, and decoding just goes on.
        // Starting half a step early lets pictures shortly before the target be seen as well.
        if (haveAfter && !ended && target - afterTime > kScrubDecodeAhead) {
            reader.seek(target - step / 2);
            haveBefore = haveAfter = false;
        }
        // Ends with `after` at or past the target and `before` just ahead of it. At the end of the
        // stream the last picture is left in `before`, which can still serve the final slot, whose
        // target is the full duration.
        while (!ended && (!haveAfter || afterTime < target)) {
            if (cancelled)
                return;
            if (haveAfter) {
                // The next read overwrites `after`, so its picture is first kept under a reference
                // of its own.
                auto kept = after.reference();
                if (!kept)
                    return;
                before = std::move(*kept);
                beforeTime = afterTime;
                haveBefore = true;
            }
            haveAfter = reader.next(after, afterTime);
            ended = !haveAfter;
        }
        const AVFrame *chosen = nullptr;
        // The tiny margin keeps a picture exactly half a step away from being lost to rounding.
        double distance = step / 2 + 1e-9;
        if (haveBefore && std::abs(target - beforeTime) <= distance) {
            chosen = before.get();
            distance = std::abs(target - beforeTime);
        }
        // The strict comparison settles ties: for target 2, pictures at 1.75 and 2.25 are equally
        // near and the one at 1.75 stays.
        if (haveAfter && std::abs(afterTime - target) < distance)
            chosen = after.get();
        if (!chosen)
            continue;
        if (const std::optional<QImage> picture = library::uprightVideoPicture(chosen, orientation, kScrubFrameSide))
            deliver(slot, *picture);
    }
}

// ---- OrganizerScrubStrip ----

struct OrganizerScrubStrip::Pass
{
    // Set on the main thread and read by the worker; shared ownership keeps it alive after the
    // strip is gone.
    std::atomic<bool> cancelled{false};
};

namespace {
// Runs `call` on the main thread. The worker never touches the strip: the call checks there
// whether the strip still lives.
void postScrubResult(std::function<void()> call)
{
    // The application object is the receiver, so the call runs on its thread even if the strip has
    // died. Without an application the call is dropped.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}
} // namespace

OrganizerScrubStrip::OrganizerScrubStrip(QThreadPool &pool, QObject *parent) : QObject(parent), m_pool(pool) {}

OrganizerScrubStrip::~OrganizerScrubStrip()
{
    // Only signals the worker and does not wait for it.
    if (m_pass)
        m_pass->cancelled = true;
}

std::optional<QImage> OrganizerScrubStrip::frameNear(int slot) const
{
    const int index = std::clamp(slot, 0, kScrubSlots - 1);
    if (m_frames.at(std::size_t(index)))
        return m_frames.at(std::size_t(index));
    // Looks outward one slot at a time, left before right. With slots 2 and 6 filled, slot 4 shows
    // 2 and slot 5 shows 6.
    for (int d = 1; d < kScrubSlots; ++d) {
        if (index - d >= 0 && m_frames.at(std::size_t(index - d)))
            return m_frames.at(std::size_t(index - d));
        if (index + d < kScrubSlots && m_frames.at(std::size_t(index + d)))
            return m_frames.at(std::size_t(index + d));
    }
    return std::nullopt;
}

int OrganizerScrubStrip::filledCount() const
{
    return int(std::count_if(m_frames.cbegin(), m_frames.cend(), [](const auto &f) { return f.has_value(); }));
}

void OrganizerScrubStrip::storeFrame(int slot, const QImage &frame)
{
    if (slot < 0 || slot >= kScrubSlots)
        return;
    m_frames.at(std::size_t(slot)) = frame;
    emit framesChanged();
}

void OrganizerScrubStrip::startIfNeeded(const OrganizerItem &item, ProjectController &controller)
{
    if (m_pass || m_exhausted || filledCount() == kScrubSlots)
        return;
    auto pass = std::make_shared<Pass>();
    m_pass = pass;
    const QPointer<OrganizerScrubStrip> self(this);
    // Results come back by queued calls; those of a pass that was stopped, replaced or
    // outlived its strip are dropped.
    auto deliver = [self, pass](int slot, const QImage &frame) {
        postScrubResult([self, pass, slot, frame] {
            if (self && self->m_pass == pass && !pass->cancelled)
                self->storeFrame(slot, frame);
        });
    };
    // Queued behind the frames of the same pass, so they are all stored before finishPass counts
    // the filled slots.
    auto finish = [self, pass] {
        postScrubResult([self, pass] {
            if (self)
                self->finishPass(pass);
        });
    };

    const std::optional<ScreenContent> content = library::screenContentForAsset(controller.project(), item.filename);
    // At least one frame is required here because scrubFrameIndex needs it.
    if (content && content->framesKey && content->frameCount && *content->frameCount >= 1) {
        QList<std::pair<int, QString>> files;
        const QDir root(media::ScreenFrameExtractor::framesRootDirectory());
        for (int slot = 0; slot < kScrubSlots; ++slot) {
            // The empty slots are picked out on the main thread, so the worker gets a plain list
            // and never reads m_frames.
            if (!m_frames.at(std::size_t(slot))) {
                files.append({slot, root.filePath(media::ScreenFrameExtractor::frameFileName(
                                        *content->framesKey, scrubFrameIndex(slot, *content->frameCount)))});
            }
        }
        m_pool.start([pass, files, deliver, finish] {
            for (const auto &[slot, path] : files) {
                if (pass->cancelled)
                    return;
                if (const std::optional<QImage> frame = library::makeThumbnail(path, kScrubFrameSide))
                    deliver(slot, *frame);
            }
            finish();
        });
        return;
    }
    if (const std::optional<AssetBytes> bytes = library::assetBytes(controller, item.filename)) {
        m_pool.start([pass, bytes = *bytes, deliver, finish] {
            // Unlike the file route this reads all 16 times again, and slots filled by an earlier
            // pass are overwritten.
            readScrubFramesFromBytes(bytes, pass->cancelled, deliver);
            // Unreadable bytes also return early but still finish, which marks the strip
            // exhausted, so hovering does not retry them.
            if (!pass->cancelled)
                finish();
        });
        return;
    }
    // Nothing to read the frames from.
    finishPass(pass);
}

void OrganizerScrubStrip::finishPass(const std::shared_ptr<Pass> &pass)
{
    // A finish queued before a cancel can arrive while a newer pass runs; it must not clear that
    // one.
    if (m_pass != pass || pass->cancelled)
        return;
    m_pass.reset();
    m_exhausted = filledCount() < kScrubSlots;
}

void OrganizerScrubStrip::cancelGeneration()
{
    if (!m_pass)
        return;
    // The flag is set before the strip lets go of the pass. m_exhausted is left alone, so a later
    // start can resume.
    m_pass->cancelled = true;
    m_pass.reset();
}

// ---- ScrubStripCache ----

ScrubStripCache::ScrubStripCache()
    : m_pool(std::make_unique<QThreadPool>())
{
    // Two passes at a time: a tile under the pointer and one still finishing.
    m_pool->setMaxThreadCount(2);
}

ScrubStripCache::~ScrubStripCache()
{
    // Cancelling first keeps the wait short, as each worker stops at its next check.
    for (const auto &strip : std::as_const(m_strips))
        strip->cancelGeneration();
    m_pool->waitForDone();
}

ScrubStripCache &ScrubStripCache::shared()
{
    static ScrubStripCache cache;
    return cache;
}

std::shared_ptr<OrganizerScrubStrip> ScrubStripCache::strip(const OrganizerItem &item, ProjectController &controller)
{
    // Comes before trim(), so a new file already stands last in the order. A ninth file thus
    // pushes out the oldest, not itself.
    touch(item.filename);
    std::shared_ptr<OrganizerScrubStrip> strip = m_strips.value(item.filename);
    if (!strip) {
        strip = std::make_shared<OrganizerScrubStrip>(*m_pool);
        m_strips.insert(item.filename, strip);
        trim();
    }
    // Called for cached strips too, which is how a stopped pass resumes.
    strip->startIfNeeded(item, controller);
    return strip;
}

void ScrubStripCache::cancelGeneration(const QString &filename)
{
    if (const auto strip = m_strips.value(filename))
        strip->cancelGeneration();
}

void ScrubStripCache::evict(const QString &filename)
{
    if (const auto strip = m_strips.take(filename))
        strip->cancelGeneration();
    // m_strips and m_order must name the same files, or trim() would spend its turns on names
    // without a strip.
    m_order.removeAll(filename);
}

void ScrubStripCache::touch(const QString &filename)
{
    m_order.removeAll(filename);
    m_order.append(filename);
}

void ScrubStripCache::trim()
{
    while (m_strips.size() > kScrubStripCapacity && !m_order.isEmpty()) {
        const QString oldest = m_order.takeFirst();
        // Stopped with its handle cleared: a tile still holding it resumes on its next hover.
        if (const auto strip = m_strips.take(oldest))
            strip->cancelGeneration();
    }
}

} // namespace kinora::organizer
