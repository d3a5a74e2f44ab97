#pragma once

// A project with its window's controller (over a fake page), a favourites store in a folder
// of the test's own, a drag slot, and the organizer host state that tiles and rows share.
#include "library/AssetFixture.h"

#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"
#include "support/TestFavorites.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kinora::testing {

struct OrganizerRig
{
    AssetFixture assets;
    QTemporaryDir folder;
    std::unique_ptr<FavoritesStore> favorites = std::make_unique<FavoritesStore>(folder.filePath("Favorites"));
    library::OrganizerDragSlot slot;
    organizer::OrganizerHostState state;
    const QUuid windowId = QUuid::createUuid();
    QDateTime clock = QDateTime(QDate(2026, 6, 15), QTime(12, 0));
    organizer::OrganizerServices env{assets.controller(), state, *favorites, slot, windowId, {}, {}, {}, {}, nullptr};

    OrganizerRig()
    {
        env.now = [this] { return clock; };
    }

    static QString sha256(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // The project's item of a file, as the organizer lists it.
    library::OrganizerItem item(const QString &filename)
    {
        return *library::organizerItem(*assets.document, filename);
    }

    // A favourite whose file (unless `withFile` is false) lies in the store's folder.
    FavoriteItem favorite(const QString &name, const QString &mediaType, const QByteArray &bytes, bool withFile = true)
    {
        const FavoriteItem item = testFavorite(name, mediaType, bytes, clock.addDays(-1));
        if (withFile)
            writeTestFavoriteFile(*favorites, item, bytes);
        QList<FavoriteItem> items = favorites->items();
        items.append(item);
        favorites->setItems(items);
        favorites->saveIndex();
        return item;
    }
    QString favoritePath(const FavoriteItem &item) const
    {
        return QDir(favorites->directory()).filePath(item.filename);
    }
};

} // namespace kinora::testing
