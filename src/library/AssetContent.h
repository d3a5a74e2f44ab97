#pragma once

#include "library/OrganizerItem.h"
#include "model/ScreenContent.h"

#include <functional>
#include <optional>

// The content a library asset shows once it becomes a media element or a logo. Pictures get
// theirs at once; a video reuses the frame set of an element that already shows it, and
// otherwise has its frames extracted into the frame cache while the window shows its
// processing overlay. Main thread only.
namespace kinora {
class ProjectController;
}

namespace kinora::library {

// Long-edge limit of the frames of a screen recording (an item with a cursor track) and of
// any other video; extraction runs at most at kAssetExtractionRate frames a second.
inline constexpr double kRecordingFrameEdge = 2500.0;
inline constexpr double kVideoFrameEdge = 1750.0;
inline constexpr double kAssetExtractionRate = 60.0;

// The content for adding the item as media; `done` runs once on the main thread (at once
// unless frames must be extracted), and not at all when the controller goes first. Nothing
// for audio and other files, when the document is gone, and, with the reason in
// mediaImportError, when the asset is no longer in the project or its frames could not be
// extracted. Extractions count on the controller's media-extraction tickets, so overlapping
// ones keep the overlay up until the last ends; asking for a video whose extraction is
// already running waits for that one instead of starting another.
void screenContent(ProjectController &controller, const OrganizerItem &item,
                   std::function<void(std::optional<ScreenContent>)> done);

// The still-picture content of the item, its pixel size read from the document's bytes
// (left empty when they are missing or hold no picture).
ScreenContent imageContent(const ProjectController &controller, const OrganizerItem &item);

// The content for adding the item as a logo: clears mediaImportError first; nothing when the
// document is gone, or, with the reason in mediaImportError, when the asset is no longer in
// the project or the picture is animated.
std::optional<ScreenContent> logoContentForAsset(ProjectController &controller, const OrganizerItem &item);

// The text given when an asset was deleted (or lost its bytes) before it could be added.
QString assetGoneMessage(const OrganizerItem &item);

} // namespace kinora::library
