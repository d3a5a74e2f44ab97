// A zoom segment in the real preview page, played by the scene's timeline through the
// camera rig keyframes: inside the segment the camera is closer and the media fills more of
// the frame than before it; a rig poke moves the camera at once, and the next seek puts the
// timeline's pose back.
#include "editing/CameraRig.h"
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

#include <cmath>

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsNumber;
using kinora::preview::jsString;

namespace {

using preview::testkit::kPageHeight;
using preview::testkit::kPageWidth;
const QString kScene = QStringLiteral("scene-0");
const QColor kRed(230, 50, 50);

SceneElement picture()
{
    SceneElement element = preview::testkit::flatPicture(QStringLiteral("pw-media-ZOOM0001"),
                                                         QStringLiteral("zoom-picture.png"), QSize(320, 180), 0.1);
    element.y = 0.06; // at the camera's look-at point
    return element;
}

} // namespace

class ZoomWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    std::unique_ptr<preview::PreviewCapture> m_capture;
    QStringList m_lines;
    ScenePtr m_scene;

    std::optional<bool> evalBool(const QString &script) { return preview::testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return preview::testkit::evalNumber(*m_engine, script); }

    bool seek(double time)
    {
        return evalBool(QStringLiteral("(window.__seekProject(%1), true)").arg(jsNumber(time))) == true;
    }

    // The camera's distance from the point it looks at.
    double cameraDistance()
    {
        return evalNumber(QStringLiteral("(() => { const h = window.__plinkwaveScenes[%1]; const r = h.objects['pw-camera'];"
                                         " const c = h.camera.position; return Math.hypot(c.x - r.targetX, c.y - 0.06 - r.targetY, c.z); })()")
                              .arg(jsString(kScene)))
            .value_or(std::nan(""));
    }

    QImage frame() { return preview::testkit::processedFrame(*m_capture, kScene); }

    int redPixels(const QImage &image)
    {
        return preview::testkit::countNear(image, image.rect(), kRed, 40);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<preview::PreviewEngine>();
        preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_engine->setSceneScriptProvider(timelineScriptProvider());
        preview::testkit::servePicture(*m_engine, QStringLiteral("zoom-picture.png"),
                                       preview::testkit::pngOf(QSize(320, 180), kRed));
        m_capture = std::make_unique<preview::PreviewCapture>(*m_engine);
        m_capture->setTransport(preview::FrameTransport::pageCall);

        m_scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Zoom"), 4.0);
        m_scene->setBackgroundColor(QStringLiteral("#303030"));
        m_scene->setElements({picture()});
        const QList<ZoomSegment> zooms{ZoomSegment{QUuid::createUuid(), 1.0, 3.0, 2.0, false, {}, {}}};
        m_scene->setZoomSegments(zooms);
        m_scene->setCameraAnimation(cameraKeyframes(RigScene::of(*m_scene), std::nullopt, validZoomSegments(zooms, 4),
                                                    OutputSize{kPageWidth, kPageHeight}, {}));

        const QString failure = preview::testkit::loadAndWait(*m_engine, {m_scene}, QSize(kPageWidth, kPageHeight));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_scene->compositionID(), std::optional<QString>(kScene));
        // The picture has arrived once the frame shows red.
        QVERIFY(QTest::qWaitFor([this] { return seek(0.2) && redPixels(frame()) > 100; }, 60000));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void theZoomMagnifiesTheMedia()
    {
        QVERIFY(seek(0.2));
        const double restDistance = cameraDistance();
        const int restRed = redPixels(frame());
        QVERIFY(seek(2.0));
        const double zoomedDistance = cameraDistance();
        const int zoomedRed = redPixels(frame());
        QVERIFY2(std::abs(zoomedDistance - restDistance / 2) < 1e-6,
                 qPrintable(QStringLiteral("%1 -> %2").arg(restDistance).arg(zoomedDistance)));
        // Twice as close: the media covers far more of the frame (its edges leave the frame,
        // so less than four times; 2.9 times measured).
        QVERIFY2(zoomedRed > 2 * restRed, qPrintable(QStringLiteral("%1 -> %2 red pixels").arg(restRed).arg(zoomedRed)));
        // And after the zoom the camera is back.
        QVERIFY(seek(3.9));
        QVERIFY(std::abs(cameraDistance() - restDistance) < 1e-6);
        QVERIFY2(m_engine->jsLog().isEmpty(), qPrintable(m_engine->jsLog().isEmpty() ? QString() : m_engine->jsLog().first().errorMessage));
    }

    void aRigPokeMovesTheCameraUntilTheNextSeek()
    {
        QVERIFY(seek(0.2));
        const double restDistance = cameraDistance();
        bool done = false;
        evaluatePageScript(*m_engine, cameraRigScript(kScene, RigPose{0.25, 0, 0, 0, 0}), QStringLiteral("pokeCameraRig"),
                           JSLogSeverity::error, [&done] { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, preview::testkit::kAnswerTimeoutMs));
        QVERIFY(std::abs(cameraDistance() - restDistance / 4) < 1e-6);
        QVERIFY(seek(0.3));
        QVERIFY(std::abs(cameraDistance() - restDistance) < 1e-6);
        // A poke at a scene the page does not have does nothing and fails nothing.
        done = false;
        evaluatePageScript(*m_engine, cameraRigScript(QStringLiteral("scene-'9"), RigPose{}), QStringLiteral("pokeCameraRig"),
                           JSLogSeverity::error, [&done] { done = true; });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, preview::testkit::kAnswerTimeoutMs));
        QVERIFY(m_engine->jsLog().isEmpty());
    }
};

static int runZoomWeb(int argc, char **argv)
{
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    ZoomWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runZoomWeb)

#include "tst_zoom_web.moc"
