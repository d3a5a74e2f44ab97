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
// One undoable step, "Replace Image", that restores the records, element lists and
// backgrounds as a whole. Main thread only.
namespace kinora {
class ProjectController;
}

namespace kinora::library {

// Whether a logo element of any scene shows the asset.
bool isAssetUsedAsLogo(const ProjectController &controller, const OrganizerItem &item);

// Replaces the asset's file with the picture at `path`. A file that cannot be read, a closed
// document, and (for an asset shown by a logo) an animated picture are refused with a
// message in mediaImportError and change nothing. Refused silently while exporting.
void replaceImageFile(ProjectController &controller, const OrganizerItem &item, const QString &path);

// What the undo of a replacement restores: the asset records and, per scene, its elements
// and background picture.
struct AssetSnapshot
{
    struct SceneState
    {
        QUuid sceneID;
        QList<SceneElement> elements;
        std::optional<SceneBackgroundImage> backgroundImage;
    };
    QList<ProjectManifest::AssetEntry> entries;
    QList<SceneState> scenes;
};

AssetSnapshot assetSnapshot(const ProjectController &controller);

// Puts `snapshot` back (scenes deleted since are skipped), evicts the caches of `names`,
// and registers the step back to `redo` under the same name.
void applyAssetSnapshot(ProjectController &controller, const AssetSnapshot &snapshot, const AssetSnapshot &redo,
                        const QStringList &names, const QString &actionName);

// Drops the organizer's hashes and thumbnails of these assets, counts a document change
// and rebuilds the preview.
void invalidateAssetCaches(ProjectController &controller, const QStringList &names);

} // namespace kinora::library
