/*
 * Exercises the strip of still frames a tile shows as the pointer crosses its poster, from the
 * slot arithmetic up to a shown tile. Test pictures are flat colours whose red channel encodes a
 * frame number, so a check reads each slot back as an integer instead of comparing images. Frames
 * reach a strip by direct storing, from a prepared set of JPEG files, or by decoding a clip's
 * bytes. Loading works on the cache's thread pool and delivers through the event queue, so a test
 * either runs the event loop until the strip settles or holds it back to catch a pass midway.
 */
#include "OrganizerRig.h"

#include "media/ScreenFrameExtractor.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerScrubHover.h"
#include "organizer/OrganizerScrubStrip.h"
#include "platform/ClipMaker.h"

#include <QElapsedTimer>
#include <QImageWriter>
#include <QTest>
#include <QThreadPool>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

constexpr int kIndexStep = 8;

// Frame i carries its index in its red channel, in steps that survive JPEG and YUV.
QColor indexColour(int index)
{
    // The index must stay within 0 to 31: 31 gives red 248 and green 7, while 32 would give red
    // 256, outside the range QColor accepts.
    return QColor(index * kIndexStep, 255 - index * kIndexStep, 128);
}

int indexOf(const QImage &frame)
{
    // Rounding absorbs a red error of 3 levels either way: index 5 is painted as 40, and a reading
    // from 37 to 43 still gives 5.
    return int(std::lround(qRed(frame.pixel(frame.width() / 2, frame.height() / 2)) / double(kIndexStep)));
}

QList<int> shownIndexes(const OrganizerScrubStrip &strip)
{
    // An empty slot becomes -1, which no picture can give, so a gap shows at its own position
    // instead of shifting the slots after it.
    QList<int> indexes;
    for (int slot = 0; slot < kScrubSlots; ++slot)
        indexes << (strip.frame(slot) ? indexOf(*strip.frame(slot)) : -1);
    return indexes;
}

// A frame set of `count` JPEG files under `key`, as the extractor leaves them.
void writeFrameSet(const QString &key, int count)
{
    // All sets share this one directory and differ only by key, so tests with different pictures
    // need different keys.
    const QDir root(media::ScreenFrameExtractor::framesRootDirectory());
    QVERIFY(root.mkpath(QStringLiteral(".")));
    for (int i = 0; i < count; ++i) {
        QImage frame(64, 36, QImage::Format_RGB32);
        frame.fill(indexColour(i));
        QVERIFY(frame.save(root.filePath(media::ScreenFrameExtractor::frameFileName(key, i)), "JPEG", 95));
    }
}

// A video asset shown by an element whose content names the frame set.
library::OrganizerItem videoWithFrameSet(OrganizerRig &rig, const QString &filename, const QString &key, int count)
{
    // The files are written before an element names them, so a strip made from the returned item
    // finds the whole set on disk.
    writeFrameSet(key, count);
    rig.assets.asset(filename, QStringLiteral("video/quicktime"));
    const ScenePtr scene = rig.assets.scene(0);
    const QUuid id = rig.assets.show(scene, filename);
    scene->updateElements([&](QList<SceneElement> &elements) {
        for (SceneElement &element : elements) {
            if (element.id == id) {
                element.content->framesKey = key;
                element.content->frameCount = count;
            }
        }
    });
    // Fetched last, once the element carries framesKey and frameCount.
    return rig.item(filename);
}

QImage fillFrame(int index)
{
    QImage frame(8, 8, QImage::Format_RGB32);
    frame.fill(indexColour(index));
    return frame;
}

// The 3-second clip: 30 frames at 10 a second, frame i in indexColour(i).
QByteArray threeSecondClip()
{
    // One tick per frame in a time base of 1/10 s puts frame i at i / 10 s, so the last frame, 29,
    // starts at 2.9 s. The qp of 0 keeps compression from moving the red channel far enough to
    // change an index.
    testing::ClipRecipe recipe;
    recipe.frames = 30;
    recipe.timeBase = {1, 10};
    recipe.frameRate = {10, 1};
    recipe.encoderOptions = {{QStringLiteral("qp"), QStringLiteral("0")}};
    recipe.paint = [](int index, int width, int height) {
        QImage frame(width, height, QImage::Format_RGB888);
        frame.fill(indexColour(index));
        return frame;
    };
    return testing::makeClip(recipe);
}

} // namespace

class TestOrganizerScrubStrip : public QObject
{
    Q_OBJECT

private slots:
    void frameSetMapping_data();
    void frameSetMapping();
    void frameNear_data();
    void frameNear();
    void slotUnderThePointer_data();
    void slotUnderThePointer();
    void cacheKeepsTheMostRecentlyUsed();
    void droppedWhileLoadingResumesOnTheNextStart_data();
    void droppedWhileLoadingResumesOnTheNextStart();
    void cancelledPassResumesWithTheEmptySlotsOnly();
    void bytesFillEverySlotWithoutATemporaryFile();
    void fileWithoutVideoEndsExhausted();
    void tileShowsTheSlotUnderThePointer();
    void shortHoverMakesNoStrip();
};

void TestOrganizerScrubStrip::frameSetMapping_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("expected");
    QList<int> one, two, thirtyOne;
    // Slot s maps to the nearest of frames 0 to N - 1, at s * (N - 1) / 15. With N = 2, slot 7
    // gives 0.47 and so frame 0, slot 8 gives 0.53 and so frame 1; with N = 31 the step is exactly
    // 2, ending at frame 30.
    for (int slot = 0; slot < kScrubSlots; ++slot) {
        one << 0;
        two << (slot < 8 ? 0 : 1);
        thirtyOne << 2 * slot;
    }
    QTest::newRow("N = 1") << 1 << one;
    QTest::newRow("N = 2") << 2 << two;
    QTest::newRow("N = 31") << 31 << thirtyOne;
}

void TestOrganizerScrubStrip::frameSetMapping()
{
    QFETCH(int, count);
    QFETCH(QList<int>, expected);
    QList<int> mapped;
    for (int slot = 0; slot < kScrubSlots; ++slot)
        mapped << int(scrubFrameIndex(slot, count));
    QCOMPARE(mapped, expected);

    // The second half repeats the mapping through real files: the strip must show the same indexes
    // that the arithmetic alone gave.
    OrganizerRig rig;
    ScrubStripCache cache;
    // A key per row keeps the 31-frame set from mixing with the smaller ones in the shared
    // directory.
    const QString key = QStringLiteral("mapping%1").arg(count);
    const auto item = videoWithFrameSet(rig, QStringLiteral("clip.mov"), key, count);
    const auto strip = cache.strip(item, rig.assets.controller());
    // Asking the cache for a strip already starts its loading; the frames can only arrive once
    // QTRY_VERIFY runs the event loop.
    QVERIFY(strip->isLoading());
    QTRY_VERIFY(!strip->isLoading());
    QVERIFY(!strip->isExhausted());
    QCOMPARE(shownIndexes(*strip), expected);
    // The size of the JPEG files, so the picture was kept as read and not scaled for the strip.
    QCOMPARE(strip->frame(0)->size(), QSize(64, 36));
}

void TestOrganizerScrubStrip::frameNear_data()
{
    QTest::addColumn<QList<int>>("filled");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("own slot") << QList<int>{3, 4} << 4 << 4;
    QTest::newRow("tie goes to the earlier") << QList<int>{4, 6} << 5 << 4;
    QTest::newRow("nearest later") << QList<int>{4, 6} << 10 << 6;
    QTest::newRow("only slot 0, far end") << QList<int>{0} << 15 << 0;
    QTest::newRow("-3 reads as 0") << QList<int>{0, 1, 15} << -3 << 0;
    QTest::newRow("40 reads as 15") << QList<int>{0, 14, 15} << 40 << 15;
    QTest::newRow("empty strip") << QList<int>{} << 7 << -1;
}

void TestOrganizerScrubStrip::frameNear()
{
    QFETCH(QList<int>, filled);
    QFETCH(int, index);
    QFETCH(int, expected);
    QThreadPool pool;
    // The strip is filled by hand and never started, so the pool stays idle; it is declared first
    // because it has to outlive the strip that refers to it.
    OrganizerScrubStrip strip(pool);
    for (int slot : filled)
        strip.storeFrame(slot, fillFrame(slot));
    const std::optional<QImage> frame = strip.frameNear(index);
    QCOMPARE(frame ? indexOf(*frame) : -1, expected);
}

void TestOrganizerScrubStrip::slotUnderThePointer_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<int>("slot");
    QTest::newRow("left edge") << 0.0 << 0;
    // 0.5 * 15 = 7.5 lies exactly between two slots and goes up to 8. Fractions outside 0 to 1 are
    // clamped to the end slots.
    QTest::newRow("middle rounds away from zero") << 0.5 << 8;
    QTest::newRow("right edge") << 1.0 << 15;
    QTest::newRow("past the right edge") << 1.4 << 15;
    QTest::newRow("before the left edge") << -0.2 << 0;
}

void TestOrganizerScrubStrip::slotUnderThePointer()
{
    QFETCH(double, fraction);
    QFETCH(int, slot);
    QCOMPARE(scrubSlotForFraction(fraction), slot);
}

void TestOrganizerScrubStrip::cacheKeepsTheMostRecentlyUsed()
{
    OrganizerRig rig;
    ScrubStripCache cache;
    QList<library::OrganizerItem> items;
    // Assets without bytes: their strips end at once, empty.
    for (int i = 0; i < 9; ++i) {
        rig.assets.asset(QStringLiteral("v%1.mov").arg(i), QStringLiteral("video/quicktime"), QByteArray());
        items << rig.item(QStringLiteral("v%1.mov").arg(i));
    }
    // These shared pointers keep dropped strips alive, so a new strip can't reuse an old address
    // and the pointer comparisons below stay meaningful.
    QList<std::shared_ptr<OrganizerScrubStrip>> strips;
    for (int i = 0; i < 8; ++i)
        strips << cache.strip(items.at(i), rig.assets.controller());
    QVERIFY(strips.first()->isExhausted());
    // Asking again touches without making a new strip.
    QCOMPARE(cache.strip(items.at(0), rig.assets.controller()), strips.at(0));
    // The ninth strip pushes out the least recently used one. The touch above moved v0 behind v7,
    // which left v1 at the front, so v1 goes and v0 stays.
    cache.strip(items.at(8), rig.assets.controller());
    QCOMPARE(cache.order(), (QStringList{"v2.mov", "v3.mov", "v4.mov", "v5.mov", "v6.mov", "v7.mov", "v0.mov",
                                         "v8.mov"}));
    QVERIFY(!cache.contains(QStringLiteral("v1.mov")));
    // Asking for v1 again makes a new strip and drops v2 in turn; v0 is still cached for the
    // eviction below.
    QVERIFY(cache.strip(items.at(1), rig.assets.controller()) != strips.at(1));

    // Evicting a file that is not cached changes nothing; a cached one leaves both lists.
    const QStringList order = cache.order();
    cache.evict(QStringLiteral("nothing.mov"));
    QCOMPARE(cache.order(), order);
    cache.evict(QStringLiteral("v0.mov"));
    QVERIFY(!cache.contains(QStringLiteral("v0.mov")));
    QVERIFY(!cache.order().contains(QStringLiteral("v0.mov")));
}

void TestOrganizerScrubStrip::droppedWhileLoadingResumesOnTheNextStart_data()
{
    QTest::addColumn<bool>("byTrim");
    QTest::newRow("evicted") << false;
    QTest::newRow("trimmed by a ninth strip") << true;
}

void TestOrganizerScrubStrip::droppedWhileLoadingResumesOnTheNextStart()
{
    QFETCH(bool, byTrim);
    OrganizerRig rig;
    ScrubStripCache cache;
    const auto item = videoWithFrameSet(rig, QStringLiteral("clip.mov"), QStringLiteral("dropped"), 16);
    // This pointer stands in for the tile: it keeps the strip alive after the cache has let go of
    // it.
    const auto strip = cache.strip(item, rig.assets.controller());
    QVERIFY(strip->isLoading());
    // The pass has read every frame; what it found waits in the event queue.
    cache.pool().waitForDone();
    QVERIFY(strip->isLoading());
    if (byTrim) {
        // As many newer strips as the cache holds, with clip.mov the oldest entry, so the last one
        // made pushes it out.
        for (int i = 0; i < kScrubStripCapacity; ++i) {
            rig.assets.asset(QStringLiteral("n%1.mov").arg(i), QStringLiteral("video/quicktime"), QByteArray());
            cache.strip(rig.item(QStringLiteral("n%1.mov").arg(i)), rig.assets.controller());
        }
    } else {
        cache.evict(item.filename);
    }
    QVERIFY(!cache.contains(item.filename));
    QVERIFY(!strip->isLoading());

    // What the stopped pass sent is dropped.
    QCoreApplication::processEvents();
    // Delivering the queued results after the stop must fill nothing. Not being exhausted matters
    // just as much, since an exhausted strip would refuse the restart below.
    QCOMPARE(strip->filledCount(), 0);
    QVERIFY(!strip->isExhausted());

    // The tile holding it starts it again on its next hover.
    strip->startIfNeeded(item, rig.assets.controller());
    QVERIFY(strip->isLoading());
    QTRY_COMPARE(strip->filledCount(), kScrubSlots);
    QTRY_VERIFY(!strip->isLoading());
}

void TestOrganizerScrubStrip::cancelledPassResumesWithTheEmptySlotsOnly()
{
    OrganizerRig rig;
    ScrubStripCache cache;
    const auto item = videoWithFrameSet(rig, QStringLiteral("clip.mov"), QStringLiteral("resume"), 16);
    const auto strip = cache.strip(item, rig.assets.controller());
    cache.pool().waitForDone();
    // Unlike evict, this stops the pass but leaves the strip in the cache, so the same object can
    // carry on later.
    cache.cancelGeneration(item.filename);
    QVERIFY(!strip->isLoading());
    QVERIFY(cache.contains(item.filename));
    QCoreApplication::processEvents();
    QCOMPARE(strip->filledCount(), 0);

    // A frame already there is kept: the next pass loads only the empty slots.
    const QImage marker = fillFrame(30);
    strip->storeFrame(3, marker);
    strip->startIfNeeded(item, rig.assets.controller());
    QTRY_VERIFY(!strip->isLoading());
    QCOMPARE(strip->filledCount(), kScrubSlots);
    QCOMPARE(indexOf(*strip->frame(3)), 30);
    QCOMPARE(indexOf(*strip->frame(4)), 4);
    // Complete: nothing more starts.
    strip->startIfNeeded(item, rig.assets.controller());
    QVERIFY(!strip->isLoading());
}

void TestOrganizerScrubStrip::bytesFillEverySlotWithoutATemporaryFile()
{
    // Made before TMPDIR changes, because makeClip itself works in a temporary directory and would
    // otherwise use the one being watched.
    const QByteArray clip = threeSecondClip();
    QVERIFY(!clip.isEmpty());
    // The 16 times run from 0 to the full length, both included, so the step is 3.0 / 15 = 0.2 s.
    QCOMPARE(scrubTimes(3.0).at(1), 0.2);
    QCOMPARE(scrubTimes(3.0).last(), 3.0);

    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("unused"), QStringLiteral("video/quicktime"), clip);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    // Confirms that Qt follows the new TMPDIR; without this, an empty directory at the end would
    // prove nothing.
    QCOMPARE(QDir::tempPath(), QDir(temporary.path()).canonicalPath());

    ScrubStripCache cache;
    const auto strip = cache.strip(rig.item(QStringLiteral("unused")), rig.assets.controller());
    QVERIFY(strip->isLoading());
    QTRY_VERIFY(!strip->isLoading());
    // Hidden entries count too, so a temporary file with a leading dot is also noticed. The
    // listing is taken before TMPDIR is put back, and compared afterwards because a failing
    // QCOMPARE leaves the function at once.
    const QStringList left = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    qputenv("TMPDIR", oldTemporary);
    QCOMPARE(left, QStringList());

    QCOMPARE(strip->filledCount(), kScrubSlots);
    QVERIFY(!strip->isExhausted());
    QList<int> expected;
    for (int slot = 0; slot < kScrubSlots; ++slot)
        expected << std::min(2 * slot, 29);
    QCOMPARE(shownIndexes(*strip), expected);
}

void TestOrganizerScrubStrip::fileWithoutVideoEndsExhausted()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("sound.mov"), QStringLiteral("video/quicktime"), testing::makeAudioOnly());
    ScrubStripCache cache;
    const auto strip = cache.strip(rig.item(QStringLiteral("sound.mov")), rig.assets.controller());
    // Exhausted means that loading ended without a single frame. It also blocks later starts, so
    // hovering over such a file does not decode it again each time.
    QTRY_VERIFY(strip->isExhausted());
    QCOMPARE(strip->filledCount(), 0);
    QVERIFY(!strip->isLoading());
    strip->startIfNeeded(rig.item(QStringLiteral("sound.mov")), rig.assets.controller());
    QVERIFY(!strip->isLoading());
}

void TestOrganizerScrubStrip::tileShowsTheSlotUnderThePointer()
{
    OrganizerRig rig;
    // The environment holds a plain pointer to the cache, so the cache is declared before the tile
    // and outlives it.
    ScrubStripCache cache;
    rig.env.scrubStrips = &cache;
    const auto item = videoWithFrameSet(rig, QStringLiteral("clip.mov"), QStringLiteral("tile"), 16);
    OrganizerMediaTile tile(item, rig.env);
    tile.resize(260, OrganizerMediaTile::heightForTileWidth(260));
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    const QRect poster = tile.posterRect();

    QElapsedTimer clock;
    // Started before the mouse moves, so the measured time can't come out shorter than the tile's
    // own wait.
    clock.start();
    QTest::mouseMove(&tile, QPoint(poster.left(), poster.center().y()));
    QVERIFY(tile.scrub().isWaiting());
    QVERIFY(!tile.scrub().strip());
    QTRY_VERIFY(tile.scrub().strip());
    // Not before the hover delay (a precise timer: it does not fire early).
    QVERIFY2(clock.elapsed() >= OrganizerScrubHover::kStripDelayMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(tile.scrub().strip()->filledCount(), kScrubSlots);

    struct Spot
    {
        int x;
        int slot;
    };
    // With 16 frames each slot shows the frame of its own number. The middle of the poster reaches
    // slot 8 by rounding up, and the last spot, one pixel too far, is pulled back to the right
    // edge below so that the pointer stays on the poster.
    for (const Spot spot : {Spot{poster.left(), 0}, Spot{poster.left() + poster.width() / 2, 8},
                            Spot{poster.right() + 1, 15}}) {
        QTest::mouseMove(&tile, QPoint(std::min(spot.x, poster.right()), poster.center().y()));
        const std::optional<QImage> shown = tile.shownImage();
        QVERIFY(shown);
        QCOMPARE(indexOf(*shown), spot.slot);
    }

    // Leaving shows the poster again and keeps the frames.
    QTest::mouseMove(&tile, QPoint(poster.center().x(), poster.bottom() + 20));
    QVERIFY(!tile.scrub().fraction());
    QCOMPARE(tile.shownImage().has_value(), tile.poster().has_value());
    QCOMPARE(tile.scrub().strip()->filledCount(), kScrubSlots);
}

void TestOrganizerScrubStrip::shortHoverMakesNoStrip()
{
    OrganizerRig rig;
    ScrubStripCache cache;
    rig.env.scrubStrips = &cache;
    rig.assets.asset(QStringLiteral("a.mov"), QStringLiteral("video/quicktime"), QByteArray());
    rig.assets.asset(QStringLiteral("b.mov"), QStringLiteral("video/quicktime"), QByteArray());
    // The window owns both tiles and is declared after the cache, so they are destroyed before the
    // cache they point to.
    QWidget window;
    auto *brief = new OrganizerMediaTile(rig.item(QStringLiteral("a.mov")), rig.env, &window);
    auto *resting = new OrganizerMediaTile(rig.item(QStringLiteral("b.mov")), rig.env, &window);
    brief->setGeometry(0, 0, 200, OrganizerMediaTile::heightForTileWidth(200));
    resting->setGeometry(220, 0, 200, OrganizerMediaTile::heightForTileWidth(200));
    window.resize(440, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(brief, brief->posterRect().center());
    QVERIFY(brief->scrub().isWaiting());
    // Moving on before the delay has passed must cancel the first tile's wait, not merely postpone
    // it.
    QTest::mouseMove(resting, resting->posterRect().center());
    QVERIFY(!brief->scrub().isWaiting());
    // The tile the pointer rests on gets its strip after the delay; by then the one passed
    // over briefly would have had its own.
    QTRY_VERIFY(resting->scrub().strip());
    // Both the tile and the cache are checked, since a strip could have been made in the cache
    // without the tile holding it.
    QVERIFY(!brief->scrub().strip());
    QVERIFY(!cache.contains(QStringLiteral("a.mov")));
}

KINORA_TEST_MAIN(TestOrganizerScrubStrip)
#include "tst_organizer_scrub_strip.moc"
