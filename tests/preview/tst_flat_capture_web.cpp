// A scene that draws nothing but its background colour has no edges to smooth, and its export
// frames are drawn without anti-aliasing or multisampling. They must be the frames the full effect
// chain gives (within one level per channel): the same scene with an object placed out of sight,
// which keeps the full chain, for a flat colour and a moving gradient with grain, with each
// effect alone.
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::preview;

using testkit::kPageHeight;
using testkit::kPageWidth;

class FlatCaptureWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    std::unique_ptr<PreviewCapture> m_capture;
    bool m_loaded = false;

    Result<FrameBuffer, CaptureError> frame() { return testkit::capturedFrame(*m_capture, QStringLiteral("scene-0")); }

    bool run(const QString &script) { return testkit::runInPage(*m_engine, script); }

private slots:
    void initTestCase()
    {
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        // The box lies far outside the camera's view.
        const QString failed = testkit::loadStandInScene(*m_engine, *m_capture, QSize(kPageWidth, kPageHeight),
                                                         QStringLiteral("window.__standInBoxes = {'scene-0': {x: -100}};"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    // Captures of a flat scene draw through a chain of their own at the supersampled size; once
    // captures stop it is given back with the others, and the page holds what it held after a
    // full scene's captures were given back. First in the file: a flat chain left over from the
    // frames below would already be in that figure.
    void flatCapturesGiveTheirMemoryBack_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::newRow("no effect") << QString();
        QTest::newRow("depth of field") << QStringLiteral("dof");
        QTest::newRow("motion blur") << QStringLiteral("motionBlur");
    }

    void flatCapturesGiveTheirMemoryBack()
    {
        QFETCH(QString, effect);
        const QString texturesSize = QStringLiteral("window.__plinkwaveScenes['scene-0'].renderer.info.memory.texturesSize");
        const auto memory = [&] { return testkit::evalNumber(*m_engine, texturesSize).value_or(-1); };
        // The least a capture holds: one 8-bit target at twice the size each way.
        const double supersampledTarget = 2.0 * kPageWidth * 2.0 * kPageHeight * 4;
        const auto box = [this](bool shown) {
            return run(QStringLiteral("window.__plinkwaveScenes['scene-0'].objects.box.visible = %1")
                           .arg(shown ? QStringLiteral("true") : QStringLiteral("false")));
        };
        // A capture, then the wait until the memory it held is given back; empty when both came.
        const auto capturedAndReleased = [&](const QString &what) {
            const auto captured = frame();
            if (!captured.ok())
                return what + QStringLiteral(": ") + captured.error().detail;
            const double held = memory();
            if (!QTest::qWaitFor([&] { return memory() <= held - supersampledTarget; }, 20000))
                return QStringLiteral("%1: %2 of %3 bytes still held").arg(what).arg(memory(), 0, 'f', 0).arg(held, 0, 'f', 0);
            return QString();
        };
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', { color: '#336699' })")));
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: true })").arg(effect)));
        QVERIFY(box(true));
        QString failed = capturedAndReleased(QStringLiteral("full scene"));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const double idle = memory();
        QVERIFY(box(false));
        failed = capturedAndReleased(QStringLiteral("flat scene"));
        const double after = memory();
        QVERIFY(box(true));
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: false })").arg(effect)));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(after <= idle, qPrintable(QStringLiteral("%1 bytes held after the flat scene's captures, %2 before")
                                               .arg(after, 0, 'f', 0)
                                               .arg(idle, 0, 'f', 0)));
    }

    void flatSceneGivesTheFullChainsFrame_data()
    {
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("effect");
        const QString colour = testkit::flatColourBackground();
        const QString gradient = testkit::grainedGradientBackground();
        for (const char *effect : {"", "bloom", "dof", "motionBlur", "gtao", "anamorphic"}) {
            const QString name = *effect ? QString::fromLatin1(effect) : QStringLiteral("no effect");
            QTest::newRow(qPrintable(QStringLiteral("colour, ") + name)) << colour << QString::fromLatin1(effect);
            QTest::newRow(qPrintable(QStringLiteral("gradient, ") + name)) << gradient << QString::fromLatin1(effect);
        }
    }

    void flatSceneGivesTheFullChainsFrame()
    {
        QFETCH(QString, background);
        QFETCH(QString, effect);
        QVERIFY(run(QStringLiteral("window.__setSceneBackground('scene-0', %1)").arg(background)));
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: true })").arg(effect)));
        const auto box = [this](bool shown) {
            return run(QStringLiteral("window.__plinkwaveScenes['scene-0'].objects.box.visible = %1")
                           .arg(shown ? QStringLiteral("true") : QStringLiteral("false")));
        };
        QVERIFY(box(true));
        const auto full = frame();
        QVERIFY(box(false));
        const auto flat = frame();
        QVERIFY(box(true));
        if (!effect.isEmpty())
            QVERIFY(run(QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: false })").arg(effect)));
        QVERIFY2(full.ok(), qPrintable(full.ok() ? QString() : full.error().detail));
        QVERIFY2(flat.ok(), qPrintable(flat.ok() ? QString() : flat.error().detail));
        QCOMPARE(flat->width(), full->width());
        QCOMPARE(flat->height(), full->height());

        const auto [worst, worstAt] = testkit::largestChannelDifference(*full, *flat);
        QSet<quint32> colours;
        for (int y = 0; y < full->height(); ++y) {
            for (int x = 0; x < full->width(); ++x)
                colours.insert(full->pixel(x, y));
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("%1 levels apart at %2,%3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
        // The picture is the background, not a blank frame: the colour (dithered) or the gradient.
        QVERIFY2(colours.size() > 1, qPrintable(QString::number(colours.size())));
    }
};

static int runFlatCaptureWeb(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    FlatCaptureWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runFlatCaptureWeb)
#include "tst_flat_capture_web.moc"
