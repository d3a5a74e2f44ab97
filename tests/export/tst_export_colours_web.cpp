// A recording's colours from the movie to what the user sees and gets: two generated
// recordings of colour bars, one tagged BT.709 as takes are and one untagged BT.601 as
// FFmpeg's tools write them, each in a flat frame of its own scene without effects. Every bar
// must come out as a flat patch within two levels of its colour in the page's processed
// capture of each scene, in the preview on screen and in each scene's frames of every format
// the export writes, read back by the formulas of the colour tags the written movie carries.
#include "platform/ClipMaker.h"
#include "platform/ColourBars.h"
#include "export/support/ExportWebKit.h"

#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::exporting;

namespace {

constexpr int kColoursLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
constexpr int kColoursExportTimeoutMs = 400000;
constexpr int kColoursWidth = 640;
constexpr int kColoursHeight = 360;
constexpr int kColoursFps = 10;
constexpr double kColoursSceneSeconds = 0.5;
constexpr int kColoursFramesPerScene = 5;
// Each bar must show as a flat patch of this many pixels a side, within this many levels.
constexpr int kColoursPatch = 6;
constexpr int kColoursTolerance = 2;

} // namespace

class ExportColoursWebTest : public testing::ExportWebFixture
{
    Q_OBJECT

    // Every bar as a flat patch of its colour in the picture, or a message naming the bars
    // that are not.
    static QString missingBars(const QImage &picture)
    {
        QStringList missing;
        for (const QRgb colour : testing::colourBarColours()) {
            const testing::PatchMatch match = testing::bestPatch(picture, colour, kColoursPatch);
            if (match.deviation > kColoursTolerance)
                missing << QStringLiteral("%1 came out as %2 (off by %3)")
                               .arg(testing::describeColour(colour), testing::describeColour(match.centre))
                               .arg(match.deviation);
        }
        return missing.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase()
    {
        m_document = ProjectDocument::createNew();
        m_project = m_document->project();
        m_project->setWidth(kColoursWidth);
        m_project->setHeight(kColoursHeight);
        m_project->setFps(kColoursFps);
        ScenePtr take = VideoScene::create(QUuid::createUuid(), QStringLiteral("Take"), kColoursSceneSeconds);
        ScenePtr grab = VideoScene::create(QUuid::createUuid(), QStringLiteral("Grab"), kColoursSceneSeconds);
        take->setBackgroundColor(QStringLiteral("#000000"));
        grab->setBackgroundColor(QStringLiteral("#000000"));
        m_project->setScenes({take, grab});

        m_controller = std::make_unique<ProjectController>(*m_project, m_document.get());
        editing::installSceneAnimation(*m_controller);

        const auto addBars = [this](const ScenePtr &scene, const QString &name, AVColorSpace matrix, bool tagged) {
            const QString movie = m_temp.filePath(name + QStringLiteral(".mov"));
            testing::ClipRecipe recipe;
            recipe.width = 720;
            recipe.height = 360;
            recipe.frames = 10;
            recipe.timeBase = {1, 20};
            recipe.frameRate = {20, 1};
            recipe.matrix = matrix;
            recipe.tagged = tagged;
            recipe.paint = [](int, int w, int h) { return testing::colourBars(w, h); };
            recipe.encoderOptions = {{QStringLiteral("qp"), QStringLiteral("0")}}; // lossless
            const QString clipError = testing::writeClip(movie, recipe);
            QVERIFY2(clipError.isEmpty(), qPrintable(clipError));
            const QString imported =
                testing::importTakeInto(*m_controller, movie, name, scene, kRecordingLongEdge, kColoursLoadTimeoutMs);
            QVERIFY2(imported.isEmpty(), qPrintable(imported));
            QCOMPARE(scene->elementCount(SceneElement::Kind::media), 1);
        };
        addBars(take, QStringLiteral("take"), AVCOL_SPC_BT709, true);
        addBars(grab, QStringLiteral("grab"), AVCOL_SPC_SMPTE170M, false);
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, QSize(kColoursWidth, kColoursHeight),
                                       kColoursLoadTimeoutMs),
                 qPrintable(log()));
    }

    void cleanupTestCase()
    {
        m_controller.reset();
        m_document.reset();
    }

    void processedCaptureKeepsTheColours_data()
    {
        QTest::addColumn<QString>("composition");
        QTest::newRow("tagged BT.709") << "scene-0";
        QTest::newRow("untagged BT.601") << "scene-1";
    }

    void processedCaptureKeepsTheColours()
    {
        QFETCH(QString, composition);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->engine().isProjectLoaded(), kColoursLoadTimeoutMs);
        std::optional<std::optional<QImage>> captured;
        m_controller->previewCapture().captureFrameImage(
            composition, preview::FrameProcessing::processed,
            [&captured](std::optional<QImage> image) { captured = std::move(image); });
        QVERIFY(QTest::qWaitFor([&captured] { return captured.has_value(); }, kColoursLoadTimeoutMs));
        QVERIFY2(*captured, qPrintable(log()));
        const QString missing = missingBars(**captured);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void previewKeepsTheColours()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->engine().isProjectLoaded(), kColoursLoadTimeoutMs);
        bool sought = false;
        m_controller->engine().seekProject(0.1, [&sought] { sought = true; });
        QVERIFY(QTest::qWaitFor([&sought] { return sought; }, kColoursLoadTimeoutMs));
        // The view shows the bars once the page has drawn the frame; until then it shows black.
        QString missing = QStringLiteral("no snapshot");
        const bool shown = QTest::qWaitFor([&] {
            std::optional<std::optional<QImage>> shot;
            m_controller->previewCapture().takeSnapshot([&shot](std::optional<QImage> image) { shot = image; });
            if (!QTest::qWaitFor([&shot] { return shot.has_value(); }, 30000) || !*shot)
                return false;
            missing = missingBars(**shot);
            return missing.isEmpty();
        }, 60000);
        QVERIFY2(shown, qPrintable(missing));
    }

    void exportKeepsTheColours_data()
    {
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QString>("name");
        QTest::newRow("ProRes 4444") << ExportPreset::proRes4444 << false << "master.mov";
        QTest::newRow("ProRes 4444, transparent") << ExportPreset::proRes4444 << true << "clear.mov";
        QTest::newRow("H.264") << ExportPreset::h264 << false << "share.mp4";
        QTest::newRow("Social") << ExportPreset::h264Social << false << "social.mp4";
        QTest::newRow("For Websites") << ExportPreset::web << false << "site";
    }

    void exportKeepsTheColours()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, transparent);
        QFETCH(QString, name);
        QTemporaryDir out;
        const QString destination = out.filePath(name);
        m_printed.clear();
        ExportServices services;
        services.print = [this](const QString &line) { m_printed << line; };
        QVERIFY2(startExport(*m_controller, {destination, preset, transparent}, services), qPrintable(log()));
        QVERIFY(QTest::qWaitFor([this] { return !m_controller->exportTask(); }, kColoursExportTimeoutMs));
        QVERIFY2(m_controller->exportCompleted(), qPrintable(log()));

        const QString video = preset == ExportPreset::web ? QDir(destination).filePath(name + QStringLiteral(".mp4"))
                                                          : destination;
        // The middle frame of each scene: the tagged recording's, then the untagged one's.
        for (const int index : {kColoursFramesPerScene / 2, kColoursFramesPerScene + kColoursFramesPerScene / 2}) {
            const testing::MoviePicture picture = testing::pictureByFormula(video, index);
            QVERIFY2(picture.error.isEmpty(), qPrintable(picture.error));
            // The tags say how the pixels were written: BT.709 primaries (those of sRGB), the
            // BT.709 matrix in limited range, and the transfer players expect with them.
            QCOMPARE(picture.primaries, AVCOL_PRI_BT709);
            QCOMPARE(picture.transfer, AVCOL_TRC_BT709);
            QCOMPARE(picture.matrix, AVCOL_SPC_BT709);
            QCOMPARE(picture.range, AVCOL_RANGE_MPEG);
            const QString missing = missingBars(picture.rgb);
            QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("frame %1: ").arg(index) + missing));
        }
    }
};

static int runExportColoursWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportColoursWebTest>(argc, argv, QStringLiteral("export-colours-web"));
}
KINORA_TEST_ENTRY(runExportColoursWeb)

#include "tst_export_colours_web.moc"
