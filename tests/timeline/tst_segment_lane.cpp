// The zoom and callout lanes' rules: their chips' drags under the two segment policies (the
// neighbours snap before snap times, minimum windows, limits that cross, the cue), the order,
// neighbours and snap times of a lane's chips, the add ghost, and the zoom chip's texts.
// The scene lasts 8 s on a 1024 px track: 1 px is 1/128 s and the snap distance 6 px is
// 0.046875 s, all exact in binary so distances of exactly 6 px can be tested.
#include "support/TestMain.h"
#include "timeline/rules/SegmentLane.h"

#include <QTest>

using namespace kinora;
using namespace kinora::timeline;

namespace {

constexpr double kLaneScene = 8;
constexpr double kLaneTrack = 1024;
constexpr double kLanePx = kLaneScene / kLaneTrack;

struct SegmentCase
{
    SegmentCase(double s = 0, double e = 0, std::optional<double> l = {}, std::optional<double> r = {},
                QList<double> times = {})
        : start(s), end(e), left(l), right(r), snaps(std::move(times))
    {
    }

    double start = 0;
    double end = 0;
    std::optional<double> left;
    std::optional<double> right;
    QList<double> snaps;

    ChipInputs inputs(SegmentKind kind) const
    {
        ChipInputs in;
        in.startTime = start;
        in.endTime = end;
        in.sceneDuration = kLaneScene;
        in.trackWidth = kLaneTrack;
        in.leftNeighborEnd = left;
        in.rightNeighborStart = right;
        in.snapTimes = snaps;
        in.policy = segmentChipPolicy(kind);
        return in;
    }
};

QString windowText(const std::optional<ChipWindow> &window)
{
    return window ? QStringLiteral("%1 %2").arg(window->start).arg(window->end) : QStringLiteral("none");
}

ZoomSegment zoomWith(std::optional<bool> autoTarget, std::optional<double> u, std::optional<double> v)
{
    ZoomSegment z;
    z.id = QUuid::createUuid();
    z.start = 1;
    z.end = 2;
    z.level = 1.2;
    z.autoTarget = autoTarget;
    z.targetU = u;
    z.targetV = v;
    return z;
}

} // namespace

Q_DECLARE_METATYPE(SegmentCase)

class SegmentLaneTest : public QObject
{
    Q_OBJECT

private slots:
    void policies()
    {
        const ChipPolicy zoom = segmentChipPolicy(SegmentKind::zoom);
        const ChipPolicy callout = segmentChipPolicy(SegmentKind::callout);
        QCOMPARE(zoom.minWindow, 0.25);
        QCOMPARE(callout.minWindow, 0.6);
        for (const ChipPolicy &p : {zoom, callout}) {
            QVERIFY(p.neighbourSnapOnResize);
            QVERIFY(!p.keyframeFloor);
            QVERIFY(!p.wallRule);
        }
    }

    void drags_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<SegmentCase>("chip");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<double>("px");
        QTest::addColumn<bool>("onTarget");
        QTest::addColumn<QString>("window");
        const int zoom = int(SegmentKind::zoom);
        const int callout = int(SegmentKind::callout);
        const int move = int(ChipGesture::move);
        const int lead = int(ChipGesture::leadingTrim);
        const int trail = int(ChipGesture::trailingTrim);
        for (const int kind : {zoom, callout}) {
            const char *name = kind == zoom ? "zoom" : "callout";
            const auto row = [name](const char *what) -> QTestData & { return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(name, what))); };
            // A move: the start comes 5 px short of the previous end and lands on it.
            row("move lands on the previous end") << kind << SegmentCase{3, 4, 2.0} << move << -123.0 << true << "2 3";
            row("move exactly 6 px from the previous end does not")
                << kind << SegmentCase{3, 4, 2.0} << move << -122.0 << false
                << QStringLiteral("%1 %2").arg(3 - 122 * kLanePx).arg(4 - 122 * kLanePx);
            row("move lands on the next start") << kind << SegmentCase{3, 4, {}, 5.0} << move << 124.0 << true << "4 5";
            row("move stops at the neighbours") << kind << SegmentCase{3, 4, 2.0, 5.0} << move << -1000.0 << true
                                                << "2 3";
            row("move keeps inside the scene") << kind << SegmentCase{6, 7} << move << 1000.0 << false << "7 8";
            row("move keeps after time 0") << kind << SegmentCase{1, 2} << move << -1000.0 << false << "0 1";
            // Snap times 4 px either side of a 0.5 s move: the earlier in the list wins.
            row("tie goes to the earlier time") << kind << SegmentCase{2, 4, {}, {}, {2.53125, 4.46875}} << move
                                                << 64.0 << true << "2.53125 4.53125";
            row("tie, other order") << kind << SegmentCase{2, 4, {}, {}, {4.46875, 2.53125}} << move << 64.0 << true
                                    << "2.46875 4.46875";
            // One time 4 px from both edges after the move: the start edge wins.
            row("one time: the start edge first") << kind << SegmentCase{2, 2.0625, {}, {}, {2.53125}} << move << 64.0
                                                  << true << "2.53125 2.59375";
            // Resizes: the neighbour's edge before a snap time that is closer.
            row("leading resize: the neighbour before a closer time")
                << kind << SegmentCase{3, 5, 2.0, {}, {2.015625}} << lead << -125.0 << true << "2 5";
            row("trailing resize: the neighbour before a closer time")
                << kind << SegmentCase{3, 5, {}, 6.0, {5.984375}} << trail << 125.0 << true << "3 6";
            row("leading resize snaps to a time") << kind << SegmentCase{3, 5, {}, {}, {2.5}} << lead << -60.0 << true
                                                  << "2.5 5";
            row("leading resize exactly 6 px from a time does not")
                << kind << SegmentCase{3, 5, {}, {}, {2.5}} << lead << -58.0 << false
                << QStringLiteral("%1 5").arg(3 - 58 * kLanePx);
            row("leading resize stops at time 0") << kind << SegmentCase{1, 5} << lead << -1000.0 << false << "0 5";
            row("trailing resize stops at the scene's end") << kind << SegmentCase{1, 5} << trail << 1000.0 << false
                                                            << "1 8";
        }
        // The minimum windows.
        QTest::newRow("zoom: leading resize keeps 0.25 s") << zoom << SegmentCase{3, 5} << lead << 1000.0 << false
                                                           << "4.75 5";
        QTest::newRow("callout: leading resize keeps 0.6 s") << callout << SegmentCase{3, 5} << lead << 1000.0 << false
                                                             << "4.4 5";
        QTest::newRow("zoom: trailing resize keeps 0.25 s") << zoom << SegmentCase{3, 5} << trail << -1000.0 << false
                                                            << "3 3.25";
        QTest::newRow("callout: trailing resize keeps 0.6 s")
            << callout << SegmentCase{3, 5} << trail << -1000.0 << false << "3 3.6";
        // Limits that cross: a 0.2 s zoom right after its neighbour. Leading: the previous end
        // wins over end − 0.25 s; trailing: the next start wins over start + 0.25 s.
        QTest::newRow("zoom: leading limits cross, the neighbour wins")
            << zoom << SegmentCase{1, 1.2, 1.0} << lead << 100.0 << true << "1 1.2";
        QTest::newRow("zoom: trailing limits cross, the neighbour wins")
            << zoom << SegmentCase{1, 1.2, {}, 1.2} << trail << -100.0 << true << "1 1.2";
    }
    void drags()
    {
        QFETCH(int, kind);
        QFETCH(SegmentCase, chip);
        QFETCH(int, gesture);
        QFETCH(double, px);
        QFETCH(bool, onTarget);
        QFETCH(QString, window);
        ChipDragEngine engine(chip.inputs(SegmentKind(kind)), ChipGesture(gesture));
        const ChipDragStep step = engine.update(px);
        QCOMPARE(step.onTarget, onTarget);
        QCOMPARE(step.cueDue, onTarget);
        QCOMPARE(windowText(finishSegmentDrag(engine)), window);
        // The release commits once; the engine is idle afterwards.
        QVERIFY(!engine.preview());
        QCOMPARE(windowText(finishSegmentDrag(engine)), QStringLiteral("none"));
    }

    // One cue as a move lands on the previous end, none while it stays there, another only
    // after an update without a snap.
    void oneCuePerSnapEntry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("zoom") << int(SegmentKind::zoom);
        QTest::newRow("callout") << int(SegmentKind::callout);
    }
    void oneCuePerSnapEntry()
    {
        QFETCH(int, kind);
        ChipDragEngine engine(SegmentCase{3, 4, 2.0}.inputs(SegmentKind(kind)), ChipGesture::move);
        QList<bool> cues;
        QList<double> starts;
        for (const double px : {-100.0, -124.0, -126.0, -128.0, -110.0, -127.0}) {
            const ChipDragStep step = engine.update(px);
            cues << step.cueDue;
            starts << step.preview.start;
        }
        QCOMPARE(cues, (QList<bool>{false, true, false, false, false, true}));
        QCOMPARE(starts.at(2), 2.0);
        QCOMPARE(starts.at(4), 3 - 110 * kLanePx);
    }

    // A drag that comes back to where it began commits the unchanged window (the controller
    // then records nothing); a press that never dragged commits nothing.
    void releaseWhereItBegan()
    {
        ChipDragEngine engine(SegmentCase{3, 4}.inputs(SegmentKind::zoom), ChipGesture::move);
        engine.update(40);
        engine.update(0);
        QCOMPARE(windowText(finishSegmentDrag(engine)), QStringLiteral("3 4"));
        ChipDragEngine idle(SegmentCase{3, 4}.inputs(SegmentKind::callout), ChipGesture::leadingTrim);
        QCOMPARE(windowText(finishSegmentDrag(idle)), QStringLiteral("none"));
    }

    void laneChips()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        const QUuid c = QUuid::createUuid();
        const QUuid element = QUuid::createUuid();
        // Model order b, a, c; a and c start together.
        const QList<SegmentSpan> spans{{b, 5, 6}, {a, 1, 2}, {c, 1, 1.5}};
        const QList<SnapCandidate> candidates{{element, 0}, {element, 8}, {a, 1}, {a, 2}, {b, 5}, {b, 6}, {c, 1}, {c, 1.5}};
        const QList<SegmentSlot> chips = segmentSlots(spans, SegmentKind::zoom, 8, 800, candidates);
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips.at(0).span.id, a); // equal starts keep model order
        QCOMPARE(chips.at(1).span.id, c);
        QCOMPARE(chips.at(2).span.id, b);
        QCOMPARE(chips.at(0).inputs.leftNeighborEnd, std::optional<double>());
        QCOMPARE(chips.at(0).inputs.rightNeighborStart, std::optional<double>(1));
        QCOMPARE(chips.at(1).inputs.leftNeighborEnd, std::optional<double>(2));
        QCOMPARE(chips.at(1).inputs.rightNeighborStart, std::optional<double>(5));
        QCOMPARE(chips.at(2).inputs.leftNeighborEnd, std::optional<double>(1.5));
        QCOMPARE(chips.at(2).inputs.rightNeighborStart, std::optional<double>());
        // Its own edges are not snap times for a chip; everything else is, in candidate order.
        QCOMPARE(chips.at(0).inputs.snapTimes, (QList<double>{0, 8, 5, 6, 1, 1.5}));
        QCOMPARE(chips.at(2).inputs.snapTimes, (QList<double>{0, 8, 1, 2, 1, 1.5}));
        QCOMPARE(chips.at(0).inputs.policy.minWindow, 0.25);
        QCOMPARE(segmentSlots(spans, SegmentKind::callout, 8, 800, candidates).at(0).inputs.policy.minWindow, 0.6);
    }

    // A 0.15 s zoom on a 600 px track of a 10 s scene is 9 px: drawn 22 px, or as far as a
    // neighbour 0.2 s after its start (12 px); a longer one at its true width.
    void chipWidths_data()
    {
        QTest::addColumn<double>("end");
        QTest::addColumn<std::optional<double>>("right");
        QTest::addColumn<double>("width");
        QTest::newRow("short, alone") << 2.15 << std::optional<double>() << 22.0;
        QTest::newRow("short, a neighbour 0.2 s on") << 2.15 << std::optional<double>(2.2) << 12.0;
        QTest::newRow("long enough") << 2.5 << std::optional<double>(2.6) << 30.0;
    }
    void chipWidths()
    {
        QFETCH(double, end);
        QFETCH(std::optional<double>, right);
        QFETCH(double, width);
        QList<SegmentSpan> spans{{QUuid::createUuid(), 2, end}};
        if (right)
            spans.append({QUuid::createUuid(), *right, *right + 1});
        const QList<SegmentSlot> chips = segmentSlots(spans, SegmentKind::zoom, 10, 600, {});
        const ChipGeometry g = chipGeometry(chips.first().inputs, std::nullopt);
        QCOMPARE(g.x, 120.0);
        QVERIFY2(qAbs(g.width - width) < 1e-9, qPrintable(QString::number(g.width)));
    }

    void ghosts_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::newRow("inside") << 2.0 << 4.0 << 10.0 << 120.0 << 120.0;
        QTest::newRow("at least 8 px") << 2.0 << 2.05 << 10.0 << 120.0 << 8.0;
        QTest::newRow("clamped to the scene") << 9.0 << 12.0 << 10.0 << 540.0 << 60.0;
        QTest::newRow("a scene of 0 s counts as 0.01 s") << 0.0 << 0.01 << 0.0 << 0.0 << 600.0;
    }
    void ghosts()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, duration);
        QFETCH(double, x);
        QFETCH(double, width);
        const ChipGeometry g = segmentGhostGeometry({start, end}, duration, 600);
        QCOMPARE(g.x, x);
        QVERIFY2(qAbs(g.width - width) < 1e-9, qPrintable(QString::number(g.width)));
    }

    void levels_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.9") << 0.9 << "minus.magnifyingglass" << QStringLiteral("0.9\u00D7");
        QTest::newRow("1") << 1.0 << "plus.magnifyingglass" << QStringLiteral("1\u00D7");
        QTest::newRow("1.25") << 1.25 << "plus.magnifyingglass" << QStringLiteral("1.25\u00D7");
        QTest::newRow("2") << 2.0 << "plus.magnifyingglass" << QStringLiteral("2\u00D7");
        QTest::newRow("0.75") << 0.75 << "minus.magnifyingglass" << QStringLiteral("0.75\u00D7");
    }
    void levels()
    {
        QFETCH(double, level);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QCOMPARE(zoomLevelSymbol(level), symbol);
        QCOMPARE(zoomLevelText(level), text);
    }

    // The badge text and what a click on it asks, across support × autoTarget × aim.
    void badges_data()
    {
        QTest::addColumn<bool>("support");
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<bool>("aimed");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("followsAfter");
        const std::optional<bool> unset;
        QTest::newRow("support, unset") << true << unset << false << "Cursor" << false;
        QTest::newRow("support, true") << true << std::optional<bool>(true) << true << "Cursor" << false;
        QTest::newRow("support, false") << true << std::optional<bool>(false) << false << "Manual" << true;
        QTest::newRow("support, false, aimed") << true << std::optional<bool>(false) << true << "Manual" << true;
        QTest::newRow("no support, aimed") << false << unset << true << "Manual" << false;
        QTest::newRow("no support, false, aimed") << false << std::optional<bool>(false) << true << "Manual" << true;
        QTest::newRow("no support, not aimed") << false << std::optional<bool>(false) << false << "" << true;
        QTest::newRow("no support, unset, not aimed") << false << unset << false << "" << false;
    }
    void badges()
    {
        QFETCH(bool, support);
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(bool, aimed);
        QFETCH(QString, badge);
        QFETCH(bool, followsAfter);
        const ZoomSegment z = zoomWith(autoTarget, aimed ? std::optional<double>(0.3) : std::nullopt,
                                       aimed ? std::optional<double>(0.6) : std::nullopt);
        QCOMPARE(zoomBadgeText(support, z).value_or(QString()), badge);
        QCOMPARE(zoomFollowsAfterToggle(z), followsAfter);
        // Only one of the two aim coordinates is no aim.
        if (!support && aimed) {
            ZoomSegment half = z;
            half.targetV.reset();
            QVERIFY(!zoomBadgeText(false, half));
        }
    }
};

KINORA_TEST_MAIN(SegmentLaneTest)
#include "tst_segment_lane.moc"
