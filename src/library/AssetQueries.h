#pragma once

#include "document/ProjectDocument.h"
#include "library/OrganizerItem.h"
#include "model/Project.h"
#include "model/SceneElement.h"
#include "model/ScreenContent.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the organizer, the drop targets and the asset edits ask about the project's asset
// files. Read-only; main thread.
//
// The one rule tying an asset to what shows it: scene content refers to an asset by its
// URL, "plinkwave-asset://" followed by the file name. An element shows the asset when its
// content's `src` equals that URL, a scene's background when its picture's `src` does, and
// the music track plays it when its `assetFilename` equals the file name. Plain string
// equality: no case folding, no normalisation.
namespace kinora {

class ProjectController;

namespace library {

// "plinkwave-asset://" + file name.
QString assetUrl(const QString &filename);

// Whether content shows the asset with this URL.
bool showsAsset(const SceneElement &element, const QString &url);
bool showsAsset(const VideoScene &scene, const QString &url); // as the scene's background

// The items of a document: every asset entry except cursor sidecars (any file name holding
// ".cursor"), newest entry first. An entry whose bytes the document lacks has byteCount 0.
QList<OrganizerItem> organizerItems(const ProjectDocument &document);
// The items of the controller's document; none once the document is gone.
QList<OrganizerItem> organizerItems(const ProjectController &controller);
// The item of the entry with this file name, as organizerItems() builds it; none when the
// document lists no such asset.
std::optional<OrganizerItem> organizerItem(const ProjectDocument &document, const QString &filename);
// The bytes the controller's document holds under this file name; none once the document is
// gone or when it holds none.
std::optional<AssetBytes> assetBytes(const ProjectController &controller, const QString &filename);

// The scenes whose background or any element shows the asset, in project order, each once.
QList<ScenePtr> scenesUsingAsset(const Project &project, const QString &filename);

struct AssetUsage
{
    QList<ScenePtr> scenes;
    bool isMusicTrack = false;

    bool isUsed() const { return !scenes.isEmpty() || isMusicTrack; }
};
AssetUsage assetUsage(const Project &project, const QString &filename);

// The items that no scene shows and that are not the music track, in organizerItems() order:
// what cleaning up offers.
QList<OrganizerItem> unusedAssets(const ProjectController &controller);

// A copy of the content of the first element (scenes and elements in order) that shows the
// asset; a background alone does not count.
std::optional<ScreenContent> screenContentForAsset(const Project &project, const QString &filename);

// The only media (logo) element of the selected scene; none without a selected scene, with
// no such element, or with several (a clip sliced into pieces).
std::optional<SceneElement> selectedSceneMediaElement(const Project &project);
std::optional<SceneElement> selectedSceneLogoElement(const Project &project);

// Cursor sidecars. A recording's cursor track "<stem>.cursor.json" comes with cursor images
// "<stem>.cursor-<id>.png"; copies of one recording may share them.

// Whether an entry other than those named in `excluding` refers to this cursor track.
bool cursorSidecarShared(const ProjectDocument &document, const QString &cursorSrc, const QSet<QString> &excluding);
// The file names of the entries that are sidecars of this cursor track, in manifest order:
// those beginning with "<stem>.cursor". Empty when the reference does not name a
// "<stem>.cursor.json".
QStringList sidecarNames(const ProjectDocument &document, const QString &cursorSrc);

} // namespace library
} // namespace kinora
