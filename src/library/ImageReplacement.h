#pragma once

#include "document/ProjectManifest.h"
#include "library/OrganizerItem.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// Swapping the file behind an image asset for another picture: the new bytes become a new
// asset, every element and background that showed the old one shows the new one (media get
// their framing solved again for its proportions), and the old record leaves the manifest.
// One undoable step, "Replace Image", that restores by name what it changed. Main thread
// only.
namespace kinora {
class ProjectController;
}

namespace kinora::library {

// Whether a logo element of any scene shows the asset.
bool isAssetUsedAsLogo(const ProjectController &controller, const OrganizerItem &item);

// Replaces the asset's file with the picture at `path`, read and fitted to the project off the
// GUI thread; the swap happens when it is ready. A file that cannot be read, a closed
// document, and (for an asset shown by a logo) an animated picture are refused with a
// message in mediaImportError and change nothing. Refused silently while exporting.
void replaceImageFile(ProjectController &controller, const OrganizerItem &item, const QString &path);

// What one replacement changed, by name: the record it took out (and where it stood), the
// record it added, and the elements and background pictures that showed the old file, as
// they were before and after. Undo and redo put back exactly these and nothing else, so
// assets added or removed since, with or without steps of their own, are kept.
struct ImageSwap
{
    struct ElementChange
    {
        QUuid sceneID;
        SceneElement before;
        SceneElement after;
    };
    struct BackgroundChange
    {
        QUuid sceneID;
        std::optional<SceneBackgroundImage> before;
        std::optional<SceneBackgroundImage> after;
    };
    ProjectManifest::AssetEntry oldEntry;
    qsizetype oldIndex = 0;
    ProjectManifest::AssetEntry newEntry;
    QList<ElementChange> elements;
    QList<BackgroundChange> backgrounds;
};

enum class SwapSide { before, after };

// Puts the side `side` of the swap back (scenes and elements deleted since are skipped),
// evicts the caches of both files, and registers the step to the other side under the
// same name.
void applyImageSwap(ProjectController &controller, const ImageSwap &swap, SwapSide side, const QString &actionName);

// Drops the organizer's hashes and thumbnails of these assets, counts a document change
// and rebuilds the preview.
void invalidateAssetCaches(ProjectController &controller, const QStringList &names);

} // namespace kinora::library
