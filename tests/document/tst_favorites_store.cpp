/*
 * Runs FavoritesStore against real files in a temporary folder: loading and saving its index,
 * renaming, removing, and copying asset bytes directly or in the background. Tests of loading
 * write raw JSON built by record(), so they can drop a key or choose a value, while tests of the
 * list in memory start from sampleItem(). After driving the store, most tests check both its items
 * and the bytes on disk, and a second store opened on the same folder plays the part of a restart.
 * An expected warning has to be registered with QTest::ignoreMessage before the call that logs it.
 */
#include "document/FavoritesStore.h"
#include "model/TextForms.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

const QString kId1 = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const QString kId2 = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
const QString kId3 = QStringLiteral("6FA459EA-EE8A-3CA4-894E-DB77E160355E");

// Leaves out the optional cursorSrc and sidecarFilenames, which tests insert when they need them.
// The content hash follows from the file name: "K.mov" gets "hash-K.mov", which a later lookup
// relies on.
QJsonObject record(const QString &id, const QString &filename, const QString &mediaType = QStringLiteral("video/mp4"))
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("originalName"), QStringLiteral("Demo ") + filename},
        {QStringLiteral("mediaType"), mediaType},
        {QStringLiteral("contentHash"), QStringLiteral("hash-") + filename},
        {QStringLiteral("byteCount"), 5'000'000'000.0},
        {QStringLiteral("addedAt"), QStringLiteral("2026-12-13T07:22:33Z")},
    };
}

// A file that cannot be opened reads as empty, so comparing it with expected content fails the
// test at that comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held; its folder must already exist. A failed check here marks the
// test as failed but returns only from this helper, so the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Each call makes a new id, even for the same file name. A test that renames or compares an item
// must therefore keep the one it handed to the store.
FavoriteItem sampleItem(const QString &filename)
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = filename;
    item.originalName = QStringLiteral("Sample");
    item.mediaType = QStringLiteral("video/mp4");
    item.contentHash = QStringLiteral("hash-") + filename;
    item.byteCount = 42;
    // UTC and whole seconds, which the round trip test expects in the index as
    // "2026-12-13T07:00:00Z".
    item.addedAt = QDateTime(QDate(2026, 12, 13), QTime(7, 0), Qt::UTC);
    return item;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. It calls initTestCase() once, and
// init() and cleanup() around each test and each row of a data-driven one, so no test sees files
// left by another. A slot ending in _data supplies the rows for the slot of the same name.
class TestFavoritesStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultFolderIsUnderApplicationData();
    void missingIndexGivesEmptyListAndCreatesFolder();
    void saveAndReloadRoundTrip();
    void mediaTypesAreRepairedOnLoadOnly();
    void oneBadRecordKeepsTheOthers();
    void recordsWithUnsafeNamesAreSkipped_data();
    void recordsWithUnsafeNamesAreSkipped();
    void recordingsKeepTheirCursorReference();
    void damagedIndexIsKeptAside();
    void settingAnEqualListDoesNotNotify();
    void lookupByContentHash();
    void rename_data();
    void rename();
    void removeDeletesFilesAndSaves();
    void removeNeverDeletesOutsideTheFolder();
    void writeFilesStopsAtTheFirstFailure();
    void writeFilesRefusesNamesThatLeaveTheFolder();
    void writeFilesInBackground();
    void writeFilesOutlivesTheAssetsFile();

private:
    QString indexPath() const { return m_dir->filePath(QStringLiteral("favorites.json")); }
    // Call this before constructing the store under test, because the tests expect the constructor
    // to read the index.
    void writeIndex(const QJsonArray &records)
    {
        writeFile(indexPath(), QJsonDocument(records).toJson());
    }

    std::unique_ptr<QTemporaryDir> m_root; // holds the store folder and a sibling "outside" file
    // Holds only a path into m_root; the folder itself lives as long as m_root does.
    std::unique_ptr<QDir> m_dir;
};

void TestFavoritesStore::initTestCase()
{
    // Makes QStandardPaths answer with test locations instead of the user's own. It has to be set
    // before a test asks for the default folder.
    QStandardPaths::setTestModeEnabled(true);
}

void TestFavoritesStore::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir(m_root->path()).mkdir(QStringLiteral("Favorites")));
    m_dir = std::make_unique<QDir>(m_root->filePath(QStringLiteral("Favorites")));
    // Seen from the store folder, "../outside.txt" names this file. Tests that use such a name
    // read it again to show that it was neither changed nor deleted.
    writeFile(m_root->filePath(QStringLiteral("outside.txt")), "keep me");
}

void TestFavoritesStore::cleanup()
{
    m_dir.reset();
    // Destroying the QTemporaryDir deletes the folder and everything the test left in it.
    m_root.reset();
}

void TestFavoritesStore::defaultFolderIsUnderApplicationData()
{
    QCOMPARE(FavoritesStore::defaultDirectory(), paths::appSupportDir() + QStringLiteral("/Favorites"));
    QVERIFY(FavoritesStore::defaultDirectory().contains(QStringLiteral("com.plinkwave.kinora")));
}

void TestFavoritesStore::missingIndexGivesEmptyListAndCreatesFolder()
{
    // Neither "deeper" nor the folder inside it exists yet, so the store has to create the parent
    // as well.
    const QString folder = m_root->filePath(QStringLiteral("deeper/Favorites"));
    FavoritesStore store(folder);
    QVERIFY(store.items().isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(store.directory(), folder);
    // Opening a store creates the folder but no index; that appears with the first save.
    QVERIFY(!QFile::exists(folder + QStringLiteral("/favorites.json")));
}

void TestFavoritesStore::saveAndReloadRoundTrip()
{
    FavoriteItem recording = sampleItem(QStringLiteral("A.mov"));
    recording.byteCount = 5'000'000'000; // beyond 32 bits
    recording.cursorSrc = QStringLiteral("plinkwave-asset://K.cursor.json");
    recording.sidecarFilenames = QList<QString>{QStringLiteral("K.cursor.json"), QStringLiteral("K.cursor-1.png")};
    const FavoriteItem picture = sampleItem(QStringLiteral("B.png"));
    {
        // The first store is gone before the file is read and the second store opens, so the two
        // share nothing but the disk.
        FavoritesStore store(m_dir->path());
        store.setItems({recording, picture});
        store.saveIndex();
    }
    const QByteArray text = readAll(indexPath());
    // Pretty-printed, sorted keys, upper-case ids, ISO-8601 dates, optional keys only when present.
    QVERIFY(text.contains('\n'));
    // Stands for the sorted key order. If addedAt were missing, indexOf would give -1 and this
    // check would still pass, but the next one would fail.
    QVERIFY(text.indexOf("\"addedAt\"") < text.indexOf("\"byteCount\""));
    QVERIFY(text.contains("\"addedAt\": \"2026-12-13T07:00:00Z\""));
    QVERIFY(text.contains(text::uuidText(recording.id).toUtf8()));
    // The size must be written with all its digits, not in a form with an exponent.
    QVERIFY(text.contains("5000000000"));
    const QJsonArray records = QJsonDocument::fromJson(text).array();
    QCOMPARE(records.size(), 2);
    // The picture has no cursor data, and its keys must be absent, not present with a null value.
    QVERIFY(!records[1].toObject().contains(QStringLiteral("cursorSrc")));
    QVERIFY(!records[1].toObject().contains(QStringLiteral("sidecarFilenames")));

    FavoritesStore reloaded(m_dir->path());
    QCOMPARE(reloaded.items(), (QList<FavoriteItem>{recording, picture}));
}

void TestFavoritesStore::mediaTypesAreRepairedOnLoadOnly()
{
    // One record for each case: a generic type is replaced from the extension, whatever its case
    // (clip.MOV becomes video/quicktime); an extension that gives no type leaves the generic one;
    // a specific type stays even where the extension disagrees (x.png remains image/jpeg).
    writeIndex({record(kId1, QStringLiteral("clip.MOV"), QStringLiteral("application/octet-stream")),
                record(kId2, QStringLiteral("notes.xyz"), QStringLiteral("application/octet-stream")),
                record(kId3, QStringLiteral("x.png"), QStringLiteral("image/jpeg"))});
    const QByteArray before = readAll(indexPath());

    FavoritesStore store(m_dir->path());
    QCOMPARE(store.items().size(), 3);
    QCOMPARE(store.items()[0].mediaType, QStringLiteral("video/quicktime"));
    QCOMPARE(store.items()[1].mediaType, QStringLiteral("application/octet-stream"));
    QCOMPARE(store.items()[2].mediaType, QStringLiteral("image/jpeg"));
    QCOMPARE(readAll(indexPath()), before); // not saved until something saves

    store.saveIndex();
    QVERIFY(readAll(indexPath()).contains("video/quicktime"));
}

void TestFavoritesStore::oneBadRecordKeepsTheOthers()
{
    QJsonObject broken = record(kId2, QStringLiteral("b.mov"));
    broken.remove(QStringLiteral("byteCount"));
    QJsonObject noSidecars = record(kId3, QStringLiteral("c.mov"));
    writeIndex({record(kId1, QStringLiteral("a.mov")), broken, noSidecars});

    // Records are counted from 0, so the broken one, second in the file, is number 1. The test
    // also fails if this warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("index record 1 skipped: byteCount: missing required key"));
    FavoritesStore store(m_dir->path());
    QCOMPARE(store.items().size(), 2);
    QCOMPARE(store.items()[0].filename, QStringLiteral("a.mov"));
    QCOMPARE(store.items()[1].filename, QStringLiteral("c.mov"));
    QVERIFY(!store.items()[1].sidecarFilenames);

    // A save keeps the unreadable record rather than dropping it from the index.
    store.rename(store.items()[0].id, QStringLiteral("Renamed"));
    const QJsonArray saved = QJsonDocument::fromJson(readAll(indexPath())).array();
    QCOMPARE(saved.size(), 3);
    QCOMPARE(saved[0].toObject().value(QStringLiteral("originalName")).toString(), QStringLiteral("Renamed"));
    // The kept record is written after the readable ones: a, broken, c becomes a, c, broken.
    QCOMPARE(saved[2].toObject(), broken);

    // Having moved to the end, the same record is now reported as number 2.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("index record 2 skipped"));
    FavoritesStore reloaded(m_dir->path());
    QCOMPARE(reloaded.items(), store.items());
}

// Each row spoils one key of an otherwise good record.
void TestFavoritesStore::recordsWithUnsafeNamesAreSkipped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");

    QTest::newRow("file in the parent folder") << "filename" << QJsonValue(QStringLiteral("../outside.txt"));
    QTest::newRow("absolute file") << "filename" << QJsonValue(QStringLiteral("/etc/passwd"));
    QTest::newRow("empty file name") << "filename" << QJsonValue(QString());
    QTest::newRow("dot dot") << "filename" << QJsonValue(QStringLiteral(".."));
    // One bad sidecar name is enough to skip the whole record, although "ok.png" beside it is
    // fine.
    QTest::newRow("sidecar in the parent folder")
        << "sidecarFilenames" << QJsonValue(QJsonArray{QStringLiteral("ok.png"), QStringLiteral("../outside.txt")});
}

void TestFavoritesStore::recordsWithUnsafeNamesAreSkipped()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject unsafe = record(kId2, QStringLiteral("b.mov"));
    // Replaces the file name, or adds the sidecar list that record() leaves out.
    unsafe.insert(key, value);
    writeIndex({record(kId1, QStringLiteral("a.mov")), unsafe});

    // One pattern serves all rows; the reason given mentions a path, a folder or an empty name,
    // depending on the row.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("index record 1 skipped: .*(path|folder|empty)"));
    FavoritesStore store(m_dir->path());
    QCOMPARE(store.items().size(), 1);
    QCOMPARE(store.items()[0].filename, QStringLiteral("a.mov"));

    // Removing the good one leaves everything outside the folder alone.
    store.remove(store.items()[0]);
    QCOMPARE(readAll(m_root->filePath(QStringLiteral("outside.txt"))), QByteArray("keep me"));
}

// A recording's cursorSrc is a reference to its cursor track, not a file name: the record loads
// after a restart whatever form the reference takes, and is written back unchanged.
void TestFavoritesStore::recordingsKeepTheirCursorReference()
{
    QJsonObject recording = record(kId1, QStringLiteral("K.mov"));
    recording.insert(QStringLiteral("cursorSrc"), QStringLiteral("plinkwave-asset://K.cursor.json"));
    recording.insert(QStringLiteral("sidecarFilenames"),
                     QJsonArray{QStringLiteral("K.cursor.json"), QStringLiteral("K.cursor-1.png")});
    QJsonObject odd = record(kId2, QStringLiteral("L.mov"));
    odd.insert(QStringLiteral("cursorSrc"), QStringLiteral("x/../L.cursor.json"));
    writeIndex({recording, odd});

    FavoritesStore store(m_dir->path());
    QCOMPARE(store.items().size(), 2);
    QCOMPARE(store.items()[0].cursorSrc, std::optional<QString>(QStringLiteral("plinkwave-asset://K.cursor.json")));
    QCOMPARE(store.items()[1].cursorSrc, std::optional<QString>(QStringLiteral("x/../L.cursor.json")));
    // Known content is recognised, so the same recording is not added a second time.
    QVERIFY(store.contains(QStringLiteral("hash-K.mov")));

    store.saveIndex();
    FavoritesStore restarted(m_dir->path());
    QCOMPARE(restarted.items(), store.items());

    // Removing the odd one deletes its own file only; its reference names nothing to delete.
    writeFile(m_dir->filePath(QStringLiteral("L.cursor.json")), "keep me too");
    restarted.remove(restarted.items()[1]);
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("L.cursor.json"))), QByteArray("keep me too"));
    QCOMPARE(restarted.items().size(), 1);
}

void TestFavoritesStore::damagedIndexIsKeptAside()
{
    // The first 60 bytes end inside the record, just after its addedAt value, so the array is
    // never closed and the text does not parse.
    const QByteArray damaged = QJsonDocument(QJsonArray{record(kId1, QStringLiteral("a.mov"))}).toJson().left(60);
    writeFile(indexPath(), damaged);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the index is damaged"));
    FavoritesStore store(m_dir->path());
    QVERIFY(store.items().isEmpty());
    // The damaged text must survive byte for byte under the other name.
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("favorites.damaged.json"))), damaged);
}

void TestFavoritesStore::settingAnEqualListDoesNotNotify()
{
    FavoritesStore store(m_dir->path());
    QSignalSpy changed(&store, &FavoritesStore::itemsChanged);
    // Both calls must get this same list. Calling sampleItem() again would create a new id, and
    // the lists would no longer be equal.
    const QList<FavoriteItem> items{sampleItem(QStringLiteral("a.mov"))};
    store.setItems(items);
    store.setItems(items);
    // The spy sees both calls: the change from an empty list notifies, the repeated one does not.
    QCOMPARE(changed.size(), 1);
    QVERIFY(!QFile::exists(indexPath())); // setting the list does not save it
}

void TestFavoritesStore::lookupByContentHash()
{
    FavoritesStore store(m_dir->path());
    FavoriteItem first = sampleItem(QStringLiteral("a.mov"));
    FavoriteItem second = sampleItem(QStringLiteral("b.mov"));
    // Two items share one hash, so the lookup below has to choose, and it returns the earlier one
    // in the list.
    second.contentHash = first.contentHash;
    store.setItems({first, second});
    QVERIFY(store.contains(first.contentHash));
    // Differs from the stored hash only in case, so hashes are compared case-sensitively.
    QVERIFY(!store.contains(QStringLiteral("HASH-A.MOV")));
    QCOMPARE(store.itemWithContentHash(first.contentHash), std::optional<FavoriteItem>(first));
    QVERIFY(!store.itemWithContentHash(QString()));
}

void TestFavoritesStore::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expected");
    // Says whether the rename should take effect, meaning one notification and an index on disk;
    // otherwise neither happens.
    QTest::addColumn<bool>("saved");

    QTest::newRow("trimmed") << "  Demo \n" << "Demo" << true;
    QTest::newRow("blank does nothing") << " \t\n " << "Sample" << false;
    QTest::newRow("current name does nothing") << "Sample" << "Sample" << false;
    QTest::newRow("current name after trimming does nothing") << " Sample " << "Sample" << false;
}

void TestFavoritesStore::rename()
{
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    QFETCH(bool, saved);

    FavoritesStore store(m_dir->path());
    const FavoriteItem item = sampleItem(QStringLiteral("a.mov"));
    store.setItems({item});
    // Attached after setItems(), whose own notification would otherwise be counted.
    QSignalSpy changed(&store, &FavoritesStore::itemsChanged);
    store.rename(item.id, newName);
    QCOMPARE(store.items()[0].originalName, expected);
    QCOMPARE(store.items()[0].filename, item.filename);
    QCOMPARE(changed.size(), saved ? 1 : 0);
    // setItems() writes nothing, so an index found here can only come from the rename.
    QCOMPARE(QFile::exists(indexPath()), saved);

    store.rename(QUuid::createUuid(), QStringLiteral("Nobody")); // unknown id: nothing
    QCOMPARE(store.items()[0].originalName, expected);
}

void TestFavoritesStore::removeDeletesFilesAndSaves()
{
    FavoritesStore store(m_dir->path());
    FavoriteItem recording = sampleItem(QStringLiteral("A.mov"));
    recording.cursorSrc = QStringLiteral("K.cursor.json");
    recording.sidecarFilenames = QList<QString>{QStringLiteral("K.cursor-1.png")};
    FavoriteItem gone = sampleItem(QStringLiteral("gone.png")); // its file was never there
    const FavoriteItem other = sampleItem(QStringLiteral("B.png"));
    for (const char *name : {"A.mov", "K.cursor.json", "K.cursor-1.png", "B.png"})
        writeFile(m_dir->filePath(QLatin1String(name)), "x");
    store.setItems({recording, gone, other});

    store.remove(recording);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("A.mov"))));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("K.cursor-1.png"))));
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("K.cursor.json")))); // not a listed sidecar
    QCOMPARE(store.items(), (QList<FavoriteItem>{gone, other}));

    // A file that is already missing does not keep the item from leaving the list.
    store.remove(gone);
    QCOMPARE(store.items(), (QList<FavoriteItem>{other}));
    // A fresh store reads the index from disk, which shows that remove() saved it without a call
    // to saveIndex().
    QCOMPARE(FavoritesStore(m_dir->path()).items(), (QList<FavoriteItem>{other}));
}

void TestFavoritesStore::removeNeverDeletesOutsideTheFolder()
{
    FavoritesStore store(m_dir->path());
    // setItems() takes names that loading would have skipped, so remove() has to check each name
    // itself before deleting.
    FavoriteItem hostile = sampleItem(QStringLiteral("../outside.txt"));
    hostile.sidecarFilenames = QList<QString>{QStringLiteral("../outside.txt"), QString(), QStringLiteral("..")};
    store.setItems({hostile});

    // Each registration covers one message, hence the repeated line. The file name and the first
    // sidecar both give the path warning, then the empty name and ".." give theirs.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not deleting a favourite's file: .*path"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not deleting a favourite's file: .*path"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not deleting a favourite's file: .*empty"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not deleting a favourite's file: .*folder"));
    store.remove(hostile);
    QCOMPARE(readAll(m_root->filePath(QStringLiteral("outside.txt"))), QByteArray("keep me"));
    QVERIFY(m_dir->exists());
    // The item is dropped from the list even though none of its files was deleted.
    QVERIFY(store.items().isEmpty());
}

void TestFavoritesStore::writeFilesStopsAtTheFirstFailure()
{
    // A folder where the second sidecar should go makes its write fail.
    QVERIFY(m_dir->mkdir(QStringLiteral("K.cursor-2.png")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not write .*K.cursor-2.png"));
    // The main file is written first, then the sidecars in order. The second sidecar fails, so the
    // third is never tried, and what was already written stays in place.
    const bool written = FavoritesStore::writeFiles(
        QByteArray("movie"), QStringLiteral("A.mov"),
        {{QStringLiteral("K.cursor-1.png"), QByteArray("one")}, {QStringLiteral("K.cursor-2.png"), QByteArray("two")},
         {QStringLiteral("K.cursor-3.png"), QByteArray("three")}},
        m_dir->path());
    QVERIFY(!written);
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("A.mov"))), QByteArray("movie"));
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("K.cursor-1.png"))), QByteArray("one"));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("K.cursor-3.png"))));

    // Replacing an existing file works and leaves no temporary files behind.
    QVERIFY(FavoritesStore::writeFiles(QByteArray("new movie"), QStringLiteral("A.mov"), {}, m_dir->path()));
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("A.mov"))), QByteArray("new movie"));
    // A.mov and K.cursor-1.png. K.cursor-2.png is a folder, which QDir::Files does not count.
    QCOMPARE(m_dir->entryList(QDir::Files).size(), 2);
}

void TestFavoritesStore::writeFilesRefusesNamesThatLeaveTheFolder()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to write a favourite's file: .*path"));
    QVERIFY(!FavoritesStore::writeFiles(QByteArray("evil"), QStringLiteral("../outside.txt"), {}, m_dir->path()));
    QCOMPARE(readAll(m_root->filePath(QStringLiteral("outside.txt"))), QByteArray("keep me"));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to write a favourite's file: .*folder"));
    QVERIFY(!FavoritesStore::writeFiles(QByteArray("movie"), QStringLiteral("A.mov"), {{QStringLiteral(".."), QByteArray("x")}},
                                        m_dir->path()));
    // Names are checked as their turn comes, not all beforehand: the movie is already written when
    // the sidecar's name is refused.
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("A.mov"))), QByteArray("movie"));
}

void TestFavoritesStore::writeFilesInBackground()
{
    QFuture<bool> future = FavoritesStore::writeFilesInBackground(
        QByteArray(1 << 20, 'v'), QStringLiteral("big.mov"), {{QStringLiteral("big.cursor.json"), QByteArray("{}")}},
        m_dir->path());
    // result() waits for the background work to end, so the files can be checked only after it.
    QVERIFY(future.result());
    QCOMPARE(QFileInfo(m_dir->filePath(QStringLiteral("big.mov"))).size(), 1 << 20);
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("big.cursor.json"))), QByteArray("{}"));
}

// A project's asset handed over for a background copy stays readable after its file is
// deleted and the caller's handle is gone.
void TestFavoritesStore::writeFilesOutlivesTheAssetsFile()
{
    QByteArray content(3 << 20, Qt::Uninitialized);
    // The low byte of i * 31 repeats every 256 bytes, so the block number is added to tell the 64
    // KiB blocks apart: byte 0 is 0, while byte 65536 is 0 + 1 = 1. A block copied twice or to the
    // wrong place then shows up in the final comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 31 + (i >> 16));
    const QString source = m_root->filePath(QStringLiteral("source.mov"));
    writeFile(source, content);
    // Declared outside the block so that it outlives the asset handle.
    QFuture<bool> future;
    {
        Result<AssetBytes, QString> asset = AssetBytes::fromFile(source);
        QVERIFY(asset);
        // Without this the test could pass for the wrong reason: an asset held in memory would not
        // depend on the file at all.
        QVERIFY(asset->isFileBacked());
        future = FavoritesStore::writeFilesInBackground(*asset, QStringLiteral("kept.mov"), {}, m_dir->path());
        // The copy may not have started or may be halfway when the file goes, and it must still
        // deliver all the bytes.
        QVERIFY(QFile::remove(source));
    }
    QVERIFY(future.result());
    QCOMPARE(readAll(m_dir->filePath(QStringLiteral("kept.mov"))), content);
}

KINORA_TEST_GUILESS_MAIN(TestFavoritesStore)
#include "tst_favorites_store.moc"
