/*
 * Connects the import of videos to the frame cache: it tells whether a cached frame set can be
 * shown, and runs extractions on worker threads. The functions are replaceable members;
 * frameCache() fills them with the real extractor, and extractWithProgress() picks the reporting
 * one when it is set. Each extraction has a QFutureWatcher owned by the caller's context, which
 * carries progress and result back to the context's thread and drops them when the context is
 * destroyed.
 */
#include "controller/FrameSets.h"

#include "media/FrameSelection.h"
#include "media/ScreenFrameExtractor.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace kinora {
namespace {

// Progress travels as the future's integer progress value, in these steps.
constexpr int kProgressSteps = 100000;

// Holds either a set or the reason there is none; the error is read only when the set is missing.
struct Outcome
{
    std::optional<FrameSetInfo> set;
    QString error;
};

// Runs on the worker and turns both ways to fail, reading the bytes and decoding them, into one
// message.
Outcome extractOutcome(const AssetBytes &video, double longEdge, double maximumFrameRate,
                       const media::ScreenFrameExtractor::Progress &progress, const std::atomic_bool *cancel)
{
    const Result<QByteArray, QString> bytes = video.readAll();
    if (!bytes.ok())
        return {std::nullopt, bytes.error()};
    const auto result = media::ScreenFrameExtractor::extract(*bytes, progress, longEdge, maximumFrameRate, cancel);
    if (!result.ok())
        return {std::nullopt, result.error().message};
    return {FrameSetInfo{result->framesKey, result->frameCount, result->extractFps, result->width, result->height}, {}};
}

} // namespace

// The key is checked first, so `exists` is not asked about a set that old rules made.
bool FrameSets::reusable(const QString &framesKey, qint64 count) const
{
    return media::isCurrentFramesKey(framesKey) && (!exists || exists(framesKey, count));
}

void FrameSets::extractWithProgress(const AssetBytes &video, double longEdge, double maximumFrameRate,
                                    QObject *context, std::function<void(double)> progress,
                                    std::function<void(Result<FrameSetInfo, QString>)> done,
                                    ExtractionCancel cancel) const
{
    if (extractReporting) {
        extractReporting(video, longEdge, maximumFrameRate, context, std::move(cancel), std::move(progress),
                         std::move(done));
        return;
    }
    // Here `done` runs before this function returns, unlike after a real extraction.
    if (!extract)
        return done(Err(QStringLiteral("no frame extractor")));
    // `extract` gives no reason for a failure, so a fixed message stands in for it.
    extract(video, longEdge, maximumFrameRate, context, [done = std::move(done)](std::optional<FrameSetInfo> set) {
        if (set)
            done(*set);
        else
            done(Err(QStringLiteral("the frames could not be extracted")));
    });
}

FrameSets FrameSets::frameCache()
{
    FrameSets sets;
    sets.exists = [](const QString &key, qint64 count) { return media::ScreenFrameExtractor::framesExist(key, count); };
    sets.extract = [](const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                      std::function<void(std::optional<FrameSetInfo>)> done) {
        // The watcher belongs to the context, so nothing is delivered once it is gone. The
        // bytes are read on the worker: a recording may be large.
        auto *watcher = new QFutureWatcher<std::optional<FrameSetInfo>>(context);
        // Connected before setFuture(), so that an extraction which ends quickly cannot finish
        // unnoticed.
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
            const std::optional<FrameSetInfo> result = watcher->result();
            // Deleted later because the watcher is still emitting the signal that called this.
            watcher->deleteLater();
            done(result);
        });
        watcher->setFuture(QtConcurrent::run([video, longEdge, maximumFrameRate]() -> std::optional<FrameSetInfo> {
            return extractOutcome(video, longEdge, maximumFrameRate, {}, nullptr).set;
        }));
    };
    sets.extractReporting = [](const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                               ExtractionCancel cancel, std::function<void(double)> progress,
                               std::function<void(Result<FrameSetInfo, QString>)> done) {
        // Progress crosses to the main thread as the future's progress value, which the
        // watcher (owned by the context) delivers only while it exists.
        auto *watcher = new QFutureWatcher<Outcome>(context);
        if (progress) {
            // Capped below 1, so that completion is told by `done` alone: a value of 50000 reports
            // 0.5 and 100000 reports 0.999.
            QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, context,
                             [progress](int value) { progress(std::min(double(value) / kProgressSteps, 0.999)); });
        }
        QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
            // A future that was cancelled or ended by an exception may hold no result, and asking
            // for one then is not allowed; the caller still gets an answer.
            const Outcome outcome = watcher->future().resultCount() > 0
                                        ? watcher->result()
                                        : Outcome{std::nullopt, QStringLiteral("the extraction ended without a result")};
            watcher->deleteLater();
            if (outcome.set)
                done(*outcome.set);
            else
                done(Err(outcome.error));
        });
        // The worker holds the flag itself: it outlives the caller's interest.
        watcher->setFuture(QtConcurrent::run([video, longEdge, maximumFrameRate, cancel](QPromise<Outcome> &promise) {
            promise.setProgressRange(0, kProgressSteps);
            // Refers to the promise, which lives until the worker function returns, and so longer
            // than the extraction that calls this.
            const auto report = [&promise](double fraction) {
                // Converting NaN or an infinity to int is undefined, so such a fraction is
                // skipped; 0.25 becomes 25000.
                if (std::isfinite(fraction))
                    promise.setProgressValue(int(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
            };
            promise.addResult(extractOutcome(video, longEdge, maximumFrameRate, report, cancel.get()));
        }));
    };
    return sets;
}

} // namespace kinora
