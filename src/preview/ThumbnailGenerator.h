#pragma once

#include "model/Project.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kinora::preview {

class PreviewCapture;
class PreviewEngine;

// Fills the scenes' filmstrips lazily from the live preview: when the playhead lands on a
// time whose slot is empty (or a reset emptied the slot under it), the view is snapshotted
// (480 pixels wide) into that slot. It
// never seeks or renders by itself; the caller has just shown the right frame. At most
// one snapshot is taken at a time, and a scene's composition is warmed up in the page once
// per epoch before its first snapshot. A reset starts a new epoch: work begun before it
// is dropped when it finishes. Pictures taken are remembered by what the scene looked like
// (its picture key): a scene that looks again as it did (an undo, a redo, a duplicate, a
// rebuild that changed nothing of it) gets those pictures back at the reset, rather than
// empty slots until the view shows each time again. Main thread only.
class ThumbnailGenerator : public QObject
{
    Q_OBJECT
public:
    static constexpr int snapshotWidth = 480;

    ThumbnailGenerator(PreviewEngine &engine, PreviewCapture &capture, QObject *parent = nullptr);

    // Slot k covers scene time k/2 s up to (k + 1)/2 s; a scene of duration d has
    // max(ceil(2d), 1) slots.
    static int slotCount(double duration);
    // The slot of a scene time (2 x time truncated towards zero); none for a time that is
    // not a number or whose slot is below 0.
    static std::optional<int> slotFor(double time);

    // Fills the slot for `time` of `scene` when it is empty, or first warms the scene's
    // composition up, after which the slot of the latest call (what the view shows then) is
    // filled. Returns at once.
    void captureFilmstripFrameIfNeeded(const ScenePtr &scene, double time);
    // Empties every given scene's filmstrip to the slot count of its duration (without
    // notifying when it already is exactly that) and voids all work in flight.
    void resetFilmstrips(const QList<ScenePtr> &scenes);

    // What a scene's pictures depend on, as bytes: equal keys, equal pictures at every time.
    // Without it nothing is remembered across resets.
    using PictureKey = std::function<QByteArray(const VideoScene &scene)>;
    void setPictureKey(PictureKey key) { m_pictureKey = std::move(key); }
    const PictureKey &pictureKey() const { return m_pictureKey; }
    // How many looks of scenes keep their pictures, the latest used.
    static constexpr int rememberedLooks = 16;

    // While a hold is kept the page shows something other than the time it was last asked
    // for (a sheet poses it for its still): no snapshot is taken, one under way is dropped,
    // and once the last hold is let go the slot of the latest call is filled.
    [[nodiscard]] std::shared_ptr<void> holdSnapshots();

    // The composition was warmed up for the view since the last reset (by whoever shows it):
    // its first snapshot needs no warm-up of its own.
    void noteWarmedUp(const QString &compositionID) { m_warmed.insert(compositionID); }

    quint64 epoch() const { return m_epoch; }
    bool captureInFlight() const { return m_captureInFlight; }
    bool isWarmed(const QString &compositionID) const { return m_warmed.contains(compositionID); }
    bool isWarmingUp(const QString &compositionID) const { return m_warmupsInFlight.contains(compositionID); }

private:
    void remember(const VideoScene &scene, int slot, const FilmstripImage &image);
    std::optional<QList<FilmstripImage>> remembered(const VideoScene &scene, int slotTotal);
    void captureLatestAsked();

    PreviewEngine &m_engine;
    PreviewCapture &m_capture;
    bool m_captureInFlight = false;
    quint64 m_epoch = 0;
    int m_holds = 0;
    quint64 m_holdsBegun = 0;
    QSet<QString> m_warmed;
    QSet<QString> m_warmupsInFlight;
    // The scene and time of the latest call: what the view shows.
    std::pair<std::weak_ptr<VideoScene>, double> m_lastAsked;
    PictureKey m_pictureKey;
    // The pictures taken of each look, by picture key; the order of use, latest last.
    QHash<QByteArray, QList<FilmstripImage>> m_looks;
    QList<QByteArray> m_lookOrder;
};

} // namespace kinora::preview
