#pragma once

#include "media/FrameCache.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace kinora::media {

// Why an extraction failed. `noVideoTrack` and `writeFailed` are the extraction's own
// verdicts; `media` and `fileSystem` carry the libraries' or the system's message.
struct ExtractError
{
    enum class Kind {
        noVideoTrack, // no video stream, or not one frame could be decoded
        writeFailed,  // a frame could not be converted or its JPEG not written
        media,        // the bytes could not be opened or read as media
        fileSystem,   // the cache folder or the frame-time file could not be written
        cancelled,    // stopped by its caller; the frames written so far were removed
    };
    Kind kind = Kind::writeFailed;
    QString message;

    friend bool operator==(const ExtractError &a, const ExtractError &b) { return a.kind == b.kind; }
};

// Turns the bytes of a video into a frame set in the frame cache: one JPEG per decoded
// frame (closely spaced frames collapsed), turned upright and scaled down to a long-edge
// limit, plus the frame-time file; a complete set of the same bytes and limits is reused.
// All members are static: the cache folder is the only shared state.
class ScreenFrameExtractor
{
public:
    struct Result
    {
        QString framesKey;
        qint64 frameCount = 0;
        double extractFps = 0;
        qint64 width = 0;
        qint64 height = 0;
    };
    using Progress = std::function<void(double)>;

    // High enough that a flat area keeps its colour within a level or so (a lower quality
    // quantises the colour of each 8 x 8 block in steps that put saturated colours 3 levels
    // off), at about a third more bytes than 0.7 for a typical screen.
    static constexpr double kJpegQuality = 0.9;

    // Blocks until the set is complete: call it off the GUI thread. `progress` is called on
    // the calling thread with non-decreasing values below 1 and, on success only, one 1.0.
    // Extractions of the same set are serialised; a reader of the cache never sees a
    // half-written file, and a set is complete only once its frame-time file exists.
    // Raising `cancelled` (from any thread) stops the extraction between frames: it fails
    // with `cancelled` and the frames it wrote are removed. A complete set found in the
    // cache is answered as it is.
    static kinora::Result<Result, ExtractError> extract(const QByteArray &videoBytes, const Progress &progress,
                                                        double longEdge, double maximumFrameRate,
                                                        const std::atomic_bool *cancelled = nullptr);
    static kinora::Result<Result, ExtractError> extract(const FrameCache &cache, const QByteArray &videoBytes,
                                                        const Progress &progress, double longEdge,
                                                        double maximumFrameRate,
                                                        const std::atomic_bool *cancelled = nullptr);

    // "<application data>/com.plinkwave.kinora/ScreenFrames" (under the temporary folder when
    // there is no data folder). Not created here; the preview's asset scheme reads from it.
    static QString framesRootDirectory();
    static FrameCache defaultCache() { return FrameCache(framesRootDirectory()); }

    static QString frameFileName(const QString &key, qint64 index) { return FrameCache::frameFileName(key, index); }
    static bool framesExist(const QString &key, qint64 count) { return defaultCache().framesExist(key, count); }
    static std::optional<QSize> firstFramePixelSize(const QString &key)
    {
        return defaultCache().firstFramePixelSize(key);
    }
    static void pruneCache(qint64 budget) { defaultCache().prune(budget); }
    static void touchIfStale(const QString &filePath) { FrameCache::touchIfStale(filePath); }

    // Lower-case hexadecimal of the SHA-256 digest of `bytes`.
    static QString sha256Hex(const QByteArray &bytes);

    // Writes `image` as a JPEG of `quality` (0...1) under a temporary name beside `filePath`,
    // then renames it into place, replacing any older file.
    static kinora::Status<ExtractError> writeJPEG(const QImage &image, const QString &filePath, double quality);
};

} // namespace kinora::media
