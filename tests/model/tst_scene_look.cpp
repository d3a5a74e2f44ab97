/*
 * Checks the parts that give a scene its look and sound: lighting, camera, effects, backgrounds,
 * music, and the zoom and callout segments. Most tests parse a small JSON fixture, decode it into
 * a value type, then change or remove a key to find out which input is refused and which falls
 * back to a default. Others test computed results: the music volume over time, the random wave
 * settings of a moving background, and the finite numbers written in place of NaN and infinity.
 * Fixtures are constant and each test builds its own values, so the order of the tests does not
 * matter.
 */
#include "model/MusicTrack.h"
#include "model/SceneLook.h"
#include "model/Segments.h"

#include <QtTest>
#include "support/TestMain.h"
#include "support/NonFinite.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace kinora;

namespace {

using kinora::testing::kNaN;
using kinora::testing::kInf;

// Text that does not parse gives an empty object, not an error, so a typo in a fixture shows up as
// missing keys. Tests that expect a refusal would then pass for the wrong reason.
QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Holds the same values as a default LightingConfig, which the lighting test compares it with; a
// changed default has to be changed here too.
const QByteArray kLighting = R"({"exposure":1.2,"ambientIntensity":1,"ambientColor":"#404060","keyLightIntensity":3,
    "keyLightX":5,"keyLightY":5,"keyLightZ":5,"fillLightIntensity":1.5,"fillLightX":-3,"fillLightY":3,"fillLightZ":-3})";

const QByteArray kCallout = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","start":1,"end":3,"u0":0.1,"v0":0.2,
    "u1":0.6,"v1":0.7,"style":"trace","zoom":1.4,"dim":0.5,"glow":0.3,"cornerRadius":12})";

// Leaves sourceStart at its default. The length of 10 set here has no part in envelope(), which
// passes each row's duration to volumeAt() itself.
MusicTrack track(double volume, double fadeIn, double fadeOut)
{
    MusicTrack music;
    music.assetFilename = QStringLiteral("song.m4a");
    music.originalName = QStringLiteral("Song");
    music.sourceDuration = 120;
    music.duration = 10;
    music.volume = volume;
    music.fadeIn = fadeIn;
    music.fadeOut = fadeOut;
    return music;
}

} // namespace

class SceneLookTest : public QObject
{
    Q_OBJECT

private slots:
    void lightingDefaultsAndRequiredKeys();
    void cameraRoundTrip();
    void effectConfig();
    void effectDefaults();
    void backgroundImage();
    void payload();
    void randomWaves();
    void randomWavesBounds();

    void musicDefaults();
    void musicRoundTripAndFailures();
    void envelope_data();
    void envelope();

    void zoomSegments();
    void calloutStyleIsLenient();
    void calloutMissingKeys_data();
    void calloutMissingKeys();

    void nonFiniteValuesNeverWritten();
};

void SceneLookTest::lightingDefaultsAndRequiredKeys()
{
    const auto decoded = json::fromJson<LightingConfig>(objectOf(kLighting));
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, LightingConfig{});
    const QJsonObject full = objectOf(kLighting);
    // Each key is removed alone from a complete object, so a failure can come from that key only.
    // The defaults compared above are thus never used to fill a gap in the JSON.
    for (const QString &key : full.keys()) {
        QJsonObject partial = full;
        partial.remove(key);
        QVERIFY2(!json::fromJson<LightingConfig>(partial).ok(), qPrintable(key));
    }
}

void SceneLookTest::cameraRoundTrip()
{
    const CameraConfig camera{35, 0, 1.5, 4, 0, 0.2, -0.1};
    const QJsonObject object = json::toJsonObject(camera);
    QCOMPARE(object.size(), 7);
    QCOMPARE(*json::fromJson<CameraConfig>(object), camera);
    QJsonObject partial = object;
    partial.remove(QStringLiteral("lookAtZ"));
    QVERIFY(!json::fromJson<CameraConfig>(partial).ok());
}

void SceneLookTest::effectConfig()
{
    const QByteArray noParameters = R"({"enabled":true})";
    const QByteArray emptyParameters = R"({"enabled":true,"parameters":{}})";
    const QByteArray numberEnabled = R"({"enabled":1,"parameters":{}})";
    const QByteArray stringParameter = R"({"enabled":true,"parameters":{"a":"1"}})";
    // The parameters key is required even when there is nothing to put in it: an empty object
    // decodes, a missing one does not.
    QVERIFY(!json::fromJson<EffectConfig>(objectOf(noParameters)).ok());
    const auto empty = json::fromJson<EffectConfig>(objectOf(emptyParameters));
    QVERIFY(empty.ok());
    QVERIFY(empty->enabled && empty->parameters.isEmpty());
    QVERIFY(!json::fromJson<EffectConfig>(objectOf(numberEnabled)).ok());
    QVERIFY(!json::fromJson<EffectConfig>(objectOf(stringParameter)).ok());

    // A scene's effects are a map from name to effect.
    const QMap<QString, EffectConfig> &defaults = EffectConfig::defaults();
    const auto back = json::fromJson<QMap<QString, EffectConfig>>(json::toJson(defaults));
    QVERIFY(back.ok());
    QCOMPARE(*back, defaults);
}

void SceneLookTest::effectDefaults()
{
    const QMap<QString, EffectConfig> &defaults = EffectConfig::defaults();
    // QMap sorts its keys, so the expected names have to be in alphabetical order.
    QCOMPARE(defaults.keys(), (QStringList{"anamorphic", "bloom", "dof", "gtao", "motionBlur", "smaa"}));
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        QCOMPARE(it->enabled, it.key() == u"smaa");
    QVERIFY(defaults[QStringLiteral("smaa")].parameters.isEmpty());
    QCOMPARE(defaults[QStringLiteral("motionBlur")].parameters[QStringLiteral("velocityClamp")], 0.025);
    QCOMPARE(defaults[QStringLiteral("dof")].parameters[QStringLiteral("bokehScale")], 4.0);
    QCOMPARE(defaults[QStringLiteral("anamorphic")].parameters.size(), 3);
}

void SceneLookTest::backgroundImage()
{
    const QByteArray minimalText = R"({"src":"plinkwave-asset://a.png","fit":"stretch"})";
    const QByteArray badFit = R"({"src":"a","fit":"fill"})";
    const QByteArray noFit = R"({"src":"a"})";
    const auto minimal = json::fromJson<SceneBackgroundImage>(objectOf(minimalText));
    QVERIFY(minimal.ok());
    QCOMPARE(minimal->fit, SceneBackgroundImage::Fit::stretch);
    QVERIFY(!json::toJsonObject(*minimal).contains(QStringLiteral("opacity")));
    QVERIFY(!json::fromJson<SceneBackgroundImage>(objectOf(badFit)).ok());
    QVERIFY(!json::fromJson<SceneBackgroundImage>(objectOf(noFit)).ok());

    const SceneBackgroundImage full{QStringLiteral("plinkwave-asset://a.png"), QStringLiteral("a.png"), 1920, 1080,
                                    SceneBackgroundImage::Fit::contain, 0.75};
    const QJsonObject object = json::toJsonObject(full);
    QCOMPARE(object.size(), 6);
    QCOMPARE(*json::fromJson<SceneBackgroundImage>(object), full);
}

// The payload is built from up to three optional parts: a colour, an image and a moving gradient.
// With none of them make() returns nothing, so callers must check the result before using it.
void SceneLookTest::payload()
{
    using Payload = SceneBackgroundImage::Payload;
    QVERIFY(!Payload::make(std::nullopt, std::nullopt, std::nullopt));

    const std::optional<Payload> colourOnly = Payload::make(QStringLiteral("#F9D54B"), std::nullopt, std::nullopt);
    QVERIFY(colourOnly);
    const QByteArray colourText = R"({"color":"#F9D54B"})";
    QCOMPARE(json::compactText(json::toJson(*colourOnly)), colourText);

    const SceneBackgroundImage image{QStringLiteral("plinkwave-asset://a.png"), QStringLiteral("a.png"), 640,
                                     std::nullopt, SceneBackgroundImage::Fit::cover, std::nullopt};
    const SceneBackgroundDynamic gradient{QStringLiteral("#112233"), 0.1, 0.5, 1.2, 0.3, 4, 5};
    const std::optional<Payload> both = Payload::make(QStringLiteral("#000000"), image, gradient);
    QVERIFY(both);
    // An image takes precedence over the gradient: both were passed in, yet no "dynamic" key is
    // written. The missing height and opacity leave no key either, and the file name is not
    // carried over. QJsonObject keeps its keys sorted, which makes the exact text predictable.
    const QByteArray bothText = R"({"color":"#000000","fit":"cover","image":"plinkwave-asset://a.png","imageW":640})";
    QCOMPARE(json::compactText(json::toJson(*both)), bothText);

    const std::optional<Payload> dynamic = Payload::make(std::nullopt, std::nullopt, gradient);
    QVERIFY(dynamic && dynamic->dynamic);
    const QJsonObject dynamicObject = json::toJsonObject(*dynamic)[u"dynamic"].toObject();
    QCOMPARE(dynamicObject.keys(),
             (QStringList{"color2", "noise", "phaseX", "phaseY", "speed", "waveAngle", "waveScale"}));
    QCOMPARE(dynamicObject[u"phaseY"].toDouble(), 5.0);
    const auto back = json::fromJson<Payload>(json::toJson(*dynamic));
    QVERIFY(back.ok());
    QCOMPARE(*back, *dynamic);
    // Although "dynamic" may be absent, once present it must be complete. With just color2 the
    // whole payload is refused, and the part is not silently dropped.
    const QJsonObject partialDynamic{{"dynamic", QJsonObject{{"color2", "#000000"}}}};
    QVERIFY(!json::fromJson<Payload>(partialDynamic).ok());
}

void SceneLookTest::randomWaves()
{
    const SceneBackgroundDynamic base{QStringLiteral("#112233"), 0.1, 0.5, 1.0, 0.0, 0.0, 0.0};
    // Repeated because each draw is random; one pass could miss a value outside its range.
    for (int i = 0; i < 200; ++i) {
        const SceneBackgroundDynamic next = base.withRandomWaves();
        QCOMPARE(next.color2, base.color2);
        QCOMPARE(next.noise, base.noise);
        QCOMPARE(next.speed, base.speed);
        QVERIFY(next.waveScale >= 0.6 && next.waveScale <= 1.8);
        QVERIFY(next.waveAngle >= 0 && next.waveAngle < 2 * std::numbers::pi);
        QVERIFY(next.wavePhaseX >= 0 && next.wavePhaseX < 64);
        QVERIFY(next.wavePhaseY >= 0 && next.wavePhaseY < 64);
    }
}

void SceneLookTest::randomWavesBounds()
{
    // A source that always gives its largest value reaches 1.8 exactly; the half-open draws
    // stay below their bounds even so.
    int calls = 0;
    // Stands in for the random source, which is asked for a whole number below bound. From the
    // ninth call on it returns 0, so code that draws again after reaching a limit can still finish
    // and does not loop for ever.
    const auto highest = [&calls](quint64 bound) {
        ++calls;
        return calls > 8 ? quint64(0) : bound - 1;
    };
    const SceneBackgroundDynamic next = SceneBackgroundDynamic{}.withRandomWaves(highest);
    // The scale range includes both ends, 0.6 and 1.8, while the angle and phases must stay
    // strictly below their upper limits.
    QCOMPARE(next.waveScale, 1.8);
    QVERIFY(next.waveAngle < 2 * std::numbers::pi);
    QVERIFY(next.wavePhaseX < 64);
    QVERIFY(next.wavePhaseY < 64);
    const SceneBackgroundDynamic lowest = SceneBackgroundDynamic{}.withRandomWaves([](quint64) { return quint64(0); });
    QCOMPARE(lowest.waveScale, 0.6);
    QCOMPARE(lowest.waveAngle, 0.0);
}

void SceneLookTest::musicDefaults()
{
    const QByteArray text = R"({"assetFilename":"a.m4a","originalName":"A","sourceDuration":30,"duration":12})";
    const auto music = json::fromJson<MusicTrack>(objectOf(text));
    QVERIFY(music.ok());
    QCOMPARE(music->sourceStart, 0.0);
    QCOMPARE(music->volume, 1.0);
    QCOMPARE(music->fadeIn, 0.0);
    QCOMPARE(music->fadeOut, 0.0);
    // All eight keys are written, including the four that were missing from the input and took
    // their defaults.
    QCOMPARE(json::toJsonObject(*music).size(), 8);
}

void SceneLookTest::musicRoundTripAndFailures()
{
    MusicTrack music = track(0.8, 1.5, 2);
    music.sourceStart = 3.25;
    QCOMPARE(*json::fromJson<MusicTrack>(json::toJson(music)), music);
    QJsonObject object = json::toJsonObject(music);
    // A default covers a missing volume, not one of the wrong type, so a string here is an error.
    object.insert(QStringLiteral("volume"), QStringLiteral("loud"));
    QVERIFY(!json::fromJson<MusicTrack>(object).ok());
    object = json::toJsonObject(music);
    object.remove(QStringLiteral("duration"));
    QVERIFY(!json::fromJson<MusicTrack>(object).ok());
}

// The expected values follow from volume, limited to 0..1, times t / fadeIn and (duration - t) /
// fadeOut, each capped at 1. With fades of 2 and 4 over 10 seconds, t = 1 gives 1 / 2 and t = 8
// gives 2 / 4. Outside the span from 0 up to, but not including, duration the result is 0.
void SceneLookTest::envelope_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("fadeIn");
    QTest::addColumn<double>("fadeOut");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");
    QTest::newRow("flat start") << 0.8 << 0.0 << 0.0 << 10.0 << 0.0 << 0.8;
    QTest::newRow("flat end") << 0.8 << 0.0 << 0.0 << 10.0 << 9.999 << 0.8;
    QTest::newRow("at duration") << 0.8 << 0.0 << 0.0 << 10.0 << 10.0 << 0.0;
    QTest::newRow("before start") << 0.8 << 0.0 << 0.0 << 10.0 << -0.1 << 0.0;
    QTest::newRow("fade in") << 1.0 << 2.0 << 4.0 << 10.0 << 1.0 << 0.5;
    QTest::newRow("middle") << 1.0 << 2.0 << 4.0 << 10.0 << 5.0 << 1.0;
    QTest::newRow("fade out") << 1.0 << 2.0 << 4.0 << 10.0 << 8.0 << 0.5;
    QTest::newRow("fade out tail") << 1.0 << 2.0 << 4.0 << 10.0 << 9.9 << 0.1 / 4;
    // The volume is limited before the fade is applied: 1.5 becomes 1 and then 0.5. Limiting
    // afterwards would give 0.75.
    QTest::newRow("loud clamps") << 1.5 << 2.0 << 4.0 << 10.0 << 1.0 << 0.5;
    QTest::newRow("negative volume") << -1.0 << 0.0 << 0.0 << 10.0 << 5.0 << 0.0;
    // Where the fades overlap they multiply: at t = 5 both are 5 / 6, which gives 25 / 36 and not
    // the smaller of the two.
    QTest::newRow("overlapping fades") << 1.0 << 6.0 << 6.0 << 10.0 << 5.0 << 25.0 / 36.0;
    QTest::newRow("zero duration") << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("nan time") << 1.0 << 0.0 << 0.0 << 10.0 << kNaN << 0.0;
    QTest::newRow("nan duration") << 1.0 << 0.0 << 0.0 << kNaN << 1.0 << 0.0;
    QTest::newRow("nan volume") << kNaN << 0.0 << 0.0 << 10.0 << 1.0 << 0.0;
    QTest::newRow("nan fade ignored") << 1.0 << kNaN << kNaN << 10.0 << 1.0 << 1.0;
    // The time left is infinite too, so the fade out never begins and the volume stays at 1.
    QTest::newRow("infinite duration") << 1.0 << 0.0 << 2.0 << kInf << 1.0 << 1.0;
}

void SceneLookTest::envelope()
{
    QFETCH(double, volume);
    QFETCH(double, fadeIn);
    QFETCH(double, fadeOut);
    QFETCH(double, duration);
    QFETCH(double, t);
    QFETCH(double, expected);
    const double value = track(volume, fadeIn, fadeOut).volumeAt(t, duration);
    // The tolerance absorbs rounding such as 10 - 9.9 not being exactly 0.1. A NaN result fails as
    // well, since comparing it with anything is false.
    QVERIFY2(std::abs(value - expected) < 1e-12, qPrintable(QString::number(value)));
}

void SceneLookTest::zoomSegments()
{
    const QByteArray minimal = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","start":0.5,"end":2,"level":2})";
    const auto zoom = json::fromJsonText<ZoomSegment>(minimal);
    QVERIFY(zoom.ok());
    QVERIFY(!zoom->autoTarget && !zoom->targetU && !zoom->targetV);
    QCOMPARE(json::toJsonObject(*zoom), objectOf(minimal));

    ZoomSegment aimed = *zoom;
    // An explicit false differs from an absent value, so it must survive the round trip as a set
    // optional.
    aimed.autoTarget = false;
    aimed.targetU = 0.25;
    aimed.targetV = 0.75;
    QCOMPARE(*json::fromJson<ZoomSegment>(json::toJson(aimed)), aimed);
    ZoomSegment other = aimed;
    other.targetV = 0.7;
    QVERIFY(aimed != other);

    QJsonObject bad = objectOf(minimal);
    bad.insert(QStringLiteral("id"), QStringLiteral("nope"));
    QVERIFY(!json::fromJson<ZoomSegment>(bad).ok());
    bad = objectOf(minimal);
    bad.remove(QStringLiteral("level"));
    QVERIFY(!json::fromJson<ZoomSegment>(bad).ok());
}

// An unknown style name is read as trace, so one odd string does not lose the whole segment. The
// original name is not kept: writing the segment again gives "trace". A style that is not a string
// is still refused.
void SceneLookTest::calloutStyleIsLenient()
{
    QJsonObject object = objectOf(kCallout);
    object.insert(QStringLiteral("style"), QStringLiteral("glowing"));
    const auto odd = json::fromJson<CalloutSegment>(object);
    QVERIFY(odd.ok());
    QCOMPARE(odd->style, CalloutStyle::trace);
    QCOMPARE(json::toJsonObject(*odd)[u"style"].toString(), QStringLiteral("trace"));
    QCOMPARE(*odd, *json::fromJson<CalloutSegment>(objectOf(kCallout)));
    QCOMPARE(json::toJsonObject(*odd).size(), 12);

    object.insert(QStringLiteral("style"), 3);
    QVERIFY(!json::fromJson<CalloutSegment>(object).ok());
    QCOMPARE(json::enumFromRaw<CalloutStyle>(u"trace"), std::optional<CalloutStyle>(CalloutStyle::trace));
    // The general enum lookup stays strict and returns nothing for an unknown name; the fallback
    // belongs to decoding a callout.
    QVERIFY(!json::enumFromRaw<CalloutStyle>(u"glowing"));
}

void SceneLookTest::calloutMissingKeys_data()
{
    QTest::addColumn<QString>("key");
    // Rows come from the fixture's own keys, so a key added there is tested without further work.
    // They include style, which may be unknown but not missing.
    for (const QString &key : objectOf(kCallout).keys())
        QTest::newRow(qPrintable(key)) << key;
}

void SceneLookTest::calloutMissingKeys()
{
    QFETCH(QString, key);
    QJsonObject object = objectOf(kCallout);
    object.remove(key);
    QVERIFY(!json::fromJson<CalloutSegment>(object).ok());
}

void SceneLookTest::nonFiniteValuesNeverWritten()
{
    MusicTrack music = track(kNaN, kInf, 1);
    music.duration = kNaN;
    const QJsonObject object = json::toJsonObject(music);
    // NaN becomes the field's default where it has one, as volume does with 1, and otherwise 0, as
    // for duration. Positive infinity becomes the largest finite double.
    QCOMPARE(object[u"volume"].toDouble(), 1.0); // named default
    QCOMPARE(object[u"duration"].toDouble(), 0.0);
    QCOMPARE(object[u"fadeIn"].toDouble(), std::numeric_limits<double>::max());
    const QByteArray text = QJsonDocument(object).toJson();
    QVERIFY(!text.contains("null"));
    QVERIFY(json::fromJsonText<MusicTrack>(text).ok());

    // The first value is fov and the third is y, so NaN must come out as 0 and negative infinity
    // as the lowest finite double.
    CameraConfig camera{kNaN, kInf, -kInf, 0, 0, 0, 0};
    const QJsonObject cameraObject = json::toJsonObject(camera);
    QCOMPARE(cameraObject[u"fov"].toDouble(), 0.0);
    QCOMPARE(cameraObject[u"y"].toDouble(), std::numeric_limits<double>::lowest());
    QVERIFY(json::fromJsonText<CameraConfig>(QJsonDocument(cameraObject).toJson()).ok());
}

KINORA_TEST_GUILESS_MAIN(SceneLookTest)
#include "tst_scene_look.moc"
