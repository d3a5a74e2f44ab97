/*
 * Turns the bytes of a video into a cached set of JPEG frames plus a frame-time file. A run hashes
 * the bytes into a key, takes the lock of that set, and answers from the cache if a complete set
 * is there. Otherwise the calling thread demuxes and decodes, a selector decides which pictures
 * are kept, and an encode pool turns the kept ones into files. The frame-time file goes first when
 * a set is rewritten and comes back last, so its presence marks a complete set.
 */
#include "media/ScreenFrameExtractor.h"

#include "media/FrameEncodePool.h"
#include "media/FrameSelection.h"
#include "platform/AppIdentity.h"
#include "platform/AppPaths.h"
#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace kinora::media {
namespace {

using Kind = ExtractError::Kind;

// Decoded pictures in flight, waiting for or being turned into JPEG files, and what the
// decoder's own threads may hold: each threaded decoder keeps a picture of its own.
constexpr qint64 kPoolBytes = qint64(128) << 20;
constexpr qint64 kDecoderBytes = qint64(128) << 20;
// Nothing larger can be shown by the preview (its texture limit), so nothing larger is
// decoded at all.
constexpr int kLargestSide = 16384;

// The decoder's threads for pictures of `frameBytes`: FFmpeg's own choice unless that
// many pictures would pass the decoder's budget.
int decoderThreads(qint64 frameBytes)
{
    // With 16 ideal threads and 4:2:0 pictures of 3840 x 2160 (12,441,600 bytes), 17 pictures
    // would pass the 128 MiB budget, so the result is 134,217,728 / 12,441,600 = 10 threads. A
    // result of 0 leaves the count to FFmpeg.
    const int usual = QThread::idealThreadCount() + 1;
    if (frameBytes <= 0 || qint64(usual) * frameBytes <= kDecoderBytes)
        return 0;
    // A picture larger than the whole budget divides to 0, which would mean "FFmpeg's own choice";
    // the lower bound of 1 keeps such a video on a single thread.
    return int(std::max<qint64>(1, kDecoderBytes / frameBytes));
}

// How many times the decoder may halve the picture (where it can) and still deliver at
// least the long edge.
int lowresFor(int width, int height, double longEdge)
{
    int halvings = 0;
    int side = std::max(width, height);
    // For 3840 x 2160 and a long edge of 900 the side goes 3840, 1920, 960 and stops, because 480
    // would be too small: two halvings. Three is the ceiling, an eighth of the size.
    while (halvings < 3 && side / 2 >= longEdge) {
        side /= 2;
        ++halvings;
    }
    return halvings;
}

ExtractError failure(Kind kind, const QString &message)
{
    return ExtractError{kind, message};
}

// One mutex per set (cache folder + key), alive while an extraction of that set runs, so
// that two extractions of the same video never write the same files at once.
std::shared_ptr<std::mutex> setLock(const QString &setPath)
{
    // Guards the map only and is held briefly; the mutex of a set is locked by the caller after
    // this function has returned.
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<std::mutex>> registry;
    std::lock_guard lock(registryMutex);
    // The map holds weak pointers, so a mutex dies with the last extraction using it. Sweeping the
    // expired entries on each call keeps the map from growing with every video ever opened.
    for (auto it = registry.begin(); it != registry.end();)
        it = it->second.expired() ? registry.erase(it) : std::next(it);
    auto &slot = registry[setPath];
    // Taking a strong pointer before testing it means the mutex cannot expire between the test and
    // the return.
    auto existing = slot.lock();
    if (!existing) {
        existing = std::make_shared<std::mutex>();
        slot = existing;
    }
    return existing;
}

float nominalFrameRate(const AVStream *stream)
{
    // The average rate is preferred and r_frame_rate is the fallback. A rate with a zero numerator
    // or denominator counts as unknown, and 0 is returned when neither is usable.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate})
        if (rate.num > 0 && rate.den > 0)
            return float(av_q2d(rate));
    return 0;
}

// The set already in the cache, when it is complete.
std::optional<ScreenFrameExtractor::Result> reusableSet(const FrameCache &cache, const QString &key, double rate)
{
    QFile timesFile(cache.path(FrameCache::timesFileName(key)));
    if (!timesFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An undecodable or empty time file counts as no set at all, so the caller extracts again
    // instead of failing.
    const auto times = FrameTimesFile::decode(timesFile.readAll());
    if (!times || times->times.isEmpty())
        return std::nullopt;
    const qint64 count = times->times.size();
    if (!cache.framesExist(key, count))
        return std::nullopt;
    const auto size = cache.firstFramePixelSize(key);
    if (!size)
        return std::nullopt;
    // The rate is the caller's, not one read from disk: it is part of the key, so a set found
    // under this key was made for the same rate.
    return ScreenFrameExtractor::Result{key, count, rate, size->width(), size->height()};
}

// The state of a single extraction. The selector, the recorded times and the first size build up
// during run() and are not reset, so an object serves for one run. Control goes from run() to
// decodeAll(), which passes each timed picture to offer(), which calls writeHeld() once a picture
// is final.
class Extraction
{
public:
    // The cache and the progress callback are kept by reference and the cancel flag by pointer, so
    // they must outlive the object.
    Extraction(const FrameCache &cache, const ScreenFrameExtractor::Progress &progress, double longEdge,
               const std::atomic_bool *cancelled)
        : m_cache(cache), m_progress(progress), m_longEdge(longEdge), m_cancelled(cancelled)
    {
    }

    kinora::Result<ScreenFrameExtractor::Result, ExtractError> run(const QByteArray &bytes, double maximumRate);

private:
    kinora::Status<ExtractError> decodeAll(media::MediaInput &input, int streamIndex, double duration);
    kinora::Status<ExtractError> offer(media::Frame &frame, double t, double duration);
    bool writeHeld(double heldTime, double duration);
    // A null flag means the extraction cannot be cancelled. Relaxed order is enough because no
    // other data is published through the flag.
    bool cancelled() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }

    const FrameCache &m_cache;
    const ScreenFrameExtractor::Progress &m_progress;
    const double m_longEdge;
    const std::atomic_bool *m_cancelled;
    QString m_key;
    int m_orientation = 1;
    std::unique_ptr<FrameEncodePool> m_pool;
    FrameSelector m_selector;
    FrameTimeRecorder m_times;
    // The selector's current candidate, not yet handed to the pool; a later picture may still
    // replace it.
    media::Frame m_held;
    QSize m_firstSize;
};

kinora::Result<ScreenFrameExtractor::Result, ExtractError> Extraction::run(const QByteArray &bytes,
                                                                           double maximumRate)
{
    // The first 16 hexadecimal digits, 64 bits of the digest, identify the video within the key.
    const QString hash = ScreenFrameExtractor::sha256Hex(bytes).left(16);

    // The bytes are read where they are; no temporary copy of the video is written.
    auto input = media::MediaInput::openBytes(bytes);
    if (!input)
        return Err(failure(Kind::media, input.error().message));
    const double duration = input->durationSeconds();
    const int streamIndex = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (streamIndex < 0)
        return Err(failure(Kind::noVideoTrack, QStringLiteral("the video has no video track")));
    const AVStream *stream = input->stream(streamIndex);
    // The rate must be settled before the key is built, since videos with the same bytes but
    // another rate or long edge get a set of their own.
    const double rate = extractionRate(nominalFrameRate(stream), maximumRate);
    m_key = framesKey(hash, rate, m_longEdge);

    if (auto made = m_cache.ensureExists(); !made)
        return Err(failure(Kind::fileSystem, made.error()));

    // Locked before the cache is searched, so a second caller that waited here finds the set the
    // first one finished. The shared pointer is declared before the guard and so destroyed after
    // it, which keeps the mutex alive until it is unlocked.
    const auto lock = setLock(m_cache.folder() + QLatin1Char('/') + m_key);
    std::lock_guard serialised(*lock);
    const auto stopped = [] { return Err(failure(Kind::cancelled, QStringLiteral("the extraction was cancelled"))); };

    if (auto existing = reusableSet(m_cache, m_key, rate)) {
        if (m_progress)
            m_progress(1.0);
        return *existing;
    }

    if (cancelled())
        return stopped();

    // Whatever was left of an earlier set must not look complete while it is rewritten.
    const QString timesPath = m_cache.path(FrameCache::timesFileName(m_key));
    QFile::remove(timesPath);

    m_orientation = orientationFor(media::displayMatrix(stream));
    const int workers = std::max(1, QThread::idealThreadCount());
    m_pool = std::make_unique<FrameEncodePool>(m_cache, m_key, m_orientation, m_longEdge, workers, kPoolBytes);
    auto decoded = decodeAll(*input, streamIndex, duration);
    // The pool is finished and destroyed whatever decodeAll() returned, before either result is
    // examined, so the removal below does not happen with the pool still in existence.
    auto written = m_pool->finish();
    m_pool.reset();
    if (!decoded && decoded.error().kind == Kind::cancelled) {
        // The set lock is still held: no other extraction of this set is writing these files.
        m_cache.removeSet(m_key, m_times.count());
        return stopped();
    }
    // The pool's own error comes before the decoding error: when submit() refuses a picture,
    // decodeAll() can only say that writing failed, while this one may carry the cause.
    if (!written)
        return Err(written.error());
    // JPEGs may remain after a failure here, but without a frame-time file reusableSet() will not
    // accept them.
    if (!decoded)
        return Err(decoded.error());

    FrameTimesFile timesFile;
    timesFile.times = m_times.times();
    // QSaveFile writes to a temporary file and puts it in place on commit(), so the marker of a
    // complete set appears whole or not at all. The permissions are narrowed before any content is
    // written.
    QSaveFile out(timesPath);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(timesFile.encode()) < 0 || !out.commit())
        return Err(failure(Kind::fileSystem, QStringLiteral("cannot write the frame-time file: ") + out.errorString()));

    if (m_progress)
        m_progress(1.0);
    m_cache.prune(FrameCache::kPruneBudget);
    return ScreenFrameExtractor::Result{m_key, m_times.count(), rate, m_firstSize.width(), m_firstSize.height()};
}

kinora::Status<ExtractError> Extraction::decodeAll(media::MediaInput &input, int streamIndex, double duration)
{
    const AVStream *stream = input.stream(streamIndex);
    const AVCodecParameters *par = stream->codecpar;
    // Checked before the decoder is opened, so an oversized video costs no picture memory.
    if (par->width > kLargestSide || par->height > kLargestSide)
        return Err(failure(Kind::media, QStringLiteral("the video's frames (%1 x %2) are larger than %3 pixels a side")
                                            .arg(par->width)
                                            .arg(par->height)
                                            .arg(kLargestSide)));
    // The format is negative when the container does not tell it, and the size call returns a
    // negative number on error. Both cases fall back to 4 bytes a pixel, for example 8,294,400 for
    // 1920 x 1080.
    qint64 frameBytes = par->format >= 0 ? av_image_get_buffer_size(AVPixelFormat(par->format), par->width, par->height, 1) : 0;
    if (frameBytes <= 0)
        frameBytes = qint64(par->width) * par->height * 4;
    auto decoder = media::CodecContext::openDecoder(stream, decoderThreads(frameBytes),
                                                    lowresFor(par->width, par->height, m_longEdge));
    if (!decoder)
        return Err(failure(Kind::media, decoder.error().message));
    input.keepOnlyStream(streamIndex);

    media::Packet packet;
    media::Frame frame;
    // Set once the input has ended. The null packet sent then tells the decoder to give up the
    // pictures it still buffers; after that nothing more is read or sent.
    bool draining = false;
    while (true) {
        if (cancelled())
            return Err(failure(Kind::cancelled, QStringLiteral("the extraction was cancelled")));
        if (!draining) {
            auto more = input.readPacket(packet);
            if (!more)
                return Err(failure(Kind::media, more.error().message));
            if (*more && packet->stream_index != streamIndex)
                continue;
            draining = !*more;
            auto sent = decoder->sendPacket(draining ? nullptr : packet.get());
            // A damaged packet is skipped; the frames around it may still decode.
            if (!sent && sent.error().code != AVERROR_INVALIDDATA)
                return Err(failure(Kind::media, sent.error().message));
        }
        // Takes out every picture that is ready before the next packet is sent, because an FFmpeg
        // decoder may refuse input while output is waiting.
        while (true) {
            auto got = decoder->receiveFrame(frame);
            if (!got) {
                if (got.error().code == AVERROR_INVALIDDATA)
                    continue;
                return Err(failure(Kind::media, got.error().message));
            }
            if (*got == media::Received::needMore)
                break;
            if (*got == media::Received::end) {
                // No later picture will push out the last candidate, so it is written here. If
                // nothing is held, not one picture with a usable time was decoded.
                if (!m_selector.holding())
                    return Err(failure(Kind::noVideoTrack, QStringLiteral("no frame of the video could be decoded")));
                if (!writeHeld(m_selector.heldTime(), duration))
                    return Err(failure(Kind::writeFailed, QStringLiteral("writing a frame failed")));
                return Done{};
            }
            int64_t stamp = frame->best_effort_timestamp;
            if (stamp == AV_NOPTS_VALUE)
                stamp = frame->pts;
            const double t = media::toSeconds(stamp, stream->time_base);
            // A picture without a finite time is skipped, as it could be neither ordered by the
            // selector nor recorded.
            if (!std::isfinite(t))
                continue;
            if (auto offered = offer(frame, t, duration); !offered)
                return offered;
        }
    }
}

kinora::Status<ExtractError> Extraction::offer(media::Frame &frame, double t, double duration)
{
    // Read before the selector is asked, because its offer() changes the held time.
    const double previousHeld = m_selector.heldTime();
    switch (m_selector.offer(t)) {
    case FrameSelector::Step::drop:
        return Done{};
    case FrameSelector::Step::hold:
    case FrameSelector::Step::replace:
        // Swapping avoids copying pixels: the new picture becomes the candidate, and a replaced
        // one lands in the caller's frame, which the next receive reuses.
        std::swap(m_held, frame);
        return Done{};
    case FrameSelector::Step::writeAndHold: {
        // The selector has moved on to t; the held frame keeps its own time.
        if (!writeHeld(previousHeld, duration))
            return Err(failure(Kind::writeFailed, QStringLiteral("writing a frame failed")));
        std::swap(m_held, frame);
        return Done{};
    }
    }
    return Done{};
}

bool Extraction::writeHeld(double heldTime, double duration)
{
    // The count before recording is the zero-based index of this frame. Recording comes before
    // submit(), so on cancellation the count given to removeSet() covers every frame handed to the
    // pool.
    const qint64 index = m_times.count();
    m_times.record(heldTime);
    // Taken from the decoded picture, which the decoder may already have halved, and before the
    // move below gives that picture away.
    if (index == 0)
        m_firstSize = orientedSize(scaledSize(QSize(m_held->width, m_held->height), m_orientation, m_longEdge),
                                   m_orientation);
    if (!m_pool->submit({index, std::move(m_held)}))
        return false;
    // The moved-from frame is replaced by a new one, since the next swap in offer() hands it to
    // the decoding loop to be filled.
    m_held = media::Frame();
    // Capped so that 1.0 is left for run() to report after the time file is in place: 9.995 s of
    // 10 s gives 0.999. An unknown or zero duration gives no progress here.
    if (m_progress && duration > 0)
        m_progress(std::min(heldTime / duration, 0.999));
    return true;
}

} // namespace

kinora::Result<ScreenFrameExtractor::Result, ExtractError> ScreenFrameExtractor::extract(
    const QByteArray &videoBytes, const Progress &progress, double longEdge, double maximumFrameRate,
    const std::atomic_bool *cancelled)
{
    return extract(defaultCache(), videoBytes, progress, longEdge, maximumFrameRate, cancelled);
}

kinora::Result<ScreenFrameExtractor::Result, ExtractError> ScreenFrameExtractor::extract(
    const FrameCache &cache, const QByteArray &videoBytes, const Progress &progress, double longEdge,
    double maximumFrameRate, const std::atomic_bool *cancelled)
{
    // A new object for each call, so no selection state passes from one video to the next; the
    // references it holds stay valid for the whole expression.
    return Extraction(cache, progress, longEdge, cancelled).run(videoBytes, maximumFrameRate);
}

QString ScreenFrameExtractor::framesRootDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty()
                             ? QDir::tempPath() + QLatin1Char('/') + kBundleIdentifier
                             : paths::appSupportDir();
    return base + QStringLiteral("/ScreenFrames");
}

QString ScreenFrameExtractor::sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

kinora::Status<ExtractError> ScreenFrameExtractor::writeJPEG(const QImage &image, const QString &filePath,
                                                             double quality)
{
    const auto fail = [&](const QString &why) {
        return Err(failure(Kind::writeFailed, QStringLiteral("cannot write %1: %2").arg(filePath, why)));
    };
    // A hidden temporary name: pruning and the page never see a half-written frame.
    const QFileInfo target(filePath);
    // Placed in the target's own folder so that the rename stays within one file system.
    // QTemporaryFile replaces the XXXXXX with a unique part.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return fail(file.errorString());
    QImageWriter writer(&file, "jpeg");
    // Qt takes 0 to 100, so 0.9 becomes 90; values outside 0...1 are clamped first.
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(image))
        return fail(writer.errorString());
    // Buffered bytes must reach the file before it gets its final name, and a full disk can show
    // up here.
    if (!file.flush())
        return fail(file.errorString());
    // Frames show the user's recordings: for the user's eyes only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(filePath).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // On the early returns above, the destructor deletes the temporary file. After the rename
    // nothing of that name is left to delete.
    file.setAutoRemove(false);
    return Done{};
}

} // namespace kinora::media
