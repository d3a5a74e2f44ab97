/*
 * Pins down the rules by which extracted frames are named, selected, timed, sized, found again and
 * pruned, with plain function calls and small files whose size and age are set directly. Where a
 * slot has a partner ending in _data, Qt Test runs the partner first to fill a table, then the
 * slot once per row. Tests that write to the disk build a FrameCache on a temporary folder of
 * their own, so they share no files and need no order. The pruning tests write a few sets, call
 * prune once and look at what is left.
 */
#include "media/FrameCache.h"
#include "media/FrameSelection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora::media;

namespace {

// Makes a file that has a size and an age but no meaningful content, which is enough for rules
// that look at names, sizes and times. A failed check returns from this helper only: the test is
// marked as failed, but its caller runs on.
void writeFile(const QString &path, qint64 size, const QDateTime &modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));
    // The time is set after the resize, which would itself move it to the present, and while the
    // file is still open, as setFileTime requires.
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A new QFileInfo on each call reads the time from the disk, not one remembered from before the
// code under test touched the file.
QDateTime modified(const QString &path)
{
    return QFileInfo(path).lastModified();
}

} // namespace

class TestFrameCache : public QObject
{
    Q_OBJECT

private slots:
    // The index counts from zero and the number in the name from one, so index 9 gives 000010.
    void fileNames_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << qint64(0) << "K_000001.jpg";
        QTest::newRow("tenth") << qint64(9) << "K_000010.jpg";
        QTest::newRow("six digits") << qint64(999998) << "K_999999.jpg";
        // Six digits are a minimum width: index 999999 becomes 1000000 and the name grows by a
        // digit instead of being cut or wrapping round.
        QTest::newRow("seven digits") << qint64(999999) << "K_1000000.jpg";
    }

    void fileNames()
    {
        QFETCH(qint64, index);
        QFETCH(QString, name);
        QCOMPARE(FrameCache::frameFileName(QStringLiteral("K"), index), name);
        QCOMPARE(FrameCache::timesFileName(QStringLiteral("K")), QStringLiteral("K_times.json"));
    }

    // A key joins the hash, the rate rounded to a whole number, the long edge cut to a whole
    // number and the tag of the current rules. Sets made under different limits therefore never
    // share file names unless these parts come out equal.
    void framesKeyParts()
    {
        const QString hash = QStringLiteral("0123456789abcdef");
        QCOMPARE(framesKey(hash, 60, 2500), hash + QStringLiteral("_60fps_2500_c4"));
        // The two numbers are treated differently: 59.94 is rounded to 60, while 1750.9 loses its
        // fraction and gives 1750, not 1751.
        QCOMPARE(framesKey(hash, 59.94, 1750.9), hash + QStringLiteral("_60fps_1750_c4"));
        QCOMPARE(framesKey(hash, 29.5, 1400), hash + QStringLiteral("_30fps_1400_c4"));
        // A source rate of zero or less counts as unknown. It gives 30 under a cap of 60, and the
        // cap itself when that is lower, as with 24 in the next check.
        QCOMPARE(extractionRate(0, 60), 30.0);
        QCOMPARE(extractionRate(-5, 24), 24.0);
        // The source rate passes through in float precision and is then widened. The double
        // quotient 60000.0 / 1001 differs from that by more than QCOMPARE allows, so the expected
        // value takes the same detour.
        QCOMPARE(extractionRate(float(60000.0 / 1001), 60), double(float(60000.0 / 1001)));
        // A cap that is not a number sets no limit: the source's rate comes back unchanged.
        QCOMPARE(extractionRate(60, qQNaN()), 60.0);
    }

    void timesFileCoding()
    {
        const FrameTimesFile file{1, {0, 0.016683, 1.5}};
        // The exact bytes matter here, including the order of the members. A QJsonObject sorts its
        // keys and would put times before v.
        QCOMPARE(file.encode(), QByteArray("{\"v\":1,\"times\":[0,0.016683,1.5]}"));
        const auto back = FrameTimesFile::decode(file.encode());
        QVERIFY(back.has_value());
        QCOMPARE(back->times, file.times);
        QVERIFY(FrameTimesFile::decode("{\"v\":7,\"times\":[]}").has_value()); // version not tested
        // A file is refused as a whole when v or times is absent, when one entry is not a number,
        // or when it is not JSON. Nothing is skipped or filled in, so a caller gets either the
        // full list or no value.
        QVERIFY(!FrameTimesFile::decode("{\"times\":[0]}").has_value());
        QVERIFY(!FrameTimesFile::decode("{\"v\":1}").has_value());
        QVERIFY(!FrameTimesFile::decode("{\"v\":1,\"times\":[\"0\"]}").has_value());
        QVERIFY(!FrameTimesFile::decode("not json").has_value());
    }

    // Frames that follow each other within 6.25 ms form one group, and the last of them stands for
    // it. The selector holds one frame back until a later one shows that the group is over, which
    // is what writeAndHold reports.
    void selectorCollapsesCloseFrames()
    {
        using Step = FrameSelector::Step;
        FrameSelector selector;
        QCOMPARE(selector.offer(0.000), Step::hold);
        QCOMPARE(selector.offer(0.003), Step::replace);
        QCOMPARE(selector.offer(0.005), Step::replace);
        QCOMPARE(selector.heldTime(), 0.005);
        // The held frame at 5 ms is only 3 ms away, so the span is not measured from it. The group
        // began at 0 ms, and 8 ms is past its 6.25 ms.
        QCOMPARE(selector.offer(0.008), Step::writeAndHold);
        QCOMPARE(selector.offer(0.007), Step::drop); // runs backwards
        QCOMPARE(selector.offer(0.008 + 0.00625), Step::writeAndHold); // exactly one span: a new group

        // Starting from zero tests the bare boundary, without the rounding that the sum 0.008 +
        // 0.00625 brings in.
        FrameSelector exact;
        exact.offer(0.0);
        QCOMPARE(exact.offer(0.00625), Step::writeAndHold);
    }

    // Times are rounded to whole microseconds, and one that does not lie after its predecessor is
    // moved to one microsecond past it. The caller gets back the time as recorded, which may
    // differ from the one it passed.
    void recorderKeepsTimesStrictlyIncreasing()
    {
        FrameTimeRecorder recorder;
        // The first time has a floor too: it must lie after -1 s, so -5 s becomes -1 s plus one
        // microsecond.
        QCOMPARE(recorder.record(-5.0), -0.999999);
        QCOMPARE(recorder.record(0.0000004), 0.0);
        QCOMPARE(recorder.record(0.0000001), 0.000001); // same microsecond: one later
        // 16666.6666 microseconds round up to 16667. That becomes the new floor, so the next time,
        // at about 2 microseconds, is recorded as 16668.
        QCOMPARE(recorder.record(0.0166666666), 0.016667);
        QCOMPARE(recorder.record(0.0000015), 0.016668); // runs backwards after rounding
        // An adjusted time still counts: five calls give five entries, which keeps the list in
        // step with the frames written.
        QCOMPARE(recorder.count(), 5);
    }

    void orientationAndSize()
    {
        using M = std::array<double, 4>;
        // The result is an orientation number: 1 for no turn, 6 for a quarter turn clockwise, 8
        // for one counter-clockwise and 3 for a half turn. A video without a matrix counts as
        // upright.
        QCOMPARE(orientationFor(std::nullopt), 1);
        QCOMPARE(orientationFor(M{0, 1, -1, 0}), 6);
        QCOMPARE(orientationFor(M{0, -1, 1, 0}), 8);
        QCOMPARE(orientationFor(M{-1, 0, 0, -1}), 3);
        // The stray 0.5 does not hide the half turn, so the matrix need not match the ideal one
        // entry by entry.
        QCOMPARE(orientationFor(M{-1, 0.5, 0, -1}), 3);
        QCOMPARE(orientationFor(M{-1, 0, 0, 1}), 1); // a mirror is left alone
        QCOMPARE(orientationFor(M{1, 0, 0, 1}), 1);

        // The short edge follows the ratio and is rounded: 2160 * 2500 / 3840 is 1406.25, giving
        // 1406. A limit above the long edge, as in the next check, changes nothing, since pictures
        // are never enlarged.
        QCOMPARE(scaledSize(QSize(3840, 2160), 1, 2500), QSize(2500, 1406));
        QCOMPARE(scaledSize(QSize(3840, 2160), 1, 5000), QSize(3840, 2160));
        // Portrait after turning: the limit applies to the turned picture's long edge.
        QCOMPARE(scaledSize(QSize(1920, 1080), 6, 960), QSize(960, 540));
        // scaledSize answers in the source's own orientation; swapping the sides for the quarter
        // turns 6 and 8 is a separate step done here.
        QCOMPARE(orientedSize(QSize(960, 540), 6), QSize(540, 960));
        // 1080 * 1000 / 1920 is 562.5, and the half is rounded up to 563.
        QCOMPARE(scaledSize(QSize(1080, 1920), 8, 1000), QSize(563, 1000));
    }

    // A set is recognised by its first and last frame and, for keys with the current tag, its
    // frame-time file. The count comes from the caller; zero or less never describes a set.
    void existenceTest()
    {
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(!cache.framesExist(QStringLiteral("K_c4"), 0));
        QVERIFY(!cache.framesExist(QStringLiteral("K_c4"), -3));

        writeFile(cache.path(FrameCache::frameFileName(QStringLiteral("K_c4"), 0)), 10, now);
        QVERIFY(!cache.framesExist(QStringLiteral("K_c4"), 1)); // no frame-time file
        writeFile(cache.path(FrameCache::timesFileName(QStringLiteral("K_c4"))), 10, now);
        // The frame-time file holds ten zero bytes here, so its presence is what counts and its
        // content is not decoded.
        QVERIFY(cache.framesExist(QStringLiteral("K_c4"), 1));
        QVERIFY(!cache.framesExist(QStringLiteral("K_c4"), 2)); // last frame missing

        // Keys of earlier rules need no frame-time file.
        writeFile(cache.path(FrameCache::frameFileName(QStringLiteral("old"), 0)), 10, now);
        // Index 1 is left out on purpose: a set of three passes with its first and last frame
        // alone, and gaps between them go unnoticed by this test.
        writeFile(cache.path(FrameCache::frameFileName(QStringLiteral("old"), 2)), 10, now);
        QVERIFY(cache.framesExist(QStringLiteral("old"), 3));
    }

    // Asking for a set also marks it as used: a first frame older than about an hour gets the
    // present time. Pruning goes by file times, so this keeps sets in use from ageing, while the
    // threshold avoids a write on every question. The rows lie just on either side of it.
    void existenceRefreshesAStaleFirstFrame_data()
    {
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("59 minutes") << 59 << false;
        QTest::newRow("61 minutes") << 61 << true;
        QTest::newRow("a month") << 60 * 24 * 30 << true;
    }

    void existenceRefreshesAStaleFirstFrame()
    {
        QFETCH(int, minutesAgo);
        QFETCH(bool, refreshed);
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        const QDateTime then = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        const QString first = cache.path(FrameCache::frameFileName(QStringLiteral("K"), 0));
        writeFile(first, 10, then);
        // This call is the action under test as well as a check, since it is what renews the time.
        // The key has no tag, so the one frame makes a complete set.
        QVERIFY(cache.framesExist(QStringLiteral("K"), 1));
        if (refreshed)
            QVERIFY(qAbs(modified(first).secsTo(QDateTime::currentDateTime())) < 60);
        else
            QCOMPARE(modified(first).toSecsSinceEpoch(), then.toSecsSinceEpoch());
    }

    void firstFramePixelSize()
    {
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        QVERIFY(!cache.firstFramePixelSize(QStringLiteral("K")).has_value());
        // Two different odd sides would show it if width and height were swapped or rounded to
        // even numbers.
        QImage image(37, 21, QImage::Format_RGB888);
        image.fill(Qt::red);
        QVERIFY(image.save(cache.path(FrameCache::frameFileName(QStringLiteral("K"), 0)), "JPEG"));
        QCOMPARE(cache.firstFramePixelSize(QStringLiteral("K")), std::optional<QSize>(QSize(37, 21)));
        // A hundred zero bytes are a file but not a JPEG, so an unreadable picture gives no value,
        // just like a missing one.
        writeFile(cache.path(FrameCache::frameFileName(QStringLiteral("bad"), 0)), 100, QDateTime::currentDateTime());
        QVERIFY(!cache.firstFramePixelSize(QStringLiteral("bad")).has_value());
    }

    void pruning_data()
    {
        // Sets as (name, age in days of each file, bytes of each file); the budget; the sets
        // expected to survive.
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QStringList>("survivors");
        // A: 30 days, 12 units; B: 10 days, 9; C: 1 day, 5; budget 20: A goes, 14 is enough.
        QTest::newRow("oldest first until within budget")
            << QStringList{"A:30:12", "B:10:9", "C:1:5"} << qint64(20) << QStringList{"B", "C"};
        // 12 + 8 equals the budget, and sets are removed only when the total is above it.
        QTest::newRow("exactly the budget") << QStringList{"A:30:12", "B:10:8"} << qint64(20)
                                            << QStringList{"A", "B"};
        // Recent use outranks the budget: 100 bytes stay although 10 are allowed, because both
        // sets were touched within the last week.
        QTest::newRow("all recent") << QStringList{"A:6:50", "B:2:50"} << qint64(10) << QStringList{"A", "B"};
        // A set is as old as its newest file. A's frame is 30 days old, but its frame-time file is
        // from yesterday, so B goes instead and brings 24 bytes down to 12.
        QTest::newRow("recent times file spares the set")
            << QStringList{"A:30:12", "A:1:0", "B:20:12"} << qint64(15) << QStringList{"A"};
        // Sets are taken in the order A, C, B, by age and not by name. With A and C gone, 5 bytes
        // are still over the budget of 1, but B is recent and ends the search.
        QTest::newRow("stops at the first recent set")
            << QStringList{"A:30:5", "B:3:5", "C:20:5"} << qint64(1) << QStringList{"B"};
    }

    void pruning()
    {
        QFETCH(QStringList, sets);
        QFETCH(qint64, budget);
        QFETCH(QStringList, survivors);
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        // A set of names, because a row may list several files of one key, as with the two entries
        // for A.
        QSet<QString> names;
        // The number runs on across the sets, so two frames of one key never overwrite each other.
        // It also means that later sets have no first frame, and pruning must still recognise
        // them.
        int serial = 0;
        for (const QString &entry : sets) {
            const QStringList parts = entry.split(QLatin1Char(':'));
            const QString key = parts[0] + QStringLiteral("_60fps_1750_c4");
            names.insert(parts[0]);
            // Files of a set: frames, or the frame-time file for a zero-size entry.
            const QString file = parts[2].toLongLong() == 0 ? FrameCache::timesFileName(key)
                                                            : FrameCache::frameFileName(key, serial++);
            writeFile(cache.path(file), parts[2].toLongLong(), now.addDays(-parts[1].toInt()));
        }
        // Not part of any set: never deleted, never counted.
        writeFile(cache.path(QStringLiteral("thumbnail.png")), 1000, now.addDays(-100));
        // Each of these two is far larger than any budget in the table. Were either counted, even
        // the row that exactly meets its budget would lose a set.
        writeFile(cache.path(QStringLiteral(".hidden_file")), 1000, now.addDays(-100));

        cache.prune(budget);

        for (const QString &name : std::as_const(names)) {
            // The pattern covers frames and the frame-time file alike, so a set that should be
            // gone must have left neither behind.
            const bool present = !QDir(dir.path()).entryList({name + QStringLiteral("_*")}).isEmpty();
            QCOMPARE(present, survivors.contains(name));
        }
        QVERIFY(QFileInfo::exists(cache.path(QStringLiteral("thumbnail.png"))));
        QVERIFY(QFileInfo::exists(cache.path(QStringLiteral(".hidden_file"))));
    }

    // A key is current, earlier or neither, never both. The current one is built by framesKey, so
    // this row follows the tag when the rules change.
    void keyRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("made now") << framesKey(QStringLiteral("0123456789abcdef"), 60, 2500) << true << false;
        QTest::newRow("previous colour rules") << QStringLiteral("0123456789abcdef_60fps_2500_c3") << false << true;
        QTest::newRow("without a tag") << QStringLiteral("0123456789abcdef_30fps_1400") << false << true;
        // Any other number in the tag counts as earlier, even one higher than the present: the
        // test is for difference, not for order.
        QTest::newRow("another tag") << QStringLiteral("0123456789abcdef_30fps_1400_c12") << false << true;
        // Names that are no frames key are no set of earlier rules either: never swept as one.
        QTest::newRow("short hash") << QStringLiteral("0123456789abcde_60fps_2500_c3") << false << false;
        // The hash must be exactly 16 hexadecimal digits in lower case, and the whole name must
        // fit the pattern, so text after the tag rules a name out too.
        QTest::newRow("capital hash") << QStringLiteral("0123456789ABCDEF_60fps_2500_c3") << false << false;
        QTest::newRow("no rate") << QStringLiteral("0123456789abcdef_2500_c3") << false << false;
        QTest::newRow("trailing text") << QStringLiteral("0123456789abcdef_60fps_2500_c3x") << false << false;
        QTest::newRow("thumbnail") << QStringLiteral("thumbnail") << false << false;
    }

    // Keys say by which rules their frames were made: only the current ones are shown, and
    // sets of earlier ones are recognised for the sweep.
    void keyRules()
    {
        QFETCH(QString, key);
        QFETCH(bool, current);
        QFETCH(bool, earlier);
        QCOMPARE(isCurrentFramesKey(key), current);
        QCOMPARE(isEarlierFramesKey(key), earlier);
    }

    // Sets of earlier key rules hold frames decoded the old way; once unused for 7 days they
    // go whatever the budget, while sets of the current rules stay as long as it allows.
    void pruningSweepsSetsOfEarlierKeyRules()
    {
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        // The hashes differ in their first digit, so the pattern that looks for what is left of
        // one set cannot match a file of another.
        const QString stale = QStringLiteral("0123456789abcdef_60fps_2500_c3");
        const QString recent = QStringLiteral("1123456789abcdef_60fps_2500_c3");
        const QString untagged = QStringLiteral("2123456789abcdef_60fps_2500");
        const QString kept = framesKey(QStringLiteral("3123456789abcdef"), 60, 2500);
        // The current set gets the same age and sizes as the two that must go, which leaves the
        // key as the one thing that can save it.
        for (const QString &key : {stale, untagged, kept}) {
            writeFile(cache.path(FrameCache::frameFileName(key, 0)), 100, now.addDays(-30));
            writeFile(cache.path(FrameCache::timesFileName(key)), 10, now.addDays(-30));
        }
        // Made by earlier rules but used two days ago: the sweep has to wait for it.
        writeFile(cache.path(FrameCache::frameFileName(recent, 0)), 100, now.addDays(-2));
        writeFile(cache.path(QStringLiteral("thumbnail.png")), 1000, now.addDays(-100));

        cache.prune(FrameCache::kPruneBudget);

        for (const QString &key : {stale, untagged})
            QVERIFY2(QDir(dir.path()).entryList({key + QStringLiteral("_*")}).isEmpty(), qPrintable(key));
        QVERIFY(QFileInfo::exists(cache.path(FrameCache::frameFileName(recent, 0))));
        QVERIFY(QFileInfo::exists(cache.path(FrameCache::frameFileName(kept, 0))));
        QVERIFY(QFileInfo::exists(cache.path(FrameCache::timesFileName(kept))));
        QVERIFY(QFileInfo::exists(cache.path(QStringLiteral("thumbnail.png"))));
    }

    // Half-written frames of an extraction that crashed are hidden temporaries; they go
    // once nothing could still be writing them, whatever the budget.
    void pruningRemovesAbandonedTemporaries()
    {
        QTemporaryDir dir;
        const FrameCache cache(dir.path());
        const QDateTime now = QDateTime::currentDateTime();
        const QString key = QStringLiteral("A_60fps_1750_c4");
        // A temporary is named after its frame, with a dot in front and a dot and six random
        // characters behind. Pruning has to recognise that whole shape, since the other hidden
        // file below is older still and must stay.
        const QString abandoned = cache.path(QLatin1Char('.') + FrameCache::frameFileName(key, 4) + QStringLiteral(".a1B2c3"));
        const QString writing = cache.path(QLatin1Char('.') + FrameCache::frameFileName(key, 5) + QStringLiteral(".x9Y8z7"));
        // Two hours without a change means that nobody is writing the file any more; one minute,
        // as for the next file, does not.
        writeFile(abandoned, 5000, now.addSecs(-2 * 3600));
        writeFile(writing, 5000, now.addSecs(-60));
        writeFile(cache.path(FrameCache::frameFileName(key, 0)), 10, now);
        writeFile(cache.path(QStringLiteral(".hidden_file")), 1000, now.addDays(-100));

        cache.prune(FrameCache::kPruneBudget);

        QVERIFY(!QFileInfo::exists(abandoned));
        QVERIFY(QFileInfo::exists(writing));
        QVERIFY(QFileInfo::exists(cache.path(FrameCache::frameFileName(key, 0))));
        QVERIFY(QFileInfo::exists(cache.path(QStringLiteral(".hidden_file"))));
    }

    // Keys come from documents: one that names a path leads nowhere.
    void keysMustBePlainNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("plain");
        QTest::newRow("current") << QStringLiteral("0123456789abcdef_60fps_2500_c4") << true;
        QTest::newRow("earlier rules") << QStringLiteral("0123456789abcdef_60fps_2500") << true;
        QTest::newRow("parent folder") << QStringLiteral("../outside/K") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/K") << false;
        // A backslash is refused on every platform, also where it is an ordinary character in a
        // file name.
        QTest::newRow("backslash") << QStringLiteral("..\\K") << false;
        QTest::newRow("hidden") << QStringLiteral(".K") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void keysMustBePlainNames()
    {
        QFETCH(QString, key);
        QFETCH(bool, plain);
        QCOMPARE(FrameCache::isPlainKey(key), plain);
    }

    void pathKeysReachNothingOutside()
    {
        QTemporaryDir dir;
        // The cache is one level down, so that "../outside" still lands inside the temporary
        // folder and is removed with it.
        const FrameCache cache(dir.filePath(QStringLiteral("ScreenFrames")));
        // The folder has to exist, because the system cannot resolve the ".." in a path through a
        // missing one.
        QVERIFY(cache.ensureExists().ok());
        // A complete-looking set beside the cache, reachable as "../outside".
        QImage image(8, 8, QImage::Format_RGB888);
        image.fill(Qt::red);
        const QString outside = QStringLiteral("../outside");
        // path() joins folder and name without judging the key, which lets the test put a file
        // there. The refusal is up to the methods that look for a set.
        QVERIFY(image.save(cache.path(FrameCache::frameFileName(outside, 0)), "JPEG"));
        // Shows that the picture really is there, so the two refusals below are due to the key and
        // not to a missing file.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("outside_000001.jpg"))));
        QVERIFY(!cache.framesExist(outside, 1));
        QVERIFY(!cache.firstFramePixelSize(outside).has_value());
    }

    // Even with a budget of zero, pruning must neither fail on a missing folder nor create it.
    void pruningAMissingFolderDoesNothing()
    {
        const FrameCache cache(QStringLiteral("/nonexistent/ScreenFrames"));
        cache.prune(0);
        QVERIFY(!QFileInfo::exists(cache.folder()));
    }
};

KINORA_TEST_GUILESS_MAIN(TestFrameCache)
#include "tst_frame_cache.moc"
