/*
 * Converts a project manifest to and from JSON text and works out which asset files its scenes and
 * asset entries refer to. decode() checks size, syntax, shape and number ranges in that order and
 * returns the first problem as text. The cursor functions build on each other: cursorFilesOf()
 * narrows the manifest to some recordings, cursorTrackStems() collects the stems these refer to,
 * and cursorFileStem() maps listed names back to stems. Call cursorFilesOf() before forgetAssets()
 * for the same files, since it reads the very records that forgetAssets() drops.
 */
#include "document/ProjectManifest.h"

#include <limits>
#include <utility>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

namespace kinora {
namespace {

constexpr QLatin1StringView kCursorTrackSuffix{".cursor.json"};

} // namespace

int ProjectManifest::formatVersionFor(const QList<SceneEntry> &scenes)
{
    for (const SceneEntry &scene : scenes) {
        for (const SceneElement &element : scene.elements) {
            if (element.sourceOffset)
                return kSourceOffsetFormatVersion;
        }
    }
    // Also reached when there are no scenes, or none with elements.
    return kBaseFormatVersion;
}

std::optional<qint64> ProjectManifest::newerFormatVersion(qint64 formatVersion)
{
    if (formatVersion >= kFirstNewerFormatVersion)
        return formatVersion;
    return std::nullopt;
}

// Writes formatVersion as the member holds it; formatVersionFor() is not consulted here, so the
// member must be set beforehand.
QByteArray ProjectManifest::encode() const
{
    // QJsonObject keeps its keys sorted, so the text comes out in sorted key order.
    return QJsonDocument(json::toJsonObject(*this)).toJson(QJsonDocument::Indented);
}

void ProjectManifest::forgetAssets(const QSet<QString> &filenames)
{
    // Only a URL with the asset prefix can match, and what follows the prefix is compared whole
    // with the file names. An absent URL or one of another form is left alone.
    const auto gone = [&filenames](const std::optional<QString> &url) {
        return url && url->startsWith(kAssetUrlPrefix) && filenames.contains(url->mid(kAssetUrlPrefix.size()));
    };
    dependencies.assets.removeIf([&filenames](const AssetEntry &entry) { return filenames.contains(entry.filename); });
    for (AssetEntry &entry : dependencies.assets) {
        if (gone(entry.cursorSrc))
            entry.cursorSrc.reset();
    }
    if (musicTrack && filenames.contains(musicTrack->assetFilename))
        musicTrack.reset();
    for (SceneEntry &scene : scenes) {
        if (scene.backgroundImage && gone(scene.backgroundImage->src))
            scene.backgroundImage.reset();
        // The whole element goes when its source is gone, so the loop below sees only survivors,
        // which lose at most their cursor track.
        scene.elements.removeIf([&gone](const SceneElement &element) { return element.content && gone(element.content->src); });
        for (SceneElement &element : scene.elements) {
            if (element.content && gone(element.content->cursorSrc))
                element.content->cursorSrc.reset();
        }
    }
}

QSet<QString> ProjectManifest::cursorTrackStems(const QList<SceneEntry> &scenes, const QList<AssetEntry> &entries)
{
    QSet<QString> stems;
    const auto addStem = [&stems](QString reference) {
        reference.remove(kAssetUrlPrefix);
        if (reference.endsWith(kCursorTrackSuffix))
            stems.insert(reference.chopped(kCursorTrackSuffix.size()));
    };
    for (const SceneEntry &scene : scenes) {
        for (const SceneElement &element : scene.elements) {
            if (element.content && element.content->cursorSrc)
                addStem(*element.content->cursorSrc);
        }
    }
    for (const AssetEntry &entry : entries) {
        if (entry.cursorSrc)
            addStem(*entry.cursorSrc);
    }
    return stems;
}

std::optional<QString> ProjectManifest::cursorFileStem(const QString &name)
{
    // The size test keeps a bare ".cursor.json" from giving an empty stem.
    if (name.endsWith(kCursorTrackSuffix) && name.size() > kCursorTrackSuffix.size())
        return name.chopped(kCursorTrackSuffix.size());
    // The image id holds no dot, so the last ".cursor-" splits the name: "a.cursor-b.cursor-1.png"
    // gives "a.cursor-b".
    static const QRegularExpression image(QStringLiteral("^(.+)\\.cursor-[^.]+\\.png$"));
    if (const QRegularExpressionMatch match = image.match(name); match.hasMatch())
        return match.captured(1);
    return std::nullopt;
}

QSet<QString> ProjectManifest::cursorFilesOf(const QSet<QString> &filenames) const
{
    const auto named = [&filenames](const std::optional<QString> &url) {
        return url && url->startsWith(kAssetUrlPrefix) && filenames.contains(url->mid(kAssetUrlPrefix.size()));
    };
    QList<AssetEntry> records;
    QList<SceneEntry> showing;
    for (const AssetEntry &entry : dependencies.assets) {
        if (filenames.contains(entry.filename))
            records.append(entry);
    }
    for (const SceneEntry &scene : scenes) {
        // Only the elements are filled in, because cursorTrackStems() reads nothing else of a
        // scene.
        SceneEntry kept;
        for (const SceneElement &element : scene.elements) {
            if (element.content && named(element.content->src))
                kept.elements.append(element);
        }
        showing.append(kept);
    }
    const QSet<QString> stems = cursorTrackStems(showing, records);
    QSet<QString> files;
    // Matching by stem also finds the images, which no reference names: a track
    // "take1.cursor.json" brings in a listed "take1.cursor-7.png".
    for (const AssetEntry &entry : dependencies.assets) {
        if (const std::optional<QString> stem = cursorFileStem(entry.filename); stem && stems.contains(*stem))
            files.insert(entry.filename);
    }
    return files;
}

Result<ProjectManifest, QString> ProjectManifest::decode(const QByteArray &text)
{
    if (text.size() > kMaxManifestBytes) {
        return Err(QStringLiteral("the manifest is too large (%1 bytes; at most %2 are read)")
                       .arg(text.size())
                       .arg(kMaxManifestBytes));
    }
    // Blank text gets its own message here instead of a parser error.
    if (text.trimmed().isEmpty())
        return Err(QStringLiteral("the manifest is empty"));

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        return Err(QStringLiteral("the manifest is not valid JSON (%1 at byte %2)")
                       .arg(error.errorString())
                       .arg(error.offset));
    }
    if (!document.isObject())
        return Err(QStringLiteral("the manifest is not a JSON object"));

    Result<ProjectManifest, QString> manifest = json::fromJson<ProjectManifest>(document.object());
    if (!manifest)
        return Err(QStringLiteral("the manifest does not fit: %1").arg(manifest.error()));
    // The project holds its frame rate and size as 32-bit numbers.
    for (const auto &[key, value] : {std::pair{"fps", manifest->fps}, std::pair{"width", manifest->width},
                                     std::pair{"height", manifest->height}}) {
        // Compared as 64-bit values, before any narrowing: 2147483647 passes and 2147483648 is
        // refused. Zero and negative numbers within the range pass too.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            return Err(QStringLiteral("the manifest does not fit: %1: %2 is out of range")
                           .arg(QLatin1StringView(key))
                           .arg(value));
        }
    }
    return manifest;
}

} // namespace kinora
