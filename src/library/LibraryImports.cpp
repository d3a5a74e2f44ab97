/*
 * Turns a favourite or a built-in track into an asset of the open document, or answers with the
 * listed asset that already holds the same content. The entry points read the bytes into a Source,
 * importSource has missing hashes worked out on a worker thread, and commit, back on the main
 * thread, looks for a match or stores the files. The document is untouched until commit, which
 * therefore checks again what may have changed meanwhile. The answer is a FavoriteCopy, whose list
 * of added entries drives undo, redo and discard.
 */
#include "library/LibraryImports.h"

#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "document/FavoritesStore.h"
#include "document/FileNames.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/OrganizerAssets.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kinora::library {
namespace {

using AssetEntry = ProjectDocument::AssetEntry;

struct StoredFile
{
    // The file name in here is final, while the time is stamped by withName() when the file is
    // stored.
    AssetEntry entry;
    AssetBytes bytes;
};

// What is to become an asset, read before anything changes.
struct Source
{
    AssetBytes bytes;
    std::optional<QString> hash; // known beforehand (a favourite's)
    QString extension;           // of the new file name, case kept
    AssetEntry entry;            // all but the file name and the time
    QList<StoredFile> sidecars;  // to store under their own names when missing
    // When set, it overrides the kind the organizer item comes with; see finished().
    std::optional<OrganizerItem::Kind> kind;
};

// Hashes worked out off the main thread: the source's (when unknown) and those of listed
// assets of the same size that the window has not hashed yet.
struct Hashes
{
    // Stays empty when the hash was known beforehand, so commit() looks at Source::hash first.
    std::optional<QString> source;
    QHash<QString, QString> assets;
};

// The asset's item and the entries the import listed for it, with no undo step registered.
using Copied = std::function<void(std::optional<FavoriteCopy>)>;

// Works on its own copy of the entry, so the one kept in the Source or StoredFile stays as it was
// read.
AssetEntry withName(AssetEntry entry, const QString &filename)
{
    entry.filename = filename;
    entry.addedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

QSet<QString> namesOf(const QList<AssetEntry> &entries)
{
    QSet<QString> names;
    for (const AssetEntry &entry : entries)
        names.insert(entry.filename);
    return names;
}

// Declared ahead because the two functions register each other as the opposite step.
void reinsertEntries(ProjectController &controller, const QList<AssetEntry> &entries);

// Takes the entries out again; the bytes stay, so redo can list them once more.
void removeEntries(ProjectController &controller, const QList<AssetEntry> &entries)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return;
    document->removeAssetEntries(namesOf(entries));
    // The step may outlive the controller, hence the guarded pointer; the entries are captured by
    // value because nothing else remembers them once they are out of the manifest.
    if (UndoManager *undo = controller.undoManager())
        undo->registerUndo(&controller, QString(), [guard = QPointer<ProjectController>(&controller), entries] {
            if (guard)
                reinsertEntries(*guard, entries);
        });
}

void reinsertEntries(ProjectController &controller, const QList<AssetEntry> &entries)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return;
    QList<AssetEntry> listed;
    for (const AssetEntry &entry : entries) {
        // An entry is listed again only while its bytes are still held, and counts only if the
        // document accepts it.
        if (document->assets().contains(entry.filename) && document->appendAssetEntry(entry))
            listed.append(entry);
    }
    // The opposite step covers just what was really listed here. With entries A and B and the
    // bytes of A gone, it removes B alone and leaves alone an A that came from elsewhere.
    if (UndoManager *undo = controller.undoManager())
        undo->registerUndo(&controller, QString(), [guard = QPointer<ProjectController>(&controller), listed] {
            if (guard)
                removeEntries(*guard, listed);
        });
}

std::optional<OrganizerItem> finished(const ProjectDocument &document, const QString &filename, const Source &source)
{
    std::optional<OrganizerItem> item = organizerItem(document, filename);
    if (item && source.kind)
        item->kind = *source.kind;
    return item;
}

// An empty `added` marks content that was listed before: isNew() is then false, and keep() and
// discard() do nothing.
std::optional<FavoriteCopy> copyOf(const ProjectDocument &document, const QString &filename, const Source &source,
                                   QList<AssetEntry> added = {})
{
    std::optional<OrganizerItem> item = finished(document, filename, source);
    if (!item)
        return std::nullopt;
    return FavoriteCopy(std::move(*item), std::move(added));
}

// On the main thread once every hash needed is known.
void commit(ProjectController &controller, const Source &source, const QHash<QString, AssetBytes> &hashed,
            const Hashes &hashes, const Copied &answer)
{
    ProjectDocument *document = controller.document();
    // The document may have been closed while the hashes were worked out.
    if (!document)
        return answer(std::nullopt);
    for (auto it = hashes.assets.constBegin(); it != hashes.assets.constEnd(); ++it) {
        const auto now = document->assets().constFind(it.key());
        // A hash is remembered only if the name still refers to the very bytes that were hashed.
        // If the asset was removed or given other bytes in the meantime, caching the old hash
        // would make later imports match the wrong content.
        if (now != document->assets().constEnd() && now->sharesStorageWith(hashed.value(it.key())))
            controller.organizerHashCache().insert(it.key(), it.value());
    }
    const std::optional<QString> hash = source.hash ? source.hash : hashes.source;
    if (!hash)
        return answer(std::nullopt);

    // Looks through the whole cache, not just the hashes that came in now, so assets hashed
    // earlier match too. An item whose bytes are not held is passed over, since answering with it
    // would give the caller an asset without content.
    for (const OrganizerItem &item : organizerItems(*document)) {
        if (controller.organizerHashCache().value(item.filename) == *hash
            && document->assets().contains(item.filename))
            return answer(copyOf(*document, item.filename, source));
    }

    QList<AssetEntry> added;
    for (const StoredFile &sidecar : source.sidecars) {
        // Asks the manifest entries and not the stored bytes: after an undo the bytes remain
        // without an entry, and the sidecar has to be listed again. Only names are compared, so a
        // listed file of the same name is kept as it is.
        const bool listed = std::any_of(document->assetEntries().begin(), document->assetEntries().end(),
                                        [&](const AssetEntry &e) { return e.filename == sidecar.entry.filename; });
        if (listed)
            continue;
        const AssetEntry entry = withName(sidecar.entry, sidecar.entry.filename);
        // A sidecar the document refuses is left out of `added`, so undo does not try to remove
        // it, and the import goes on.
        if (document->addAsset(entry, sidecar.bytes))
            added.append(entry);
    }
    const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // With the extension "mp3" the name is "<UUID>.mp3"; without one it is the bare UUID, with no
    // trailing dot.
    const QString filename = source.extension.isEmpty() ? stem : stem + QLatin1Char('.') + source.extension;
    const AssetEntry entry = withName(source.entry, filename);
    if (!document->addAsset(entry, source.bytes)) {
        // An extension that cannot be part of a file name: nothing of this import stays.
        if (!added.isEmpty())
            document->removeAssetEntries(namesOf(added));
        return answer(std::nullopt);
    }
    added.append(entry);
    // Lets a second import of the same content, even one already being hashed, find this asset in
    // the search above instead of storing it twice.
    controller.organizerHashCache().insert(filename, *hash);
    // `added` is passed as a copy because the rollback below still needs it.
    std::optional<FavoriteCopy> copy = copyOf(*document, filename, source, added);
    if (!copy) {
        document->removeAssetEntries(namesOf(added));
        return answer(std::nullopt);
    }
    answer(std::move(copy));
}

// `answer` runs while the controller lives, whoever asked.
void importSource(ProjectController &controller, Source source, Copied answer)
{
    const ProjectDocument *document = controller.document();
    if (!document)
        return answer(std::nullopt);

    // Only an asset of exactly the same size can hold the same content.
    QHash<QString, AssetBytes> unhashed;
    for (const OrganizerItem &item : organizerItems(*document)) {
        const auto bytes = document->assets().constFind(item.filename);
        // An asset with a cached hash needs no work here, as commit() compares it anyway. For a
        // source of 4000 bytes, an unhashed asset of 4000 bytes is collected and one of 3999 is
        // not.
        if (bytes != document->assets().constEnd() && bytes->size() == source.bytes.size()
            && !controller.organizerHashCache().contains(item.filename))
            unhashed.insert(item.filename, *bytes);
    }
    // Commits within the current call, so the answer arrives before importSource() returns. A
    // source without a known hash takes the asynchronous path even if the document has no asset of
    // its size.
    if (source.hash && unhashed.isEmpty())
        return commit(controller, source, {}, {}, answer);

    // Shared by the worker and the watcher's destroyed handler, because the worker can outlive
    // both the watcher and the controller.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto *watcher = new QFutureWatcher<Hashes>(&controller);
    // The watcher is a child of the controller, so deleting the controller tells the hashing to
    // stop. After a normal finish the signal comes too, but the work is over by then.
    QObject::connect(watcher, &QObject::destroyed, [stop] { stop->store(true); });
    QPointer<ProjectController> owner(&controller);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &controller,
                     [watcher, owner, source, unhashed, answer] {
                         // Deferred deletion, since this runs inside the watcher's own signal and
                         // its result is still read below.
                         watcher->deleteLater();
                         if (owner)
                             commit(*owner, source, unhashed, watcher->result(), answer);
                     });
    // Left empty when the hash is known, so the worker does not hash the source again.
    const std::optional<AssetBytes> sourceBytes = source.hash ? std::nullopt : std::optional(source.bytes);
    // Started only after the handlers are connected, so that a quick finish is not missed. The
    // lambda holds its own copies and touches neither the controller nor the document.
    watcher->setFuture(QtConcurrent::run([stop, sourceBytes, unhashed] {
        Hashes hashes;
        if (sourceBytes)
            hashes.source = contentHashOf(*sourceBytes, *stop);
        for (auto it = unhashed.constBegin(); it != unhashed.constEnd(); ++it) {
            // An asset that yields no hash is left out; it is then neither cached nor matched.
            if (const auto hash = contentHashOf(it.value(), *stop))
                hashes.assets.insert(it.key(), *hash);
        }
        return hashes;
    }));
}

// The favourite's file from the store's folder and its cursor sidecars, read before anything
// changes; `answer` runs with nothing when the file cannot be read or there is no document.
void readFavorite(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                  const Copied &answer)
{
    const QDir folder(store.directory());
    const auto read = [&folder](const QString &name) -> std::optional<AssetBytes> {
        // A name that is turned down here counts as unreadable, so only accepted names are joined
        // to the folder's path.
        if (!files::isSingleFileName(name))
            return std::nullopt;
        auto bytes = AssetBytes::fromFile(folder.filePath(name));
        return bytes ? std::optional(*bytes) : std::nullopt;
    };
    // The document is asked first, so no file is read when there is nowhere to store it.
    const std::optional<AssetBytes> main = controller.document() ? read(favorite.filename) : std::nullopt;
    if (!main)
        return answer(std::nullopt);
    Source source;
    source.bytes = *main;
    // Taken from the favourite's record and not worked out from the bytes just read; this is what
    // allows an import without hashing.
    source.hash = favorite.contentHash;
    source.extension = pathExtension(favorite.filename);
    source.entry.originalName = favorite.originalName;
    source.entry.mediaType = favorite.mediaType;
    source.entry.cursorSrc = favorite.cursorSrc;
    for (const QString &name : favorite.sidecarFilenames.value_or(QList<QString>())) {
        const std::optional<AssetBytes> bytes = read(name);
        if (!bytes)
            continue;
        AssetEntry entry;
        entry.filename = name;
        entry.originalName = name;
        entry.mediaType = mimeTypeForPathExtension(pathExtension(name));
        source.sidecars.append({entry, *bytes});
    }
    importSource(controller, std::move(source), answer);
}

// Registers the copy's step at once, before the caller's edit in the same event names it; the
// copy stays whether or not the requester is still there.
Copied keptAtOnce(ProjectController &controller, QObject *requester, std::function<void(std::optional<OrganizerItem>)> done)
{
    return [owner = QPointer<ProjectController>(&controller), guard = QPointer<QObject>(requester),
            done = std::move(done)](std::optional<FavoriteCopy> copy) {
        if (copy && owner)
            copy->keep(*owner);
        // A failed import also reaches `done`, with nothing. A null requester counts as one that
        // is gone, so `done` would not run at all.
        if (guard)
            done(copy ? std::optional(copy->item()) : std::nullopt);
    };
}

} // namespace

void FavoriteCopy::keep(ProjectController &controller) const
{
    UndoManager *undo = controller.undoManager();
    if (!undo || m_added.isEmpty())
        return;
    // The step carries its own copy of the entries, so this object need not live on.
    undo->registerUndo(&controller, QString(), [guard = QPointer<ProjectController>(&controller), added = m_added] {
        if (guard)
            removeEntries(*guard, added);
    });
}

void FavoriteCopy::discard(ProjectController &controller) const
{
    // Takes out the manifest entries only, as removeEntries() does, but registers no step.
    if (ProjectDocument *document = controller.document(); document && !m_added.isEmpty())
        document->removeAssetEntries(namesOf(m_added));
}

void addFavoriteToProject(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                          QObject *requester, std::function<void(std::optional<OrganizerItem>)> done)
{
    readFavorite(controller, favorite, store, keptAtOnce(controller, requester, std::move(done)));
}

void copyFavoriteIntoProject(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                             QObject *requester, std::function<void(std::optional<FavoriteCopy>)> done)
{
    // A copy nobody takes any more is taken out again.
    readFavorite(controller, favorite, store,
                 [owner = QPointer<ProjectController>(&controller), guard = QPointer<QObject>(requester),
                  done = std::move(done)](std::optional<FavoriteCopy> copy) {
                     // From here the receiver decides: until it calls keep(), the new asset is
                     // listed without a step that could undo it.
                     if (guard)
                         return done(std::move(copy));
                     if (copy && owner)
                         copy->discard(*owner);
                 });
}

void importCatalogTrack(ProjectController &controller, const MediaCatalog::Track &track, QObject *requester,
                        std::function<void(std::optional<OrganizerItem>)> done)
{
    const std::optional<QString> path = MediaCatalog::resourceFilePath(track.filename);
    // The application's own resources may be installed as links.
    const QString target = path ? QFileInfo(*path).canonicalFilePath() : QString();
    // The canonical path of a missing file or broken link is empty, so those cases, an unknown
    // track and a closed document all end in the same error.
    auto bytes = target.isEmpty() || !controller.document() ? Result<AssetBytes, QString>(Err(QString()))
                                                            : AssetBytes::fromFile(target);
    if (!bytes) {
        // Nothing asynchronous has happened yet, so the plain pointer is enough here; later
        // answers go through the guard in keptAtOnce().
        if (requester)
            done(std::nullopt);
        return;
    }
    Source source;
    source.bytes = *bytes;
    // Comes from the track's own file name, because the target of a link may be named differently.
    // A track "Calm" stored as "a.mp3" is shown as "Calm.mp3".
    source.extension = pathExtension(track.filename);
    source.entry.originalName =
        source.extension.isEmpty() ? track.name : track.name + QLatin1Char('.') + source.extension;
    source.entry.mediaType = mimeTypeForPathExtension(source.extension);
    source.entry.origin = QStringLiteral("catalog");
    // Applies as well when an asset listed before is answered, whatever kind the organizer gives
    // it.
    source.kind = OrganizerItem::Kind::audio;
    importSource(controller, std::move(source), keptAtOnce(controller, requester, std::move(done)));
}

} // namespace kinora::library
