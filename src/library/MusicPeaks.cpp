/*
 * Turns a music file into a row of peak levels for a waveform, away from the loader's thread.
 * computeMusicPeaks writes the bytes to a temporary file, decodes that to 16-bit samples and feeds
 * them block by block to a PeakAccumulator. MusicPeaksLoader runs this on the global thread pool
 * and receives the result in publish through a queued call. The Task of a run both carries its
 * cancel flag and identifies it, so that a late result can be told from the awaited one.
 */
#include "library/MusicPeaks.h"

#include "document/MimeTypes.h"
#include "platform/AudioReader.h"
#include "platform/MediaInput.h"
#include "platform/PrivateFiles.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kinora::library {
namespace {

Q_LOGGING_CATEGORY(lcPeaks, "kinora.library.peaks")

constexpr int kMinBuckets = 64;
constexpr int kMaxBuckets = 4096;
constexpr double kBucketsPerSecond = 100;
// Longer than any soundtrack; beyond it the recorded duration is taken for damage.
constexpr double kLongestSource = 24 * 3600;

} // namespace

Result<int> peakBucketCount(double sourceDuration)
{
    if (!std::isfinite(sourceDuration))
        return Err(QStringLiteral("the recorded source duration is not a finite number"));
    if (!(sourceDuration > 0))
        return Err(QStringLiteral("the recorded source duration %1 s is not positive").arg(sourceDuration));
    if (sourceDuration > kLongestSource)
        return Err(QStringLiteral("the recorded source duration %1 s is longer than a day").arg(sourceDuration));
    // At 100 buckets a second, 0.5 s would give 50 and is raised to 64, 10 s give 1000, and from
    // 40.96 s on the count stays at 4096.
    const double raw = std::trunc(sourceDuration * kBucketsPerSecond);
    return int(std::clamp(raw, double(kMinBuckets), double(kMaxBuckets)));
}

// The scale is buckets per sample: 1000 buckets for 10 s at 48000 Hz make one bucket of 480
// samples. The rate and the duration must be above zero. At least one bucket is kept, which add
// and finish rely on.
PeakAccumulator::PeakAccumulator(int count, int sampleRate, double sourceDuration)
    : m_peaks(std::max(count, 1), 0.0f), m_scale(double(std::max(count, 1)) / (sampleRate * sourceDuration))
{
}

void PeakAccumulator::add(const std::int16_t *samples, std::int64_t n)
{
    const std::int64_t last = m_peaks.size() - 1;
    float *peaks = m_peaks.data();
    // m_samples runs on from call to call, so the blocks must be added in playing order.
    for (std::int64_t i = 0; i < n; ++i, ++m_samples) {
        // Samples beyond the recorded duration go into the last bucket instead of past the end; if
        // fewer come, the remaining buckets stay at 0.
        const std::int64_t bucket = std::min(last, std::int64_t(m_scale * double(m_samples)));
        // As an int, the magnitude of -32768 is representable and gives exactly 1.0.
        peaks[bucket] = std::max(peaks[bucket], float(std::abs(int(samples[i]))) / 32768.0f);
    }
}

QList<float> PeakAccumulator::finish() const
{
    QList<float> peaks = m_peaks;
    const float loudest = *std::max_element(peaks.cbegin(), peaks.cend());
    // Scales the loudest peak to 1, so 0.1 beside a loudest 0.25 becomes 0.4. Below the threshold
    // the peaks stay as they are, which keeps near-silence flat and avoids dividing by zero.
    if (loudest > 0.005f) {
        for (float &p : peaks)
            p /= loudest;
    }
    return peaks;
}

std::optional<QList<float>> computeMusicPeaks(const AssetBytes &bytes, const QString &fileName,
                                              double sourceDuration, const std::atomic<bool> &cancelled,
                                              std::optional<media::AudioDamage> *damage)
{
    auto count = peakBucketCount(sourceDuration);
    if (!count) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ":" << count.error();
        return std::nullopt;
    }
    auto file = files::TemporaryFile::create(QStringLiteral("pw-peaks-"), pathExtension(fileName));
    if (!file) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ":" << file.error();
        return std::nullopt;
    }
    if (auto written = bytes.writeTo(file->fd()); !written) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ": writing" << file->path() << "failed:" << written.error();
        return std::nullopt;
    }
    // Closed before the decoder opens the path, and checked, because a write error may show only
    // at the close.
    if (auto closed = file->close(); !closed) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ": writing" << file->path() << "failed:" << closed.error();
        return std::nullopt;
    }
    auto input = media::MediaInput::openFile(file->path());
    if (!input) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ":" << input.error().message;
        return std::nullopt;
    }
    auto reader = media::AudioReader::open(std::move(input).value(), {AV_SAMPLE_FMT_S16, 1, 0});
    if (!reader) {
        qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ":" << reader.error().message;
        return std::nullopt;
    }
    PeakAccumulator peaks(*count, reader->sampleRate(), sourceDuration);
    for (;;) {
        // Looked at before each block, so a cancelled run ends after the block in hand. Relaxed
        // order is enough, as the flag announces no other data.
        if (cancelled.load(std::memory_order_relaxed))
            return std::nullopt;
        auto block = reader->next();
        // An error on the way gives no waveform at all, not a partial one; a block without a value
        // below is the normal end.
        if (!block) {
            qCWarning(lcPeaks).noquote() << "no waveform for" << fileName << ":" << block.error().message;
            return std::nullopt;
        }
        if (!*block)
            break;
        const AVFrame *f = block->value().get();
        // The cast relies on AV_SAMPLE_FMT_S16 being requested from the reader above; the two must
        // change together.
        peaks.add(reinterpret_cast<const std::int16_t *>(f->data[0]), f->nb_samples);
    }
    // Read once decoding is through, so it covers the whole file; on failure or cancellation
    // `damage` is left untouched.
    if (damage)
        *damage = reader->damage();
    return peaks.finish();
}

// --- Loader

struct MusicPeaksLoader::Task
{
    std::atomic<bool> cancelled{false};
};

// Where a finished computation delivers its result: the loader while it lives. The worker
// posts under the lock, and the loader's destructor clears the receiver under the same lock,
// so nothing is posted to a loader that is gone (posted events die with their receiver).
struct MusicPeaksLoader::Mailbox
{
    QMutex mutex;
    MusicPeaksLoader *receiver = nullptr;
};

MusicPeaksLoader::MusicPeaksLoader(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->receiver = this;
}

MusicPeaksLoader::~MusicPeaksLoader()
{
    // The destructor does not wait for the worker; it only tells it to stop.
    cancelRunning();
    QMutexLocker lock(&m_mailbox->mutex);
    m_mailbox->receiver = nullptr;
}

void MusicPeaksLoader::load(const QString &fileName, const AssetBytes &bytes, double sourceDuration)
{
    // The name alone decides: a repeated load does nothing, whether the first still runs, has
    // finished or has failed. clear() forgets the name and so allows another try.
    if (!m_fileName.isEmpty() && m_fileName == fileName)
        return;
    cancelRunning();
    m_fileName = fileName;
    m_damage.reset();
    // The name and the damage are already reset here, so slots of peaksChanged see the state of
    // the new file.
    setPeaks(std::nullopt);
    auto task = std::make_shared<Task>();
    m_running = task;
    // The worker holds its own copies and shared pointers and does not capture the loader, which
    // may be destroyed while it runs.
    QThreadPool::globalInstance()->start([task, mailbox = m_mailbox, bytes, fileName, sourceDuration] {
        std::optional<media::AudioDamage> damage;
        auto peaks = computeMusicPeaks(bytes, fileName, sourceDuration, task->cancelled, &damage);
        if (task->cancelled.load())
            return;
        QMutexLocker lock(&mailbox->mutex);
        if (MusicPeaksLoader *loader = mailbox->receiver) {
            // Queued, so publish runs in the loader's thread and its members need no lock. A
            // cancellation that comes after the check above is caught there.
            QMetaObject::invokeMethod(
                loader,
                [loader, task, peaks = std::move(peaks), damage]() mutable {
                    loader->publish(task, std::move(peaks), damage);
                },
                Qt::QueuedConnection);
        }
    });
}

void MusicPeaksLoader::clear()
{
    cancelRunning();
    m_damage.reset();
    setPeaks(std::nullopt);
    m_fileName.clear();
}

void MusicPeaksLoader::cancelRunning()
{
    // The flag stops the worker, and dropping the pointer makes publish reject a result already
    // posted. The worker's own reference keeps the Task alive.
    if (m_running) {
        m_running->cancelled.store(true);
        m_running.reset();
    }
}

void MusicPeaksLoader::setPeaks(std::optional<QList<float>> peaks)
{
    if (peaks == m_peaks)
        return;
    m_peaks = std::move(peaks);
    emit peaksChanged();
}

void MusicPeaksLoader::publish(const std::shared_ptr<Task> &task, std::optional<QList<float>> peaks,
                               std::optional<media::AudioDamage> damage)
{
    // A result for a computation that was replaced or cancelled meanwhile is dropped.
    if (task != m_running || task->cancelled.load())
        return;
    m_running.reset();
    // Set before the signals, so their slots find the damage that belongs to the peaks. After a
    // failed run the peaks stay empty and only finished is emitted.
    m_damage = damage;
    setPeaks(std::move(peaks));
    emit finished();
}

} // namespace kinora::library
