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
    std::optional<OrganizerItem::Kind> kind;
};

// Hashes worked out off the main thread: the source's (when unknown) and those of listed
// assets of the same size that the window has not hashed yet.
struct Hashes
{
    std::optional<QString> source;
    QHash<QString, QString> assets;
};

using Done = std::function<void(std::optional<OrganizerItem>)>;

AssetEntry withName(AssetEntry entry, const QString &filename)
{
    entry.filename = filename;
    entry.addedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

void reinsertEntries(ProjectController &controller, const QList<AssetEntry> &entries);

// Takes the entries out again; the bytes stay, so redo can list them once more.
void removeEntries(ProjectController &controller, const QList<AssetEntry> &entries)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return;
    QSet<QString> names;
    for (const AssetEntry &entry : entries)
        names.insert(entry.filename);
    document->removeAssetEntries(names);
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
        if (document->assets().contains(entry.filename) && document->appendAssetEntry(entry))
            listed.append(entry);
    }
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

// On the main thread once every hash needed is known.
void commit(ProjectController &controller, const Source &source, const QHash<QString, AssetBytes> &hashed,
            const Hashes &hashes, const Done &answer)
{
    ProjectDocument *document = controller.document();
    if (!document)
        return answer(std::nullopt);
    for (auto it = hashes.assets.constBegin(); it != hashes.assets.constEnd(); ++it) {
        const auto now = document->assets().constFind(it.key());
        if (now != document->assets().constEnd() && now->sharesStorageWith(hashed.value(it.key())))
            controller.organizerHashCache().insert(it.key(), it.value());
    }
    const std::optional<QString> hash = source.hash ? source.hash : hashes.source;
    if (!hash)
        return answer(std::nullopt);

    for (const OrganizerItem &item : organizerItems(*document)) {
        if (controller.organizerHashCache().value(item.filename) == *hash
            && document->assets().contains(item.filename))
            return answer(finished(*document, item.filename, source));
    }

    QList<AssetEntry> added;
    for (const StoredFile &sidecar : source.sidecars) {
        const bool listed = std::any_of(document->assetEntries().begin(), document->assetEntries().end(),
                                        [&](const AssetEntry &e) { return e.filename == sidecar.entry.filename; });
        if (listed)
            continue;
        const AssetEntry entry = withName(sidecar.entry, sidecar.entry.filename);
        if (document->addAsset(entry, sidecar.bytes))
            added.append(entry);
    }
    const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString filename = source.extension.isEmpty() ? stem : stem + QLatin1Char('.') + source.extension;
    const AssetEntry entry = withName(source.entry, filename);
    if (!document->addAsset(entry, source.bytes)) {
        // An extension that cannot be part of a file name: nothing of this import stays.
        if (!added.isEmpty()) {
            QSet<QString> names;
            for (const AssetEntry &e : added)
                names.insert(e.filename);
            document->removeAssetEntries(names);
        }
        return answer(std::nullopt);
    }
    added.append(entry);
    controller.organizerHashCache().insert(filename, *hash);
    if (UndoManager *undo = controller.undoManager())
        undo->registerUndo(&controller, QString(), [guard = QPointer<ProjectController>(&controller), added] {
            if (guard)
                removeEntries(*guard, added);
        });
    answer(finished(*document, filename, source));
}

void importSource(ProjectController &controller, Source source, QObject *requester, Done done)
{
    QPointer<QObject> guard(requester);
    const Done answer = [guard, done = std::move(done)](std::optional<OrganizerItem> item) {
        if (guard)
            done(std::move(item));
    };
    const ProjectDocument *document = controller.document();
    if (!document)
        return answer(std::nullopt);

    // Only an asset of exactly the same size can hold the same content.
    QHash<QString, AssetBytes> unhashed;
    for (const OrganizerItem &item : organizerItems(*document)) {
        const auto bytes = document->assets().constFind(item.filename);
        if (bytes != document->assets().constEnd() && bytes->size() == source.bytes.size()
            && !controller.organizerHashCache().contains(item.filename))
            unhashed.insert(item.filename, *bytes);
    }
    if (source.hash && unhashed.isEmpty())
        return commit(controller, source, {}, {}, answer);

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto *watcher = new QFutureWatcher<Hashes>(&controller);
    QObject::connect(watcher, &QObject::destroyed, [stop] { stop->store(true); });
    QPointer<ProjectController> owner(&controller);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &controller,
                     [watcher, owner, source, unhashed, answer] {
                         watcher->deleteLater();
                         if (owner)
                             commit(*owner, source, unhashed, watcher->result(), answer);
                     });
    const std::optional<AssetBytes> sourceBytes = source.hash ? std::nullopt : std::optional(source.bytes);
    watcher->setFuture(QtConcurrent::run([stop, sourceBytes, unhashed] {
        Hashes hashes;
        if (sourceBytes)
            hashes.source = contentHashOf(*sourceBytes, *stop);
        for (auto it = unhashed.constBegin(); it != unhashed.constEnd(); ++it) {
            if (const auto hash = contentHashOf(it.value(), *stop))
                hashes.assets.insert(it.key(), *hash);
        }
        return hashes;
    }));
}

} // namespace

void addFavoriteToProject(ProjectController &controller, const FavoriteItem &favorite, const FavoritesStore &store,
                          QObject *requester, std::function<void(std::optional<OrganizerItem>)> done)
{
    const QDir folder(store.directory());
    const auto read = [&folder](const QString &name) -> std::optional<AssetBytes> {
        if (!files::isSingleFileName(name))
            return std::nullopt;
        auto bytes = AssetBytes::fromFile(folder.filePath(name));
        return bytes ? std::optional(*bytes) : std::nullopt;
    };
    const std::optional<AssetBytes> main = controller.document() ? read(favorite.filename) : std::nullopt;
    if (!main) {
        if (requester)
            done(std::nullopt);
        return;
    }
    Source source;
    source.bytes = *main;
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
    importSource(controller, std::move(source), requester, std::move(done));
}

void importCatalogTrack(ProjectController &controller, const MediaCatalog::Track &track, QObject *requester,
                        std::function<void(std::optional<OrganizerItem>)> done)
{
    const std::optional<QString> path = MediaCatalog::resourceFilePath(track.filename);
    // The application's own resources may be installed as links.
    const QString target = path ? QFileInfo(*path).canonicalFilePath() : QString();
    auto bytes = target.isEmpty() || !controller.document() ? Result<AssetBytes, QString>(Err(QString()))
                                                            : AssetBytes::fromFile(target);
    if (!bytes) {
        if (requester)
            done(std::nullopt);
        return;
    }
    Source source;
    source.bytes = *bytes;
    source.extension = pathExtension(track.filename);
    source.entry.originalName =
        source.extension.isEmpty() ? track.name : track.name + QLatin1Char('.') + source.extension;
    source.entry.mediaType = mimeTypeForPathExtension(source.extension);
    source.entry.origin = QStringLiteral("catalog");
    source.kind = OrganizerItem::Kind::audio;
    importSource(controller, std::move(source), requester, std::move(done));
}

} // namespace kinora::library
