// The export task end to end under a virtual display: a two-scene project (colour
// backgrounds, a text, a short screen recording, music) goes through the real preview page into each format this
// machine can write, and the files are read back through the media layer.
#include "export/support/ExportWebKit.h"
#include "MovieProbe.h"
#include "platform/ClipMaker.h"

#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "export/ExportStill.h"
#include "library/MusicSession.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/ViewSnapshot.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/FileBytes.h"

using namespace kinora;
using namespace kinora::exporting;
using namespace kinora::media;

namespace {

// Builds one small project and one live preview page, then drives a single controller through
// exports and stills and checks the results pixel by pixel. An export starts from a request, runs
// while the event loop is pumped until the controller has no task left, and is then judged by the
// controller's state, the recorded lines and events, the output folder and the decoded file. The
// tests share the project, page, controller and recordings, so they clear old results and put back
// what they change. Qt Test runs the slots in the order they are declared, and the check on
// first-export reporting needs the format runs before it.
constexpr int kLoadTimeoutMs = 150000; // a loaded machine builds the page's shaders slowly
constexpr int kExportTimeoutMs = 400000;
constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFps = 10;
// Follows from kFps and the 1.0 s scene length, so the three must change together. With two scenes
// an export has 20 frames: 0 to 9 are gold, 10 to 19 navy.
constexpr int kFramesPerScene = 10; // scenes of 1 s
// The three colours are told apart by luma alone in the decoded video: about 197 for gold, 66 for
// navy and 126 for the recording. Replacements must stay further apart than the tolerances of 12
// and 20 used in formats().
const QColor kGold(0xF9, 0xD5, 0x4B);
const QColor kNavy(0x1E, 0x3A, 0x8A);
// The recording shown in the gold scene, below its text.
const QColor kTake(0x80, 0x80, 0x80);

// The limited-range BT.709 luma of a colour, as the encoders store it.
int lumaOf(const QColor &c)
{
    // Black gives 16 and white 235. For gold the weighted sum is about 210.7, and 16 + 219 * 210.7
    // / 255 rounds to 197.
    return int(std::lround(16.0 + 219.0 * (0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue()) / 255.0));
}

// The text sits high in the middle, clear of the two places the videos are sampled: the corner at
// (4, 4) and the point (160, 160) below it. The poster check looks for its white pixels around
// (160, 60).
SceneElement headline()
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = QStringLiteral("pw-text-5A5A5A5A");
    text.name = QStringLiteral("Headline");
    text.text = QStringLiteral("HELLO");
    text.fontSize = 56;
    text.fontWeight = 900;
    text.color = QStringLiteral("#FFFFFF");
    text.x = kWidth / 2.0;
    text.y = 60;
    return text;
}

} // namespace

// Members are destroyed in reverse order of declaration, so the controller goes before the
// document it points into, and the temporary folder outlives both.
class ExportRunWebTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QStringList m_lines;
    // Collects what exports print, across runs. A test that checks the printed lines clears it
    // first.
    QStringList m_printed;
    QList<QPair<QString, analytics::EventProperties>> m_events;
    std::unique_ptr<ProjectDocument> m_document;
    // Points into m_document, which must outlive each use of it.
    Project *m_project = nullptr;
    std::unique_ptr<ProjectController> m_controller;

    // Replaces tracking and printing with recorders, so tests can read what an export reported.
    // The callbacks hold this object, not copies of the lists.
    ExportServices services()
    {
        ExportServices s;
        s.track = [this](const QString &event, const analytics::EventProperties &properties) {
            m_events.append({event, properties});
        };
        s.print = [this](const QString &line) { m_printed << line; };
        return s;
    }

    QString log() const { return (m_lines + m_printed).join(QLatin1Char('\n')); }

    // True means only that the export came to an end: a failed or cancelled one returns true as
    // well, so callers check exportCompleted() and the failure message. False means that the start
    // was turned down or that the time ran out.
    bool runExport(const ExportRequest &request)
    {
        if (!startExport(*m_controller, request, services()))
            return false;
        // Waiting this way keeps events flowing, which the page and the export need to make
        // progress. A blocking wait would stall both.
        return QTest::qWaitFor([this] { return !m_controller->exportTask(); }, kExportTimeoutMs);
    }

    // The page holds every scene again, editable.
    void verifyPreviewRestored()
    {
        // A failed check in here returns from this helper only, and the calling test carries on
        // with the failure recorded.
        QVERIFY(!m_controller->isExporting());
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->engine().isProjectLoaded(), kLoadTimeoutMs);
        // Two compositions means one for each scene. A page still set up for a single scene would
        // give 1.
        QCOMPARE(preview::testkit::evalNumber(m_controller->engine(),
                                              QStringLiteral("document.querySelectorAll('[data-composition-id]').length")),
                 std::optional<double>(2));
        // The double negation turns unset globals into a plain false, so evalBool gets a real
        // boolean. A true here means the page was left in capture mode.
        QCOMPARE(preview::testkit::evalBool(m_controller->engine(), QStringLiteral("!!window.__domCapture || !!window.__captureMode")),
                 std::optional<bool>(false));
        QCOMPARE(m_project->scenes().at(1)->compositionID(), std::optional<QString>(QStringLiteral("scene-1")));
    }

    // Compares channel by channel with a margin of 29 and ignores alpha. Gold and navy differ by
    // 219 in red alone, so they can't be confused.
    static bool near(const QColor &a, const QColor &b)
    {
        return std::abs(a.red() - b.red()) < 30 && std::abs(a.green() - b.green()) < 30
               && std::abs(a.blue() - b.blue()) < 30;
    }

    // Seeks the page to the playhead and waits until the view's picture has the colour in
    // its corner.
    bool showsCorner(const QColor &colour)
    {
        bool sought = false;
        m_controller->engine().seekProject(m_project->globalTime(), [&sought] { sought = true; });
        if (!QTest::qWaitFor([&sought] { return sought; }, kLoadTimeoutMs))
            return false;
        // The seek callback alone doesn't prove that the view has been repainted, so new snapshots
        // are taken until one shows the colour or the time runs out.
        return QTest::qWaitFor([&] {
            // The outer optional says whether the callback came, the inner one whether it brought
            // a picture. Both must be filled before the pixel is read.
            std::optional<std::optional<QImage>> shot;
            m_controller->previewCapture().takeSnapshot([&shot](std::optional<QImage> image) { shot = image; });
            return QTest::qWaitFor([&shot] { return shot.has_value(); }, 30000) && shot->has_value()
                   && near((*shot)->pixelColor(4, 4), colour);
        }, kLoadTimeoutMs);
    }

    QStringList folderEntries(const QString &path) const
    {
        // Hidden entries are included so that a leftover temporary file fails the folder checks.
        // Sorting by name gives the fixed order that the expected lists rely on.
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Fills the project first, then makes the controller, imports the recording and starts the
    // page last, so that the preview opens on the finished project.
    void initTestCase()
    {
        m_document = ProjectDocument::createNew();
        m_project = m_document->project();
        m_project->setWidth(kWidth);
        m_project->setHeight(kHeight);
        m_project->setFps(kFps);
        ScenePtr gold = VideoScene::create(QUuid::createUuid(), QStringLiteral("Gold"), 1.0);
        gold->setBackgroundColor(kGold.name(QColor::HexRgb).toUpper());
        gold->setElements({headline()});
        ScenePtr navy = VideoScene::create(QUuid::createUuid(), QStringLiteral("Navy"), 1.0);
        navy->setBackgroundColor(kNavy.name(QColor::HexRgb).toUpper());
        // List order is play order: gold covers 0 to 1 s and navy 1 to 2 s.
        m_project->setScenes({gold, navy});

        const QString wav = m_temp.filePath(QStringLiteral("tone.wav"));
        // The tone lasts 3 s against a project of 2 s, so an export that failed to cut the music
        // would be a second too long.
        const QString error = testing::writeWav(wav, 44100, 3.0, [](double t) { return 0.3 * std::sin(2 * M_PI * 440 * t); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto bytes = AssetBytes::fromFile(wav);
        QVERIFY(bytes.ok());
        QVERIFY(m_document->setAsset(QStringLiteral("tone.wav"), *bytes).ok());
        MusicTrack track;
        // The track finds its sound by this name, so it must match the name the asset was stored
        // under just above.
        track.assetFilename = QStringLiteral("tone.wav");
        track.originalName = QStringLiteral("Tone");
        track.sourceDuration = 3.0;
        track.duration = 3.0;
        m_project->setMusicTrack(track);

        m_controller = std::make_unique<ProjectController>(*m_project, m_document.get());
        editing::installSceneAnimation(*m_controller);
        library::MusicSession::of(*m_controller);

        // A short recording, imported as a take is, then shown in the middle of the gold scene.
        const QString movie = m_temp.filePath(QStringLiteral("take.mov"));
        testing::ClipRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        // 30 frames of 1/30 s make 1 s, the full length of the gold scene, so the recording can
        // cover all ten exported frames of it.
        recipe.frames = 30;
        recipe.timeBase = {1, 30};
        recipe.frameRate = {30, 1};
        // A flat grey that ignores the frame number gives the same expected luma whichever source
        // frame an exported frame picks.
        recipe.paint = [](int, int w, int h) { return testing::flat(w, h, kTake.rgb()); };
        const QString clipError = testing::writeClip(movie, recipe);
        QVERIFY2(clipError.isEmpty(), qPrintable(clipError));
        // The helper returns an error text, and an empty one means success.
        const QString imported =
            testing::importTakeInto(*m_controller, movie, QStringLiteral("Take 1"), gold, kRecordingLongEdge, kLoadTimeoutMs);
        QVERIFY2(imported.isEmpty(), qPrintable(imported));
        QCOMPARE(gold->elementCount(SceneElement::Kind::media), 1);
        QVERIFY2(testing::startPreview(*m_controller, m_temp.path(), m_lines, QSize(kWidth, kHeight), kLoadTimeoutMs),
                 qPrintable(log()));
    }

    void cleanupTestCase()
    {
        // The controller was built on the document's project, so it has to go first.
        m_controller.reset();
        m_document.reset();
    }

    // One row for each export form, with the properties its file must have. Only presets that are
    // expected to work belong here, as formats() requires a completed export; the HEVC one has its
    // own test.
    void formats_data()
    {
        QTest::addColumn<ExportPreset>("preset");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("pixelFormat");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("audio");

        QTest::newRow("ProRes 4444") << ExportPreset::proRes4444 << false << "master.mov" << int(AV_CODEC_ID_PRORES)
                                     << int(AV_PIX_FMT_YUVA444P12LE) << QSize(kWidth, kHeight) << true;
        QTest::newRow("ProRes 4444, transparent") << ExportPreset::proRes4444 << true << "clear.mov"
                                                  << int(AV_CODEC_ID_PRORES) << int(AV_PIX_FMT_YUVA444P12LE)
                                                  << QSize(kWidth, kHeight) << true;
        QTest::newRow("H.264") << ExportPreset::h264 << false << "share.mp4" << int(AV_CODEC_ID_H264)
                               << int(AV_PIX_FMT_YUV420P) << QSize(kWidth, kHeight) << true;
        QTest::newRow("Social") << ExportPreset::h264Social << false << "social.mp4" << int(AV_CODEC_ID_H264)
                                << int(AV_PIX_FMT_YUV420P) << QSize(kWidth, kHeight) << true;
        // The destination is a folder, so it has no extension. The video is 320 x 368: the 180-row
        // picture, a guard strip of 8 rows and a matte of another 180 rows, which carries the
        // transparency that H.264 in this pixel format can't store.
        QTest::newRow("For Websites") << ExportPreset::web << true << "site" << int(AV_CODEC_ID_H264)
                                      << int(AV_PIX_FMT_YUV420P) << QSize(kWidth, 2 * kHeight + 8) << false;
    }

    void formats()
    {
        QFETCH(ExportPreset, preset);
        QFETCH(bool, transparent);
        QFETCH(QString, name);
        QFETCH(int, codec);
        QFETCH(int, pixelFormat);
        QFETCH(QSize, size);
        QFETCH(bool, audio);

        QTemporaryDir out;
        const QString destination = out.filePath(name);
        // Recordings pile up from one row to the next. Clearing them makes the first two events
        // below belong to this export.
        m_printed.clear();
        m_events.clear();
        // The spy has to exist before the export starts, or early progress signals would be
        // missed.
        QSignalSpy progress(m_controller.get(), &ProjectController::exportProgressChanged);
        QVERIFY2(runExport({destination, preset, transparent}), qPrintable(log()));
        QVERIFY2(m_controller->exportCompleted(), qPrintable(log()));
        QCOMPARE(m_controller->exportFailureMessage(), std::optional<QString>());
        QCOMPARE(m_controller->exportProgress(), 1.0);
        // At least one signal for each of the 20 frames. Extra ones are allowed.
        QVERIFY(progress.count() >= 2 * kFramesPerScene);
        QCOMPARE(m_controller->exportedFilePath(), std::optional<QString>(destination));
        QVERIFY(m_printed.filter(QStringLiteral("Export failed")).isEmpty());
        verifyPreviewRestored();

        const bool web = preset == ExportPreset::web;
        // The web preset writes a folder, and its video takes the folder's name.
        const QString video = web ? QDir(destination).filePath(QStringLiteral("site.mp4")) : destination;
        const testing::MovieProbe probe = testing::probeMovie(video, 4, 4);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        QCOMPARE(int(probe.videoCodec), codec);
        QCOMPARE(int(probe.pixelFormat), pixelFormat);
        QCOMPARE(QSize(probe.width, probe.height), size);
        QCOMPARE(probe.primaries, AVCOL_PRI_BT709);
        QCOMPARE(probe.transfer, AVCOL_TRC_BT709);
        QCOMPARE(probe.matrix, AVCOL_SPC_BT709);
        QCOMPARE(probe.frames.size(), 2 * kFramesPerScene);
        // Neighbouring frames must lie 0.1 s apart to within a millisecond, so a dropped, doubled
        // or badly stamped frame shows up here.
        for (qsizetype i = 1; i < probe.frames.size(); ++i)
            QVERIFY(std::abs(probe.frames[i].seconds - probe.frames[i - 1].seconds - 1.0 / kFps) < 1e-3);

        if (audio) {
            QVERIFY(probe.audioCodec != AV_CODEC_ID_NONE);
            // The length comes from the decoded samples of one channel, not from what the
            // container claims.
            const double seconds = double(probe.audioLeft.size()) / probe.audioRate;
            // The music is cut at the project's end (2 s of a 3 s track).
            QVERIFY2(std::abs(seconds - 2.0) < 0.1, qPrintable(QString::number(seconds)));
        } else {
            QCOMPARE(probe.audioCodec, AV_CODEC_ID_NONE);
        }

        // The corner shows each scene's background, or nothing where it was left out.
        for (int i = 0; i < probe.frames.size(); ++i) {
            // Left-out background is stored as black, which is 16 in limited range. Otherwise
            // frame 9 expects gold's 197 and frame 10 navy's 66, so a scene switch one frame off
            // fails.
            const int expected = transparent ? 16 : lumaOf(i < kFramesPerScene ? kGold : kNavy);
            QVERIFY2(std::abs(probe.lumaAt[i] - expected) <= 12,
                     qPrintable(QStringLiteral("frame %1: luma %2, expected %3").arg(i).arg(probe.lumaAt[i]).arg(expected)));
            // A negative value skips the check, which lets the same loop serve formats without an
            // alpha plane.
            if (probe.alphaAt[i] >= 0)
                QVERIFY2(probe.alphaAt[i] == (transparent ? 0 : 255),
                         qPrintable(QStringLiteral("frame %1: alpha %2").arg(i).arg(probe.alphaAt[i])));
        }

        // Below the text, the gold scene shows the recording; the navy scene has none.
        const testing::MovieProbe middle = testing::probeMovie(video, kWidth / 2, kHeight - 20);
        QVERIFY2(middle.error.isEmpty(), qPrintable(middle.error));
        // The loop below runs over this list, so an empty one would pass without testing anything.
        QCOMPARE(middle.lumaAt.size(), 2 * kFramesPerScene);
        for (int i = 0; i < middle.lumaAt.size(); ++i) {
            const bool take = i < kFramesPerScene;
            // The recording is content, not background, so it stays at 126 even in a transparent
            // export. For the navy frames the answer is 16 when transparent and 66 when not.
            const int expected = take ? lumaOf(kTake) : transparent ? 16 : lumaOf(kNavy);
            QVERIFY2(std::abs(middle.lumaAt[i] - expected) <= 20,
                     qPrintable(QStringLiteral("frame %1 below the text: luma %2, expected %3").arg(i).arg(middle.lumaAt[i]).arg(expected)));
            // The condition reads as (take or not transparent): only the navy frames of a
            // transparent export are see-through at this point.
            if (middle.alphaAt[i] >= 0)
                QVERIFY2(middle.alphaAt[i] == (take || !transparent ? 255 : 0),
                         qPrintable(QStringLiteral("frame %1 below the text: alpha %2").arg(i).arg(middle.alphaAt[i])));
        }

        // One start and one completion event, with the export's figures.
        QCOMPARE(m_events.first().first, QStringLiteral("export_started"));
        QCOMPARE(m_events.first().second.value(QStringLiteral("format")), rawValue(preset));
        // The figures are sent as text, here with one decimal: two scenes of 1 s give "2.0".
        QCOMPARE(m_events.first().second.value(QStringLiteral("duration_s")), QStringLiteral("2.0"));
        QCOMPARE(m_events.at(1).first, QStringLiteral("Export.completed"));
        QCOMPARE(m_events.at(1).second.value(QStringLiteral("scene_count")), QStringLiteral("2"));
        QCOMPARE(m_events.at(1).second.value(QStringLiteral("destination")), QStringLiteral("local"));

        if (web) {
            // The whole listing is compared, so a stray extra file fails too. The hyphen sorts
            // before the dot, which puts the video last.
            QCOMPARE(folderEntries(destination),
                     (QStringList{QStringLiteral("site-embed.html"), QStringLiteral("site-poster.png"),
                                  QStringLiteral("site.mp4")}));
            // The snippet on the controller is the file, and names the other two.
            const QString snippet = QString::fromUtf8(kinora::testing::readFile(QDir(destination).filePath(QStringLiteral("site-embed.html"))));
            QCOMPARE(m_controller->webEmbedSnippet(), std::optional<QString>(snippet));
            QVERIFY(snippet.contains(QStringLiteral("site.mp4")));
            QVERIFY(snippet.contains(QStringLiteral("site-poster.png")));
            // The poster: the playhead's frame (the first), background left out, the text kept.
            const QImage poster(QDir(destination).filePath(QStringLiteral("site-poster.png")));
            QCOMPARE(poster.size(), QSize(kWidth, kHeight));
            QCOMPARE(qAlpha(poster.pixel(4, 4)), 0);
            // The rectangle is centred on the headline's position. More than 50 near-white pixels
            // show that the text survived when the background was dropped.
            QVERIFY(preview::testkit::countNear(poster, QRect(100, 30, 120, 60), Qt::white, 60) > 50);
            // The matte below the guard strip: opaque black where the colour is empty.
            const testing::MovieProbe matte = testing::probeMovie(video, 4, kHeight + 8 + 4);
            QVERIFY(!matte.lumaAt.isEmpty());
            // Row 192 of the video is row 4 of the matte, the partner of the corner tested above.
            // Limited-range black is 16, and the limit of 24 leaves room for coding loss.
            QVERIFY2(matte.lumaAt.first() <= 24, qPrintable(QString::number(matte.lumaAt.first())));
        }
    }

    // Needs an export completed by formats() earlier in the run.
    void firstExportIsReportedOnce()
    {
        // Every export above ran on one machine: the first-export event came once, then never.
        QTemporaryDir out;
        m_events.clear();
        QVERIFY2(runExport({out.filePath(QStringLiteral("again.mp4")), ExportPreset::h264, false}), qPrintable(log()));
        QStringList names;
        for (const auto &event : m_events)
            names << event.first;
        // The exact list is compared, so a repeated first-export event would show up as a third
        // name.
        QCOMPARE(names, (QStringList{QStringLiteral("export_started"), QStringLiteral("Export.completed")}));
        QVERIFY(QSettings().value(QStringLiteral("analytics.firstExportCompleted")).toBool());
    }

    void refusedFormatTouchesNothing()
    {
        // The refusal can only be tested where the encoder is absent; elsewhere this export could
        // succeed.
        if (canExport(ExportPreset::hevcAlpha))
            QSKIP("this FFmpeg writes HEVC with alpha");
        QTemporaryDir out;
        m_printed.clear();
        // Clears the result of the export before, so that the state read below comes from this
        // one.
        m_controller->dismissExportResult();
        // True although the export fails: the task still ended, and the failure is read from the
        // controller.
        QVERIFY(runExport({out.filePath(QStringLiteral("alpha.mov")), ExportPreset::hevcAlpha, true}));
        QVERIFY(folderEntries(out.path()).isEmpty());
        QVERIFY(!m_controller->exportCompleted());
        // The user reads what failed, why and what to do; the technical line follows, as printed.
        const std::optional<QString> message = m_controller->exportFailureMessage();
        // Exactly one line break means two lines, the friendly one and the technical one, which
        // are taken apart below.
        QVERIFY(message && message->count(QLatin1Char('\n')) == 1);
        QVERIFY2(message->startsWith(QStringLiteral("The video couldn't be set up: this computer can't encode HEVC "
                                                    "with alpha video of ")),
                 qPrintable(*message));
        const QString detail = message->section(QLatin1Char('\n'), 1);
        QVERIFY(detail.startsWith(QStringLiteral("Couldn't set up the video file: ")));
        // One printed line and no more, built from the same detail the user sees, so the log and
        // the message can't drift apart.
        QCOMPARE(m_printed, QStringList{QStringLiteral("Export failed: ") + detail});
        verifyPreviewRestored();
    }

    // Cancels half-way through an export over an existing file, which must keep its old content.
    void cancelAtFrameTenLeavesTheEarlierFile()
    {
        QTemporaryDir out;
        const QString destination = out.filePath(QStringLiteral("keep.mp4"));
        {
            // The inner block closes the file, so its bytes are on disk before the export begins.
            QFile earlier(destination);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("an earlier export");
        }
        m_controller->dismissExportResult();
        m_printed.clear();
        // Ten of 20 frames, so 0.5.
        const double tenth = 10.0 / (2 * kFramesPerScene);
        double progressAtCancel = -1;
        connect(m_controller.get(), &ProjectController::exportProgressChanged, this, [&] {
            // The negative start value makes this fire once, at the first report of 0.5 or more.
            // Later signals must not cancel again or overwrite the recorded figure.
            if (progressAtCancel < 0 && m_controller->exportProgress() >= tenth && m_controller->exportTask()) {
                progressAtCancel = m_controller->exportProgress();
                m_controller->exportTask()->cancel();
            }
        });
        QVERIFY(runExport({destination, ExportPreset::h264, false}));
        // The handler refers to local variables of this test, so it must be gone before the
        // function returns and another export sends progress.
        disconnect(m_controller.get(), &ProjectController::exportProgressChanged, this, nullptr);
        QCOMPARE(progressAtCancel, tenth);
        QCOMPARE(m_controller->exportProgress(), tenth); // stopped before the next frame
        QVERIFY(!m_controller->exportCompleted());
        // A cancelled export is neither completed nor failed: it has no message and prints
        // nothing.
        QCOMPARE(m_controller->exportFailureMessage(), std::optional<QString>());
        QVERIFY(m_printed.isEmpty());
        // The old file alone remains, so no partial file was left beside it.
        QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("keep.mp4")});
        QCOMPARE(kinora::testing::readFile(destination), QByteArray("an earlier export"));
        verifyPreviewRestored();
    }

    // Shows that a still follows the playhead rather than copying what the view happens to
    // display.
    void stillOfThePlayhead()
    {
        QTemporaryDir out;
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->engine().isProjectLoaded(), kLoadTimeoutMs);
        // The view shows the gold scene; the playhead is then put in the navy one without
        // the page following, so a still taken from the picture on screen shows gold.
        m_controller->project().setGlobalTime(0.5);
        // Proves that gold is really on screen first. Without this, a navy still would not show
        // that the page was moved for it.
        QVERIFY(showsCorner(kGold));
        m_controller->project().setGlobalTime(1.5);
        // Stays empty until the callback delivers, which is what the wait below looks for.
        std::optional<Result<QString>> result;
        exportStill(*m_controller, out.filePath(QStringLiteral("still.png")),
                    [&result](Result<QString> written) { result = std::move(written); });
        QVERIFY(QTest::qWaitFor([&result] { return result.has_value(); }, 60000));
        // error() is read only for a failed result.
        QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error()));
        const QImage still(out.filePath(QStringLiteral("still.png")));
        QCOMPARE(still.size(), QSize(kWidth, kHeight));
        const QColor corner = still.pixelColor(4, 4);
        QVERIFY2(std::abs(corner.red() - kNavy.red()) < 30 && std::abs(corner.green() - kNavy.green()) < 30
                     && std::abs(corner.blue() - kNavy.blue()) < 30,
                 qPrintable(corner.name()));
        QCOMPARE(folderEntries(out.path()), QStringList{QStringLiteral("still.png")});
        // Taking a still must leave the page out of capture mode, as an export does.
        QCOMPARE(preview::testkit::evalBool(m_controller->engine(), QStringLiteral("!!window.__domCapture || !!window.__captureMode")),
                 std::optional<bool>(false));
    }

    void stillOfElementsCoveringTheViewTakesOnePicture()
    {
        // A page element covers the whole navy scene: the snapshot has no see-through pixel,
        // and still one picture is enough (it shows the page after the switch by its code).
        const ScenePtr navy = m_project->scenes().at(1);
        const QList<SceneElement> before = navy->elements();
        // Starts from the headline and gets its own id and key, so it can't be taken for the
        // element in the gold scene.
        SceneElement cover = headline();
        cover.id = QUuid::createUuid();
        cover.key = QStringLiteral("pw-text-C0C0C0C0");
        cover.text = QStringLiteral("ALL");
        cover.fontSize = 40;
        cover.x = kWidth / 2.0;
        cover.y = kHeight / 2.0;
        cover.backgroundColor = QStringLiteral("#00C000");
        // From the centre at (160, 90), 400 pixels to each side and 300 up and down reach past all
        // edges of the 320 x 180 picture.
        cover.backgroundPadLeft = 400;
        cover.backgroundPadRight = 400;
        cover.backgroundPadY = 300;
        navy->setElements({cover});
        // Created before the refresh so that its signal can't be missed. The same spy waits for
        // the second rebuild at the end.
        QSignalSpy rebuilt(&m_controller->previewSync(), &PreviewSync::rebuildFinished);
        m_controller->previewSync().refresh(QList<ScenePtr>{navy});
        QVERIFY2(rebuilt.wait(kLoadTimeoutMs), qPrintable(log()));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->engine().isProjectLoaded(), kLoadTimeoutMs);

        // Both values are shared with the snapshotter, which stays installed on the capture after
        // this test ends. Plain locals would be gone by its next call.
        auto views = std::make_shared<preview::ViewSnapshot>(m_controller->engine());
        auto pictures = std::make_shared<int>(0);
        m_controller->previewCapture().setSnapshotter([views, pictures](std::function<void(QImage)> done) {
            // Counts each picture asked for and then takes it as usual, so the still itself is
            // real.
            ++*pictures;
            views->take(std::move(done));
        });
        m_controller->project().setGlobalTime(1.5);
        QTemporaryDir out;
        std::optional<Result<QString>> result;
        exportStill(*m_controller, out.filePath(QStringLiteral("covered.png")),
                    [&result](Result<QString> written) { result = std::move(written); });
        QVERIFY(QTest::qWaitFor([&result] { return result.has_value(); }, 60000));
        // The scene is put back before the checks on the still, as a failed check leaves the
        // function at once and later work would otherwise see the green cover.
        navy->setElements(before);
        m_controller->previewSync().refresh(QList<ScenePtr>{navy});
        QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error()));
        QCOMPARE(*pictures, 1);
        const QImage still(out.filePath(QStringLiteral("covered.png")));
        QCOMPARE(still.size(), QSize(kWidth, kHeight));
        // Two opposite corners and the very first pixel stand for full cover. Navy has a green of
        // 58, far from the expected 192, so an uncovered spot fails.
        for (const QPoint at : {QPoint(4, 4), QPoint(kWidth - 4, kHeight - 4), QPoint(0, 0)})
            QVERIFY2(std::abs(still.pixelColor(at).green() - 0xC0) < 20 && still.pixelColor(at).red() < 20,
                     qPrintable(still.pixelColor(at).name()));
        // Lets the page finish going back to the original scene before the test ends.
        QVERIFY(rebuilt.wait(kLoadTimeoutMs));
    }
};

// Wraps the template call in a plain function that the entry macro can take by name.
static int runExportRunWeb(int argc, char **argv)
{
    return testing::runExportWebTest<ExportRunWebTest>(argc, argv, QStringLiteral("export-run-web"));
}
KINORA_TEST_ENTRY(runExportRunWeb)

#include "tst_export_run_web.moc"
