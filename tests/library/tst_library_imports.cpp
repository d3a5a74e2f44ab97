// Favourites and built-in music tracks becoming assets of a real document: what is stored and
// listed, content the document holds already being reused, refusals that change nothing, and
// the undo of an import.
#include "AssetFixture.h"

#include "document/FavoritesStore.h"
#include "library/LibraryImports.h"
#include "platform/AppPaths.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/FileBytes.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// The upper limit, in milliseconds, for work done in the background. The QTRY macros return as
// soon as their condition holds, so a large value costs time only when a test fails.
constexpr int kImportWait = 60000;

// The extension is optional because a track without one gets a bare UUID as its name, and its case
// is left open because a favourite keeps its own, as in ".MOV".
const QRegularExpression kNewName(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}(\\..*)?$"));

struct ImportAnswer
{
    // Three states: the outer optional is empty while no answer has come, holds an empty inner one
    // when the import was refused, and holds an item when it worked.
    std::optional<std::optional<OrganizerItem>> value;
    int calls = 0;
    // The callback writes through this pointer, so the answer must stay where it is, neither moved
    // nor destroyed, until the callback can no longer run.
    std::function<void(std::optional<OrganizerItem>)> sink()
    {
        return [this](std::optional<OrganizerItem> item) {
            ++calls;
            value = std::move(item);
        };
    }
    bool arrived() const { return value.has_value(); }
    // Dereferences both optionals without a check; call it only after arrived() and the inner
    // value have been verified.
    const OrganizerItem &item() const { return **value; }
};

// What a refused or repeated import must leave alone. The entries compare in order, so a mere
// reshuffle of the manifest counts as a difference, and the change count can reveal an edit that
// ends with the same lists.
struct DocumentState
{
    QList<ProjectDocument::AssetEntry> entries;
    QStringList assetNames;
    int changeCount = 0;
    friend bool operator==(const DocumentState &, const DocumentState &) = default;
};

DocumentState stateOf(const ProjectDocument &document)
{
    // Sorted so that the order in which the container gives its keys cannot make two equal
    // documents differ.
    QStringList names = document.assets().keys();
    names.sort();
    return {document.assetEntries(), names, document.changeCount()};
}

// A missing file and an unreadable one both give empty bytes, so comparing with bytes that are not
// empty also proves that the file is there.
QByteArray bytesOf(const ProjectDocument &document, const QString &name)
{
    const auto found = document.assets().find(name);
    return found == document.assets().end() ? QByteArray() : found->readAll().valueOr(QByteArray());
}

// Null means that no record has the name. The pointer leads into the document's list, so do not
// keep it across an import or an undo.
const ProjectDocument::AssetEntry *entryOf(const ProjectDocument &document, const QString &name)
{
    for (const auto &entry : document.assetEntries())
        if (entry.filename == name)
            return &entry;
    return nullptr;
}

} // namespace

class LibraryImportsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void favoriteBecomesAnAsset();
    void favoriteImportedTwiceIsOneAsset();
    void favoriteOfContentAlreadyThereReusesIt_data();
    void favoriteOfContentAlreadyThereReusesIt();
    void sidecarsHeldOrUnreadableAreLeftOut();
    void unreadableFavoriteChangesNothing();
    void catalogTracks_data();
    void catalogTracks();
    void catalogTrackImportedTwiceIsOneAsset();
    void missingCatalogFileChangesNothing();
    void importUndoesWithTheEditThatFollows();
    void answersOnlyLivingRequesters();
    void copyForAUseThatMayFail_data();
    void copyForAUseThatMayFail();

private:
    QString writeFavoriteFile(const QString &name, const QByteArray &bytes);
    // Writes the file and describes it, but does not register the item with the store: the import
    // works from the item it is handed and the store's folder.
    FavoriteItem favorite(const QString &filename, const QByteArray &bytes,
                          const std::optional<QList<QString>> &sidecars = std::nullopt);

    std::unique_ptr<QTemporaryDir> m_folder;
    // Opened on m_folder's path and declared after it, so at the end the store is destroyed before
    // its folder is deleted.
    std::unique_ptr<FavoritesStore> m_store;
    std::unique_ptr<QTemporaryDir> m_resources;
};

void LibraryImportsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_resources = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid() && m_resources->isValid());
    m_store = std::make_unique<FavoritesStore>(m_folder->path());
    // Bundled files are now looked up in an empty folder, so a test decides for itself which
    // tracks exist. The setting is not held by this object, so cleanup() has to take it back after
    // every test.
    paths::setResourcesDir(m_resources->path());
}

void LibraryImportsTest::cleanup()
{
    paths::setResourcesDir(QString());
}

QString LibraryImportsTest::writeFavoriteFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(m_folder->path()).filePath(name);
    QFile file(path);
    // Stops the whole run, since a favourite without its file would make later failures look like
    // faults of the import.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a favourite's file");
    return path;
}

FavoriteItem LibraryImportsTest::favorite(const QString &filename, const QByteArray &bytes,
                                          const std::optional<QList<QString>> &sidecars)
{
    writeFavoriteFile(filename, bytes);
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = filename;
    item.originalName = QStringLiteral("Kept ") + filename;
    item.mediaType = QStringLiteral("video/quicktime");
    // The hash and the size must fit the bytes just written, because an import compares them with
    // what the project holds to find content that is already there.
    item.contentHash = kinora::testing::sha256Hex(bytes);
    item.byteCount = bytes.size();
    item.addedAt = QDateTime::currentDateTimeUtc();
    item.sidecarFilenames = sidecars;
    return item;
}

void LibraryImportsTest::favoriteBecomesAnAsset()
{
    AssetFixture f;
    writeFavoriteFile(QStringLiteral("S.cursor.json"), "{\"v\":1}");
    writeFavoriteFile(QStringLiteral("S.cursor-7.png"), "png");
    // The sidecar files have to be in the folder before the import, which reads them by the names
    // listed here. The capital extension shows whether the new asset name keeps it as it is.
    FavoriteItem fav = favorite(QStringLiteral("F1.MOV"), QByteArray("the movie"),
                                QList<QString>{QStringLiteral("S.cursor.json"), QStringLiteral("S.cursor-7.png")});
    fav.cursorSrc = QStringLiteral("plinkwave-asset://S.cursor.json");
    const int before = f.document->changeCount();

    ImportAnswer answer;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), answer.sink());
    QVERIFY(answer.arrived()); // its hash is known: nothing to work out
    QVERIFY(answer.value->has_value());
    const OrganizerItem item = answer.item();
    QVERIFY2(kNewName.match(item.filename).hasMatch(), qPrintable(item.filename));
    QVERIFY(item.filename.endsWith(QLatin1String(".MOV"))); // the extension keeps its case
    QCOMPARE(item.originalName, fav.originalName);
    QCOMPARE(item.mediaType, fav.mediaType);
    QCOMPARE(item.cursorSrc, fav.cursorSrc);
    QCOMPARE(item.origin, std::optional<QString>());
    QCOMPARE(item.byteCount, fav.byteCount);
    QCOMPARE(item.kind, OrganizerItem::Kind::video);

    // The sidecars stand before the main file, under their own names.
    QCOMPARE(f.entryNames(), (QStringList{QStringLiteral("S.cursor.json"), QStringLiteral("S.cursor-7.png"),
                                          item.filename}));
    const auto *track = entryOf(*f.document, QStringLiteral("S.cursor.json"));
    QCOMPARE(track->originalName, QStringLiteral("S.cursor.json"));
    // A sidecar's type comes from its extension: the .json one is listed as
    // application/octet-stream, the .png one as image/png. The cursor link stays on the main
    // record only.
    QCOMPARE(track->mediaType, QStringLiteral("application/octet-stream"));
    QCOMPARE(track->cursorSrc, std::optional<QString>());
    QCOMPARE(entryOf(*f.document, QStringLiteral("S.cursor-7.png"))->mediaType, QStringLiteral("image/png"));
    const auto *main = entryOf(*f.document, item.filename);
    QCOMPARE(main->cursorSrc, fav.cursorSrc);
    QCOMPARE(main->origin, std::optional<QString>());
    QVERIFY(main->addedAt.has_value());
    QCOMPARE(bytesOf(*f.document, item.filename), QByteArray("the movie"));
    QCOMPARE(bytesOf(*f.document, QStringLiteral("S.cursor.json")), QByteArray("{\"v\":1}"));
    QVERIFY(f.document->changeCount() > before);
    // The hash that came with the favourite is kept under the new asset's name, so a later import
    // can recognise the content without reading the file again.
    QCOMPARE(f.controller().organizerHashCache().value(item.filename), fav.contentHash);
}

void LibraryImportsTest::favoriteImportedTwiceIsOneAsset()
{
    AssetFixture f;
    writeFavoriteFile(QStringLiteral("S.cursor.json"), "{}");
    const FavoriteItem fav =
        favorite(QStringLiteral("F.mov"), QByteArray("same content"), QList<QString>{QStringLiteral("S.cursor.json")});
    ImportAnswer first;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), first.sink());
    QVERIFY(first.arrived() && first.value->has_value());
    // Taken after the first import, change count included, so the second one may not even touch
    // the document. That also covers the sidecar, which must not be listed twice.
    const DocumentState afterFirst = stateOf(*f.document);

    ImportAnswer second;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), second.sink());
    // Unlike the first answer, this one is waited for, so the test does not depend on whether a
    // match is found at once or later.
    QTRY_VERIFY_WITH_TIMEOUT(second.arrived(), kImportWait);
    QVERIFY(second.value->has_value());
    QCOMPARE(second.item().filename, first.item().filename);
    QCOMPARE(stateOf(*f.document), afterFirst);
}

void LibraryImportsTest::favoriteOfContentAlreadyThereReusesIt_data()
{
    QTest::addColumn<QByteArray>("projectBytes");
    QTest::addColumn<bool>("reused");
    // Both contents are 13 bytes long, as is the favourite's, so the size alone makes each a
    // candidate and the hash has to decide.
    QTest::newRow("same content") << QByteArray("recorded take") << true;
    QTest::newRow("same size, other content") << QByteArray("recorded tale") << false;
}

void LibraryImportsTest::favoriteOfContentAlreadyThereReusesIt()
{
    QFETCH(QByteArray, projectBytes);
    QFETCH(bool, reused);
    AssetFixture f;
    // Imported some other way: the window has not hashed it.
    f.asset(QStringLiteral("OLD.mov"), QStringLiteral("video/quicktime"), projectBytes);
    const DocumentState before = stateOf(*f.document);
    const FavoriteItem fav = favorite(QStringLiteral("F.mov"), QByteArray("recorded take"));

    ImportAnswer answer;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), answer.sink());
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kImportWait);
    QVERIFY(answer.value->has_value());
    // The hash is kept in both cases, which shows that the project's file was really hashed before
    // it was reused or passed over.
    QCOMPARE(f.controller().organizerHashCache().value(QStringLiteral("OLD.mov")), kinora::testing::sha256Hex(projectBytes));
    if (reused) {
        QCOMPARE(answer.item().filename, QStringLiteral("OLD.mov"));
        QCOMPARE(stateOf(*f.document), before);
    } else {
        QVERIFY(answer.item().filename != QStringLiteral("OLD.mov"));
        // Exactly one more record, since this favourite has no sidecars.
        QCOMPARE(f.document->assetEntries().size(), before.entries.size() + 1);
    }
}

void LibraryImportsTest::sidecarsHeldOrUnreadableAreLeftOut()
{
    AssetFixture f;
    f.asset(QStringLiteral("S.cursor.json"), QStringLiteral("application/json"), QByteArray("held"));
    writeFavoriteFile(QStringLiteral("S.cursor.json"), "from favourites");
    writeFavoriteFile(QStringLiteral("S.cursor-1.png"), "png");
    // Not in the folder, and a name that would leave it.
    const FavoriteItem fav = favorite(
        QStringLiteral("F.mov"), QByteArray("movie"),
        QList<QString>{QStringLiteral("S.cursor.json"), QStringLiteral("S.cursor-2.png"), QStringLiteral("S.cursor-1.png"),
                       QStringLiteral("../S.cursor-3.png")});
    ImportAnswer answer;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), answer.sink());
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kImportWait);
    QVERIFY(answer.value->has_value());
    // Of the four sidecars one is new: S.cursor.json is already in the document, S.cursor-2.png is
    // not in the folder, and the last name points outside it. None of these stops the main file
    // from being imported.
    QCOMPARE(f.entryNames(),
             (QStringList{QStringLiteral("S.cursor.json"), QStringLiteral("S.cursor-1.png"), answer.item().filename}));
    // The document's own copy wins over the favourite's file of the same name, so a recording that
    // already uses it keeps its data.
    QCOMPARE(bytesOf(*f.document, QStringLiteral("S.cursor.json")), QByteArray("held"));
}

void LibraryImportsTest::unreadableFavoriteChangesNothing()
{
    AssetFixture f;
    FavoriteItem fav = favorite(QStringLiteral("gone.mov"), QByteArray("movie"));
    // The record stays complete, with hash and size, while its file is gone, so the refusal has to
    // come from reading the file.
    QVERIFY(QFile::remove(QDir(m_folder->path()).filePath(fav.filename)));
    const DocumentState before = stateOf(*f.document);
    ImportAnswer answer;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), answer.sink());
    QVERIFY(answer.arrived());
    QCOMPARE(*answer.value, std::optional<OrganizerItem>());
    QCOMPARE(stateOf(*f.document), before);
    // A refused import must leave no empty step in the undo history either.
    QVERIFY(!f.undo->canUndo());

    // The name climbs out of the favourites folder, so it has to be refused just like a missing
    // file.
    fav.filename = QStringLiteral("../outside.mov");
    ImportAnswer outside;
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(), outside.sink());
    QCOMPARE(*outside.value, std::optional<OrganizerItem>());
    QCOMPARE(stateOf(*f.document), before);
}

void LibraryImportsTest::catalogTracks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("mediaType");
    QTest::newRow("mp3") << "tune.mp3" << "Sunny Tune.mp3" << "audio/mpeg";
    // An extension that is not known still goes into the shown name and falls back to the general
    // media type. With no extension at all, the shown name is just the track's name.
    QTest::newRow("unknown extension") << "tune.xyz" << "Sunny Tune.xyz" << "application/octet-stream";
    QTest::newRow("no extension") << "tune" << "Sunny Tune" << "application/octet-stream";
}

void LibraryImportsTest::catalogTracks()
{
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QFETCH(QString, mediaType);
    AssetFixture f;
    // The resources folder was redirected in init(), so this file takes the place of a bundled
    // track.
    QFile resource(QDir(m_resources->path()).filePath(file));
    QVERIFY(resource.open(QIODevice::WriteOnly));
    resource.write("music bytes");
    resource.close();
    MediaCatalog::Track track;
    track.id = QStringLiteral("sunny");
    track.name = QStringLiteral("Sunny Tune");
    track.filename = file;

    ImportAnswer answer;
    importCatalogTrack(f.controller(), track, &f.controller(), answer.sink());
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kImportWait);
    QVERIFY(answer.value->has_value());
    const OrganizerItem item = answer.item();
    QVERIFY2(kNewName.match(item.filename).hasMatch(), qPrintable(item.filename));
    // Takes what follows the last dot: "tune.mp3" gives "mp3", while "tune" has no dot and gives
    // an empty string, in which case the asset name must have no dot either.
    const QString extension = file.contains(QLatin1Char('.')) ? file.section(QLatin1Char('.'), -1) : QString();
    QCOMPARE(item.filename.contains(QLatin1Char('.')), !extension.isEmpty());
    if (!extension.isEmpty())
        QVERIFY(item.filename.endsWith(QLatin1Char('.') + extension));
    QCOMPARE(item.originalName, shown);
    QCOMPARE(item.mediaType, mediaType);
    QCOMPARE(item.origin, std::optional<QString>(QStringLiteral("catalog")));
    // Audio is expected even where the media type is application/octet-stream, so the kind of a
    // catalogue track cannot rest on the media type alone.
    QCOMPARE(item.kind, OrganizerItem::Kind::audio);
    // "music bytes" is 11 bytes long.
    QCOMPARE(item.byteCount, qint64(11));
    QCOMPARE(entryOf(*f.document, item.filename)->origin, std::optional<QString>(QStringLiteral("catalog")));
    QCOMPARE(bytesOf(*f.document, item.filename), QByteArray("music bytes"));
}

void LibraryImportsTest::catalogTrackImportedTwiceIsOneAsset()
{
    AssetFixture f;
    paths::setResourcesDir(QString()); // the application's own catalogue
    // If the list were empty, value(0) would give a default track instead of failing, so the file
    // name is checked before the track is used.
    const MediaCatalog::Track track = MediaCatalog::load(paths::resourcePath(QStringLiteral("Catalog.json"))).music.value(0);
    QVERIFY(!track.filename.isEmpty());
    ImportAnswer first;
    importCatalogTrack(f.controller(), track, &f.controller(), first.sink());
    QTRY_VERIFY_WITH_TIMEOUT(first.arrived(), kImportWait);
    QVERIFY(first.value->has_value());
    const DocumentState afterFirst = stateOf(*f.document);
    ImportAnswer second;
    importCatalogTrack(f.controller(), track, &f.controller(), second.sink());
    QTRY_VERIFY_WITH_TIMEOUT(second.arrived(), kImportWait);
    QVERIFY(second.value->has_value());
    QCOMPARE(second.item().filename, first.item().filename);
    // The reused item must be reported as audio too, and not only the one made by the first
    // import.
    QCOMPARE(second.item().kind, OrganizerItem::Kind::audio);
    QCOMPARE(stateOf(*f.document), afterFirst);
}

void LibraryImportsTest::missingCatalogFileChangesNothing()
{
    AssetFixture f;
    const DocumentState before = stateOf(*f.document);
    MediaCatalog::Track track;
    track.name = QStringLiteral("Nowhere");
    // One file that does not exist and one name that leads out of the resources folder. Both are
    // answered within the call, so nothing is waited for.
    for (const QString &file : {QStringLiteral("missing.m4a"), QStringLiteral("../Catalog.json")}) {
        track.filename = file;
        ImportAnswer answer;
        importCatalogTrack(f.controller(), track, &f.controller(), answer.sink());
        QVERIFY(answer.arrived());
        QCOMPARE(*answer.value, std::optional<OrganizerItem>());
    }
    QCOMPARE(stateOf(*f.document), before);
}

void LibraryImportsTest::importUndoesWithTheEditThatFollows()
{
    AssetFixture f;
    writeFavoriteFile(QStringLiteral("S.cursor.json"), "{}");
    const FavoriteItem fav =
        favorite(QStringLiteral("F.mov"), QByteArray("movie"), QList<QString>{QStringLiteral("S.cursor.json")});
    const QStringList before = f.entryNames();
    ImportAnswer answer;
    // The edit is registered inside the callback, while the import's own undo group is still open.
    // That is what joins the two into one step with the edit's name.
    addFavoriteToProject(f.controller(), fav, *m_store, &f.controller(),
                         [&](std::optional<OrganizerItem> item) {
                             answer.sink()(item);
                             // The caller's edit in the same event names the step.
                             f.undo->registerUndo(&f.controller(), QStringLiteral("Add Music"), [] {});
                         });
    QVERIFY(answer.value->has_value());
    const QStringList imported = f.entryNames();
    // Two new records: the sidecar and the main file.
    QCOMPARE(imported.size(), before.size() + 2);
    // One step once the event's group closes.
    QTRY_COMPARE_WITH_TIMEOUT(f.undo->undoCount(), 1, kImportWait);
    QCOMPARE(f.undo->undoActionName(), QStringLiteral("Add Music"));

    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), before);
    QCOMPARE(f.undo->redoActionName(), QStringLiteral("Add Music"));
    QVERIFY(f.undo->redo());
    QCOMPARE(f.entryNames(), imported);
    // The redo has to bring back a record whose file can still be read, and not just its name in
    // the list.
    QCOMPARE(bytesOf(*f.document, answer.item().filename), QByteArray("movie"));
    // A second undo shows that the redo registered its own way back.
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), before);
}

void LibraryImportsTest::answersOnlyLivingRequesters()
{
    AssetFixture f;
    // Same size and content as the favourite but not hashed yet, so the answer has to wait for
    // background work and the requester can be destroyed in between.
    f.asset(QStringLiteral("OLD.mov"), QStringLiteral("video/quicktime"), QByteArray("recorded take"));
    const FavoriteItem fav = favorite(QStringLiteral("F.mov"), QByteArray("recorded take"));
    auto row = std::make_unique<QObject>();
    ImportAnswer answer;
    addFavoriteToProject(f.controller(), fav, *m_store, row.get(), answer.sink());
    // Destroyed after the request and before the event loop runs again, so no answer can have been
    // delivered from that loop yet.
    row.reset();
    // The hashing still ends and is kept by the window.
    QTRY_VERIFY_WITH_TIMEOUT(f.controller().organizerHashCache().contains(QStringLiteral("OLD.mov")), kImportWait);
    // Gives an answer that might still be queued the chance to arrive; without it a count of zero
    // would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(answer.calls, 0);
}

void LibraryImportsTest::copyForAUseThatMayFail_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("kept") << "kept";
    QTest::newRow("discarded") << "discarded";
    QTest::newRow("asker gone before the answer") << "asker gone";
}

// A copy made for a drop: listed at once, undoable only once kept, and gone without a trace
// when discarded or when nobody takes the answer.
void LibraryImportsTest::copyForAUseThatMayFail()
{
    QFETCH(QString, outcome);
    AssetFixture f;
    // Of the favourite's size and not hashed yet: the answer waits for the hashing.
    f.asset(QStringLiteral("OLD.mov"), QStringLiteral("video/quicktime"), QByteArray("other"));
    writeFavoriteFile(QStringLiteral("S.cursor.json"), "{}");
    const FavoriteItem fav =
        favorite(QStringLiteral("F.mov"), QByteArray("movie"), QList<QString>{QStringLiteral("S.cursor.json")});
    const QStringList before = f.entryNames();
    auto asker = std::make_unique<QObject>();
    // Filled by the callback through a reference. Its keep() or discard() then settles whether the
    // copied records become part of the undo history or leave the document.
    std::optional<FavoriteCopy> copy;
    int calls = 0;
    copyFavoriteIntoProject(f.controller(), fav, *m_store, asker.get(), [&](std::optional<FavoriteCopy> answer) {
        ++calls;
        copy = std::move(answer);
    });
    // The asker goes away while the hashing runs. Nobody is then left to keep or discard the copy,
    // so the document must end with the records it had before.
    if (outcome == QLatin1String("asker gone")) {
        asker.reset();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller().organizerHashCache().contains(QStringLiteral("OLD.mov")), kImportWait);
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        QCOMPARE(f.entryNames(), before);
        QCOMPARE(f.undo->undoCount(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kImportWait);
    QVERIFY(copy.has_value());
    // "other" and "movie" are both 5 bytes long but hash differently, so nothing is reused and a
    // new asset has to be made.
    QVERIFY(copy->isNew());
    const QStringList imported = f.entryNames();
    const QStringList added{QStringLiteral("S.cursor.json"), copy->item().filename};
    // The new records go at the end, the sidecar before the main file.
    QCOMPARE(imported, before + added);
    QCOMPARE(bytesOf(*f.document, copy->item().filename), QByteArray("movie"));
    QCoreApplication::processEvents();
    QCOMPARE(f.undo->undoCount(), 0); // nothing to undo until the use is made

    if (outcome == QLatin1String("discarded")) {
        // Takes both records out again, sidecar included. The events are then processed so that a
        // step closing late would still show in the undo count.
        copy->discard(f.controller());
        QCoreApplication::processEvents();
        QCOMPARE(f.entryNames(), before);
        QCOMPARE(f.undo->undoCount(), 0);
        return;
    }
    // The use's edit and the copy: one step under the edit's name.
    f.undo->registerUndo(&f.controller(), QStringLiteral("Add Media"), [] {});
    // Called in the same event as the edit registered above, so both fall into one group. The undo
    // then takes back the copied records along with the edit, and the redo returns both.
    copy->keep(f.controller());
    QTRY_COMPARE_WITH_TIMEOUT(f.undo->undoCount(), 1, kImportWait);
    QCOMPARE(f.undo->undoActionName(), QStringLiteral("Add Media"));
    QVERIFY(f.undo->undo());
    QCOMPARE(f.entryNames(), before);
    QVERIFY(f.undo->redo());
    QCOMPARE(f.entryNames(), imported);
    QCOMPARE(bytesOf(*f.document, copy->item().filename), QByteArray("movie"));
}

KINORA_TEST_MAIN(LibraryImportsTest)
#include "tst_library_imports.moc"
