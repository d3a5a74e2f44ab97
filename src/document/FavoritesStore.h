#pragma once

#include "document/AssetBytes.h"
#include "document/FavoriteItem.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kinora {

// The user's favourites: media files kept outside any project so that any project can use
// them later. A list of records mirrored in the index "favorites.json", and a folder holding
// the files and their sidecars side by side. Lives on the main thread; only writeFiles() may
// run elsewhere.
//
// Everything here swallows its own file errors (they are logged); only writeFiles() tells its
// caller whether the files reached the disk. Names read from the index are outside input:
// a record whose file or sidecar names anything but a single file in the folder is skipped,
// and no file outside the folder is ever written or deleted because of a name. A record's
// cursorSrc is a reference to its cursor track ("plinkwave-asset://<stem>.cursor.json"), kept
// as it stands and never used as a path.
class FavoritesStore : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1StringView kIndexFileName{"favorites.json"};

    // A file to write beside a favourite: a recording's cursor track or one of its images.
    struct NamedFile
    {
        QString name;
        AssetBytes bytes;
    };

    // "<application data folder>/Favorites".
    static QString defaultDirectory();

    // The store of the default folder.
    explicit FavoritesStore(QObject *parent = nullptr);
    // The store of `directory`. Creates the folder if needed and loads the index.
    explicit FavoritesStore(const QString &directory, QObject *parent = nullptr);

    // The one store of the process, on the default folder, created on first use.
    static FavoritesStore &shared();

    QString directory() const { return m_directory; }

    const QList<FavoriteItem> &items() const { return m_items; }
    // Replaces the list; notifies only when it differs. Does not save the index.
    void setItems(const QList<FavoriteItem> &items);

    // Writes the list to "favorites.json" (pretty-printed, sorted keys), atomically. Records
    // that could not be read at load are written back unchanged after the others.
    void saveIndex();

    bool contains(const QString &contentHash) const;
    // A copy of the first item with exactly this hash.
    std::optional<FavoriteItem> itemWithContentHash(const QString &contentHash) const;

    // Gives the item a new display name (trimmed; an empty or unchanged name does nothing) and
    // saves the index. The stored file keeps its name.
    void rename(const QUuid &id, const QString &newName);

    // Deletes the item's file and sidecars from the folder (errors ignored), drops every item
    // with its id and saves the index.
    void remove(const FavoriteItem &item);

    // Writes `data` as `filename` and then each sidecar into `directory`, each atomically,
    // replacing files of the same names; a project's asset handle is copied file to file. The
    // first write that fails (a refused name included) ends it with false; the files written
    // before stay. Touches no store state, so it may run on any thread.
    static bool writeFiles(const AssetBytes &data, const QString &filename, const QList<NamedFile> &sidecars,
                           const QString &directory);
    // The same on a worker thread, so that copying large media does not hold up the caller.
    // The handles keep their bytes readable however long the copy takes.
    static QFuture<bool> writeFilesInBackground(const AssetBytes &data, const QString &filename,
                                                const QList<NamedFile> &sidecars, const QString &directory);

signals:
    void itemsChanged();

private:
    void load();
    QString pathOf(const QString &name) const;
    void removeFile(const QString &name) const;

    QString m_directory;
    QList<FavoriteItem> m_items;
    QJsonArray m_unreadable; // index records that could not be used, kept to be written back
};

} // namespace kinora
