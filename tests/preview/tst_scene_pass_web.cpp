// The scene pass of the effect chain does only the GL work its picture needs.
// - Its multisampled depth is resolved into the depth texture only for the effects that read it
//   (depth of field, ambient occlusion), on every draw they make, captures and the canvas alike;
//   the colour is resolved on every draw.
#include "model/VideoScene.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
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

    // The GL work of one draw of scene-0 for `use` ("capture": a capture as the export takes it;
    // "shown": the canvas), as the page answers: {drawn, colourResolves, depthResolves, objects:
    // the names of the objects drawn}.
    QJsonObject drawWork(const QString &use)
    {
        const auto answer = testkit::evalAwaited(*m_engine, QStringLiteral("window.__scenePassWork('%1')").arg(use),
                                                 std::chrono::milliseconds(60000), 70000);
        return answer ? QJsonDocument::fromJson(answer->toString().toUtf8()).object() : QJsonObject();
    }

    // Counts the blits of one draw by what they copy: a multisampled target's resolve is a blit.
    static constexpr char kDrawWorkScript[] = R"JS(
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
        }
        const count = (bit) => blits.filter((mask) => (mask & bit) !== 0).length;
        return JSON.stringify({ drawn, colourResolves: count(gl.COLOR_BUFFER_BIT), depthResolves: count(gl.DEPTH_BUFFER_BIT),
          objects });
      };
    )JS";

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        const QByteArray standIn = testkit::testData(QStringLiteral("standin_elements.js"));
        QVERIFY(!standIn.isEmpty());
        const QList<ScenePtr> scenes{VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0)};
        // The box in view, in front of a plane of fine detail: the scene pass has depth to test.
        // Multisampled, as the application's renderer draws.
        const QString page = testkit::pageWithElementsStandIn(
            scenes, QSize(kPageWidth, kPageHeight), standIn,
            QStringLiteral("window.__standInBoxes = {'scene-0': {x: -0.6}}; window.__standInDetail = {'scene-0': true};"
                           " window.__standInMultisampled = {'scene-0': true};"));
        const QString failed = testkit::loadPageAndWarm(*m_engine, *m_capture, page, QStringLiteral("scene-0"));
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
                const QString name = QLatin1String(use) + QStringLiteral(", ") + (*effect ? QLatin1String(effect) : QLatin1String("no effect"));
                QTest::newRow(qPrintable(name)) << QString::fromLatin1(use) << QString::fromLatin1(effect) << readsDepth;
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
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: true })").arg(effect)));
        // Twice: the second draw of the chain resolves what the first did (no depth left from before).
        const QJsonObject first = drawWork(use);
        const QJsonObject second = drawWork(use);
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: false })").arg(effect)));
        for (const QJsonObject &work : {first, second}) {
            const QString text = QString::fromUtf8(QJsonDocument(work).toJson(QJsonDocument::Compact));
            QVERIFY2(work.value(QLatin1String("drawn")).toBool(), qPrintable(text));
            QVERIFY2(work.value(QLatin1String("colourResolves")).toInt() >= 1, qPrintable(text));
            QVERIFY2((work.value(QLatin1String("depthResolves")).toInt() >= 1) == readsDepth, qPrintable(text));
        }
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
