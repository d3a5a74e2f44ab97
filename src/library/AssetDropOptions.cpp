/*
 * Turns a drag payload and a scene into the add or replace offers for that scene. canBecomeMedia()
 * decides first whether the payload counts at all; after that a destination gets its verb from the
 * number of elements of its kind in the scene. The logo needs a further test on the MIME type.
 * Nothing is cached, so an answer holds until the scene changes and must be asked for again after
 * that.
 */
#include "library/AssetDropOptions.h"

#include <QLatin1String>

namespace kinora::library {
namespace {

qsizetype piecesOf(const VideoScene &scene, SceneElement::Kind kind)
{
    qsizetype count = 0;
    for (const SceneElement &element : scene.elements()) {
        if (element.kind == kind)
            ++count;
    }
    return count;
}

// Zero pieces give add and one gives replace; a clip cut in three counts 3 and gives no offer.
std::optional<AssetDropVerb> offerFor(qsizetype pieces)
{
    if (pieces == 0)
        return AssetDropVerb::add;
    if (pieces == 1)
        return AssetDropVerb::replace;
    return std::nullopt;
}

// The MIME type under which the payload could become a logo; nothing when it cannot.
std::optional<QString> logoCandidateType(const OrganizerDragPayload &payload)
{
    if (const auto *item = std::get_if<OrganizerItem>(&payload)) {
        if (item->kind == OrganizerItem::Kind::image)
            return item->mediaType;
        return std::nullopt;
    }
    if (const auto *favorite = std::get_if<FavoriteItem>(&payload)) {
        if (favorite->mediaType.startsWith(QLatin1String("image/")))
            return favorite->mediaType;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

AssetDropOptions assetDropOptions(const OrganizerDragPayload &payload, const VideoScene &scene)
{
    AssetDropOptions options;
    if (!canBecomeMedia(payload))
        return options;
    options.media = offerFor(piecesOf(scene, SceneElement::Kind::media));
    const std::optional<QString> type = logoCandidateType(payload);
    // An empty type equals neither string, so a video leaves here with at most a media offer; an
    // image/webp picture does too.
    if (type != QLatin1String("image/png") && type != QLatin1String("image/jpeg"))
        return options;
    options.logo = offerFor(piecesOf(scene, SceneElement::Kind::logo));
    return options;
}

bool canBecomeMedia(const OrganizerDragPayload &payload)
{
    if (const auto *item = std::get_if<OrganizerItem>(&payload))
        return item->kind == OrganizerItem::Kind::image || item->kind == OrganizerItem::Kind::video;
    if (const auto *favorite = std::get_if<FavoriteItem>(&payload))
        return favorite->mediaType.startsWith(QLatin1String("image/")) || favorite->mediaType.startsWith(QLatin1String("video/"));
    return false;
}

bool mediaIsNotSliced(const VideoScene &scene)
{
    return piecesOf(scene, SceneElement::Kind::media) <= 1;
}

} // namespace kinora::library
