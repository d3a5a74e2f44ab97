/*
 * Checks the easing functions that turn a name such as "power2.out" and a progress t into an eased
 * value. parseEase splits the name into curve, mode and parameters, and easeValue applies them,
 * using a default curve when the name can't be parsed. Expected values are mostly written as
 * formulas, so the tests pin the exact shape of a curve as well as its ends. The remaining tests
 * cover step counts, overshoot and input that is infinite, NaN or huge.
 */
#include "model/Ease.h"

#include <QtTest>
#include "support/TestMain.h"
#include "support/NonFinite.h"

#include <cmath>
#include <limits>

using namespace kinora;

namespace {
using kinora::testing::kNaN;
using kinora::testing::kInf;
} // namespace

class EaseTest : public QObject
{
    Q_OBJECT

private slots:
    void valueAtPoint_data();
    void valueAtPoint();
    void rejectedNamesFallBack_data();
    void rejectedNamesFallBack();
    void parsing_data();
    void parsing();
    void everyCurveMeetsBothEnds_data();
    void everyCurveMeetsBothEnds();
    void steps_data();
    void steps();
    void overshootLeavesRange();
    void unsafeInputsGiveFiniteResults_data();
    void unsafeInputsGiveFiniteResults();
};

// For the power curves the exponent is one more than the number in the name: power2 is cubic, so
// "in" at 0.5 gives 0.125 and "out" gives 1 - 0.125 = 0.875. Upper case and outer spaces make no
// difference.
void EaseTest::valueAtPoint_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    QTest::newRow("power2.out") << "power2.out" << 0.5 << 0.875;
    QTest::newRow("power2.in") << "power2.in" << 0.5 << 0.125;
    QTest::newRow("power2.inOut") << "power2.inOut" << 0.25 << 0.0625;
    QTest::newRow("capitals") << "POWER2.INOUT" << 0.25 << 0.0625;
    QTest::newRow("padded") << " \tpower2.inout  " << 0.25 << 0.0625;
    QTest::newRow("default mode is out") << "power2" << 0.5 << 0.875;
    QTest::newRow("none") << "none" << 0.3 << 0.3;
    QTest::newRow("linear") << "linear" << 0.3 << 0.3;
    QTest::newRow("power0") << "power0" << 0.3 << 0.3;
    QTest::newRow("linear.in") << "linear.in" << 0.3 << 0.3;
    QTest::newRow("linear.inOut") << "linear.inOut" << 0.3 << 0.3;
    QTest::newRow("extra pieces ignored") << "power2.out.whatever" << 0.5 << 0.875;
    QTest::newRow("sine.out") << "sine.out" << 0.5 << std::sin(M_PI / 4);
    QTest::newRow("sine.in") << "sine.in" << 0.5 << 1 - std::cos(M_PI / 4);
    QTest::newRow("power1.out") << "power1.out" << 0.5 << 0.75;
    QTest::newRow("power3.out") << "power3.out" << 0.5 << 1 - 1.0 / 16;
    QTest::newRow("power4.out") << "power4.out" << 0.5 << 1 - 1.0 / 32;
    QTest::newRow("circ.out") << "circ.out" << 0.5 << std::sqrt(0.75);
    // The exponential is blended with a sixth power so that the curve truly starts at 0; 2^(10(t -
    // 1)) alone would begin at 1/1024. At 0.5 the sum is 0.015625 + 0.0078125, which gives
    // 0.9765625.
    QTest::newRow("expo.out") << "expo.out" << 0.5 << 1 - (0.5 * std::exp2(-5) + 0.5 * std::pow(0.5, 6));
    QTest::newRow("bounce.out first arc") << "bounce.out" << 0.2 << 7.5625 * 0.04;
    // The last arc has its lowest point at 2.625/2.75, about 0.9545, with height 0.984375, so 0.95
    // gives roughly 0.98453.
    QTest::newRow("bounce.out last arc") << "bounce.out" << 0.95
                                          << 7.5625 * std::pow(0.95 - 2.625 / 2.75, 2) + 0.984375;
    QTest::newRow("back.out") << "back.out" << 0.5 << 0.25 * (1.70158 - 0.5 * 2.70158) + 1;
    // An explicit 1.7 is used as given and yields 1.0875, while plain back.out uses 1.70158 and
    // yields about 1.0877. The tolerance is fine enough to tell them apart.
    QTest::newRow("back.out(1.7) is the default") << "back.out(1.7)" << 0.5 << 0.25 * (1.7 - 0.5 * 2.7) + 1;
    // Text that isn't a number is dropped and the rest moves up, so 2 becomes the overshoot. "In"
    // mirrors "out": 1 - 1.125 = -0.125.
    QTest::newRow("unreadable parameter skipped") << "back.in(abc, 2)" << 0.5 << 1 - (0.25 * (2 - 0.5 * 3) + 1);
    // An amplitude below 1 is raised to 1 and the period stays 0.2, so the phase shift is a
    // quarter period, 0.05. The sine is then 1 and the result is 0.125 + 1 = 1.125.
    QTest::newRow("elastic amplitude floor and period")
        << "elastic.out(0.5, 0.2)" << 0.3 << std::exp2(-3) * std::sin((0.3 - 0.2 / (2 * M_PI) * M_PI / 2) * 2 * M_PI / 0.2) + 1;
    // In the second half, inOut runs the "out" curve at 2t - 1, here 0.5, and maps the result to
    // (value + 1) / 2, about 0.988.
    QTest::newRow("elastic.inOut period 0.45")
        << "elastic.inOut" << 0.75
        << (std::exp2(-5) * std::sin((0.5 - 0.45 / 4) * 2 * M_PI / 0.45) + 1 + 1) * 0.5;
    QTest::newRow("below range clamps") << "power2.out" << -3.0 << 0.0;
    QTest::newRow("above range clamps") << "power2.out" << 7.0 << 1.0;
}

void EaseTest::valueAtPoint()
{
    QFETCH(QString, name);
    QFETCH(double, t);
    QFETCH(double, expected);
    const double value = easeValue(name, t);
    // An absolute tolerance also works for rows that expect 0, where the relative comparison of
    // QCOMPARE would allow practically no rounding error.
    QVERIFY2(std::abs(value - expected) < 1e-12, qPrintable(QStringLiteral("%1 != %2").arg(value).arg(expected)));
}

// Only spaces at the ends are trimmed. A space inside the name, even just before the parenthesis,
// makes it unreadable.
void EaseTest::rejectedNamesFallBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << " \t ";
    QTest::newRow("quad") << "quad";
    QTest::newRow("power5") << "power5";
    QTest::newRow("bad mode") << "linear.sideways";
    QTest::newRow("no curve") << ".out";
    QTest::newRow("space inside") << "back .out";
    QTest::newRow("space before parenthesis") << "back.out (1.7)";
    QTest::newRow("only parameters") << "(2)";
}

void EaseTest::rejectedNamesFallBack()
{
    QFETCH(QString, name);
    QVERIFY(!parseEase(name));
    // 0.75 is power1.out at the midpoint. Linear would give 0.5 and power2.out 0.875, so this
    // value identifies the fallback curve.
    QCOMPARE(easeValue(name, 0.5), 0.75);
}

// Curve and mode are stored as int so that the table needs no metatype for the enums.
void EaseTest::parsing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("curve");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<double>>("parameters");
    QTest::newRow("plain") << "power3.in" << int(EaseCurve::power3) << int(EaseMode::in) << QList<double>{};
    QTest::newRow("params") << "elastic.inOut( 1.2 , 0.4 )" << int(EaseCurve::elastic) << int(EaseMode::inOut)
                            << QList<double>{1.2, 0.4};
    QTest::newRow("empty pieces dropped") << "steps(,,3,)" << int(EaseCurve::steps) << int(EaseMode::out)
                                          << QList<double>{3};
    QTest::newRow("exponent and sign") << "back.out(+1e0)" << int(EaseCurve::back) << int(EaseMode::out)
                                       << QList<double>{1};
    // A missing closing parenthesis is tolerated and the parameter still counts.
    // CameraPreset::isValidEase refuses such a name.
    QTest::newRow("unclosed") << "back.in(2" << int(EaseCurve::back) << int(EaseMode::in) << QList<double>{2};
    QTest::newRow("dots collapse") << "bounce..in" << int(EaseCurve::bounce) << int(EaseMode::in) << QList<double>{};
}

void EaseTest::parsing()
{
    QFETCH(QString, name);
    QFETCH(int, curve);
    QFETCH(int, mode);
    QFETCH(QList<double>, parameters);
    const std::optional<ParsedEase> parsed = parseEase(name);
    // The optional must hold a value before the lines below read through it; a failed QVERIFY
    // leaves the function.
    QVERIFY(parsed);
    QCOMPARE(int(parsed->curve), curve);
    QCOMPARE(int(parsed->mode), mode);
    QCOMPARE(parsed->parameters, parameters);
}

// Builds every pairing of 13 curves and 3 modes, 39 rows. A new curve should be added to this
// array so that its ends are covered too.
void EaseTest::everyCurveMeetsBothEnds_data()
{
    QTest::addColumn<QString>("name");
    const char *curves[] = {"linear", "sine", "power1", "power2", "power3", "power4", "expo",
                            "circ",   "back", "elastic", "bounce", "steps", "steps(7)"};
    const char *modes[] = {"in", "out", "inOut"};
    for (const char *curve : curves) {
        for (const char *mode : modes) {
            const QString name = QStringLiteral("%1.%2").arg(QLatin1String(curve), QLatin1String(mode));
            QTest::newRow(qPrintable(name)) << name;
        }
    }
}

void EaseTest::everyCurveMeetsBothEnds()
{
    QFETCH(QString, name);
    QVERIFY(parseEase(name));
    // Much tighter than in valueAtPoint, since an animation has to start and finish on its exact
    // values. Progress outside 0 to 1 must then give the same result as the nearer end.
    QVERIFY(std::abs(easeValue(name, 0)) < 1e-15);
    QVERIFY(std::abs(easeValue(name, 1) - 1) < 1e-15);
    QCOMPARE(easeValue(name, -3), easeValue(name, 0));
    QCOMPARE(easeValue(name, 7), easeValue(name, 1));
}

// With n steps the range is cut into n + 1 equal parts and the result is floor(t * (n + 1)) / n.
// For n = 4, t = 0.6 gives 3/4 and t = 0.8 already gives 1. Past that point the value must stay at
// 1, as 5/4 would otherwise appear at t = 1. Counts are truncated and are at least 1.
void EaseTest::steps_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    QTest::newRow("4 below 0.2") << "steps(4)" << 0.19 << 0.0;
    QTest::newRow("4 at 0.2") << "steps(4)" << 0.2 << 0.25;
    QTest::newRow("4 at 0.4") << "steps(4)" << 0.4 << 0.5;
    QTest::newRow("4 at 0.6") << "steps(4)" << 0.6 << 0.75;
    QTest::newRow("4 just below 0.8") << "steps(4)" << 0.79 << 0.75;
    QTest::newRow("4 at 0.8") << "steps(4)" << 0.8 << 1.0;
    QTest::newRow("4.9 truncates") << "steps(4.9)" << 0.6 << 0.75;
    QTest::newRow("0 is 1") << "steps(0)" << 0.49 << 0.0;
    QTest::newRow("0 jumps at half") << "steps(0)" << 0.5 << 1.0;
    QTest::newRow("-3 is 1") << "steps(-3)" << 0.5 << 1.0;
    QTest::newRow("no count is 1") << "steps" << 0.49 << 0.0;
    QTest::newRow("mode ignored") << "steps.in(4)" << 0.4 << 0.5;
}

void EaseTest::steps()
{
    QFETCH(QString, name);
    QFETCH(double, t);
    QFETCH(double, expected);
    QCOMPARE(easeValue(name, t), expected);
}

// Only progress is clamped, not the result. Limiting the output to 0 to 1 would flatten back and
// elastic; back.out, for example, reaches about 1.088 at the midpoint.
void EaseTest::overshootLeavesRange()
{
    bool above = false;
    for (double t = 0.05; t < 1; t += 0.05)
        above = above || easeValue(u"back.out", t) > 1;
    QVERIFY(above);
    bool below = false;
    for (double t = 0.05; t < 1; t += 0.05)
        below = below || easeValue(u"elastic.in", t) < 0;
    QVERIFY(below);
}

void EaseTest::unsafeInputsGiveFiniteResults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected"); // NaN: only finiteness is checked
    // A count that is too large is treated as one step, not as a very fine staircase: one step
    // gives 1 at 0.5, where many steps would give about 0.5.
    QTest::newRow("steps huge count") << "steps(1e300)" << 0.5 << 1.0;
    // As a double this number rounds up to 2^63, one more than a signed 64-bit integer can hold,
    // so a range check has to exclude that value itself.
    QTest::newRow("steps int64 edge") << "steps(9223372036854775807)" << 0.5 << 1.0;
    QTest::newRow("steps inf") << "steps(inf)" << 0.5 << 1.0;
    QTest::newRow("steps nan count") << "steps(nan)" << 0.25 << 0.0;
    // NaN progress counts as 0. It needs its own handling because comparisons with NaN are false,
    // while infinity simply clamps to 1, as in the last row.
    QTest::newRow("steps nan progress") << "steps(4)" << kNaN << 0.0;
    QTest::newRow("power nan progress") << "power2.out" << kNaN << 0.0;
    QTest::newRow("back inf overshoot") << "back.out(inf)" << 0.5 << 0.25 * (1.70158 - 0.5 * 2.70158) + 1;
    // The parameter is finite, but close enough to the largest double that arithmetic on it can
    // overflow. Only a finite result is asked for.
    QTest::newRow("back huge overshoot") << "back.inOut(1e308)" << 0.3 << kNaN;
    QTest::newRow("elastic nan period") << "elastic.out(2, nan)" << 0.5 << kNaN;
    QTest::newRow("elastic zero period") << "elastic.out(1, 0)" << 0.5 << kNaN;
    QTest::newRow("elastic inf amplitude") << "elastic.out(inf)" << 0.5 << kNaN;
    QTest::newRow("infinite progress") << "sine.out" << kInf << 1.0;
}

void EaseTest::unsafeInputsGiveFiniteResults()
{
    QFETCH(QString, name);
    QFETCH(double, t);
    QFETCH(double, expected);
    const double value = easeValue(name, t);
    QVERIFY(std::isfinite(value));
    // Comparing with NaN would always fail, so rows that use it as a marker stop at the finiteness
    // check.
    if (!std::isnan(expected))
        QVERIFY2(std::abs(value - expected) < 1e-12, qPrintable(QString::number(value)));
}

KINORA_TEST_GUILESS_MAIN(EaseTest)
#include "tst_ease.moc"
