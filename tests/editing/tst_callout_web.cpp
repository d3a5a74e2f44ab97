// A callout segment in the real preview page, played by the scene's timeline script: at a
// time inside the segment the rendered frame shows its region lifted (the region bright, the
// rest of the screen dimmed), before and after the segment the screen is untouched.
#include "editing/CalloutEdits.h"
#include "editing/CalloutScript.h"
#include "editing/SceneAnimation.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsNumber;
using kinora::preview::jsString;

namespace {

using preview::testkit::kPageHeight;
using preview::testkit::kPageWidth;
const QString kKey = QStringLiteral("pw-media-CALLOUT1");
const QString kScene = QStringLiteral("scene-0");

SceneElement picture()
{
    return preview::testkit::flatPicture(kKey, QStringLiteral("callout-picture.png"), QSize(200, 400), 0.25);
}

} // namespace

class CalloutWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    std::unique_ptr<preview::PreviewCapture> m_capture;
    QStringList m_lines;
    ScenePtr m_scene;

    std::optional<bool> evalBool(const QString &script) { return preview::testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return preview::testkit::evalNumber(*m_engine, script); }

    // Where a point of the screen (u, v from the top left) lands in the frame, as fractions.
    QPointF screenPoint(double u, double v)
    {
        const QString point = QStringLiteral(
            "(() => { const h = window.__plinkwaveScenes[%1]; const c = window.__pwCursorDevice(%1, %2);"
            "  const m = c.callout.mapping; const p = c.screenMesh.position.clone();"
            "  p.set((%3 - 0.5) * m.w, (0.5 - %4) * m.h, 0);"
            "  c.screenMesh.updateMatrixWorld(true); p.applyMatrix4(c.screenMesh.matrixWorld).project(h.camera);"
            "  return %5; })()")
                                  .arg(jsString(kScene), jsString(kKey), jsNumber(u), jsNumber(v));
        const double x = evalNumber(point.arg(QStringLiteral("(p.x + 1) / 2"))).value_or(-1);
        const double y = evalNumber(point.arg(QStringLiteral("(1 - p.y) / 2"))).value_or(-1);
        return QPointF(x, y);
    }

    // The scene's rendered frame with the project seeked to `time`.
    QImage frameAt(double time)
    {
        const std::optional<bool> seeked =
            evalBool(QStringLiteral("(window.__seekProject(%1), true)").arg(jsNumber(time)));
        if (seeked != true)
            return {};
        return preview::testkit::processedFrame(*m_capture, kScene);
    }

    static QColor colourAt(const QImage &frame, QPointF fraction)
    {
        return frame.pixelColor(qBound(0, int(fraction.x() * frame.width()), frame.width() - 1),
                                qBound(0, int(fraction.y() * frame.height()), frame.height() - 1));
    }

    static bool bright(const QColor &c) { return c.red() > 170 && c.green() < 110; }
    static bool dimmed(const QColor &c) { return c.red() < 120 && c.red() - c.green() < 60; }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<preview::PreviewEngine>();
        preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_engine->setSceneScriptProvider(
            timelineScriptProvider([](const VideoScene &scene) { return calloutTimelineScript(scene); }));
        preview::testkit::servePicture(*m_engine, QStringLiteral("callout-picture.png"),
                                       preview::testkit::pngOf(QSize(200, 400), QColor(230, 50, 50)));
        m_capture = std::make_unique<preview::PreviewCapture>(*m_engine);
        m_capture->setTransport(preview::FrameTransport::pageCall);

        m_scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Callout"), 4.0);
        m_scene->setBackgroundColor(QStringLiteral("#303030"));
        m_scene->setElements({picture()});
        CalloutSegment callout = newCallout(CalloutRange{1.0, 3.0});
        callout.v0 = 0.4;
        callout.v1 = 0.55;
        m_scene->setCalloutSegments({callout});

        const QString failure = preview::testkit::loadAndWait(*m_engine, {m_scene}, QSize(kPageWidth, kPageHeight));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_scene->compositionID(), std::optional<QString>(kScene));
        QVERIFY(QTest::qWaitFor(
            [this] {
                return evalBool(QStringLiteral("(() => { const c = window.__pwCursorDevice(%1, %2);"
                                               "  return !!(c && c.mode === 'image' && c.mat && c.mat.map && c.callout); })()")
                                    .arg(jsString(kScene), jsString(kKey)))
                    == true;
            },
            30000));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void theTimelineCarriesTheCallout()
    {
        const QString callout = QStringLiteral("window.__plinkwaveScenes[%1].objects['pw-callout']").arg(jsString(kScene));
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(2.0), %1.engagement)").arg(callout)), 1.0);
        QCOMPARE(evalNumber(QStringLiteral("%1.v1").arg(callout)), 0.55);
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(0.5), %1.engagement)").arg(callout)), 0.0);
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(3.5), %1.rise)").arg(callout)), 0.0);
        QVERIFY2(m_engine->jsLog().isEmpty(), qPrintable(m_engine->jsLog().isEmpty() ? QString() : m_engine->jsLog().first().errorMessage));
    }

    void liftsItsRegionOnlyInsideTheSegment_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("lifted");
        QTest::newRow("before") << 0.5 << false;
        QTest::newRow("inside") << 2.0 << true;
        QTest::newRow("after") << 3.6 << false;
    }
    void liftsItsRegionOnlyInsideTheSegment()
    {
        QFETCH(double, time);
        QFETCH(bool, lifted);
        const QPointF inside = screenPoint(0.5, 0.475);
        const QPointF outside = screenPoint(0.5, 0.85);
        QVERIFY2(QRectF(0, 0, 1, 1).contains(inside) && QRectF(0, 0, 1, 1).contains(outside),
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(inside.x()).arg(inside.y()).arg(outside.x()).arg(outside.y())));
        const QImage frame = frameAt(time);
        QVERIFY(!frame.isNull());
        const QColor in = colourAt(frame, inside);
        const QColor out = colourAt(frame, outside);
        QVERIFY2(bright(in), qPrintable(in.name()));
        if (lifted)
            QVERIFY2(dimmed(out), qPrintable(out.name()));
        else
            QVERIFY2(bright(out), qPrintable(out.name()));
    }
};

static int runCalloutWeb(int argc, char **argv)
{
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    CalloutWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runCalloutWeb)
#include "tst_callout_web.moc"
