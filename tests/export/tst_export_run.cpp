// The export task on a stand-in page: the order of its page calls, its progress and final
// state, its events, and how failures and cancellation end it; and what a written still says.
#include "MovieProbe.h"
#include "controller/ControllerRig.h"

#include "controller/ElementEdits.h"
#include "controller/PostProcessingEdits.h"
#include "controller/SceneEdits.h"
#include "export/ExportRun.h"
#include "export/ExportStill.h"
#include "media/MusicMix.h"
#include "support/FileBytes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include "support/TestMain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace kinora;
using namespace kinora::exporting;
using namespace kinora::media;
using kinora::testing::ControllerRig;

namespace {

// How the project uses the one media of a row.
enum class MediaUse { shown, nowhere, music };

// How an export ends with the music it was given.
enum class Heard { music, nothingSaid, failure };

// When the songs of the damaged music rows turn loud.
constexpr double kLoudFrom = 3.019;

// When a damaged song turns loud: at its own time, at a time only estimated, or, where the
// damage took its turn, out of the silence that stands for the damage.
enum class Turn { own, estimated, lost };

using testing::overwrittenBytes;

} // namespace

Q_DECLARE_METATYPE(MediaUse)
Q_DECLARE_METATYPE(Heard)
Q_DECLARE_METATYPE(Turn)

class TestExportRun : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> m_project;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<QTemporaryDir> m_out;
    size_t m_finishedLoads = 0;
    QList<QPair<QString, analytics::EventProperties>> m_events;
    QStringList m_printed;

    ProjectController &controller() { return *m_rig->controller; }

    ExportServices services()
    {
        ExportServices s;
        s.track = [this](const QString &event, const analytics::EventProperties &properties) {
            m_events.append({event, properties});
        };
        s.print = [this](const QString &line) { m_printed << line; };
        return s;
    }

    // Lets every page load the run asks for finish, until `until` holds.
    bool drive(const std::function<bool()> &until, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                while (m_finishedLoads < m_rig->port->loads.size())
                    m_rig->port->listener->navigationFinished(m_rig->port->loads[m_finishedLoads++].id);
                return until();
            },
            timeoutMs);
    }
    bool driveToEnd() { return drive([this] { return !controller().exportTask(); }); }

    // Runs `action` once, right when the export's progress reaches `fraction` (before the
    // next frame starts).
    void atProgress(double fraction, std::function<void()> action)
    {
        auto pending = std::make_shared<std::function<void()>>(std::move(action));
        connect(&controller(), &ProjectController::exportProgressChanged, this, [this, fraction, pending] {
            if (*pending && controller().exportProgress() >= fraction)
                std::exchange(*pending, {})();
        });
    }

    // Keeps `sought` at the time the page was last sought to.
    void followSeeks(std::shared_ptr<double> sought)
    {
        const auto seeks = m_rig->port->page;
        m_rig->port->page = [sought, seeks](const QString &wrapped) {
            const QString script = ControllerRig::unwrapped(wrapped);
            if (const qsizetype at = script.indexOf(QLatin1String("__seekProject(")); at >= 0)
                *sought = script.mid(at + 14).section(QLatin1Char(')'), 0, 0).toDouble();
            return seeks(wrapped);
        };
    }

    // The failure's words (its first line) and its technical detail (its second).
    QString failureWords() { return controller().exportFailureMessage().value_or(QString()).section(QLatin1Char('\n'), 0, 0); }
    std::optional<QString> failureDetail()
    {
        const std::optional<QString> message = controller().exportFailureMessage();
        if (!message || !message->contains(QLatin1Char('\n')))
            return std::nullopt;
        return message->section(QLatin1Char('\n'), 1);
    }

    // The words of the notice the last export left, naming every media.
    std::optional<QString> noticeText()
    {
        const std::optional<ExportNotice> &notice = controller().exportNotice();
        return notice ? std::optional<QString>(exportNoticeText(*notice)) : std::nullopt;
    }

    QStringList outEntries() const
    {
        return QDir(m_out->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // A new package of one scene of `seconds`, 64 x 36 pixels at 10 frames a second.
    static std::unique_ptr<ProjectDocument> smallPackage(double seconds)
    {
        std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
        Project &project = *document->project();
        project.setWidth(64);
        project.setHeight(36);
        project.setFps(10);
        project.scenes().first()->setDuration(seconds);
        return document;
    }

    // Gives `document`'s project `track` as its music, of the 4 s song in `file` that the user
    // knows as `name`, and sets the export rig up on it.
    void useMusic(ProjectDocument &document, const QString &name, const QByteArray &file, MusicTrack &track)
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("music-1.") + QFileInfo(name).suffix();
        entry.originalName = name;
        entry.mediaType = QStringLiteral("audio/mpeg");
        QVERIFY(document.addAsset(entry, AssetBytes(file)));
        track.assetFilename = entry.filename;
        track.originalName = entry.originalName;
        track.sourceDuration = 4;
        document.project()->setMusicTrack(track);
        m_rig = std::make_unique<ControllerRig>(*document.project(), &document);
    }

private slots:
    void init()
    {
        m_project = std::make_unique<Project>();
        m_project->setWidth(64);
        m_project->setHeight(36);
        m_project->setFps(10);
        m_project->setScenes({});
        m_project->addScene(QStringLiteral("One"), 0.5);
        m_project->addScene(QStringLiteral("Two"), 0.55); // 5.5 frames: 5
        m_rig = std::make_unique<ControllerRig>(*m_project);
        m_out = std::make_unique<QTemporaryDir>();
        m_finishedLoads = 0;
        m_events.clear();
        m_printed.clear();
    }

    void cleanup()
    {
        m_rig.reset();
        m_project.reset();
    }

    void exportRunsSceneByScene()
    {
        // This run's profile is private and new: its first export is the user's first.
        QVERIFY(!QSettings().contains(QStringLiteral("analytics.firstExportCompleted")));
        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QList<double> progress;
        connect(&controller(), &ProjectController::exportProgressChanged, this,
                [&] { progress << controller().exportProgress(); });
        QSignalSpy exporting(&controller(), &ProjectController::isExportingChanged);
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, true}, services()));
        QVERIFY(controller().exportTask());
        // One export at a time: a second start is refused without an event.
        QVERIFY(!startExport(controller(), {m_out->filePath(QStringLiteral("other.mp4")), ExportPreset::h264, false},
                             services()));
        QVERIFY(driveToEnd());

        QCOMPARE(exporting.count(), 2);
        QVERIFY(!controller().isExporting());
        QVERIFY(controller().exportCompleted());
        QCOMPARE(controller().exportedFilePath(), std::optional<QString>(path));
        QCOMPARE(progress, (QList<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}));
        QCOMPARE(m_rig->progress->calls.last(), QStringLiteral("reset"));
        QVERIFY(m_rig->progress->calls.contains(QStringLiteral("set 0.5")));
        QCOMPARE(outEntries(), QStringList{QStringLiteral("film.mp4")});

        // Each scene alone, then the whole project again; capture modes on per scene only.
        QCOMPARE(m_rig->loadCount(), 3);
        QCOMPARE(m_rig->ranWith(QStringLiteral("__setCaptureMode(true)")).size(), 2);
        QCOMPARE(m_rig->ranWith(QStringLiteral("__setCaptureMode(false)")).size(), 2);
        QCOMPARE(m_rig->ranWith(QStringLiteral("__setDomCaptureMode(true)")).size(), 2);
        QCOMPARE(m_rig->ranWith(QStringLiteral("__setDomCaptureMode(false)")).size(), 2);
        QCOMPARE(m_rig->ranWith(QStringLiteral("__captureFrameBase64")).size(), 10);

        // The page gave no frames: each frame is the snapshot (grey) alone.
        const auto probe = testing::probeMovie(path, 8, 8);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        QCOMPARE(probe.frames.size(), 10);
        QCOMPARE(QSize(probe.width, probe.height), QSize(64, 36));

        QCOMPARE(m_events.size(), 3);
        QCOMPARE(m_events[0].first, QStringLiteral("export_started"));
        QCOMPARE(m_events[0].second,
                 (analytics::EventProperties{{"format", "h264"}, {"scene_count", "2"}, {"duration_s", "1.05"},
                                             {"transparent", "true"}}));
        QCOMPARE(m_events[1].first, QStringLiteral("Export.completed"));
        QCOMPARE(m_events[1].second, (analytics::EventProperties{{"format", "h264"}, {"scene_count", "2"},
                                                                 {"duration_s", "1.05"}, {"destination", "local"}}));
        QCOMPARE(m_events[2].first, QStringLiteral("first_export_completed"));
        QVERIFY(QSettings().value(QStringLiteral("analytics.firstExportCompleted")).toBool());
    }

    void eachFrameHasThePictureOfItsOwnTime_data()
    {
        QTest::addColumn<bool>("pictureLater");
        QTest::newRow("picture a moment later") << true;
        QTest::newRow("picture at once") << false;
    }

    // The view pictures a frame's page elements after its seek and before the page is asked to
    // draw it, and each written frame carries the picture of its own time, however long the
    // picture takes.
    void eachFrameHasThePictureOfItsOwnTime()
    {
        QFETCH(bool, pictureLater);
        struct Picture
        {
            double seekTime = -1; // the page's time when the view was pictured
            bool drawing = false; // the page had been asked to draw a frame since that seek
        };
        QList<Picture> pictures;
        const auto picture = [this, &pictures](const std::function<void(QImage)> &done) {
            Picture seen;
            qsizetype seekAt = -1;
            for (qsizetype i = 0; i < m_rig->scripts.size(); ++i) {
                const QString &script = m_rig->scripts[i];
                const qsizetype at = script.indexOf(QLatin1String("__seekProject("));
                if (at >= 0) {
                    seekAt = i;
                    seen.seekTime = script.mid(at + 14).section(QLatin1Char(')'), 0, 0).toDouble();
                }
            }
            for (qsizetype i = seekAt + 1; seekAt >= 0 && i < m_rig->scripts.size(); ++i)
                seen.drawing = seen.drawing || m_rig->scripts[i].contains(QLatin1String("__captureFrameBase64"));
            pictures << seen;
            // A grey that tells the frame's time apart in the written movie.
            const int level = 30 + int(std::lround(seen.seekTime * 10)) * 40;
            QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(level, level, level));
            done(image);
        };
        controller().previewCapture().setSnapshotter([this, pictureLater, picture](std::function<void(QImage)> done) {
            if (!pictureLater)
                return picture(done);
            // Two turns of the event loop: any answer of the page queued meanwhile comes first.
            QMetaObject::invokeMethod(
                this,
                [this, picture, done = std::move(done)] {
                    QMetaObject::invokeMethod(this, [picture, done] { picture(done); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        });
        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));

        // Per scene its 5 frames, one picture each: the switch to page elements alone is
        // awaited by the capture itself, not by a picture thrown away.
        QCOMPARE(pictures.size(), 2 * 5);
        for (int scene = 0; scene < 2; ++scene) {
            for (int frame = 0; frame < 5; ++frame) {
                const Picture &seen = pictures[scene * 5 + frame];
                QVERIFY2(qAbs(seen.seekTime - frame / 10.0) < 1e-9,
                         qPrintable(QStringLiteral("scene %1 frame %2 pictured at %3").arg(scene).arg(frame).arg(seen.seekTime)));
                QVERIFY(!seen.drawing);
            }
        }
        const auto probe = testing::probeMovie(path, 8, 8);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        QCOMPARE(probe.lumaAt.size(), 10);
        for (int i = 0; i < probe.lumaAt.size(); ++i) {
            // Limited-range luma of the frame's grey.
            const int expected = 16 + (30 + (i % 5) * 40) * 219 / 255;
            QVERIFY2(std::abs(probe.lumaAt[i] - expected) <= 8,
                     qPrintable(QStringLiteral("frame %1: luma %2, expected %3").arg(i).arg(probe.lumaAt[i]).arg(expected)));
        }
    }

    void missingSnapshotFailsTheRun()
    {
        controller().previewCapture().setSnapshotter([](std::function<void(QImage)> done) { done(QImage()); });
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        QVERIFY(driveToEnd());
        const QString message = QStringLiteral("Couldn't capture frame 1: the preview gave no snapshot");
        QCOMPARE(failureDetail(), std::optional<QString>(message));
        QVERIFY2(failureWords().startsWith(QLatin1String("The export stopped at frame 1: the preview didn't give the "
                                                         "right picture of it.")),
                 qPrintable(failureWords()));
        QCOMPARE(m_printed, QStringList{QStringLiteral("Export failed: ") + message});
        QVERIFY(!controller().exportCompleted());
        QVERIFY(!controller().isExporting());
        QVERIFY(outEntries().isEmpty());
        QCOMPARE(m_rig->loadCount(), 2); // the first scene, then the restore
        QCOMPARE(m_events.size(), 1);    // started, never completed
    }

    void pageElementsArePicturedAgainOnlyWhenTheyMayHaveChanged_data()
    {
        // Per frame of each scene: the state the page gives for its elements ("" none), and the
        // grey the view shows of them when pictured.
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QList<int>>("pictured"); // the frames of each scene pictured anew
        QTest::addColumn<QList<int>>("written");  // the grey each frame is written with
        const QList<int> still{70, 70, 70, 70, 70};
        QTest::newRow("the page cannot say") << QStringList{"", "", "", "", ""} << still << QList<int>{0, 1, 2, 3, 4}
                                             << still;
        QTest::newRow("standing still") << QStringList{"a", "a", "a", "a", "a"} << still << QList<int>{0, 1} << still;
        QTest::newRow("changed midway") << QStringList{"a", "a", "a", "b", "b"} << QList<int>{70, 70, 70, 150, 150}
                                        << QList<int>{0, 1, 3, 4} << QList<int>{70, 70, 70, 150, 150};
        QTest::newRow("the first picture was not settled")
            << QStringList{"a", "a", "a", "a", "a"} << QList<int>{30, 70, 70, 70, 70} << QList<int>{0, 1, 2}
            << QList<int>{30, 70, 70, 70, 70};
        QTest::newRow("back to an earlier state")
            << QStringList{"a", "a", "b", "a", "a"} << QList<int>{70, 70, 150, 70, 70} << QList<int>{0, 1, 2, 3, 4}
            << QList<int>{70, 70, 150, 70, 70};
        QTest::newRow("unsure for a moment")
            << QStringList{"a", "a", "", "a", "a"} << QList<int>{70, 70, 110, 70, 70} << QList<int>{0, 1, 2, 3, 4}
            << QList<int>{70, 70, 110, 70, 70};
    }

    // The view is pictured again only when the page's elements may look otherwise than in the
    // last picture, and every frame is written with the picture of its own elements.
    void pageElementsArePicturedAgainOnlyWhenTheyMayHaveChanged()
    {
        QFETCH(QStringList, states);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, pictured);
        QFETCH(QList<int>, written);
        auto sought = std::make_shared<double>(0);
        followSeeks(sought);
        const auto frameOf = [sought] { return int(std::lround(*sought * 10)); };
        const auto page = m_rig->port->page;
        m_rig->port->page = [page, states, frameOf](const QString &wrapped) -> QVariant {
            if (!ControllerRig::unwrapped(wrapped).contains(QLatin1String("__pwPageElementsState")))
                return page(wrapped);
            const QString state = states.value(frameOf());
            return FakeWebViewPort::envelope(state.isEmpty() ? QVariant() : QVariant(state));
        };
        auto picturedAt = std::make_shared<QList<int>>();
        controller().previewCapture().setSnapshotter([picturedAt, shown, frameOf](std::function<void(QImage)> done) {
            *picturedAt << frameOf();
            const int level = shown.value(frameOf());
            QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(level, level, level));
            done(image);
        });
        QList<QImage> frames;
        ExportServices s = services();
        s.frameAppended = [&frames](const QImage &frame) { frames << frame.copy(); };
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false}, s));
        QVERIFY(driveToEnd());
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));

        // Each scene on a page of its own: nothing pictured for the first stands for the second.
        QCOMPARE(*picturedAt, pictured + pictured);
        QCOMPARE(frames.size(), 10);
        for (int i = 0; i < frames.size(); ++i) {
            const QRgb pixel = frames[i].pixel(10, 10);
            QVERIFY2(qRed(pixel) == written[i % 5] && qGreen(pixel) == written[i % 5] && qBlue(pixel) == written[i % 5],
                     qPrintable(QStringLiteral("frame %1: grey %2, expected %3").arg(i).arg(qRed(pixel)).arg(written[i % 5])));
        }
    }

    void framesOfAnotherMomentFailTheRun_data()
    {
        QTest::addColumn<double>("late");        // what the page adds to each seek's time
        QTest::addColumn<int>("stuckFrom");      // from this capture on the page draws the time before; -1: never
        QTest::addColumn<bool>("saysTime");      // the page tells the time it drew
        QTest::addColumn<QString>("failure");    // empty: the export completes
        QTest::newRow("on time") << 0.0 << -1 << true << QString();
        QTest::newRow("a fifth of a frame late") << 0.02 << -1 << true << QString();
        QTest::newRow("half a frame late")
            << 0.05 << -1 << true
            << QStringLiteral("Couldn't capture frame 1: the preview drew scene 1 (\"One\") at 0.050 s, not at 0.000 s");
        QTest::newRow("stuck at the first frame")
            << 0.0 << 1 << true
            << QStringLiteral("Couldn't capture frame 2: the preview drew scene 1 (\"One\") at 0.000 s, not at 0.100 s");
        QTest::newRow("stuck in the second scene")
            << 0.0 << 7 << true
            << QStringLiteral("Couldn't capture frame 8: the preview drew scene 2 (\"Two\") at 0.100 s, not at 0.200 s");
        QTest::newRow("no time said")
            << 0.0 << -1 << false
            << QStringLiteral("Couldn't capture frame 1: the preview did not say which moment of scene 1 (\"One\") it "
                              "drew for 0.000 s");
    }

    // Each frame the page draws must be of the time sought for it: a page that keeps drawing
    // one moment fails the export, naming the frame, instead of writing a still movie.
    void framesOfAnotherMomentFailTheRun()
    {
        QFETCH(double, late);
        QFETCH(int, stuckFrom);
        QFETCH(bool, saysTime);
        QFETCH(QString, failure);
        struct FakePage
        {
            double sought = 0;
            double drawn = 0;
            int captures = 0;
        };
        auto page = std::make_shared<FakePage>();
        followSeeks(std::shared_ptr<double>(page, &page->sought));
        m_rig->awaitedAnswer = [page, late, stuckFrom, saysTime](const QString &script) -> QVariant {
            if (!script.contains(QLatin1String("__captureFrameBase64")))
                return {};
            if (stuckFrom < 0 || page->captures < stuckFrom)
                page->drawn = page->sought + late;
            ++page->captures;
            QVariantMap frame{{"srcWidth", 64}, {"srcHeight", 36}, {"outWidth", 64}, {"outHeight", 36},
                              {"data", QString::fromLatin1(QByteArray(64 * 36 * 4, char(0)).toBase64())}};
            if (saysTime)
                frame.insert(QStringLiteral("sceneTime"), page->drawn);
            return frame;
        };
        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        QVERIFY(!controller().isExporting());
        if (failure.isEmpty()) {
            QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
            QCOMPARE(page->captures, 10);
            QCOMPARE(testing::probeMovie(path, 8, 8).frames.size(), 10);
            return;
        }
        QCOMPARE(failureDetail(), std::optional<QString>(failure));
        QVERIFY2(failureWords().startsWith(QStringLiteral("The export stopped at frame %1: the preview didn't give the "
                                                          "right picture of it.")
                                               .arg(failure.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(' '), -1))),
                 qPrintable(failureWords()));
        QCOMPARE(m_printed, QStringList{QStringLiteral("Export failed: ") + failure});
        QVERIFY(!controller().exportCompleted());
        QVERIFY(outEntries().isEmpty());
    }

    // The page may say a frame equals one it drew before instead of drawing it: that frame's
    // picture is encoded again. Each row gives, per frame of the first scene, -1 for a frame the
    // page draws, else the frame it says this one equals.
    void unchangedFramesAreEncodedAgain_data()
    {
        QTest::addColumn<QList<int>>("drawnAs");
        QTest::addColumn<QString>("failure");
        QTest::newRow("every frame drawn") << QList<int>{-1, -1, -1, -1, -1} << QString();
        QTest::newRow("still after the first") << QList<int>{-1, 0, 0, 0, 0} << QString();
        QTest::newRow("still, moving, still") << QList<int>{-1, 0, -1, 2, 2} << QString();
        QTest::newRow("a frame drawn before the last one")
            << QList<int>{-1, -1, 0, -1, -1}
            << QStringLiteral("Couldn't capture frame 3: the page said frame 3 equals frame 1, which it did not draw last");
        QTest::newRow("no earlier frame")
            << QList<int>{-1, 1, -1, -1, -1}
            << QStringLiteral("Couldn't capture frame 2: the page said the frame is unchanged without naming an earlier one");
    }

    void unchangedFramesAreEncodedAgain()
    {
        QFETCH(QList<int>, drawnAs);
        QFETCH(QString, failure);
        // Page elements over nothing: the page's pictures show through.
        controller().previewCapture().setSnapshotter([](std::function<void(QImage)> done) {
            QImage image(64, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            done(image);
        });
        struct FakePage
        {
            double sought = 0;
            QString firstSession;
            int drawings = 0;
        };
        auto page = std::make_shared<FakePage>();
        followSeeks(std::shared_ptr<double>(page, &page->sought));
        m_rig->awaitedAnswer = [page, drawnAs](const QString &script) -> QVariant {
            if (!script.contains(QLatin1String("__captureFrameBase64")))
                return {};
            static const QRegularExpression reuse(QStringLiteral("session: \"([^\"]+)\", frame: (\\d+)"));
            const auto match = reuse.match(script);
            if (!match.hasMatch())
                return {};
            if (page->firstSession.isEmpty())
                page->firstSession = match.captured(1);
            const int frame = match.captured(2).toInt();
            if (match.captured(1) == page->firstSession && frame < drawnAs.size() && drawnAs[frame] >= 0)
                return QVariantMap{{"unchanged", true}, {"since", drawnAs[frame]}, {"sceneTime", page->sought}};
            // Every drawing has a colour of its own.
            const int level = 10 + 20 * page->drawings++;
            QByteArray rgba;
            for (int i = 0; i < 64 * 36; ++i)
                rgba.append(char(level)).append(char(0)).append(char(0)).append(char(255));
            return QVariantMap{{"srcWidth", 64}, {"srcHeight", 36}, {"outWidth", 64}, {"outHeight", 36},
                               {"sceneTime", page->sought}, {"data", QString::fromLatin1(rgba.toBase64())}};
        };
        QList<QImage> written;
        QList<bool> rendered;
        ExportServices s = services();
        s.frameAppended = [&written](const QImage &frame) { written << frame.copy(); };
        s.frameTimed = [&rendered](const ExportFrameTiming &timing) { rendered << timing.rendered; };
        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, s));
        QVERIFY(driveToEnd());
        if (!failure.isEmpty()) {
            QCOMPARE(failureDetail(), std::optional<QString>(failure));
            QVERIFY(outEntries().isEmpty());
            return;
        }
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        QCOMPARE(written.size(), 10);
        QCOMPARE(rendered.size(), 10);
        for (int i = 0; i < drawnAs.size(); ++i) {
            QCOMPARE(rendered[i], drawnAs[i] < 0);
            // An unchanged frame is the picture of the frame it names; drawn ones differ.
            for (int j = 0; j < i; ++j)
                QCOMPARE(written[i] == written[j], drawnAs[i] == j || (drawnAs[i] >= 0 && drawnAs[i] == drawnAs[j]));
        }
        QCOMPARE(testing::probeMovie(path, 8, 8).frames.size(), 10);
    }

    // A reference export draws every frame: the page is never asked whether one is unchanged.
    void referenceExportDrawsEveryFrame()
    {
        m_rig->awaitedAnswer = [](const QString &script) -> QVariant {
            if (script.contains(QLatin1String("session:")))
                return QVariantMap{{"unchanged", true}, {"since", 0}};
            return {};
        };
        ExportServices s = services();
        s.frameReuse = preview::FramePipeline::Reuse::never;
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false}, s));
        QVERIFY(driveToEnd());
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        const QStringList captures = m_rig->ranWith(QStringLiteral("__captureFrameBase64"));
        QCOMPARE(captures.size(), 10);
        for (const QString &script : captures)
            QVERIFY2(!script.contains(QLatin1String("session:")), qPrintable(script));
    }

    void lostPageFailsBeforeTheNextFrame()
    {
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        atProgress(0.3, [this] { m_rig->port->listener->renderProcessTerminated(); });
        QVERIFY(driveToEnd());
        const std::optional<QString> message = failureDetail();
        QVERIFY2(message && message->startsWith(QStringLiteral("The preview stopped at frame 4:")),
                 qPrintable(message.value_or(QStringLiteral("no message"))));
        QVERIFY2(failureWords().startsWith(QLatin1String("The export stopped at frame 4: the preview stopped drawing.")),
                 qPrintable(failureWords()));
        QVERIFY(outEntries().isEmpty());
        // The reload the lost page asked for was held back, then done by the restore.
        QVERIFY(!controller().needsPostExportRefresh());
        QVERIFY(controller().engine().isProjectLoaded());
    }

    // On a loaded machine a page may say it is ready only after its wait ran out; it then
    // shows the project, and a still or a video goes ahead. The advice given meanwhile names
    // no button the preview does not show.
    void exportsGoAheadOnceASlowPageIsReady_data()
    {
        QTest::addColumn<bool>("video"); // else a still
        QTest::addColumn<bool>("cancelled"); // while the video waits for its page
        QTest::newRow("still") << false << false;
        QTest::newRow("video") << true << false;
        QTest::newRow("video cancelled while it waits") << true << true;
    }
    void exportsGoAheadOnceASlowPageIsReady()
    {
        QFETCH(bool, video);
        QFETCH(bool, cancelled);
        auto ready = std::make_shared<bool>(true);
        auto notReadyAnswers = std::make_shared<int>(0);
        const auto answers = m_rig->port->page;
        m_rig->port->page = [ready, notReadyAnswers, answers](const QString &wrapped) {
            const QString script = ControllerRig::unwrapped(wrapped);
            if (script.contains(QLatin1String("__projectReady")) || script.contains(QLatin1String("__pwElementsReady"))) {
                *notReadyAnswers += *ready ? 0 : 1;
                return FakeWebViewPort::envelope(*ready);
            }
            return answers(wrapped);
        };
        // Once the page has been asked, its wait runs out.
        const auto runOutOfTime = [&] {
            QVERIFY(drive([&] { return *notReadyAnswers > 0; }));
            m_rig->clock->advance(std::chrono::seconds(11));
            ControllerRig::settle();
        };
        if (video) {
            controller().previewSync().refresh();
            QVERIFY(drive([this] { return controller().engine().isProjectLoaded() && !controller().previewSync().isRebuilding(); }));
            *ready = false;
            QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                                services()));
            runOutOfTime();
            QVERIFY(controller().exportTask());
            QCOMPARE(controller().exportFailureMessage(), std::optional<QString>());
            if (cancelled) {
                *ready = true; // the editing preview loads again afterwards
                controller().exportTask()->cancel();
                QVERIFY(driveToEnd());
                QCOMPARE(controller().exportFailureMessage(), std::optional<QString>());
                QVERIFY(!controller().exportCompleted());
                QVERIFY(outEntries().isEmpty());
                return;
            }
        } else {
            *ready = false;
            controller().previewSync().refresh();
            runOutOfTime();
            QTRY_VERIFY(!controller().previewSync().isRebuilding());
            QVERIFY(!controller().engine().isProjectLoaded());
            // Not shown yet: refused, with advice the user can follow.
            std::optional<Result<QString>> refused;
            exportStill(controller(), m_out->filePath(QStringLiteral("early.png")),
                        [&refused](Result<QString> result) { refused = std::move(result); });
            QVERIFY(refused && !refused->ok());
            QVERIFY2(!refused->error().contains(QLatin1String("Reload Preview")), qPrintable(refused->error()));
        }

        *ready = true;
        m_rig->clock->advance(std::chrono::milliseconds(250));
        ControllerRig::settle();
        if (video) {
            QVERIFY(driveToEnd());
            QCOMPARE(controller().exportFailureMessage(), std::optional<QString>());
            QVERIFY(controller().exportCompleted());
            QCOMPARE(outEntries(), QStringList{QStringLiteral("film.mp4")});
            return;
        }
        QTRY_VERIFY(controller().engine().isProjectLoaded());
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        // The preview was brought to the page it shows: the playhead's scene is sought there.
        QVERIFY(!m_rig->ranWith(QStringLiteral("__seekProject(")).isEmpty());
        const QString path = m_out->filePath(QStringLiteral("still.png"));
        std::optional<Result<QString>> written;
        exportStill(controller(), path, [&written](Result<QString> result) { written = std::move(result); });
        QVERIFY(drive([&written] { return written.has_value(); }));
        QVERIFY2(written->ok(), qPrintable(written->ok() ? QString() : written->error()));
        QVERIFY(QFile::exists(path));
    }

    void cancelLeavesNothing()
    {
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        atProgress(0.2, [this] { controller().exportTask()->cancel(); });
        QVERIFY(driveToEnd());
        QCOMPARE(controller().exportProgress(), 0.2);
        QCOMPARE(controller().exportFailureMessage(), std::optional<QString>());
        QVERIFY(!controller().exportCompleted());
        QVERIFY(m_printed.isEmpty());
        QVERIFY(outEntries().isEmpty());
    }

    void cancelAtTheEndLeavesNothing_data()
    {
        QTest::addColumn<bool>("whileFinishing");
        QTest::newRow("after the last frame") << false;
        QTest::newRow("while the writer finishes") << true;
    }

    // A cancel that comes after the last frame, before or while the writer completes the
    // movie, still ends the export as cancelled: nothing is moved into place.
    void cancelAtTheEndLeavesNothing()
    {
        QFETCH(bool, whileFinishing);
        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        if (whileFinishing) {
            // The last scene's capture mode goes off, and the writer is asked to finish in the
            // same turn of the event loop; the cancel comes in the next.
            const auto page = m_rig->port->page;
            m_rig->port->page = [this, page, modesOff = 0](const QString &script) mutable {
                if (ControllerRig::unwrapped(script).contains(QLatin1String("__setCaptureMode(false)")) && ++modesOff == 2)
                    QMetaObject::invokeMethod(this, [this] { controller().exportTask()->cancel(); }, Qt::QueuedConnection);
                return page(script);
            };
        } else {
            atProgress(1.0, [this] { controller().exportTask()->cancel(); });
        }
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        QVERIFY(!controller().isExporting());
        QVERIFY(!controller().exportCompleted());
        QCOMPARE(controller().exportedFilePath(), std::optional<QString>());
        QCOMPARE(controller().exportFailureMessage(), std::optional<QString>());
        QVERIFY(m_printed.isEmpty());
        QVERIFY(outEntries().isEmpty());
        QCOMPARE(m_events.size(), 1); // started, never completed
    }

    // The encoder falls behind large frames, so the run waits for the writer's `ready`. The
    // GUI thread is held right after a refusal until the encoder has room again (as a
    // loaded machine may hold it): the wait still ends once, with the frame it waits for.
    void heldWaitForTheEncoderOffersEachFrameOnce()
    {
        m_project->setWidth(1920);
        m_project->setHeight(1080);
        // Enough frames that the encoder's short queue fills even when a loaded machine
        // slows the run as much as the encoder (10 frames fell short 1 run in 16).
        m_project->setFps(50); // 25 + 27.5 frames: 52
        const QString path = m_out->filePath(QStringLiteral("large.mov"));
        int refusals = 0;
        bool held = true;
        int appended = 0;
        int mostAhead = 0; // frames the page was asked for beyond those written
        ExportServices s = services();
        s.frameAppended = [&appended](const QImage &) { ++appended; };
        s.writerBehind = [this, &refusals, &held, &appended, &mostAhead](const VideoWriter &writer) {
            ++refusals;
            const int asked = int(m_rig->ranWith(QStringLiteral("__captureFrameBase64")).size());
            mostAhead = std::max(mostAhead, asked - appended);
            QDeadlineTimer deadline(60000);
            while (!writer.readyForMoreFrames() && !deadline.hasExpired())
                QThread::yieldCurrentThread();
            held = held && !deadline.hasExpired();
        };
        QVERIFY(startExport(controller(), {path, ExportPreset::proRes4444, false}, s));
        QVERIFY(driveToEnd());
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        QVERIFY(m_printed.isEmpty());
        QVERIFY2(refusals > 0, "the encoder never fell behind: nothing was tested");
        QVERIFY(held);
        // While the writer is behind, the frames waiting for it stay few: two assembled or
        // being assembled, two more with the page.
        QVERIFY2(mostAhead >= 1 && mostAhead <= 4, qPrintable(QString::number(mostAhead)));
        QCOMPARE(appended, 52);
        const auto probe = testing::probeMovie(path, 8, 8);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        QCOMPARE(probe.frames.size(), 52);
        QCOMPARE(QSize(probe.width, probe.height), QSize(1920, 1080));
    }

    void editsWaitForTheExport()
    {
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        int loads = -1;
        atProgress(0.1, [this, &loads] {
            loads = m_rig->loadCount();
            controller().previewSync().refresh();
            QVERIFY(controller().needsPostExportRefresh());
            QCOMPARE(m_rig->loadCount(), loads);
        });
        QVERIFY(driveToEnd());
        QCOMPARE(loads, 1); // the first scene
        QCOMPARE(m_rig->loadCount(), 3); // the two scenes and the restore: no load of its own
        QVERIFY(controller().exportCompleted());
        QVERIFY(!controller().needsPostExportRefresh());
    }

    void editsAreRefusedWhileExporting()
    {
        UndoManager undo;
        controller().setUndoManager(&undo);
        SceneElement text = testing::makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        m_project->scenes().first()->setElements({text});
        bool tried = false;
        atProgress(0.1, [&] {
            const ScenePtr first = m_project->scenes().first();
            addScene(controller());
            renameScene(controller(), first, QStringLiteral("Renamed"));
            setSceneDuration(controller(), first, 4.0, SceneRefresh::rebuild);
            deleteScene(controller(), m_project->scenes().last());
            setAspectRatio(controller(), 36, 64);
            deleteElement(controller(), text);
            setPostProcessingEnabled(controller(), QStringLiteral("bloom"), true);
            tried = true;
        });
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        QVERIFY(driveToEnd());
        QVERIFY2(tried, qPrintable(controller().exportFailureMessage().value_or(QStringLiteral("no failure"))));
        QVERIFY(controller().exportCompleted());
        QCOMPARE(m_project->scenes().size(), 2);
        QCOMPARE(m_project->scenes().first()->label(), QStringLiteral("One"));
        QCOMPARE(m_project->scenes().first()->duration(), 0.5);
        QCOMPARE(m_project->scenes().first()->elements().size(), 1);
        QCOMPARE(m_project->width(), 64);
        QCOMPARE(undo.undoCount(), 0);
        // Once the export has ended, edits are taken again.
        renameScene(controller(), m_project->scenes().first(), QStringLiteral("Renamed"));
        QCOMPARE(m_project->scenes().first()->label(), QStringLiteral("Renamed"));
        controller().setUndoManager(nullptr);
    }

    void unusableDestinationIsReported()
    {
        QVERIFY(startExport(controller(), {QString(), ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        const std::optional<QString> message = failureDetail();
        QVERIFY(message && message->startsWith(QStringLiteral("Couldn't start the export: ")));
        QCOMPARE(failureWords(), QStringLiteral("The export didn't start: no file name was given to save the video "
                                                "under. Choose a file name, then export again."));
        QVERIFY(!controller().isExporting());
    }

    void whatTheEncoderRefusesIsSaidInWords_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("refusal"); // the writer's error, first in the detail
        // A size no encoder here takes.
        QTest::newRow("size") << QSize(100000, 100000) << 10
                              << QStringLiteral("The video couldn't be set up: this computer can't encode H.264 video "
                                                "of 100000 × 100000 pixels. Choose a smaller size under Project › "
                                                "Project Settings, or another format, then export again.")
                              << QStringLiteral("VideoWriterError.unsupportedFormat(h264)");
        // A rate the encoder refuses at a size it takes.
        QTest::newRow("frame rate") << QSize(1280, 720) << 1000000000
                                    << QStringLiteral("The video couldn't be set up: this computer can't encode H.264 "
                                                      "video at 1000000000 frames a second. Choose a frame rate under "
                                                      "Project › Project Settings, then export again.")
                                    << QStringLiteral("VideoWriterError.frameRateRefused(h264)");
    }

    // What the encoder refuses: the user reads what failed, why and what to do, and the
    // encoder's own words only after them.
    void whatTheEncoderRefusesIsSaidInWords()
    {
        QFETCH(QSize, size);
        QFETCH(int, fps);
        QFETCH(QString, words);
        QFETCH(QString, refusal);
        m_project->setWidth(size.width());
        m_project->setHeight(size.height());
        m_project->setFps(fps);
        QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                            services()));
        QVERIFY(driveToEnd());
        QCOMPARE(failureWords(), words);
        const std::optional<QString> detail = failureDetail();
        QVERIFY2(detail && detail->startsWith(QStringLiteral("Couldn't set up the video file: ") + refusal),
                 qPrintable(detail.value_or(QStringLiteral("no detail"))));
        QVERIFY(!controller().isExporting());
        QVERIFY(outEntries().isEmpty());
    }

    void mediaWithoutFilesAreSaidWhenTheExportEnds_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("file"); // none: the file is gone
        QTest::addColumn<MediaUse>("use");
        QTest::addColumn<std::optional<QString>>("notice");
        const QString said = QStringLiteral("These media have no file in the project, so the video shows them empty: "
                                            "Logo.png.");
        const std::optional<QByteArray> gone;
        QTest::newRow("shown, its file gone") << gone << MediaUse::shown << std::optional<QString>(said);
        QTest::newRow("shown, its file there") << std::optional<QByteArray>("png") << MediaUse::shown
                                               << std::optional<QString>();
        QTest::newRow("shown nowhere, its file gone") << gone << MediaUse::nowhere << std::optional<QString>();
        QTest::newRow("shown, its file emptied") << std::optional<QByteArray>(QByteArray()) << MediaUse::shown
                                                 << std::optional<QString>(said);
        // The video goes without music that has no file, and says so as it says other media.
        QTemporaryDir folder;
        const QString wav = folder.filePath(QStringLiteral("tone.wav"));
        QCOMPARE(testing::writeWav(wav, 44100, 1.0, [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); }),
                 QString());
        QFile tone(wav);
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QString unheard = QStringLiteral("These media have no file in the project, so the video shows them "
                                               "empty: tone.wav.");
        QTest::newRow("the music, its file gone") << gone << MediaUse::music << std::optional<QString>(unheard);
        QTest::newRow("the music, its file there") << std::optional<QByteArray>(tone.readAll()) << MediaUse::music
                                                   << std::optional<QString>();
        QTest::newRow("the music, its file emptied") << std::optional<QByteArray>(QByteArray()) << MediaUse::music
                                                     << std::optional<QString>(unheard);
    }

    // A finished export names the media its scenes show, and the music it plays, whose files
    // the project lacks.
    void mediaWithoutFilesAreSaidWhenTheExportEnds()
    {
        QFETCH(std::optional<QByteArray>, file);
        QFETCH(MediaUse, use);
        QFETCH(std::optional<QString>, notice);
        std::unique_ptr<ProjectDocument> document = smallPackage(0.5);
        Project &project = *document->project();
        ProjectDocument::AssetEntry entry;
        const bool music = use == MediaUse::music;
        entry.filename = music ? QStringLiteral("tone-1.wav") : QStringLiteral("logo-1.png");
        entry.originalName = music ? QStringLiteral("tone.wav") : QStringLiteral("Logo.png");
        entry.mediaType = music ? QStringLiteral("audio/wav") : QStringLiteral("image/png");
        QVERIFY(file ? document->addAsset(entry, AssetBytes(*file)) : document->appendAssetEntry(entry));
        if (use == MediaUse::shown) {
            SceneElement logo = testing::makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
            logo.content = ScreenContent{};
            logo.content->src = QStringLiteral("plinkwave-asset://logo-1.png");
            project.scenes().first()->setElements({logo});
        } else if (music) {
            MusicTrack track;
            track.assetFilename = entry.filename;
            track.originalName = entry.originalName;
            track.sourceDuration = 1;
            track.duration = 0.5;
            project.setMusicTrack(track);
        }
        m_rig = std::make_unique<ControllerRig>(project, document.get());

        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        QCOMPARE(noticeText(), notice);
        QCOMPARE(document->assetEntries().size(), 1);
        const bool heard = music && file && !file->isEmpty();
        QCOMPARE(testing::probeMovie(path).audioCodec != AV_CODEC_ID_NONE, heard);
        controller().clearExportResult();
        QVERIFY(!controller().exportNotice());
        m_rig.reset();
    }

    void musicThatGivesNoSoundIsSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<double>("start"); // where in the file the music starts
        QTest::addColumn<Heard>("heard");
        // 1 s of music in the formats users bring, of which MP3 and AAC without a header of
        // their length leave it to be guessed.
        QTemporaryDir folder;
        const auto sine = [](double t) { return 0.5 * std::sin(2 * M_PI * 440 * t); };
        const QString wav = folder.filePath(QStringLiteral("tone.wav"));
        QCOMPARE(testing::writeWav(wav, 44100, 1.0, sine), QString());
        const QString mp3 = folder.filePath(QStringLiteral("tone.mp3"));
        QCOMPARE(testing::writeEncodedAudio(mp3, QStringLiteral("libmp3lame"), QStringLiteral("mp3"), 44100, 2, 1.0,
                                            [&](double t, int) { return sine(t); }),
                 QString());
        const QString aac = folder.filePath(QStringLiteral("tone.aac"));
        QCOMPARE(testing::writeEncodedAudio(aac, QStringLiteral("aac"), QStringLiteral("adts"), 44100, 2, 1.0,
                                            [&](double t, int) { return sine(t); }),
                 QString());
        for (const QString &path : {wav, mp3, aac}) {
            QFile music(path);
            QVERIFY(music.open(QIODevice::ReadOnly));
            const QString name = QFileInfo(path).fileName();
            const QByteArray bytes = music.readAll();
            // The package's file was swapped for a shorter one after the music was trimmed.
            QTest::addRow("%s, starting past its end", qPrintable(name)) << name << bytes << 3.0 << Heard::nothingSaid;
            QTest::addRow("%s, starting within it", qPrintable(name)) << name << bytes << 0.25 << Heard::music;
        }
        // A file that is no music at all still fails the export.
        QTest::newRow("damaged") << QStringLiteral("tone.mp3") << QByteArray("these are not the samples you are looking for")
                                 << 0.0 << Heard::failure;
    }

    // A finished export says so when its music gave no sound, as when it had no file, and
    // goes without it; a file that cannot be read still fails it.
    void musicThatGivesNoSoundIsSaid()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(double, start);
        QFETCH(Heard, heard);
        std::unique_ptr<ProjectDocument> document = smallPackage(0.5);
        MusicTrack track;
        track.sourceStart = start;
        track.duration = 0.5;
        useMusic(*document, name, file, track);
        if (QTest::currentTestFailed())
            return;

        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        if (heard == Heard::failure) {
            QVERIFY(!controller().exportCompleted());
            QCOMPARE(failureWords(), QStringLiteral("The music couldn't be added to the video: the project's music file "
                                                    "\u201C%1\u201D can't be read. Replace or remove the music track, "
                                                    "then export again.")
                                         .arg(name));
            return;
        }
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        const bool silent = heard == Heard::nothingSaid;
        QCOMPARE(noticeText(), silent ? std::optional<QString>(QStringLiteral("This music's file holds nothing to play "
                                                                              "from where the music starts, so the video "
                                                                              "has no sound: %1.")
                                                                   .arg(name))
                                      : std::nullopt);
        QCOMPARE(testing::probeMovie(path).audioCodec == AV_CODEC_ID_NONE, silent);
        m_rig.reset();
    }

    void damagedMusicKeepsItsTimeAndIsSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<double>("keptFrom"); // the damage is said at or after this time in the song
        QTest::addColumn<double>("keptTo");   // and before this one; a negative range: nothing said
        QTest::addColumn<Turn>("turn");
        // 4 s of song, quiet until 3.019 s, then loud, in the formats users bring.
        QTemporaryDir folder;
        const auto song = [](double t, int) { return (t < kLoudFrom ? 0.05 : 0.8) * std::sin(2 * M_PI * 440 * t); };
        struct Kind
        {
            const char *name;
            testing::AudioEncoding encoding;
            Turn turn;
        };
        const QMap<QString, QString> noHeader{{QStringLiteral("write_xing"), QStringLiteral("0")}};
        const QString lame = QStringLiteral("libmp3lame");
        const QString mp3 = QStringLiteral("mp3");
        const Kind kinds[] = {{"song.flac", {QStringLiteral("flac"), QStringLiteral("flac"), 0, -1, {}}, Turn::own},
                              {"song.mp3", {lame, mp3, 0, -1, noHeader}, Turn::own},
                              // As ffmpeg writes them by default: with a header of their frames.
                              {"header.mp3", {lame, mp3, 192000, -1, {}}, Turn::own},
                              {"variable.mp3", {lame, mp3, 0, 2, {}}, Turn::estimated},
                              {"song.aac", {QStringLiteral("aac"), QStringLiteral("adts"), 0, -1, {}}, Turn::estimated},
                              {"song.m4a", {QStringLiteral("aac"), QStringLiteral("ipod"), 0, -1, {}}, Turn::own},
                              {"lossless.m4a", {QStringLiteral("alac"), QStringLiteral("ipod"), 0, -1, {}}, Turn::own}};
        for (const Kind &kind : kinds) {
            const QString path = folder.filePath(QString::fromLatin1(kind.name));
            QCOMPARE(testing::writeEncodedAudio(path, kind.encoding, 44100, 2, 4.0, song), QString());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray whole = file.readAll();
            // 3,000 bytes overwritten a tenth and half way into the file.
            QTest::addRow("%s damaged at 10 %%", kind.name)
                << kind.name << overwrittenBytes(whole, 0.1, 3000) << whole << 0.0 << 1.2 << kind.turn;
            QTest::addRow("%s damaged at 50 %%", kind.name)
                << kind.name << overwrittenBytes(whole, 0.5, 3000) << whole << 1.5 << 3.1 << kind.turn;
        }
        // AAC whose damage the decoder also refuses with errors other than invalid data; the
        // damage reaches past the song's turn.
        QFile aac(folder.filePath(QStringLiteral("song.m4a")));
        QVERIFY(aac.open(QIODevice::ReadOnly));
        const QByteArray aacBytes = aac.readAll();
        QTest::newRow("song.m4a with 30,000 bytes damaged at 10 %")
            << QStringLiteral("song.m4a") << overwrittenBytes(aacBytes, 0.1, 30000) << aacBytes << 0.0 << 1.2 << Turn::lost;
        // A WAV whose copy stopped within a sample frame, 3.5 s in: what it holds plays, and its end
        // is no damage.
        const QString wav = folder.filePath(QStringLiteral("cut.wav"));
        QCOMPARE(testing::writeWav(wav, 44100, 4.0, [&](double t) { return song(t, 0); }), QString());
        QFile cut(wav);
        QVERIFY(cut.open(QIODevice::ReadOnly));
        const QByteArray whole = cut.readAll();
        QTest::newRow("WAV cut within a sample frame")
            << QStringLiteral("cut.wav") << whole.left(whole.size() - 88200 + 3) << whole << -1.0 << -1.0 << Turn::own;
    }

    // Music damaged in its middle exports with what decodes after the damage at its own time,
    // silence where it could not be read, and the finished export says where it is damaged; where
    // the file states no time for what follows the damage, it says that time is estimated.
    void damagedMusicKeepsItsTimeAndIsSaid()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, whole);
        QFETCH(double, keptFrom);
        QFETCH(double, keptTo);
        QFETCH(Turn, turn);
        std::unique_ptr<ProjectDocument> document = smallPackage(4.2);
        MusicTrack track;
        track.duration = 4;
        useMusic(*document, name, file, track);
        if (QTest::currentTestFailed())
            return;

        const QString path = m_out->filePath(QStringLiteral("film.mp4"));
        QVERIFY(startExport(controller(), {path, ExportPreset::h264, false}, services()));
        QVERIFY(driveToEnd());
        const QString failure = controller().exportFailureMessage().value_or(QString());
        QVERIFY2(!failure.contains(QStringLiteral("encoder")) && !failure.contains(QStringLiteral("disk")),
                 qPrintable(failure));
        QVERIFY2(controller().exportCompleted(), qPrintable(failure));

        // Where the whole song turns loud as it decodes (an MP3 without a header of its
        // encoder's delay turns loud that much later).
        std::optional<double> own;
        {
            auto reader = MusicReader::open(MusicSource::fromBytes(whole), MusicMixSettings::forTrack(track, 4));
            QVERIFY(reader.ok());
            for (std::int64_t at = 0; !own;) {
                auto chunk = reader.value()->next();
                QVERIFY(chunk.ok() && chunk.value());
                const auto *samples = reinterpret_cast<const std::int16_t *>(chunk.value()->data.constData());
                for (int i = 0; i < chunk.value()->samples && !own; ++i) {
                    if (std::abs(samples[2 * i]) > 0.3 * 32768)
                        own = double(at + i) / MusicReader::kSampleRate;
                }
                at += chunk.value()->samples;
            }
            QVERIFY2(std::abs(*own - kLoudFrom) < 0.03, qPrintable(QString::number(*own)));
        }
        const testing::MovieProbe probe = testing::probeMovie(path);
        QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
        const auto loud = std::find_if(probe.audioLeft.cbegin(), probe.audioLeft.cend(),
                                       [](float v) { return std::abs(v) > 0.3f; });
        QVERIFY(loud != probe.audioLeft.cend());
        const double loudAt = probe.audioStartSeconds + double(loud - probe.audioLeft.cbegin()) / probe.audioRate;
        // The loud part plays at its own time, early and late both wrong, where the file states it.
        if (turn == Turn::own) {
            QVERIFY2(std::abs(loudAt - *own) <= 0.01,
                     qPrintable(QStringLiteral("loud from %1 s, not %2 s").arg(loudAt).arg(*own)));
        } else if (turn == Turn::lost) {
            const qsizetype loudIndex = loud - probe.audioLeft.cbegin();
            const qsizetype before = std::max<qsizetype>(0, loudIndex - probe.audioRate / 20);
            const bool outOfSilence = std::all_of(probe.audioLeft.cbegin() + before, loud - probe.audioRate / 100,
                                                  [](float v) { return std::abs(v) < 0.005f; });
            QVERIFY2(loudAt > *own && outOfSilence,
                     qPrintable(QStringLiteral("loud from %1 s, not out of silence after %2 s").arg(loudAt).arg(*own)));
        }

        const QString notice = noticeText().value_or(QString());
        const QRegularExpressionMatch said =
            QRegularExpression(QStringLiteral("\u201C%1\u201D is damaged at (\\d+(\\.\\d+)?) s: (.*)$")
                                   .arg(QRegularExpression::escape(name)))
                .match(notice);
        if (keptTo < 0) {
            QVERIFY2(!notice.contains(QStringLiteral("damaged")), qPrintable(notice));
        } else {
            QVERIFY2(said.hasMatch(), qPrintable(notice));
            const double at = said.captured(1).toDouble();
            QVERIFY2(at >= keptFrom && at < keptTo, qPrintable(notice));
            QCOMPARE(said.captured(3), turn == Turn::estimated ? QStringLiteral("the time of what plays after it is estimated.")
                                                 : QStringLiteral("the video is silent where it couldn\u2019t be read."));
        }
        m_rig.reset();
    }

    void stillSaysTheMediaItDrewEmpty_data()
    {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("shownIn"); // the scene showing the media; the still is of the first
        QTest::addColumn<std::optional<QString>>("notice");
        const QString said = QStringLiteral("These media have no file in the project, so the picture shows them "
                                            "empty: Logo.png.");
        QTest::newRow("in the still's scene, its file gone") << false << 0 << std::optional<QString>(said);
        QTest::newRow("in the still's scene, its file there") << true << 0 << std::optional<QString>();
        QTest::newRow("in another scene, its file gone") << false << 1 << std::optional<QString>();
    }

    // A written still names the media its scene shows whose files the project lacks, beside
    // where it went, as a finished video does.
    void stillSaysTheMediaItDrewEmpty()
    {
        QFETCH(bool, fileThere);
        QFETCH(int, shownIn);
        QFETCH(std::optional<QString>, notice);
        std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
        Project &project = *document->project();
        project.setWidth(64);
        project.setHeight(36);
        project.setScenes({});
        project.addScene(QStringLiteral("One"), 1);
        project.addScene(QStringLiteral("Two"), 1);
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("logo-1.png");
        entry.originalName = QStringLiteral("Logo.png");
        entry.mediaType = QStringLiteral("image/png");
        QVERIFY(fileThere ? document->addAsset(entry, AssetBytes(QByteArray("png"))) : document->appendAssetEntry(entry));
        SceneElement logo = testing::makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
        logo.content = ScreenContent{};
        logo.content->src = QStringLiteral("plinkwave-asset://logo-1.png");
        project.scenes().at(shownIn)->setElements({logo});
        project.setGlobalTime(0.5);
        m_rig = std::make_unique<ControllerRig>(project, document.get());
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(controller().engine().isProjectLoaded());

        const QString path = m_out->filePath(QStringLiteral("still.png"));
        std::optional<Result<QString>> written;
        exportStill(controller(), path, [&written](Result<QString> result) { written = std::move(result); });
        QVERIFY(drive([&written] { return written.has_value(); }));
        QVERIFY2(written->ok(), qPrintable(written->ok() ? QString() : written->error()));
        QVERIFY(QFile::exists(path));
        QVERIFY(controller().exportCompleted());
        QCOMPARE(controller().exportedFilePath(), std::optional<QString>(path));
        QCOMPARE(noticeText(), notice);
        controller().clearExportResult();
        QVERIFY(!controller().exportNotice());
        m_rig.reset();
    }

    void recordingsDrawnFromKeptFramesAreSaidSo_data()
    {
        QTest::addColumn<bool>("still");      // a still of the scene, else a video
        QTest::addColumn<bool>("framesKept"); // the recording's frame set is kept on this computer
        QTest::addColumn<bool>("logoGone");   // a logo without its file is shown too
        QTest::addColumn<QString>("notice");
        const QString kept = QStringLiteral("These media have no file in the project; the %1 shows frames kept on this "
                                            "computer: Recording.mp4.");
        const QString empty = QStringLiteral("These media have no file in the project, so the %1 shows them empty: %2.");
        const QString video = QStringLiteral("video");
        const QString picture = QStringLiteral("picture");
        QTest::newRow("a video, the frames kept") << false << true << false << kept.arg(video);
        QTest::newRow("a video, no frames kept") << false << false << false << empty.arg(video, "Recording.mp4");
        QTest::newRow("a video, the frames kept, a logo gone")
            << false << true << true << empty.arg(video, "Logo.png") + QLatin1Char(' ') + kept.arg(video);
        QTest::newRow("a still, the frames kept") << true << true << false << kept.arg(picture);
        QTest::newRow("a still, no frames kept") << true << false << false << empty.arg(picture, "Recording.mp4");
    }

    // A recording whose file the project lacks is drawn from its frames where this computer
    // keeps them, and the finished export says that rather than that it shows empty.
    void recordingsDrawnFromKeptFramesAreSaidSo()
    {
        QFETCH(bool, still);
        QFETCH(bool, framesKept);
        QFETCH(bool, logoGone);
        QFETCH(QString, notice);
        std::unique_ptr<ProjectDocument> document = smallPackage(1);
        Project &project = *document->project();
        ProjectDocument::AssetEntry recordingEntry;
        recordingEntry.filename = QStringLiteral("rec-1.mp4");
        recordingEntry.originalName = QStringLiteral("Recording.mp4");
        recordingEntry.mediaType = QStringLiteral("video/mp4");
        QVERIFY(document->appendAssetEntry(recordingEntry));
        SceneElement recording = testing::makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
        recording.content = ScreenContent{};
        recording.content->type = ScreenContent::Kind::video;
        recording.content->src = QStringLiteral("plinkwave-asset://rec-1.mp4");
        recording.content->framesKey = QStringLiteral("rec-frames");
        recording.content->frameCount = 10;
        recording.content->extractFps = 10;
        QList<SceneElement> elements{recording};
        if (logoGone) {
            ProjectDocument::AssetEntry logoEntry;
            logoEntry.filename = QStringLiteral("logo-1.png");
            logoEntry.originalName = QStringLiteral("Logo.png");
            logoEntry.mediaType = QStringLiteral("image/png");
            QVERIFY(document->appendAssetEntry(logoEntry));
            SceneElement logo = testing::makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-1"));
            logo.content = ScreenContent{};
            logo.content->src = QStringLiteral("plinkwave-asset://logo-1.png");
            elements.append(logo);
        }
        project.scenes().first()->setElements(elements);
        project.setGlobalTime(0.5);
        m_rig = std::make_unique<ControllerRig>(project, document.get());
        if (framesKept)
            m_rig->extractions.cached.insert(QStringLiteral("rec-frames/10"));

        if (still) {
            controller().previewSync().refresh();
            m_rig->finishNavigation();
            QTRY_VERIFY(!controller().previewSync().isRebuilding());
            QVERIFY(controller().engine().isProjectLoaded());
            std::optional<Result<QString>> written;
            exportStill(controller(), m_out->filePath(QStringLiteral("still.png")),
                        [&written](Result<QString> result) { written = std::move(result); });
            QVERIFY(drive([&written] { return written.has_value(); }));
            QVERIFY2(written->ok(), qPrintable(written->ok() ? QString() : written->error()));
        } else {
            QVERIFY(startExport(controller(), {m_out->filePath(QStringLiteral("film.mp4")), ExportPreset::h264, false},
                                services()));
            QVERIFY(driveToEnd());
        }
        QVERIFY2(controller().exportCompleted(), qPrintable(controller().exportFailureMessage().value_or(QString())));
        QCOMPARE(noticeText(), std::optional<QString>(notice));
        m_rig.reset();
    }
};

KINORA_TEST_MAIN(TestExportRun)
#include "tst_export_run.moc"
