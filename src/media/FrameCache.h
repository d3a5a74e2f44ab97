#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace kinora::media {

// The frame-time file of a set ("<key>_times.json"): the presentation time in seconds of
// each frame file, in frame-number order, whole microseconds, strictly increasing.
struct FrameTimesFile
{
    static constexpr qint64 kVersion = 1;

    qint64 v = kVersion;
    QList<double> times;

    // {"v":1,"times":[...]} in that order, compact.
    QByteArray encode() const;
    // Requires "v" (an integer, not checked further) and "times" (numbers).
    static std::optional<FrameTimesFile> decode(const QByteArray &json);
};

// One flat folder of extracted frame sets, shared by every window and project. A set is
// named by its frames key: the JPEG frames "<key>_000001.jpg", ... and the frame-time file
// "<key>_times.json". Nothing here is authoritative: a set may vanish at any time and is
// extracted again from the video bytes. No call reports a file-system failure except
// `ensureExists`.
class FrameCache
{
public:
    // 20 GiB: what pruning after an extraction keeps the folder under.
    static constexpr qint64 kPruneBudget = 21474836480;

    explicit FrameCache(QString folder);
    const QString &folder() const { return m_folder; }

    // "<key>_<number>.jpg" for a zero-based frame index; the number is index + 1, padded to
    // six digits (seven or more digits are written as they are).
    static QString frameFileName(const QString &key, qint64 index);
    static QString timesFileName(const QString &key);
    QString path(const QString &fileName) const;

    // Creates the folder with any missing parents, readable by its owner only (the frames
    // show the user's private recordings).
    kinora::Status<QString> ensureExists() const;

    // Whether a key read from elsewhere (a document) names a set of this folder: a plain
    // file-name part, with no folder separator, not hidden, not empty.
    static bool isPlainKey(const QString &key);

    // Whether the set of `count` frames is usable: its first and last frame exist and, for a
    // key of the current rules (isCurrentFramesKey), its frame-time file too. On success the
    // set's last use is refreshed. False for a key that is not plain.
    bool framesExist(const QString &key, qint64 count) const;
    // Pixel size of the set's first frame, read from the JPEG header; none for a key that
    // is not plain.
    std::optional<QSize> firstFramePixelSize(const QString &key) const;
    // Deletes whole sets not used for 7 days, oldest first, while the folder holds more than
    // `budget` bytes; sets named by frames keys of earlier rules (isEarlierFramesKey), which
    // nothing shows any more, go once unused for 7 days whatever the budget. Files whose name
    // holds no "_" and hidden files are left alone, except
    // frames half-written by an extraction that ended in a crash (hidden temporary files
    // more than an hour old), which are deleted whatever the budget.
    void prune(qint64 budget) const;

    // Deletes the set's first `count` frame files and its frame-time file: what an extraction
    // stopped half-way leaves behind. Nothing for a key that is not plain.
    void removeSet(const QString &key, qint64 count) const;

    // Sets the file's modification time to now unless it was set less than an hour ago.
    static void touchIfStale(const QString &filePath);

private:
    QString m_folder;
};

} // namespace kinora::media
