// An exported still scene with depth of field over a gradient: nothing in it moves, so its first
// frame must be the picture of the frames after it. The export runs as the user's does (the
// scene loaded at the export's size, warmed up, its frames drawn one after another), with every
// frame drawn, and the frames are compared as they were handed to the writer.
#include "export/support/ExportWebKit.h"

#include "controller/PostProcessingEdits.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "preview/PreviewEngine.h"
#include "preview/support/PageTestKit.h"

#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <algorithm>

using namespace kinora;
using namespace kinora::exporting;

namespace {

constexpr int kFirstFrameLoadTimeoutMs = 150000;
constexpr int kFirstFrameExportTimeoutMs = 400000;
constexpr int kFirstFrameFps = 10;
constexpr double kFirstFrameSceneSeconds = 0.3;

} // namespace

class ExportFirstFrameWebTest : public testing::ExportWebFixture
{
    Q_OBJECT

    QList<QImage> exportFrames(const QString &name)
    {
        QList<QImage> frames;
        ExportServices services;
        services.print = [this](const QString &line) { m_printed << line; };
        services.frameReuse = preview::FramePipeline::Reuse::never;
        services.frameAppended = [&frames](const QImage &frame) {
            frames << frame.convertToFormat(QImage::Format_ARGB32);
        };
        if (!startExport(*m_controller, {m_temp.filePath(name), ExportPreset::h264, false}, services))
            return {};
        if (!QTest::qWaitFor([this] { return !m_controller->exportTask(); }, kFirstFrameExportTimeoutMs))
            return {};
        if (!m_controller->exportCompleted())
            return {};
        return frames;
    }

private slots:
    void cleanup()
    {
        m_controller.reset();
        m_document.reset();
        m_lines.clear();
        m_printed.clear();
    }

    void firstFrameIsTheNextOnes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("noise");
        // Switched on in the open project, just before the export, rather than stored with it.
        QTest::addColumn<bool>("switchedOnLive");
        // A picture of fine stripes on a flat frame in the middle of the scene.
        QTest::addColumn<bool>("picture");
        QTest::newRow("stored, 640x360") << QSize(640, 360) << 0.0 << false << false;
        QTest::newRow("switched on, grained, 1920x1080") << QSize(1920, 1080) << 0.4 << true << false;
        QTest::newRow("switched on, picture, 640x360") << QSize(640, 360) << 0.0 << true << true;
    }

    void firstFrameIsTheNextOnes()
    {
        QFETCH(QSize, size);
        QFETCH(double, noise);
        QFETCH(bool, switchedOnLive);
        QFETCH(bool, picture);
        m_document = ProjectDocument::createNew();
        m_project = m_document->project();
        m_project->setWidth(size.width());
        m_project->setHeight(size.height());
        m_project->setFps(kFirstFrameFps);
        ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Still"), kFirstFrameSceneSeconds);
        scene->setBackgroundColor(QStringLiteral("#203040"));
        // A gradient that stands still: no speed.
        scene->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#F9D54B"), noise, 0, 1, 0.3, 1, 2});
        if (picture) {
            QImage stripes(QSize(320, 240), QImage::Format_RGB32);
            for (int y = 0; y < stripes.height(); ++y) {
                for (int x = 0; x < stripes.width(); ++x)
                    stripes.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(240, 240, 240) : qRgb(20, 60, 160));
            }
            const QString name = QStringLiteral("stripes.png");
            QVERIFY(m_document->setAsset(name, AssetBytes(preview::testkit::encoded(stripes, "PNG", -1))).ok());
            scene->setElements({preview::testkit::flatPicture(QStringLiteral("pw-media-STILL001"), name, stripes.size(), 0.1)});
        }
        m_project->setScenes({scene});
        m_project->setSelectedSceneID(scene->id());
        m_controller = std::make_unique<ProjectController>(*m_project, m_document.get());
        editing::installSceneAnimation(*m_controller);
        if (!switchedOnLive)
            setPostProcessingEnabled(*m_controller, QStringLiteral("dof"), true);
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, size, kFirstFrameLoadTimeoutMs),
                 qPrintable(log()));
        if (switchedOnLive)
            setPostProcessingEnabled(*m_controller, QStringLiteral("dof"), true);
        QVERIFY(scene->postProcessing() && scene->postProcessing()->value(QStringLiteral("dof")).enabled);

        const QList<QImage> frames = exportFrames(QStringLiteral("still.mp4"));
        QCOMPARE(frames.size(), 3);
        for (const QImage &frame : frames)
            QCOMPARE(frame.size(), size);
        // The frames show the gradient: its two colours lie 150 levels apart in green.
        int darkest = 255, lightest = 0;
        for (int y = 0; y < size.height(); y += 8) {
            for (int x = 0; x < size.width(); x += 8) {
                darkest = std::min(darkest, qGreen(frames.first().pixel(x, y)));
                lightest = std::max(lightest, qGreen(frames.first().pixel(x, y)));
            }
        }
        QVERIFY2(lightest - darkest > 60, qPrintable(QStringLiteral("green from %1 to %2").arg(darkest).arg(lightest)));
        // The grain of a gradient moves with every frame: the first frame may differ from the
        // second by as much as the second from the third, and one level more.
        const auto [later, laterAt] = preview::testkit::largestChannelDifference(frames.at(1), frames.at(2));
        const auto [first, firstAt] = preview::testkit::largestChannelDifference(frames.at(0), frames.at(1));
        qInfo("first to second %d levels at %d,%d; second to third %d", first, firstAt.x(), firstAt.y(), later);
        if (noise == 0)
            QVERIFY2(later <= 1, qPrintable(QStringLiteral("later frames %1 levels apart at %2,%3")
                                                .arg(later).arg(laterAt.x()).arg(laterAt.y())));
        QVERIFY2(first <= later + 1,
                 qPrintable(QStringLiteral("the first frame is %1 levels from the second at %2,%3; the second %4 from "
                                           "the third")
                                .arg(first).arg(firstAt.x()).arg(firstAt.y()).arg(later)));
    }
};

static int runExportFirstFrameWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportFirstFrameWebTest>(argc, argv, QStringLiteral("export-first-frame-web"));
}
KINORA_TEST_ENTRY(runExportFirstFrameWeb)

#include "tst_export_first_frame_web.moc"
