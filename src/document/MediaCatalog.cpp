/*
 * Loads the catalogue by one path: shared calls load, which hands the file's bytes to fromJson,
 * and a failure at either step ends in a default, empty catalogue. Grouping and path lookup are
 * static and work on what the caller passes.
 */
#include "document/MediaCatalog.h"

#include "document/FileNames.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QHash>

namespace kinora {

const MediaCatalog &MediaCatalog::shared()
{
    static const MediaCatalog catalog = load(paths::resourcePath(QStringLiteral("Catalog.json")));
    return catalog;
}

MediaCatalog MediaCatalog::fromJson(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return json::fromJson<MediaCatalog>(document.object()).valueOr(MediaCatalog{});
}

MediaCatalog MediaCatalog::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromJson(file.readAll());
}

QList<MediaCatalog::Group> MediaCatalog::groupedByCategory(const QList<Track> &tracks)
{
    QList<Group> groups;
    // Holds positions rather than pointers, which an append to groups could leave dangling.
    // Categories A, B, A give positions 0, 1, 0.
    QHash<QString, qsizetype> indexOf;
    for (const Track &track : tracks) {
        auto it = indexOf.constFind(track.category);
        if (it == indexOf.constEnd()) {
            // The size before the append is the new group's position.
            it = indexOf.insert(track.category, groups.size());
            groups.append(Group{track.category, {}});
        }
        groups[*it].tracks.append(track);
    }
    return groups;
}

std::optional<QString> MediaCatalog::resourceFilePath(const QString &filename)
{
    if (!files::isSingleFileName(filename))
        return std::nullopt;
    return paths::resourcePath(filename);
}

} // namespace kinora
