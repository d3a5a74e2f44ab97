#pragma once

#include "document/AssetBytes.h"
#include "platform/AudioTimeline.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace kinora::library {

// The music lane's waveform: per-bucket peak amplitudes of the whole audio file, mixed to mono,
// 100 buckets per second of audio (at least 64, at most 4096), normalised to the loudest
// bucket unless the file is near-silent.

// The bucket count for a file of `sourceDuration` seconds. A duration that is not a finite
// positive number, or one longer than a day, has none: the reason is the error.
Result<int> peakBucketCount(double sourceDuration);

// Folds 16-bit mono samples into buckets: the n-th sample of the file belongs to bucket
// min(count - 1, trunc(n * count / (sampleRate * sourceDuration))).
class PeakAccumulator
{
public:
    PeakAccumulator(int count, int sampleRate, double sourceDuration);

    void add(const std::int16_t *samples, std::int64_t n);
    // The buckets, divided by the loudest one when that is above 0.005; raw otherwise, so
    // near-silence is not amplified.
    QList<float> finish() const;

private:
    QList<float> m_peaks;
    double m_scale = 0;
    std::int64_t m_samples = 0;
};

// Decodes the asset (written to a private temporary file "pw-peaks-<UUID>.<extension>" that
// is removed again on every path) and returns its peaks; none when it cannot be decoded,
// when `sourceDuration` has no bucket count, or when `cancelled` became true. Failures are
// logged with their reason. Touches no QObject: runs on any thread. Where the file is damaged
// (what could not be read there counts as silence) goes to `damage` when it is given.
std::optional<QList<float>> computeMusicPeaks(const AssetBytes &bytes, const QString &fileName,
                                              double sourceDuration, const std::atomic<bool> &cancelled,
                                              std::optional<media::AudioDamage> *damage = nullptr);

// The peaks of the current music asset, computed in the background. Main thread only.
// States: idle (no file name), computing (file name, no peaks), loaded (file name and peaks).
class MusicPeaksLoader : public QObject
{
    Q_OBJECT

public:
    explicit MusicPeaksLoader(QObject *parent = nullptr);
    ~MusicPeaksLoader() override;

    // Starts computing the peaks of this asset, unless they are already loaded or being
    // computed for the same file name. A computation for another file is cancelled and its
    // result never published.
    void load(const QString &fileName, const AssetBytes &bytes, double sourceDuration);
    // Back to idle: cancels a running computation and drops the peaks.
    void clear();

    const std::optional<QList<float>> &peaks() const { return m_peaks; }
    // Where the file whose peaks are held is damaged, seconds into it; none when it is not.
    std::optional<media::AudioDamage> damage() const { return m_damage; }
    // The asset whose peaks are held or being computed; empty when idle.
    const QString &fileName() const { return m_fileName; }
    bool isComputing() const { return m_running != nullptr; }

signals:
    void peaksChanged();
    // A computation ended (published or found to yield nothing).
    void finished();

private:
    struct Task;
    struct Mailbox;
    void cancelRunning();
    void setPeaks(std::optional<QList<float>> peaks);
    void publish(const std::shared_ptr<Task> &task, std::optional<QList<float>> peaks,
                 std::optional<media::AudioDamage> damage);

    std::optional<QList<float>> m_peaks;
    std::optional<media::AudioDamage> m_damage;
    QString m_fileName;
    std::shared_ptr<Task> m_running;
    std::shared_ptr<Mailbox> m_mailbox;
};

} // namespace kinora::library
