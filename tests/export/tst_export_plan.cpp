// What an export fixes when it starts (files, sizes, frame counts), and its staged files:
// moved into place only on success, an earlier export's files intact otherwise.
#include "export/ExportFiles.h"
#include "export/ExportPlan.h"
#include "model/Project.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/FileBytes.h"

#include <cmath>

using namespace kinora::exporting;
using namespace kinora::media;

namespace {

// WriteOnly empties an existing file, so afterwards it holds exactly the given bytes. The parent
// folder has to exist, because open does not create it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The values go in by position, so their order here has to follow the field order of ExportSource.
ExportSource source(QList<double> durations, int fps = 30, int width = 1920, int height = 1080)
{
    return ExportSource{width, height, fps, std::move(durations), 0, true};
}

} // namespace

// Qt Test runs the private slots as tests and first calls the slot of the same name plus _data,
// where there is one, to get the rows. Tests that write files do so in a QTemporaryDir of their
// own, which is deleted when the test returns; the /tmp paths elsewhere serve only as planning
// input.
class TestExportPlan : public QObject
{
    Q_OBJECT

private slots:
    void frameCounts_data()
    {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<qint64>("budget");
        // 2.25 s at 30 fps is 67.5 frames and counts as 67. The budget is the sum of the truncated
        // counts, 30 + 15 + 67 = 112.
        QTest::newRow("truncated") << QList<double>{1.0, 0.5, 2.25} << 30 << QList<qint64>{30, 15, 67} << qint64(112);
        // 0.01 s at 60 fps is 0.6 of a frame, so the scene counts 0, yet the budget is still 1.
        // The rows below end at the same 1 with no scenes and with NaN, negative and infinite
        // durations.
        QTest::newRow("too short for a frame") << QList<double>{0.01} << 60 << QList<qint64>{0} << qint64(1);
        QTest::newRow("no scenes") << QList<double>{} << 60 << QList<qint64>{} << qint64(1);
        QTest::newRow("not a duration") << QList<double>{qQNaN(), -1.0, qInf()} << 30 << QList<qint64>{0, 0, 0}
                                        << qint64(1);
    }
    void frameCounts()
    {
        QFETCH(QList<double>, durations);
        QFETCH(int, fps);
        QFETCH(QList<qint64>, counts);
        QFETCH(qint64, budget);
        // With no durations this loop checks nothing, and the row rests on the budget alone. A row
        // needs as many counts as durations, since both are read with the same index.
        for (qsizetype i = 0; i < durations.size(); ++i)
            QCOMPARE(qint64(sceneFrameCount(durations[i], fps)), counts[i]);
        QCOMPARE(qint64(frameBudget(durations, fps)), budget);
    }

    // The movie holds each scene's whole frames: a scene is captured from its own composition,
    // frame 0 at its start, and the part of a frame at its end is never written. So a scene
    // starts in the movie after the whole frames of the scenes before it, which can fall short
    // of its start time (Project::sceneStart) in frames: the third scene here starts at frame
    // 30, not 31, and the movie has 45 frames, not 46.
    void scenesStartAfterWholeFrames()
    {
        QList<kinora::ScenePtr> scenes;
        QList<double> durations;
        for (int i = 0; i < 3; ++i) {
            scenes << kinora::VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 0.52);
            durations << 0.52;
        }
        kinora::Project project;
        project.setScenes(scenes);
        const int fps = 30;
        // 0.52 s is 15.6 frames at 30 fps. Two scenes end at 1.04 s, which is 31.2 frames and
        // floors to 31, while their whole frames add up to 15 + 15 = 30.
        QCOMPARE(qint64(std::floor(*project.sceneStart(scenes[2]->id()) * fps)), qint64(31));
        QCOMPARE(qint64(sceneFrameCount(durations[0], fps) + sceneFrameCount(durations[1], fps)), qint64(30));
        // Flooring the total gives 1.56 * 30 = 46.8, so 46, one more than the 3 * 15 frames of the
        // budget.
        QCOMPARE(qint64(std::floor(project.totalDuration() * fps)), qint64(46));
        QCOMPARE(qint64(frameBudget(durations, fps)), qint64(45));
    }

    void durationTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("half") << 4.5 << "4.5";
        QTest::newRow("sum of two") << 12.5 << "12.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        // 0.1 + 0.2 is not the double nearest to 0.3, so the text needs 17 significant digits to
        // read back as the same value. Whole numbers keep one decimal, as in 3.0.
        QTest::newRow("shortest") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void durationTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }

    void moviePlan()
    {
        auto plan = planExport({QStringLiteral("/tmp/out/My Film.mov"), ExportPreset::proRes4444, true},
                               source({1.0, 2.0}));
        QVERIFY(plan.ok());
        QCOMPARE(plan->format, VideoFormat::proRes4444);
        QCOMPARE(plan->baseName, QStringLiteral("My Film"));
        QCOMPARE(plan->folder, QStringLiteral("/tmp/out"));
        QCOMPARE(plan->videoPath, QStringLiteral("/tmp/out/My Film.mov"));
        QVERIFY(plan->posterPath.isEmpty());
        QCOMPARE(plan->output, (PixelSize{1920, 1080}));
        QCOMPARE(plan->writerSize, (PixelSize{1920, 1080}));
        QVERIFY(plan->transparent);
        QVERIFY(plan->includesAudio);
        QCOMPARE(qint64(plan->frameBudget), qint64(90));
    }

    void webPlan()
    {
        // The short side of 2160 is above the web limit of 1080, so the picture is halved to
        // 1920x1080.
        ExportSource s = source({5.0}, 30, 3840, 2160);
        s.playhead = 2.5;
        auto plan = planExport({QStringLiteral("/tmp/site/launch"), ExportPreset::web, true}, s);
        QVERIFY(plan.ok());
        QCOMPARE(plan->format, VideoFormat::h264Web);
        QCOMPARE(plan->baseName, QStringLiteral("launch"));
        QCOMPARE(plan->folder, QStringLiteral("/tmp/site/launch"));
        QCOMPARE(plan->videoPath, QStringLiteral("/tmp/site/launch/launch.mp4"));
        QCOMPARE(plan->posterPath, QStringLiteral("/tmp/site/launch/launch-poster.png"));
        QCOMPARE(plan->embedPath, QStringLiteral("/tmp/site/launch/launch-embed.html"));
        QCOMPARE(plan->output, (PixelSize{1920, 1080}));
        // The colour picture, an 8-pixel gap and the alpha matte are stacked in one frame: 1080 +
        // 8 + 1080 = 2168 rows.
        QCOMPARE(plan->writerSize, (PixelSize{1920, 2 * 1080 + 8}));
        QVERIFY(!plan->includesAudio); // the web set never carries music
        // The poster frame comes from the playhead: 2.5 s at 30 fps is frame 75.
        QCOMPARE(qint64(plan->posterIndex), qint64(75));
    }

    // A web set's name typed with an extension names the folder without it.
    void webFolderNameLosesAnExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("video");
        QTest::newRow("mp4") << "/tmp/site/web.mp4" << "/tmp/site/web" << "/tmp/site/web/web.mp4";
        QTest::newRow("upper-case MOV") << "/tmp/site/web.MOV" << "/tmp/site/web" << "/tmp/site/web/web.mp4";
        QTest::newRow("html") << "/tmp/site/web.html" << "/tmp/site/web" << "/tmp/site/web/web.mp4";
        QTest::newRow("no extension") << "/tmp/site/web" << "/tmp/site/web" << "/tmp/site/web/web.mp4";
        // A dot alone does not make an extension: cutting .v2 would rename the set to launch.
        QTest::newRow("other dots stay") << "/tmp/site/launch.v2" << "/tmp/site/launch.v2"
                                         << "/tmp/site/launch.v2/launch.v2.mp4";
        // Cutting here would leave an empty name, so the text stays as it is and the video gets
        // its own extension after it.
        QTest::newRow("only an extension") << "/tmp/site/.mp4" << "/tmp/site/.mp4" << "/tmp/site/.mp4/.mp4.mp4";
    }
    void webFolderNameLosesAnExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        QFETCH(QString, video);
        auto plan = planExport({chosen, ExportPreset::web, true}, source({1.0}));
        QVERIFY(plan.ok());
        QCOMPARE(plan->destination, folder);
        QCOMPARE(plan->folder, folder);
        QCOMPARE(plan->videoPath, video);
    }

    void movieFileKeepsItsExtension()
    {
        // With the web preset this path loses its extension. For a movie preset it is the file to
        // write, and only baseName drops the ending.
        auto plan = planExport({QStringLiteral("/tmp/site/web.mp4"), ExportPreset::h264, false}, source({1.0}));
        QVERIFY(plan.ok());
        QCOMPARE(plan->videoPath, QStringLiteral("/tmp/site/web.mp4"));
        QCOMPARE(plan->baseName, QStringLiteral("web"));
    }

    void transparencyOnlyWhereAlphaIsKept_data()
    {
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("kept");
        QTest::newRow("proRes4444") << ExportPreset::proRes4444 << true;
        QTest::newRow("h264") << ExportPreset::h264 << false;
        QTest::newRow("hevcAlpha") << ExportPreset::hevcAlpha << true;
        QTest::newRow("web") << ExportPreset::web << true;
        QTest::newRow("h264Social") << ExportPreset::h264Social << false;
    }
    void transparencyOnlyWhereAlphaIsKept()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, kept);
        // The plan is dereferenced with no check of ok(), so each row has to yield a usable plan
        // from this path. The file name does not decide the result: proRes4444 keeps transparency
        // with an .mp4 name as well.
        QCOMPARE(planExport({QStringLiteral("/tmp/a/b.mp4"), preset, true}, source({1.0}))->transparent, kept);
        QCOMPARE(planExport({QStringLiteral("/tmp/a/b.mp4"), preset, false}, source({1.0}))->transparent, false);
    }

    void unusablePlansAreRefused_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<int>("fps");
        QTest::newRow("no destination") << QString() << ExportPreset::h264 << 30;
        QTest::newRow("root as web folder") << QStringLiteral("/") << ExportPreset::web << 30;
        QTest::newRow("no frame rate") << QStringLiteral("/tmp/a.mp4") << ExportPreset::h264 << 0;
    }
    void unusablePlansAreRefused()
    {
        QFETCH(QString, destination);
        QFETCH(ExportPreset, preset);
        QFETCH(int, fps);
        QVERIFY(!planExport({destination, preset, false}, source({1.0}, fps)).ok());
    }

    void stagedFilesReplaceOnlyOnCommit()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("set"));
        QVERIFY(QDir().mkpath(folder));
        auto plan = planExport({folder, ExportPreset::web, true}, source({1.0}));
        QVERIFY(plan.ok());
        // The earlier set has no embed page, so commit has to replace two files and create the
        // third.
        QVERIFY(writeFile(plan->videoPath, "old video"));
        QVERIFY(writeFile(plan->posterPath, "old poster"));

        ExportFiles files(*plan);
        QVERIFY(files.makeFolder().ok());
        // Staged names start with a dot, which hides them on Unix, and lie in the target folder,
        // so the move in commit stays within one folder.
        QVERIFY(QFileInfo(files.stagedVideo()).fileName().startsWith(QLatin1Char('.')));
        QCOMPARE(QFileInfo(files.stagedVideo()).path(), folder);
        QVERIFY(writeFile(files.stagedVideo(), "new video"));
        QVERIFY(writeFile(files.stagedPoster(), "new poster"));
        files.notePoster();
        QVERIFY(files.writeStagedEmbed(QStringLiteral("<div>é</div>")).ok());
        QCOMPARE(kinora::testing::readFile(plan->videoPath), QByteArray("old video"));

        QVERIFY(files.commit().ok());
        QCOMPARE(kinora::testing::readFile(plan->videoPath), QByteArray("new video"));
        QCOMPARE(kinora::testing::readFile(plan->posterPath), QByteArray("new poster"));
        QCOMPARE(kinora::testing::readFile(plan->embedPath), QStringLiteral("<div>é</div>").toUtf8());
        // After a commit, discard has to leave the new files alone. Hidden entries are counted
        // too, so a staged file left behind would push the count above video, poster and embed
        // page.
        files.discard();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    void discardLeavesEarlierFilesAndRemovesAFolderItMade()
    {
        QTemporaryDir dir;
        // An earlier export beside a folder that this export makes and abandons.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("film.mp4")), "earlier"));
        auto movie = planExport({dir.filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false}, source({1.0}));
        ExportFiles movieFiles(*movie);
        QVERIFY(writeFile(movieFiles.stagedVideo(), "partial"));
        movieFiles.discard();
        QCOMPARE(kinora::testing::readFile(dir.filePath(QStringLiteral("film.mp4"))), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        const QString folder = dir.filePath(QStringLiteral("new/set"));
        auto web = planExport({folder, ExportPreset::web, false}, source({1.0}));
        ExportFiles webFiles(*web);
        QVERIFY(webFiles.makeFolder().ok());
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(writeFile(webFiles.stagedVideo(), "partial"));
        // The folder still holds a partial video at this point, so discard has to delete the
        // staged file as well as the folder that makeFolder created.
        webFiles.discard();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void aFileInPlaceOfTheFolderIsAnError()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("set"));
        QVERIFY(writeFile(folder, "a file"));
        auto plan = planExport({folder, ExportPreset::web, false}, source({1.0}));
        ExportFiles files(*plan);
        QVERIFY(!files.makeFolder().ok());
        // discard also has to cope with a makeFolder that failed: this path was not created by the
        // export, so the file there must survive.
        files.discard();
        QCOMPARE(kinora::testing::readFile(folder), QByteArray("a file"));
    }
};

KINORA_TEST_GUILESS_MAIN(TestExportPlan)
#include "tst_export_plan.moc"
