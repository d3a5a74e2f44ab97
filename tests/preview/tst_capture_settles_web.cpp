// A capture draws the frame once: the first capture after the page moved to a frame is the
// settled picture, the same as a second capture of that frame, with each effect of the chain
// on; with motion blur on, a frame reached by a move shows the blur, which a second capture of
// the same frame (nothing moved since) does not.
#include "model/VideoScene.h"
#include "preview/FrameBuffer.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include "support/TestMain.h"

namespace kinora::preview {

// Compares captures of one frame taken at different moments, once for each effect row. Each row
// builds its own engine and page through load(), switches the effect on, captures at 0.5 s, seeks
// to 0.7 s and captures three times more without moving anything. The last two captures must match
// exactly and serve as the reference for the first one after the seek. The helpers report failure
// by value (false, a null image or a non-empty reason), because QVERIFY can only end the function
// it stands in.
class CaptureSettlesWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    std::unique_ptr<PreviewEngine> m_engine;
    QStringList m_pageLines;
    // Built on *m_engine and declared after it, so it is destroyed first.
    std::unique_ptr<PreviewCapture> m_capture;

    // The script ends in ", true", so a seek that runs through yields true whatever seek()
    // returns; no answer at all counts as failure, the same as false.
    bool seek(double seconds)
    {
        return testkit::evalBool(
                   *m_engine, QStringLiteral("window.__timelines['scene-0'].seek(%1), true").arg(jsNumber(seconds)))
               == std::optional<bool>(true);
    }

    // Turns the callback into a blocking call: qWaitFor keeps the event loop running until the
    // result arrives or 60 s pass. A timeout and a failed capture both give a null image, which
    // callers must check.
    QImage capture()
    {
        std::optional<Result<FrameBuffer, CaptureError>> got;
        m_capture->captureFrame(QStringLiteral("scene-0"), FrameProcessing::processed,
                                [&got](Result<FrameBuffer, CaptureError> r) { got = std::move(r); });
        if (!QTest::qWaitFor([&got] { return got.has_value(); }, 60000))
            return {};
        if (!got->ok()) {
            qWarning("capture failed: %s", qPrintable(got->error().detail));
            return {};
        }
        return (*got)->toImage();
    }

    // An empty name stands for the row without an extra effect: it succeeds and leaves the page's
    // configuration alone.
    bool enable(const QString &effect)
    {
        return effect.isEmpty()
               || testkit::evalBool(*m_engine, QStringLiteral("window.__updatePostFXConfig('scene-0', %1, {enabled: true}), true")
                                                   .arg(jsString(effect)))
                      == std::optional<bool>(true);
    }

    // A page of its own for each effect: the one scene with fine detail in the middle, and
    // its box crossing the stage over the scene's two seconds.
    QString load()
    {
        using testkit::kPageHeight;
        using testkit::kPageWidth;
        // The old capture refers to the old engine, so it has to go before the engine is replaced.
        m_capture.reset();
        m_engine = std::make_unique<PreviewEngine>();
        testkit::prepareEngine(*m_engine, m_temp.path(), m_pageLines, QSize(kPageWidth, kPageHeight));
        m_capture = std::make_unique<PreviewCapture>(*m_engine);
        auto scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0);
        scene->setBackgroundColor(QStringLiteral("#336699"));
        const QByteArray standIn = testkit::testData(QStringLiteral("standin_elements.js"));
        if (standIn.isEmpty())
            return QStringLiteral("no stand-in");
        const QString page = testkit::pageWithElementsStandIn(
            {scene}, QSize(kPageWidth, kPageHeight), standIn, QStringLiteral("window.__standInDetail = {'scene-0': true};"));
        if (const QString failed = testkit::loadPageAndWarm(*m_engine, *m_capture, page, QStringLiteral("scene-0"));
            !failed.isEmpty())
            return failed;
        // A linear move over the full 2 s: from 0.5 s to 0.7 s the box covers 0.2 / 2, a tenth of
        // its path.
        if (testkit::evalBool(*m_engine, QStringLiteral("window.__timelines['scene-0'].to(window.__plinkwaveScenes['scene-0']"
                                                        ".objects.box.position, { x: 1.6, duration: 2, ease: 'none' }, 0), true"))
            != std::optional<bool>(true))
            return QStringLiteral("the box cannot move");
        return {};
    }

    // Counts pixels that differ at all, without tolerance. The bounds come from a, so b must be at
    // least as large; a null a gives 0 and would pass as equal, hence the isNull checks before the
    // comparisons.
    static int differing(const QImage &a, const QImage &b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

private slots:
    void cleanupTestCase()
    {
        m_capture.reset();
        m_engine.reset();
    }

    void firstCaptureOfAFrameIsSettled_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::newRow("anti-aliasing alone") << QString();
        for (const char *effect : {"bloom", "dof", "gtao", "anamorphic", "motionBlur"})
            QTest::newRow(effect) << QString::fromLatin1(effect);
    }

    void firstCaptureOfAFrameIsSettled()
    {
        QFETCH(QString, effect);
        const QString failure = load();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(enable(effect));
        QVERIFY(seek(0.5));
        const QImage before = capture();
        QVERIFY(!before.isNull());
        QVERIFY(seek(0.7));
        const QImage moved = capture();
        QVERIFY(!moved.isNull());
        // Without a visible move, a stale first capture could not be told from a settled one.
        QVERIFY(differing(before, moved) > 50); // the box moved
        const QImage again = capture();
        const QImage third = capture();
        QVERIFY(!again.isNull() && !third.isNull());
        QCOMPARE(differing(again, third), 0);
        // Here the difference is required: the move blurs the first capture, and the repeat, with
        // nothing moved since, is sharp.
        if (effect == QLatin1String("motionBlur"))
            QVERIFY2(differing(moved, again) > 50, qPrintable(QString::number(differing(moved, again))));
        else
            QCOMPARE(differing(moved, again), 0);
    }
};

} // namespace kinora::preview

static int runCaptureSettlesWeb(int argc, char **argv)
{
    // Qt WebEngine accepts custom URL schemes only before the application object exists.
    kinora::preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    kinora::preview::CaptureSettlesWebTest test;
    return QTest::qExec(&test, argc, argv);
}
KINORA_TEST_ENTRY(runCaptureSettlesWeb)
#include "tst_capture_settles_web.moc"
