/*
 * Keeps a list of favourites in memory and mirrors it in a JSON index that lies in the same folder
 * as the media files. Construction creates the folder and loads the index; after that, rename()
 * and remove() each build a changed list, hand it to setItems(), which emits the signal, and then
 * call saveIndex(). Writing media is separate: writeFiles() touches neither list nor index, so a
 * new favourite appears only once the caller passes setItems() a list that includes it, and lasts
 * only after saveIndex(). File names are checked when records are loaded, and again before a
 * favourite's file is written or deleted.
 */
#include "document/FavoritesStore.h"

#include "document/FileNames.h"
#include "document/MimeTypes.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace kinora {
namespace {

Q_LOGGING_CATEGORY(lcFavorites, "kinora.favorites")

// The first name of the record that may not be used as a file name in the folder, with why.
// Only names used as paths count: cursorSrc is a reference, never opened.
QString unsafeNameIn(const FavoriteItem &item)
{
    QStringList names{item.filename};
    if (item.sidecarFilenames)
        names.append(*item.sidecarFilenames);
    for (const QString &name : std::as_const(names)) {
        if (const QString problem = files::fileNameProblem(name); !problem.isEmpty())
            return problem;
    }
    return {};
}

// QSaveFile collects the bytes in a temporary file and commit() renames it over the path, so a
// failure leaves the previous file as it was. The index is passed as a QByteArray, which converts
// implicitly to AssetBytes.
bool writeAtomically(const QString &path, const AssetBytes &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcFavorites).noquote() << "could not write" << path << ":" << file.errorString();
        return false;
    }
    // Writes straight to the descriptor, past QSaveFile's own write(), so errors come back in the
    // returned status and not in errorString().
    if (Status<QString> written = bytes.writeTo(file.handle()); !written) {
        file.cancelWriting();
        qCWarning(lcFavorites).noquote() << "could not write" << path << ":" << written.error();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcFavorites).noquote() << "could not write" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

} // namespace

QString FavoritesStore::defaultDirectory()
{
    return paths::appSupportDir() + QStringLiteral("/Favorites");
}

FavoritesStore::FavoritesStore(QObject *parent) : FavoritesStore(defaultDirectory(), parent) {}

FavoritesStore::FavoritesStore(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(QDir::cleanPath(directory))
{
    QDir().mkpath(m_directory);
    // The signal raised while loading comes before anyone can connect to it, so a new owner has to
    // read items() once by itself.
    load();
}

FavoritesStore &FavoritesStore::shared()
{
    // The object belongs to the thread that makes the first call, so that call has to come from
    // the main thread.
    static FavoritesStore store;
    return store;
}

QString FavoritesStore::pathOf(const QString &name) const
{
    return m_directory + QLatin1Char('/') + name;
}

void FavoritesStore::load()
{
    QFile file(pathOf(kIndexFileName));
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFavorites).noquote() << "cannot read the index:" << file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        // The next save replaces the index; keep what was there for whoever wants it back.
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("not a list");
        qCWarning(lcFavorites).noquote() << "the index is damaged (" + reason + "); a copy is kept as"
                                         << QStringLiteral("favorites.damaged.json");
        writeAtomically(pathOf(QStringLiteral("favorites.damaged.json")), bytes);
        return;
    }

    const QJsonArray records = document.array();
    QList<FavoriteItem> items;
    for (qsizetype i = 0; i < records.size(); ++i) {
        Result<FavoriteItem, QString> decoded = json::fromJson<FavoriteItem>(records.at(i));
        // Folds both reasons for skipping into one text: a record that does not decode, and one
        // that decodes but holds an unusable name.
        QString problem = decoded ? unsafeNameIn(*decoded) : decoded.error();
        if (!problem.isEmpty()) {
            // One bad record must not cost the others: skip it, and keep its text for the next save.
            qCWarning(lcFavorites).noquote() << QStringLiteral("index record %1 skipped: %2").arg(i).arg(problem);
            m_unreadable.append(records.at(i));
            continue;
        }
        FavoriteItem item = std::move(decoded).value();
        // The repaired type stays in memory until something else saves the index; loading does not
        // write it back.
        item.mediaType = repairedMediaType(item.mediaType, item.filename);
        items.append(std::move(item));
    }
    setItems(items);
}

void FavoritesStore::setItems(const QList<FavoriteItem> &items)
{
    if (items == m_items)
        return;
    // The list is replaced before the signal, so slots see the new items, though rename() and
    // remove() save the index only after the slots have run.
    m_items = items;
    emit itemsChanged();
}

void FavoritesStore::saveIndex()
{
    QJsonArray records;
    for (const FavoriteItem &item : std::as_const(m_items))
        records.append(json::toJson(item));
    // Skipped records move to the end: if record 1 of 0, 1, 2 was skipped at load, the next save
    // writes 0, 2, 1.
    for (const QJsonValue &record : std::as_const(m_unreadable))
        records.append(record);
    writeAtomically(pathOf(kIndexFileName), QJsonDocument(records).toJson(QJsonDocument::Indented));
}

bool FavoritesStore::contains(const QString &contentHash) const
{
    return itemWithContentHash(contentHash).has_value();
}

std::optional<FavoriteItem> FavoritesStore::itemWithContentHash(const QString &contentHash) const
{
    for (const FavoriteItem &item : m_items) {
        if (item.contentHash == contentHash)
            return item;
    }
    return std::nullopt;
}

void FavoritesStore::rename(const QUuid &id, const QString &newName)
{
    const QString name = newName.trimmed();
    if (name.isEmpty())
        return;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id != id)
            continue;
        if (m_items[i].originalName == name)
            return;
        // Edits a copy because setItems() compares against m_items; a change made in place would
        // look equal and emit nothing.
        QList<FavoriteItem> items = m_items;
        items[i].originalName = name;
        setItems(items);
        saveIndex();
        return;
    }
}

void FavoritesStore::removeFile(const QString &name) const
{
    // Checked here too, since remove() takes names from the caller's item and setItems() accepts
    // records without checking them.
    if (const QString problem = files::fileNameProblem(name); !problem.isEmpty()) {
        qCWarning(lcFavorites).noquote() << "not deleting a favourite's file:" << problem;
        return;
    }
    QFile::remove(pathOf(name));
}

void FavoritesStore::remove(const FavoriteItem &item)
{
    removeFile(item.filename);
    for (const QString &sidecar : item.sidecarFilenames.value_or(QList<QString>{}))
        removeFile(sidecar);

    QList<FavoriteItem> kept;
    for (const FavoriteItem &existing : std::as_const(m_items)) {
        if (existing.id != item.id)
            kept.append(existing);
    }
    // The item may be a reference into the list returned by items(), which this call replaces, so
    // it must not be read from here on.
    setItems(kept);
    saveIndex();
}

bool FavoritesStore::writeFiles(const AssetBytes &data, const QString &filename, const QList<NamedFile> &sidecars,
                                const QString &directory)
{
    QList<NamedFile> all{NamedFile{filename, data}};
    all.append(sidecars);
    // Each name is checked just before its own write: with a bad name in third place, the first
    // two files are already on disk when this returns false.
    for (const NamedFile &file : std::as_const(all)) {
        if (const QString problem = files::fileNameProblem(file.name); !problem.isEmpty()) {
            qCWarning(lcFavorites).noquote() << "refused to write a favourite's file:" << problem;
            return false;
        }
        if (!writeAtomically(directory + QLatin1Char('/') + file.name, file.bytes))
            return false;
    }
    return true;
}

QFuture<bool> FavoritesStore::writeFilesInBackground(const AssetBytes &data, const QString &filename,
                                                     const QList<NamedFile> &sidecars, const QString &directory)
{
    // The task holds its own copies of the arguments and no pointer to a store, so the caller's
    // variables may go away while it runs.
    return QtConcurrent::run(&FavoritesStore::writeFiles, data, filename, sidecars, directory);
}

} // namespace kinora
