// A callout segment in the real preview page, played by the scene's timeline script: at a
// time inside the segment the rendered frame shows its region lifted (the region bright, the
// rest of the screen dimmed), before and after the segment the screen is untouched; on a
// phone showing a landscape recording cropped to its screen, the lifted card stands where the
// region sheet shows the region.
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CalloutScript.h"
#include "editing/SceneAnimation.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"
#include "model/FrameCatalog.h"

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
// The keys join an element to its picture in the page: the scripts below look a device up by scene
// id and key together. The scene ids follow the order in which the scenes are handed to the page,
// so the picture's scene has to stay first; initTestCase checks both ids after loading.
const QString kKey = QStringLiteral("pw-media-CALLOUT1");
const QString kScene = QStringLiteral("scene-0");
const QString kPhoneKey = QStringLiteral("pw-media-CALLOUT2");
const QString kPhoneScene = QStringLiteral("scene-1");

SceneElement picture()
{
    return preview::testkit::flatPicture(kKey, QStringLiteral("callout-picture.png"), QSize(200, 400), 0.25);
}

// A 16:9 recording on the phone: its screen shows the middle of it, cropped to keep the aspect.
SceneElement phoneRecording()
{
    SceneElement media = preview::testkit::flatPicture(kPhoneKey, QStringLiteral("callout-wide.png"), QSize(320, 180), 0.25);
    media.frame = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max")).value();
    media.framing->planeHeight.reset();
    media.framing->wrapperScale = 1.2;
    return media;
}

} // namespace

// The page is loaded once in initTestCase and shared by the tests, so each one seeks to its own
// time before it reads anything that depends on time. The phone test also overwrites the callout's
// timeline values by hand, and a later seek sets them from the timeline again.
class CalloutWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    // Built over a reference to the engine, so it has to go first. Declaring it after the engine
    // gives that order on destruction too.
    std::unique_ptr<preview::PreviewCapture> m_capture;
    QStringList m_lines;
    ScenePtr m_scene;
    ScenePtr m_phoneScene;

    // An empty result means that no value came back, which is why callers compare with true or
    // supply a fallback instead of reading the value directly.
    std::optional<bool> evalBool(const QString &script) { return preview::testkit::evalBool(*m_engine, script); }
    std::optional<double> evalNumber(const QString &script) { return preview::testkit::evalNumber(*m_engine, script); }

    // Where a point of the screen (u, v from the top left) lands in the frame, as fractions.
    QPointF screenPoint(double u, double v)
    {
        // The screen mesh has its origin in the middle with y upwards, while (u, v) counts from
        // the top left, hence u - 0.5 and 0.5 - v: the point (0.5, 0.475) becomes x = 0 and y =
        // 0.025 of the height. The four arguments given here leave the last placeholder open, and
        // each evaluation below fills it with the coordinate it wants.
        const QString point = QStringLiteral(
            "(() => { const h = window.__plinkwaveScenes[%1]; const c = window.__pwCursorDevice(%1, %2);"
            "  const m = c.callout.mapping; const p = c.screenMesh.position.clone();"
            "  p.set((%3 - 0.5) * m.w, (0.5 - %4) * m.h, 0);"
            "  c.screenMesh.updateMatrixWorld(true); p.applyMatrix4(c.screenMesh.matrixWorld).project(h.camera);"
            "  return %5; })()")
                                  .arg(jsString(kScene), jsString(kKey), jsNumber(u), jsNumber(v));
        // Projection yields -1 to 1 with y upwards; the two expressions turn that into 0 to 1 with
        // y downwards. A failed evaluation becomes -1, which lies outside the frame and is caught
        // by the caller's check.
        const double x = evalNumber(point.arg(QStringLiteral("(p.x + 1) / 2"))).value_or(-1);
        const double y = evalNumber(point.arg(QStringLiteral("(1 - p.y) / 2"))).value_or(-1);
        return QPointF(x, y);
    }

    // The scene's rendered frame with the project seeked to `time`.
    QImage frameAt(double time)
    {
        // The comma expression makes the script yield true whatever the seek itself returns, so
        // anything else means that the script failed. The caller then gets a null image, which it
        // has to check for.
        const std::optional<bool> seeked =
            evalBool(QStringLiteral("(window.__seekProject(%1), true)").arg(jsNumber(time)));
        if (seeked != true)
            return {};
        return preview::testkit::processedFrame(*m_capture, kScene);
    }

    static QColor colourAt(const QImage &frame, QPointF fraction)
    {
        // A fraction of exactly 1 would give an index one past the last pixel, so the index is
        // held to the frame on both axes.
        return frame.pixelColor(qBound(0, int(fraction.x() * frame.width()), frame.width() - 1),
                                qBound(0, int(fraction.y() * frame.height()), frame.height() - 1));
    }

    // The thresholds fit the red picture served below: 230, 50, 50 is bright with room for
    // rendering differences. The two ranges don't meet, so a half-dimmed pixel with red between
    // 120 and 170 passes neither. The grey scene background would count as dimmed, so the sampled
    // point has to lie on the picture.
    static bool bright(const QColor &c) { return c.red() > 170 && c.green() < 110; }
    static bool dimmed(const QColor &c) { return c.red() < 120 && c.red() - c.green() < 60; }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<preview::PreviewEngine>();
        preview::testkit::prepareEngine(*m_engine, m_temp.path(), m_lines, QSize(kPageWidth, kPageHeight));
        m_engine->setSceneScriptProvider(
            timelineScriptProvider([](const VideoScene &scene) { return calloutTimelineScript(scene); }));
        // Sizes match those declared by picture() and phoneRecording(). The tall one is red
        // because bright() and dimmed() judge by red against green.
        const QByteArray tall = preview::testkit::pngOf(QSize(200, 400), QColor(230, 50, 50));
        const QByteArray wide = preview::testkit::pngOf(QSize(320, 180), QColor(50, 50, 230));
        // The byte arrays are captured by copy, since the provider goes on serving them after this
        // method has returned.
        m_engine->assetSchemeHandler().setProvider([tall, wide](const QString &asked) -> std::optional<QByteArray> {
            if (asked.compare(QStringLiteral("callout-picture.png"), Qt::CaseInsensitive) == 0)
                return tall;
            if (asked.compare(QStringLiteral("callout-wide.png"), Qt::CaseInsensitive) == 0)
                return wide;
            return std::nullopt;
        });
        m_capture = std::make_unique<preview::PreviewCapture>(*m_engine);
        m_capture->setTransport(preview::FrameTransport::pageCall);

        // Both scenes last 4 s and play one after the other, so the phone scene's second 2 is
        // second 6 of the project.
        m_scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Callout"), 4.0);
        m_scene->setBackgroundColor(QStringLiteral("#303030"));
        m_scene->setElements({picture()});
        // Active from 1 to 3 s. The region's top and bottom are set by hand so that the tests know
        // a height inside it, 0.475, and one well below it, 0.85.
        CalloutSegment callout = newCallout(CalloutRange{1.0, 3.0});
        callout.v0 = 0.4;
        callout.v1 = 0.55;
        m_scene->setCalloutSegments({callout});
        m_phoneScene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Phone"), 4.0);
        m_phoneScene->setBackgroundColor(QStringLiteral("#303030"));
        m_phoneScene->setElements({phoneRecording()});
        m_phoneScene->setCalloutSegments({newCallout(CalloutRange{1.0, 3.0})});

        const QString failure =
            preview::testkit::loadAndWait(*m_engine, {m_scene, m_phoneScene}, QSize(kPageWidth, kPageHeight));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(m_scene->compositionID(), std::optional<QString>(kScene));
        QCOMPARE(m_phoneScene->compositionID(), std::optional<QString>(kPhoneScene));
        // A loaded page may still lack the pictures. Each device must have its image texture and
        // its callout before a test samples pixels or reads the callout's geometry.
        for (const auto &[scene, key] : {std::pair(kScene, kKey), std::pair(kPhoneScene, kPhoneKey)}) {
            QVERIFY(QTest::qWaitFor(
                [this, scene, key] {
                    return evalBool(QStringLiteral("(() => { const c = window.__pwCursorDevice(%1, %2);"
                                                   "  return !!(c && c.mode === 'image' && c.mat && c.mat.map && c.callout); })()")
                                        .arg(jsString(scene), jsString(key)))
                        == true;
                },
                30000));
        }
    }

    void cleanupTestCase()
    {
        // The capture refers to the engine, so it is released first.
        m_capture.reset();
        m_engine.reset();
    }

    void theTimelineCarriesTheCallout()
    {
        const QString callout = QStringLiteral("window.__plinkwaveScenes[%1].objects['pw-callout']").arg(jsString(kScene));
        // The comma seeks first and reads afterwards, in one evaluation. Second 2 is the middle of
        // the segment, where the callout is fully engaged; 0.5 and 3.5 lie on either side of it.
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(2.0), %1.engagement)").arg(callout)), 1.0);
        QCOMPARE(evalNumber(QStringLiteral("%1.v1").arg(callout)), 0.55);
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(0.5), %1.engagement)").arg(callout)), 0.0);
        QCOMPARE(evalNumber(QStringLiteral("(window.__seekProject(3.5), %1.rise)").arg(callout)), 0.0);
        // The message may be built even when the check passes, so the condition keeps first() off
        // an empty log.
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
        // Halfway between the region's top at 0.4 and its bottom at 0.55.
        const QPointF inside = screenPoint(0.5, 0.475);
        const QPointF outside = screenPoint(0.5, 0.85);
        QVERIFY2(QRectF(0, 0, 1, 1).contains(inside) && QRectF(0, 0, 1, 1).contains(outside),
                 qPrintable(QStringLiteral("%1,%2 %3,%4").arg(inside.x()).arg(inside.y()).arg(outside.x()).arg(outside.y())));
        const QImage frame = frameAt(time);
        QVERIFY(!frame.isNull());
        const QColor in = colourAt(frame, inside);
        const QColor out = colourAt(frame, outside);
        // The region is bright in every row; what tells the rows apart is the rest of the screen.
        QVERIFY2(bright(in), qPrintable(in.name()));
        if (lifted)
            QVERIFY2(dimmed(out), qPrintable(out.name()));
        else
            QVERIFY2(bright(out), qPrintable(out.name()));
    }

    // The region sheet draws the region on the still; the page lifts a card of the same place
    // and shape: on the phone, the region's share of what its screen shows, not of the whole
    // recording reaching past the screen's sides.
    void onAPhoneTheCardStandsWhereTheSheetShowsTheRegion()
    {
        const CalloutSegment callout = m_phoneScene->calloutSegments().constFirst();
        const CalloutRegionPickerContext sheet =
            calloutRegionContext(OutputSize{kPageWidth, kPageHeight}, *m_phoneScene, callout);
        const QRectF drawn = sheet.stillRect(QPointF(callout.u0, callout.v0), QPointF(callout.u1, callout.v1));
        // The recording is landscape, so an upright rectangle shows that the region is measured on
        // the phone's screen.
        QVERIFY2(drawn.height() > drawn.width() * 1.2, qPrintable(QStringLiteral("%1x%2").arg(drawn.width()).arg(drawn.height())));

        // The screen crops the recording's sides.
        QCOMPARE(evalBool(QStringLiteral("(() => { const w = window.__pwCursorDevice(%1, %2).contentWindow;"
                                         "  return !!w && w.u1 - w.u0 < 0.5; })()")
                              .arg(jsString(kPhoneScene), jsString(kPhoneKey))),
                 true);
        // Fully shown without the rise's magnification: the content quad is the region itself.
        const QString shown = QStringLiteral(
            "(() => { window.__seekProject(4 + 2.0); const h = window.__plinkwaveScenes[%1];"
            "  const o = h.objects['pw-callout']; o.engagement = 1; o.rise = 0; h.render();"
            "  return window.__pwCursorDevice(%1, %2).callout.content.scale.x > 1e-3; })()")
                                  .arg(jsString(kPhoneScene), jsString(kPhoneKey));
        // Every attempt seeks, sets the values and renders again, until the content quad has a
        // real size. The values are set after the seek because seeking would put the timeline's
        // own back.
        QTRY_COMPARE_WITH_TIMEOUT(evalBool(shown), std::optional<bool>(true), 60000);
        // Measures the card's bounding box from the four corners of a unit quad, without seeking,
        // so the pose set above still holds. The box starts inverted, from 1 down to 0, so that
        // corners within the frame set its sides. The vector class is taken from the camera's own
        // position, so the script needs no name for it.
        const QString corners = QStringLiteral(
            "(() => { const h = window.__plinkwaveScenes[%1]; const q = window.__pwCursorDevice(%1, %2).callout.content;"
            "  q.updateMatrixWorld(true); let x0 = 1, y0 = 1, x1 = 0, y1 = 0;"
            "  for (const [a, b] of [[-0.5, -0.5], [0.5, -0.5], [-0.5, 0.5], [0.5, 0.5]]) {"
            "    const p = q.localToWorld(new h.camera.position.constructor(a, b, 0)).project(h.camera);"
            "    const x = (p.x + 1) / 2, y = (1 - p.y) / 2;"
            "    x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y); }"
            "  return [x0, y0, x1, y1].join(' '); })()")
                                    .arg(jsString(kPhoneScene), jsString(kPhoneKey));
        // A failed evaluation becomes an empty string, which splits into one part, so the count
        // check stops the test before the edges are read.
        const QStringList edges =
            preview::testkit::evalAwaited(*m_engine, corners, std::chrono::milliseconds(5000)).value_or(QVariant()).toString().split(u' ');
        QCOMPARE(edges.size(), 4);
        const QRectF lifted(QPointF(edges[0].toDouble(), edges[1].toDouble()), QPointF(edges[2].toDouble(), edges[3].toDouble()));
        // The screen lies a little nearer the camera than the plane the sheet measures on, and
        // the card is lifted off it: a few per cent larger at most.
        const double slack = 0.06 * std::max(drawn.width(), drawn.height());
        // The slack is one absolute distance for all four edges: a region 0.3 wide and 0.5 high
        // allows 0.03 on each.
        const auto near = [slack](double a, double b) { return std::fabs(a - b) <= slack; };
        QVERIFY2(near(lifted.left(), drawn.left()) && near(lifted.right(), drawn.right())
                     && near(lifted.top(), drawn.top()) && near(lifted.bottom(), drawn.bottom()),
                 qPrintable(QStringLiteral("sheet %1,%2 %3x%4, card %5,%6 %7x%8")
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                .arg(lifted.x()).arg(lifted.y()).arg(lifted.width()).arg(lifted.height())));
    }
};

// The schemes are registered before the application object exists, because custom URL schemes have
// to be known before the web engine starts; keep that order.
static int runCalloutWeb(int argc, char **argv)
{
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    CalloutWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runCalloutWeb)
#include "tst_callout_web.moc"
