/*
 * Follows an organizer drag across the timeline panel, from its first offers to the placing of the
 * item. enter() checks the payload and stores the offers, move() picks the hot band again from
 * those stored offers, and leave() and drop() clear them. The state changes only through
 * setTargeting(), which signals real changes. drop() gets no pointer height and relies on the band
 * last stored, so without an earlier enter() that set one it places nothing.
 */
#include "timeline/panel/TimelineDrops.h"

#include "controller/ProjectController.h"
#include "library/AssetTransfer.h"
#include "library/AssetsIntoScenes.h"
#include "model/VideoScene.h"

#include <QMimeData>

#include <algorithm>

namespace kinora::timeline {

using library::AssetDropDestination;

std::optional<AssetDropDestination> nearestDropDestination(double y, const library::AssetDropOptions &options,
                                                           const DropBandFrames &frames, bool hasScene)
{
    // An empty result leaves no hot band, which drop() treats as a refusal.
    if (options.isEmpty())
        return std::nullopt;
    if (!hasScene)
        return AssetDropDestination::media;
    std::optional<AssetDropDestination> nearest;
    double nearestDistance = 0;
    // Media first: on equal distances the earlier destination stays.
    for (const AssetDropDestination destination : {AssetDropDestination::media, AssetDropDestination::logo}) {
        const std::optional<QRectF> &frame = frames.frame(destination);
        if (!options.verb(destination) || !frame)
            continue;
        // At most one of the two differences is positive outside the band, and the 0.0 covers the
        // inside. For a band from 100 to 140, y = 90 gives 10, y = 120 gives 0 and y = 150 gives
        // 10.
        const double distance = std::max({frame->top() - y, y - frame->bottom(), 0.0});
        if (!nearest || distance < nearestDistance) {
            nearest = destination;
            nearestDistance = distance;
        }
    }
    return nearest.value_or(AssetDropDestination::media);
}

// The controller is held weakly and reads as null once destroyed; the slot and the favorites are
// plain references and must outlive this object.
TimelineAssetDrops::TimelineAssetDrops(ProjectController &controller, library::OrganizerDragSlot &slot, QUuid window,
                                       const FavoritesStore &favorites, QObject *parent)
    : QObject(parent), m_controller(&controller), m_slot(slot), m_window(window), m_favorites(favorites)
{
}

TimelineDropAnswer TimelineAssetDrops::enter(const QMimeData &data, double y, const DropBandFrames &frames)
{
    // Only peeks, so the payload stays in the slot for drop() to take.
    const auto payload = m_slot.peekAcrossWindows(data, m_window);
    if (!payload || !m_controller) {
        setTargeting(std::nullopt);
        return TimelineDropAnswer::refused;
    }
    if (!library::canBecomeMedia(**payload)) {
        setTargeting(std::nullopt);
        return TimelineDropAnswer::forbidden;
    }
    const ScenePtr scene = m_controller->project().selectedScene();
    library::AssetDropOptions options;
    if (scene)
        options = library::assetDropOptions(**payload, *scene);
    else
        options.media = library::AssetDropVerb::add;
    // Stored even when the options are empty, since the panel shows its refusal notice from a
    // targeting without offers.
    setTargeting(AssetDragTargeting{options, nearestDropDestination(y, options, frames, scene != nullptr)});
    return options.isEmpty() ? TimelineDropAnswer::forbidden : TimelineDropAnswer::copy;
}

TimelineDropAnswer TimelineAssetDrops::move(const QMimeData &data, double y, const DropBandFrames &frames)
{
    // Without a targeting, the slot tells a drag that cannot be placed here (forbidden) from one
    // that is not an organizer drag (refused).
    if (!m_targeting)
        return m_slot.peekAcrossWindows(data, m_window) ? TimelineDropAnswer::forbidden : TimelineDropAnswer::refused;
    const bool hasScene = m_controller && m_controller->project().selectedScene();
    // Changed as a copy so that setTargeting() can compare it with the old value; moving within
    // one band then emits nothing.
    AssetDragTargeting next = *m_targeting;
    next.hot = nearestDropDestination(y, next.options, frames, hasScene);
    setTargeting(next);
    return next.options.isEmpty() ? TimelineDropAnswer::forbidden : TimelineDropAnswer::copy;
}

void TimelineAssetDrops::leave()
{
    setTargeting(std::nullopt);
}

bool TimelineAssetDrops::drop(const QMimeData &data)
{
    // Read before the targeting is cleared below, which would lose the band.
    const bool hadHot = m_targeting && m_targeting->hot;
    const AssetDropDestination destination = hadHot ? *m_targeting->hot : AssetDropDestination::media;
    setTargeting(std::nullopt);
    const auto peeked = m_slot.peekAcrossWindows(data, m_window);
    if (!peeked || !m_controller)
        return false;
    if (!hadHot || !library::canBecomeMedia(**peeked)) {
        // The drag is over either way: nothing may take its payload later.
        (void)m_slot.takeAcrossWindows(data, m_window);
        return false;
    }
    auto payload = library::receiveOrganizerDrop(m_slot, *m_controller, data, m_window);
    if (!payload)
        return false;
    // Looked up now, not remembered from enter(), so the item goes to the scene selected at the
    // time of the drop.
    const ScenePtr scene = m_controller->project().selectedScene();
    library::handleAssetDrop(*m_controller, *payload, scene ? std::optional<QUuid>(scene->id()) : std::nullopt,
                             destination, m_favorites);
    return true;
}

void TimelineAssetDrops::setTargeting(const std::optional<AssetDragTargeting> &targeting)
{
    if (targeting == m_targeting)
        return;
    m_targeting = targeting;
    emit targetingChanged();
}

} // namespace kinora::timeline
