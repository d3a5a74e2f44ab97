#pragma once

#include "document/AssetBytes.h"
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kinora {

// A video's frame set in the frame cache, as an extraction made it.
struct FrameSetInfo
{
    QString framesKey;
    qint64 frameCount = 0;
    double extractFps = 0;
    qint64 width = 0;
    qint64 height = 0;
};

// Raised on the main thread to stop an extraction; the worker looks at it between frames.
using ExtractionCancel = std::shared_ptr<std::atomic_bool>;

// Where the preview's video frame sets come from: the frame cache and the extractor that
// fills it. Tests pass their own.
struct FrameSets
{
    // Whether the set of `count` frames is complete in the cache.
    std::function<bool(const QString &framesKey, qint64 count)> exists;
    // Extracts the video's frames off the main thread; `done` runs on the main thread with
    // the set, or nothing when extraction failed. Nothing runs once `context` is gone.
    std::function<void(const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                       std::function<void(std::optional<FrameSetInfo>)> done)>
        extract;
    // The same for an import that shows its progress: `progress` runs on the main thread with
    // fractions below 1, `done` with the set or the reason it could not be made. Once
    // `cancel` (which may be null) is raised, the extraction stops and removes the frames it
    // wrote; `done` still runs. Optional: without it, extractWithProgress() uses `extract`
    // and reports no progress.
    std::function<void(const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                       ExtractionCancel cancel, std::function<void(double)> progress,
                       std::function<void(Result<FrameSetInfo, QString>)> done)>
        extractReporting;

    // Whether the set may be shown as it is: its key was made by the current rules (a set
    // decoded by earlier ones would show their colours) and `exists` finds it complete
    // (without `exists`, taken to be).
    bool reusable(const QString &framesKey, qint64 count) const;

    void extractWithProgress(const AssetBytes &video, double longEdge, double maximumFrameRate, QObject *context,
                             std::function<void(double)> progress,
                             std::function<void(Result<FrameSetInfo, QString>)> done,
                             ExtractionCancel cancel = {}) const;

    // The shared frame cache and its extractor.
    static FrameSets frameCache();
};

} // namespace kinora
