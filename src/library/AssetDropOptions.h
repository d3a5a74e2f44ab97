#pragma once

#include "library/OrganizerDrag.h"
#include "model/VideoScene.h"

#include <optional>

// What an organizer drop can do to a scene. The scene strip, the timeline's drop bands and
// the preview all ask the same table, so they never disagree about what a drop will do.
namespace kinora::library {

// Whether a drop adds an element to the scene or replaces the one it has.
enum class AssetDropVerb { add, replace };

// Which kind of element a dropped picture or video becomes.
enum class AssetDropDestination { media, logo };

// The offers of one scene for the payload in flight: at most one verb per destination,
// nothing where the scene offers nothing.
struct AssetDropOptions
{
    std::optional<AssetDropVerb> media;
    std::optional<AssetDropVerb> logo;

    std::optional<AssetDropVerb> verb(AssetDropDestination destination) const
    {
        return destination == AssetDropDestination::media ? media : logo;
    }
    bool isEmpty() const { return !media && !logo; }

    friend bool operator==(const AssetDropOptions &, const AssetDropOptions &) = default;
};

// Only pictures and videos are offered (sounds, other files and catalogue tracks get
// nothing). The media offer then looks at the scene: add when it has no media element,
// replace when it has exactly one, none with more (each piece of a sliced clip counts, since
// a drop cannot tell which piece to replace). A logo is offered the same way, only for PNG and
// JPEG pictures (assets of kind image, or image favourites); other payloads get none.
AssetDropOptions assetDropOptions(const OrganizerDragPayload &payload, const VideoScene &scene);

// Whether a media element can show the payload: a picture or a video.
bool canBecomeMedia(const OrganizerDragPayload &payload);

// Whether the scene holds no media element or exactly one (a sliced clip holds several).
bool mediaIsNotSliced(const VideoScene &scene);

} // namespace kinora::library
