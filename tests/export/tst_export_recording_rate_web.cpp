// A 30 fps recording on a device in a 60 fps export, through the real page: each of the
// recording's frames first shows on the export frame at its own time (frame k on frame 2k), and
// the frame after it, which cannot differ, is encoded again without drawing.
#include "platform/ClipMaker.h"
#include "export/support/ExportWebKit.h"

#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

constexpr int kRateLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
constexpr int kRateExportTimeoutMs = 600000;
constexpr int kRateWidth = 320;
constexpr int kRateHeight = 180;
constexpr int kRateExportFps = 60;
constexpr int kRateRecordingFps = 30;
constexpr int kRateExportFrames = 30; // a scene of half a second

} // namespace

class ExportRecordingRateWebTest : public testing::ExportWebFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_document = ProjectDocument::createNew();
        Project &project = *m_document->project();
        project.setWidth(kRateWidth);
        project.setHeight(kRateHeight);
        project.setFps(kRateExportFps);
        ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Recording"),
                                            double(kRateExportFrames) / kRateExportFps);
        scene->setBackgroundColor(QStringLiteral("#1E3A8A"));
        project.setScenes({scene});
        m_controller = std::make_unique<ProjectController>(project, m_document.get());
        editing::installSceneAnimation(*m_controller);

        // Every frame of the recording is another flat colour.
        const QString movie = m_temp.filePath(QStringLiteral("rate-take.mov"));
        testing::ClipRecipe recipe;
        recipe.width = kRateWidth;
        recipe.height = kRateHeight;
        recipe.frames = kRateExportFrames / 2 + 1;
        recipe.timeBase = {1, kRateRecordingFps};
        recipe.frameRate = {kRateRecordingFps, 1};
        recipe.paint = [](int i, int w, int h) { return testing::flat(w, h, qRgb(40 + 12 * i, 220 - 10 * i, 90)); };
        QString error = testing::writeClip(movie, recipe);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = testing::importTakeInto(*m_controller, movie, QStringLiteral("rate-take"), scene, kRecordingLongEdge,
                                        kRateLoadTimeoutMs);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, QSize(kRateWidth, kRateHeight),
                                       kRateLoadTimeoutMs),
                 qPrintable(log()));
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_document.reset();
    }

    void eachRecordingFrameShowsOnTimeAndIsDrawnOnce()
    {
        QList<QImage> frames;
        QString drawn;
        ExportServices services;
        services.print = [this](const QString &line) { m_lines << line; };
        services.frameAppended = [&frames](const QImage &frame) {
            frames << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        services.frameTimed = [&drawn](const ExportFrameTiming &timing) {
            drawn += timing.rendered ? QLatin1Char('D') : QLatin1Char('-');
        };
        QVERIFY(startExport(*m_controller, {m_temp.filePath(QStringLiteral("rate.mp4")), ExportPreset::h264, false},
                            services));
        QVERIFY(QTest::qWaitFor([this] { return !m_controller->exportTask(); }, kRateExportTimeoutMs));
        QVERIFY2(m_controller->exportCompleted(), qPrintable(log()));
        QCOMPARE(frames.size(), kRateExportFrames);

        // Recording frame k first shows on export frame 2k: it differs from the frame before.
        QStringList late;
        for (int k = 1; 2 * k < kRateExportFrames; ++k) {
            if (frames[2 * k] == frames[2 * k - 1])
                late << QString::number(k);
        }
        QVERIFY2(late.isEmpty(), qPrintable(QStringLiteral("recording frames shown late: ") + late.join(QLatin1Char(' '))));
        // The page draws each new recording frame and nothing else.
        QCOMPARE(drawn, QString(QStringLiteral("D-")).repeated(kRateExportFrames / 2));
        for (int k = 0; 2 * k + 1 < kRateExportFrames; ++k)
            QVERIFY2(frames[2 * k + 1] == frames[2 * k], qPrintable(QString::number(2 * k + 1)));
    }
};

static int runExportRecordingRateWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportRecordingRateWebTest>(argc, argv, QStringLiteral("export-rate-web"));
}
KINORA_TEST_ENTRY(runExportRecordingRateWeb)
#include "tst_export_recording_rate_web.moc"
