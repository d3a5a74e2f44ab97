// The screen content of media elements in the real web engine: a recording's extracted frames
// come through the asset scheme and each frame shows at its time (read back by its colour
// code), a frame-time file and a time map choose the frame, the preview draws the exact frame
// once it arrives, and the recorded cursor is drawn at the track's position. The elements
// module is replaced by a stand-in with one flat screen per composition.
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PageAssembly.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 160;
constexpr int kFrameW = 64;
constexpr int kFrameH = 128;
constexpr auto kMedia = "pw-media-test";

// The colour code of frame i: far apart from each other and from white.
QColor frameColour(int i)
{
    static const QColor table[] = {{200, 0, 0}, {0, 160, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200},
                                   {200, 0, 200}, {100, 50, 0}, {0, 90, 120}, {120, 0, 60}, {60, 60, 60}};
    return table[i % 10];
}

QByteArray frameJpeg(int i)
{
    QImage image(kFrameW, kFrameH, QImage::Format_RGB32);
    image.fill(frameColour(i));
    return testkit::encoded(image, "JPG", 95);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The test's assets: three frame sets, a frame-time file, a cursor track and its image.
QHash<QString, QByteArray> makeAssets()
{
    QHash<QString, QByteArray> assets;
    for (int i = 0; i < 10; ++i)
        assets.insert(QStringLiteral("rec1_%1.jpg").arg(i + 1, 6, 10, QLatin1Char('0')), frameJpeg(i));
    for (int i = 0; i < 60; ++i)
        assets.insert(QStringLiteral("rec3_%1.jpg").arg(i + 1, 6, 10, QLatin1Char('0')), frameJpeg(i));
    for (int i = 0; i < 4; ++i)
        assets.insert(QStringLiteral("rec2_%1.jpg").arg(i + 1, 6, 10, QLatin1Char('0')), frameJpeg(i));
    assets.insert(QStringLiteral("rec2_times.json"), R"({"v": 1, "times": [0, 0.1, 0.5, 1.5]})");
    assets.insert(QStringLiteral("rec1.cursor.json"), R"({
        "v": 1, "rate": 120, "capW": 64, "capH": 128,
        "t": [0, 1, 2], "x": [0.25, 0.5, 0.75], "y": [0.25, 0.5, 0.75],
        "shapes": [{"t": 0, "id": "arrow"}],
        "clicks": [],
        "cursors": {"arrow": {"file": "arrow.png", "hx": 0, "hy": 0, "w": 8, "h": 8},
                    "gone": {"file": "missing.png", "hx": 0, "hy": 0, "w": 8, "h": 8}}})");
    QImage arrow(8, 8, QImage::Format_RGBA8888);
    arrow.fill(Qt::white);
    assets.insert(QStringLiteral("arrow.png"), testkit::encoded(arrow, "PNG", 95));
    return assets;
}

} // namespace

class PageScreenWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    // Every asset the page asked for, in the order the asks came.
    std::shared_ptr<QStringList> m_asked = std::make_shared<QStringList>();

    std::optional<QVariant> evalAwaited(const QString &script) { return testkit::evalAwaited(*m_engine, script, 20s); }

    QVariant eval(const QString &expression)
    {
        return evalAwaited(QStringLiteral("Promise.resolve(") + expression + QLatin1Char(')')).value_or(QVariant());
    }

    // Seeks the project and captures the composition, which draws its exact frame first.
    bool seekAndCapture(double t, const QString &id)
    {
        if (!eval(QStringLiteral("(window.__seekProject(%1), true)").arg(t)).toBool())
            return false;
        const auto answer = evalAwaited(QStringLiteral("window.__captureFrameBase64('%1', true).then(r => !!r)").arg(id));
        return answer && answer->toBool();
    }

    // A pixel of the controller's drawing canvas.
    QColor canvasPixel(const QString &id, int x, int y)
    {
        const QVariantList rgba = eval(QStringLiteral("Array.from(window.__pwCursorDevice('%1', '%2').ctx.getImageData(%3, %4, 1, 1).data)")
                                           .arg(id, QLatin1String(kMedia))
                                           .arg(x)
                                           .arg(y))
                                      .toList();
        if (rgba.size() != 4)
            return {};
        return QColor(rgba[0].toInt(), rgba[1].toInt(), rgba[2].toInt());
    }

    int lastIdx(const QString &id)
    {
        return eval(QStringLiteral("window.__pwCursorDevice('%1', '%2').lastIdx").arg(id, QLatin1String(kMedia))).toInt();
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kWidth, kHeight));
        const QHash<QString, QByteArray> assets = makeAssets();
        m_engine->assetSchemeHandler().setProvider([assets, asked = m_asked](const QString &name) -> std::optional<QByteArray> {
            asked->append(name);
            const auto it = findAssetIgnoringCase(assets, name);
            if (it == assets.constEnd())
                return std::nullopt;
            return it.value();
        });
        m_engine->assetSchemeHandler().setFrameCacheDir(m_temp.filePath(QStringLiteral("no-frames")));

        QList<ScenePtr> scenes;
        for (int i = 0; i < 2; ++i)
            scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        const QByteArray standIn = testkit::testData(QStringLiteral("standin_screen.js"));
        QVERIFY(!standIn.isEmpty());
        const QString contents = QStringLiteral(
            "window.__testScreenContent = {"
            " 'scene-0': {type: 'video', framesKey: 'rec1', frameCount: 10, extractFps: 10, width: %1, height: %2,"
            "   cursorSrc: 'plinkwave-asset://rec1.cursor.json', cursor: {visible: true, size: 1, smoothing: 0}},"
            " 'scene-1': {type: 'video', framesKey: 'rec2', frameCount: 4, extractFps: 1, width: %1, height: %2} };\n")
                                     .arg(kFrameW)
                                     .arg(kFrameH);
        const QString page = testkit::pageWithElementsStandIn(scenes, QSize(kWidth, kHeight), standIn, contents);

        const QString why =
            testkit::awaitLoad(*m_engine, [&](LoadCompletion done) { m_engine->loadPage(page, std::move(done)); }, 90000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("window.__pwElementsReady === true")).toBool(), 20000);
    }

    void cleanupTestCase() { m_engine.reset(); }

    void controllersAreInstalled()
    {
        QCOMPARE(eval(QStringLiteral("['scene-0', 'scene-1'].map(id => { const c = window.__pwCursorDevice(id, '%1');"
                                     " return c.mode + ':' + c.installed + ':' + c.canvas.width + 'x' + c.canvas.height; }).join(',')")
                          .arg(QLatin1String(kMedia)))
                     .toString(),
                 QStringLiteral("video:true:64x128,video:true:64x128"));
        QCOMPARE(eval(QStringLiteral("window.__pwCursorDevice('scene-0', 'nope') === null")).toBool(), true);
        QCOMPARE(eval(QStringLiteral("window.__setMediaCursor('scene-0', 'nope', null)")).toBool(), false);
        QCOMPARE(eval(QStringLiteral("window.__setMediaCornerRadius('scene-0', 'nope', 0.2)")).toBool(), false);
    }

    void framesPlayAtTheirTimes_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("frame");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("below a half step") << 0.24 << 2;
        QTest::newRow("at a half step") << 0.25 << 3;
        QTest::newRow("middle") << 0.71 << 7;
        QTest::newRow("beyond the last frame") << 1.99 << 9;
    }

    void framesPlayAtTheirTimes()
    {
        QFETCH(double, time);
        QFETCH(int, frame);
        QVERIFY(seekAndCapture(time, QStringLiteral("scene-0")));
        QCOMPARE(lastIdx(QStringLiteral("scene-0")), frame);
        const QColor drawn = canvasPixel(QStringLiteral("scene-0"), 4, 4);
        QVERIFY2(near(drawn, frameColour(frame), 8), qPrintable(describe(drawn)));
        // And the screen shows it: the capture's pixel near the screen's corner has the colour.
        const QVariantList rgba = eval(QStringLiteral(
            "window.__captureFrameBase64('scene-0', false).then(r => { const b = atob(r.data); const i = (4 * r.srcWidth + 4) * 4;"
            " return [b.charCodeAt(i), b.charCodeAt(i + 1), b.charCodeAt(i + 2)]; })")).toList();
        QCOMPARE(rgba.size(), 3);
        const QColor shown(rgba[0].toInt(), rgba[1].toInt(), rgba[2].toInt());
        QVERIFY2(near(shown, frameColour(frame), 12), qPrintable(describe(shown)));
    }

    void frameTimesFileChoosesTheFrame()
    {
        // rec2's times are 0, 0.1, 0.5, 1.5: uniform sampling at 1 a second would pick frame 1
        // at 0.6 s and frame 2 at 1.7 s.
        for (const auto &[local, frame] : {std::pair{0.3, 1}, std::pair{0.6, 2}, std::pair{1.49, 2}, std::pair{1.7, 3}}) {
            QVERIFY(seekAndCapture(2.0 + local, QStringLiteral("scene-1")));
            QCOMPARE(lastIdx(QStringLiteral("scene-1")), frame);
            QVERIFY(near(canvasPixel(QStringLiteral("scene-1"), 60, 120), frameColour(frame), 8));
        }
        QVERIFY(m_lines.filter(QStringLiteral("invalid times sidecar")).isEmpty());
    }

    void timeMapShiftsAndScalesMediaTime()
    {
        QCOMPARE(eval(QStringLiteral("(window.__setMediaTimeMap('scene-0', '%1', 0.5, 2), JSON.stringify(window.__mediaTimeMaps['scene-0|%1']))")
                          .arg(QLatin1String(kMedia)))
                     .toString(),
                 QStringLiteral("{\"o\":0.5,\"s\":2}"));
        QVERIFY(seekAndCapture(0.1, QStringLiteral("scene-0"))); // 0.1 × 2 + 0.5 = 0.7 s
        QCOMPARE(lastIdx(QStringLiteral("scene-0")), 7);
        // Only the offset changes: the next render redraws.
        eval(QStringLiteral("window.__setMediaTimeMap('scene-0', '%1', 0, 0)").arg(QLatin1String(kMedia)));
        QCOMPARE(lastIdx(QStringLiteral("scene-0")), -1);
        QCOMPARE(eval(QStringLiteral("window.__mediaTimeMaps['scene-0|%1'].s").arg(QLatin1String(kMedia))).toInt(), 1);
        QVERIFY(seekAndCapture(0.1, QStringLiteral("scene-0")));
        QCOMPARE(lastIdx(QStringLiteral("scene-0")), 1);
    }

    void previewDrawsTheExactFrameWhenItArrives()
    {
        // rec2 from an empty cache, at its start. Until its frame-time file arrives a render
        // prefetches one frame (1 a second), so frame 3 is not loaded before it is asked for.
        const QString c = QStringLiteral("window.__pwCursorDevice('scene-1', '%1')").arg(QLatin1String(kMedia));
        // Every timer the page sets from here on is noted until it has run (or was cleared):
        // the renders that follow the first frame come from such timers.
        QVERIFY(eval(QStringLiteral("(function () {"
                                    "  const set = window.setTimeout, clear = window.clearTimeout;"
                                    "  const waiting = window.__pwTimersWaiting = new Set();"
                                    "  window.__pwRestoreTimers = () => { window.setTimeout = set; window.clearTimeout = clear; };"
                                    "  window.setTimeout = function (f, ms, ...rest) {"
                                    "    const id = set.call(window, function () { waiting.delete(id);"
                                    "      return typeof f === 'function' ? f.apply(this, rest) : undefined; }, ms);"
                                    "    waiting.add(id); return id; };"
                                    "  window.clearTimeout = function (id) { waiting.delete(id); return clear.call(window, id); };"
                                    "  return true; })()"))
                    .toBool());
        QVERIFY(eval(QStringLiteral("(window.__seekProject(2), window.__setScreenContent('scene-1', '%1', "
                                    "window.__testScreenContent['scene-1']), true)")
                         .arg(QLatin1String(kMedia)))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-1")), 0, 60000);
        QVERIFY(eval(c + QStringLiteral(".timesPromise.then(() => true)")).toBool());
        // The renders that follow the first frame have been drawn.
        QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("window.__pwTimersWaiting.size === 0")).toBool(), 60000);
        QVERIFY(eval(QStringLiteral("(window.__pwRestoreTimers(), true)")).toBool());
        // Frame 1 at 0.1 s: its render prefetches the second after it, up to frame 2 (0.5 s).
        QVERIFY(eval(QStringLiteral("(window.__seekProject(2.1), window.__plinkwaveScenes['scene-1'].render(), true)")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-1")), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(eval(c + QStringLiteral(".frameCache.has(2)")).toBool(), 60000);
        QCOMPARE(eval(c + QStringLiteral(".frameCache.has(3)")).toBool(), false);
        // The render shows the nearest earlier frame at once and the exact one when it arrives.
        QCOMPARE(eval(QStringLiteral("(window.__seekProject(3.7), window.__plinkwaveScenes['scene-1'].render(), ") + c +
                      QStringLiteral(".lastIdx)"))
                     .toInt(),
                 2);
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-1")), 3, 60000);
        QVERIFY(near(canvasPixel(QStringLiteral("scene-1"), 4, 4), frameColour(3), 8));

        // A preview render of the other clip prefetches the following second's frames.
        QVERIFY(eval(QStringLiteral("(window.__seekProject(0.52), window.__plinkwaveScenes['scene-0'].render(), true)")).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-0")), 5, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(eval(QStringLiteral("[6, 7, 8, 9].every(i => window.__pwCursorDevice('scene-0', '%1').frameCache.has(i))")
                             .arg(QLatin1String(kMedia)))
                        .toBool(), 60000);
    }

    void cursorIsDrawnAtTheTrackPosition()
    {
        QVERIFY(eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').whenCursorReady().then(() => true)").arg(QLatin1String(kMedia))).toBool());
        // At 1 s the pointer is at the middle of the frame: (32, 64), its 8 × 8 image from there.
        QVERIFY(seekAndCapture(1.0, QStringLiteral("scene-0")));
        QVERIFY2(near(canvasPixel(QStringLiteral("scene-0"), 35, 67), Qt::white, 8), qPrintable(describe(canvasPixel(QStringLiteral("scene-0"), 35, 67))));
        QVERIFY(near(canvasPixel(QStringLiteral("scene-0"), 29, 61), frameColour(9), 8));
        // At 0.5 s it is at (24, 48).
        QVERIFY(seekAndCapture(0.5, QStringLiteral("scene-0")));
        QVERIFY(near(canvasPixel(QStringLiteral("scene-0"), 26, 50), Qt::white, 8));
        QVERIFY(near(canvasPixel(QStringLiteral("scene-0"), 35, 67), frameColour(5), 8));
        QCOMPARE(eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').lastCursorKey").arg(QLatin1String(kMedia))).toString(),
                 QStringLiteral("0.3750,0.3750,arrow,1.000"));

        // Hidden by the settings: the next draw shows the frame alone.
        QCOMPARE(eval(QStringLiteral("window.__setMediaCursor('scene-0', '%1', {visible: false, size: 1, smoothing: 0})").arg(QLatin1String(kMedia))).toBool(), true);
        QVERIFY(near(canvasPixel(QStringLiteral("scene-0"), 26, 50), frameColour(5), 8));
        // Touch style: a translucent circle only around a press; here there is none.
        eval(QStringLiteral("window.__setMediaCursor('scene-0', '%1', {visible: true, size: 2, smoothing: 0.5, style: 'touch'})").arg(QLatin1String(kMedia)));
        QCOMPARE(eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').lastCursorKey").arg(QLatin1String(kMedia))).toString(),
                 QStringLiteral("touch-off"));
        QCOMPARE(eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').cursorSmoothed.stiffness").arg(QLatin1String(kMedia))).toDouble(), 230.0);
        // The image that does not load is left out; the track still loaded.
        QCOMPARE(eval(QStringLiteral("Array.from(window.__pwCursorDevice('scene-0', '%1').cursorSprites.keys()).join(',')").arg(QLatin1String(kMedia))).toString(),
                 QStringLiteral("arrow"));
        QVERIFY(m_lines.filter(QStringLiteral("track load failed")).isEmpty());
    }

    // A capture in capture mode, as the export takes one, after another capture at `from`:
    // the recording's picture is drawn and goes to the GPU once, and only when it differs from
    // the picture drawn before. The captured frame shows the frame of `to` and, on scene-0, the
    // pointer at the track's position.
    void exportCaptureDrawsTheScreenOnlyForAnotherPicture_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("uploads");
        QTest::newRow("another frame") << "scene-0" << 0.31 << 0.72 << 7 << 1;
        QTest::newRow("the same picture again") << "scene-0" << 0.72 << 0.72 << 7 << 0;
        QTest::newRow("the pointer moved on the same frame") << "scene-0" << 0.70 << 0.74 << 7 << 1;
        // Less than the preview's redraws notice (a ten-thousandth of the frame): drawn anew all the same.
        QTest::newRow("the pointer moved a little") << "scene-0" << 0.70 << 0.7001 << 7 << 1;
        QTest::newRow("the same frame later, no pointer") << "scene-1" << 2.2 << 2.4 << 1 << 0;
        QTest::newRow("another frame, no pointer") << "scene-1" << 2.4 << 2.6 << 2 << 1;
    }

    void exportCaptureDrawsTheScreenOnlyForAnotherPicture()
    {
        QFETCH(QString, id);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, frame);
        QFETCH(int, uploads);
        const QString media = QLatin1String(kMedia);
        QVERIFY(eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').whenCursorReady().then(() => true)").arg(media)).toBool());
        QVERIFY(eval(QStringLiteral("window.__setMediaCursor('scene-0', '%1', {visible: true, size: 1, smoothing: 0})").arg(media)).toBool());
        QVERIFY(eval(QStringLiteral("(window.__setCaptureMode(true), true)")).toBool());
        const auto leaveCaptureMode = qScopeGuard([this] { eval(QStringLiteral("(window.__setCaptureMode(false), true)")); });
        QVERIFY(seekAndCapture(from, id));
        // On scene-0 the pointer's 8 x 8 image lies from the track's position on; (-1, -1): no pointer.
        const double along = 0.25 + 0.25 * to;
        const QPointF pointer = id == QLatin1String("scene-0") ? QPointF(kFrameW * along + 4, kFrameH * along + 4) : QPointF(-1, -1);
        // The uploads of the screen's canvas in the next capture; then two captured pixels. The screen fills the capture and
        // its rows come bottom first: canvas pixel (x, y) is at (x, y) times the scale.
        const QString traced = evalAwaited(QStringLiteral(
            "(async function () {"
            "  const screen = window.__pwCursorDevice('%1', '%2').canvas;"
            "  const proto = WebGL2RenderingContext.prototype, calls = [], originals = {};"
            "  for (const name of ['texSubImage2D', 'texImage2D']) {"
            "    originals[name] = proto[name];"
            "    proto[name] = function (...args) {"
            "      if (args[args.length - 1] === screen) calls.push(name);"
            "      return originals[name].apply(this, args); };"
            "  }"
            "  let r;"
            "  try { window.__seekProject(%3); r = await window.__captureFrameBase64('%1', true); }"
            "  finally { Object.assign(proto, originals); }"
            "  if (!r) return 'no capture';"
            "  const b = atob(r.data), sx = r.srcWidth / %6, sy = r.srcHeight / %7;"
            "  const at = (x, y) => { const i = (Math.floor(y * sy) * r.srcWidth + Math.floor(x * sx)) * 4;"
            "    return x < 0 ? '' : [0, 1, 2].map(k => b.charCodeAt(i + k)).join(' '); };"
            "  return [calls.length, at(1, 1), at(%4, %5)].join(',');"
            "})()")
                                               .arg(id, media)
                                               .arg(to)
                                               .arg(pointer.x())
                                               .arg(pointer.y())
                                               .arg(kFrameW)
                                               .arg(kFrameH))
                                   .value_or(QVariant())
                                   .toString();
        const QStringList parts = traced.split(QLatin1Char(','));
        QVERIFY2(parts.size() == 3, qPrintable(traced));
        QCOMPARE(parts[0].toInt(), uploads);
        QCOMPARE(lastIdx(id), frame);
        const auto colour = [](const QString &rgb) {
            const QStringList c = rgb.split(QLatin1Char(' '));
            return c.size() == 3 ? QColor(c[0].toInt(), c[1].toInt(), c[2].toInt()) : QColor();
        };
        QVERIFY2(near(colour(parts[1]), frameColour(frame), 12), qPrintable(parts[1]));
        if (pointer.x() >= 0)
            QVERIFY2(near(colour(parts[2]), Qt::white, 12), qPrintable(parts[2]));
    }

    void cornerRadiusOnAFlatScreen()
    {
        QCOMPARE(eval(QStringLiteral("window.__setMediaCornerRadius('scene-1', '%1', 0.9)").arg(QLatin1String(kMedia))).toBool(), true);
        QCOMPARE(eval(QStringLiteral("window.__pwCursorDevice('scene-1', '%1').mat.roundedRadiusUniform.value").arg(QLatin1String(kMedia))).toDouble(), 0.5);
    }

    void contentWithoutFramesShowsTheOwnMaterial()
    {
        eval(QStringLiteral("window.__setScreenContent('scene-1', '%1', {type: 'video', framesKey: 'rec2', frameCount: 0})").arg(QLatin1String(kMedia)));
        QCOMPARE(eval(QStringLiteral("(() => { const c = window.__pwCursorDevice('scene-1', '%1');"
                                     " return c.mode + ':' + c.installed + ':' + (c.screenMesh.material === c.origMaterial); })()")
                          .arg(QLatin1String(kMedia)))
                     .toString(),
                 QStringLiteral("none:false:true"));
        QVERIFY(m_lines.filter(QStringLiteral("late init failed")).isEmpty());
    }

    // A scrub seeks at every step and each step asks for its frame and the second after it.
    // Where the scrub stops, that frame loads right after the few loads already on their way,
    // and is drawn.
    void theFrameWhereAScrubStopsLoadsNext()
    {
        const QString media = QLatin1String(kMedia);
        QVERIFY(eval(QStringLiteral("(window.__seekProject(0), window.__setScreenContent('scene-0', '%1', {type: 'video',"
                                    " framesKey: 'rec3', frameCount: 60, extractFps: 30, width: %2, height: %3}), true)")
                         .arg(media)
                         .arg(kFrameW)
                         .arg(kFrameH))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-0")), 0, 60000);
        const int atOnce = eval(QStringLiteral("window.__pwCursorDevice('scene-0', '%1').loads.limit").arg(media)).toInt();
        QVERIFY(atOnce > 0);
        m_asked->clear();
        // One task, as the seeks of a quick scrub come faster than a frame loads.
        QVERIFY(eval(QStringLiteral("(() => { for (let k = 1; k <= 40; ++k) window.__seekProject(k * 0.045);"
                                    " window.__seekProject(1.9); return true; })()"))
                    .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(lastIdx(QStringLiteral("scene-0")), 57, 60000);
        const QStringList frames = m_asked->filter(QStringLiteral("rec3_0"));
        const qsizetype at = frames.indexOf(QStringLiteral("rec3_000058.jpg"));
        QVERIFY2(at >= 0 && at <= atOnce,
                 qPrintable(QStringLiteral("the stop's frame was load %1 of %2").arg(at + 1).arg(frames.size())));
        QVERIFY(near(canvasPixel(QStringLiteral("scene-0"), 4, 4), frameColour(57), 8));
        eval(QStringLiteral("window.__setScreenContent('scene-0', '%1', window.__testScreenContent['scene-0'])").arg(media));
    }
};

static int runPageScreenWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageScreenWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageScreenWeb)

#include "tst_page_screen_web.moc"
