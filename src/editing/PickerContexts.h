#pragma once

#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"

#include <QImage>
#include <QList>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <optional>

// What the zoom target and callout region sheets' openings share: finding the segment, the
// plane the still shows, and the still itself.
namespace kinora::editing {

template <typename Segment>
std::optional<Segment> segmentWithID(const QList<Segment> &segments, const QUuid &id)
{
    const auto found = std::find_if(segments.begin(), segments.end(), [&id](const Segment &s) { return s.id == id; });
    return found == segments.end() ? std::nullopt : std::optional<Segment>(*found);
}

// The world-plane part the still shows and where the hero media lies in it.
template <typename Context>
void placeOnPlane(Context &context, const VisiblePlane &plane, const HeroPanGeometry &hero)
{
    context.lookAtX = plane.camera.lookAtX;
    context.lookAtY = plane.camera.lookAtY;
    context.visibleWidth = plane.visibleWidth;
    context.visibleHeight = plane.visibleHeight;
    context.planeX = hero.planeX;
    context.planeY = hero.planeY;
    context.halfW = hero.halfW;
    context.halfH = hero.halfH;
}

// The sheet's context `shown` with the still its opening made, for publishing again: the
// still, or word that none comes. A context has `image` and `stillMissing`.
template <typename Context>
std::shared_ptr<Context> contextWithStill(const Context &shown, const std::optional<QImage> &still)
{
    auto filled = std::make_shared<Context>(shown);
    filled->image = still ? *still : QImage();
    filled->stillMissing = filled->image.isNull();
    return filled;
}

} // namespace kinora::editing
