/*
 * Checks the read-only questions asked about a project's assets: which items the organizer lists,
 * where an asset is used, which are unused, which sidecars belong to a cursor track, and how an
 * age is written. Listing starts from the document's entries, while usage is found by comparing
 * filenames in the scenes and the music track; the unused list joins the two. The tests fill a
 * fixture in a known order, because the order of results matters: items come newest first, scenes
 * in project order. The date test needs no fixture.
 */
#include "library/AssetFixture.h"

#include "library/AssetQueries.h"
#include "library/RelativeDateText.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using kinora::testing::AssetFixture;
using kinora::testing::filenames;
using kinora::testing::sceneIDs;

class TestAssetQueries : public QObject
{
    Q_OBJECT

private slots:
    void itemsListNewestFirstWithoutSidecars();
    void itemsWithoutDocument();
    void itemByName();
    void scenesUsingAnAsset();
    void usageAndUnusedAssets();
    void screenContentOfAnAsset();
    void onlyMediaAndLogoOfSelectedScene_data();
    void onlyMediaAndLogoOfSelectedScene();
    void sidecarsOfACursorTrack();
    void relativeDates_data();
    void relativeDates();
};

void TestAssetQueries::itemsListNewestFirstWithoutSidecars()
{
    AssetFixture f;
    // Seven bytes, against the five of the recording's movie, so that a mixed-up byte count would
    // show.
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"), QByteArray(7, 'x'));
    const auto recording = f.recording(QStringLiteral("REC"));
    f.asset(QStringLiteral("C.mp3"), QStringLiteral("audio/mpeg"), QByteArray()); // bytes missing
    f.asset(QStringLiteral("D.ttf"), QStringLiteral("font/ttf"));

    const QList<OrganizerItem> items = organizerItems(f.controller());
    // The reverse of the order of adding. The recording shows up once, as its movie; the cursor
    // track and cursor images are left out.
    QCOMPARE(filenames(items), QStringList({"D.ttf", "C.mp3", "REC.mov", "A.png"}));

    const OrganizerItem &movie = items.at(2);
    QCOMPARE(movie.originalName, recording.originalName);
    QCOMPARE(movie.mediaType, QStringLiteral("video/quicktime"));
    QCOMPARE(movie.cursorSrc, std::optional<QString>(QStringLiteral("plinkwave-asset://REC.cursor.json")));
    QCOMPARE(movie.addedAt, recording.addedAt);
    QCOMPARE(movie.byteCount, qint64(5));
    QCOMPARE(movie.kind, OrganizerItem::Kind::video);

    QCOMPARE(items.at(0).kind, OrganizerItem::Kind::other);
    // An entry without bytes is still listed, with a size of zero.
    QCOMPARE(items.at(1).byteCount, qint64(0));
    QCOMPARE(items.at(1).kind, OrganizerItem::Kind::audio);
    QCOMPARE(items.at(3).byteCount, qint64(7));
    QCOMPARE(items.at(3).kind, OrganizerItem::Kind::image);
}

void TestAssetQueries::itemsWithoutDocument()
{
    AssetFixture f;
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    QCOMPARE(organizerItems(f.controller()).size(), 1);
    // The fixture keeps its document, so the empty results come from the controller having none
    // and not from missing entries.
    f.controller().setDocument(nullptr);
    QVERIFY(organizerItems(f.controller()).isEmpty());
    QVERIFY(unusedAssets(f.controller()).isEmpty());
}

void TestAssetQueries::itemByName()
{
    AssetFixture f;
    f.recording(QStringLiteral("REC"));
    // Looking up by name must give the same item as the full list. With value(0) an empty list
    // yields a default item and a failed comparison, where at(0) would assert.
    QCOMPARE(organizerItem(*f.document, QStringLiteral("REC.mov")), organizerItems(f.controller()).value(0));
    // A sidecar has an entry in the document but is no organizer item, so it gives the same answer
    // as an unknown name.
    QCOMPARE(organizerItem(*f.document, QStringLiteral("REC.cursor.json")), std::nullopt);
    QCOMPARE(organizerItem(*f.document, QStringLiteral("missing.png")), std::nullopt);
}

void TestAssetQueries::scenesUsingAnAsset()
{
    AssetFixture f;
    f.scenes(4);
    f.asset(QStringLiteral("A.png"), QStringLiteral("image/png"));
    QVERIFY(scenesUsingAsset(f.project(), QStringLiteral("A.png")).isEmpty());

    // Scene 3: background and two elements; scene 1: a logo; scene 2: only a similar name.
    f.background(f.scene(2), QStringLiteral("A.png"));
    f.show(f.scene(2), QStringLiteral("A.png"));
    f.show(f.scene(2), QStringLiteral("A.png"));
    f.show(f.scene(0), QStringLiteral("A.png"), SceneElement::Kind::logo);
    // Names are compared whole and with case: neither a.png nor A.png.bak is a use of A.png.
    f.show(f.scene(1), QStringLiteral("a.png"));
    f.background(f.scene(1), QStringLiteral("A.png.bak"));

    // Scene 2 uses the asset three times but is listed once, and it comes after scene 0 although
    // its uses were added first.
    QCOMPARE(sceneIDs(scenesUsingAsset(f.project(), QStringLiteral("A.png"))),
             sceneIDs({f.scene(0), f.scene(2)}));
    // No entry named a.png was added, so the search goes by what the scenes refer to and not by
    // what the document holds.
    QCOMPARE(sceneIDs(scenesUsingAsset(f.project(), QStringLiteral("a.png"))), sceneIDs({f.scene(1)}));

    f.project().setScenes({});
    QVERIFY(scenesUsingAsset(f.project(), QStringLiteral("A.png")).isEmpty());
}

void TestAssetQueries::usageAndUnusedAssets()
{
    AssetFixture f;
    f.scenes(2);
    f.asset(QStringLiteral("shown.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("music.mp3"), QStringLiteral("audio/mpeg"));
    f.asset(QStringLiteral("idle.png"), QStringLiteral("image/png"));
    f.asset(QStringLiteral("behind.png"), QStringLiteral("image/png"));
    f.recording(QStringLiteral("REC"));
    f.show(f.scene(1), QStringLiteral("shown.png"));
    f.background(f.scene(0), QStringLiteral("behind.png"));
    f.music(QStringLiteral("music.mp3"));

    const AssetUsage music = assetUsage(f.project(), QStringLiteral("music.mp3"));
    // Being the music track is enough to count as used, even though no scene shows the asset.
    QVERIFY(music.scenes.isEmpty());
    QVERIFY(music.isMusicTrack);
    QVERIFY(music.isUsed());

    const AssetUsage shown = assetUsage(f.project(), QStringLiteral("shown.png"));
    QCOMPARE(sceneIDs(shown.scenes), sceneIDs({f.scene(1)}));
    QVERIFY(!shown.isMusicTrack);

    QVERIFY(!assetUsage(f.project(), QStringLiteral("idle.png")).isUsed());
    // Sidecars are never offered: the recording's own item stands for them.
    QCOMPARE(filenames(unusedAssets(f.controller())), QStringList({"REC.mov", "idle.png"}));
}

void TestAssetQueries::screenContentOfAnAsset()
{
    AssetFixture f;
    f.scenes(3);
    f.asset(QStringLiteral("A.mov"), QStringLiteral("video/quicktime"));
    // A background is no element and has no screen content, so the asset is used here and yet the
    // answer is empty.
    f.background(f.scene(0), QStringLiteral("A.mov"));
    QCOMPARE(screenContentForAsset(f.project(), QStringLiteral("A.mov")), std::nullopt);

    f.show(f.scene(1), QStringLiteral("other.png"));
    f.show(f.scene(1), QStringLiteral("A.mov"));
    // The key marks which element an answer came from, as both scenes show the same file.
    f.scene(1)->updateElements([](QList<SceneElement> &elements) { elements.last().content->framesKey = QStringLiteral("first"); });
    f.show(f.scene(2), QStringLiteral("A.mov"));
    f.scene(2)->updateElements([](QList<SceneElement> &elements) { elements.last().content->framesKey = QStringLiteral("second"); });

    const auto content = screenContentForAsset(f.project(), QStringLiteral("A.mov"));
    QVERIFY(content);
    QCOMPARE(content->src, std::optional<QString>(QStringLiteral("plinkwave-asset://A.mov")));
    // The first match in project order wins. In scene 1 the element showing other.png has to be
    // passed over first.
    QCOMPARE(content->framesKey, std::optional<QString>(QStringLiteral("first")));
}

// An element is returned only if it is the only one of its kind. Each kind is judged by itself, so
// two media elements do not hide a single logo.
void TestAssetQueries::onlyMediaAndLogoOfSelectedScene_data()
{
    QTest::addColumn<int>("media");
    QTest::addColumn<int>("logos");
    QTest::addColumn<bool>("selected");
    QTest::newRow("none") << 0 << 0 << true;
    QTest::newRow("one of each") << 1 << 1 << true;
    QTest::newRow("sliced media, one logo") << 2 << 1 << true;
    QTest::newRow("one media, sliced logo") << 1 << 3 << true;
    QTest::newRow("no selected scene") << 1 << 1 << false;
}

void TestAssetQueries::onlyMediaAndLogoOfSelectedScene()
{
    QFETCH(int, media);
    QFETCH(int, logos);
    QFETCH(bool, selected);
    AssetFixture f;
    f.scenes(2);
    const ScenePtr scene = f.scene(1);
    // Belongs to neither kind, and must not be returned or counted as one.
    f.show(scene, QStringLiteral("text-like"), SceneElement::Kind::text);
    QList<QUuid> mediaIDs, logoIDs;
    for (int i = 0; i < media; ++i)
        mediaIDs << f.show(scene, QStringLiteral("M.mov"));
    for (int i = 0; i < logos; ++i)
        logoIDs << f.show(scene, QStringLiteral("L.png"), SceneElement::Kind::logo);
    // Another scene's media never counts.
    f.show(f.scene(0), QStringLiteral("M.mov"));
    f.project().setSelectedSceneID(selected ? std::optional(scene->id()) : std::nullopt);

    const auto foundMedia = selectedSceneMediaElement(f.project());
    const auto foundLogo = selectedSceneLogoElement(f.project());
    QCOMPARE(foundMedia.has_value(), selected && media == 1);
    QCOMPARE(foundLogo.has_value(), selected && logos == 1);
    // The comparison above ends the test on a mismatch, so an element found here means exactly one
    // was added and the id list is not empty.
    if (foundMedia)
        QCOMPARE(foundMedia->id, mediaIDs.first());
    if (foundLogo)
        QCOMPARE(foundLogo->id, logoIDs.first());
}

void TestAssetQueries::sidecarsOfACursorTrack()
{
    AssetFixture f;
    const auto first = f.recording(QStringLiteral("REC"), 2);
    f.recording(QStringLiteral("RECORD"), 1); // a stem that begins like the other
    const QString track = *first.cursorSrc;

    // The track itself comes first, then its images by number. RECORD starts with the same
    // letters, so matching on the bare stem would pull in its files as well.
    QCOMPARE(sidecarNames(*f.document, track),
             QStringList({"REC.cursor.json", "REC.cursor-0.png", "REC.cursor-1.png"}));
    // The track may be given as an asset URL or as a plain filename.
    QCOMPARE(sidecarNames(*f.document, QStringLiteral("REC.cursor.json")), sidecarNames(*f.document, track));
    // A name that is no cursor track, or no name at all, has no sidecars.
    QVERIFY(sidecarNames(*f.document, QStringLiteral("plinkwave-asset://REC.mov")).isEmpty());
    QVERIFY(sidecarNames(*f.document, QString()).isEmpty());

    // The set names the assets to leave out of the search. Without REC.mov nothing refers to the
    // track; with an empty set REC.mov itself counts as a user.
    QVERIFY(!cursorSidecarShared(*f.document, track, {QStringLiteral("REC.mov")}));
    QVERIFY(cursorSidecarShared(*f.document, track, {}));
    // A copy of the recording shares the track until both are excluded.
    f.asset(QStringLiteral("COPY.mov"), QStringLiteral("video/quicktime"), QByteArray("movie"), track);
    QVERIFY(cursorSidecarShared(*f.document, track, {QStringLiteral("REC.mov")}));
    QVERIFY(!cursorSidecarShared(*f.document, track, {QStringLiteral("REC.mov"), QStringLiteral("COPY.mov")}));
}

// Ages under a minute and dates in the future read as just now, and larger units are rounded down:
// 59 min 59 s is still 59 minutes. Once the calendar day differs the text no longer counts hours.
void TestAssetQueries::relativeDates_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // Noon of a day in the middle of a month, local time.
    QTest::newRow("59 s") << qint64(59) << "en_US" << "just now";
    QTest::newRow("in the future") << qint64(-3600) << "en_US" << "just now";
    QTest::newRow("61 s") << qint64(61) << "en_US" << "1 min. ago";
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << "en_US" << "59 min. ago";
    QTest::newRow("3 h, same day") << qint64(3 * 3600 + 5) << "en_US" << "3 hr. ago";
    // Thirty hours before noon is 06:00 on 14 June, the previous calendar day.
    QTest::newRow("30 h, previous day") << qint64(30 * 3600) << "en_US" << "yesterday";
    QTest::newRow("3 days") << qint64(3 * 86400) << "en_US" << "Jun 12";
    QTest::newRow("3 days, day first") << qint64(3 * 86400) << "en_GB" << "12 Jun";
    // From 15 June 2026, 365 days lead back to 15 June 2025 and 35 more to 11 May. The year is
    // written because it is not the current one.
    QTest::newRow("last year") << qint64(400 * 86400) << "en_US" << "May 11, 2025";
    QTest::newRow("last year, day first") << qint64(400 * 86400) << "de_DE" << "11 Mai 2025";
}

void TestAssetQueries::relativeDates()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // The current time is passed in, so the results do not depend on the day the test runs. Noon
    // also leaves room for a clock change: an hour more or less stays on the same date.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    QCOMPARE(relativeDateText(now.addSecs(-secondsAgo), now, QLocale(locale)), text);
}

KINORA_TEST_GUILESS_MAIN(TestAssetQueries)
#include "tst_asset_queries.moc"
