// The effect chain's depth of field and motion blur.
// - Captures through a chain that was just built: the first capture after an effect is switched on
//   must be the picture every later capture of the same state gives (within one level per channel),
//   over a gradient and over a flat colour, with the scene's box in view.
// - A depth-of-field capture right after the picture changed holds nothing of the picture before.
// - The chain draws both blurs with less work than three's own nodes; drawn side by side in the
//   page, over a scene of fine detail at a capture's supersampled size, they must give three's
//   picture within one level per channel: sharp and blurred, before and behind the focus, still
//   and moving (three's motion blur scaled back to the mean of its taps, which the chain takes
//   where three's node brightens the picture).
// - A still picture comes out of the motion blur as it went in; a picture drawn after something
//   moved (an object, the camera) is blurred, and the next of the unchanged state is sharp again.
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

using testkit::kPageHeight;
using testkit::kPageWidth;

class EffectBlursWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    std::unique_ptr<PreviewCapture> m_capture;

    Result<FrameBuffer, CaptureError> frame() { return testkit::capturedFrame(*m_capture, QStringLiteral("scene-0")); }

    bool run(const QString &script) { return testkit::runInPage(*m_engine, script); }

    // Both ways of drawing the blur `kind` with `values` ("lens": focus distance, focal length,
    // bokeh scale; "shutter": samples, and a velocity that is zero on the left of the picture),
    // as the page answers: {worst, changed, blurred, size}.
    QJsonObject sideBySide(const QString &kind, const QString &values)
    {
        const auto answer = testkit::evalAwaited(*m_engine, QStringLiteral("window.__blursSideBySide('%1', [%2])").arg(kind, values),
                                                 std::chrono::milliseconds(120000));
        return answer ? QJsonDocument::fromJson(answer->toString().toUtf8()).object() : QJsonObject();
    }

    // Draws the scene (its box and the plane of fine detail, over a gradient) through three's blur
    // and through the chain's, each into an 8-bit target at twice the page's size as a capture
    // draws, and compares the two; also against the unblurred picture, to tell that the blur
    // blurred.
    static constexpr char kSideBySideScript[] = R"JS(
      const THREE = await import('three/webgpu');
      const TSL = await import('three/tsl');
      const { dof } = await import('three/addons/tsl/display/DepthOfFieldNode.js');
      const { motionBlur } = await import('three/addons/tsl/display/MotionBlur.js');
      const blurs = await import('plinkwave-lib://plinkwave-postfx.js/plinkwave-blurs.js');
      window.__blursSideBySide = async (kind, values) => {
        const h = window.__plinkwaveScenes['scene-0'];
        const r = h.renderer;
        const size = r.getSize(new THREE.Vector2());
        const w = size.x * 2, hh = size.y * 2;
        const input = (node) => TSL.convertToTexture(node, null, null, { depthBuffer: false });
        // The velocity: none on the left 40 % of the picture, a slant on the rest.
        const velocity = TSL.select(TSL.screenUV.x.lessThan(0.4), TSL.vec2(0, 0), TSL.vec2(0.03, -0.012));
        const ways = {
          plain: (color) => color,
          // three's motion blur divides the sum of its samples + 1 taps by samples, which brightens
          // the picture; the chain takes their mean. three's picture is scaled back by
          // samples / (samples + 1) here, so that the rest of the arithmetic is what is compared.
          three: (color, viewZ) => kind === 'lens' ? dof(input(color), viewZ, values[0], values[1], values[2])
            : input(motionBlur(input(color), velocity, values[0]).mul(values[0] / (values[0] + 1))),
          // As the chain draws it: the near field left out when nothing lies before the focus.
          chain: (color, viewZ) => {
            if (kind !== 'lens') return input(blurs.shutterBlur(input(color), velocity, values[0]));
            const lens = blurs.lensBlur(input(color), viewZ, values[0], values[1], values[2]);
            lens.nearFieldEmpty = nearEmpty;
            return lens;
          },
        };
        const nearEmpty = blurs.nothingBeforeFocus(h.scene, h.camera, values[0], values[1]);
        const made = [];
        const draw = (way) => {
          const scenePass = TSL.pass(h.scene, h.camera);
          const color = ways[way](scenePass.getTextureNode('output'), scenePass.getViewZNode());
          const pipeline = new THREE.RenderPipeline(r, TSL.renderOutput(color, THREE.NoToneMapping, r.outputColorSpace));
          pipeline.outputColorTransform = false;
          const target = new THREE.RenderTarget(w, hh, { type: THREE.UnsignedByteType, depthBuffer: false });
          made.push(pipeline, scenePass, target);
          r.setRenderTarget(target);
          scenePass.setSize(w, hh);
          pipeline.render();
          return r.readRenderTargetPixelsAsync(target, 0, 0, w, hh);
        };
        const ratio = r.getPixelRatio();
        let readings;
        try {
          r.setPixelRatio(2);
          readings = ['plain', 'three', 'chain'].map(draw);
        } finally {
          r.setRenderTarget(null);
          r.setPixelRatio(ratio);
        }
        const [plain, three, chain] = await Promise.all(readings);
        for (const thing of made) thing.dispose();
        let worst = 0, changed = 0, blurred = 0;
        for (let i = 0; i < three.length; i += 4) {
          let d = 0, b = 0;
          for (let c = 0; c < 4; c += 1) {
            d = Math.max(d, Math.abs(three[i + c] - chain[i + c]));
            b = Math.max(b, Math.abs(three[i + c] - plain[i + c]));
          }
          worst = Math.max(worst, d);
          if (d > 0) changed += 1;
          if (b > 8) blurred += 1;
        }
        return JSON.stringify({ worst, changed, blurred, size: three.length / 4, nearEmpty });
      };
    )JS";

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        // The box a little left of the middle, in front of a plane of fine detail.
        const QString failed = testkit::loadStandInScene(
            *m_engine, *m_capture, QSize(kPageWidth, kPageHeight),
            QStringLiteral("window.__standInBoxes = {'scene-0': {x: -0.6}}; window.__standInDetail = {'scene-0': true};"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(run(QLatin1String(kSideBySideScript)));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void firstCaptureOfANewChainIsTheNextOnes_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("values");
        const QString colour = testkit::flatColourBackground();
        const QString gradient = testkit::grainedGradientBackground();
        const auto row = [&](const char *name, const QString &background, const char *effect, const char *values) {
            QTest::newRow(name) << background << QString::fromLatin1(effect) << QString::fromLatin1(values);
        };
        row("gradient, depth of field", gradient, "dof", "");
        row("gradient, depth of field as the inspector starts it", gradient, "dof",
            "focusDistance: 0.35, focalLength: 0.15, bokehScale: 4");
        row("gradient, depth of field focused on the box", gradient, "dof", "focusDistance: 5, focalLength: 1, bokehScale: 6");
        row("colour, depth of field focused on the box", colour, "dof", "focusDistance: 5, focalLength: 1, bokehScale: 6");
        for (const char *effect : {"bloom", "motionBlur", "gtao", "anamorphic"}) {
            row(qPrintable(QStringLiteral("gradient, ") + QLatin1String(effect)), gradient, effect, "");
        }
    }

    void firstCaptureOfANewChainIsTheNextOnes()
    {
        QFETCH(QString, background);
        QFETCH(QString, effect);
        QFETCH(QString, values);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', %1)").arg(background)));
        const QString extra = values.isEmpty() ? QString() : QStringLiteral(", ") + values;
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: true%2 })").arg(effect, extra)));
        const auto first = frame();
        const auto second = frame();
        const auto third = frame();
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: false })").arg(effect)));
        QVERIFY2(first.ok(), qPrintable(first.ok() ? QString() : first.error().detail));
        QVERIFY2(second.ok(), qPrintable(second.ok() ? QString() : second.error().detail));
        QVERIFY2(third.ok(), qPrintable(third.ok() ? QString() : third.error().detail));
        QCOMPARE(first->width(), second->width());
        QCOMPARE(first->height(), second->height());
        // The later captures agree with each other: what the first is held to.
        const auto [settled, settledAt] = testkit::largestChannelDifference(*second, *third);
        QVERIFY2(settled <= 1, qPrintable(QStringLiteral("later captures %1 levels apart at %2,%3")
                                              .arg(settled).arg(settledAt.x()).arg(settledAt.y())));
        const auto [worst, at] = testkit::largestChannelDifference(*first, *second);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("first capture %1 levels from the next at %2,%3")
                                            .arg(worst).arg(at.x()).arg(at.y())));
    }

    void stillPictureKeepsItsLevelsUnderMotionBlur_data()
    {
        QTest::addColumn<QString>("values");
        QTest::newRow("the page's samples") << QString();
        QTest::newRow("the inspector's samples") << QStringLiteral(", samples: 24");
        QTest::newRow("the fewest the inspector gives") << QStringLiteral(", samples: 4");
        QTest::newRow("the strongest intensity") << QStringLiteral(", samples: 24, intensity: 4");
    }

    // Nothing in the scene moves, so every pixel's taps are its own: the blurred capture is the
    // sharp one.
    void stillPictureKeepsItsLevelsUnderMotionBlur()
    {
        QFETCH(QString, values);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#C8D0E0', dynamic: { color2: '#F9D54B', "
                                   "noise: 0.4, speed: 1, waveScale: 1, waveAngle: 0.3, phaseX: 1, phaseY: 2 } })")));
        const auto sharp = frame();
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'motionBlur', { enabled: true%1 })").arg(values)));
        const auto blurred = frame();
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'motionBlur', { enabled: false })")));
        QVERIFY2(sharp.ok(), qPrintable(sharp.ok() ? QString() : sharp.error().detail));
        QVERIFY2(blurred.ok(), qPrintable(blurred.ok() ? QString() : blurred.error().detail));
        QCOMPARE(blurred->width(), sharp->width());
        QCOMPARE(blurred->height(), sharp->height());
        const auto [worst, at] = testkit::largestChannelDifference(*sharp, *blurred);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("still picture %1 levels from the sharp one at %2,%3")
                                            .arg(worst).arg(at.x()).arg(at.y())));
    }

    // The lens passes draw over what their targets held from the last capture: a capture right
    // after the picture changed (another background) must be the one every later capture of the
    // same state gives, with nothing of the picture before.
    void lensCaptureAfterAChangeHoldsNothingOfTheOneBefore_data()
    {
        QTest::addColumn<QString>("values");
        QTest::newRow("as the inspector starts it") << QStringLiteral(", bokehScale: 4");
        QTest::newRow("focused on the box") << QStringLiteral(", focusDistance: 5, focalLength: 1, bokehScale: 6");
        QTest::newRow("the box before the focus") << QStringLiteral(", focusDistance: 9, focalLength: 2, bokehScale: 6");
    }

    void lensCaptureAfterAChangeHoldsNothingOfTheOneBefore()
    {
        QFETCH(QString, values);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#F9D54B' })")));
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'dof', { enabled: true%1 })").arg(values)));
        const auto before = frame();
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#203040' })")));
        const auto changed = frame();
        const auto next = frame();
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'dof', { enabled: false })")));
        for (const auto *got : {&before, &changed, &next})
            QVERIFY2(got->ok(), qPrintable(got->ok() ? QString() : got->error().detail));
        const auto [apart, apartAt] = testkit::largestChannelDifference(*before, *changed);
        QVERIFY2(apart > 100, qPrintable(QStringLiteral("the background change shows only %1 levels").arg(apart)));
        const auto [worst, at] = testkit::largestChannelDifference(*changed, *next);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("first capture after the change %1 levels from the next at %2,%3")
                                            .arg(worst).arg(at.x()).arg(at.y())));
    }

    // The blur draws only when something moved since the last motion-blurred draw: a capture right
    // after a move is blurred (more than the grain away from the sharp picture of the same state),
    // the next capture of the unchanged state is the sharp picture.
    void motionBlurFollowsWhatMoved_data()
    {
        QTest::addColumn<QString>("move");
        QTest::newRow("the box") << QStringLiteral("h.objects.box.position.x += 0.25");
        QTest::newRow("the box turned") << QStringLiteral("h.objects.box.rotation.z += 0.3");
        QTest::newRow("the camera") << QStringLiteral("h.camera.position.y += 0.15");
        QTest::newRow("the camera's lens") << QStringLiteral("h.camera.fov -= 4; h.camera.updateProjectionMatrix()");
    }

    void motionBlurFollowsWhatMoved()
    {
        QFETCH(QString, move);
        const QString scene = QStringLiteral("var h = window.__plinkwaveScenes['scene-0']; ");
        QVERIFY(run(scene + QStringLiteral("window.__blursSaved = { box: h.objects.box.position.clone(), turn: h.objects.box.rotation.z, "
                                           "camera: h.camera.position.clone(), fov: h.camera.fov }")));
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#C8D0E0' })")));
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'motionBlur', { enabled: true, samples: 24, "
                                   "intensity: 4, velocityClamp: 0.3 })")));
        // A change of effects redraws the shown picture on the next two frames. Those draws go
        // before the move: one that came after it would draw the move, and the capture after it
        // would find nothing moved (seen on a loaded machine).
        QVERIFY(run(QStringLiteral("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                   " await window.__pwShownPictureOut()")));
        const auto before = frame();
        QVERIFY(run(scene + move));
        const auto moved = frame();
        const auto after = frame();
        QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', 'motionBlur', { enabled: false })")));
        const auto sharp = frame();
        QVERIFY(run(scene + QStringLiteral("var s = window.__blursSaved; h.objects.box.position.copy(s.box); h.objects.box.rotation.z = s.turn; "
                                           "h.camera.position.copy(s.camera); h.camera.fov = s.fov; h.camera.updateProjectionMatrix()")));
        for (const auto *got : {&before, &moved, &after, &sharp})
            QVERIFY2(got->ok(), qPrintable(got->ok() ? QString() : got->error().detail));
        const auto [blurred, blurredAt] = testkit::largestChannelDifference(*moved, *sharp);
        QVERIFY2(blurred > 8, qPrintable(QStringLiteral("the capture after the move is %1 levels from the sharp one").arg(blurred)));
        const auto [settled, settledAt] = testkit::largestChannelDifference(*after, *sharp);
        QVERIFY2(settled <= 1, qPrintable(QStringLiteral("the capture of the unchanged state %1 levels from the sharp one at %2,%3")
                                              .arg(settled).arg(settledAt.x()).arg(settledAt.y())));
    }

    void chainBlursAsThreeDoes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("values");
        // Whether the chain leaves the near field out: nothing lies before the focus.
        QTest::addColumn<bool>("nearEmpty");
        // Focus distances along the view: the box and the detail plane lie 5 away, the
        // background at the far plane. Bokeh scales are doubled, as a supersampled capture has them.
        QTest::newRow("lens, the page's defaults") << QStringLiteral("lens") << QStringLiteral("0.35, 0.15, 2") << true;
        QTest::newRow("lens, the inspector's defaults") << QStringLiteral("lens") << QStringLiteral("0.35, 0.15, 8") << true;
        QTest::newRow("lens, focused before everything") << QStringLiteral("lens") << QStringLiteral("2.5, 1, 12") << true;
        QTest::newRow("lens focused on the box") << QStringLiteral("lens") << QStringLiteral("5, 1, 12") << false;
        QTest::newRow("lens, the box before the focus") << QStringLiteral("lens") << QStringLiteral("9, 2, 12") << false;
        QTest::newRow("lens, the largest bokeh") << QStringLiteral("lens") << QStringLiteral("5, 0.5, 30") << false;
        QTest::newRow("shutter, the page's samples") << QStringLiteral("shutter") << QStringLiteral("16") << false;
        QTest::newRow("shutter, the inspector's samples") << QStringLiteral("shutter") << QStringLiteral("24") << false;
        QTest::newRow("shutter, few samples") << QStringLiteral("shutter") << QStringLiteral("3") << false;
    }

    void chainBlursAsThreeDoes()
    {
        QFETCH(QString, kind);
        QFETCH(QString, values);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#203040', dynamic: { color2: '#F9D54B', "
                                   "noise: 0.4, speed: 1, waveScale: 1, waveAngle: 0.3, phaseX: 1, phaseY: 2 } })")));
        const QJsonObject got = sideBySide(kind, values);
        QVERIFY2(!got.isEmpty(), "the page drew no pictures");
        const double pixels = got.value(QLatin1String("size")).toDouble();
        QCOMPARE(pixels, double(kPageWidth * 2 * kPageHeight * 2));
        if (kind == QLatin1String("lens")) {
            QFETCH(bool, nearEmpty);
            QCOMPARE(got.value(QLatin1String("nearEmpty")).toBool(), nearEmpty);
        }
        // The blur shows: a good part of the picture is more than 8 levels from the sharp one.
        QVERIFY2(got.value(QLatin1String("blurred")).toDouble() > pixels * 0.05,
                 qPrintable(QString::number(got.value(QLatin1String("blurred")).toDouble() / pixels)));
        qInfo("%d levels apart at most, %.3f %% of pixels changed, %.1f %% blurred", got.value(QLatin1String("worst")).toInt(),
              100.0 * got.value(QLatin1String("changed")).toDouble() / pixels,
              100.0 * got.value(QLatin1String("blurred")).toDouble() / pixels);
        QVERIFY2(got.value(QLatin1String("worst")).toInt() <= 1,
                 qPrintable(QStringLiteral("%1 levels apart, %2 % of pixels changed")
                                .arg(got.value(QLatin1String("worst")).toInt())
                                .arg(100.0 * got.value(QLatin1String("changed")).toDouble() / pixels, 0, 'f', 3)));
    }
};

static int runEffectBlursWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    EffectBlursWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runEffectBlursWeb)
#include "tst_effect_blurs_web.moc"
