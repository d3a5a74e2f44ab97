#pragma once

// Favourites made from bytes, as the favourites store lists them.
#include "document/FavoritesStore.h"
#include "support/FileBytes.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace kinora::testing {

// A favourite of `bytes` shown as `name`: a new id, a stored file name made of the id and the
// name's extension, the content's hash and size.
inline FavoriteItem testFavorite(const QString &name, const QString &mediaType, const QByteArray &bytes,
                                 const QDateTime &addedAt)
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = item.id.toString(QUuid::WithoutBraces) + QLatin1Char('.') + name.section(QLatin1Char('.'), -1);
    item.originalName = name;
    item.mediaType = mediaType;
    item.contentHash = sha256Hex(bytes);
    item.byteCount = bytes.size();
    item.addedAt = addedAt;
    return item;
}

// Writes the favourite's file into the store's folder.
inline void writeTestFavoriteFile(const FavoritesStore &store, const FavoriteItem &item, const QByteArray &bytes)
{
    writeTestFile(QDir(store.directory()).filePath(item.filename), bytes);
}

} // namespace kinora::testing
