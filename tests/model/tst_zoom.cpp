/*
 * Tests the zoom in two halves: ZoomMath, which turns a list of segments and a time into a scale
 * with blend weights, and ZoomAutoPlanner, which turns cursor samples into an aim for each sample.
 * The planner is tested from the inside out, first smooth(), then plan() on hand-built sample
 * lists, then planPath(), which samples a CursorPath before planning. Positions are fractions of
 * the frame from 0 to 1, with 0.5 as the centre, and samples are 60 to the second. The helpers
 * build cursor tracks from rests and even sweeps.
 */
#include "model/ZoomAutoPlanner.h"
#include "model/ZoomMath.h"

#include <QtTest>
#include "support/TestMain.h"

#include <cmath>
#include <limits>

using namespace kinora;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QList<double> constant(qsizetype n, double value)
{
    // The parentheses matter: braces would select the initializer list and ask for a list of two
    // elements.
    return QList<double>(n, value);
}

// `count` samples resting at `value`.
void rest(QList<double> &samples, qsizetype count, double value)
{
    for (qsizetype i = 0; i < count; ++i)
        samples.append(value);
}

// `count` samples moving evenly from `from` to `to` (both ends excluded).
void sweep(QList<double> &samples, qsizetype count, double from, double to)
{
    // Dividing by count + 1 leaves out both ends, which the neighbouring rests supply. Three
    // samples from 0 to 1 are 0.25, 0.5 and 0.75.
    for (qsizetype i = 1; i <= count; ++i)
        samples.append(from + (to - from) * double(i) / double(count + 1));
}

// Compares exactly, with no tolerance, so it suits aims that are held or clamped to one value. A
// NaN among the values makes it false.
bool allEqual(const QList<double> &values, double expected)
{
    return std::all_of(values.cbegin(), values.cend(), [expected](double x) { return x == expected; });
}

} // namespace

// Lets evaluate_data() and QFETCH carry these types in table columns.
Q_DECLARE_METATYPE(QList<ZoomMath::Segment>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestZoom : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void smootherstepEnds();

    void smoothConstantAndRamp();
    void smoothGuards();
    void planDegenerateInput();
    void planStillCursor();
    void planWideMarginFixesCentre();
    void planRestlessCursorFollowsSmoothedPath();
    void planMergesNearbyDwells();
    void planGlidesBetweenCloseDwells();
    void planDriftsAcrossLongGaps();
    void planPathGuards();
    void planPathSamplesTheTrack();
};

void TestZoom::evaluate_data()
{
    QTest::addColumn<QList<ZoomMath::Segment>>("segments");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("scale");
    QTest::addColumn<std::optional<int>>("index");
    QTest::addColumn<double>("enter");
    QTest::addColumn<double>("exit");
    QTest::addColumn<std::optional<int>>("from");

    using I = std::optional<int>;
    // A segment is written as start, end and scale, in seconds of the scene. It covers its start
    // but not its end, and here it ramps for one second on each side unless a row below shows
    // otherwise.
    const QList<ZoomMath::Segment> none;
    const QList<ZoomMath::Segment> one{{1, 4, 2}};
    const QList<ZoomMath::Segment> chained{{1, 3, 2}, {3, 6, 3}};
    const QList<ZoomMath::Segment> atStart{{0, 2, 2}};
    const QList<ZoomMath::Segment> toEnd{{3, 5, 2}};
    const QList<ZoomMath::Segment> longOne{{1, 6, 4}};
    const QList<ZoomMath::Segment> empty{{2, 2, 3}};

    // With no segment active the scale is 1, both indexes are empty and both weights are 1, not 0.
    QTest::newRow("no segments") << none << 1.0 << 5.0 << 1.0 << I() << 1.0 << 1.0 << I();
    QTest::newRow("before the segment") << one << 0.999 << 5.0 << 1.0 << I() << 1.0 << 1.0 << I();
    QTest::newRow("ramp in starts") << one << 1.0 << 5.0 << 1.0 << I(0) << 0.0 << 1.0 << I();
    // Scales blend by ratio, not by difference: half way from 1 to 2 is the square root of 2,
    // about 1.414, where a linear blend would give 1.5.
    QTest::newRow("half way in") << one << 1.5 << 5.0 << std::sqrt(2.0) << I(0) << 0.5 << 1.0 << I();
    QTest::newRow("ramp in ends") << one << 2.0 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    QTest::newRow("fully in") << one << 2.5 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    QTest::newRow("ramp out starts") << one << 3.0 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    QTest::newRow("half way out") << one << 3.5 << 5.0 << 2 * std::sqrt(0.5) << I(0) << 1.0 << 0.5 << I();
    QTest::newRow("at the end") << one << 4.0 << 5.0 << 1.0 << I() << 1.0 << 1.0 << I();
    // A segment that starts with the scene has no ramp in: the full scale holds from time 0.
    QTest::newRow("starts with the scene") << atStart << 0.0 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    QTest::newRow("runs to the end, before") << toEnd << 4.9 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    // A segment that ends with the scene has no ramp out and also covers its end, so the last
    // frame at 5.0 keeps scale 2 instead of falling back to 1.
    QTest::newRow("runs to the end, at it") << toEnd << 5.0 << 5.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    // The next segment starts where this one ends, so there is no ramp out: at 2.9 the scale is
    // still 2.
    QTest::newRow("chained, no ramp out") << chained << 2.9 << 10.0 << 2.0 << I(0) << 1.0 << 1.0 << I();
    // The second segment ramps from the scale of the first, not from 1: half way from 2 to 3 is
    // the square root of 6, about 2.449. The last column names the segment it comes from, and is
    // empty outside a hand-over.
    QTest::newRow("chained hand-over") << chained << 3.5 << 10.0 << 2 * std::sqrt(1.5) << I(1) << 0.5 << 1.0 << I(0);
    QTest::newRow("chained, last ramps out") << chained << 5.5 << 10.0 << 3 * std::sqrt(1.0 / 3.0) << I(1) << 1.0
                                             << 0.5 << I();
    // Scale 4 ramps for longer than a second, yet is capped: it is half way 0.7 s after the start,
    // so the ramp lasts 1.4 s. The row below mirrors this, 0.7 s before the end.
    QTest::newRow("long ramp capped") << longOne << 1.7 << 10.0 << 2.0 << I(0) << 0.5 << 1.0 << I();
    QTest::newRow("long ramp out") << longOne << 5.3 << 10.0 << 2.0 << I(0) << 1.0 << 0.5 << I();
    // Start and end are equal, so the segment covers no time, not even its own start.
    QTest::newRow("empty segment") << empty << 2.0 << 5.0 << 1.0 << I() << 1.0 << 1.0 << I();
}

void TestZoom::evaluate()
{
    QFETCH(QList<ZoomMath::Segment>, segments);
    QFETCH(double, t);
    QFETCH(double, duration);
    QFETCH(double, scale);
    QFETCH(std::optional<int>, index);
    QFETCH(double, enter);
    QFETCH(double, exit);
    QFETCH(std::optional<int>, from);

    const ZoomMath::State state = ZoomMath::evaluate(segments, t, duration);
    // The tolerance absorbs the rounding of the roots; a failure prints the scale with 17 digits,
    // enough to identify the double.
    QVERIFY2(std::abs(state.scale - scale) < 1e-12, qPrintable(QString::number(state.scale, 'g', 17)));
    QCOMPARE(state.segmentIndex, index);
    QVERIFY(std::abs(state.enterWeight - enter) < 1e-12);
    QVERIFY(std::abs(state.exitWeight - exit) < 1e-12);
    QCOMPARE(state.fromIndex, from);
}

void TestZoom::smootherstepEnds()
{
    QCOMPARE(ZoomMath::smootherstep(0), 0.0);
    QCOMPARE(ZoomMath::smootherstep(1), 1.0);
    QCOMPARE(ZoomMath::smootherstep(0.5), 0.5);
}

void TestZoom::smoothConstantAndRamp()
{
    // The list is too short for a kernel this wide to fit whole, so a flat result shows that the
    // weights left after the cut are scaled back to a sum of 1.
    const QList<double> flat = ZoomAutoPlanner::smooth(constant(50, 0.3), 0.45);
    QCOMPARE(flat.size(), 50);
    for (double x : flat)
        QVERIFY(std::abs(x - 0.3) < 1e-15);

    // A symmetric kernel keeps a straight line where it fits whole; at the ends it is cut, so
    // the first and last values are pulled inwards.
    QList<double> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.append(i * 0.01);
    // Three deviations of 0.05 s at 60 samples a second make the radius 9. The kernel fits whole
    // from index 9 to 90, which are the bounds of the loop below.
    const QList<double> smoothed = ZoomAutoPlanner::smooth(ramp, 0.05); // radius 9
    for (int i = 9; i < 91; ++i)
        QVERIFY(std::abs(smoothed[i] - ramp[i]) < 1e-12);
    QVERIFY(smoothed.first() > ramp.first() + 0.01);
    QVERIFY(smoothed.last() < ramp.last() - 0.01);
    // Both ends are cut alike, so they are pulled inwards by the same amount.
    QVERIFY(std::abs((smoothed.first() - ramp.first()) - (ramp.last() - smoothed.last())) < 1e-12);
}

void TestZoom::smoothGuards()
{
    QVERIFY(ZoomAutoPlanner::smooth({}, 0.45).isEmpty());
    const QList<double> samples{0.1, 0.9, 0.4};
    // A deviation of zero, below zero or NaN means no smoothing: the samples come back as they
    // were.
    QCOMPARE(ZoomAutoPlanner::smooth(samples, 0), samples);
    QCOMPARE(ZoomAutoPlanner::smooth(samples, -1), samples);
    QCOMPARE(ZoomAutoPlanner::smooth(samples, kNaN), samples);

    // A huge deviation averages everything and costs no more than the list is long.
    QList<double> many;
    for (int i = 0; i < 2000; ++i)
        many.append(i % 2);
    const QList<double> averaged = ZoomAutoPlanner::smooth(many, 1e12);
    QCOMPARE(averaged.size(), 2000);
    QVERIFY(std::abs(averaged[1000] - 0.5) < 1e-9);
}

void TestZoom::planDegenerateInput()
{
    // The arguments are the u and v samples, then the margin for each axis. Input that can't be
    // planned gives the centre for every sample, and each axis keeps its own length, so callers
    // can still index the result.
    ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan({}, {}, 0.1, 0.1);
    QVERIFY(plan.u.isEmpty() && plan.v.isEmpty());
    plan = ZoomAutoPlanner::plan({}, {0.2, 0.3}, 0.1, 0.1);
    QVERIFY(plan.u.isEmpty());
    QCOMPARE(plan.v, constant(2, 0.5));
    plan = ZoomAutoPlanner::plan({0.2}, {0.3}, 0.1, 0.1);
    QCOMPARE(plan.u, constant(1, 0.5));
    QCOMPARE(plan.v, constant(1, 0.5));
    // Lists of unequal length put both axes in the centre: 40 values for u and 39 for v.
    plan = ZoomAutoPlanner::plan(constant(40, 0.2), constant(39, 0.2), 0.1, 0.1);
    QCOMPARE(plan.u, constant(40, 0.5));
    QCOMPARE(plan.v, constant(39, 0.5));

    QList<double> broken = constant(40, 0.2);
    // One bad sample in one axis is enough to put both in the centre. Infinity, tried below on v,
    // counts as bad like NaN.
    broken[17] = kNaN;
    plan = ZoomAutoPlanner::plan(broken, constant(40, 0.2), 0.1, 0.1);
    QCOMPARE(plan.u, constant(40, 0.5));
    QCOMPARE(plan.v, constant(40, 0.5));
    broken[17] = std::numeric_limits<double>::infinity();
    plan = ZoomAutoPlanner::plan(constant(40, 0.2), broken, 0.1, 0.1);
    QCOMPARE(plan.v, constant(40, 0.5));
}

void TestZoom::planStillCursor()
{
    ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(constant(33, 0.3), constant(33, 0.4), 0.1, 0.1);
    QCOMPARE(plan.u.size(), 33);
    for (qsizetype i = 0; i < 33; ++i) {
        QVERIFY(std::abs(plan.u[i] - 0.3) < 1e-12);
        QVERIFY(std::abs(plan.v[i] - 0.4) < 1e-12);
    }
    // Closer to an edge than the margin: the aim stops at the margin.
    plan = ZoomAutoPlanner::plan(constant(90, 0.05), constant(90, 0.98), 0.2, 0.25);
    QVERIFY(allEqual(plan.u, 0.2));
    QVERIFY(allEqual(plan.v, 0.75));
}

void TestZoom::planWideMarginFixesCentre()
{
    QList<double> u;
    rest(u, 60, 0.1);
    sweep(u, 30, 0.1, 0.9);
    rest(u, 60, 0.9);
    // A margin of 0.5 leaves the centre as the only aim, and 0.6 leaves none, since its lower
    // bound 0.6 lies above its upper bound 0.4. std::clamp() is undefined for such bounds, so this
    // case needs its own answer, the centre.
    const ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(u, u, 0.6, 0.5);
    QVERIFY(allEqual(plan.u, 0.5));
    QVERIFY(allEqual(plan.v, 0.5));
}

void TestZoom::planRestlessCursorFollowsSmoothedPath()
{
    // Moving 0.006 a sample never stays within 0.15 for 33 samples.
    QList<double> u;
    QList<double> v;
    for (int i = 0; i < 150; ++i) {
        // Over 33 samples the cursor moves 32 × 0.006 = 0.192, more than the 0.15 a rest may span.
        u.append(0.05 + 0.006 * i);
        v.append(0.5);
    }
    const ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(u, v, 0.1, 0.1);
    // The deviation has to be the one plan() smooths with, so a change there needs the same change
    // here.
    const QList<double> expected = ZoomAutoPlanner::smooth(u, 0.45);
    for (qsizetype i = 0; i < u.size(); ++i)
        QCOMPARE(plan.u[i], std::clamp(expected[i], 0.1, 0.9));
    QVERIFY(plan.u.first() > 0.1 - 1e-12); // clamped at the margin
}

void TestZoom::planMergesNearbyDwells()
{
    // Two rests 0.05 apart with an excursion between them become one shot: the aim holds.
    QList<double> u;
    rest(u, 200, 0.40);
    sweep(u, 10, 0.40, 0.90);
    // Ten samples are too few for a rest, so the excursion does not become a shot of its own.
    rest(u, 10, 0.90);
    sweep(u, 10, 0.90, 0.45);
    rest(u, 200, 0.45);
    // Both tracks in this test have 430 samples, so v serves twice. If a count below changed, the
    // lengths would differ and plan() would answer with the centre.
    const QList<double> v = constant(u.size(), 0.5);
    ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(u, v, 0.1, 0.1);
    QVERIFY(allEqual(plan.u, plan.u.first()));
    // The shared aim stays with the first rest: the midpoint 0.425 would be 0.025 away and fail.
    QVERIFY(std::abs(plan.u.first() - 0.40) < 0.02);

    // 0.07 apart: two shots, so the aim ends at the second rest.
    u.clear();
    rest(u, 200, 0.40);
    sweep(u, 10, 0.40, 0.90);
    rest(u, 10, 0.90);
    sweep(u, 10, 0.90, 0.47);
    rest(u, 200, 0.47);
    plan = ZoomAutoPlanner::plan(u, v, 0.1, 0.1);
    QVERIFY(std::abs(plan.u.first() - 0.40) < 0.02);
    QVERIFY(std::abs(plan.u.last() - 0.47) < 0.02);
    QVERIFY(plan.u.first() != plan.u.last());
}

void TestZoom::planGlidesBetweenCloseDwells()
{
    // Rest at 0.3, jump to 0.5 and rest again: a glide of 0.6 s (1.2 × 0.2 is below the
    // shortest glide) from the end of the first hold, smooth and monotonic.
    QList<double> u;
    rest(u, 90, 0.3);
    rest(u, 120, 0.5);
    const QList<double> v = constant(u.size(), 0.5);
    const ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(u, v, 0.1, 0.1);

    const double first = plan.u.first();
    const double last = plan.u.last();
    QVERIFY(std::abs(first - 0.3) < 0.01);
    QVERIFY(std::abs(last - 0.5) < 0.01);
    // Counts the samples strictly between the two aims. A hold repeats its aim exactly, so any
    // other value belongs to the glide.
    qsizetype moving = 0;
    qsizetype start = -1;
    for (qsizetype i = 1; i < plan.u.size(); ++i) {
        QVERIFY(plan.u[i] >= plan.u[i - 1]);
        if (plan.u[i] != first && plan.u[i] != last) {
            ++moving;
            if (start < 0)
                start = i;
        }
    }
    // 0.6 s are 36 samples; one fewer is allowed, as a sample at the end of the glide may already
    // equal an aim.
    QVERIFY2(moving >= 35 && moving <= 36, qPrintable(QString::number(moving)));
    QVERIFY(start > 60);
}

void TestZoom::planDriftsAcrossLongGaps()
{
    // Rest, 2 s of slow wandering, rest: the gap drifts with the smoothed cursor and eases
    // into both aims without jumps.
    QList<double> u;
    QList<double> v;
    rest(u, 60, 0.2);
    rest(v, 60, 0.5);
    for (int i = 0; i < 120; ++i) {
        // The integer division i / 20 flips the offset every 20 samples, while i / 119.0 must stay
        // a floating-point division to climb evenly. v flips between 0.3 and 0.7 every 10 samples,
        // so no part of the gap counts as a rest.
        u.append(0.2 + 0.6 * (i / 119.0) + ((i / 20) % 2 ? 0.1 : -0.1));
        v.append(0.5 + ((i / 10) % 2 ? 0.2 : -0.2));
    }
    rest(u, 60, 0.8);
    rest(v, 60, 0.5);
    const ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::plan(u, v, 0.1, 0.1);
    QVERIFY(std::abs(plan.u.first() - 0.2) < 0.01);
    QVERIFY(std::abs(plan.u.last() - 0.8) < 0.01);
    double largestStep = 0;
    for (qsizetype i = 1; i < plan.u.size(); ++i)
        largestStep = std::max({largestStep, std::abs(plan.u[i] - plan.u[i - 1]), std::abs(plan.v[i] - plan.v[i - 1])});
    // The cursor itself jumps by 0.4 in v from one sample to the next, so a limit of 0.03 holds
    // only if the gap is smoothed and joins both aims without a step.
    QVERIFY2(largestStep < 0.03, qPrintable(QString::number(largestStep)));
    // In the middle of the gap the aim follows the cursor, not a straight glide.
    QVERIFY(plan.v[120] != 0.5);
}

void TestZoom::planPathGuards()
{
    // A path is its times, then its x and its y values. planPath() takes the start and end in the
    // scene, the media time at scene time 0, the speed and the two margins.
    const CursorPath still{{0, 1, 2}, {0.3, 0.3, 0.3}, {0.6, 0.6, 0.6}};
    QVERIFY(still.isUsable());
    QVERIFY(!ZoomAutoPlanner::planPath(still, 0, 1, 0, 1, 0.1, 0.1).isEmpty());

    const CursorPath unsorted{{0, 2, 1}, {0.3, 0.3, 0.3}, {0.6, 0.6, 0.6}};
    const CursorPath mismatched{{0, 1, 2}, {0.3, 0.3}, {0.6, 0.6, 0.6}};
    const CursorPath notFinite{{0, 1, 2}, {0.3, kNaN, 0.3}, {0.6, 0.6, 0.6}};
    const CursorPath infiniteTime{{0, 1, std::numeric_limits<double>::infinity()}, {0.3, 0.3, 0.3}, {0.6, 0.6, 0.6}};
    // Times out of order, lists of unequal length and values that are not finite each make a path
    // unusable. planPath() then returns an empty plan, where plan() would return the centre.
    for (const CursorPath &bad : {unsorted, mismatched, notFinite, infiniteTime}) {
        QVERIFY(!bad.isUsable());
        QVERIFY(ZoomAutoPlanner::planPath(bad, 0, 1, 0, 1, 0.1, 0.1).isEmpty());
    }
    // A usable path is refused too when the stretch runs backwards, a time is NaN or the span is
    // too long. At 60 samples a second, 1e12 s would ask for 6e13 samples.
    QVERIFY(ZoomAutoPlanner::planPath(still, 1, 0, 0, 1, 0.1, 0.1).isEmpty());
    QVERIFY(ZoomAutoPlanner::planPath(still, kNaN, 1, 0, 1, 0.1, 0.1).isEmpty());
    QVERIFY(ZoomAutoPlanner::planPath(still, 0, 1, kNaN, 1, 0.1, 0.1).isEmpty());
    QVERIFY(ZoomAutoPlanner::planPath(still, 0, 1e12, 0, 1, 0.1, 0.1).isEmpty());
    QCOMPARE(mismatched.position(1), QPointF(0.5, 0.5));

    // The longest stretch is still planned in one pass.
    const ZoomAutoPlanner::Plan longest =
        ZoomAutoPlanner::planPath(still, 0, ZoomAutoPlanner::kLongestSpan, 0, 1, 0.1, 0.1);
    // Both ends of the stretch are sampled, hence the one extra: one second gives 61 samples.
    QCOMPARE(longest.u.size(), qsizetype(ZoomAutoPlanner::kLongestSpan * 60) + 1);
    QVERIFY(allEqual(longest.u, longest.u.first()));
}

void TestZoom::planPathSamplesTheTrack()
{
    const CursorPath path{{0, 1, 3, 4}, {0.2, 0.2, 0.8, 0.8}, {0.5, 0.5, 0.5, 0.5}};
    // Outside its times the path holds its first or last point, and between two points it is
    // linear: time 2 is half way from 0.2 to 0.8. A path with no points gives the centre.
    QCOMPARE(path.position(-1), QPointF(0.2, 0.5));
    QCOMPARE(path.position(2), QPointF(0.5, 0.5));
    QCOMPARE(path.position(9), QPointF(0.8, 0.5));
    QCOMPARE(CursorPath{}.position(1), QPointF(0.5, 0.5));

    // One second of scene at double speed from 1 s into the recording reads media time 1 to
    // 3: one even sweep with no rest, so the plan is the smoothed sweep, symmetric about 0.5.
    const ZoomAutoPlanner::Plan plan = ZoomAutoPlanner::planPath(path, 0, 1, 1, 2, 0.1, 0.1);
    QCOMPARE(plan.u.size(), 61);
    // The track starts at 0.2, but the cut kernel pulls the first value inwards, as in
    // smoothConstantAndRamp(), so only an upper bound is checked.
    QVERIFY(plan.u.first() < 0.45);
    QVERIFY(std::abs(plan.u.first() + plan.u.last() - 1.0) < 1e-9);
    QVERIFY(std::abs(plan.u[30] - 0.5) < 1e-9);
    // A zero-length stretch still gives two samples.
    QCOMPARE(ZoomAutoPlanner::planPath(path, 2, 2, 0, 1, 0.1, 0.1).u.size(), 2);
}

KINORA_TEST_GUILESS_MAIN(TestZoom)
#include "tst_zoom.moc"
