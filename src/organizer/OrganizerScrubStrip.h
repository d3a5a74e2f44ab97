#pragma once

#include "document/AssetBytes.h"
#include "library/OrganizerItem.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// The small frames a video tile shows while the pointer moves across it: 16 slots spread
// evenly over the video, filled on a worker thread from the video's extracted frame set
// (small JPEG files) or else from its bytes, and kept in a cache of a few strips per process.
namespace kinora {
class ProjectController;
}

namespace kinora::organizer {

inline constexpr int kScrubSlots = 16;
inline constexpr int kScrubFrameSide = 400;
inline constexpr int kScrubStripCapacity = 8;

// The frame of a frame set of `frameCount` frames that a slot shows: slot ÷ 15 of the way,
// rounded half away from zero.
qint64 scrubFrameIndex(int slot, qint64 frameCount);
// The slot under the pointer at `fraction` (0…1) of the poster's width.
int scrubSlotForFraction(double fraction);
// The 16 times (seconds) a video of `duration` is read at: 0, S, 2S … duration, S = duration ÷ 15.
QList<double> scrubTimes(double duration);

// Reads the strip of a video held in `bytes` (no file is written): each of the 16 times
// within half a step, turned upright and fitted into kScrubFrameSide. `deliver` gets each
// frame as it is decoded; stops early once `cancelled` is set. Any thread.
void readScrubFramesFromBytes(const AssetBytes &bytes, const std::atomic<bool> &cancelled,
                              const std::function<void(int slot, const QImage &frame)> &deliver);

// One video's frames. Main thread only; a pass's results come back by queued calls and are
// dropped when the pass was cancelled or the strip went away meanwhile.
class OrganizerScrubStrip : public QObject
{
    Q_OBJECT
public:
    explicit OrganizerScrubStrip(QThreadPool &pool, QObject *parent = nullptr);
    ~OrganizerScrubStrip() override;

    const std::optional<QImage> &frame(int slot) const { return m_frames.at(std::size_t(slot)); }
    // The frame of the slot (clamped to 0…15) or of the nearest filled one, the earlier
    // winning a tie; none while every slot is empty.
    std::optional<QImage> frameNear(int slot) const;
    int filledCount() const;
    void storeFrame(int slot, const QImage &frame);

    bool isLoading() const { return m_pass != nullptr; }
    // A pass ended with a slot still empty: no pass starts again.
    bool isExhausted() const { return m_exhausted; }

    // Starts a pass unless one runs, every slot is filled or the strip is exhausted.
    void startIfNeeded(const library::OrganizerItem &item, ProjectController &controller);
    // Stops the running pass; the frames stay and a later start fills the empty slots.
    void cancelGeneration();

signals:
    void framesChanged();

private:
    struct Pass;
    void finishPass(const std::shared_ptr<Pass> &pass);

    QThreadPool &m_pool;
    std::array<std::optional<QImage>, kScrubSlots> m_frames;
    std::shared_ptr<Pass> m_pass;
    bool m_exhausted = false;
};

// The strips of the process, by asset file name: at most kScrubStripCapacity, the least
// recently asked for dropped first. Main thread only.
class ScrubStripCache
{
public:
    ScrubStripCache();
    ~ScrubStripCache();

    // The one the windows share.
    static ScrubStripCache &shared();

    // The asset's strip, made when it has none (dropping the least recently used beyond the
    // capacity), with a pass started when needed; makes it the most recently used.
    std::shared_ptr<OrganizerScrubStrip> strip(const library::OrganizerItem &item, ProjectController &controller);
    // Stops the pass of the cached strip of this file; its frames stay.
    void cancelGeneration(const QString &filename);
    // Drops the file's strip, stopping its pass; a tile still holding it may start it again.
    void evict(const QString &filename);

    bool contains(const QString &filename) const { return m_strips.contains(filename); }
    // The cached files, least recently used first.
    const QStringList &order() const { return m_order; }
    QThreadPool &pool() const { return *m_pool; }

private:
    void touch(const QString &filename);
    void trim();

    std::unique_ptr<QThreadPool> m_pool;
    QHash<QString, std::shared_ptr<OrganizerScrubStrip>> m_strips;
    QStringList m_order;
};

} // namespace kinora::organizer
