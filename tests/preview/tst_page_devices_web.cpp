// Device frames in the real web engine: the phone model loads through the asset scheme with one
// download for all its elements, its screen is found as "Display", the camera hardware is hidden
// and cut away, a colourway paints the body (seen from behind), the clay finish covers the
// device, a model that cannot be fetched falls back to a flat screen of the content's aspect, and
// a landscape picture on the phone's portrait screen keeps its aspect (filled, cropped evenly).
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>
#include <QWidget>

using namespace kinora;
using namespace kinora::preview;

namespace {

using testkit::kPageHeight;
using testkit::kPageWidth;

SceneElement device(const QString &key, const QString &colorway, std::optional<FrameDescriptor::Finish> finish)
{
    SceneElement media;
    media.kind = SceneElement::Kind::media;
    media.key = key;
    FrameDescriptor frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max")).value();
    frame.colorwayID = colorway;
    frame.finish = finish;
    media.frame = frame;
    FramingState framing;
    framing.wrapperScale = 1.5;
    media.framing = framing;
    return media;
}

// Pixels of the area whose colour leans to copper: red well above green and blue.
int copperish(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 50 && c.red() > c.green() + 20 && c.green() > c.blue() + 5)
                ++n;
        }
    }
    return n;
}

// A 320 x 180 blue picture with a red square in its middle, 0.3 of its height.
QByteArray squarePicture()
{
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    for (int y = 63; y < 117; ++y) {
        for (int x = 133; x < 187; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0));
    }
    return testkit::encoded(image, "PNG");
}

// The bounds of the plainly red pixels.
QRect redArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

class PageDevicesWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_lines;
    QList<ScenePtr> m_scenes;
    bool m_helpers = false;

    std::optional<bool> evalBool(const QString &script)
    {
        // The meshes of the model itself: what the screen carries (overlays, callout quads) is not.
        if (!m_helpers) {
            m_helpers = true;
            evalBool(QStringLiteral("(window.modelMeshes = (n, f) => { if (n.isMesh) f(n);"
                                    " if (n.isMesh && n.name === 'Display') return; n.children.forEach(c => window.modelMeshes(c, f)); }, true)"));
        }
        return testkit::evalBool(*m_engine, script);
    }

    // Shows one composition, seen from behind when asked, and grabs the view once it shows what
    // `shows` looks for (the last picture when it never does); the scene is drawn again before
    // each grab.
    QImage shotWhen(const QString &id, bool fromBehind, const std::function<bool(const QImage &)> &shows)
    {
        evalBool(QStringLiteral("(() => { document.querySelectorAll('.composition').forEach(c => c.style.display ="
                                " c.getAttribute('data-composition-id') === '%1' ? 'block' : 'none');"
                                " const h = window.__plinkwaveScenes['%1']; h.objects['pw-camera'].orbitY = %2;"
                                " return true; })()")
                     .arg(id, fromBehind ? QStringLiteral("Math.PI") : QStringLiteral("0")));
        return testkit::viewWhen(*m_engine, shows, [&] {
            evalBool(QStringLiteral("(window.__plinkwaveScenes['%1'].render(), true)").arg(id));
        });
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));

        m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Copper"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Black"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Clay and fallback"), 2.0)
                 << VideoScene::create(QUuid::createUuid(), QStringLiteral("Landscape picture"), 2.0);
        for (const ScenePtr &scene : m_scenes)
            scene->setBackgroundColor(QStringLiteral("#202020"));
        m_scenes[0]->setElements({device(QStringLiteral("pw-media-COPPER01"), QStringLiteral("copper"), std::nullopt)});
        m_scenes[1]->setElements({device(QStringLiteral("pw-media-BLACK001"), QStringLiteral("black"), std::nullopt)});
        SceneElement missing = device(QStringLiteral("pw-media-MISSING1"), QString(), std::nullopt);
        missing.frame->asset = QStringLiteral("plinkwave-asset://no-such-model.glb");
        ScreenContent content;
        content.width = 1920;
        content.height = 1080;
        missing.content = content;
        m_scenes[2]->setElements({device(QStringLiteral("pw-media-CLAY0001"), QStringLiteral("sky"), FrameDescriptor::Finish::clay),
                                  missing});

        SceneElement landscape = testkit::flatPicture(QStringLiteral("pw-media-WIDE0001"), QStringLiteral("square.png"),
                                                      QSize(320, 180), 0.25);
        landscape.frame = device(QString(), QStringLiteral("black"), std::nullopt).frame;
        landscape.framing->planeHeight.reset();
        landscape.framing->wrapperScale = 1.8; // the phone about as tall as the view
        m_scenes[3]->setElements({landscape});
        testkit::servePicture(*m_engine, QStringLiteral("square.png"), squarePicture());

        // A loaded machine builds scenes slowly.
        const QString why = testkit::loadAndWait(*m_engine, m_scenes, QSize(kPageWidth, kPageHeight), 150000);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    void cleanupTestCase() { m_engine.reset(); }

    void deviceLoadsUprightWithItsScreen()
    {
        QVERIFY2(m_lines.filter(QStringLiteral("failed")).filter(QStringLiteral("COPPER")).isEmpty(),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        // One download for the three elements using the phone, one failed entry dropped again.
        QCOMPARE(evalBool(QStringLiteral("Object.keys(window.__glbCache).join() === 'plinkwave-asset://iPhone17ProMax-optimized.glb'")),
                 true);
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const o = window.__plinkwaveScenes['scene-0'].objects['pw-media-COPPER01'];"
                     "  let display = null, wrapper = null; o.traverse(n => { if (!display && n.isMesh && n.name === 'Display') display = n;"
                     "    if (!wrapper && n.userData.pwFitWrapper) wrapper = n; });"
                     "  if (!display || !wrapper) return false;"
                     "  return Math.abs(wrapper.rotation.x - Math.PI / 2) < 1e-9 && wrapper.scale.x === 1.5; })()")),
                 true);
        // Standing upright: the model is taller (y) than wide (x) and thin along z, 1.5 times the catalogue size.
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const o = window.__plinkwaveScenes['scene-0'].objects['pw-media-COPPER01'];"
                     "  o.updateMatrixWorld(true); let lo = [1e9, 1e9, 1e9], hi = [-1e9, -1e9, -1e9];"
                     "  modelMeshes(o, n => { if (!n.visible) return; n.geometry.computeBoundingBox();"
                     "    const b = n.geometry.boundingBox.clone().applyMatrix4(n.matrixWorld);"
                     "    lo = [Math.min(lo[0], b.min.x), Math.min(lo[1], b.min.y), Math.min(lo[2], b.min.z)];"
                     "    hi = [Math.max(hi[0], b.max.x), Math.max(hi[1], b.max.y), Math.max(hi[2], b.max.z)]; });"
                     "  const s = [hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]];"
                     "  return Math.abs(s[0] - 1.5 * 0.079115) < 0.003 && Math.abs(s[1] - 1.5 * 0.163081) < 0.003 && s[2] < 1.5 * 0.0136; })()")),
                 true);
        QVERIFY(m_lines.filter(QStringLiteral("measures (")).isEmpty());
    }

    void cameraHardwareIsHiddenAndCut()
    {
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const o = window.__plinkwaveScenes['scene-0'].objects['pw-media-COPPER01'];"
                     "  let hidden = 0, shown = 0, cut = 0;"
                     "  modelMeshes(o, n => { const name = n.material.name;"
                     "    if (name === '17ProMax_2112' || name === '17ProMax_Lens2') { if (n.visible) shown++; else hidden++; }"
                     "    if (name === '17ProMax_Black2' && n.userData.pwOriginalIndex"
                     "        && n.geometry.getIndex().count < n.userData.pwOriginalIndex.count) cut++; });"
                     "  return hidden > 0 && shown === 0 && cut === 1; })()")),
                 true);
        QVERIFY(m_lines.filter(QStringLiteral("camera-hardware")).isEmpty());
    }

    void colourwayPaintsTheBody()
    {
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const mats = {}; window.__plinkwaveScenes['scene-0'].objects['pw-media-COPPER01'].traverse(n => {"
                     "    if (n.isMesh) mats[n.material.name] = n.material; });"
                     "  return mats['17ProMax_color'].color.getHexString() === 'b06a3f' && mats['17ProMax_color'].metalness === 0.6"
                     "    && mats['17ProMax_2222'].color.getHexString() === 'b5713f'; })()")),
                 true);
        QVERIFY(m_lines.filter(QStringLiteral("matched no materials")).isEmpty());
        // Seen from behind, the copper back shows; the black phone's does not.
        const QRect phone(kPageWidth / 2 - 25, kPageHeight / 2 - 50, 50, 100);
        const int copper = copperish(
            shotWhen(QStringLiteral("scene-0"), true, [&](const QImage &shown) { return copperish(shown, phone) > 1500; }),
            phone);
        const int black = copperish(
            shotWhen(QStringLiteral("scene-1"), true, [&](const QImage &shown) { return copperish(shown, phone) < 50; }),
            phone);
        QVERIFY2(copper > 1500 && black < 50, qPrintable(QStringLiteral("%1 %2").arg(copper).arg(black)));
    }

    void clayCoversTheDeviceAndAMissingModelFallsBackToFlat()
    {
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { let ok = true, clay = 0; modelMeshes(window.__plinkwaveScenes['scene-2'].objects['pw-media-CLAY0001'], n => {"
                     "    if (n.name === 'Display') return;"
                     "    if (n.material.color.getHexString() !== 'a8c3e8' || n.material.roughness !== 0.7) ok = false; else clay++;"
                     "    if (!n.userData.pwOriginalMaterial) ok = false; });"
                     "  return ok && clay > 5; })()")),
                 true);
        QVERIFY2(m_lines.contains(QStringLiteral("[WebView ⚠️] [Plinkwave Elements] frame GLB for \"pw-media-MISSING1\" failed "
                                                 "(GLB fetch failed (404): plinkwave-asset://no-such-model.glb) — falling back to flat")),
                 qPrintable(m_lines.join(QLatin1Char('\n'))));
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const o = window.__plinkwaveScenes['scene-2'].objects['pw-media-MISSING1'];"
                     "  const d = o.children.find(n => n.name === 'Display');"
                     "  return !!d && d.userData.flatPlane === true && d.userData.planeHeight === 0.25"
                     "    && Math.abs(d.userData.planeWidth - 0.25 * 16 / 9) < 1e-9; })()")),
                 true);
        // Refitting the flat screen keeps its aspect and moves it.
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const ok = window.__setMediaFit('scene-2', 'pw-media-MISSING1', {planeHeight: 0.1, posX: 0.02});"
                     "  const o = window.__plinkwaveScenes['scene-2'].objects['pw-media-MISSING1'];"
                     "  const d = o.children.find(n => n.name === 'Display');"
                     "  return ok && Math.abs(d.userData.planeWidth - 0.1 * 16 / 9) < 1e-9 && o.position.x === 0.02"
                     "    && window.__setMediaFit('scene-2', 'nobody', {}) === false; })()")),
                 true);
    }

    // A 16:9 picture on the phone's portrait screen: the screen shows its middle at its own
    // aspect, so the square stays square instead of being squeezed into a bar.
    void landscapeContentKeepsItsAspectOnThePhone()
    {
        const QString display = QStringLiteral(
            "(() => { let d = null; window.__plinkwaveScenes['scene-3'].objects['pw-media-WIDE0001'].traverse(n => {"
            "  if (!d && n.isMesh && n.name === 'Display') d = n; }); return d; })()");
        // The texture coordinates take a centred window of the picture with the screen's aspect.
        QCOMPARE(evalBool(QStringLiteral(
                     "(() => { const d = %1; const uv = d.geometry.getAttribute('uv'); let u0 = 1, u1 = 0, v0 = 1, v1 = 0;"
                     "  for (let i = 0; i < uv.count; i++) { u0 = Math.min(u0, uv.getX(i)); u1 = Math.max(u1, uv.getX(i));"
                     "    v0 = Math.min(v0, uv.getY(i)); v1 = Math.max(v1, uv.getY(i)); }"
                     "  d.geometry.computeBoundingBox(); const b = d.geometry.boundingBox;"
                     "  const screen = (b.max.x - b.min.x) / (b.max.z - b.min.z);"
                     "  const shown = (u1 - u0) * 320 / ((v1 - v0) * 180);"
                     "  return Math.abs(shown - screen) < 1e-3 && Math.abs(u0 + u1 - 1) < 1e-6 && v0 === 0 && v1 === 1"
                     "    && u1 - u0 < 0.3; })()")
                              .arg(display)),
                 true);
        // Drawn: the red square is as wide as it is high.
        QRect red;
        const QImage shot = shotWhen(QStringLiteral("scene-3"), false, [&](const QImage &shown) {
            red = redArea(shown);
            return red.height() > 30;
        });
        red = redArea(shot);
        QVERIFY2(red.height() > 30, qPrintable(QStringLiteral("red %1x%2").arg(red.width()).arg(red.height())));
        const double aspect = double(red.width()) / red.height();
        QVERIFY2(aspect > 0.85 && aspect < 1.15, qPrintable(QStringLiteral("red %1x%2").arg(red.width()).arg(red.height())));
    }
};

static int runPageDevicesWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageDevicesWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageDevicesWeb)

#include "tst_page_devices_web.moc"
