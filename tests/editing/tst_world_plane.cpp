// World-plane geometry: the visible plane of a camera (broken cameras included), where media
// sits for a framing spec, default framing, text column widths and re-centring media.
#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"

#include <QTest>
#include "support/TestMain.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace kinora;
using namespace kinora::editing;

namespace {

// Half of the 50 degree field of view that unusable cameras fall back to. The visible height is 2
// * distance * tan(fov / 2), so the fallback distance of 0.35 gives 0.7 * kTan25 = 0.326415, and a
// distance of 1 gives 2 * kTan25.
constexpr double kTan25 = 0.46630765815499858; // tan(25 degrees)
const OutputSize k1080{1920, 1080};

ScreenContent contentOf(int w, int h)
{
    ScreenContent content;
    content.width = w;
    content.height = h;
    return content;
}

// Region and anchor are fractions: the region is measured from the frame's top left, the anchor
// within the region, so u = v = 1 aims at the region's bottom right corner. The default anchor is
// the region's middle.
FramingSpec specOf(FramingSpec::Fit fit, double rx, double ry, double rw, double rh, double coverage, double margin,
                   double u = 0.5, double v = 0.5)
{
    FramingSpec spec;
    spec.fit = fit;
    spec.regionX = rx;
    spec.regionY = ry;
    spec.regionW = rw;
    spec.regionH = rh;
    spec.coverage = coverage;
    spec.margin = margin;
    spec.anchorU = u;
    spec.anchorV = v;
    return spec;
}

FrameDescriptor phoneFrame()
{
    FrameDescriptor frame;
    frame.style = FrameDescriptor::Style::device;
    frame.catalogID = QStringLiteral("iphone-17-pro-max");
    return frame;
}

// The preset is dereferenced unchecked, so presetID has to name an existing one. The plane height
// of 0.1 is a placeholder that does not come from solving the spec, which lets a test see that
// framing was computed anew.
SceneElement mediaOn(const QString &presetID)
{
    SceneElement media;
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-1");
    media.content = contentOf(1920, 1080);
    FramingState framing;
    framing.planeHeight = 0.1;
    framing.spec = PlacementPreset::preset(presetID)->spec;
    media.framing = framing;
    return media;
}

} // namespace

// Pure geometry, so the tests need no window or page. Qt Test runs a slot ending in _data first
// and then calls the slot of the same name once for each row.
class WorldPlaneTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultCameraAtFullHd()
    {
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        QCOMPARE(plane.camera, defaultCamera());
        QVERIFY(std::fabs(plane.visibleHeight - 0.326415) < 1e-6);
        QVERIFY(std::fabs(plane.visibleWidth - 0.580294) < 1e-6);
        QCOMPARE(plane.visibleWidth, plane.visibleHeight * 1920.0 / 1080.0);
    }

    // Field of view and distance are repaired separately: a bad angle keeps the camera's own
    // distance, and a bad distance keeps its own angle. Expected heights are therefore built from
    // whichever half of the camera is still usable.
    void brokenCamerasFallBack_data()
    {
        QTest::addColumn<double>("fov");
        QTest::addColumn<double>("z");
        QTest::addColumn<double>("height");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // A camera one unit in front of its look-at point; broken values take the default's.
        QTest::newRow("usable") << 90.0 << 1.0 << 2.0 * std::tan(std::numbers::pi / 4);
        // The angle becomes 50 degrees while the distance of 1 stays: 2 * 1 * tan(25 degrees) =
        // 0.932615.
        QTest::newRow("fov 0") << 0.0 << 1.0 << 2 * kTan25;
        QTest::newRow("fov 180") << 180.0 << 1.0 << 2 * kTan25;
        QTest::newRow("negative fov") << -30.0 << 1.0 << 2 * kTan25;
        QTest::newRow("fov NaN") << nan << 1.0 << 2 * kTan25;
        // Here the angle is fine and the distance of zero is replaced by 0.35: 2 * 0.35 * tan(25
        // degrees) = 0.326415.
        QTest::newRow("on its look-at point") << 50.0 << 0.0 << 0.7 * kTan25;
        QTest::newRow("infinitely far") << 50.0 << inf << 0.7 * kTan25;
        QTest::newRow("both broken") << 0.0 << 0.0 << 0.7 * kTan25;
    }

    void brokenCamerasFallBack()
    {
        QFETCH(double, fov);
        QFETCH(double, z);
        QFETCH(double, height);
        const CameraConfig camera{fov, 0, 0, z, 0, 0, 0};
        const VisiblePlane plane = visiblePlaneSize(camera, k1080);
        QVERIFY2(std::fabs(plane.visibleHeight - height) < 1e-12, qPrintable(QString::number(plane.visibleHeight, 'g', 17)));
        QVERIFY(std::isfinite(plane.visibleWidth) && plane.visibleWidth > 0);
        // What a broken camera gives still lays media out finitely.
        const PlaneGeometry g = elementPlaneGeometry(contentOf(16, 9), std::nullopt,
                                                     specOf(FramingSpec::Fit::contain, 0, 0, 1, 1, 1, 0), camera, k1080);
        QVERIFY(std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(*g.framing.planeHeight));
    }

    void emptyOutputCountsAsOnePixel()
    {
        // Zero and negative sides are both raised to 1, so the aspect is 1 / 1 and the width
        // equals the height. Without that, the aspect would be a division by a negative or zero
        // side.
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, OutputSize{0, -5});
        QCOMPARE(plane.visibleWidth, plane.visibleHeight);
    }

    void containOverTheWholeFrameFillsTheVisiblePlane()
    {
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        const FramingSpec spec = specOf(FramingSpec::Fit::contain, 0, 0, 1, 1, 1, 0);
        const PlaneGeometry g = elementPlaneGeometry(contentOf(1920, 1080), std::nullopt, spec, std::nullopt, k1080);
        QVERIFY(std::fabs(*g.framing.planeHeight - plane.visibleHeight) < 1e-12);
        QVERIFY(!g.framing.wrapperScale);
        // QCOMPARE on doubles is relative, so against 0.0 it accepts nothing but an exact zero.
        // The other positions are checked with an absolute tolerance instead.
        QCOMPARE(g.x, 0.0);
        // The frame's middle lies at y = 0.06 in world units, not at 0, and every vertical
        // expectation in these tests starts from that offset.
        QVERIFY(std::fabs(g.y - 0.06) < 1e-12);
        QCOMPARE(g.framing.solvedAspect, 1920.0 / 1080.0);
        QCOMPARE(g.framing.spec, spec);
    }

    // Right half of the frame, cover: the plane is as large as the frame; its anchor moves it
    // only as far as it still covers the region.
    void coverMovesOnlyWhileCovering_data()
    {
        QTest::addColumn<double>("anchorU");
        QTest::addColumn<double>("xInWidths"); // centre x in visible widths
        // With W the visible width, the region spans 0 to W / 2 and the plane is W wide. Centred
        // at W / 4 it spans -W / 4 to 3W / 4, which leaves room to move either way.
        QTest::newRow("middle") << 0.5 << 0.25;
        // Centred at W / 2 the plane spans 0 to W, its left edge just on the region's left edge.
        // Any further right would uncover the region, so the anchor of 5 in the next row is held
        // at the same place.
        QTest::newRow("right edge") << 1.0 << 0.5;
        QTest::newRow("beyond") << 5.0 << 0.5;
        // The mirror case: centred at 0 the plane ends at W / 2, exactly the region's right edge.
        QTest::newRow("left edge") << 0.0 << 0.0;
    }

    void coverMovesOnlyWhileCovering()
    {
        QFETCH(double, anchorU);
        QFETCH(double, xInWidths);
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        const FramingSpec spec = specOf(FramingSpec::Fit::cover, 0.5, 0, 0.5, 1, 1, 0, anchorU, 0.5);
        const PlaneGeometry g = elementPlaneGeometry(contentOf(1920, 1080), std::nullopt, spec, std::nullopt, k1080);
        QVERIFY(std::fabs(*g.framing.planeHeight - plane.visibleHeight) < 1e-12);
        QVERIFY(std::fabs(g.x - xInWidths * plane.visibleWidth) < 1e-12);
    }

    void containStaysInsideItsRegion()
    {
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        // A phone-shaped picture in the right half, aimed at the region's far corner.
        const FramingSpec spec = specOf(FramingSpec::Fit::contain, 0.5, 0, 0.5, 1, 0.5, 0, 1, 1);
        const PlaneGeometry g = elementPlaneGeometry(std::nullopt, std::nullopt, spec, std::nullopt, k1080);
        const double h = *g.framing.planeHeight;
        QVERIFY(std::fabs(h - plane.visibleHeight * 0.5) < 1e-12); // the height limits
        // Without content or a frame the picture is taken as 9 : 19.5, the shape of an upright
        // phone.
        const double w = h * 9 / 19.5;
        // The aim point is the corner itself, but the centre is pulled back by half the picture's
        // size on each axis so that it stays inside the region. World y grows upwards, so the
        // bottom edge is 0.06 - visibleHeight / 2.
        QVERIFY(std::fabs(g.x - (plane.visibleWidth / 2 - w / 2)) < 1e-12);
        QVERIFY(std::fabs(g.y - (0.06 - plane.visibleHeight / 2 + h / 2)) < 1e-12);
    }

    void deviceFramesScaleTheirUprightModel()
    {
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        const FramingSpec spec = specOf(FramingSpec::Fit::contain, 0, 0, 1, 1, 0.85, 0.05);
        const PlaneGeometry g = elementPlaneGeometry(std::nullopt, phoneFrame(), spec, std::nullopt, k1080);
        // The margin is a fraction of the visible height on both axes, and it is taken off both
        // sides before coverage applies. Here the height limits: (0.326415 - 0.032642) * 0.85 /
        // 0.163081 is about 1.53, against about 5.88 for the width.
        const double m = plane.visibleHeight * 0.05;
        // Stood up by a quarter turn about x, the phone's depth becomes its height.
        const double scale = std::min((plane.visibleWidth - 2 * m) * 0.85 / 0.079115,
                                      (plane.visibleHeight - 2 * m) * 0.85 / 0.163081);
        QVERIFY(g.framing.wrapperScale);
        QVERIFY(std::fabs(*g.framing.wrapperScale - scale) < 1e-9);
        // A device is sized by its wrapper scale and a bare picture by its plane height; a solved
        // framing holds one or the other.
        QVERIFY(!g.framing.planeHeight);

        // A frame missing from the catalogue has no footprint to scale, so neither size is set,
        // yet a position is still given.
        FrameDescriptor unknown = phoneFrame();
        unknown.catalogID = QStringLiteral("no-such-frame");
        const FramingSpec corner = specOf(FramingSpec::Fit::contain, 0, 0, 1, 1, 1, 0, 0, 0);
        const PlaneGeometry none = elementPlaneGeometry(std::nullopt, unknown, corner, std::nullopt, k1080);
        QVERIFY(!none.framing.wrapperScale && !none.framing.planeHeight);
        // No size: the centre is the aim point itself (top left of the frame).
        QVERIFY(std::fabs(none.x + plane.visibleWidth / 2) < 1e-12);
        QVERIFY(std::fabs(none.y - (0.06 + plane.visibleHeight / 2)) < 1e-12);
    }

    // Angles are in radians. A quarter turn about x swaps height and depth, one about z swaps
    // width and height, and signs are dropped, so negative sizes still give a positive footprint.
    void uprightFootprintTurnsTheSizeVector()
    {
        const Footprint quarterX = uprightFootprint({1, 2, 3, std::numbers::pi / 2, 0, 0});
        QVERIFY(std::fabs(quarterX.w - 1) < 1e-12 && std::fabs(quarterX.h - 3) < 1e-12);
        const Footprint quarterZ = uprightFootprint({1, 2, 3, 0, 0, std::numbers::pi / 2});
        QVERIFY(std::fabs(quarterZ.w - 2) < 1e-12 && std::fabs(quarterZ.h - 1) < 1e-12);
        const Footprint none = uprightFootprint({-1, -2, 3, 0, 0, 0});
        QCOMPARE(none.w, 1.0);
        QCOMPARE(none.h, 2.0);
    }

    void defaultFraming()
    {
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, k1080);
        // A phone-shaped picture is limited by the height, a wide one by the width.
        const FramingState phone = defaultElementPlaneGeometry(std::nullopt, std::nullopt, std::nullopt, k1080);
        QVERIFY(std::fabs(*phone.planeHeight - plane.visibleHeight * 0.85) < 1e-12);
        const FramingState wide = defaultElementPlaneGeometry(contentOf(4000, 1000), std::nullopt, std::nullopt, k1080);
        // At aspect 4, 85% of the visible width allows a height of 0.580294 * 0.85 / 4 = 0.1233,
        // well under the 0.2775 that 85% of the height would allow.
        QVERIFY(std::fabs(*wide.planeHeight - plane.visibleWidth * 0.85 / 4) < 1e-12);
        QVERIFY(!wide.spec && !wide.wrapperScale);
        const FramingState device = defaultElementPlaneGeometry(std::nullopt, phoneFrame(), std::nullopt, k1080);
        // Default framing takes no margin off, so this scale, about 1.70, is larger than the one a
        // spec with a margin of 0.05 gives.
        QVERIFY(std::fabs(*device.wrapperScale - plane.visibleHeight * 0.85 / 0.163081) < 1e-9);
    }

    void textColumnWidth_data()
    {
        QTest::addColumn<FramingSpec>("spec");
        QTest::addColumn<double>("width");
        // The media starts at 0.3 of the width, leaving a band of 1920 * 0.3 = 576 pixels on its
        // left; the column is somewhat narrower than the band, at 532.8.
        QTest::newRow("side band of 0.3") << specOf(FramingSpec::Fit::contain, 0.3, 0, 0.7, 1, 1, 0) << 532.8;
        QTest::newRow("band above") << specOf(FramingSpec::Fit::contain, 0, 0.4, 1, 0.6, 1, 0) << 1728.0;
        // Covering media leaves no free band beside it, so the region is ignored and the column
        // takes 90% of the frame: 1920 * 0.9 = 1728.
        QTest::newRow("cover") << specOf(FramingSpec::Fit::cover, 0.3, 0, 0.7, 1, 1, 0) << 1728.0;
        QTest::newRow("no band") << specOf(FramingSpec::Fit::contain, 0, 0, 1, 1, 1, 0) << 1728.0;
        // The band is just 1920 * 0.05 = 96 pixels wide, so the column is raised to its minimum of
        // a tenth of the frame, 192.
        QTest::newRow("thin side band") << specOf(FramingSpec::Fit::contain, 0, 0, 0.95, 1, 1, 0) << 192.0;
    }

    void textColumnWidth()
    {
        QFETCH(FramingSpec, spec);
        QFETCH(double, width);
        QVERIFY2(std::fabs(textMaxWidth(spec, k1080) - width) < 1e-9, qPrintable(QString::number(textMaxWidth(spec, k1080))));
    }

    // With media alone in the scene, recentring solves the "centered" preset afresh and returns
    // true if it changed something. A second call must return false.
    void recenteringAfterTheLastText()
    {
        QList<SceneElement> elements{mediaOn(QStringLiteral("right-panel"))};
        QVERIFY(recenterMedia(elements, std::nullopt, k1080));
        const FramingSpec centered = PlacementPreset::preset(QStringLiteral("centered"))->spec;
        const PlaneGeometry expected =
            elementPlaneGeometry(elements[0].content, std::nullopt, centered, std::nullopt, k1080);
        QCOMPARE(elements[0].framing, expected.framing);
        QCOMPARE(elements[0].x, expected.x);
        QCOMPARE(elements[0].y, expected.y);
        // The animated defaults have to agree with x and y, and the preset's tilt arrives as the
        // default of rotation.y.
        QCOMPARE(animatedDefault(elements[0], u"position.x"), expected.x);
        QCOMPARE(animatedDefault(elements[0], u"position.y"), expected.y);
        QCOMPARE(animatedDefault(elements[0], u"rotation.y"), centered.tiltY);
        // Already centred: nothing to do.
        QVERIFY(!recenterMedia(elements, std::nullopt, k1080));

        // A logo beside the media is enough to stop recentring; the call must then leave the whole
        // list as it was, not just report false.
        SceneElement logo;
        logo.kind = SceneElement::Kind::logo;
        QList<SceneElement> withLogo{mediaOn(QStringLiteral("right-panel")), logo};
        const QList<SceneElement> before = withLogo;
        QVERIFY(!recenterMedia(withLogo, std::nullopt, k1080));
        QCOMPARE(withLogo, before);
    }
};

KINORA_TEST_GUILESS_MAIN(WorldPlaneTest)
#include "tst_world_plane.moc"
