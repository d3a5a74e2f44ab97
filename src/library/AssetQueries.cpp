/*
 * Answers questions about assets by scanning the document's entries and the project's scenes anew
 * on each call. Document entries are known by file name and scene content by URL; assetUrl() leads
 * from one to the other and the showsAsset() overloads compare. Usage builds on
 * scenesUsingAsset(), and unusedAssets() on the item list and usage together, so a change to the
 * matching rule also changes what clean-up offers.
 */
#include "library/AssetQueries.h"

#include "controller/ProjectController.h"

namespace kinora::library {

namespace {

const QLatin1String kCursorTrackSuffix(".cursor.json");

OrganizerItem itemOf(const ProjectDocument &document, const ProjectDocument::AssetEntry &entry)
{
    OrganizerItem item;
    item.filename = entry.filename;
    item.originalName = entry.originalName;
    item.mediaType = entry.mediaType;
    item.cursorSrc = entry.cursorSrc;
    item.addedAt = entry.addedAt;
    item.origin = entry.origin;
    const auto bytes = document.assets().constFind(entry.filename);
    // An entry can be listed without bytes, so the iterator is compared with the end before it is
    // read.
    item.byteCount = bytes == document.assets().cend() ? 0 : bytes->size();
    item.kind = organizerKindForMediaType(entry.mediaType);
    return item;
}

bool isCursorSidecarName(const QString &filename)
{
    return filename.contains(QLatin1String(".cursor"));
}

// Keeps the first match and gives up at the second: two media pieces answer none rather than an
// arbitrary one, so a caller never edits a piece nobody chose.
std::optional<SceneElement> onlySelectedElementOfKind(const Project &project, SceneElement::Kind kind)
{
    const ScenePtr scene = project.selectedScene();
    if (!scene)
        return std::nullopt;
    std::optional<SceneElement> found;
    for (const SceneElement &element : scene->elements()) {
        if (element.kind != kind)
            continue;
        if (found)
            return std::nullopt;
        found = element;
    }
    return found;
}

} // namespace

QString assetUrl(const QString &filename)
{
    return kAssetUrlPrefix + filename;
}

bool showsAsset(const SceneElement &element, const QString &url)
{
    return element.content && element.content->src == url;
}

bool showsAsset(const VideoScene &scene, const QString &url)
{
    const std::optional<SceneBackgroundImage> background = scene.backgroundImage();
    return background && background->src == url;
}

QList<OrganizerItem> organizerItems(const ProjectDocument &document)
{
    QList<OrganizerItem> items;
    const QList<ProjectDocument::AssetEntry> &entries = document.assetEntries();
    // Walks the manifest backwards, by position and not by addedAt, so an entry edited in place
    // keeps its place in the list.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (!isCursorSidecarName(entry->filename))
            items.append(itemOf(document, *entry));
    }
    return items;
}

QList<OrganizerItem> organizerItems(const ProjectController &controller)
{
    const ProjectDocument *document = controller.document();
    return document ? organizerItems(*document) : QList<OrganizerItem>{};
}

std::optional<AssetBytes> assetBytes(const ProjectController &controller, const QString &filename)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return std::nullopt;
    // A missing file and an empty one differ: a file stored with zero bytes answers an empty
    // value, not none.
    const auto found = document->assets().constFind(filename);
    if (found == document->assets().constEnd())
        return std::nullopt;
    return *found;
}

std::optional<OrganizerItem> organizerItem(const ProjectDocument &document, const QString &filename)
{
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries()) {
        // The sidecar test also covers a direct request: asking for "ab.cursor.json" answers none
        // even when the entry exists.
        if (entry.filename == filename && !isCursorSidecarName(filename))
            return itemOf(document, entry);
    }
    return std::nullopt;
}

QList<ScenePtr> scenesUsingAsset(const Project &project, const QString &filename)
{
    const QString url = assetUrl(filename);
    QList<ScenePtr> scenes;
    for (const ScenePtr &scene : project.scenes()) {
        if (showsAsset(*scene, url)
            || std::any_of(scene->elements().cbegin(), scene->elements().cend(),
                           [&url](const SceneElement &element) { return showsAsset(element, url); }))
            scenes.append(scene);
    }
    return scenes;
}

AssetUsage assetUsage(const Project &project, const QString &filename)
{
    const std::optional<MusicTrack> music = project.musicTrack();
    return {scenesUsingAsset(project, filename), music && music->assetFilename == filename};
}

QList<OrganizerItem> unusedAssets(const ProjectController &controller)
{
    QList<OrganizerItem> unused;
    for (const OrganizerItem &item : organizerItems(controller)) {
        // Each item scans the project's scenes again, so the cost grows with the number of assets
        // times the number of elements.
        if (!assetUsage(controller.project(), item.filename).isUsed())
            unused.append(item);
    }
    return unused;
}

std::optional<ScreenContent> screenContentForAsset(const Project &project, const QString &filename)
{
    const QString url = assetUrl(filename);
    for (const ScenePtr &scene : project.scenes()) {
        for (const SceneElement &element : scene->elements()) {
            // A match implies that the content is set, so the optional returned here holds a
            // value.
            if (showsAsset(element, url))
                return element.content;
        }
    }
    return std::nullopt;
}

std::optional<SceneElement> selectedSceneMediaElement(const Project &project)
{
    return onlySelectedElementOfKind(project, SceneElement::Kind::media);
}

std::optional<SceneElement> selectedSceneLogoElement(const Project &project)
{
    return onlySelectedElementOfKind(project, SceneElement::Kind::logo);
}

bool cursorSidecarShared(const ProjectDocument &document, const QString &cursorSrc, const QSet<QString> &excluding)
{
    const QList<ProjectDocument::AssetEntry> &entries = document.assetEntries();
    return std::any_of(entries.cbegin(), entries.cend(), [&](const ProjectDocument::AssetEntry &entry) {
        // An entry without a cursor track never matches, as an empty optional equals no string.
        // When several assets go at once, all their names belong in `excluding`; otherwise two
        // copies that are both going would each make the other's sidecars look needed.
        return !excluding.contains(entry.filename) && entry.cursorSrc == cursorSrc;
    });
}

QStringList sidecarNames(const ProjectDocument &document, const QString &cursorSrc)
{
    QString track = cursorSrc;
    track.remove(kAssetUrlPrefix);
    if (!track.endsWith(kCursorTrackSuffix))
        return {};
    // Cuts the 12 characters of ".cursor.json" and puts ".cursor" back: "ab.cursor.json" gives
    // "ab.cursor", which matches "ab.cursor.json" and "ab.cursor-1.png" but not "abc.cursor.json".
    // Without the suffix test above, another kind of name would be cut at an arbitrary place and
    // could match unrelated entries.
    const QString prefix = track.chopped(kCursorTrackSuffix.size()) + QLatin1String(".cursor");
    QStringList names;
    for (const ProjectDocument::AssetEntry &entry : document.assetEntries()) {
        if (entry.filename.startsWith(prefix))
            names.append(entry.filename);
    }
    return names;
}

} // namespace kinora::library
