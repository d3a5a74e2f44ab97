// The callout statements of a scene's timeline script: the worked example line by line, and
// the edge cases of clipping, shortening, scene edges, neighbours and order.
#include "editing/CalloutEdits.h"
#include "editing/CalloutScript.h"

#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;

namespace {

// Shared opening of each expected script. The three envelopes are set to 0 by plain assignments
// because the tweens carry immediateRender: false and so write nothing until the playhead reaches
// them. The if block is left open here, so an expectation built on this has to add the closing
// brace itself.
const QString kHeader = QStringLiteral("var co = pwo['pw-callout'];\nif (co) {\n  co.engagement = 0;\n  co.trace = 0;\n  co.rise = 0;\n");

// Only the times vary between tests. The rest comes from newCallout, and the worked example spells
// those defaults out (u0 0.3, zoom 1.05, dim 0.8 and so on), so changing a default there changes
// the expected text here.
CalloutSegment segment(double start, double end)
{
    return newCallout(CalloutRange{start, end});
}

// One tween line, read back.
struct Tween
{
    QString name;
    // Integers are enough because the envelopes run between 0 and 1. Equal ends mean a hold,
    // different ends a ramp.
    int from = 0;
    int to = 0;
    double duration = 0;
    QString ease;
    double position = 0;
};

// Returns the tweens in script order, which the tests that index into the result depend on. A line
// that deviates from the pattern is skipped without an error, so the size checks in the tests are
// what reveal a change of format.
QList<Tween> tweens(const QString &script)
{
    // MultilineOption lets ^ and $ match at each line, so one pass over the whole script finds
    // every tween. The end values are captured as a single digit, so a fractional or negative one
    // would not match.
    static const QRegularExpression line(QStringLiteral(
        R"(^  tl\.fromTo\(co, \{ (\w+): (\d) \}, \{ (\w+): (\d), duration: ([^,]+), ease: '([\w.]+)', immediateRender: false \}, ([^)]+)\);$)"),
        QRegularExpression::MultilineOption);
    QList<Tween> found;
    for (auto it = line.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) != m.captured(3))
            qWarning("tween names differ");
        found.append(Tween{m.captured(1), m.captured(2).toInt(), m.captured(4).toInt(), m.captured(5).toDouble(),
                           m.captured(6), m.captured(7).toDouble()});
    }
    return found;
}

// Keeps the relative order, so an index into the result is the nth tween of that envelope in the
// script.
QList<Tween> of(const QList<Tween> &all, const QString &name)
{
    QList<Tween> picked;
    for (const Tween &t : all)
        if (t.name == name)
            picked.append(t);
    return picked;
}

// The positions of the value lines, in order.
QList<double> valueLines(const QString &script)
{
    // Anchored on u0 as the first property, which keeps the fromTo lines out. Only the position is
    // captured; the values themselves are compared as text elsewhere.
    static const QRegularExpression line(QStringLiteral(R"(^  tl\.set\(co, \{ u0: .*, immediateRender: false \}, ([^)]+)\);$)"),
                                         QRegularExpression::MultilineOption);
    QList<double> at;
    for (auto it = line.globalMatch(script); it.hasNext();)
        at.append(it.next().captured(1).toDouble());
    return at;
}

// Counts holds of all envelopes in the list; pass the result of of() to count for one. The ease
// must be 'none' as well as both ends equal to the value.
int holdsAt(const QList<Tween> &all, int value)
{
    return int(std::count_if(all.cbegin(), all.cend(), [value](const Tween &t) {
        return t.ease == u"none" && t.from == value && t.to == value;
    }));
}

} // namespace

class CalloutScriptTest : public QObject
{
    Q_OBJECT

private slots:
    // With a segment from 1.0 to 3.0, engagement rises for 0.6 s and falls for 0.55 s, so its hold
    // runs from 1.6 to 2.45. Trace starts drawing 85% into that rise, at 1.0 + 0.6 * 0.85 = 1.51,
    // and is complete at 2.45 when the fall begins. Rise takes 1.0 s up and 0.8 s down, holding
    // from 2.0 to 2.2.
    void workedExample()
    {
        // Compared as one string, so statement order and number format are fixed too: whole
        // numbers keep their ".0", and durations appear unrounded, as in 0.8500000000000001 for
        // 2.45 - 1.6.
        const QString expected =
            kHeader
            + QStringLiteral(
                "  tl.set(co, { u0: 0.3, v0: 0.35, u1: 0.7, v1: 0.6, zoom: 1.05, dim: 0.8, glow: 0.2, radius: 0.2, immediateRender: false }, 1.0);\n"
                "  tl.fromTo(co, { engagement: 0 }, { engagement: 0, duration: 1.0, ease: 'none', immediateRender: false }, 0.0);\n"
                "  tl.fromTo(co, { engagement: 0 }, { engagement: 1, duration: 0.6, ease: 'power2.inOut', immediateRender: false }, 1.0);\n"
                "  tl.fromTo(co, { engagement: 1 }, { engagement: 1, duration: 0.8500000000000001, ease: 'none', immediateRender: false }, 1.6);\n"
                "  tl.fromTo(co, { engagement: 1 }, { engagement: 0, duration: 0.55, ease: 'power2.inOut', immediateRender: false }, 2.45);\n"
                "  tl.fromTo(co, { trace: 0 }, { trace: 0, duration: 1.51, ease: 'none', immediateRender: false }, 0.0);\n"
                "  tl.fromTo(co, { trace: 0 }, { trace: 1, duration: 0.9400000000000002, ease: 'power1.inOut', immediateRender: false }, 1.51);\n"
                "  tl.fromTo(co, { trace: 1 }, { trace: 0, duration: 0.55, ease: 'power2.inOut', immediateRender: false }, 2.45);\n"
                "  tl.fromTo(co, { rise: 0 }, { rise: 0, duration: 1.0, ease: 'none', immediateRender: false }, 0.0);\n"
                "  tl.fromTo(co, { rise: 0 }, { rise: 1, duration: 1.0, ease: 'power3.inOut', immediateRender: false }, 1.0);\n"
                "  tl.fromTo(co, { rise: 1 }, { rise: 1, duration: 0.20000000000000018, ease: 'none', immediateRender: false }, 2.0);\n"
                "  tl.fromTo(co, { rise: 1 }, { rise: 0, duration: 0.8, ease: 'power3.inOut', immediateRender: false }, 2.2);\n"
                "  tl.fromTo(co, { engagement: 0 }, { engagement: 0, duration: 2.0, ease: 'none', immediateRender: false }, 3.0);\n"
                "  tl.fromTo(co, { trace: 0 }, { trace: 0, duration: 2.0, ease: 'none', immediateRender: false }, 3.0);\n"
                "  tl.fromTo(co, { rise: 0 }, { rise: 0, duration: 2.0, ease: 'none', immediateRender: false }, 3.0);\n"
                "}\n");
        const QString script = calloutTimelineScript(5.0, {segment(1.0, 3.0)});
        QCOMPARE(script, expected);
        // The scene form reads the scene's own duration and callouts.
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 5.0);
        scene->setCalloutSegments({segment(1.0, 3.0)});
        QCOMPARE(calloutTimelineScript(*scene), expected);
    }

    void nothingToPlay_data()
    {
        QTest::addColumn<QList<CalloutSegment>>("segments");
        QTest::newRow("no callouts") << QList<CalloutSegment>{};
        // The first segment starts exactly at the scene's end of 5.0, so the boundary itself
        // counts as outside.
        QTest::newRow("at or after the end") << QList<CalloutSegment>{segment(5.0, 6.0), segment(7.0, 9.0)};
        // 0.04 s long as stored, so not even a tail is written. Compare clippedAwayLeavesTheTail,
        // where the segment only becomes this short by clipping.
        QTest::newRow("too short") << QList<CalloutSegment>{segment(1.0, 1.04)};
    }
    void nothingToPlay()
    {
        QFETCH(QList<CalloutSegment>, segments);
        QCOMPARE(calloutTimelineScript(5.0, segments), kHeader + QStringLiteral("}\n"));
    }

    // A segment that touches both scene edges has no ramps: each envelope is one hold at 1 for the
    // full 4 s, with no gap hold before it and no tail after.
    void wholeScene()
    {
        const QString script = calloutTimelineScript(4.0, {segment(0.0, 4.0)});
        QCOMPARE(valueLines(script), QList<double>{0.0});
        // Checks the text, since the parsed position would be 0 for "0" as well as for "0.0".
        QVERIFY(script.contains(QStringLiteral("immediateRender: false }, 0.0);\n")));
        const QList<Tween> all = tweens(script);
        QCOMPARE(all.size(), 3);
        for (const QString &name : {QStringLiteral("engagement"), QStringLiteral("trace"), QStringLiteral("rise")}) {
            const QList<Tween> t = of(all, name);
            QCOMPARE(t.size(), 1);
            QCOMPARE(t[0].from, 1);
            QCOMPARE(t[0].to, 1);
            QCOMPARE(t[0].position, 0.0);
            QCOMPARE(t[0].duration, 4.0);
        }
    }

    void clippedAwayLeavesTheTail()
    {
        // Longer than 0.05 s as stored, 0.04 s once clipped at the scene's start.
        const QString script = calloutTimelineScript(4.0, {segment(-1.0, 0.04)});
        QVERIFY(valueLines(script).isEmpty());
        const QList<Tween> all = tweens(script);
        QCOMPARE(all.size(), 3);
        for (const Tween &t : all) {
            QCOMPARE(t.position, 0.0);
            QCOMPARE(t.duration, 4.0);
            // The pattern admits no negative values, so a sum of 0 means both ends are 0.
            QCOMPARE(t.from + t.to, 0);
        }
    }

    // When the ramps do not fit, both shrink by the same factor. Engagement needs 0.6 + 0.55 =
    // 1.15 s but has 0.5, giving 0.6 * 0.5 / 1.15 = 0.2609 and 0.2391. Rise is scaled separately,
    // by 0.5 / 1.8, giving 0.2778 and 0.2222.
    void shortSegmentScalesItsEnvelopes()
    {
        const QList<Tween> all = tweens(calloutTimelineScript(5.0, {segment(1.0, 1.5)}));
        const QList<Tween> engagement = of(all, QStringLiteral("engagement"));
        // Finds the ramp between two values. If there is none, the default Tween has duration 0,
        // which fails the comparisons below.
        const auto find = [](const QList<Tween> &list, int from, int to) {
            for (const Tween &t : list)
                if (t.from == from && t.to == to && t.ease != u"none")
                    return t;
            return Tween{};
        };
        QCOMPARE(find(engagement, 0, 1).duration, 0.2608695652173913);
        QCOMPARE(find(engagement, 1, 0).duration, 0.23913043478260873);
        const QList<Tween> rise = of(all, QStringLiteral("rise"));
        QCOMPARE(find(rise, 0, 1).duration, 0.2777777777777778);
        QCOMPARE(find(rise, 1, 0).duration, 0.22222222222222224);
        const Tween draw = find(of(all, QStringLiteral("trace")), 0, 1);
        QCOMPARE(draw.duration, 0.03913043478260869);
        // The 85% point of the shortened rise: 1.0 + 0.2609 * 0.85 = 1.2217. Drawing ends with
        // that rise at 1.2609, which leaves the 0.0391 s checked above.
        QCOMPARE(draw.position, 1.2217391304347827);
        // The scaled ramps fill the segment exactly, so no envelope has time left to hold at 1.
        QCOMPARE(holdsAt(all, 1), 0);
    }

    // The segment stops 0.0005 s before the scene does, which still counts as ending with it.
    void endingWithTheScene()
    {
        const QList<Tween> all = tweens(calloutTimelineScript(5.0, {segment(2.0, 4.9995)}));
        // No fade-out, undraw or drop.
        for (const Tween &t : all)
            QVERIFY2(!(t.from == 1 && t.to == 0), qPrintable(t.name));
        // The border holds until the segment's end.
        const QList<Tween> trace = of(all, QStringLiteral("trace"));
        QCOMPARE(trace.size(), 4); // gap hold, draw, hold at 1, tail
        QCOMPARE(trace[2].from, 1);
        QCOMPARE(trace[2].to, 1);
        QCOMPARE(trace[2].position + trace[2].duration, 4.9995);
        // The 0.0005 s after it still get the tail: the gap hold and the tail hold at 0.
        QCOMPARE(holdsAt(of(all, QStringLiteral("rise")), 0), 2);
    }

    // The second segment starts exactly where the first ends, so no hold at 0 is written between
    // them.
    void adjacentSegmentsHaveNoGapHolds()
    {
        const QList<Tween> all = tweens(calloutTimelineScript(6.0, {segment(1.0, 3.0), segment(3.0, 5.0)}));
        const QList<Tween> engagement = of(all, QStringLiteral("engagement"));
        // hold, in, hold, out; in, hold, out; tail.
        QCOMPARE(engagement.size(), 8);
        QCOMPARE(engagement[3].position + engagement[3].duration, 3.0); // the first's fade-out ends...
        QCOMPARE(engagement[4].position, 3.0);                          // ...where the second's fade-in starts
        QCOMPARE(engagement[4].from, 0);
        QCOMPARE(engagement[4].to, 1);
    }

    void overlappingSegmentsWriteBoth()
    {
        const QString script = calloutTimelineScript(6.0, {segment(1.0, 3.0), segment(2.0, 4.0)});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(valueLines(script), (QList<double>{1.0, 2.0}));
        const QList<Tween> all = tweens(script);
        // Only the first segment's gap holds (one per envelope) and the tail (one each).
        QCOMPARE(holdsAt(all, 0), 6);
        QCOMPARE(of(all, QStringLiteral("engagement")).size(), 4 + 3 + 1);
    }

    void playedInTimeOrder()
    {
        const QString stored = calloutTimelineScript(8.0, {segment(5.0, 7.0), segment(1.0, 3.0)});
        QCOMPARE(valueLines(stored), (QList<double>{1.0, 5.0}));
        // Equality of the full text shows that stored order affects neither the values nor the
        // tweens.
        QCOMPARE(stored, calloutTimelineScript(8.0, {segment(1.0, 3.0), segment(5.0, 7.0)}));
    }

    // Covers a negative coordinate, which is not clamped, a small number in exponent form, a whole
    // number that keeps its ".0", and a sum whose last digits must survive.
    void valuesAreWrittenAsStored()
    {
        CalloutSegment s = segment(1.0, 3.0);
        s.u0 = -0.25;
        s.v1 = 5e-05;
        s.zoom = 3.0;
        s.cornerRadius = 0.1 + 0.2; // not rounded
        const QString script = calloutTimelineScript(5.0, {s});
        QVERIFY(script.contains(QStringLiteral("{ u0: -0.25, v0: 0.35, u1: 0.7, v1: 5e-05, zoom: 3.0, dim: 0.8, glow: 0.2, radius: 0.30000000000000004,")));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without
// it the meta-object code would be missing at link time.
KINORA_TEST_GUILESS_MAIN(CalloutScriptTest)
#include "tst_callout_script.moc"
