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
#include <QUuid>

#include <cmath>

using namespace kinora;
using namespace kinora::editing;
using kinora::preview::jsNumber;
using kinora::preview::jsString;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
const QString kScene = QStringLiteral("scene-0");
const QColor kRed(230, 50, 50);

SceneElement picture()
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    element.key = QStringLiteral("pw-media-ZOOM0001");
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://zoom-picture.png");
    content.width = 320;
    content.height = 180;
    element.content = content;
    FrameDescriptor flat;
    flat.style = FrameDescriptor::Style::flat;
    element.frame = flat;
    FramingState framing;
    framing.planeHeight = 0.1;
    element.framing = framing;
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

    QImage frame()
    {
        bool done = false;
        std::optional<QImage> image;
        m_capture->captureFrameImage(kScene, preview::FrameProcessing::processed, [&](std::optional<QImage> i) {
            image = std::move(i);
            done = true;
        });
        if (!QTest::qWaitFor([&done] { return done; }, 60000))
            return {};
        return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
    }

    int redPixels(const QImage &image)
    {
        return preview::testkit::countNear(image, image.rect(), kRed, 40);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<preview::PreviewEngine>();
        preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kWidth, kHeight));
        m_engine->setSceneScriptProvider(timelineScriptProvider());
        const QByteArray bytes = preview::testkit::pngOf(QSize(320, 180), kRed);
        m_engine->assetSchemeHandler().setProvider([bytes](const QString &name) -> std::optional<QByteArray> {
            if (name.compare(QLatin1String("zoom-picture.png"), Qt::CaseInsensitive) == 0)
                return bytes;
            return std::nullopt;
        });
        m_capture = std::make_unique<preview::PreviewCapture>(*m_engine);
        m_capture->setTransport(preview::FrameTransport::pageCall);

        m_scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Zoom"), 4.0);
        m_scene->setBackgroundColor(QStringLiteral("#303030"));
        m_scene->setElements({picture()});
        const QList<ZoomSegment> zooms{ZoomSegment{QUuid::createUuid(), 1.0, 3.0, 2.0, false, {}, {}}};
        m_scene->setZoomSegments(zooms);
        m_scene->setCameraAnimation(cameraKeyframes(RigScene::of(*m_scene), std::nullopt, validZoomSegments(zooms, 4),
                                                    OutputSize{kWidth, kHeight}, {}));

        bool called = false;
        preview::LoadResult result = Done{};
        m_engine->loadProject({m_scene}, kWidth, kHeight, false, [&](const preview::LoadResult &r) {
            called = true;
            result = r;
        });
        QVERIFY(QTest::qWaitFor([&called] { return called; }, 90000));
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().message));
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

int main(int argc, char **argv)
{
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    ZoomWebTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zoom_web.moc"
