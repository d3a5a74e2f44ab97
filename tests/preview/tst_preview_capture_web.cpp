// Captures from a real page in the web engine: frames over the frame socket and over the
// page call agree, have the canvas size and the scene's known pixels, the stacked frame has
// its matte below the colour, snapshots show the view, and the socket admits only our page.
#include "model/VideoScene.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/FramePipeline.h"
#include "preview/FrameSocket.h"
#include "preview/PageAssembly.h"
#include "preview/PageText.h"
#include "preview/PinchZoomState.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/support/PageTestKit.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include "support/TestMain.h"
#include <QTimer>
#include <QUuid>
#include <QWebEngineView>
#include <QWebSocket>

using namespace kinora;
using namespace kinora::preview;

Q_DECLARE_METATYPE(kinora::preview::FrameTransport)
Q_DECLARE_METATYPE(kinora::preview::FrameProcessing)

namespace {

using testkit::kPageHeight;
using testkit::kPageWidth;

// The assembled page with the elements module replaced by the stand-in of data/ (one green
// box at the left of each scene, over the scene's background).
QString pageWithStandIn(const QList<ScenePtr> &scenes)
{
    const QByteArray standIn = testkit::testData(QStringLiteral("standin_elements.js"));
    // The third scene's box is blue and near the top, over a picture that differs top and bottom.
    return standIn.isEmpty() ? QString()
                             : testkit::pageWithElementsStandIn(scenes, QSize(kPageWidth, kPageHeight), standIn,
                                                                QStringLiteral("window.__standInBoxes = {'scene-2': "
                                                                               "{x: -1.2, y: 1.2, color: 0x0000ff}};"));
}

// Green above, magenta below.
QByteArray upDownPicture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    for (int y = 32; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(255, 0, 255));
    return testkit::encoded(image, "PNG");
}

bool isBlue(QRgb p)
{
    return qBlue(p) > 180 && qRed(p) < 80 && qGreen(p) < 80;
}

// The centre of the blue pixels, or nothing when there are none.
std::optional<QPointF> blueCentre(const QImage &image)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isBlue(image.pixel(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n == 0)
        return std::nullopt;
    return QPointF(sx / n, sy / n);
}

bool isGreen(QRgb p)
{
    return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
}

bool isMagenta(QRgb p)
{
    return qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 60;
}

bool near(quint32 a, quint32 b, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > tolerance)
            return false;
    return true;
}

QString captureHex(quint32 value)
{
    return QString::number(value, 16).rightJustified(8, QLatin1Char('0'));
}

// The box of the stand-in scene sits left of the centre, a quarter of the width in.
QPoint boxAt(int width, int height)
{
    return {width / 4, height / 2};
}

} // namespace

class PreviewCaptureWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    std::unique_ptr<PreviewCapture> m_capture;
    QList<ScenePtr> m_scenes;

    Result<FrameBuffer, CaptureError> frame(const QString &id, FrameProcessing processing)
    {
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(id, processing, [&got](Result<FrameBuffer, CaptureError> r) { got = std::move(r); });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 30000))
            return Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("no answer")});
        return std::move(*got);
    }

    static QString why(const Result<FrameBuffer, CaptureError> &r)
    {
        return r.ok() ? QString() : QStringLiteral("%1: %2").arg(int(r.error().kind)).arg(r.error().detail);
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        QCOMPARE(m_capture->transport(), FrameTransport::socket);

        for (int i = 0; i < 3; ++i)
            m_scenes << VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        m_scenes[0]->setBackgroundColor(QStringLiteral("#336699")); // the second stays transparent
        const QByteArray picture = upDownPicture();
        m_engine->assetSchemeHandler().setProvider([picture](const QString &name) -> std::optional<QByteArray> {
            return name == QLatin1String("updown.png") ? std::optional<QByteArray>(picture) : std::nullopt;
        });
        SceneBackgroundImage image;
        image.src = QStringLiteral("plinkwave-asset://updown.png");
        image.width = 64;
        image.height = 64;
        image.fit = SceneBackgroundImage::Fit::stretch;
        m_scenes[2]->setBackgroundImage(image);

        const QString failed =
            testkit::loadPageAndWarm(*m_engine, *m_capture, pageWithStandIn(m_scenes), QStringLiteral("scene-0"), 60000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void frameHasTheCanvasSizeAndKnownPixels()
    {
        // The supersampled capture is reduced to the canvas size before it leaves the page.
        const auto processed = frame(QStringLiteral("scene-0"), FrameProcessing::processed);
        QVERIFY2(processed.ok(), qPrintable(why(processed)));
        QCOMPARE(processed->width(), kPageWidth);
        QCOMPARE(processed->height(), kPageHeight);
        QCOMPARE(m_capture->lastTiming().bytes, qint64(kPageWidth) * kPageHeight * 4);

        const quint32 background = 0xff336699u; // opaque, so premultiplied is the same
        const QPoint box = boxAt(kPageWidth, kPageHeight);
        // The post-processed picture shows the scene too (it went black while the page held two
        // copies of three.js).
        QVERIFY2(near(processed->pixel(0, 0), background), qPrintable(captureHex(processed->pixel(0, 0))));
        QVERIFY2(near(processed->pixel(kPageWidth - 1, kPageHeight - 1), background),
                 qPrintable(captureHex(processed->pixel(kPageWidth - 1, kPageHeight - 1))));
        const quint32 processedBox = processed->pixel(box.x(), box.y());
        QVERIFY2((processedBox >> 8 & 0xff) > 200 && (processedBox >> 16 & 0xff) < 40, qPrintable(captureHex(processedBox)));
        {
            const auto got = frame(QStringLiteral("scene-0"), FrameProcessing::raw);
            QVERIFY2(got.ok(), qPrintable(why(got)));
            QCOMPARE(got->width(), kPageWidth);
            QCOMPARE(got->height(), kPageHeight);
            // Rows from the top, in B, G, R, A: both corners show the background.
            QVERIFY2(near(got->pixel(0, 0), background), qPrintable(captureHex(got->pixel(0, 0))));
            QVERIFY2(near(got->pixel(kPageWidth - 1, kPageHeight - 1), background), qPrintable(captureHex(got->pixel(kPageWidth - 1, kPageHeight - 1))));
            const quint32 green = got->pixel(box.x(), box.y());
            QVERIFY2((green >> 8 & 0xff) > 200 && (green >> 16 & 0xff) < 40, qPrintable(captureHex(green)));
            QCOMPARE(m_capture->lastTiming().bytes, qint64(kPageWidth) * kPageHeight * 4);
            QVERIFY(m_capture->lastTiming().render > 0);
            // The copy out of the GL buffer is part of the page's render time.
            QVERIFY(m_capture->lastTiming().readBack >= 0);
            QVERIFY(m_capture->lastTiming().readBack <= m_capture->lastTiming().render);
        }
    }

    void bothTransportsDeliverTheSameFrame()
    {
        const auto bySocket = frame(QStringLiteral("scene-0"), FrameProcessing::raw);
        m_capture->setTransport(FrameTransport::pageCall);
        const auto byPageCall = frame(QStringLiteral("scene-0"), FrameProcessing::raw);
        m_capture->setTransport(FrameTransport::socket);
        QVERIFY2(bySocket.ok(), qPrintable(why(bySocket)));
        QVERIFY2(byPageCall.ok(), qPrintable(why(byPageCall)));
        QVERIFY(bySocket->view() == byPageCall->view());
        QVERIFY(m_capture->lastTiming().render < 0); // the page call does not say
        QVERIFY(m_capture->lastTiming().readBack < 0);
    }

    void stillKeepsTheSupersampledSize()
    {
        std::optional<std::optional<QImage>> got;
        m_capture->captureFrameImage(QStringLiteral("scene-0"), FrameProcessing::processed, [&got](auto i) { got = i; });
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 30000));
        QVERIFY(got->has_value());
        QCOMPARE((*got)->size(), QSize(2 * kPageWidth, 2 * kPageHeight));
        QCOMPARE((*got)->format(), QImage::Format_ARGB32_Premultiplied);
    }

    // A capture draws at the supersampled size without resizing the page's canvas (in software
    // GL a canvas resized makes its drawing buffer anew, hundreds of milliseconds a frame, and
    // loses its picture): an export's frame, in capture mode and out of it, and a still at the
    // supersampled size. The view goes on showing the scene.
    void capturesLeaveTheCanvasAlone_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<bool>("captureMode");
        QTest::newRow("frame") << false << false;
        QTest::newRow("frame in capture mode") << false << true;
        QTest::newRow("still") << true << false;
    }

    void capturesLeaveTheCanvasAlone()
    {
        QFETCH(bool, still);
        QFETCH(bool, captureMode);
        // Every change of the canvas's size from here on is counted.
        QCOMPARE(testkit::evalBool(*m_engine, QStringLiteral(
                     "(function () { const canvas = window.__plinkwaveScenes['scene-0'].renderer.domElement;"
                     "  if (window.__canvasSizeWatch) window.__canvasSizeWatch.disconnect();"
                     "  window.__canvasSizeChanges = 0;"
                     "  window.__canvasSizeWatch = new MutationObserver((list) => { window.__canvasSizeChanges += list.length; });"
                     "  window.__canvasSizeWatch.observe(canvas, { attributes: true, attributeFilter: ['width', 'height'] });"
                     "  return true; })()")),
                 std::optional<bool>(true));
        const auto setCaptureMode = [this](bool on) {
            bool done = false;
            m_capture->setCaptureMode(on, [&done] { done = true; });
            return QTest::qWaitFor([&done] { return done; }, 30000);
        };
        if (captureMode)
            QVERIFY(setCaptureMode(true));
        QSize captured;
        if (still) {
            std::optional<std::optional<QImage>> got;
            m_capture->captureFrameImage(QStringLiteral("scene-0"), FrameProcessing::processed, [&got](auto i) { got = i; });
            QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 30000));
            QVERIFY(got->has_value());
            captured = (*got)->size();
        } else {
            const auto got = frame(QStringLiteral("scene-0"), FrameProcessing::processed);
            QVERIFY2(got.ok(), qPrintable(why(got)));
            captured = QSize(got->width(), got->height());
        }
        const auto changes = testkit::evalNumber(
            *m_engine, QStringLiteral("window.__canvasSizeChanges + window.__canvasSizeWatch.takeRecords().length"));
        const auto scene = [](const QImage &view) {
            return !view.isNull() && isGreen(view.pixel(boxAt(view.width(), view.height())))
                   && near(view.pixel(2, 2), 0xff336699u, 3);
        };
        const QImage shown = testkit::viewWhen(*m_engine, scene, {}, 10000);
        if (captureMode)
            QVERIFY(setCaptureMode(false));
        QCOMPARE(captured, still ? QSize(2 * kPageWidth, 2 * kPageHeight) : QSize(kPageWidth, kPageHeight));
        QVERIFY2(changes == std::optional<double>(0),
                 qPrintable(QStringLiteral("the canvas changed size %1 times").arg(changes.value_or(-1))));
        QVERIFY2(scene(shown), qPrintable(shown.isNull() ? QStringLiteral("no picture") : captureHex(shown.pixel(2, 2))));
    }

    void stackedMatteLiesBelowTheColour()
    {
        // The transparent scene: clear around the box, opaque on it.
        const auto colour = frame(QStringLiteral("scene-1"), FrameProcessing::raw);
        QVERIFY2(colour.ok(), qPrintable(why(colour)));
        QCOMPARE(colour->pixel(0, 0) >> 24, 0u);
        const QPoint box = boxAt(kPageWidth, kPageHeight);
        QCOMPARE(colour->pixel(box.x(), box.y()) >> 24, 255u);

        const int gap = 4;
        const auto stacked = makeStackedAlpha(*colour, gap);
        QVERIFY(stacked);
        QCOMPARE(stacked->height(), 2 * kPageHeight + gap);
        QCOMPARE(stacked->pixel(box.x(), box.y()), colour->pixel(box.x(), box.y()));
        QCOMPARE(stacked->pixel(box.x(), kPageHeight + 1), 0u);
        QCOMPARE(captureHex(stacked->pixel(box.x(), kPageHeight + gap + box.y())), captureHex(0xffffffffu));
        QCOMPARE(captureHex(stacked->pixel(0, kPageHeight + gap)), captureHex(0xff000000u));
    }

    void unknownCompositionHasNoFrame()
    {
        const auto got = frame(QStringLiteral("no-such-scene"), FrameProcessing::raw);
        QVERIFY(!got.ok());
        QCOMPARE(got.error().kind, CaptureError::Kind::noFrame);
        QVERIFY(m_engine->jsLog().isEmpty());
    }

    void snapshotShowsTheView()
    {
        std::optional<std::optional<QImage>> got;
        m_capture->takeSnapshot([&got](auto i) { got = i; }, 160);
        QVERIFY(QTest::qWaitFor([&got] { return got.has_value(); }, 60000));
        QVERIFY(got->has_value());
        QCOMPARE((*got)->size(), QSize(160, 90));
        // The view shows the first scene over its background colour.
        const QRgb corner = (*got)->pixel(2, 2);
        QVERIFY2(near(corner, 0xff336699u, 3), qPrintable(captureHex(corner)));
    }

    void domCaptureHidesTheCanvases()
    {
        bool began = false;
        m_capture->beginDomCapture([&began] { began = true; });
        QVERIFY(QTest::qWaitFor([&began] { return began; }, 5000));
        // Only the page's DOM elements remain, over transparency. On a busy machine the
        // compositor can hand over a frame from before the canvases were hidden, so look
        // until the view shows it.
        QImage shot;
        const bool transparent = QTest::qWaitFor([&] {
            std::optional<std::optional<QImage>> got;
            m_capture->takeSnapshot([&got](auto i) { got = i; });
            if (!QTest::qWaitFor([&got] { return got.has_value(); }, 60000) || !got->has_value())
                return false;
            shot = **got;
            return qAlpha(shot.pixel(2, 2)) == 0;
        }, 20000);
        bool ended = false;
        m_capture->endDomCapture([&ended] { ended = true; });
        QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 5000));
        QVERIFY2(transparent, qPrintable(shot.isNull() ? QStringLiteral("no snapshot") : captureHex(shot.pixel(2, 2))));
        QCOMPARE(shot.format(), QImage::Format_ARGB32_Premultiplied);

        std::optional<std::optional<QImage>> after;
        m_capture->takeSnapshot([&after](auto i) { after = i; });
        QVERIFY(QTest::qWaitFor([&after] { return after.has_value(); }, 60000));
        QVERIFY(after->has_value());
        QVERIFY2(near((*after)->pixel(2, 2), 0xff336699u, 3), qPrintable(captureHex((*after)->pixel(2, 2))));
    }

    // After a capture the view draws the background it had before: the preview panel keeps
    // it transparent, a plain view white.
    void domCaptureGivesTheViewItsBackgroundBack_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::newRow("transparent") << QColor(Qt::transparent);
        QTest::newRow("white") << QColor(Qt::white);
    }
    void domCaptureGivesTheViewItsBackgroundBack()
    {
        QFETCH(QColor, background);
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        const QColor original = view->page()->backgroundColor();
        const auto restore = qScopeGuard([&] { view->page()->setBackgroundColor(original); });
        view->page()->setBackgroundColor(background);
        bool began = false;
        m_capture->beginDomCapture([&began] { began = true; });
        QCOMPARE(view->page()->backgroundColor(), QColor(Qt::transparent));
        QVERIFY(QTest::qWaitFor([&began] { return began; }, 5000));
        bool ended = false;
        m_capture->endDomCapture([&ended] { ended = true; });
        QCOMPARE(view->page()->backgroundColor(), background);
        QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 5000));
    }

    void capturesAreUprightLikeTheView()
    {
        // Show the third scene, and wait until the view shows its picture and its box.
        bool seeked = false;
        m_engine->seekProject(5.0, [&seeked] { seeked = true; });
        QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 10000));
        QImage view;
        const bool shown = QTest::qWaitFor([&] {
            std::optional<std::optional<QImage>> got;
            m_capture->takeSnapshot([&got](auto i) { got = i; });
            if (!QTest::qWaitFor([&got] { return got.has_value(); }, 60000) || !got->has_value())
                return false;
            view = **got;
            return isGreen(view.pixel(kPageWidth * 3 / 4, 4)) && blueCentre(view).has_value();
        }, 20000);
        QVERIFY2(shown, qPrintable(view.isNull() ? QStringLiteral("no snapshot") : captureHex(view.pixel(kPageWidth * 3 / 4, 4))));
        QCOMPARE(view.size(), QSize(kPageWidth, kPageHeight));
        QVERIFY2(isMagenta(view.pixel(kPageWidth * 3 / 4, kPageHeight - 5)), qPrintable(captureHex(view.pixel(kPageWidth * 3 / 4, kPageHeight - 5))));
        const QPointF viewBox = *blueCentre(view);
        QVERIFY(viewBox.y() < kPageHeight / 3.0); // the box is near the top of the view

        for (const FrameProcessing processing : {FrameProcessing::raw, FrameProcessing::processed}) {
            const auto frame = this->frame(QStringLiteral("scene-2"), processing);
            QVERIFY2(frame.ok(), qPrintable(why(frame)));
            const QImage captured = frame->toImage();
            QVERIFY2(isGreen(captured.pixel(kPageWidth * 3 / 4, 4)), qPrintable(captureHex(captured.pixel(kPageWidth * 3 / 4, 4))));
            QVERIFY2(isMagenta(captured.pixel(kPageWidth * 3 / 4, kPageHeight - 5)),
                     qPrintable(captureHex(captured.pixel(kPageWidth * 3 / 4, kPageHeight - 5))));
            const auto box = blueCentre(captured);
            QVERIFY(box);
            QVERIFY2(std::abs(box->x() - viewBox.x()) < 3 && std::abs(box->y() - viewBox.y()) < 3,
                     qPrintable(QStringLiteral("capture %1,%2 view %3,%4")
                                    .arg(box->x()).arg(box->y()).arg(viewBox.x()).arg(viewBox.y())));
        }
        std::optional<std::optional<QImage>> still;
        m_capture->captureFrameImage(QStringLiteral("scene-2"), FrameProcessing::processed, [&still](auto i) { still = i; });
        QVERIFY(QTest::qWaitFor([&still] { return still.has_value(); }, 30000));
        QVERIFY(still->has_value());
        const QImage big = **still; // twice the view's size
        QVERIFY(isGreen(big.pixel(big.width() * 3 / 4, 8)));
        QVERIFY(isMagenta(big.pixel(big.width() * 3 / 4, big.height() - 10)));
        const auto bigBox = blueCentre(big);
        QVERIFY(bigBox);
        QVERIFY2(std::abs(bigBox->y() / 2 - viewBox.y()) < 3, qPrintable(QString::number(bigBox->y())));

        seeked = false;
        m_engine->seekProject(0.0, [&seeked] { seeked = true; });
        QVERIFY(QTest::qWaitFor([&seeked] { return seeked; }, 10000));
    }

    void pipelinedFramesEqualOneAtATime_data()
    {
        QTest::addColumn<FrameTransport>("transport");
        QTest::addColumn<FrameProcessing>("processing");
        QTest::newRow("socket, raw") << FrameTransport::socket << FrameProcessing::raw;
        QTest::newRow("socket, processed") << FrameTransport::socket << FrameProcessing::processed;
        QTest::newRow("page call, raw") << FrameTransport::pageCall << FrameProcessing::raw;
    }

    void pipelinedFramesEqualOneAtATime()
    {
        QFETCH(FrameTransport, transport);
        QFETCH(FrameProcessing, processing);
        m_capture->setTransport(transport);
        const auto restore = qScopeGuard([this] { m_capture->setTransport(FrameTransport::socket); });
        // The second scene's box crosses the stage over the scene's two seconds: every frame
        // below differs from the others.
        QCOMPARE(testkit::evalBool(*m_engine, QStringLiteral(
                     "(function () { var tl = window.__timelines['scene-1'];"
                     " if (!tl.__crossing) { tl.to(window.__plinkwaveScenes['scene-1'].objects.box.position,"
                     " { x: 1.6, duration: 2, ease: 'none' }, 0); tl.__crossing = true; } return true; })()")),
                 std::optional<bool>(true));
        constexpr int count = 8;
        const QString id = QStringLiteral("scene-1");
        const auto seek = [this, id](std::int64_t index, std::function<void()> done) {
            m_engine->pageCalls().call(QStringLiteral("window.__timelines[%1].seek(%2), true")
                                           .arg(jsString(id), jsNumber(double(index) * 0.25)),
                                       [done = std::move(done)](const PageCallResult &) { done(); });
        };

        QList<QImage> single;
        for (int i = 0; i < count; ++i) {
            bool sought = false;
            seek(i, [&sought] { sought = true; });
            QVERIFY(QTest::qWaitFor([&sought] { return sought; }, 30000));
            const auto got = frame(id, processing);
            QVERIFY2(got.ok(), qPrintable(why(got)));
            single << got->toImage();
        }
        for (int i = 1; i < count; ++i)
            QVERIFY2(single[i] != single[i - 1], qPrintable(QStringLiteral("frames %1 and %2 agree").arg(i - 1).arg(i)));

        QStringList events;
        QList<QImage> pipelined;
        QList<std::optional<double>> drawnAt;
        std::optional<FramePipeline::Outcome> outcome;
        FramePipeline::Steps steps;
        steps.prepare = [&events, seek](std::int64_t index, std::function<void()> ready) {
            events << QStringLiteral("prepare %1").arg(index);
            seek(index, std::move(ready));
        };
        steps.consume = [&](std::int64_t index, Result<PageFrame, CaptureError> got, const CaptureTiming &timing,
                            std::function<void()> next) {
            events << QStringLiteral("consume %1").arg(index);
            const auto decoded = got ? frameFromPage(*got) : Result<FrameBuffer, CaptureError>(Err(got.error()));
            pipelined << (decoded ? decoded->toImage() : QImage());
            drawnAt << timing.sceneTime;
            // Handed back later, as a writer that is behind would.
            QTimer::singleShot(0, this, std::move(next));
        };
        steps.finished = [&outcome](FramePipeline::Outcome o) { outcome = o; };
        FramePipeline pipeline(*m_capture, id, processing, count, std::move(steps));
        pipeline.start();
        QVERIFY(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 120000));
        QCOMPARE(*outcome, FramePipeline::Outcome::completed);
        QCOMPARE(pipelined.size(), count);
        for (int i = 0; i < count; ++i) {
            QVERIFY2(pipelined[i] == single[i], qPrintable(QStringLiteral("frame %1 differs").arg(i)));
            // The page says which moment each frame shows: the one sought for it.
            QCOMPARE(drawnAt[i], std::optional<double>(double(i) * 0.25));
            QCOMPARE(events.count(QStringLiteral("consume %1").arg(i)), 1);
            QCOMPARE(events.count(QStringLiteral("prepare %1").arg(i)), 1);
            // The page was moved on to the next frame before this one was handed on.
            if (i + 1 < count)
                QVERIFY2(events.indexOf(QStringLiteral("prepare %1").arg(i + 1)) < events.indexOf(QStringLiteral("consume %1").arg(i)),
                         qPrintable(events.join(QStringLiteral(", "))));
            // ...but never two ahead of the frame handed on.
            if (i + 2 < count)
                QVERIFY2(events.indexOf(QStringLiteral("prepare %1").arg(i + 2)) > events.indexOf(QStringLiteral("consume %1").arg(i)),
                         qPrintable(events.join(QStringLiteral(", "))));
        }
    }

    void pipelineStopsAtCancellation()
    {
        bool cancel = false;
        QList<std::int64_t> consumed;
        std::optional<FramePipeline::Outcome> outcome;
        FramePipeline::Steps steps;
        steps.prepare = [](std::int64_t, std::function<void()> ready) { ready(); };
        steps.consume = [&](std::int64_t index, Result<PageFrame, CaptureError> got, const CaptureTiming &,
                            std::function<void()> next) {
            QVERIFY(got.ok());
            consumed << index;
            cancel = index == 2;
            next();
        };
        steps.cancelled = [&cancel] { return cancel; };
        steps.finished = [&outcome](FramePipeline::Outcome o) { outcome = o; };
        FramePipeline pipeline(*m_capture, QStringLiteral("scene-0"), FrameProcessing::raw, 10, std::move(steps));
        pipeline.start();
        QVERIFY(QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60000));
        QCOMPARE(*outcome, FramePipeline::Outcome::cancelled);
        QCOMPARE(consumed, (QList<std::int64_t>{0, 1, 2}));
        // Frames still under way are dropped, and nothing is told after the end.
        QVERIFY(QTest::qWaitFor([this] { return m_engine->pageCalls().pendingCount() == 0; }, 30000));
        QCOMPARE(consumed.size(), 3);
    }

    // The editing preview shows the page scaled into its window: the canvas then draws at the
    // size shown (never fewer pixels than the screen shows), lined up with the page's layers,
    // drawn again when the zoom changes, at full size while a pinch magnifies the page, while
    // every capture keeps the project's size and gives the same bytes as at full size.
    void capturesKeepTheirBytesWhileTheViewShowsThePageSmaller()
    {
        auto *view = qobject_cast<QWebEngineView *>(m_engine->webView());
        QVERIFY(view);
        const QStringList ids{QStringLiteral("scene-0"), QStringLiteral("scene-2")};
        QList<QImage> before;
        for (const QString &id : ids)
            for (const FrameProcessing processing : {FrameProcessing::raw, FrameProcessing::processed}) {
                const auto got = frame(id, processing);
                QVERIFY2(got.ok(), qPrintable(why(got)));
                before << got->toImage();
            }

        const QString canvasOf0 = QStringLiteral("document.querySelector('[data-composition-id=\"scene-0\"] canvas')");
        const auto canvasWidth = [&] {
            return testkit::evalNumber(*m_engine, QStringLiteral("(function () { const c = %1; return c ? c.width : -1; })()").arg(canvasOf0))
                .value_or(-2);
        };
        const auto canvasHeight = [&] {
            return testkit::evalNumber(*m_engine, QStringLiteral("(function () { const c = %1; return c ? c.height : -1; })()").arg(canvasOf0))
                .value_or(-2);
        };
        QCOMPARE(canvasWidth(), double(kPageWidth));
        const auto restore = qScopeGuard([&] {
            view->resize(kPageWidth, kPageHeight);
            view->setZoomFactor(1.0);
        });
        view->resize(kPageWidth / 2, kPageHeight / 2);
        view->setZoomFactor(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(canvasWidth() < kPageWidth, 20000);
        QVERIFY2(canvasWidth() >= kPageWidth / 2, qPrintable(QString::number(canvasWidth())));
        QVERIFY2(canvasHeight() >= kPageHeight / 2 && canvasHeight() < kPageHeight, qPrintable(QString::number(canvasHeight())));

        // The 3D layer covers its composition exactly, as the page's own layers do.
        QCOMPARE(testkit::evalBool(*m_engine, QStringLiteral(
                                                  "(function () { const c = %1; const a = c.getBoundingClientRect();"
                                                  "  const b = c.closest('[data-composition-id]').getBoundingClientRect();"
                                                  "  return Math.abs(a.left - b.left) < 0.5 && Math.abs(a.top - b.top) < 0.5"
                                                  "    && Math.abs(a.width - b.width) < 0.5 && Math.abs(a.height - b.height) < 0.5"
                                                  "    && b.width === %2; })()")
                                                  .arg(canvasOf0)
                                                  .arg(kPageWidth)),
                 std::optional<bool>(true));

        // The resized canvas was drawn again: the view shows the scene, box and background.
        const QPoint box = boxAt(kPageWidth / 2, kPageHeight / 2);
        QImage shown;
        const bool drawn = QTest::qWaitFor([&] {
            std::optional<std::optional<QImage>> got;
            m_capture->takeSnapshot([&got](auto i) { got = i; });
            if (!QTest::qWaitFor([&got] { return got.has_value(); }, 60000) || !got->has_value())
                return false;
            shown = **got;
            return shown.width() > box.x() && isGreen(shown.pixel(box)) && near(shown.pixel(2, 2), 0xff336699u, 3);
        }, 20000);
        QVERIFY2(drawn, qPrintable(shown.isNull() ? QStringLiteral("no snapshot")
                                                  : captureHex(shown.pixel(std::min(box.x(), shown.width() - 1), std::min(box.y(), shown.height() - 1)))));

        QList<QImage> after;
        for (const QString &id : ids)
            for (const FrameProcessing processing : {FrameProcessing::raw, FrameProcessing::processed}) {
                const auto got = frame(id, processing);
                QVERIFY2(got.ok(), qPrintable(why(got)));
                QCOMPARE(got->width(), kPageWidth);
                QCOMPARE(got->height(), kPageHeight);
                after << got->toImage();
            }
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i)
            QVERIFY2(after[i] == before[i], qPrintable(QStringLiteral("capture %1 differs").arg(i)));

        // A pinch over the preview magnifies the page: the canvas draws at the project's size
        // until the pinch ends.
        const auto runScript = [this](const QString &script) {
            bool done = false;
            m_engine->pageCalls().call(script, [&done](const PageCallResult &) { done = true; });
            return QTest::qWaitFor([&done] { return done; }, 10000);
        };
        QVERIFY(runScript(PinchZoomState::zoomScript(2.0, QPointF(40, 20))));
        QTRY_COMPARE_WITH_TIMEOUT(canvasWidth(), double(kPageWidth), 20000);
        QVERIFY(runScript(PinchZoomState::resetScript()));
        QTRY_VERIFY_WITH_TIMEOUT(canvasWidth() < kPageWidth, 20000);

        // Back at full size, the canvas is the project's size again.
        view->resize(kPageWidth, kPageHeight);
        view->setZoomFactor(1.0);
        QTRY_COMPARE_WITH_TIMEOUT(canvasWidth(), double(kPageWidth), 20000);
        QCOMPARE(canvasHeight(), double(kPageHeight));
    }

    void socketAdmitsOnlyItsSecret()
    {
        FrameSocket socket;
        QVERIFY(socket.isListening());
        QVERIFY(socket.url().startsWith(QLatin1String("ws://127.0.0.1:")));
        QUrl wrong(socket.url());
        wrong.setPath(QStringLiteral("/guess"));
        QWebSocket client;
        bool closed = false;
        connect(&client, &QWebSocket::disconnected, this, [&closed] { closed = true; });
        client.open(wrong);
        QVERIFY(QTest::qWaitFor([&closed] { return closed; }, 5000));

        // A frame in two slices over two connections, the second slice arriving first.
        QWebSocket first, second;
        QStringList acks;
        for (QWebSocket *ours : {&first, &second}) {
            connect(ours, &QWebSocket::textMessageReceived, this, [&acks](const QString &t) { acks << t; });
            ours->open(QUrl(socket.url()));
        }
        QVERIFY(QTest::qWaitFor([&] { return first.state() == QAbstractSocket::ConnectedState
                                             && second.state() == QAbstractSocket::ConnectedState; }, 5000));
        const QString token = socket.newToken();
        second.sendTextMessage(token + QStringLiteral("|1|2"));
        second.sendBinaryMessage(QByteArray("efgh"));
        QVERIFY(QTest::qWaitFor([&] { return acks.contains(token + QStringLiteral("|1")); }, 5000));
        QVERIFY(!socket.take(token)); // not whole yet
        first.sendTextMessage(token + QStringLiteral("|0|2"));
        first.sendBinaryMessage(QByteArray("abcd"));
        QVERIFY(QTest::qWaitFor([&] { return acks.contains(token + QStringLiteral("|0")); }, 5000));
        QCOMPARE(socket.take(token), std::optional<QByteArray>(QByteArray("abcdefgh")));
        QVERIFY(!socket.take(token));
        // Bytes without an announcement are nobody's.
        first.sendBinaryMessage(QByteArray("zz"));
        first.sendTextMessage(QStringLiteral("bad|7|2"));
        first.sendBinaryMessage(QByteArray("zz"));
        // A connection's messages are handled in order: once a frame sent after them is
        // answered, they have been handled too.
        const QString after = socket.newToken();
        first.sendTextMessage(after + QStringLiteral("|0|1"));
        first.sendBinaryMessage(QByteArray("next"));
        QVERIFY(QTest::qWaitFor([&] { return acks.contains(after + QStringLiteral("|0")); }, 5000));
        QVERIFY(!socket.take(QStringLiteral("bad")));
        QVERIFY(!acks.contains(QStringLiteral("bad|7")));
        QCOMPARE(socket.take(after), std::optional<QByteArray>(QByteArray("next")));
    }
};

static int runPreviewCaptureWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PreviewCaptureWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPreviewCaptureWeb)
#include "tst_preview_capture_web.moc"
