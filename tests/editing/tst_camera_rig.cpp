// The camera rig keyframes of a scene's zooms and camera motion, the aims of cursor-following
// and fixed-target zooms over a generated cursor track, and the rig script.
#include "RigFixtures.h"

#include "editing/CameraRig.h"
#include "editing/ZoomAims.h"
#include "model/CameraPreset.h"
#include "preview/PageText.h"

#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

const OutputSize kOutput{1920, 1080};

// Without elements there is no hero to aim at, so zooms in such a scene change the distance alone.
RigScene scene(double duration, QList<SceneElement> elements = {})
{
    return RigScene{duration, std::nullopt, std::move(elements)};
}

// What the tests need to work out an expected aim by hand: the plane the camera sees at this
// output size, and the hero's place and half sizes on it.
struct Setting
{
    VisiblePlane plane = visiblePlaneSize(std::nullopt, kOutput);
    HeroPanGeometry hero;
};

// Uses the same geometry functions and output size as the tests' expectations, so an aim can be
// compared with numbers derived from the media itself.
Setting settingFor(const SceneElement &media)
{
    Setting s;
    s.hero = heroPanGeometry({media}, s.plane.camera);
    return s;
}

// The view centre (fraction of the media's width) that an aim puts on screen.
double centreU(const RigOffset &aim, const Setting &s)
{
    // Undoes the aim's formula, which fixedTargets spells out. With the media centred at 0, a half
    // width of 1 and the camera looking at 0, an aim of 0.5 gives 0.5 / 2 + 0.5 = 0.75, three
    // quarters across the media.
    return (aim.x - s.hero.planeX + s.plane.camera.lookAtX) / (2 * s.hero.halfW) + 0.5;
}

// Loads against the default heroMedia(), so a test's own playback speed and source offset reach
// the aims through the hero geometry and not through these samples.
std::optional<CursorSamples> samples(const QByteArray &track)
{
    return loadCursorSamples(heroMedia(), trackLookup(track));
}

} // namespace

// The tests share no state: each builds its own scene, zooms and cursor track and looks at the
// values that come back.
class CameraRigTest : public QObject
{
    Q_OBJECT

private slots:
    void unaimedZoomIsSampledOverItsRamps()
    {
        // 2...6 s at level 2 in a 10 s scene, no hero: ramps of 4/3 s, 30 samples a second.
        const AnimationProps a = cameraKeyframes(scene(10), std::nullopt, {zoom(2, 6, 2)}, kOutput, {});
        // A ramp of 4/3 s at 30 samples a second has 40 steps and so 41 samples. Two ramps make
        // 82, and the scene's first and last moments bring it to 84. Index 41 therefore ends the
        // ramp in, 42 begins the ramp out, and nothing lies in the hold between them. Times are
        // rounded to six decimals.
        QCOMPARE(a.properties.size(), 1);
        QCOMPARE(a.properties.first().name, QStringLiteral("distance"));
        QCOMPARE(a.properties.first().defaultValue, 1.0);
        const QList<double> times = timesOf(a, QStringLiteral("distance"));
        QCOMPARE(times.size(), 84);
        QCOMPARE(times.first(), 0.0);
        QCOMPARE(times.at(1), 2.0);
        QCOMPARE(times.at(40), 3.3);
        QCOMPARE(times.at(41), 3.333333);
        QCOMPARE(times.at(42), 4.666667);
        QCOMPARE(times.at(81), 5.966667);
        QCOMPARE(times.at(82), 6.0);
        QCOMPARE(times.last(), 10.0);
        QVERIFY(std::is_sorted(times.begin(), times.end()));
        // The samples already carry the ramp's curve, so easing between them would bend it a
        // second time.
        for (const Keyframe &k : a.properties.first().keyframes)
            QCOMPARE(k.ease, QStringLiteral("none"));

        QCOMPARE(valueAt(a, "distance", 0), 1.0);
        QCOMPARE(valueAt(a, "distance", 10), 1.0);
        QVERIFY(std::abs(valueAt(a, "distance", 3.333333) - 0.5) < 1e-6);
        QVERIFY(std::abs(valueAt(a, "distance", 4.666667) - 0.5) < 1e-6);
        // Distance is one over the level, and the level grows geometrically: halfway from 1 to 2
        // it is the square root of 2, a distance of about 0.707. A linear level of 1.5 would give
        // 0.667 and fail.
        QVERIFY(std::abs(valueAt(a, "distance", 2.666667) - 1 / std::sqrt(2.0)) < 1e-6);
    }

    void rampsAreAThirdOfShortZooms_data()
    {
        // A ramp is a third of the zoom's length but at most 1.4 s. Zooms of 3 s and 4.2 s give
        // 1.0 and 1.4, the second just at the limit, while 8 s would give 2.67 and is cut to 1.4.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("ramp");
        QTest::newRow("3 s") << 1.0 << 4.0 << 1.0;
        QTest::newRow("4.2 s") << 1.0 << 5.2 << 1.4;
        QTest::newRow("8 s") << 1.0 << 9.0 << 1.4;
    }

    void rampsAreAThirdOfShortZooms()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, ramp);
        const AnimationProps a = cameraKeyframes(scene(12), std::nullopt, {zoom(start, end, 2)}, kOutput, {});
        // Fully in at the ramp's end, out again at the zoom's end, and no sample inside the hold.
        QVERIFY(std::abs(valueAt(a, "distance", start + ramp) - 0.5) < 1e-9);
        QVERIFY(std::abs(valueAt(a, "distance", end - ramp) - 0.5) < 1e-9);
        QCOMPARE(valueAt(a, "distance", end), 1.0);
        // The margin of a millionth lets the samples at the hold's two ends through, since
        // keyframe times are rounded.
        for (double t : timesOf(a, "distance"))
            QVERIFY(!(t > start + ramp + 1e-6 && t < end - ramp - 1e-6));
    }

    void zoomsAtTheSceneEdgesHoldTheirLevel()
    {
        // From the first frame to the last: the ramps are sampled but never change the view.
        const AnimationProps a = cameraKeyframes(scene(6), std::nullopt, {zoom(0, 6, 2)}, kOutput, {});
        // A third of 6 s is cut to 1.4 s, about 43 samples for each ramp, so more than 60 shows
        // that both were sampled even though their values stay the same.
        QVERIFY(timesOf(a, "distance").size() > 60);
        for (const Keyframe &k : a.property(u"distance")->keyframes)
            QCOMPARE(k.value, 0.5);
    }

    void touchingZoomsHandOver()
    {
        // The second zoom starts half a microsecond after the first one ends, and the touching one
        // starts exactly there. Both have to lead to the same handover.
        const ZoomSegment first = zoom(1, 3, 2);
        const ZoomSegment second = zoom(3.0000005, 6, 3);
        const ZoomSegment touching = zoom(3, 6, 3);
        const AnimationProps a = cameraKeyframes(scene(10), std::nullopt, {first, touching}, kOutput, {});
        const AnimationProps near = cameraKeyframes(scene(10), std::nullopt, {first, second}, kOutput, {});
        // No ramp out of the first: it holds to its end, and the second starts from level 2.
        const double ramp = 1.0;
        // With a ramp of its own, a third of its 2 s, the first zoom would be on its way out from
        // about 2.33 s and the distance at 2.5 s would already be above 0.5.
        QCOMPARE(valueAt(a, "distance", 3 - ramp / 2), 0.5);
        QVERIFY(std::abs(valueAt(a, "distance", 3.0) - 0.5) < 1e-6);
        // Halfway through the second's ramp: geometric from 2 to 3.
        QVERIFY(std::abs(valueAt(a, "distance", 3.5) - 1 / (2 * std::sqrt(1.5))) < 1e-3);
        QVERIFY(std::abs(valueAt(a, "distance", 4.0) - 1 / 3.0) < 1e-6);
        // Within a microsecond counts as touching: no ramp out either.
        QCOMPARE(valueAt(near, "distance", 3 - ramp / 2), 0.5);
        QVERIFY(std::abs(valueAt(near, "distance", 4.0) - 1 / 3.0) < 1e-6);
    }

    void overlappingZoomsBehaveAsTouchingOnes()
    {
        // Second 3.5 lies in both zooms. The first holds level 2 there, giving 0.5; had the second
        // taken over, the distance would be heading for one third.
        const AnimationProps overlapping =
            cameraKeyframes(scene(10), std::nullopt, {zoom(1, 4, 2), zoom(3, 6, 3)}, kOutput, {});
        // The earlier one is in effect until its end.
        QCOMPARE(valueAt(overlapping, "distance", 3.5), 0.5);
    }

    void presetMotionBlendsAroundAimedZooms()
    {
        const SceneElement media = heroMedia();
        // slow-push dollies in; a fully engaged aimed zoom cancels the dolly, an unaimed one
        // multiplies it.
        QVERIFY(CameraPreset::preset(QStringLiteral("slow-push")));
        const AnimationProps aimed = cameraKeyframes(scene(10, {media}), QStringLiteral("slow-push"),
                                                     {zoom(2, 8, 2, false, 0.5, 0.5)}, kOutput, {});
        // Ramps of 1.4 s leave a hold from 3.4 to 6.6 s, so second 5 sees the zoom fully engaged:
        // exactly one over the level when aimed.
        QCOMPARE(valueAt(aimed, "distance", 5.0), 0.5);
        const AnimationProps unaimed =
            cameraKeyframes(scene(10, {media}), QStringLiteral("slow-push"), {zoom(2, 8, 2)}, kOutput, {});
        const double base = cameraValue(baseCameraAnimation(QStringLiteral("slow-push"), 10), u"distance", 5.0, 1);
        // Makes sure that the preset has really moved by then. With a base of 1, the aimed and the
        // unaimed result would both be 0.5 and the comparison would show nothing.
        QVERIFY(base < 0.99);
        QVERIFY(std::abs(valueAt(unaimed, "distance", 5.0) - base / 2) < 1e-9);
        // The preset puts a sample every 0.1 s over the whole scene.
        QVERIFY(timesOf(aimed, "distance").contains(9.9));
        // Without a preset nothing is sampled between the zoom's end at 8 s and the scene's end.
        QVERIFY(!timesOf(cameraKeyframes(scene(10), std::nullopt, {zoom(2, 8, 2)}, kOutput, {}), "distance").contains(9.9));
    }

    void orbitsAreLimitedUnderAimedZooms()
    {
        // device-turn starts with orbitY -0.14; at level 0.5 that is doubled to -0.28.
        QVERIFY(CameraPreset::preset(QStringLiteral("device-turn")));
        const SceneElement media = heroMedia();
        // The zoom starts with the scene, so it is fully engaged at time 0 with no ramp to wait
        // for, and the preset's first orbit can be checked directly.
        const AnimationProps aimed = cameraKeyframes(scene(10, {media}), QStringLiteral("device-turn"),
                                                     {zoom(0, 5, 0.5, false, 0.5, 0.5)}, kOutput, {});
        const AnimationProps unaimed =
            cameraKeyframes(scene(10, {media}), QStringLiteral("device-turn"), {zoom(0, 5, 0.5)}, kOutput, {});
        // The order of the properties is part of what is checked: orbitX and orbitY come second
        // and third.
        QCOMPARE(aimed.properties.at(1).name, QStringLiteral("orbitX"));
        QCOMPARE(aimed.properties.at(2).name, QStringLiteral("orbitY"));
        // The doubled orbit of -0.28 is cut to -0.15 under the aimed zoom, while the unaimed one
        // keeps it in full.
        QVERIFY(std::abs(valueAt(aimed, "orbitY", 0) + 0.15) < 1e-12);
        QVERIFY(std::abs(valueAt(unaimed, "orbitY", 0) + 0.28) < 1e-12);
        // After the zoom the preset's own move comes back unchanged.
        const double at9 = cameraValue(baseCameraAnimation(QStringLiteral("device-turn"), 10), u"orbitY", 9.0, 0);
        QVERIFY(std::abs(valueAt(aimed, "orbitY", 9.0) - at9) < 1e-12);
    }

    void sideLayoutStopsThePanAtTheRegionsInnerEdge()
    {
        // The "right-panel" layout: region from the frame's middle to its right edge.
        SceneElement media = heroMedia(0.1, 0.06, 0.2);
        FramingSpec spec;
        spec.regionX = 0.5;
        spec.regionW = 0.5;
        spec.margin = 0.04;
        media.framing->spec = spec;
        // The target is the media's left edge, u = 0, which asks for the furthest pan to that side
        // and so runs into the limit.
        const AnimationProps a = cameraKeyframes(scene(10, {media}), std::nullopt, {zoom(2, 8, 2, false, 0.0, 0.5)},
                                                 kOutput, {});
        const Setting s = settingFor(media);
        // The margin is a share of the frame's height, so it is divided by the aspect to become a
        // share of the width: at 16:9, 0.04 becomes 0.0225, and the edge should rest at 0.5225 of
        // the frame.
        const double aspect = s.plane.visibleWidth / s.plane.visibleHeight;
        const double targetX = valueAt(a, "targetX", 3.4); // the hold begins
        QVERIFY(!std::isnan(targetX));
        // Where the media's left edge lands on screen, as a fraction of the frame's width.
        const double wz = s.plane.visibleWidth / 2;
        // The camera looks at lookAtX plus the target. The edge's distance from there, divided by
        // the width seen at level 2, is a fraction counted from the middle of the frame; adding
        // 0.5 counts it from the left.
        const double leftEdge = ((s.hero.planeX - s.hero.halfW) - (s.plane.camera.lookAtX + targetX)) / wz + 0.5;
        QVERIFY2(std::abs(leftEdge - (0.5 + spec.margin / aspect)) < 1e-9, qPrintable(QString::number(leftEdge)));
        // Unbounded, the target would have put that edge at the view's centre.
        QVERIFY(std::abs(leftEdge - 0.5) > 0.01);
    }

    void fullFrameLayoutsAreNotClamped()
    {
        const SceneElement media = heroMedia();
        const Setting s = settingFor(media);
        const AnimationProps a = cameraKeyframes(scene(10, {media}), std::nullopt, {zoom(2, 8, 3, false, 0.0, 0.0)},
                                                 kOutput, {});
        // The target (0, 0) is the media's top left corner: half a width left of its centre and
        // half a height above it, since v runs downwards and the scene's y upwards. The comparison
        // with the plain formula leaves no room for a limit.
        QCOMPARE(valueAt(a, "targetX", 3.4), s.hero.planeX - s.hero.halfW - s.plane.camera.lookAtX);
        QCOMPARE(valueAt(a, "targetY", 3.4), s.hero.planeY + s.hero.halfH - s.plane.camera.lookAtY);
    }

    void zoomTimesAreKeptInsideTheScene_data()
    {
        // The last three rows use extreme or infinite times, for which a sample count taken from
        // the raw length would have no sensible bound.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("end past the scene") << 4.0 << 10.5;
        QTest::newRow("huge end") << 4.0 << 1e300;
        QTest::newRow("infinite end") << 4.0 << HUGE_VAL;
        QTest::newRow("infinite start") << -HUGE_VAL << 10.0;
    }

    void zoomTimesAreKeptInsideTheScene()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        // A following zoom is sampled (and planned) over its whole length: bounded by the scene.
        const QByteArray track = cursorTrackJson(10, [](double t) { return QPointF(0.2 + 0.06 * t, 0.4); });
        const SceneElement media = heroMedia();
        const ZoomSegment stored = zoom(start, end, 2, std::nullopt);
        // The expected zoom is cut to the scene's 0 to 10 s by hand and skips validZoomSegments,
        // so 4 to 10.5 has to behave just like 4 to 10.
        ZoomSegment inside = stored;
        inside.start = std::max(start, 0.0);
        inside.end = std::min(end, 10.0);
        const AnimationProps got = cameraKeyframes(scene(10, {media}), std::nullopt, validZoomSegments({stored}, 10),
                                                   kOutput, trackLookup(track));
        const AnimationProps expected =
            cameraKeyframes(scene(10, {media}), std::nullopt, {inside}, kOutput, trackLookup(track));
        QCOMPARE(timesOf(got, "distance"), timesOf(expected, "distance"));
        for (const QString &name : {QStringLiteral("distance"), QStringLiteral("targetX"), QStringLiteral("targetY")}) {
            const AnimatedProperty *g = got.property(name);
            const AnimatedProperty *e = expected.property(name);
            // A property must be present in both results or in neither. The loop relies on that:
            // it tests one pointer and reads through both.
            QCOMPARE(bool(g), bool(e));
            for (qsizetype i = 0; g && i < g->keyframes.size(); ++i)
                QCOMPARE(g->keyframes[i].value, e->keyframes[i].value);
        }
    }

    void followingZoomIsSampledThroughout()
    {
        const QByteArray track = cursorTrackJson(10, [](double t) { return QPointF(0.2 + 0.06 * t, 0.4); });
        const AnimationProps a = cameraKeyframes(scene(10, {heroMedia()}), std::nullopt,
                                                 {zoom(2, 6, 2, std::nullopt)}, kOutput, trackLookup(track));
        QList<double> inside;
        for (double t : timesOf(a, "distance")) {
            if (t >= 2 && t <= 6)
                inside << t;
        }
        // 4 s at 30 samples a second is 120 steps and 121 samples, hold included. The view moves
        // with the cursor during the hold, so sampling the ramps alone would freeze it there.
        QCOMPARE(inside.size(), 121);
        // Each time is rounded to six decimals, so a step may be off by about a millionth; the
        // tolerance allows twice that.
        for (qsizetype i = 1; i < inside.size(); ++i)
            QVERIFY(std::abs(inside[i] - inside[i - 1] - 1 / 30.0) < 2e-6);
        // The view pans with the cursor, left to right.
        QVERIFY(valueAt(a, "targetX", 5.5) > valueAt(a, "targetX", 3.5));
    }

    void unreadableTrackLeavesFollowingZoomsUnaimed()
    {
        const AnimationProps a = cameraKeyframes(scene(10, {heroMedia()}), QStringLiteral("slow-push"),
                                                 {zoom(2, 8, 2, std::nullopt)}, kOutput, trackLookup("not json"));
        // The expectation is that of an unaimed zoom, the preset's distance divided by the level.
        // An aimed zoom would cancel the preset and give 0.5.
        const double base = cameraValue(baseCameraAnimation(QStringLiteral("slow-push"), 10), u"distance", 5.0, 1);
        QVERIFY(std::abs(valueAt(a, "distance", 5.0) - base / 2) < 1e-9);
    }

    // ---- Aims ----

    void planSampleCounts_data()
    {
        // A plan takes 60 samples a second, with the length rounded up, plus one: 2 s gives 121,
        // 2.005 s is 120.3 steps, hence 121 and one more, and 0.01 s still gets two.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("count");
        QTest::newRow("0.01 s") << 1.0 << 1.01 << 2;
        QTest::newRow("2 s") << 1.0 << 3.0 << 121;
        QTest::newRow("2.005 s") << 1.0 << 3.005 << 122;
    }

    void planSampleCounts()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, count);
        const QByteArray track = cursorTrackJson(10, [](double t) { return QPointF(0.1 * t, 0.5); });
        const SceneElement media = heroMedia();
        const Setting s = settingFor(media);
        const ZoomAims aims = ZoomAims::build({zoom(start, end, 2, std::nullopt)}, s.hero, s.plane, samples(track), 1);
        QVERIFY(aims.plan(0));
        QCOMPARE(aims.plan(0)->cx.size(), count);
        QCOMPARE(aims.plan(0)->cursorU.size(), count);
        QCOMPARE(aims.plan(0)->t0, start);
        QCOMPARE(aims.hasAim(0), 1.0);
        // At the zoom's end the aim reads the last sample.
        const AutoPlan &plan = *aims.plan(0);
        // The inner clamp keeps the view's centre within 0.8 half views of the cursor, and the
        // outer one keeps the view on the media. With halfU 0.25, a centre of 0.5 and a cursor at
        // 0.9, the inner one gives 0.7, which the outer one leaves alone; with the cursor at 0.98
        // it gives 0.78, cut to 0.75.
        const double lastU = std::clamp(std::clamp(plan.cx.last(), plan.cursorU.last() - plan.halfU * 0.8,
                                                   plan.cursorU.last() + plan.halfU * 0.8),
                                        plan.halfU, 1 - plan.halfU);
        // Five seconds past the end must still read the last sample, so a late time is held to the
        // plan's range.
        QVERIFY(std::abs(centreU(*aims.aim(0, end + 5), s) - lastU) < 1e-12);
    }

    void planSamplesTheClipsMediaTime()
    {
        // The cursor's x is a clock: a hundredth of the media time.
        const QByteArray track = cursorTrackJson(20, [](double t) { return QPointF(t / 100, 0.5); });
        // Media time is the offset plus speed times scene time. The zoom's end at 3 s falls at 7.5
        // s of the media, well inside the 20 s track.
        SceneElement media = heroMedia();
        media.playbackSpeed = 2;
        media.sourceOffset = 1.5;
        const Setting s = settingFor(media);
        const ZoomAims aims = ZoomAims::build({zoom(1, 3, 2, std::nullopt)}, s.hero, s.plane, samples(track), 1);
        QVERIFY(aims.plan(0));
        // Smoothing keeps a straight line straight away from the ends.
        const double t = 1 + 60 / 60.0;
        // Sample 60 is one second into the zoom, scene time 2: media time 1.5 + 2 * 2 = 5.5, so
        // the cursor should stand at 0.055.
        QVERIFY(std::abs(aims.plan(0)->cursorU.at(60) - (1.5 + 2 * t) / 100) < 1e-9);
    }

    void viewStaysNearAJumpingCursor_data()
    {
        // The damping factor narrows the zone in which the cursor may drift from the view's
        // centre, so the same jump is checked with the full zone and with the damped one.
        QTest::addColumn<double>("damp");
        QTest::newRow("no orbit") << 1.0;
        QTest::newRow("orbit") << ZoomAims::kOrbitDamp;
    }

    void viewStaysNearAJumpingCursor()
    {
        QFETCH(double, damp);
        // The cursor rests on the left, then jumps to the far right.
        const QByteArray track = cursorTrackJson(6, [](double t) { return QPointF(t < 2 ? 0.2 : 0.9, 0.5); });
        const SceneElement media = heroMedia();
        const Setting s = settingFor(media);
        const ZoomAims aims = ZoomAims::build({zoom(0.5, 4, 2, std::nullopt)}, s.hero, s.plane, samples(track), damp);
        QVERIFY(aims.plan(0));
        const AutoPlan &plan = *aims.plan(0);
        // The limits apply to a view narrower than the media; at a halfU of 0.5 there would be
        // nothing to check, as the next test shows.
        QVERIFY(plan.halfU < 0.5);
        bool limited = false;
        for (int k = 0; k < plan.cx.size(); ++k) {
            const double t = plan.t0 + k / 60.0;
            const double c = centreU(*aims.aim(0, t), s);
            // Half the width of the dead zone around the cursor: 0.8 of half a view, scaled by the
            // damping.
            const double dz = plan.halfU * 0.8 * damp;
            QVERIFY(c >= plan.halfU - 1e-12 && c <= 1 - plan.halfU + 1e-12);
            // Near the media's edge, staying on the media takes precedence over staying near the
            // cursor. The distance is therefore checked where the whole dead zone fits between the
            // edge limits: with halfU 0.25 and a zone of 0.2, for cursors from 0.45 to 0.55.
            if (plan.cursorU[k] - dz >= plan.halfU && plan.cursorU[k] + dz <= 1 - plan.halfU)
                QVERIFY2(std::abs(c - plan.cursorU[k]) <= dz + 1e-12, qPrintable(QString::number(t)));
            // Notes whether the view ever left the planned centre. Without it the test could pass
            // on a plan that needed no limiting.
            limited = limited || std::abs(c - plan.cx[k]) > 1e-6;
        }
        // Right after the jump the plan lags behind; the dead zone pulls the view along.
        QVERIFY(limited);
    }

    void wideViewFollowsThePlanUnlimited()
    {
        const QByteArray track = cursorTrackJson(6, [](double t) { return QPointF(t < 2 ? 0.2 : 0.9, 0.5); });
        const SceneElement media = heroMedia();
        const Setting s = settingFor(media);
        // At level 1 the view is wider than the media: halfU is 0.5.
        const ZoomAims aims = ZoomAims::build({zoom(0.5, 4, 1, std::nullopt)}, s.hero, s.plane, samples(track), 1);
        QVERIFY(aims.plan(0));
        QCOMPARE(aims.plan(0)->halfU, 0.5);
        // The aim must give back the planned centre at every sample, with neither the dead zone
        // nor the edge limit changing it, though the cursor makes the same jump as in the test
        // above.
        for (int k = 0; k < aims.plan(0)->cx.size(); ++k)
            QVERIFY(std::abs(centreU(*aims.aim(0, 0.5 + k / 60.0), s) - aims.plan(0)->cx[k]) < 1e-12);
    }

    void fixedTargets_data()
    {
        // An empty autoTarget means following the cursor and false means a fixed target. A fixed
        // target needs both u and v: one coordinate alone leaves the zoom unaimed.
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<std::optional<double>>("u");
        QTest::addColumn<std::optional<double>>("v");
        QTest::addColumn<bool>("aimed");
        QTest::newRow("centre") << std::optional<bool>(false) << std::optional(0.5) << std::optional(0.5) << true;
        QTest::newRow("corner") << std::optional<bool>(false) << std::optional(0.0) << std::optional(1.0) << true;
        QTest::newRow("no v") << std::optional<bool>(false) << std::optional(0.5) << std::optional<double>() << false;
        QTest::newRow("no target") << std::optional<bool>(false) << std::optional<double>() << std::optional<double>()
                                   << false;
        // Following wins while on; without a track there is nothing to follow.
        QTest::newRow("following") << std::optional<bool>() << std::optional(0.5) << std::optional(0.5) << false;
    }

    void fixedTargets()
    {
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(std::optional<double>, u);
        QFETCH(std::optional<double>, v);
        QFETCH(bool, aimed);
        const SceneElement media = heroMedia(0.05, 0.1);
        const Setting s = settingFor(media);
        const ZoomAims aims = ZoomAims::build({zoom(1, 3, 2, autoTarget, u, v)}, s.hero, s.plane, std::nullopt, 1);
        QCOMPARE(aims.hasAim(0), aimed ? 1.0 : 0.0);
        // No zoom in effect counts as no aim, so callers may pass an empty index.
        QCOMPARE(aims.hasAim(std::nullopt), 0.0);
        QCOMPARE(aims.aim(0, 2).has_value(), aimed);
        // An unaimed zoom has no offset to read, and the optional u and v may be empty too.
        if (aimed) {
            const RigOffset at = *aims.aim(0, 2);
            // The fraction is measured from the media's middle and scaled to its full size, then
            // taken relative to the point the camera already looks at. In the corner row, u = 0
            // and v = 1 come to half a width left and half a height down.
            QCOMPARE(at.x, s.hero.planeX + 2 * s.hero.halfW * (*u - 0.5) - s.plane.camera.lookAtX);
            QCOMPARE(at.y, s.hero.planeY + 2 * s.hero.halfH * (0.5 - *v) - s.plane.camera.lookAtY);
        }
    }

    void noAimsWithoutAFollowableHero()
    {
        const QByteArray track = cursorTrackJson(6, [](double) { return QPointF(0.3, 0.3); });
        SceneElement device = heroMedia();
        FrameDescriptor frame;
        frame.style = FrameDescriptor::Style::device;
        device.frame = frame;
        // The geometry comes from the plain media and only the hero element is swapped, so the
        // size stays valid and the device frame alone decides that nothing is planned.
        Setting s = settingFor(heroMedia());
        s.hero.hero = device;
        QVERIFY(!ZoomAims::build({zoom(1, 3, 2, std::nullopt)}, s.hero, s.plane, samples(track), 1).plan(0));
        // Without a size nothing is aimed, not even a fixed target.
        Setting empty = settingFor(heroMedia());
        empty.hero.halfW = 0;
        const ZoomAims none = ZoomAims::build({zoom(1, 3, 2, std::nullopt), zoom(4, 5, 2, false, 0.2, 0.2)}, empty.hero,
                                              empty.plane, samples(track), 1);
        // Neither the following zoom nor the fixed one may have an aim; the sum checks both at
        // once.
        QCOMPARE(none.hasAim(0) + none.hasAim(1), 0.0);
    }

    // ---- Helpers and the rig script ----

    void baseMotionAndValues()
    {
        // An unknown preset name is treated like no preset at all.
        QCOMPARE(baseCameraAnimation(std::nullopt, 5), std::nullopt);
        QCOMPARE(baseCameraAnimation(QStringLiteral("no-such-preset"), 5), std::nullopt);
        // The scene is shorter than the shortest motion: its last keyframe lands at 0.1 s, not at
        // 0.05.
        const std::optional<AnimationProps> push = baseCameraAnimation(QStringLiteral("slow-push"), 0.05);
        QVERIFY(push);
        const AnimatedProperty *d = push->property(u"distance");
        QVERIFY(d);
        QCOMPARE(d->keyframes.size(), 2);
        QCOMPARE(d->keyframes.last().time, 0.1);
        // The last argument is the value for a property that the motion doesn't have. The preset
        // animates the distance, so 7 is ignored there, while its missing targetX comes back as 7.
        QCOMPARE(cameraValue(push, u"distance", 0, 7), 1.0);
        QCOMPARE(cameraValue(push, u"targetX", 0, 7), 7.0);
        QCOMPARE(rigPoseAt(std::nullopt, 3), RigPose{});
    }

    void rigScript()
    {
        // An id with both kinds of quote and a closing script tag would end the string, or the
        // script element around it, if it went in unescaped.
        const QString id = QStringLiteral("scene-'1\"</script>");
        // The values show the number format as well: whole numbers gain a decimal part, so -2 is
        // written as -2.0, and 0.00001 takes the exponent form, which JavaScript reads too.
        const QString script = cameraRigScript(id, RigPose{0.5, -2, 0.00001, 0, 0.125});
        QVERIFY(script.startsWith(QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[")
                                  + preview::jsString(id) + QStringLiteral("];")));
        QVERIFY(script.contains(QStringLiteral(
            "if(!sc)return;var o=sc.objects['pw-camera'];if(!o)return;o.distance=0.5;o.targetX=-2.0;o.targetY=1e-05;"
            "o.orbitX=0.0;o.orbitY=0.125;sc.render();})()")));
        QVERIFY(!script.contains(QStringLiteral("</script>")));
    }
};

// Nothing here opens a window or loads a page, the rig script being checked as text, so the test
// runs without a GUI application.
KINORA_TEST_GUILESS_MAIN(CameraRigTest)
#include "tst_camera_rig.moc"
