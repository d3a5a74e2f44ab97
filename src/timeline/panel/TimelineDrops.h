#pragma once

#include "library/AssetDropOptions.h"
#include "library/OrganizerDrag.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <optional>

class QMimeData;

namespace kinora {
class FavoritesStore;
class ProjectController;
} // namespace kinora

namespace kinora::timeline {

// Where the Logo and the Media groups of lanes stand in the panel; none for a group not shown.
struct DropBandFrames
{
    std::optional<QRectF> media;
    std::optional<QRectF> logo;

    const std::optional<QRectF> &frame(library::AssetDropDestination destination) const
    {
        return destination == library::AssetDropDestination::media ? media : logo;
    }
};

// The destination a drop at height `y` goes to: none when nothing is offered; media without a
// scene; otherwise the offered band nearest by vertical distance (0 inside it), media winning
// ties, and media when no offered band has a frame.
std::optional<library::AssetDropDestination> nearestDropDestination(double y, const library::AssetDropOptions &options,
                                                                    const DropBandFrames &frames, bool hasScene);

// What the panel shows while an organizer drag is over it: the offers of the scene (empty:
// the refusal notice) and the band a drop would go to.
struct AssetDragTargeting
{
    library::AssetDropOptions options;
    std::optional<library::AssetDropDestination> hot;
    friend bool operator==(const AssetDragTargeting &, const AssetDragTargeting &) = default;
};

enum class TimelineDropAnswer {
    refused,   // not an organizer drag in flight: other drags pass the panel by
    copy,      // a drop here places the item
    forbidden, // an organizer drag that a drop here cannot place
};

// The organizer drags that end on the timeline panel. Only a drag carrying the live payload of
// the shared slot counts; the offers are worked out once per entry from the selected scene,
// the hot band follows the pointer's height. Items the controller cannot place (sounds, other
// files, catalogue tracks) get no band and no notice and are refused. The panel forwards its
// drag events here and draws `targeting()`.
class TimelineAssetDrops : public QObject
{
    Q_OBJECT
public:
    TimelineAssetDrops(ProjectController &controller, library::OrganizerDragSlot &slot, QUuid window,
                       const FavoritesStore &favorites, QObject *parent = nullptr);

    TimelineDropAnswer enter(const QMimeData &data, double y, const DropBandFrames &frames);
    TimelineDropAnswer move(const QMimeData &data, double y, const DropBandFrames &frames);
    void leave();
    // Hands the payload to the controller for the hot band (a new scene without one); the
    // shared payload is taken whenever there was one, also when the drop is refused.
    bool drop(const QMimeData &data);

    const std::optional<AssetDragTargeting> &targeting() const { return m_targeting; }

signals:
    void targetingChanged();

private:
    void setTargeting(const std::optional<AssetDragTargeting> &targeting);

    QPointer<ProjectController> m_controller;
    library::OrganizerDragSlot &m_slot;
    QUuid m_window;
    const FavoritesStore &m_favorites;
    std::optional<AssetDragTargeting> m_targeting;
};

} // namespace kinora::timeline
