// The gate a clock-driven marker repaints through: positions on the pixel already shown pass
// nothing, a new pixel or a new device pixel ratio passes, and the shown position sits on the
// device pixel grid.
#include "widgets/PixelChangeGate.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>

using namespace kinora::widgets;

// Each function builds its own gate, so no shown pixel carries over from one case to the next.
class PixelChangeGateTest : public QObject
{
    Q_OBJECT

private slots:
    void passesOnlyNewPixels_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("next");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<double>("shown");
        // 10.2 and 10.45 both round to 10, so the second call returns false and the shown position
        // stays at 10.0.
        QTest::newRow("same pixel") << 1.0 << 10.2 << 10.45 << false << 10.0;
        QTest::newRow("next pixel") << 1.0 << 10.2 << 10.6 << true << 11.0;
        QTest::newRow("backwards") << 1.0 << 10.2 << 9.4 << true << 9.0;
        // At ratio 2 the grid step is half a logical pixel: 10.2 becomes 20.4 device pixels, shown
        // as 20, and 10.4 becomes 20.8, shown as 21, which is 10.5.
        QTest::newRow("half pixel at ratio 2") << 2.0 << 10.2 << 10.4 << true << 10.5;
        QTest::newRow("quarter pixel at ratio 2") << 2.0 << 10.1 << 10.2 << false << 10.0;
    }

    void passesOnlyNewPixels()
    {
        QFETCH(double, ratio);
        QFETCH(double, first);
        QFETCH(double, next);
        QFETCH(bool, passes);
        QFETCH(double, shown);
        PixelChangeGate gate;
        // A fresh gate has shown nothing yet, so its first position passes.
        QVERIFY(gate.pass(first, ratio));
        QCOMPARE(gate.pass(next, ratio), passes);
        QCOMPARE(gate.shownX(), shown);
    }

    void manyTicksWithinAPixelPassOnce()
    {
        PixelChangeGate gate;
        int passed = 0;
        // The positions run from 100.00 to 100.39 and all round to 100.
        for (int tick = 0; tick < 40; ++tick)
            passed += gate.pass(100.0 + tick * 0.01, 1) ? 1 : 0;
        QCOMPARE(passed, 1);
    }

    void aRatioChangePasses()
    {
        PixelChangeGate gate;
        QVERIFY(gate.pass(10, 1));
        // Position 10 is on the grid at both ratios, so only the ratio can let this through.
        QVERIFY(gate.pass(10, 2));
        QVERIFY(!gate.pass(10, 2));
    }

    void notANumberIsRefused()
    {
        PixelChangeGate gate;
        QVERIFY(gate.pass(5, 1));
        QVERIFY(!gate.pass(std::numeric_limits<double>::quiet_NaN(), 1));
        QCOMPARE(gate.shownX(), 5.0);
    }
};

KINORA_TEST_MAIN(PixelChangeGateTest)
#include "tst_pixel_change_gate.moc"
