// Take naming, corner rounding, capture kinds, the elapsed-time text and screen choices.
#include "capture/CaptureRules.h"
#include "capture/TakeFinishing.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::capture;

// Reports of a finishing take's writer: frames left, at ms.
using FinishingReports = QList<QPair<int, int>>;

namespace {

// Without a `file`, the name is a fresh UUID plus ".mov", so unnamed entries never clash and none
// looks like a cursor sidecar. Origin and cursor source are set exactly as passed; they decide
// whether an entry counts as recorded.
ProjectManifest::AssetEntry asset(const QString &name, std::optional<QString> origin,
                                  std::optional<QString> cursorSrc = std::nullopt,
                                  const QString &file = QString())
{
    ProjectManifest::AssetEntry e;
    e.filename = file.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mov" : file;
    e.originalName = name;
    e.mediaType = QStringLiteral("video/quicktime");
    e.origin = std::move(origin);
    e.cursorSrc = std::move(cursorSrc);
    return e;
}

// Each display gets id 1, so the cases below can tell displays apart only by name or geometry.
x11::DisplayInfo display(QRect geometry, const QString &name = QStringLiteral("screen"))
{
    return x11::DisplayInfo{1, name, geometry, true};
}

// Only the id and the frame are filled in; a rule that starts reading another window field would
// see its default here.
WindowTarget windowOf(QRect frame)
{
    x11::WindowInfo w;
    w.id = 7;
    w.frameGeometry = frame;
    return WindowTarget{w};
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills a table first, and the
// slot it is named after then runs once per row.
class TestCaptureRules : public QObject
{
    Q_OBJECT
private slots:
    void takeNumbers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("number"); // -1: none (a real -1 is not in the table)
        QTest::newRow("plain") << "Take 7" << qint64(7);
        QTest::newRow("plus") << "Take +12" << qint64(12);
        QTest::newRow("minus") << "Take -3" << qint64(-3);
        QTest::newRow("letters after") << "Take 2a" << qint64(-1);
        QTest::newRow("nothing after") << "Take " << qint64(-1);
        QTest::newRow("sign only") << "Take +" << qint64(-1);
        QTest::newRow("space inside") << "Take  2" << qint64(-1);
        QTest::newRow("other name") << "Clip" << qint64(-1);
        QTest::newRow("lower case") << "take 3" << qint64(-1);
        // This row and the next pin the upper edge: the largest 64-bit number parses, and one more
        // gives no number instead of wrapping round.
        QTest::newRow("largest") << "Take 9223372036854775807" << std::numeric_limits<qint64>::max();
        QTest::newRow("past 64 bits") << "Take 9223372036854775808" << qint64(-1);
        // The magnitude here is one more than the largest positive value, so parsing the digits
        // first and negating afterwards would lose this case.
        QTest::newRow("smallest") << "Take -9223372036854775808" << std::numeric_limits<qint64>::min();
    }
    void takeNumbers()
    {
        QFETCH(QString, name);
        QFETCH(qint64, number);
        const auto parsed = takeNumber(name);
        if (number == -1)
            QCOMPARE(parsed, std::nullopt);
        else
            QCOMPARE(parsed, std::optional<qint64>(number));
    }

    void takeNames()
    {
        const auto rec = std::optional<QString>(QStringLiteral("record"));
        QCOMPARE(nextTakeName({}), QStringLiteral("Take 1"));
        // The expected names fit one more than the larger of two figures: how many recorded takes
        // there are and the highest number among them. Here two entries, though "Clip" has no
        // number, outweigh the 1, giving 3.
        QCOMPARE(nextTakeName({asset("Take 1", rec), asset("Clip", rec)}), QStringLiteral("Take 3"));
        // Three takes but a highest number of 7, so the gap is not filled: max(3, 7) + 1 = 8.
        QCOMPARE(nextTakeName({asset("Take 1", rec), asset("Take 2", rec), asset("Take 7", rec)}), QStringLiteral("Take 8"));
        // A cursor track counts as recorded; imported videos and cursor sidecars do not.
        QCOMPARE(nextTakeName({asset("Take 9", std::nullopt, QStringLiteral("plinkwave-asset://k.cursor.json")),
                               asset("Take 20", std::nullopt), asset("Take 30", rec, std::nullopt, "k.cursor.json")}),
                 QStringLiteral("Take 10"));
        // Neither name parses as a take number, yet both entries count: 2 + 1 = 3.
        QCOMPARE(nextTakeName({asset("Take 2a", rec), asset("Take ", rec)}), QStringLiteral("Take 3"));
        // A negative number never pulls the result down: max(1, -5) + 1 = 2.
        QCOMPARE(nextTakeName({asset("Take -5", rec)}), QStringLiteral("Take 2"));
        // Adding one to this number would overflow, so it is passed over and the count decides: 1
        // + 1 = 2.
        QCOMPARE(nextTakeName({asset("Take 9223372036854775807", rec)}), QStringLiteral("Take 2"));
    }

    void cornerFractions()
    {
        // A radius of 26 is taken as a share of the frame's shorter side, here 600.
        QCOMPARE(contentCornerFraction(CaptureTarget(windowOf(QRect(0, 0, 800, 600))), false, std::nullopt),
                 std::optional<double>(26.0 / 600));
        // 26 / 40 would be 0.65; the share is capped at 0.5, where the corners on the short side
        // meet.
        QCOMPARE(contentCornerFraction(CaptureTarget(windowOf(QRect(0, 0, 300, 40))), false, std::nullopt),
                 std::optional<double>(0.5));
        // A frame without height has no shorter side to divide by, so there is no fraction.
        QCOMPARE(contentCornerFraction(CaptureTarget(windowOf(QRect(0, 0, 300, 0))), false, std::nullopt), std::nullopt);
        // A display has no rounded corners, even when a fraction of 0.2 is handed in.
        QCOMPARE(contentCornerFraction(CaptureTarget(DisplayTarget{display(QRect(0, 0, 10, 10))}), false, 0.2),
                 std::nullopt);
        QCOMPARE(contentCornerFraction(CaptureTarget(AreaTarget{display(QRect(0, 0, 10, 10)), QRectF()}), false,
                                       std::nullopt),
                 std::nullopt);
        // With the flag set the default is a fixed 0.13, whatever the frame; the window rule would
        // have given 26 / 400 = 0.065.
        QCOMPARE(contentCornerFraction(CaptureTarget(windowOf(QRect(0, 0, 400, 800))), true, std::nullopt),
                 std::optional<double>(0.13));
        // A fraction that is passed in wins over the 0.13 default.
        QCOMPARE(contentCornerFraction(CaptureTarget(windowOf(QRect(0, 0, 400, 800))), true, 0.21),
                 std::optional<double>(0.21));
        QCOMPARE(contentCornerFraction(std::nullopt, false, std::nullopt), std::nullopt);
    }

    void captureKinds()
    {
        const x11::DisplayInfo d = display(QRect(0, 0, 10, 10));
        QCOMPARE(captureKind(CaptureTarget(DisplayTarget{d}), false), QStringLiteral("display"));
        // The empty frame does not matter: the kind follows from the target's type and the flag
        // alone.
        QCOMPARE(captureKind(CaptureTarget(windowOf(QRect())), false), QStringLiteral("window"));
        QCOMPARE(captureKind(CaptureTarget(AreaTarget{d, QRectF()}), false), QStringLiteral("area"));
        // The flag outranks the target's type, which is still a window here.
        QCOMPARE(captureKind(CaptureTarget(windowOf(QRect())), true), QStringLiteral("iphone"));
        QCOMPARE(captureKind(std::nullopt, false), QStringLiteral("unknown"));
    }

    void elapsed_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "0:00";
        // Seconds are cut off, not rounded; rounding would show 1:00 too early.
        QTest::newRow("just under a minute") << 59.99 << "0:59";
        QTest::newRow("a minute") << 60.0 << "1:00";
        QTest::newRow("75.9") << 75.9 << "1:15";
        // Minutes run on past 59 and never turn into hours.
        QTest::newRow("an hour") << 3600.0 << "60:00";
        QTest::newRow("negative") << -4.0 << "0:00";
        // Every ordered comparison with NaN is false, so a plain check for below zero would let it
        // through to an undefined conversion to an integer.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
    }
    void elapsed()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(elapsedText(seconds), text);
    }

    void playheadHalfAFrameIntoTheTake()
    {
        QList<ScenePtr> scenes;
        for (double d : {3.0, 2.5, 4.0})
            scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), d);
        Project project;
        project.setScenes(scenes);
        // The scenes start at 0, 3 and 5.5 s. Half a frame at 60 per second is 1/120 s, added to
        // the third scene's start.
        QCOMPARE(playheadForNewTake(project, scenes[2]->id(), 60), 5.5 + 1.0 / 120);
        QCOMPARE(playheadForNewTake(project, scenes[0]->id(), 30), 1.0 / 60);
        // An id that is in no scene puts the playhead after the last one: 3 + 2.5 + 4 = 9.5 s,
        // plus the half frame.
        QCOMPARE(playheadForNewTake(project, QUuid::createUuid(), 60), 9.5 + 1.0 / 120);
        // A rate of 0 is treated as 1 frame per second instead of being divided by: 3 + 0.5 = 3.5.
        QCOMPARE(playheadForNewTake(project, scenes[1]->id(), 0), 3.5);
    }

    void screens()
    {
        const QList<QRect> geometries{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        // By name first, else by geometry; an unplugged display has no screen.
        QCOMPARE(screenIndexForDisplay(display(QRect(1920, 0, 1280, 1024), "HDMI-1"), {"DP-1", "HDMI-1"}, geometries), 1);
        QCOMPARE(screenIndexForDisplay(display(QRect(1920, 0, 1280, 1024), "monitor"), {"DP-1", "HDMI-1"}, geometries), 1);
        QCOMPARE(screenIndexForDisplay(display(QRect(0, 1080, 800, 600), "gone"), {"DP-1", "HDMI-1"}, geometries), -1);

        // The heads-up display goes on the recorded display's screen, or the window's centre's.
        QCOMPARE(hudScreenIndex(DisplayTarget{display(geometries[1])}, geometries, 0), 1);
        // The area's rectangle is relative to its display. Read as a desktop position, (0, 0)
        // would wrongly pick screen 0.
        QCOMPARE(hudScreenIndex(AreaTarget{display(geometries[1]), QRectF(0, 0, 10, 10)}, geometries, 0), 1);
        // The frame starts on screen 0, but its centre lies near x = 2000, past the border at
        // 1920. In the next case it lies near 1700, so screen 0 is chosen.
        QCOMPARE(hudScreenIndex(windowOf(QRect(1800, 100, 400, 300)), geometries, 0), 1);
        QCOMPARE(hudScreenIndex(windowOf(QRect(1500, 100, 400, 300)), geometries, 0), 0);
        // Nowhere: the primary screen, else the first.
        QCOMPARE(hudScreenIndex(windowOf(QRect(5000, 5000, 10, 10)), geometries, 1), 1);
        QCOMPARE(hudScreenIndex(DisplayTarget{display(QRect(0, 1080, 800, 600))}, geometries, -1), 0);
        // With no screens the answer is -1, even though a primary index of 0 is passed.
        QCOMPARE(hudScreenIndex(DisplayTarget{display(geometries[0])}, {}, 0), -1);
    }

    // A finishing take's reports, each "frames left @ ms": the share written and whether the
    // writer is stuck, on a clock the test moves.
    void takeFinishing_data()
    {
        QTest::addColumn<FinishingReports>("reports");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("stalled");
        using R = FinishingReports;
        // Time alone does not make a take stuck: the wait is only measured once a first report has
        // come.
        QTest::newRow("no report yet") << R{} << qint64(60000) << 0.0 << false;
        QTest::newRow("first report") << R{{40, 0}} << qint64(500) << 0.0 << false;
        // The first report sets the total: 40 frames, 10 left, so 30 / 40 = 0.75.
        QTest::newRow("moving") << R{{40, 0}, {30, 500}, {10, 1000}} << qint64(1000) << 0.75 << false;
        QTest::newRow("all written") << R{{40, 0}, {0, 500}} << qint64(600) << 1.0 << false;
        // A total of 0 counts as complete; dividing 0 by 0 would give NaN.
        QTest::newRow("nothing left at the stop") << R{{0, 0}} << qint64(100) << 1.0 << false;
        // The wait runs from 1000 ms, when the count last fell. The report at 5000 ms repeats 20
        // and must not restart it. The next row shows that reaching the limit exactly is already
        // stuck.
        QTest::newRow("still just under the limit")
            << R{{40, 0}, {20, 1000}, {20, 5000}} << qint64(1000 + TakeFinishingWatch::kStallMs - 1) << 0.5 << false;
        QTest::newRow("stuck since the last frame")
            << R{{40, 0}, {20, 1000}, {20, 5000}} << qint64(1000 + TakeFinishingWatch::kStallMs) << 0.5 << true;
        QTest::newRow("stuck from the start") << R{{40, 0}, {40, 9000}} << TakeFinishingWatch::kStallMs << 0.0 << true;
        // One frame fewer at 11000 ms restarts the wait and clears the stall; 1 / 40 = 0.025.
        QTest::newRow("moving again after a pause")
            << R{{40, 0}, {40, 9000}, {39, 11000}} << qint64(11500) << 0.025 << false;
        // Having no frames left does not end the watch, since the file must still be closed: full
        // progress and stuck can hold together.
        QTest::newRow("file close stuck after the last frame")
            << R{{4, 0}, {0, 500}} << qint64(500 + TakeFinishingWatch::kStallMs) << 1.0 << true;
        // Measured against the first 10, 12 left would be -0.2, so progress is held at 0, and the
        // rise does not restart the wait.
        QTest::newRow("a count that rises is no progress")
            << R{{10, 0}, {12, 4000}} << TakeFinishingWatch::kStallMs << 0.0 << true;
    }
    void takeFinishing()
    {
        QFETCH(FinishingReports, reports);
        QFETCH(qint64, now);
        QFETCH(double, progress);
        QFETCH(bool, stalled);
        qint64 clock = 0;
        // The watch reads time through this reference, so `clock` must be declared first and
        // outlive it.
        TakeFinishingWatch watch([&clock] { return clock; });
        for (const auto &[left, at] : reports) {
            // A report carries no time of its own, so the clock has to be moved before it is
            // delivered.
            clock = at;
            watch.report(std::uint64_t(left));
        }
        // Time moves on here without a report: a stall has to show when the watch is merely asked.
        clock = now;
        QCOMPARE(watch.progress(), progress);
        QCOMPARE(watch.isStalled(), stalled);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// it, or the program would not link.
KINORA_TEST_GUILESS_MAIN(TestCaptureRules)
#include "tst_capture_rules.moc"
