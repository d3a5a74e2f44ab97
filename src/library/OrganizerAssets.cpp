/*
 * Produces content hashes, thumbnails and favourites for organizer items, with the heavy reading
 * and decoding on the thread pool. A request is answered from the controller's cache where
 * possible; otherwise the bytes are looked up on the calling thread, a worker processes them, and
 * a future watcher brings the result back to be cached and passed on. Saving a favourite chains
 * two such steps: the hash decides between an existing favourite and a new one, then the files are
 * written before the store lists it. Callbacks can therefore run before the request returns or
 * long after.
 */
#include "library/OrganizerAssets.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/MimeTypes.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/OrganizerPictures.h"
#include "media/ScreenFrameExtractor.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFutureWatcher>
#include <QIODevice>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace kinora::library {
namespace {

// 1 << 20 is 1,048,576 bytes, which is also the most that is read between two looks at the stop
// flag.
constexpr qint64 kHashChunk = qint64(1) << 20;

// Runs `work` on the thread pool and hands its value to `deliver` on the main thread, only
// while `owner` lives; once the owner is gone `work` sees its stop flag set.
template <typename T>
void runOwnedBy(QObject &owner, std::function<T(const std::atomic<bool> &stop)> work, std::function<void(T)> deliver)
{
    // Shared, because the worker can outlast the watcher that sets the flag and the watcher can
    // outlast the worker.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto *watcher = new QFutureWatcher<T>(&owner);
    // The watcher is a child of the owner, so it is destroyed with it and the work is told to
    // stop. After a normal finish this fires as well, when no work is left to stop.
    QObject::connect(watcher, &QObject::destroyed, [stop] { stop->store(true); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, &owner,
                     [watcher, deliver = std::move(deliver)] {
                         watcher->deleteLater();
                         deliver(watcher->result());
                     });
    // Started after the connections are made, so that even work that ends at once is delivered.
    watcher->setFuture(QtConcurrent::run([stop, work = std::move(work)] { return work(*stop); }));
}

// Whether the document still holds these very bytes under the name, or nothing at all under
// it (a result for a deleted asset is kept where no item asks for it).
bool stillHolds(const ProjectController &controller, const QString &filename, const AssetBytes &bytes)
{
    const std::optional<AssetBytes> now = assetBytes(controller, filename);
    return !now || now->sharesStorageWith(bytes);
}

// The first frame of an extracted set; none for a key that could name a file elsewhere.
std::optional<QString> firstFramePath(const ScreenContent &content)
{
    if (!content.framesKey || !media::FrameCache::isPlainKey(*content.framesKey))
        return std::nullopt;
    return media::ScreenFrameExtractor::defaultCache().path(
        media::FrameCache::frameFileName(*content.framesKey, 0));
}

QString favoriteFileName(const QUuid &id, const QString &assetFileName)
{
    const QString extension = pathExtension(assetFileName).toLower();
    // An asset named Clip.MOV gives the UUID in capitals followed by .mov; one without an
    // extension gives the bare UUID, with no trailing dot.
    const QString stem = id.toString(QUuid::WithoutBraces).toUpper();
    return extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
}

} // namespace

std::optional<QString> contentHashOf(const AssetBytes &bytes, const std::atomic<bool> &stop)
{
    const std::unique_ptr<QIODevice> device = bytes.openDevice();
    if (!device || !device->isOpen())
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The buffer can stay uninitialised because only the n bytes just read are hashed.
    QByteArray chunk(kHashChunk, Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        // Relaxed order is enough: the flag carries no other data, and seeing it late costs only
        // one more chunk.
        if (stop.load(std::memory_order_relaxed))
            return std::nullopt;
        const qint64 n = device->read(chunk.data(), chunk.size());
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        total += n;
    }
    // A device that ends early would otherwise yield the hash of a part. For 3,000,000 bytes the
    // reads can be 1,048,576, 1,048,576 and 902,848, then 0, and the total matches.
    if (total != bytes.size())
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

void contentHash(ProjectController &controller, const QString &filename, QObject *requester,
                 std::function<void(std::optional<QString>)> done)
{
    const auto cached = controller.organizerHashCache().constFind(filename);
    // A cached hash is handed over before this function returns, so callers must be ready for
    // `done` to run inside their own call. The same holds when the asset has no bytes.
    if (cached != controller.organizerHashCache().constEnd())
        return done(*cached);
    const std::optional<AssetBytes> bytes = assetBytes(controller, filename);
    if (!bytes)
        return done(std::nullopt);

    // Guards the later answer: once the requester is gone, `done` is not called. A null requester
    // looks the same, so it gets no answer from the background path.
    QPointer<QObject> guard(requester);
    QPointer<ProjectController> owner(&controller);
    // The controller owns the work, not the requester, so a view that closes early still leaves
    // its hash in the cache. If the controller goes, nothing is delivered.
    runOwnedBy<std::optional<QString>>(
        controller, [bytes = *bytes](const std::atomic<bool> &stop) { return contentHashOf(bytes, stop); },
        [owner, guard, filename, bytes = *bytes, done = std::move(done)](std::optional<QString> hash) {
            // The cache is keyed by file name alone, so a hash of bytes replaced in the meantime
            // must not enter it. The requester still receives it. A failure is not cached, and a
            // later request tries again.
            if (hash && owner && stillHolds(*owner, filename, bytes))
                owner->organizerHashCache().insert(filename, *hash);
            if (guard)
                done(hash);
        });
}

void organizerThumbnail(ProjectController &controller, const OrganizerItem &item, QObject *requester,
                        std::function<void(std::optional<QImage>)> done)
{
    const auto cached = controller.organizerThumbCache().constFind(item.filename);
    if (cached != controller.organizerThumbCache().constEnd())
        return done(*cached);
    if (item.kind != OrganizerItem::Kind::image && item.kind != OrganizerItem::Kind::video)
        return done(std::nullopt);

    // May be empty for a video, whose extracted first frame can do without the asset's bytes; an
    // image needs them.
    const std::optional<AssetBytes> bytes = assetBytes(controller, item.filename);
    std::function<std::optional<QImage>(const std::atomic<bool> &)> work;
    if (item.kind == OrganizerItem::Kind::image) {
        if (!bytes)
            return done(std::nullopt);
        work = [bytes = *bytes](const std::atomic<bool> &) -> std::optional<QImage> {
            const auto data = bytes.readAll();
            return data ? makeThumbnail(*data) : std::nullopt;
        };
    } else {
        std::optional<QString> framePath;
        // The project is read here, on the calling thread; the worker gets only the resulting path
        // and other copied values.
        if (const auto content = screenContentForAsset(controller.project(), item.filename))
            framePath = firstFramePath(*content);
        if (!framePath && !bytes)
            return done(std::nullopt);
        const QString extension = pathExtension(item.filename);
        work = [framePath, bytes, extension](const std::atomic<bool> &stop) -> std::optional<QImage> {
            // The extracted first frame is a small file; decoding the video is the fallback.
            if (framePath) {
                if (auto frame = loadFrameImage(*framePath))
                    return frame;
            }
            // Checked again before the fallback, so that a closing window does not start decoding
            // a video.
            if (!bytes || stop.load())
                return std::nullopt;
            return makeVideoPoster(*bytes, extension);
        };
    }

    QPointer<QObject> guard(requester);
    QPointer<ProjectController> owner(&controller);
    runOwnedBy<std::optional<QImage>>(
        controller, std::move(work),
        [owner, guard, filename = item.filename, bytes, done = std::move(done)](std::optional<QImage> image) {
            // Without bytes the picture came from the extracted frame and there is nothing to
            // compare, so it is cached as it is.
            if (image && owner && (!bytes || stillHolds(*owner, filename, *bytes)))
                owner->organizerThumbCache().insert(filename, *image);
            if (guard)
                done(image);
        });
}

void saveItemToFavorites(ProjectController &controller, const OrganizerItem &item, FavoritesStore &store,
                         QObject *requester, std::function<void(std::optional<FavoriteItem>)> done)
{
    QPointer<QObject> guard(requester);
    QPointer<ProjectController> owner(&controller);
    QPointer<FavoritesStore> favorites(&store);
    // Every outcome after the hash goes through this, so a vanished requester loses the answer but
    // does not stop the save.
    const auto answer = [guard, done](std::optional<FavoriteItem> favorite) {
        if (guard)
            done(std::move(favorite));
    };
    // The controller is passed as the requester here: with the caller's object, closing the view
    // during hashing would silently abandon the save.
    contentHash(controller, item.filename, &controller, [owner, favorites, item, answer](std::optional<QString> hash) {
        if (!hash || !owner || !favorites)
            return answer(std::nullopt);
        // Looked up after the hash is known, since the asset may have been removed while it was
        // computed.
        const std::optional<AssetBytes> bytes = assetBytes(*owner, item.filename);
        if (!bytes)
            return answer(std::nullopt);
        QList<FavoritesStore::NamedFile> sidecars;
        QList<QString> sidecarNamesWritten;
        if (item.cursorSrc) {
            for (const QString &name : sidecarNames(*owner->document(), *item.cursorSrc)) {
                // A sidecar whose bytes are not found is skipped and its name not recorded, so the
                // favourite does not list a file that was never handed over for writing.
                if (const std::optional<AssetBytes> sidecar = assetBytes(*owner, name)) {
                    sidecars.append({name, *sidecar});
                    sidecarNamesWritten.append(name);
                }
            }
        }
        // The same content under another name counts as the same favourite: the existing one is
        // returned and nothing is written.
        if (const std::optional<FavoriteItem> existing = favorites->itemWithContentHash(*hash))
            return answer(existing);

        FavoriteItem favorite;
        favorite.id = QUuid::createUuid();
        // Built from the id just made, so two saves of one asset write to different files.
        favorite.filename = favoriteFileName(favorite.id, item.filename);
        favorite.originalName = item.originalName;
        favorite.mediaType = item.mediaType;
        favorite.contentHash = *hash;
        favorite.byteCount = bytes->size();
        favorite.cursorSrc = item.cursorSrc;
        if (!sidecarNamesWritten.isEmpty())
            favorite.sidecarFilenames = sidecarNamesWritten;

        // The store outlives the window, so the favourite is listed even when the window
        // closes while its files are written.
        auto *watcher = new QFutureWatcher<bool>(favorites.data());
        QObject::connect(watcher, &QFutureWatcherBase::finished, favorites.data(),
                         [watcher, favorites, favorite, answer]() mutable {
                             watcher->deleteLater();
                             // If the files could not be written, the store's list and index stay
                             // as they were.
                             if (!watcher->result())
                                 return answer(std::nullopt);
                             // A save of the same content that overlapped this one listed it first.
                             if (const auto listed = favorites->itemWithContentHash(favorite.contentHash)) {
                                 // The name comes from this save's own UUID, so the removal cannot
                                 // hit the listed favourite's file.
                                 QFile::remove(favorites->directory() + QLatin1Char('/') + favorite.filename);
                                 return answer(listed);
                             }
                             favorite.addedAt = QDateTime::currentDateTimeUtc();
                             // The list and its index change only after the files were written, so
                             // an entry does not appear ahead of its content.
                             favorites->setItems(favorites->items() + QList<FavoriteItem>{favorite});
                             favorites->saveIndex();
                             answer(favorite);
                         });
        watcher->setFuture(
            FavoritesStore::writeFilesInBackground(*bytes, favorite.filename, sidecars, favorites->directory()));
    });
}

} // namespace kinora::library
