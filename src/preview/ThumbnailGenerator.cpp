/*
 * Turns calls that tell what the view shows into filled filmstrip slots.
 * captureFilmstripFrameIfNeeded() notes the latest scene and time, then starts a warm-up, starts a
 * snapshot or returns. When a warm-up ends or the last hold is let go, captureLatestAsked() feeds
 * the noted pair back in. Callbacks compare the epoch and the count of holds with the values they
 * started with, to tell whether their result still counts. resetFilmstrips() raises the epoch and
 * refills strips from what remember() kept.
 */
#include "preview/ThumbnailGenerator.h"

#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

#include <cmath>

namespace kinora::preview {

ThumbnailGenerator::ThumbnailGenerator(PreviewEngine &engine, PreviewCapture &capture, QObject *parent)
    : QObject(parent), m_engine(engine), m_capture(capture)
{
}

int ThumbnailGenerator::slotCount(double duration)
{
    if (!std::isfinite(duration) || duration <= 0)
        return 1;
    const double count = std::ceil(2 * duration);
    // Capped before the cast, as a huge double does not fit an int. 2.3 s gives ceil(4.6) = 5
    // slots.
    return count >= 1e6 ? 1000000 : std::max(int(count), 1);
}

std::optional<int> ThumbnailGenerator::slotFor(double time)
{
    // 1.74 s gives trunc(3.48) = slot 3. Truncation also puts times just below zero, such as -0.3
    // s, into slot 0.
    const double slot = std::trunc(2 * time);
    if (!std::isfinite(slot) || slot < 0 || slot >= 1e9)
        return std::nullopt;
    return int(slot);
}

void ThumbnailGenerator::captureFilmstripFrameIfNeeded(const ScenePtr &scene, double time)
{
    if (!scene)
        return;
    // Noted before the checks below, so that a call turned away by a hold is made good when the
    // hold ends.
    m_lastAsked = {scene, time};
    if (!m_engine.isProjectLoaded() || m_captureInFlight || m_holds > 0)
        return;
    const auto slot = slotFor(time);
    const QList<FilmstripImage> strip = scene->filmstrip();
    if (!slot || *slot >= strip.size() || strip.at(*slot))
        return;

    QPointer<ThumbnailGenerator> self(this);
    if (const auto id = scene->compositionID(); id && !m_warmed.contains(*id)) {
        if (m_warmupsInFlight.contains(*id))
            return;
        m_warmupsInFlight.insert(*id);
        const quint64 epoch = m_epoch;
        m_capture.warmupComposition(*id, WarmUpFor::view, [self, epoch, id = *id] {
            if (!self)
                return;
            self->m_warmupsInFlight.remove(id);
            // A reset came in between: this warm-up no longer counts, and a later call starts
            // another.
            if (self->m_epoch != epoch)
                return;
            self->m_warmed.insert(id);
            // What the view shows now goes into its slot at once, not at the next seek, which
            // may not come for long.
            self->captureLatestAsked();
        });
        return;
    }

    m_captureInFlight = true;
    const quint64 epoch = m_epoch;
    // The count of holds begun, not of those kept now: a hold both taken and let go during the
    // snapshot leaves m_holds at 0 but still spoils the picture.
    const quint64 holdsBegun = m_holdsBegun;
    // Weak, so that a pending snapshot does not keep a removed scene alive.
    std::weak_ptr<VideoScene> weakScene = scene;
    m_capture.takeSnapshot(
        [self, epoch, holdsBegun, k = *slot, weakScene](std::optional<QImage> image) {
            if (!self)
                return;
            // Cleared ahead of every early return below, or no further snapshot would ever start.
            self->m_captureInFlight = false;
            // The picture may show what a hold put on the page instead of this slot's time.
            if (self->m_holdsBegun != holdsBegun) {
                if (self->m_holds == 0)
                    self->captureLatestAsked();
                return;
            }
            const ScenePtr target = weakScene.lock();
            if (!image || !target || self->m_epoch != epoch)
                return;
            // Read afresh, since the strip may have been resized or filled while the snapshot was
            // under way.
            QList<FilmstripImage> strip = target->filmstrip();
            if (k >= strip.size() || strip.at(k))
                return;
            strip[k] = std::make_shared<const QImage>(std::move(*image));
            target->setFilmstrip(strip);
            self->remember(*target, k, strip[k]);
        },
        snapshotWidth);
}

std::shared_ptr<void> ThumbnailGenerator::holdSnapshots()
{
    ++m_holds;
    ++m_holdsBegun;
    QPointer<ThumbnailGenerator> self(this);
    // The pointer is null and tests false, yet its deleter still runs when the last copy goes.
    // Holders need only keep it.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (!self)
            return;
        // Let go from wherever the holder ends: the slot is filled from the event loop.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                // The hold counts until this queued call runs, so calls made before then are still
                // turned away.
                if (self && --self->m_holds == 0)
                    self->captureLatestAsked();
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailGenerator::captureLatestAsked()
{
    const auto [shown, time] = m_lastAsked;
    if (const ScenePtr target = shown.lock())
        captureFilmstripFrameIfNeeded(target, time);
}

void ThumbnailGenerator::remember(const VideoScene &scene, int slot, const FilmstripImage &image)
{
    if (!m_pictureKey)
        return;
    const QByteArray key = m_pictureKey(scene);
    const int slotTotal = slotCount(scene.duration());
    QList<FilmstripImage> &pictures = m_looks[key];
    if (pictures.size() != slotTotal)
        pictures = QList<FilmstripImage>(slotTotal);
    if (slot < slotTotal)
        pictures[slot] = image;
    // Moves the key to the latest end, so that the look dropped below is the one unused for
    // longest.
    m_lookOrder.removeOne(key);
    m_lookOrder.append(key);
    while (m_lookOrder.size() > rememberedLooks)
        m_looks.remove(m_lookOrder.takeFirst());
}

std::optional<QList<FilmstripImage>> ThumbnailGenerator::remembered(const VideoScene &scene, int slotTotal)
{
    if (!m_pictureKey)
        return std::nullopt;
    const QByteArray key = m_pictureKey(scene);
    const auto found = m_looks.constFind(key);
    // A strip must have exactly the scene's slot count, so a list of another length counts as
    // nothing remembered.
    if (found == m_looks.cend() || found->size() != slotTotal)
        return std::nullopt;
    m_lookOrder.removeOne(key);
    m_lookOrder.append(key);
    return *found;
}

void ThumbnailGenerator::resetFilmstrips(const QList<ScenePtr> &scenes)
{
    // Warm-ups under way stay in m_warmupsInFlight until their own callbacks take them out.
    ++m_epoch;
    m_warmed.clear();
    for (const ScenePtr &scene : scenes) {
        if (!scene)
            continue;
        const int slotTotal = slotCount(scene->duration());
        // The setter notifies only when the list differs.
        scene->setFilmstrip(remembered(*scene, slotTotal).value_or(QList<FilmstripImage>(slotTotal)));
    }
}

} // namespace kinora::preview
