// Content hashes, thumbnails and favourites of project assets on a real document and
// controller: worked out off the main thread, kept in the window's caches, answered only to
// requesters that still live.
#include "AssetFixture.h"

#include "document/FavoritesStore.h"
#include "library/OrganizerAssets.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/ClipMaker.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QSet>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::testing;

namespace {

// Upper limit in milliseconds. The QTRY checks go on as soon as their condition holds, so only a
// failing test waits this long.
constexpr int kWait = 60000;

// Gives the lower-case hex digest, the form in which both the answers and the hash cache are
// compared below.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Collects one answer.
template <typename T>
struct Answer
{
    // The outer optional says whether the callback ran, the inner one what it delivered. Unset
    // means no answer yet; set but holding nullopt means the answer was "nothing".
    std::optional<std::optional<T>> value;
    int calls = 0;
    // The returned callback captures this object's address, so the Answer must stay where it is,
    // neither moved nor destroyed, for as long as a call can still come.
    std::function<void(std::optional<T>)> sink()
    {
        return [this](std::optional<T> v) {
            ++calls;
            value = std::move(v);
        };
    }
    bool arrived() const { return value.has_value(); }
};

// Ends the whole run when the item is missing: a QVERIFY here would not compile, because on
// failure it returns without a value.
OrganizerItem itemOf(const ProjectDocument &document, const QString &filename)
{
    const std::optional<OrganizerItem> item = organizerItem(document, filename);
    if (!item)
        qFatal("no item for the asset");
    return *item;
}

} // namespace

// Each test function builds its own AssetFixture, so documents, controllers and their caches start
// fresh. Only the two temporary folders, and whatever is written into them, last from one test to
// the next.
class OrganizerAssetsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hashesAreWorkedOutOnceAndKept();
    void missingAssetsHaveNoHash();
    void replacedBytesAreNotKept();
    void answersOnlyLivingRequesters();
    void closingTheWindowStopsTheWork();
    void thumbnails_data();
    void thumbnails();
    void extractedFramesServeVideoThumbnails();
    void savingToFavorites();
    void savingTwiceKeepsOneFavorite();
    void savingARecordingTakesItsSidecars();
    void overlappingSavesListOneFavorite();

private:
    // Both folders are deleted with the test object, so the paths put in the environment stay
    // valid for every test function.
    QTemporaryDir m_data;
    QTemporaryDir m_runtime;
};

void OrganizerAssetsTest::initTestCase()
{
    // Qt Test runs this function first and skips all tests if it fails, so nothing runs with an
    // unusable folder in the environment.
    QVERIFY(m_data.isValid());
    QVERIFY(m_runtime.isValid());
    // The frame cache and temporary posters go to folders of this test.
    qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void OrganizerAssetsTest::hashesAreWorkedOutOnceAndKept()
{
    AssetFixture f;
    // Above the size from which package files are read when needed.
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // The first term repeats every 256 bytes; the second adds one per 2048 bytes. Byte 0 is 0 and
    // byte 2048 is 14336 + 1, which wraps to 1. Neighbouring blocks therefore differ, and a
    // dropped or swapped one would change the hash.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + (i >> 11));
    f.asset(QStringLiteral("A.mov"), QStringLiteral("video/quicktime"), large);

    Answer<QString> first;
    contentHash(f.controller(), QStringLiteral("A.mov"), &f.controller(), first.sink());
    // No events are processed between the request and this check, so an answer delivered through
    // the event loop cannot be here yet, however fast the worker is.
    QVERIFY(!first.arrived()); // worked out in the background
    QTRY_VERIFY_WITH_TIMEOUT(first.arrived(), kWait);
    // Compares optional with optional, so an answer without a hash fails the comparison instead of
    // being dereferenced.
    QCOMPARE(*first.value, std::optional<QString>(sha256(large)));
    QCOMPARE(f.controller().organizerHashCache().value(QStringLiteral("A.mov")), sha256(large));

    Answer<QString> second;
    contentHash(f.controller(), QStringLiteral("A.mov"), &f.controller(), second.sink());
    // A plain QVERIFY on purpose of the check: the event loop gets no turn, so the callback must
    // have run inside contentHash itself.
    QVERIFY(second.arrived()); // from the cache, at once
    QCOMPARE(*second.value, std::optional<QString>(sha256(large)));
}

void OrganizerAssetsTest::missingAssetsHaveNoHash()
{
    AssetFixture f;
    // Handed over with empty bytes, this asset counts as missing: the expected answer is no hash,
    // not the SHA-256 of zero bytes.
    f.asset(QStringLiteral("listed-only.png"), QStringLiteral("image/png"), QByteArray());
    for (const QString &name : {QStringLiteral("listed-only.png"), QStringLiteral("never-there.png")}) {
        Answer<QString> answer;
        contentHash(f.controller(), name, &f.controller(), answer.sink());
        // Both names must be answered within the call, before the loop's Answer goes out of scope.
        QVERIFY(answer.arrived());
        QCOMPARE(*answer.value, std::optional<QString>());
    }
    // "No hash" is not remembered either, as an entry for it would hide bytes that arrive later
    // under the same name.
    QVERIFY(f.controller().organizerHashCache().isEmpty());
}

void OrganizerAssetsTest::replacedBytesAreNotKept()
{
    AssetFixture f;
    f.asset(QStringLiteral("pic.png"), QStringLiteral("image/png"), pngBytes(8, 8));
    Answer<QString> answer;
    contentHash(f.controller(), QStringLiteral("pic.png"), &f.controller(), answer.sink());
    // The file is replaced before the answer comes back.
    QVERIFY(f.document->setAsset(QStringLiteral("pic.png"), AssetBytes(pngBytes(9, 9))));
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kWait);
    // Which hash the first answer carried is not checked, only that none was kept under the name.
    // A kept hash of the 8 x 8 picture would be wrong for the 9 x 9 one.
    QVERIFY(!f.controller().organizerHashCache().contains(QStringLiteral("pic.png")));

    // With nothing cached, this request works on the new bytes, and since they stay in place its
    // result is kept. The comparison relies on pngBytes giving the same bytes for the same size
    // each time.
    Answer<QString> again;
    contentHash(f.controller(), QStringLiteral("pic.png"), &f.controller(), again.sink());
    QTRY_VERIFY_WITH_TIMEOUT(again.arrived(), kWait);
    QCOMPARE(*again.value, std::optional<QString>(sha256(pngBytes(9, 9))));
    QCOMPARE(f.controller().organizerHashCache().value(QStringLiteral("pic.png")), sha256(pngBytes(9, 9)));
}

void OrganizerAssetsTest::answersOnlyLivingRequesters()
{
    AssetFixture f;
    f.asset(QStringLiteral("pic.png"), QStringLiteral("image/png"), pngBytes(300, 200));
    Answer<QString> hash;
    Answer<QImage> thumbnail;
    // The requester is an object apart from the controller, so it can go while the controller
    // lives on.
    auto row = std::make_unique<QObject>();
    contentHash(f.controller(), QStringLiteral("pic.png"), row.get(), hash.sink());
    organizerThumbnail(f.controller(), itemOf(*f.document, QStringLiteral("pic.png")), row.get(), thumbnail.sink());
    // Destroyed before any event is processed, while both answers are still outstanding.
    row.reset();
    // The window still keeps what was worked out.
    QTRY_VERIFY_WITH_TIMEOUT(f.controller().organizerHashCache().contains(QStringLiteral("pic.png"))
                                 && f.controller().organizerThumbCache().contains(QStringLiteral("pic.png")),
                             kWait);
    // The wait above ends as soon as both caches are filled. One more round lets an answer that
    // was wrongly queued arrive before the calls are counted.
    QCoreApplication::processEvents();
    QCOMPARE(hash.calls, 0);
    QCOMPARE(thumbnail.calls, 0);
}

void OrganizerAssetsTest::closingTheWindowStopsTheWork()
{
    AssetFixture f;
    // 64 MiB (67,108,864 bytes), so that hashing is likely still under way when the controller
    // goes.
    f.asset(QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), QByteArray(64 << 20, 'x'));
    // Outlives the controller, so silence at the end comes from the controller's end and not from
    // a dead requester.
    QObject requester;
    Answer<QString> answer;
    contentHash(f.controller(), QStringLiteral("big.bin"), &requester, answer.sink());
    // From here on f.controller() must not be used.
    f.rig.reset();
    // Whatever the worker was doing, nothing is answered once the controller is gone.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(kWait));
    // waitForDone blocks without running this thread's event loop, so anything the worker posted
    // is delivered only here. Counting before this call would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(answer.calls, 0);
}

// Qt Test calls this first, then runs thumbnails() once per row. A default QSize is -1 x -1 and so
// invalid, which marks the rows that expect no picture.
void OrganizerAssetsTest::thumbnails_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("expected"); // invalid: no picture
    ClipRecipe clip;
    clip.frames = 2;
    // Scaled down by 25 with the 4:3 shape kept: 4000 / 25 = 160 and 3000 / 25 = 120.
    QTest::newRow("picture") << "P.png" << "image/png" << pngBytes(4000, 3000) << QSize(160, 120);
    QTest::newRow("video nobody shows: a poster") << "V.mov" << "video/quicktime" << makeClip(clip) << QSize(64, 36);
    // The name says nothing about the type here, which leaves the media type to mark it as video.
    QTest::newRow("video without extension") << "V" << "video/quicktime" << makeClip(clip) << QSize(64, 36);
    QTest::newRow("audio") << "S.wav" << "audio/wav" << makeAudioOnly() << QSize();
    QTest::newRow("other file") << "D.json" << "application/json" << QByteArray("{}") << QSize();
    // The media type promises a picture but the bytes do not decode. The requester must still be
    // answered, with nothing.
    QTest::newRow("unreadable picture") << "X.png" << "image/png" << QByteArray("not a png") << QSize();
}

void OrganizerAssetsTest::thumbnails()
{
    QFETCH(QString, filename);
    QFETCH(QString, mediaType);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, expected);
    AssetFixture f;
    f.asset(filename, mediaType, bytes);
    Answer<QImage> answer;
    organizerThumbnail(f.controller(), itemOf(*f.document, filename), &f.controller(), answer.sink());
    // An answer has to come in every row, also where there is no picture to give.
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kWait);
    QCOMPARE(answer.value->has_value(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE((*answer.value)->size(), expected);
        QCOMPARE(f.controller().organizerThumbCache().value(filename).size(), expected);
        Answer<QImage> cached;
        organizerThumbnail(f.controller(), itemOf(*f.document, filename), &f.controller(), cached.sink());
        // The second request is answered inside the call, from the cache entry checked just above.
        QVERIFY(cached.arrived());
        QCOMPARE((*cached.value)->size(), expected);
    } else {
        // A failed attempt leaves no entry, not even a null image.
        QVERIFY(!f.controller().organizerThumbCache().contains(filename));
    }
}

void OrganizerAssetsTest::extractedFramesServeVideoThumbnails()
{
    AssetFixture f;
    ClipRecipe clip;
    clip.frames = 2;
    f.asset(QStringLiteral("V.mov"), QStringLiteral("video/quicktime"), makeClip(clip));
    // The id finds this element again in the loop below, where its framesKey is changed.
    const QUuid id = f.show(f.scene(0), QStringLiteral("V.mov"));
    // Lies under the data folder set in initTestCase, so it must not be asked for before that has
    // run.
    const auto cache = media::ScreenFrameExtractor::defaultCache();
    QVERIFY(cache.ensureExists());
    // At 100 x 50 the stored frame differs from the clip's 64 x 36 poster, so the size of the
    // answer alone tells which source served it.
    QImage frame(100, 50, QImage::Format_RGB32);
    frame.fill(Qt::green);
    QVERIFY(frame.save(cache.path(media::FrameCache::frameFileName(QStringLiteral("abc_30fps_1750_c3"), 0)), "JPEG"));
    // A key that would reach outside the cache is not followed: the poster stands in.
    QVERIFY(frame.save(m_data.filePath(QStringLiteral("outside_000001.jpg")), "JPEG"));

    struct Case
    {
        QString key;
        QSize size;
    };
    // The first key has a stored frame, giving 100 x 50. The other two must fall back to the
    // poster, giving 64 x 36.
    for (const Case &c : {Case{QStringLiteral("abc_30fps_1750_c3"), QSize(100, 50)},
                          Case{QStringLiteral("../outside"), QSize(64, 36)},
                          Case{QStringLiteral("never_extracted"), QSize(64, 36)}}) {
        f.scene(0)->updateElements([&](QList<SceneElement> &elements) {
            for (SceneElement &e : elements)
                if (e.id == id)
                    e.content->framesKey = c.key;
        });
        // Without this the second case would be answered at once with the 100 x 50 image cached by
        // the first, as the cache goes by filename and not by key.
        f.controller().organizerThumbCache().clear();
        Answer<QImage> answer;
        organizerThumbnail(f.controller(), itemOf(*f.document, QStringLiteral("V.mov")), &f.controller(),
                           answer.sink());
        QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kWait);
        QVERIFY2(answer.value->has_value(), qPrintable(c.key));
        QCOMPARE((*answer.value)->size(), c.size);
    }
}

void OrganizerAssetsTest::savingToFavorites()
{
    // Destruction runs in reverse: the fixture with its controller goes first, then the store,
    // then the folder. The store thus outlives the controller that saves into it.
    QTemporaryDir folder;
    FavoritesStore store(folder.path());
    AssetFixture f;
    const QByteArray bytes = pngBytes(20, 10);
    // The upper-case extension is deliberate input: the stored name must end in a lower-case
    // ".png".
    f.asset(QStringLiteral("Shot.PNG"), QStringLiteral("image/png"), bytes);

    Answer<FavoriteItem> answer;
    saveItemToFavorites(f.controller(), itemOf(*f.document, QStringLiteral("Shot.PNG")), store, &f.controller(),
                        answer.sink());
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kWait);
    QVERIFY(answer.value->has_value());
    // The first star removes the "arrived" level, the second the "has a favourite" level. Both
    // were checked above, so neither is empty.
    const FavoriteItem favorite = **answer.value;
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"))
                 .match(favorite.filename)
                 .hasMatch(),
             qPrintable(favorite.filename));
    // QUuid writes lower-case digits, hence toUpper() before comparing with the file name.
    QVERIFY(favorite.filename.startsWith(favorite.id.toString(QUuid::WithoutBraces).toUpper()));
    QCOMPARE(favorite.originalName, QStringLiteral("Name of Shot.PNG"));
    QCOMPARE(favorite.mediaType, QStringLiteral("image/png"));
    QCOMPARE(favorite.contentHash, sha256(bytes));
    QCOMPARE(favorite.byteCount, bytes.size());
    QCOMPARE(favorite.cursorSrc, std::optional<QString>());
    // A plain picture has no sidecar list at all, which is not the same as an empty list.
    QCOMPARE(favorite.sidecarFilenames, std::optional<QList<QString>>());
    QVERIFY(favorite.addedAt.isValid());
    QCOMPARE(store.items(), QList<FavoriteItem>{favorite});

    QFile stored(folder.filePath(favorite.filename));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), bytes);
    // The index on disk lists it too.
    FavoritesStore reread(folder.path());
    QCOMPARE(reread.items().size(), 1);
    QCOMPARE(reread.items().first().id, favorite.id);
}

void OrganizerAssetsTest::savingTwiceKeepsOneFavorite()
{
    QTemporaryDir folder;
    FavoritesStore store(folder.path());
    AssetFixture f;
    f.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), pngBytes(5, 5));
    // The same content under another name and another display name.
    f.asset(QStringLiteral("b.png"), QStringLiteral("image/png"), pngBytes(5, 5));

    Answer<FavoriteItem> first;
    saveItemToFavorites(f.controller(), itemOf(*f.document, QStringLiteral("a.png")), store, &f.controller(),
                        first.sink());
    QTRY_VERIFY_WITH_TIMEOUT(first.arrived(), kWait);
    QVERIFY(first.value->has_value());
    // Saving the same asset again and saving its twin must both return the first favourite. Whole
    // items are compared, so its id, time added and original name stay those of the first save.
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png")}) {
        Answer<FavoriteItem> again;
        saveItemToFavorites(f.controller(), itemOf(*f.document, name), store, &f.controller(), again.sink());
        QTRY_VERIFY_WITH_TIMEOUT(again.arrived(), kWait);
        QCOMPARE(*again.value, *first.value);
    }
    QCOMPARE(store.items().size(), 1);
    // As a set: the favourite's random name may sort before or after the index.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    // Exactly two files: a second copy of the content left in the folder would fail here even if
    // the index listed one item.
    QCOMPARE(QSet<QString>(files.begin(), files.end()),
             (QSet<QString>{(*first.value)->filename, QStringLiteral("favorites.json")}));
}

void OrganizerAssetsTest::savingARecordingTakesItsSidecars()
{
    QTemporaryDir folder;
    FavoritesStore store(folder.path());
    AssetFixture f;
    f.recording(QStringLiteral("REC"), 2);
    Answer<FavoriteItem> answer;
    saveItemToFavorites(f.controller(), itemOf(*f.document, QStringLiteral("REC.mov")), store, &f.controller(),
                        answer.sink());
    QTRY_VERIFY_WITH_TIMEOUT(answer.arrived(), kWait);
    QVERIFY(answer.value->has_value());
    const FavoriteItem favorite = **answer.value;
    // Lists compare in order: the cursor track first, then its images by number.
    const QList<QString> sidecars{QStringLiteral("REC.cursor.json"), QStringLiteral("REC.cursor-0.png"),
                                  QStringLiteral("REC.cursor-1.png")};
    QCOMPARE(favorite.sidecarFilenames, std::optional<QList<QString>>(sidecars));
    QCOMPARE(favorite.cursorSrc, std::optional<QString>(QStringLiteral("plinkwave-asset://REC.cursor.json")));
    QVERIFY(favorite.filename.endsWith(QLatin1String(".mov")));
    // Sidecars keep their own names, unlike the main file, which is renamed after its id. The
    // cursorSrc above still refers to the track by that name.
    for (const QString &name : sidecars)
        QVERIFY2(QFile::exists(folder.filePath(name)), qPrintable(name));
    QFile track(folder.filePath(QStringLiteral("REC.cursor.json")));
    QVERIFY(track.open(QIODevice::ReadOnly));
    QCOMPARE(track.readAll(), QByteArray("{}"));
}

void OrganizerAssetsTest::overlappingSavesListOneFavorite()
{
    QTemporaryDir folder;
    FavoritesStore store(folder.path());
    AssetFixture f;
    f.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), pngBytes(6, 6));
    Answer<FavoriteItem> first;
    Answer<FavoriteItem> second;
    const OrganizerItem item = itemOf(*f.document, QStringLiteral("a.png"));
    // Both saves are requested before any event is processed, so the second starts before the
    // first has been answered.
    saveItemToFavorites(f.controller(), item, store, &f.controller(), first.sink());
    saveItemToFavorites(f.controller(), item, store, &f.controller(), second.sink());
    QTRY_VERIFY_WITH_TIMEOUT(first.arrived() && second.arrived(), kWait);
    // Needed before the comparison below, since two empty answers would also be equal.
    QVERIFY(first.value->has_value());
    QCOMPARE(*second.value, *first.value);
    QCOMPARE(store.items().size(), 1);
    // As a set: the favourite's random name may sort before or after the index.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    // The save that came second must leave no copy of its own behind, only the shared favourite
    // and the index.
    QCOMPARE(QSet<QString>(files.begin(), files.end()),
             (QSet<QString>{(*first.value)->filename, QStringLiteral("favorites.json")}));
}

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// here, after the declaration.
KINORA_TEST_MAIN(OrganizerAssetsTest)
#include "tst_organizer_assets.moc"
