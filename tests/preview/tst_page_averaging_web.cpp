// A frame of a supersampled capture is averaged down to the canvas size in the page, on the
// GPU. The same picture sent as drawn and averaged here must give the same pixels (within one
// level), for detail finer than the averaging block, partly transparent, on an opaque page
// and on a transparent one (whose clear corners stay clear).
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

using testkit::kPageHeight;
using testkit::kPageWidth;

class PageAveragingWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    std::unique_ptr<PreviewCapture> m_capture;
    std::optional<testkit::Backdrop> m_loaded;

    static QString hex(quint32 value) { return QString::number(value, 16).rightJustified(8, QLatin1Char('0')); }

    // The largest difference of one channel between the two pixels.
    static int channelDistance(quint32 a, quint32 b)
    {
        int worst = 0;
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)));
        return worst;
    }

    Result<FrameBuffer, CaptureError> frame(const QString &id)
    {
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(id, FrameProcessing::processed,
                                [&got](Result<FrameBuffer, CaptureError> r) { got = std::move(r); });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 60000))
            return Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("no answer")});
        return std::move(*got);
    }

    // The frame of scene-0 as drawn, at the supersampled size.
    Result<PageFrame, CaptureError> drawnFrame()
    {
        const auto answer = testkit::evalAwaited(*m_engine, QStringLiteral("window.__captureFrameBase64('scene-0', true, false)"),
                                                 std::chrono::milliseconds(60000));
        if (!answer)
            return Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("no answer")});
        return readFrameAnswer(*answer, OutSize::required);
    }

    // One scene without a background: a plane of fine detail, its box out of sight.
    QString load(testkit::Backdrop backdrop)
    {
        if (m_loaded == backdrop)
            return {};
        m_loaded.reset();
        if (const QString failed = testkit::loadStandInScene(
                *m_engine, *m_capture, QSize(kPageWidth, kPageHeight),
                QStringLiteral("window.__standInBoxes = {'scene-0': {x: -100}}; window.__standInDetail = {'scene-0': true};"),
                backdrop);
            !failed.isEmpty())
            return failed;
        m_loaded = backdrop;
        return {};
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void pageAveragesLikeTheEngine_data()
    {
        // Enums as numbers: the folder's tests share translation units and their type declarations.
        QTest::addColumn<int>("backdropNumber");
        QTest::addColumn<int>("transportNumber");
        const auto row = [](const char *name, testkit::Backdrop backdrop, FrameTransport transport) {
            QTest::newRow(name) << int(backdrop) << int(transport);
        };
        row("opaque page, socket", testkit::Backdrop::opaque, FrameTransport::socket);
        row("opaque page, page call", testkit::Backdrop::opaque, FrameTransport::pageCall);
        row("transparent page, socket", testkit::Backdrop::transparent, FrameTransport::socket);
        row("transparent page, page call", testkit::Backdrop::transparent, FrameTransport::pageCall);
    }

    void pageAveragesLikeTheEngine()
    {
        QFETCH(int, backdropNumber);
        QFETCH(int, transportNumber);
        const auto backdrop = testkit::Backdrop(backdropNumber);
        const auto transport = FrameTransport(transportNumber);
        const QString failure = load(backdrop);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_capture->setTransport(transport);
        const auto restore = qScopeGuard([this] { m_capture->setTransport(FrameTransport::socket); });

        const auto onPage = frame(QStringLiteral("scene-0"));
        QVERIFY2(onPage.ok(), qPrintable(onPage.ok() ? QString() : onPage.error().detail));
        QCOMPARE(onPage->width(), kPageWidth);
        QCOMPARE(onPage->height(), kPageHeight);
        QCOMPARE(m_capture->lastTiming().bytes, qint64(kPageWidth) * kPageHeight * 4);

        // The same picture as drawn, twice the size each way, averaged here.
        const auto drawn = drawnFrame();
        QVERIFY2(drawn.ok(), qPrintable(drawn.ok() ? QString() : drawn.error().detail));
        QCOMPARE(drawn->srcWidth, 2 * kPageWidth);
        QCOMPARE(drawn->srcHeight, 2 * kPageHeight);
        const auto here = frameFromPage(*drawn);
        QVERIFY(here.ok());
        const auto big = imageFromPage(*drawn);
        QVERIFY(big.ok());

        int worst = 0, partial = 0, unlikeOneSample = 0;
        QPoint worstAt;
        for (int y = 0; y < kPageHeight; ++y) {
            for (int x = 0; x < kPageWidth; ++x) {
                const quint32 averaged = here->pixel(x, y);
                const int d = channelDistance(onPage->pixel(x, y), averaged);
                if (d > worst) {
                    worst = d;
                    worstAt = {x, y};
                }
                const int alpha = int(averaged >> 24);
                partial += alpha > 0 && alpha < 255;
                // The detail is finer than a block: one pixel of a block is not its average.
                unlikeOneSample += channelDistance(averaged, big->pixel(2 * x, 2 * y)) > 8;
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 levels apart at %2,%3: %4 from the page, %5 here")
                                            .arg(worst)
                                            .arg(worstAt.x())
                                            .arg(worstAt.y())
                                            .arg(hex(onPage->pixel(worstAt.x(), worstAt.y())))
                                            .arg(hex(here->pixel(worstAt.x(), worstAt.y())))));
        // The detail covers the middle 60 % each way, about a third of the picture.
        QVERIFY2(unlikeOneSample > kPageWidth * kPageHeight / 5, qPrintable(QString::number(unlikeOneSample)));
        if (backdrop == testkit::Backdrop::transparent) {
            QVERIFY2(partial > kPageWidth * kPageHeight / 5, qPrintable(QString::number(partial)));
            QCOMPARE(hex(onPage->pixel(0, 0)), hex(0));
            QCOMPARE(hex(onPage->pixel(kPageWidth - 1, kPageHeight - 1)), hex(0));
        }
    }

    // The averaging reads the anti-aliased picture itself and adds the final quad's grain per
    // sample, instead of averaging the quad's 8-bit picture: with each effect alone the frame
    // stays the one the full-size picture, averaged here, gives (within one level, in few pixels).
    void eachEffectAveragesLikeTheEngine_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<bool>("smoothed");
        for (const char *effect : {"", "bloom", "dof", "motionBlur", "gtao", "anamorphic"})
            QTest::newRow(*effect ? effect : "no effect") << QString::fromLatin1(effect) << true;
        QTest::newRow("no anti-aliasing") << QString() << false;
    }

    void eachEffectAveragesLikeTheEngine()
    {
        QFETCH(QString, effect);
        QFETCH(bool, smoothed);
        const QString failure = load(testkit::Backdrop::opaque);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto set = [this](const QString &name, bool on) {
            return testkit::evalAwaited(*m_engine,
                                        QStringLiteral("(async () => { window.__updatePostFXConfig('scene-0', '%1', { enabled: %2 });"
                                                       " return true; })()")
                                            .arg(name, on ? QStringLiteral("true") : QStringLiteral("false")),
                                        std::chrono::milliseconds(60000))
                .has_value();
        };
        if (!effect.isEmpty())
            QVERIFY(set(effect, true));
        if (!smoothed)
            QVERIFY(set(QStringLiteral("smaa"), false));
        const auto restore = qScopeGuard([&] {
            if (!effect.isEmpty())
                set(effect, false);
            if (!smoothed)
                set(QStringLiteral("smaa"), true);
        });
        // The first capture of a new effect graph is left out (see tst_flat_capture_web).
        QVERIFY(frame(QStringLiteral("scene-0")).ok());
        const auto onPage = frame(QStringLiteral("scene-0"));
        QVERIFY2(onPage.ok(), qPrintable(onPage.ok() ? QString() : onPage.error().detail));
        const auto drawn = drawnFrame();
        QVERIFY2(drawn.ok(), qPrintable(drawn.ok() ? QString() : drawn.error().detail));
        QCOMPARE(drawn->srcWidth, 2 * kPageWidth);
        const auto here = frameFromPage(*drawn);
        QVERIFY(here.ok());
        QCOMPARE(onPage->width(), here->width());
        QCOMPARE(onPage->height(), here->height());

        int worst = 0, changed = 0;
        QPoint worstAt;
        for (int y = 0; y < kPageHeight; ++y) {
            for (int x = 0; x < kPageWidth; ++x) {
                const int d = channelDistance(onPage->pixel(x, y), here->pixel(x, y));
                changed += d > 0;
                if (d > worst) {
                    worst = d;
                    worstAt = {x, y};
                }
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 levels apart at %2,%3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
        // A grain left out or laid on other pixels would move most pixels by a level.
        QVERIFY2(changed * 100 < kPageWidth * kPageHeight, qPrintable(QStringLiteral("%1 pixels changed").arg(changed)));
    }

    // The anti-aliasing cut to what changes the picture (weights searched only where an edge is in
    // reach, the blend without its branch) must give the library's anti-aliasing to the bit, its
    // weights as well as its picture: both drawn from the same scene pass into half-float targets
    // and compared, on fine detail (an edge at nearly every pixel) and on shapes with long edges at
    // many slopes over a plain backdrop, opaque or clear (most pixels without an edge). One
    // anti-aliasing draws frame after frame: a frame keeps nothing of the picture before it.
    void smoothingOnlyWhereNeededGivesTheLibrarysPicture_data()
    {
        QTest::addColumn<QString>("frames");
        QTest::addColumn<int>("fewestSmoothed");
        QTest::addColumn<int>("fewestWithoutWeights");
        const QString detail = QStringLiteral("h.scene");
        const QString opaqueShapes = QStringLiteral("shapes(new THREE.Color(0x203040))");
        const QString clearShapes = QStringLiteral("shapes(null)");
        const auto frames = [](const QStringList &scenes) { return QLatin1Char('[') + scenes.join(QLatin1Char(',')) + QLatin1Char(']'); };
        QTest::newRow("fine detail") << frames({detail}) << 5000 << 0;
        QTest::newRow("shapes, opaque backdrop") << frames({opaqueShapes}) << 1000 << kPageWidth * kPageHeight / 2;
        QTest::newRow("shapes, clear backdrop") << frames({clearShapes}) << 1000 << kPageWidth * kPageHeight / 2;
        QTest::newRow("fine detail after shapes") << frames({opaqueShapes, detail}) << 5000 << 0;
        QTest::newRow("shapes after fine detail") << frames({detail, clearShapes}) << 1000 << kPageWidth * kPageHeight / 2;
        QTest::newRow("shapes, fine detail, shapes") << frames({opaqueShapes, detail, opaqueShapes}) << 1000
                                                     << kPageWidth * kPageHeight / 2;
    }

    void smoothingOnlyWhereNeededGivesTheLibrarysPicture()
    {
        QFETCH(QString, frames);
        QFETCH(int, fewestSmoothed);
        QFETCH(int, fewestWithoutWeights);
        const QString failure = load(testkit::Backdrop::opaque);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString script = QString::fromLatin1(R"JS((async () => {
  const THREE = await import('three/webgpu');
  const { pass, renderOutput, convertToTexture } = await import('three/tsl');
  const { smaa } = await import('three/addons/tsl/display/SMAANode.js');
  const chain = await import('plinkwave-lib://plinkwave-postfx.js/plinkwave-effect-chain.js');
  const h = window.__plinkwaveScenes['scene-0'];
  const r = h.renderer;
  const size = r.getDrawingBufferSize(new THREE.Vector2());
  // Bars of six colours around the middle, each turned to its own slope.
  const shapes = (background) => {
    const scene = new THREE.Scene();
    scene.background = background;
    const colors = [0xff4040, 0x40ff80, 0x4060ff, 0xffd040, 0xffffff, 0x101010];
    for (let i = 0; i < 14; ++i) {
      const bar = new THREE.Mesh(new THREE.PlaneGeometry(0.9, 0.3), new THREE.MeshBasicNodeMaterial({ color: colors[i % 6] }));
      const angle = i * Math.PI / 7 + 0.11;
      bar.position.set(Math.cos(angle) * 1.7, Math.sin(angle) * 1.0, 0);
      bar.rotation.z = angle * 0.45 + 0.04 * i;
      scene.add(bar);
    }
    return scene;
  };
  const frames = %1;
  // One draw of the scenes in turn: the library's anti-aliasing, the cut one, or none.
  const drawing = (cut, smoothed) => {
    const scenePass = pass(frames[0], h.camera);
    const input = convertToTexture(renderOutput(scenePass.getTextureNode('output'), THREE.NoToneMapping, r.outputColorSpace));
    const node = smaa(input);
    if (cut) chain.smoothOnlyWhereNeeded(node);
    const pipeline = new THREE.RenderPipeline(r, smoothed ? node : input);
    pipeline.outputColorTransform = false;
    const target = new THREE.RenderTarget(size.x, size.y, { type: THREE.HalfFloatType, depthBuffer: false });
    const render = () => {
      r._nodes.nodeFrame.update();
      r.setRenderTarget(target);
      pipeline.render();
      r.setRenderTarget(null);
    };
    let first = true;
    return {
      async draw(scene) {
        scenePass.scene = scene;
        render();
        if (first) {
          first = false;
          const lookups = [node._areaTexture, node._searchTexture];
          for (let i = 0; i < 200 && lookups.some((t) => t.version === 0); ++i) await new Promise((done) => setTimeout(done, 25));
          render();
        }
        const pixels = await r.readRenderTargetPixelsAsync(target, 0, 0, size.x, size.y);
        const weights = smoothed ? await r.readRenderTargetPixelsAsync(node._renderTargetWeights, 0, 0, size.x, size.y) : null;
        return { pixels, weights };
      },
      dispose() {
        pipeline.dispose();
        node.dispose();
        scenePass.dispose();
        target.dispose();
      },
    };
  };
  const library = drawing(false, true), ours = drawing(true, true), none = drawing(false, false);
  let differ = 0, weightsDiffer = 0, smoothedPixels = 0, withoutWeights = 0;
  for (let f = 0; f < frames.length; ++f) {
    const theirs = await library.draw(frames[f]);
    const cut = await ours.draw(frames[f]);
    const plain = (await none.draw(frames[f])).pixels;
    const last = f === frames.length - 1;
    for (let i = 0; i < plain.length; i += 4) {
      let d = false, w = false, s = false, empty = true;
      for (let c = 0; c < 4; ++c) {
        d = d || theirs.pixels[i + c] !== cut.pixels[i + c];
        w = w || theirs.weights[i + c] !== cut.weights[i + c];
        s = s || (c < 3 && theirs.pixels[i + c] !== plain[i + c]); // the library's blend writes an opaque alpha
        empty = empty && theirs.weights[i + c] === 0;
      }
      differ += d;
      weightsDiffer += w;
      if (last) {
        smoothedPixels += s;
        withoutWeights += empty;
      }
    }
  }
  for (const d of [library, ours, none]) d.dispose();
  return JSON.stringify({ differ, weightsDiffer, smoothedPixels, withoutWeights, pixels: size.x * size.y });
})())JS").arg(frames);
        const auto answer = testkit::evalAwaited(*m_engine, script, std::chrono::milliseconds(120000));
        QVERIFY(answer.has_value());
        const QJsonObject got = QJsonDocument::fromJson(answer->toString().toUtf8()).object();
        QCOMPARE(got.value(QLatin1String("pixels")).toInt(), kPageWidth * kPageHeight);
        // The comparison covers blended pixels, and pixels the cut leaves alone, in the last frame.
        QVERIFY2(got.value(QLatin1String("smoothedPixels")).toInt() > fewestSmoothed, qPrintable(answer->toString()));
        QVERIFY2(got.value(QLatin1String("withoutWeights")).toInt() >= fewestWithoutWeights, qPrintable(answer->toString()));
        QVERIFY2(got.value(QLatin1String("weightsDiffer")).toInt() == 0, qPrintable(answer->toString()));
        QVERIFY2(got.value(QLatin1String("differ")).toInt() == 0, qPrintable(answer->toString()));
    }
};

static int runPageAveragingWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    PageAveragingWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runPageAveragingWeb)
#include "tst_page_averaging_web.moc"
