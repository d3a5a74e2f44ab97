// The recording coordinator's states and intents, with a stand-in desk, backend and import.
#include "capture/CoordinatorFakes.h"
#include "controller/ControllerRig.h"

#include "capture/ScreenRecordingCoordinator.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::media;
using namespace kinora::testing;

namespace {

struct Window
{
    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    std::unique_ptr<ControllerRig> rig = std::make_unique<ControllerRig>(*document->project(), document.get());
    ProjectController &controller() { return *rig->controller; }
};

struct Import
{
    TakeImport take;
    std::function<void(bool)> done;
    ProjectController *controller = nullptr;
};

x11::DisplayInfo display(quint32 id, QRect geometry)
{
    return x11::DisplayInfo{id, QStringLiteral("D%1").arg(id), geometry, id == 1};
}

x11::WindowInfo window(xcb_window_t id, QRect frame)
{
    x11::WindowInfo w;
    w.id = id;
    w.frame = id;
    w.frameGeometry = frame;
    w.clientGeometry = frame;
    w.viewable = true;
    return w;
}

CursorTrack smallTrack()
{
    CursorTrack track;
    track.file.capW = 100;
    track.file.capH = 50;
    track.file.t = {0.0};
    track.file.x = {0.5};
    track.file.y = {0.5};
    track.file.shapes = {{0.0, QStringLiteral("abc")}};
    track.file.cursors.insert(QStringLiteral("abc"), CursorTrackFile::CursorImage{{}, 0, 0, 16, 16});
    track.images.insert(QStringLiteral("abc"), QByteArray("png bytes"));
    return track;
}

} // namespace

class TestRecordingCoordinator : public QObject
{
    Q_OBJECT

    FakeDesk *desk = nullptr;
    FakeBackend *backend = nullptr;
    std::unique_ptr<ScreenRecordingCoordinator> coordinator;
    std::vector<Import> imports;
    QList<QPair<QString, QMap<QString, QString>>> events;

    // A capture begun for `w` and its picker shown.
    void beginPicking(Window &w)
    {
        coordinator->begin(w.controller());
        QTRY_VERIFY(coordinator->hasContent());
    }
    // A display take running for `w`.
    FakeSession *recordDisplay(Window &w)
    {
        beginPicking(w);
        desk->picks.display(backend->content.displays.front());
        if (!backend->last())
            return nullptr;
        FakeSession *session = backend->last();
        if (!QTest::qWaitFor([&] { return session->started; }, 5000))
            return nullptr;
        session->reportStarted();
        return session;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &e : events)
            names << e.first;
        return names;
    }

private slots:
    void init()
    {
        auto d = std::make_unique<FakeDesk>();
        auto b = std::make_unique<FakeBackend>();
        desk = d.get();
        backend = b.get();
        backend->content.displays = {display(1, QRect(0, 0, 1920, 1080)), display(2, QRect(1920, 0, 1280, 1024))};
        backend->content.windows = {window(0x400001, QRect(100, 100, 800, 600))};
        coordinator = std::make_unique<ScreenRecordingCoordinator>(std::move(d), std::move(b));
        imports.clear();
        events.clear();
        coordinator->setTakeImporter([this](ProjectController &c, const TakeImport &take, std::function<void(bool)> done) {
            imports.push_back({take, std::move(done), &c});
        });
        coordinator->setEventSink([this](const QString &name, const QMap<QString, QString> &props) {
            events.append({name, props});
        });
    }
    void cleanup()
    {
        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void beginShowsToolbarThenDisplayPicker()
    {
        Window w;
        coordinator->begin(w.controller());
        QVERIFY(coordinator->isActive());
        QTRY_VERIFY(coordinator->hasContent());
        QCOMPARE(desk->calls, (QStringList{"showToolbar", "closePickers", "showPicker display"}));
        QCOMPARE(coordinator->controller(), &w.controller());

        // A second window asking meanwhile only hears a beep.
        Window other;
        coordinator->begin(other.controller());
        QCOMPARE(desk->beeps, 1);
        QCOMPARE(coordinator->controller(), &w.controller());

        // The toolbar opens on Display again after a capture that ended on another mode.
        desk->onModeChange(CaptureMode::area);
        desk->onToolbarCancel();
        QVERIFY(!coordinator->isActive());
        desk->calls.clear();
        beginPicking(w);
        QCOMPARE(desk->calls.last(), QStringLiteral("showPicker display"));
        QCOMPARE(coordinator->toolbarMode(), CaptureMode::display);
        QCOMPARE(backend->loads, 2);
    }

    void modeChangesOpenAFreshPicker()
    {
        Window w;
        beginPicking(w);
        desk->calls.clear();
        desk->onModeChange(CaptureMode::window);
        desk->onModeChange(CaptureMode::window);
        QCOMPARE(desk->calls, (QStringList{"closePickers", "showPicker window", "closePickers", "showPicker window"}));
        QCOMPARE(coordinator->toolbarMode(), CaptureMode::window);

        desk->picks.window(backend->content.windows.front());
        QVERIFY(coordinator->isRecording());
        desk->calls.clear();
        desk->onModeChange(CaptureMode::area);
        QVERIFY(desk->calls.isEmpty());
    }

    void cancelEndsPickingButNotATake()
    {
        Window w;
        beginPicking(w);
        desk->calls.clear();
        desk->picks.cancel();
        QVERIFY(!coordinator->isActive());
        QVERIFY(!coordinator->hasContent());
        QCOMPARE(coordinator->controller(), nullptr);
        QCOMPARE(desk->calls, (QStringList{"closePickers", "closeToolbar", "closeHud"}));

        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->picks.cancel();
        desk->onToolbarCancel();
        QVERIFY(coordinator->isRecording());
        QVERIFY(coordinator->isActive());
    }

    void refusedAccessShowsThePermissionAlert_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("wayland") << int(x11::CaptureAccess::waylandSession);
        QTest::newRow("no display") << int(x11::CaptureAccess::noDisplay);
        QTest::newRow("pixels refused") << int(x11::CaptureAccess::captureRefused);
    }

    void refusedAccessShowsThePermissionAlert()
    {
        QFETCH(int, refusal);
        const auto reason = x11::CaptureAccess(refusal);
        Window w;
        backend->access = reason;
        coordinator->begin(w.controller());
        QCOMPARE(desk->permissionAlerts, QList<x11::CaptureAccess>{reason});
        // Nothing else happens: the coordinator stays idle and reads no content.
        QVERIFY(!coordinator->isActive());
        QCOMPARE(coordinator->controller(), nullptr);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(backend->loads, 0);
        QVERIFY(desk->calls.isEmpty());
        QVERIFY(desk->alerts.isEmpty());
        QCOMPARE(desk->beeps, 0);

        // Once the session allows it, the next capture begins as usual, checked again.
        backend->access = x11::CaptureAccess::granted;
        coordinator->begin(w.controller());
        QCOMPARE(backend->accessChecks, 2);
        QVERIFY(coordinator->isActive());
        QTRY_VERIFY(coordinator->hasContent());
        QCOMPARE(desk->permissionAlerts.size(), 1);
    }

    void contentThatCannotBeReadEndsTheCapture()
    {
        Window w;
        backend->loadError = QStringLiteral("Can't open display");
        coordinator->begin(w.controller());
        QTRY_COMPARE(desk->alerts, QStringList{"Couldn't Start Screen Recording: Can't open display"});
        QVERIFY(!coordinator->isActive());
        QVERIFY(!desk->calls.contains("showToolbar"));
    }

    void aPickStartsATake_data()
    {
        QTest::addColumn<int>("kind"); // 0 display, 1 window, 2 area
        QTest::addColumn<QString>("layout");
        QTest::newRow("display") << 0 << "recordingLayout";
        QTest::newRow("window") << 1 << "recordingLayout";
        QTest::newRow("area") << 2 << "recordingLayout area";
    }
    void aPickStartsATake()
    {
        QFETCH(int, kind);
        QFETCH(QString, layout);
        Window w;
        beginPicking(w);
        desk->calls.clear();
        if (kind == 0)
            desk->picks.display(backend->content.displays[1]);
        else if (kind == 1)
            desk->picks.window(backend->content.windows[0]);
        else
            desk->picks.area(backend->content.displays[0], QRectF(100, 680, 400, 300));
        QVERIFY(coordinator->isRecording());
        QCOMPARE(desk->calls, (QStringList{layout, "showHud"}));
        FakeSession *session = backend->last();
        QVERIFY(session);
        QTRY_VERIFY(session->started);
        QCOMPARE(session->options.fps, 60);
        QVERIFY(session->options.tracksCursor);
        QVERIFY(!session->options.measuresCorners);
        QCOMPARE(session->options.excludedWindowIds, desk->chrome);
        QCOMPARE(session->options.outputPath, backend->files.last());
        QVERIFY(QFileInfo::exists(session->options.outputPath));
        QCOMPARE(session->target.index(), size_t(kind));
        if (kind == 2)
            QCOMPARE(std::get<AreaTarget>(session->target).sourceRect, QRectF(100, 680, 400, 300));

        // The heads-up display reads the take's duration, 0 for nonsense.
        session->seconds = 75.9;
        QCOMPARE(desk->hud.recordedSeconds(), 75.9);
        session->seconds = -1;
        QCOMPARE(desk->hud.recordedSeconds(), 0.0);
        session->seconds = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(desk->hud.recordedSeconds(), 0.0);

        // A second pick while recording starts nothing.
        desk->picks.display(backend->content.displays[0]);
        QCOMPARE(backend->sessions.size(), size_t(1));
    }

    void phonePicks()
    {
        Window w;
        beginPicking(w);
        desk->picks.phone(backend->content.windows[0]);
        QVERIFY(coordinator->isRecording());
        QVERIFY(coordinator->isPhoneTake());
        QTRY_VERIFY(backend->last()->started);
        QVERIFY(backend->last()->options.measuresCorners);
        coordinator->confirmQuitWhileRecording({});
    }

    void phonePickWhileRecordingIsIgnored()
    {
        Window w;
        QVERIFY(recordDisplay(w));
        desk->picks.phone(backend->content.windows[0]);
        QVERIFY(!coordinator->isPhoneTake());
        QCOMPARE(backend->sessions.size(), size_t(1));
    }

    void failedStartEndsTheCapture()
    {
        Window w;
        beginPicking(w);
        backend->sessions.clear();
        desk->picks.display(backend->content.displays[0]);
        FakeSession *session = backend->last();
        session->failStart = RecordingFailure::of(RecordingError::windowClosed);
        QTRY_VERIFY(!coordinator->isActive());
        QTRY_COMPARE(desk->alerts,
                     QStringList{"Couldn't Start Screen Recording: The selected window is no longer available."});
        // The empty file made for it goes too.
        QVERIFY(!QFileInfo::exists(backend->files.last()));
        QVERIFY(!desk->hudShown);
    }

    void stopImportsTheTake_data()
    {
        QTest::addColumn<bool>("appActive");
        QTest::newRow("application in front") << true;
        QTest::newRow("another application in front") << false;
    }
    void stopImportsTheTake()
    {
        QFETCH(bool, appActive);
        Window w;
        ProjectDocument::AssetEntry earlier;
        earlier.filename = QStringLiteral("a.mov");
        earlier.originalName = QStringLiteral("Take 4");
        earlier.mediaType = QStringLiteral("video/quicktime");
        earlier.origin = QStringLiteral("record");
        QVERIFY(w.document->appendAssetEntry(earlier));

        beginPicking(w);
        desk->picks.window(backend->content.windows[0]);
        FakeSession *session = backend->last();
        QTRY_VERIFY(session->started);
        session->reportStarted();
        desk->active = appActive;
        const QString movie = session->options.outputPath;

        desk->hud.onStop();
        QCOMPARE(session->stopCalls, 1);
        QCOMPARE(coordinator->stopIntent(), StopIntent::ingest);
        QCOMPARE(desk->broughtForward, QList<ProjectController *>{&w.controller()});
        desk->hud.onStop(); // a second press while it stops is harmless
        QCOMPARE(session->stopCalls, 2);

        QSignalSpy imported(coordinator.get(), &ScreenRecordingCoordinator::takeImported);
        QElapsedTimer sinceStop;
        sinceStop.start();
        session->reportFinished(smallTrack());
        // Idle at once; the import follows on its own.
        QVERIFY(!coordinator->isActive());
        QCOMPARE(coordinator->controller(), nullptr);
        QCOMPARE(eventNames(), QStringList{"capture_completed"});
        QCOMPARE(events[0].second.value("kind"), QStringLiteral("window"));
        QCOMPARE(desk->indicatorsMade, 1);
        QCOMPARE(desk->broughtForward.size(), 3); // each press of Stop, then the finished take

        QTRY_COMPARE(imports.size(), size_t(1));
        QVERIFY(sinceStop.elapsed() >= ScreenRecordingCoordinator::kIngestDelayMs - 5);
        QCOMPARE(desk->indicatorShown, appActive ? 0 : 1);
        const Import &import = imports.front();
        QCOMPARE(import.controller, &w.controller());
        QCOMPARE(import.take.moviePath, movie);
        QCOMPARE(import.take.sourceName, QStringLiteral("Take 5"));
        QVERIFY(import.take.cursorTrack.has_value());
        QCOMPARE(import.take.cornerFraction, std::optional<double>(26.0 / 600));
        QCOMPARE(w.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));
        QVERIFY(QFileInfo::exists(movie));

        // The processing capsule's button brings the project forward.
        desk->indicatorOpen();
        QCOMPARE(desk->broughtForward.last(), &w.controller());

        imports.front().done(true);
        QCOMPARE(imported.size(), 1);
        QVERIFY(!QFileInfo::exists(movie));
        QCOMPARE(desk->indicatorClosed, 1);
        QCOMPARE(eventNames(), (QStringList{"capture_completed", "media_added"}));
        QCOMPARE(events[1].second.value("source"), QStringLiteral("record"));
        QVERIFY(desk->kept.isEmpty());
    }

    void aFailedImportKeepsTheMovie()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        const QString movie = session->options.outputPath;
        desk->hud.onStop();
        session->reportFinished(smallTrack());
        QTRY_COMPARE(imports.size(), size_t(1));
        QCOMPARE(imports.front().take.cornerFraction, std::nullopt);
        imports.front().done(false);

        QCOMPARE(desk->kept, QStringList{movie});
        QVERIFY(QFileInfo::exists(movie));
        const QString stem = QFileInfo(movie).completeBaseName();
        const QDir folder = QFileInfo(movie).dir();
        QVERIFY(folder.exists(stem + ".cursor.json"));
        QVERIFY(folder.exists(stem + ".cursor-abc.png"));
        QCOMPARE(desk->indicatorClosed, 1);
        QCOMPARE(eventNames(), QStringList{"capture_completed"});
    }

    void aClosedWindowKeepsTheMovie()
    {
        auto w = std::make_unique<Window>();
        FakeSession *session = recordDisplay(*w);
        QVERIFY(session);
        const QString movie = session->options.outputPath;
        w.reset(); // the project window closes during the take
        desk->hud.onStop();
        session->reportFinished();
        QCOMPARE(desk->indicatorsMade, 0);
        QTRY_COMPARE(desk->kept, QStringList{movie});
        QVERIFY(imports.empty());
        QVERIFY(QFileInfo::exists(movie));
    }

    void discardDeletesTheMovie()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        const QString movie = session->options.outputPath;
        desk->hud.onDiscard();
        QCOMPARE(coordinator->stopIntent(), StopIntent::discard);
        session->reportFinished(smallTrack());
        QVERIFY(!coordinator->isActive());
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(events.isEmpty());
        QTest::qWait(ScreenRecordingCoordinator::kIngestDelayMs + 100);
        QVERIFY(imports.empty());
        QVERIFY(desk->kept.isEmpty());
        QCOMPARE(coordinator->stopIntent(), StopIntent::ingest);
    }

    // A stopped take whose movie is still written shows how far it is on the processing
    // cards; once the writer has written nothing for a while they offer "Discard", which ends
    // the take without a file and leaves the window free to record again.
    void aStuckWriterCanBeDiscarded()
    {
        Window w;
        qint64 now = 0;
        coordinator->setClock([&now] { return now; });
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        const QString movie = session->options.outputPath;
        desk->hud.onStop();
        QVERIFY(!w.controller().isExtractingMedia());

        session->reportFinalising(40);
        QVERIFY(w.controller().isExtractingMedia());
        QCOMPARE(w.controller().mediaProcessingTitle(), QStringLiteral("Finishing Recording"));
        QCOMPARE(desk->indicatorsMade, 1);
        QCOMPARE(desk->indicatorShown, 1); // the application is not in front
        now = 1000;
        session->reportFinalising(30);
        QCOMPARE(w.controller().mediaExtractionProgress(), 0.25);
        QVERIFY(!w.controller().canCancelMediaExtraction());

        // Nothing written since: no way out until the writer counts as stuck.
        now = 1000 + TakeFinishingWatch::kStallMs - 500;
        session->reportFinalising(30);
        QVERIFY(!w.controller().canCancelMediaExtraction());
        now = 1000 + TakeFinishingWatch::kStallMs;
        session->reportFinalising(30);
        QVERIFY(w.controller().canCancelMediaExtraction());
        QCOMPARE(w.controller().mediaExtractionCancelLabel(), std::optional<QString>(QStringLiteral("Discard")));
        QCOMPARE(w.controller().mediaExtractionProgress(), 0.25);

        // What both cards' "Discard" does.
        w.controller().cancelMediaExtractions();
        QCOMPARE(session->abandonCalls, 1);
        QVERIFY(!QFileInfo::exists(movie));
        QVERIFY(!coordinator->isActive());
        QVERIFY(!w.controller().isExtractingMedia());
        QCOMPARE(desk->indicatorClosed, 1);
        QCoreApplication::sendPostedEvents();
        QVERIFY2(desk->alerts.isEmpty(), qPrintable(desk->alerts.join(QLatin1Char('\n'))));
        QVERIFY(desk->kept.isEmpty());
        QVERIFY(imports.empty());
        QVERIFY(events.isEmpty());

        // The window records again.
        QVERIFY(recordDisplay(w));
        QCOMPARE(backend->sessions.size(), size_t(2));
        QVERIFY(coordinator->isRecording());
    }

    // A take that finishes after showing its progress goes on to its import as before, on
    // the same processing capsule, and leaves no "Discard" behind.
    void aSlowWriterThatFinishesIsImported()
    {
        Window w;
        qint64 now = 0;
        coordinator->setClock([&now] { return now; });
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->hud.onStop();
        session->reportFinalising(12);
        now = 30000; // slow, but it moved
        session->reportFinalising(2);
        QVERIFY(!w.controller().canCancelMediaExtraction());
        session->reportFinished(smallTrack());
        QVERIFY(!w.controller().isExtractingMedia());
        QVERIFY(!w.controller().mediaExtractionCancelLabel());
        QTRY_COMPARE(imports.size(), size_t(1));
        QCOMPARE(desk->indicatorsMade, 1);
        QCOMPARE(desk->indicatorClosed, 0);
        QCOMPARE(w.controller().mediaProcessingTitle(), QStringLiteral("Processing Recording"));
        imports.front().done(true);
        QCOMPARE(desk->indicatorClosed, 1);
    }

    void restartRecordsTheSameTargetAgain()
    {
        Window w;
        beginPicking(w);
        desk->picks.area(backend->content.displays[0], QRectF(10, 20, 300, 200));
        FakeSession *first = backend->last();
        QTRY_VERIFY(first->started);
        first->reportStarted();
        const QString firstMovie = first->options.outputPath;
        desk->calls.clear();

        desk->hud.onRestart();
        QCOMPARE(coordinator->stopIntent(), StopIntent::restart);
        first->reportFinished(smallTrack());
        QVERIFY(!QFileInfo::exists(firstMovie));
        QVERIFY(coordinator->isRecording());
        QCOMPARE(coordinator->stopIntent(), StopIntent::ingest);
        QCOMPARE(backend->sessions.size(), size_t(2));
        FakeSession *second = backend->last();
        QTRY_VERIFY(second->started);
        QCOMPARE(std::get<AreaTarget>(second->target).sourceRect, QRectF(10, 20, 300, 200));
        QVERIFY(second->options.outputPath != firstMovie);
        // The same heads-up display stays.
        QVERIFY(!desk->calls.contains("showHud"));
        QVERIFY(!desk->calls.contains("closeHud"));
        QVERIFY(events.isEmpty());
    }

    void aFailedTakeEndsTheCapture()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        session->reportFailed(QStringLiteral("The display went away."));
        QVERIFY(!coordinator->isActive());
        QTRY_COMPARE(desk->alerts, QStringList{"Screen Recording Failed: The display went away."});
    }

    void aNewCaptureMayBeginWhileTheLastTakeImports()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->hud.onStop();
        session->reportFinished();
        QTRY_COMPARE(imports.size(), size_t(1));
        coordinator->begin(w.controller());
        QTRY_VERIFY(coordinator->hasContent());
        QCOMPARE(desk->beeps, 0);
        imports.front().done(true);
        QVERIFY(coordinator->isActive());
    }

    void quitting()
    {
        bool allowed = false;
        auto mayTerminate = [&allowed] { allowed = true; };
        using Reply = ScreenRecordingCoordinator::QuitReply;

        // Nothing under way.
        QCOMPARE(coordinator->confirmQuitWhileRecording(mayTerminate), Reply::terminateNow);

        // Only the toolbar and a picker: closed, then quit.
        Window w;
        beginPicking(w);
        desk->calls.clear();
        QCOMPARE(coordinator->confirmQuitWhileRecording(mayTerminate), Reply::terminateNow);
        QVERIFY(!coordinator->isActive());
        QVERIFY(desk->calls.contains("closeToolbar"));

        // A take: "Cancel" keeps recording.
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->confirmQuit = false;
        QCOMPARE(coordinator->confirmQuitWhileRecording(mayTerminate), Reply::terminateCancel);
        QVERIFY(coordinator->isRecording());
        QCOMPARE(session->stopCalls, 0);

        // "Stop Recording and Quit": the take is kept as a file and shown, then the quit goes on.
        desk->confirmQuit = true;
        QCOMPARE(coordinator->confirmQuitWhileRecording(mayTerminate), Reply::terminateLater);
        QVERIFY(coordinator->isTerminating());
        QCOMPARE(session->stopCalls, 1);
        QVERIFY(!allowed);
        const QString movie = session->options.outputPath;
        session->reportFinished(smallTrack());
        QVERIFY(allowed);
        QCOMPARE(desk->revealed, QStringList{movie});
        QVERIFY(QFileInfo::exists(movie));
        QVERIFY(QFileInfo(movie).dir().exists(QFileInfo(movie).completeBaseName() + ".cursor.json"));
        QCOMPARE(eventNames(), QStringList{"capture_completed"});
        QTest::qWait(ScreenRecordingCoordinator::kIngestDelayMs + 100);
        QVERIFY(imports.empty());
        QVERIFY(desk->kept.isEmpty());
        QVERIFY(desk->alerts.isEmpty());
        QVERIFY(!coordinator->isActive());
    }

    // The take ends while the user reads the question (the writer finished a take stopped just
    // before): the quit goes on with nothing left to wait for, and the take goes its usual way.
    void takeEndingWhileTheQuitIsAskedLetsTheQuitGoOn()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->hud.onStop();
        desk->whileAskingToQuit = [session] { session->reportFinished(); };
        bool allowed = false;
        QCOMPARE(coordinator->confirmQuitWhileRecording([&] { allowed = true; }),
                 ScreenRecordingCoordinator::QuitReply::terminateNow);
        QVERIFY(!coordinator->isActive());
        QVERIFY(!coordinator->isTerminating());
        QCOMPARE(session->stopCalls, 1);
        QTRY_COMPARE(imports.size(), size_t(1));
        QVERIFY(!allowed);
    }

    void quittingWhileADiscardStopsStillKeepsTheTake()
    {
        Window w;
        FakeSession *session = recordDisplay(w);
        QVERIFY(session);
        desk->hud.onDiscard();
        bool allowed = false;
        QCOMPARE(coordinator->confirmQuitWhileRecording([&] { allowed = true; }),
                 ScreenRecordingCoordinator::QuitReply::terminateLater);
        session->reportFinished();
        QVERIFY(allowed);
        QVERIFY(QFileInfo::exists(session->options.outputPath));
        QCOMPARE(desk->revealed.size(), 1);
    }
};

KINORA_TEST_MAIN(TestRecordingCoordinator)
#include "tst_recording_coordinator.moc"
