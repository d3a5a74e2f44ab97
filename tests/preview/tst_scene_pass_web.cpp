// The scene pass of the effect chain does only the GL work its picture needs.
// - Its multisampled depth is resolved into the depth texture only for the effects that read it
//   (depth of field, ambient occlusion), on every draw they make, captures and the canvas alike;
//   the colour is resolved on every draw.
// - A background colour is what the pass clears to: no background is drawn over the clear, and
//   the frame shows the colour. A gradient is still drawn.
// - A copy into a texture that an effect reads (the picture ahead of the anti-aliasing, the
//   blurs' and the streaks' inputs) draws over its whole target without clearing it first, and
//   holds nothing of the picture before.
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

using testkit::kPageHeight;
using testkit::kPageWidth;

class ScenePassWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    std::unique_ptr<PreviewCapture> m_capture;

    bool run(const QString &script) { return testkit::runInPage(*m_engine, script); }

    // Switches the effects named (comma-separated) on or off for scene-0.
    bool switchEffects(const QString &effects, bool on)
    {
        for (const QString &name : effects.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: %2 })")
                         .arg(name, on ? QStringLiteral("true") : QStringLiteral("false"))))
                return false;
        }
        return true;
    }

    static QByteArray rowName(const char *use, const char *effects)
    {
        return QByteArray(use) + ", " + (*effects ? QByteArray(effects) : QByteArray("no effect"));
    }

    // The GL work of one draw of scene-0 for `use` ("capture": a capture as the export takes it;
    // "shown": the canvas), as the page answers: {drawn, colourResolves, depthResolves, objects:
    // the names of the objects drawn, copies: the copies into a texture drawn, clearedCopies:
    // the clears of their targets}.
    QJsonObject drawWork(const QString &use)
    {
        const auto answer = testkit::evalAwaited(*m_engine, QStringLiteral("window.__scenePassWork('%1')").arg(use),
                                                 std::chrono::milliseconds(60000));
        return answer ? QJsonDocument::fromJson(answer->toString().toUtf8()).object() : QJsonObject();
    }

    // Counts the blits of one draw by what they copy: a multisampled target's resolve is a blit.
    static constexpr char kDrawWorkScript[] = R"JS(
      const THREE = await import('three/webgpu');
      window.__scenePassWork = async (use) => {
        const h = window.__plinkwaveScenes['scene-0'];
        const gl = h.renderer.backend.gl;
        const blits = [];
        const proto = WebGL2RenderingContext.prototype;
        const blit = proto.blitFramebuffer;
        proto.blitFramebuffer = function (...args) {
          if (this === gl) blits.push(args[8]);
          return blit.apply(this, args);
        };
        const backend = h.renderer.backend;
        const objects = [];
        backend.draw = function (renderObject, ...rest) {
          objects.push(renderObject.object.name || renderObject.object.type);
          return Object.getPrototypeOf(this).draw.call(this, renderObject, ...rest);
        };
        const cleared = [];
        backend.clear = function (color, ...rest) {
          const context = rest[2];
          if (color && context && context.renderTarget) cleared.push(context.renderTarget);
          return Object.getPrototypeOf(this).clear.call(this, color, ...rest);
        };
        const copyTargets = new Set();
        const copy = THREE.RTTNode.prototype;
        const copyDraw = copy.updateBefore;
        copy.updateBefore = function (...args) {
          copyTargets.add(this.renderTarget);
          return copyDraw.apply(this, args);
        };
        let drawn = false;
        try {
          if (use === 'capture') {
            drawn = !!(await h.readPixels({ reduce: true }));
          } else {
            h.render();
            drawn = h.__showsItsPicture();
          }
        } finally {
          proto.blitFramebuffer = blit;
          delete backend.draw;
          delete backend.clear;
          copy.updateBefore = copyDraw;
        }
        const count = (bit) => blits.filter((mask) => (mask & bit) !== 0).length;
        return JSON.stringify({ drawn, colourResolves: count(gl.COLOR_BUFFER_BIT), depthResolves: count(gl.DEPTH_BUFFER_BIT),
          objects, copies: copyTargets.size, clearedCopies: cleared.filter((target) => copyTargets.has(target)).length });
      };
    )JS";

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        // The box in view, in front of a plane of fine detail: the scene pass has depth to test.
        // Multisampled, as the application's renderer draws.
        const QString failed = testkit::loadStandInScene(
            *m_engine, *m_capture, QSize(kPageWidth, kPageHeight),
            QStringLiteral("window.__standInBoxes = {'scene-0': {x: -0.6}}; window.__standInDetail = {'scene-0': true};"
                           " window.__standInMultisampled = {'scene-0': true};"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(run(QLatin1String(kDrawWorkScript)));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void depthIsResolvedOnlyForTheEffectsThatReadIt_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("readsDepth");
        for (const char *use : {"capture", "shown"}) {
            const auto row = [use](const char *effect, bool readsDepth) {
                QTest::newRow(rowName(use, effect).constData()) << QString::fromLatin1(use) << QString::fromLatin1(effect) << readsDepth;
            };
            row("", false);
            row("bloom", false);
            row("motionBlur", false);
            row("anamorphic", false);
            row("dof", true);
            row("gtao", true);
        }
    }

    void depthIsResolvedOnlyForTheEffectsThatReadIt()
    {
        QFETCH(QString, use);
        QFETCH(QString, effect);
        QFETCH(bool, readsDepth);
        QVERIFY(switchEffects(effect, true));
        // Twice: the second draw of the chain resolves what the first did (no depth left from before).
        const QJsonObject first = drawWork(use);
        const QJsonObject second = drawWork(use);
        QVERIFY(switchEffects(effect, false));
        for (const QJsonObject &work : {first, second}) {
            const QString text = QString::fromUtf8(QJsonDocument(work).toJson(QJsonDocument::Compact));
            QVERIFY2(work.value(QLatin1String("drawn")).toBool(), qPrintable(text));
            QVERIFY2(work.value(QLatin1String("colourResolves")).toInt() >= 1, qPrintable(text));
            QVERIFY2((work.value(QLatin1String("depthResolves")).toInt() >= 1) == readsDepth, qPrintable(text));
        }
    }

    // The renderer's animation loop rests once nothing draws; the next draw starts it again.
    // Two draws of the canvas in one frame from that rest (a loaded machine gives the page no
    // frame between two edits) each draw the scene.
    void drawsAfterTheLoopRestedDrawTheScene_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::newRow("no effect") << QString();
        QTest::newRow("dof") << QStringLiteral("dof");
    }

    void drawsAfterTheLoopRestedDrawTheScene()
    {
        QFETCH(QString, effect);
        QVERIFY(switchEffects(effect, true));
        const auto answer = testkit::evalAwaited(
            *m_engine,
            QStringLiteral("(async () => {"
                           "  const loop = window.__plinkwaveScenes['scene-0'].renderer._animation;"
                           "  while (loop._requestId !== null) await new Promise((resolve) => requestAnimationFrame(resolve));"
                           "  const first = window.__scenePassWork('shown');"
                           "  const second = window.__scenePassWork('shown');"
                           "  return JSON.stringify(await Promise.all([first, second]));"
                           "})()"),
            std::chrono::milliseconds(60000));
        QVERIFY(switchEffects(effect, false));
        QVERIFY(answer);
        const QJsonArray draws = QJsonDocument::fromJson(answer->toString().toUtf8()).array();
        QCOMPARE(draws.size(), 2);
        for (const QJsonValue &draw : draws) {
            const QJsonObject work = QJsonDocument::fromJson(draw.toString().toUtf8()).object();
            const QString text = draw.toString();
            QVERIFY2(work.value(QLatin1String("drawn")).toBool(), qPrintable(text));
            QVERIFY2(work.value(QLatin1String("colourResolves")).toInt() >= 1, qPrintable(text));
            // The scene's own objects, not the chain's last quad alone.
            QVERIFY2(work.value(QLatin1String("objects")).toArray().size() >= 3, qPrintable(text));
        }
    }

    void aBackgroundColourIsTheClear_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("drawn");
        for (const char *use : {"capture", "shown"}) {
            const QString name = QString::fromLatin1(use);
            QTest::newRow(qPrintable(name + QStringLiteral(", colour"))) << name << testkit::flatColourBackground() << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", gradient"))) << name << testkit::grainedGradientBackground() << true;
        }
    }

    void aBackgroundColourIsTheClear()
    {
        QFETCH(QString, use);
        QFETCH(QString, background);
        QFETCH(bool, drawn);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', %1)").arg(background)));
        const QJsonObject work = drawWork(use);
        const auto captured = testkit::capturedFrame(*m_capture, QStringLiteral("scene-0"));
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', null)")));
        const QString text = QString::fromUtf8(QJsonDocument(work).toJson(QJsonDocument::Compact));
        QVERIFY2(work.value(QLatin1String("drawn")).toBool(), qPrintable(text));
        const QJsonArray objects = work.value(QLatin1String("objects")).toArray();
        // The scene's own objects are drawn either way.
        QVERIFY2(objects.size() >= 2, qPrintable(text));
        QCOMPARE(objects.contains(QLatin1String("Background.mesh")), drawn);
        QVERIFY2(captured.ok(), qPrintable(captured.ok() ? QString() : captured.error().detail));
        if (drawn)
            return;
        // A corner away from the box and the detail plane: the colour, give or take the grain.
        const quint32 corner = captured->pixel(2, 2);
        const int expected[] = {0x33, 0x66, 0x99, 0xff};
        const int got[] = {int(corner >> 16 & 0xff), int(corner >> 8 & 0xff), int(corner & 0xff), int(corner >> 24 & 0xff)};
        for (int c = 0; c < 4; ++c)
            QVERIFY2(std::abs(got[c] - expected[c]) <= 1, qPrintable(QStringLiteral("channel %1: %2, not %3").arg(c).arg(got[c]).arg(expected[c])));
    }

    void copiesDrawOverTheirWholeTarget_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("fewestCopies");
        for (const char *use : {"capture", "shown"}) {
            const auto row = [use](const char *effects, int fewestCopies) {
                QTest::newRow(rowName(use, effects).constData()) << QString::fromLatin1(use) << QString::fromLatin1(effects) << fewestCopies;
            };
            // The picture ahead of the anti-aliasing; the streaks over a picture with a glow
            // read a copy of it too. The blurs read the scene pass's own picture.
            row("", 1);
            row("dof", 1);
            row("bloom,anamorphic", 2);
        }
    }

    void copiesDrawOverTheirWholeTarget()
    {
        QFETCH(QString, use);
        QFETCH(QString, effect);
        QFETCH(int, fewestCopies);
        QVERIFY(switchEffects(effect, true));
        const QJsonObject work = drawWork(use);
        // Where the box stood, the next picture holds nothing of it: the box drawn elsewhere, then
        // back, gives the picture of before.
        const auto moveBox = [this](double x) {
            return run(QStringLiteral("window.__plinkwaveScenes['scene-0'].objects.box.position.x = %1").arg(x));
        };
        const auto before = testkit::capturedFrame(*m_capture, QStringLiteral("scene-0"));
        QVERIFY(moveBox(0.6));
        const auto elsewhere = testkit::capturedFrame(*m_capture, QStringLiteral("scene-0"));
        QVERIFY(moveBox(-0.6));
        const auto back = testkit::capturedFrame(*m_capture, QStringLiteral("scene-0"));
        QVERIFY(switchEffects(effect, false));
        const QString text = QString::fromUtf8(QJsonDocument(work).toJson(QJsonDocument::Compact));
        QVERIFY2(work.value(QLatin1String("drawn")).toBool(), qPrintable(text));
        QVERIFY2(work.value(QLatin1String("copies")).toInt() >= fewestCopies, qPrintable(text));
        QVERIFY2(work.value(QLatin1String("clearedCopies")).toInt() == 0, qPrintable(text));
        for (const auto *frame : {&before, &elsewhere, &back})
            QVERIFY2(frame->ok(), qPrintable(frame->ok() ? QString() : frame->error().detail));
        const auto [moved, movedAt] = testkit::largestChannelDifference(*before, *elsewhere);
        QVERIFY2(moved > 8, qPrintable(QStringLiteral("the box moved, the frame changed by %1 levels").arg(moved)));
        const auto [worst, at] = testkit::largestChannelDifference(*before, *back);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 levels from the picture of before at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
    }
};

static int runScenePassWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    ScenePassWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runScenePassWeb)
#include "tst_scene_pass_web.moc"
