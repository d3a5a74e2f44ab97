// The effect chain's depth of field and motion blur.
// - Captures through a chain that was just built: the first capture after an effect is switched on
//   must be the picture every later capture of the same state gives (within one level per channel),
//   over a gradient and over a flat colour, with the scene's box in view.
#include "model/VideoScene.h"
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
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

    Result<FrameBuffer, CaptureError> frame()
    {
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::processed,
                                [&got](Result<FrameBuffer, CaptureError> r) { got = std::move(r); });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 120000))
            return Err(CaptureError{CaptureError::Kind::pageFailed, QStringLiteral("no answer")});
        return std::move(*got);
    }

    bool run(const QString &script)
    {
        return testkit::evalAwaited(*m_engine, QStringLiteral("(async () => { %1; return true; })()").arg(script),
                                    std::chrono::milliseconds(60000), 70000)
            .has_value();
    }

    // The largest difference of one channel between two frames of one size, and where.
    static std::pair<int, QPoint> largestDifference(const FrameBuffer &a, const FrameBuffer &b)
    {
        int worst = 0;
        QPoint at;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const quint32 p = a.pixel(x, y);
                const quint32 q = b.pixel(x, y);
                for (int shift = 0; shift < 32; shift += 8) {
                    const int d = std::abs(int(p >> shift & 0xff) - int(q >> shift & 0xff));
                    if (d > worst) {
                        worst = d;
                        at = {x, y};
                    }
                }
            }
        }
        return {worst, at};
    }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        const QByteArray standIn = testkit::testData(QStringLiteral("standin_elements.js"));
        QVERIFY(!standIn.isEmpty());
        const QList<ScenePtr> scenes{VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0)};
        // The box a little left of the middle, in front of a plane of fine detail.
        const QString page = testkit::pageWithElementsStandIn(
            scenes, QSize(kPageWidth, kPageHeight), standIn,
            QStringLiteral("window.__standInBoxes = {'scene-0': {x: -0.6}}; window.__standInDetail = {'scene-0': true};"));
        const QString failed = testkit::loadPageAndWarm(*m_engine, *m_capture, page, QStringLiteral("scene-0"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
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
        const QString colour = QStringLiteral("{ color: '#336699' }");
        const QString gradient = QStringLiteral("{ color: '#203040', dynamic: { color2: '#F9D54B', noise: 0.4, speed: 1, "
                                                "waveScale: 1, waveAngle: 0.3, phaseX: 1, phaseY: 2 } }");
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
        const auto [settled, settledAt] = largestDifference(*second, *third);
        QVERIFY2(settled <= 1, qPrintable(QStringLiteral("later captures %1 levels apart at %2,%3")
                                              .arg(settled).arg(settledAt.x()).arg(settledAt.y())));
        const auto [worst, at] = largestDifference(*first, *second);
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("first capture %1 levels from the next at %2,%3")
                                            .arg(worst).arg(at.x()).arg(at.y())));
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
