// The preview's temporary pinch zoom: gesture phases, limits, the spring back and its scripts.
#include "preview/PinchZoomState.h"

#include <QTest>
#include "support/TestMain.h"

using kinora::preview::PinchZoomState;
using Phase = PinchZoomState::Phase;

namespace {
const QSizeF kPage(1920, 1080);
}

class PinchZoomTest : public QObject
{
    Q_OBJECT
private:
    // Scripts in the order they were sent. The test functions share this list, so attach() empties
    // it first.
    QStringList m_scripts;
    // Records scripts in place of a page. A state without a runner ends a pinch differently, as
    // endingAPinchWithoutAPageResets shows.
    void attach(PinchZoomState &zoom)
    {
        m_scripts.clear();
        zoom.setScriptRunner([this](const QString &script) { m_scripts << script; });
    }
    // Drives the spring by hand at 60 frames a second from `start`; answers the seconds it ran.
    static double runSpring(PinchZoomState &zoom, double start = 10.0)
    {
        // The times are absolute, and the spring has to count from its own start, not from zero.
        // The cap of 600 frames, ten seconds, stops the loop if the spring never settles. The
        // result includes the step after the last tick, so a spring that ends on its 61st tick,
        // one second after the first, answers 61/60, about 1.017.
        double t = start;
        for (int frame = 0; frame < 600 && zoom.isSpringing(); ++frame, t += 1.0 / 60)
            zoom.springTick(t);
        return t - start;
    }

private slots:
    void scripts()
    {
        QCOMPARE(PinchZoomState::resetScript(),
                 QStringLiteral("document.body.style.transform='';document.body.style.transformOrigin='';"));
        // Pins the number format: whole values keep one decimal, so 40 is written as 40.0px.
        QCOMPARE(PinchZoomState::zoomScript(1.5, QPointF(123.25, 40)),
                 QStringLiteral("document.body.style.transform='scale(1.5)';document.body.style.transformOrigin='123.25px 40.0px';"));
        QCOMPARE(PinchZoomState::zoomScript(2.0, QPointF(0, 0)),
                 QStringLiteral("document.body.style.transform='scale(2.0)';document.body.style.transformOrigin='0.0px 0.0px';"));
    }

    void pinchOutStopsAtTheMaximum()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.handleMagnify(Phase::began, 0, QPointF(400, 300), kPage);
        QVERIFY(zoom.isActive());
        // The gesture amount is damped: 1 + 0.8 * 0.5 gives 1.4. The location is empty here,
        // because the origin was fixed when the pinch began.
        zoom.handleMagnify(Phase::changed, 0.5, {}, kPage);
        QCOMPARE(zoom.scale(), 1.4);
        QCOMPARE(m_scripts.last(), PinchZoomState::zoomScript(1.4, QPointF(400, 300)));
        // Undamped by any limit, 5.0 would give 1 + 0.8 * 5 = 5.0; the scale is held at 2.5.
        zoom.handleMagnify(Phase::changed, 5.0, {}, kPage);
        QCOMPARE(zoom.scale(), 2.5);
    }

    void pinchInBelowNormalResets()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.handleMagnify(Phase::began, 0, QPointF(10, 10), kPage);
        // The formula would give 1 - 0.8 * 0.5 = 0.6. The scale is held at 1.0, and the page gets
        // the reset script instead of a scale of 1.
        zoom.handleMagnify(Phase::changed, -0.5, {}, kPage);
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(m_scripts.last(), PinchZoomState::resetScript());
        // Lifting at 1.0 resets at once, without a spring.
        zoom.handleMagnify(Phase::ended, 0, {}, kPage);
        QVERIFY(!zoom.isSpringing());
        QVERIFY(!zoom.isActive());
        QCOMPARE(m_scripts.last(), PinchZoomState::resetScript());
    }

    void originIsClampedToThePage_data()
    {
        QTest::addColumn<QPointF>("location");
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("inside") << QPointF(100, 200) << QPointF(100, 200);
        QTest::newRow("left and above") << QPointF(-30, -5) << QPointF(0, 0);
        // Both coordinates lie past the page, so the origin lands on the far corner; the edge
        // itself is a valid origin.
        QTest::newRow("right and below") << QPointF(5000, 2000) << QPointF(1920, 1080);
    }
    void originIsClampedToThePage()
    {
        QFETCH(QPointF, location);
        PinchZoomState zoom;
        attach(zoom);
        // The origin is already clamped at the begin, before any change arrives.
        zoom.handleMagnify(Phase::began, 0, location, kPage);
        QTEST(zoom.origin(), "origin");
    }

    void aPinchWhileMagnifiedKeepsItsOrigin()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.handleMagnify(Phase::began, 0, QPointF(100, 100), kPage);
        zoom.handleMagnify(Phase::changed, 0.5, {}, kPage);
        zoom.handleMagnify(Phase::ended, 0, {}, kPage);
        QVERIFY(zoom.isSpringing());
        zoom.springTick(5.0); // the spring has begun, scale still above 1
        // This point lies inside the page, so clamping would leave it as it is. An origin still at
        // (100, 100) therefore shows that the new location was ignored, which keeps the magnified
        // page from jumping under the fingers.
        zoom.handleMagnify(Phase::began, 0, QPointF(900, 900), kPage);
        QVERIFY(!zoom.isSpringing()); // a new pinch stops the spring and goes on from the scale
        QVERIFY(zoom.scale() > 1.001);
        QCOMPARE(zoom.origin(), QPointF(100, 100));
    }

    void springsBackWithinASecond_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("normal") << false;
        QTest::newRow("reduced motion") << true;
    }
    void springsBackWithinASecond()
    {
        QFETCH(bool, reduceMotion);
        PinchZoomState zoom;
        attach(zoom);
        zoom.setReduceMotion(reduceMotion);
        zoom.handleMagnify(Phase::began, 0, QPointF(50, 60), kPage);
        // 1 + 0.8 * 0.625 gives the starting scale of 1.5.
        zoom.handleMagnify(Phase::changed, 0.625, {}, kPage);
        QCOMPARE(zoom.scale(), 1.5);
        zoom.handleMagnify(Phase::ended, 0, {}, kPage);
        QVERIFY(zoom.isSpringing());
        // Active means a pinch is in progress; the spring that follows it is a separate state.
        QVERIFY(!zoom.isActive());

        // Drops the pinch's own scripts, so the checks below see only what the spring sent.
        m_scripts.clear();
        const double seconds = runSpring(zoom);
        QVERIFY(!zoom.isSpringing());
        // 1.02 leaves room for 61 ticks, 61/60 or about 1.017, while 62 ticks would give 1.033 and
        // fail.
        QVERIFY2(seconds <= 1.02, qPrintable(QString::number(seconds)));
        // The lower bound rules out a jump straight back to normal size, also with reduced motion.
        QVERIFY(seconds > 0.15);
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(m_scripts.last(), PinchZoomState::resetScript());
        // Every step on the way stays at or above normal size (the overshoot is cut off).
        for (const QString &script : std::as_const(m_scripts))
            QVERIFY(!script.contains(QLatin1String("scale(0")));
    }

    void reducedMotionIsCriticallyDampedAndShorter()
    {
        // Critically damped: never below 1 even before clamping; the normal spring dips under.
        bool normalDips = false;
        // springValue is sampled every 5 ms without the clamping that the sent scripts get.
        // Reduced motion must hold at every sample, with 1e-12 allowed for rounding, while a
        // single dip is enough for the normal spring.
        for (double t = 0; t < 1.0; t += 0.005) {
            QVERIFY(PinchZoomState::springValue(1.5, t, true) >= 1.0 - 1e-12);
            normalDips = normalDips || PinchZoomState::springValue(1.5, t, false) < 1.0;
        }
        QVERIFY(normalDips);
        // After 0.1 s the reduced spring is already closer to 1, which is what makes it the
        // shorter one.
        QVERIFY(PinchZoomState::springValue(1.5, 0.1, true) < PinchZoomState::springValue(1.5, 0.1, false));
        QCOMPARE(PinchZoomState::springValue(2.0, 0, false), 2.0);
    }

    void endingAPinchWithoutAPageResets()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.handleMagnify(Phase::began, 0, {}, kPage);
        zoom.handleMagnify(Phase::changed, 0.5, {}, kPage);
        zoom.setScriptRunner({}); // the page went away
        // With no runner there is nothing to animate, so the scale goes to 1.0 at once and no
        // spring starts.
        zoom.endPinch();
        QVERIFY(!zoom.isSpringing());
        QCOMPARE(zoom.scale(), 1.0);
    }

    void disabledIgnoresGestures()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.setEnabled(false);
        zoom.handleMagnify(Phase::began, 0, QPointF(5, 5), kPage);
        zoom.handleMagnify(Phase::changed, 0.5, {}, kPage);
        QVERIFY(!zoom.isActive());
        QCOMPARE(zoom.scale(), 1.0);
        // Not even a reset script is sent while disabled.
        QVERIFY(m_scripts.isEmpty());
    }

    void changesWithoutABeginAreIgnored()
    {
        PinchZoomState zoom;
        attach(zoom);
        // Had a begin come first, this change would have given a scale of 1.4.
        zoom.handleMagnify(Phase::changed, 0.5, {}, kPage);
        QCOMPARE(zoom.scale(), 1.0);
        QVERIFY(m_scripts.isEmpty());
    }

    void theSpringRunsOnItsOwnTimer()
    {
        PinchZoomState zoom;
        attach(zoom);
        zoom.handleMagnify(Phase::began, 0, {}, kPage);
        zoom.handleMagnify(Phase::changed, 1.0, {}, kPage);
        zoom.endPinch();
        // The retry macro runs the event loop, so here the object's timer moves the spring, not
        // calls to springTick. The five seconds are only an upper limit for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!zoom.isSpringing(), 5000);
        QCOMPARE(zoom.scale(), 1.0);
        QCOMPARE(m_scripts.last(), PinchZoomState::resetScript());
    }
};

KINORA_TEST_GUILESS_MAIN(PinchZoomTest)
#include "tst_pinch_zoom.moc"
