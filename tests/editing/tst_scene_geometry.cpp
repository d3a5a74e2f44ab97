// Scene geometry queries: the hero and its extent on the plane, cursor-follow support, media
// plane sizes, zoom segments in play order, animated defaults, cursor samples from a
// recording's track file, the cursor between samples and camera preset tracks.
#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

#include <cmath>
#include <limits>

using namespace kinora;
using namespace kinora::editing;

namespace {

// Runs the scene geometry queries on small hand-built elements and compares the results with
// values worked out by hand. The builders in the anonymous namespace supply elements, zoom
// segments, animated properties and cursor files; each test then changes only the field that
// decides its case. Slots ending in _data fill a table, and the slot of the same name runs once
// per row. The tests share no state, so they can run in any order. Cursor tracks go through real
// JSON bytes and a lookup function, so that parsing is tested along with the query.
SceneElement media(const QString &key, bool withCursor = false)
{
    SceneElement element;
    element.kind = SceneElement::Kind::media;
    element.key = key;
    ScreenContent content;
    if (withCursor)
        content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
    // Content is set even without a cursor, because sized() and some tests write through
    // element.content-> with no check.
    element.content = content;
    return element;
}

// Works on its own copy, so the caller's element stays as it was. The element must already have
// content, as those from media() do. Any earlier framing is replaced; passing nullopt for
// planeHeight leaves a framing that has no plane height, which the device cases need.
SceneElement sized(SceneElement element, int w, int h, std::optional<double> planeHeight)
{
    element.content->width = w;
    element.content->height = h;
    FramingState framing;
    framing.planeHeight = planeHeight;
    element.framing = framing;
    return element;
}

FrameDescriptor device(const QString &catalogID)
{
    FrameDescriptor frame;
    frame.style = FrameDescriptor::Style::device;
    frame.catalogID = catalogID;
    return frame;
}

// Each call creates a new id, so the tests compare results with the segments they passed in rather
// than with rebuilt ones. The three trailing optionals stay unset.
ZoomSegment geometryZoom(double start, double end, double level = 2)
{
    return ZoomSegment{QUuid::createUuid(), start, end, level, std::nullopt, std::nullopt, std::nullopt};
}

// Only the name, the default value and the keyframes matter to the queries here; the id is new on
// each call, so two properties may share a name and still be distinct entries.
AnimatedProperty geometryAnimated(const QString &name, double value, QList<Keyframe> keyframes = {})
{
    return AnimatedProperty{QUuid::createUuid(), name, value, std::move(keyframes)};
}

Keyframe geometryKey(double time, double value)
{
    return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("none")};
}

bool geometryNear(double a, double b, double tolerance = 1e-7)
{
    return std::fabs(a - b) < tolerance;
}

QByteArray trackFile(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The three arrays are stored as given, with no check that their lengths agree, so that
// cursorSamples() can also build tracks that must be refused.
QJsonObject track(const QJsonArray &t, const QJsonArray &x, const QJsonArray &y)
{
    return QJsonObject{{QStringLiteral("t"), t}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

} // namespace

class SceneGeometryTest : public QObject
{
    Q_OBJECT
private slots:
    // Text is never the hero. A media element with a cursor recording wins over an earlier one
    // without, and within the same rank the first in the list wins.
    void heroChoice()
    {
        SceneElement text;
        text.kind = SceneElement::Kind::text;
        QCOMPARE(heroIndex({text}), std::nullopt);
        QCOMPARE(heroIndex({text, media(QStringLiteral("a"))}), 1);
        // The second element is chosen although the first is media too, because only the second
        // has a cursor source.
        QCOMPARE(heroIndex({media(QStringLiteral("a")), media(QStringLiteral("b"), true)}), 1);
        QCOMPARE(heroIndex({media(QStringLiteral("a"), true), media(QStringLiteral("b"), true)}), 0);
    }

    // Expected values are half extents, so they are half of what mediaPlaneSize() gives for the
    // same input.
    void heroExtent_data()
    {
        QTest::addColumn<SceneElement>("hero");
        QTest::addColumn<double>("halfW");
        QTest::addColumn<double>("halfH");
        // Width follows the pixel aspect: 0.25 * 1920 / 1080 = 0.4444444, half of which is
        // 0.2222222; the half height is 0.25 / 2 = 0.125.
        QTest::newRow("flat recording") << sized(media(QStringLiteral("a")), 1920, 1080, 0.25) << 0.2222222 << 0.125;
        // A pixel size of zero cannot give an aspect, so 6:13 is used: 0.25 * 6 / 13 / 2 =
        // 0.0576923.
        QTest::newRow("flat without pixel size") << sized(media(QStringLiteral("a")), 0, 0, 0.25) << 0.0576923 << 0.125;
        // Without framing the plane height falls back to 0.25, which gives the same extent as the
        // row above.
        QTest::newRow("no framing") << media(QStringLiteral("a")) << 0.0576923 << 0.125;
        // The square 1 x 1 content shows that a device frame takes its extent from the frame's
        // metrics and not from the pixels, since the expected extent is not square.
        SceneElement phone = sized(media(QStringLiteral("a")), 1, 1, std::nullopt);
        phone.frame = device(QStringLiteral("iphone-17-pro-max"));
        phone.framing->wrapperScale = 2;
        // With a wrapper scale of 2 the half extents equal the frame's full size at scale 1: 2 *
        // 0.079115 / 2 = 0.079115.
        QTest::newRow("phone") << phone << 0.079115 << 0.163081;
        // The copy differs from the phone only in its missing scale. That and an unknown frame
        // both give a zero extent rather than a fallback size.
        SceneElement noScale = phone;
        noScale.framing->wrapperScale.reset();
        QTest::newRow("phone without scale") << noScale << 0.0 << 0.0;
        SceneElement unknown = phone;
        unknown.frame = device(QStringLiteral("no-such-frame"));
        QTest::newRow("frame without metrics") << unknown << 0.0 << 0.0;
    }

    void heroExtent()
    {
        QFETCH(SceneElement, hero);
        QFETCH(double, halfW);
        QFETCH(double, halfH);
        const HeroPanGeometry g = heroPanGeometry({hero}, defaultCamera());
        // Both extents are checked together so that a failure prints the pair.
        QVERIFY2(geometryNear(g.halfW, halfW) && geometryNear(g.halfH, halfH),
                 qPrintable(QStringLiteral("%1 x %2").arg(g.halfW).arg(g.halfH)));
        QCOMPARE(g.hero, hero);
    }

    // Follows the centre through its sources in order: the camera when there is no hero, then the
    // hero's own x and y, then an animated default over x, and last zero when the hero has
    // neither.
    void heroCentreAndRegion()
    {
        // The values 0.3 and -0.2 differ from the hero positions used below, so a result shows
        // whether it came from the camera or the hero.
        const CameraConfig camera{40, 0, 0, 1, 0.3, -0.2, 0};
        const HeroPanGeometry none = heroPanGeometry({}, camera);
        QCOMPARE(none.planeX, 0.3);
        QCOMPARE(none.planeY, -0.2);
        QCOMPARE(none.halfW, 0.0);
        QVERIFY(!none.hero);
        // Without a framing spec the region is the whole frame with no margin.
        QCOMPARE(none.region, (HeroPanGeometry::Region{0, 0, 1, 1, 0}));

        SceneElement hero = sized(media(QStringLiteral("a")), 100, 100, 0.2);
        hero.x = 0.5;
        hero.y = 0.7;
        QCOMPARE(heroPanGeometry({hero}, camera).planeX, 0.5);
        // The animated default wins over x, and keyframes do not count.
        hero.animation = AnimationProps{{geometryAnimated(QStringLiteral("position.x"), 0.11, {geometryKey(0, 9), geometryKey(1, 8)})}};
        const HeroPanGeometry g = heroPanGeometry({hero}, camera);
        QCOMPARE(g.planeX, 0.11);
        // Only position.x is animated, so y still comes from the element: each axis is resolved on
        // its own.
        QCOMPARE(g.planeY, 0.7);
        hero.x.reset();
        hero.y.reset();
        // Once there is a hero, the camera no longer supplies the centre: a hero without y gives
        // 0, not the camera's -0.2.
        QCOMPARE(heroPanGeometry({hero}, camera).planeY, 0.0);

        // Five different values, so that two fields swapped on the way into the region would show.
        FramingSpec spec;
        spec.regionX = 0.5;
        spec.regionY = 0.1;
        spec.regionW = 0.4;
        spec.regionH = 0.8;
        spec.margin = 0.03;
        hero.framing->spec = spec;
        QCOMPARE(heroPanGeometry({hero}, camera).region, (HeroPanGeometry::Region{0.5, 0.1, 0.4, 0.8, 0.03}));
    }

    // Cursor-follow needs a media element that has a cursor source and does not sit in a device
    // frame.
    void cursorFollow()
    {
        QVERIFY(!supportsCursorFollow({media(QStringLiteral("image"))}));
        QVERIFY(supportsCursorFollow({media(QStringLiteral("take"), true)}));
        SceneElement flat = media(QStringLiteral("take"), true);
        // A default-constructed frame is not a device, so merely having a frame does not rule
        // cursor-follow out.
        flat.frame = FrameDescriptor{};
        QVERIFY(supportsCursorFollow({flat}));
        SceneElement onPhone = media(QStringLiteral("take"), true);
        onPhone.frame = device(QStringLiteral("iphone-17-pro-max"));
        // The two elements fail for different reasons, one for lack of a cursor and the other for
        // its device frame; the list as a whole has no candidate.
        QVERIFY(!supportsCursorFollow({media(QStringLiteral("image")), onPhone}));
    }

    // Flat media is sized by plane height and aspect, media in a device frame by wrapper scale and
    // the frame's metrics. The result is empty when the value that its branch needs is absent.
    void mediaPlaneSizes()
    {
        FramingState framing;
        framing.planeHeight = 0.25;
        ScreenContent content;
        content.width = 1920;
        content.height = 1080;
        const auto flat = mediaPlaneSize(framing, content, std::nullopt);
        // 0.25 * 16 / 9 = 0.4444444 wide. The height is compared exactly because it is passed
        // through unchanged.
        QVERIFY(flat && geometryNear(flat->width, 0.25 * 16 / 9) && flat->height == 0.25);
        const auto unsized = mediaPlaneSize(framing, std::nullopt, std::nullopt);
        QVERIFY(unsized && geometryNear(unsized->width, 0.25 * 6 / 13));

        FramingState scaled;
        scaled.wrapperScale = 3;
        const auto phone = mediaPlaneSize(scaled, std::nullopt, device(QStringLiteral("iphone-17-pro-max")));
        // The frame's size at scale 1 is multiplied by 3: 0.237345 x 0.489243.
        QVERIFY(phone && geometryNear(phone->width, 3 * 0.079115) && geometryNear(phone->height, 3 * 0.163081));
        QVERIFY(!mediaPlaneSize(scaled, std::nullopt, device(QStringLiteral("no-such-frame"))));
        // A scale is no use without a device frame, and in the next check a device frame is no use
        // without a scale. Neither case borrows a default.
        QVERIFY(!mediaPlaneSize(scaled, std::nullopt, std::nullopt));
        QVERIFY(!mediaPlaneSize(FramingState{}, std::nullopt, device(QStringLiteral("iphone-17-pro-max"))));
    }

    // The input is out of order and holds an empty segment (1 to 1) and one lying before the scene
    // (-1 to 0); both are dropped on either scene length.
    void zoomSegmentsInPlayOrder()
    {
        const QList<ZoomSegment> segments{geometryZoom(3, 4), geometryZoom(0.08, 0.5), geometryZoom(1, 1), geometryZoom(-1, 0), geometryZoom(0.08, 9, 3), geometryZoom(0.2, 0.3)};
        // With a duration of 0.05 the segments starting at 0.08 stay while the one at 0.2 goes, so
        // the cut-off for a start lies above the length of so short a scene.
        const QList<ZoomSegment> onShortScene = normalizedZoomSegments(segments, 0.05);
        QCOMPARE(onShortScene.size(), 2);
        QCOMPARE(onShortScene[0], segments[1]);
        QCOMPARE(onShortScene[1], segments[4]); // equal starts keep their order; past the end, unclipped
        const QList<ZoomSegment> onLongScene = normalizedZoomSegments(segments, 10);
        // Sorted by start: 0.08, 0.08, 0.2, 3. Overlaps are kept, as the segment from 0.08 to 9
        // covers the two that follow it.
        QCOMPARE(onLongScene, (QList<ZoomSegment>{segments[1], segments[4], segments[5], segments[0]}));
    }

    // Covers reading, writing and scaling an animated property by name, including what happens
    // when the name is absent or occurs twice.
    void animatedDefaults()
    {
        SceneElement element;
        QCOMPARE(animatedDefault(element, u"opacity"), std::nullopt);
        setAnimatedDefault(element, QStringLiteral("opacity"), 0.5);
        // The second call overwrites the entry that the first one created, so the list still has
        // one property.
        setAnimatedDefault(element, QStringLiteral("opacity"), 0.25);
        QCOMPARE(element.animation->properties.size(), 1);
        QCOMPARE(animatedDefault(element, u"opacity"), 0.25);

        // Two entries share the name, at indices 1 and 2 after opacity. Writing and scaling touch
        // only the first, and the second keeps its 7.
        element.animation->properties << geometryAnimated(QStringLiteral("scale"), 2, {geometryKey(0, 1), geometryKey(1, 4)})
                                      << geometryAnimated(QStringLiteral("scale"), 7);
        // Setting the default leaves the two keyframes in place.
        setAnimatedDefault(element, QStringLiteral("scale"), 3);
        QCOMPARE(element.animation->properties[1].keyframes.size(), 2);
        QCOMPARE(element.animation->properties[1].defaultValue, 3.0);
        QCOMPARE(element.animation->properties[2].defaultValue, 7.0);

        // Scaling multiplies the default and the keyframe values alike: 3 becomes 1.5 and the last
        // key goes from 4 to 2.
        scaleAnimatedProperty(element, u"scale", 0.5);
        QCOMPARE(element.animation->properties[1].defaultValue, 1.5);
        QCOMPARE(element.animation->properties[1].keyframes[1].value, 2.0);
        QCOMPARE(element.animation->properties[2].defaultValue, 7.0);
        const SceneElement before = element;
        // Scaling an absent name changes nothing, unlike setAnimatedDefault(), which adds the
        // property.
        scaleAnimatedProperty(element, u"missing", 0.5);
        QCOMPARE(element, before);
    }

    void cursorSamples()
    {
        QHash<QString, QByteArray> files;
        // Captures the map by reference, so a file inserted later is seen by the next load without
        // building a new lookup.
        const AssetLookup lookup = [&files](const QString &name) -> std::optional<QByteArray> {
            if (!files.contains(name))
                return std::nullopt;
            return files.value(name);
        };
        const SceneElement take = media(QStringLiteral("take"), true);
        QJsonObject object = track({0, 0.5, 1}, {0.1, 0.2, 0.3}, {0.9, 0.8, 0.7});
        // Clicks are out of order and mixed in form. A press is an entry with a time whose d is
        // true or 1; the entries with false, 0 or no time are left out, and the rest are sorted to
        // 0.2, 0.9.
        object.insert(QStringLiteral("clicks"),
                      QJsonArray{QJsonObject{{QStringLiteral("t"), 0.9}, {QStringLiteral("d"), true}},
                                 QJsonObject{{QStringLiteral("t"), 0.2}, {QStringLiteral("d"), 1}, {QStringLiteral("b"), 2}},
                                 QJsonObject{{QStringLiteral("t"), 0.4}, {QStringLiteral("d"), false}},
                                 QJsonObject{{QStringLiteral("d"), true}},
                                 QJsonObject{{QStringLiteral("t"), 0.6}, {QStringLiteral("d"), 0}}});
        files.insert(QStringLiteral("take.cursor.json"), trackFile(object));
        const auto samples = loadCursorSamples(take, lookup);
        QVERIFY(samples);
        QCOMPARE(samples->times, (QList<double>{0, 0.5, 1}));
        QCOMPARE(samples->ys, (QList<double>{0.9, 0.8, 0.7}));
        QCOMPARE(samples->presses, (QList<double>{0.2, 0.9}));

        // The clicks are optional: a track without them still loads, with an empty press list.
        files.insert(QStringLiteral("take.cursor.json"), trackFile(track({0, 1}, {0.1, 0.2}, {0.3, 0.4})));
        const auto noClicks = loadCursorSamples(take, lookup);
        QVERIFY(noClicks && noClicks->presses.isEmpty());

        // Replaces the file under the same name and reports whether the load was refused, so each
        // line below tests one malformed input.
        const auto unreadable = [&](const QByteArray &bytes) {
            files.insert(QStringLiteral("take.cursor.json"), bytes);
            return !loadCursorSamples(take, lookup);
        };
        // In turn: arrays of unequal length, no samples at all, a time that is not a number,
        // truncated JSON and a top level that is not an object.
        QVERIFY(unreadable(trackFile(track({0, 1, 2}, {0.1, 0.2}, {0.3, 0.4, 0.5}))));
        QVERIFY(unreadable(trackFile(track({}, {}, {}))));
        QVERIFY(unreadable(trackFile(track({0, QStringLiteral("x")}, {0.1, 0.2}, {0.3, 0.4}))));
        QVERIFY(unreadable("{\"t\": [0], \"x\": [0.1]"));
        QVERIFY(unreadable("[1, 2, 3]"));

        // Puts a readable file back, so that the refusals below come from the source or the lookup
        // and not from the bytes.
        files.insert(QStringLiteral("take.cursor.json"), trackFile(track({0}, {0.1}, {0.2})));
        SceneElement elsewhere = take;
        // The path ends in the name of a file that exists in the map, yet it is refused because it
        // lacks the asset scheme.
        elsewhere.content->cursorSrc = QStringLiteral("file:///tmp/take.cursor.json");
        QVERIFY(!loadCursorSamples(elsewhere, lookup));
        SceneElement missing = take;
        missing.content->cursorSrc = QStringLiteral("plinkwave-asset://other.cursor.json");
        QVERIFY(!loadCursorSamples(missing, lookup));
        QVERIFY(!loadCursorSamples(media(QStringLiteral("image")), lookup));
        QVERIFY(!loadCursorSamples(take, AssetLookup{}));
        // The unchanged element and lookup still load, which shows that each refusal above was
        // caused by its own change.
        QVERIFY(loadCursorSamples(take, lookup));
    }

    void cursorBetweenSamples_data()
    {
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        const QList<double> three{0, 1, 2};
        // Times outside the samples are held at the nearest end, not extrapolated.
        QTest::newRow("before") << three << -1.0 << 0.0 << 1.0;
        QTest::newRow("after") << three << 3.0 << 0.4 << 0.6;
        // Halfway between samples 1 and 2: x = 0.2 + 0.5 * 0.2 = 0.3 and y = 0.8 - 0.5 * 0.2 =
        // 0.7.
        QTest::newRow("between") << three << 1.5 << 0.3 << 0.7;
        QTest::newRow("on a sample") << three << 1.0 << 0.2 << 0.8;
        QTest::newRow("NaN time") << three << std::numeric_limits<double>::quiet_NaN() << 0.0 << 1.0;
        QTest::newRow("one sample") << QList<double>{5} << 9.0 << 0.0 << 1.0;
        // The query lies midway in a gap of 1e-7, where interpolation would give 0.1 and 0.9. The
        // earlier sample is returned instead, so no division by a tiny gap takes place.
        QTest::newRow("samples too close") << QList<double>{0, 1e-7, 2} << 0.5e-7 << 0.0 << 1.0;
        // With no samples the cursor rests in the middle.
        QTest::newRow("none") << QList<double>{} << 1.0 << 0.5 << 0.5;
    }

    void cursorBetweenSamples()
    {
        QFETCH(QList<double>, times);
        QFETCH(double, t);
        QFETCH(double, x);
        QFETCH(double, y);
        // Cuts the positions to the number of times, so the three lists stay equally long. A row
        // may therefore have at most three times.
        const QList<double> xs = QList<double>{0, 0.2, 0.4}.first(times.size());
        const QList<double> ys = QList<double>{1, 0.8, 0.6}.first(times.size());
        const CursorPoint p = cursorPosition(t, times, xs, ys);
        QVERIFY2(geometryNear(p.x, x, 1e-12) && geometryNear(p.y, y, 1e-12), qPrintable(QStringLiteral("%1, %2").arg(p.x).arg(p.y)));
    }

    // A missing or unknown preset gives no tracks; a known one gives its properties with keyframes
    // stretched over the duration.
    void cameraPresetTracks()
    {
        QVERIFY(!presetCameraProperties(std::nullopt, 5));
        QVERIFY(!presetCameraProperties(QStringLiteral("no-such-preset"), 5));
        const auto push = presetCameraProperties(QStringLiteral("push-drift"), 4);
        QVERIFY(push);
        QCOMPARE(push->size(), 2);
        QCOMPARE(push->at(0).name, QStringLiteral("distance"));
        QCOMPARE(push->at(0).defaultValue, 1.0);
        QCOMPARE(push->at(1).name, QStringLiteral("orbitY"));
        QCOMPARE(push->at(1).defaultValue, 0.0);
        const QList<Keyframe> &keys = push->at(0).keyframes;
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0].time, 0.0);
        QCOMPARE(keys[0].value, 1.0);
        // The last key falls on the duration passed in, here 4.
        QCOMPARE(keys[1].time, 4.0);
        QCOMPARE(keys[1].value, 0.9);
        QCOMPARE(keys[1].ease, QStringLiteral("power1.inOut"));
        QVERIFY(keys[0].id != keys[1].id);
        // A duration of 0 still puts the last key at 0.1, so the two keys do not fall on the same
        // time.
        QCOMPARE(presetCameraProperties(QStringLiteral("slow-push"), 0)->at(0).keyframes[1].time, 0.1);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file;
// without it the meta-object code would be missing at link time.
KINORA_TEST_GUILESS_MAIN(SceneGeometryTest)
#include "tst_scene_geometry.moc"
