/*
 * Puts a test in the place of both the user and the recorder around the coordinator. The fake
 * backend hands out sessions and keeps a plain pointer to each, and the fake desk stores the
 * callbacks it is given, so the test calls those callbacks as a user would press buttons. A take
 * moves on only when the test makes its session report; a stop by itself just queues its callback
 * until then. What the coordinator asked for is read back from counters and from the desk's
 * ordered `calls` list.
 */
#pragma once

// Stand-ins for the capture desk (panels, alerts, windows) and the capture backend
// (content, sessions, files), recording what the coordinator asks of them.
#include "capture/CaptureDesk.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kinora::testing {

using namespace kinora::capture;
using namespace kinora::media;

class FakeSession final : public TakeSession
{
public:
    CaptureTarget target;
    ScreenRecordingSession::StartOptions options;
    bool started = false;
    bool finished = false;
    // Counts stops even after the take has finished; abandon also reads it to tell a finishing
    // take from one still running.
    int stopCalls = 0;
    std::optional<RecordingFailure> failStart;
    std::optional<double> corner;
    double seconds = 0;
    std::vector<std::function<void()>> whenEnded;

    Status<RecordingFailure> start(const CaptureTarget &t, const ScreenRecordingSession::StartOptions &o) override
    {
        target = t;
        options = o;
        // The target and options are already stored here, so a test can check what a refused start
        // was asked for; `started` stays false and isCapturing() with it.
        if (failStart)
            return Err(*failStart);
        started = true;
        return Done{};
    }
    void stop(std::function<void()> ended) override
    {
        ++stopCalls;
        // Held, not run: the callback waits for the next report, as a real stop waits for its
        // movie to be written. An empty function is dropped, so report can call what it finds
        // without checking.
        if (ended)
            whenEnded.push_back(std::move(ended));
    }
    int abandonCalls = 0;
    // As the live session: a finishing take ends as failed, its file removed.
    void abandon() override
    {
        ++abandonCalls;
        // Before a stop, or once the take has ended, the call is only counted: no event goes out
        // and the file stays.
        if (finished || stopCalls == 0)
            return;
        // Removed before the failure is reported, so that a listener looking for the movie during
        // the event already finds it gone.
        QFile::remove(options.outputPath);
        reportFailed(QStringLiteral("The recording was discarded."));
    }
    bool isCapturing() const override { return started && !finished; }
    bool isFinished() const override { return finished; }
    double recordedSeconds() const override { return seconds; }
    std::optional<double> contentCornerFraction() const override { return corner; }

    void report(const RecordingEvent &event)
    {
        // Set before the event goes out, so a listener that asks isFinished() from inside onEvent
        // gets the new answer.
        if (event.kind != RecordingEvent::Kind::started)
            finished = true;
        // The list is taken out first because the event or a callback may call stop again, which
        // would grow the vector being walked. A callback added that way waits for the next report.
        // The clear() gives the moved-from vector a known, empty state.
        auto callbacks = std::move(whenEnded);
        whenEnded.clear();
        onEvent(event);
        for (auto &callback : callbacks)
            callback();
    }
    // The writer's report while a stopped take's movie is written.
    void reportFinalising(std::uint64_t framesLeft)
    {
        if (onFinalising)
            onFinalising(framesLeft);
    }
    void reportStarted() { report(RecordingEvent{RecordingEvent::Kind::started, {}, std::nullopt, {}}); }
    void reportFinished(std::optional<CursorTrack> track = std::nullopt)
    {
        // The path is the one start was given, so start has to come before this for the event to
        // name a movie.
        report(RecordingEvent{RecordingEvent::Kind::finished, options.outputPath, std::move(track), {}});
    }
    void reportFailed(const QString &message)
    {
        report(RecordingEvent{RecordingEvent::Kind::failed, {}, std::nullopt, RecordingFailure::platform(message)});
    }
};

class FakeBackend final : public CaptureBackend
{
public:
    QTemporaryDir folder;
    ShareableContent content;
    std::optional<QString> loadError;
    std::optional<QString> fileError;
    std::vector<FakeSession *> sessions; // owned by the coordinator
    QStringList files;
    int loads = 0;
    x11::CaptureAccess access = x11::CaptureAccess::granted;
    int accessChecks = 0;

    x11::CaptureAccess checkAccess() override
    {
        ++accessChecks;
        return access;
    }
    Result<ShareableContent> loadContent() override
    {
        // Counted before the error check, so failed loads are in the number too.
        ++loads;
        if (loadError)
            return Err(*loadError);
        return content;
    }
    std::unique_ptr<TakeSession> makeSession() override
    {
        auto session = std::make_unique<FakeSession>();
        // The pointer is good only while the coordinator keeps the session; a test must not follow
        // it after the take has been let go.
        sessions.push_back(session.get());
        return session;
    }
    Result<QString> createMovieFile() override
    {
        if (fileError)
            return Err(*fileError);
        // Numbered by the files made so far: the first is "Screen Recording 1.mov", the next
        // "Screen Recording 2.mov". A failed open adds nothing to `files`, so its number is used
        // again.
        const QString path = folder.filePath(QStringLiteral("Screen Recording %1.mov").arg(files.size() + 1));
        QFile file(path);
        // Opening for writing leaves an empty file on disk, which lets a test check whether a
        // discarded take's file was really removed.
        if (!file.open(QIODevice::WriteOnly))
            return Err(file.errorString());
        files << path;
        return path;
    }
    FakeSession *last() const { return sessions.empty() ? nullptr : sessions.back(); }
};

// Counts through pointers into the desk because the indicator belongs to whoever asked for it and
// may be gone when the test reads the numbers. The desk must outlive the indicators it made.
struct FakeIndicator final : ProcessingIndicator
{
    int *shown;
    int *closed;
    FakeIndicator(int *s, int *c) : shown(s), closed(c) {}
    void show() override { ++*shown; }
    void close() override { ++*closed; }
};

class FakeDesk final : public CaptureDesk
{
public:
    QStringList calls;
    std::function<void(CaptureMode)> onModeChange;
    std::function<void()> onToolbarCancel;
    PickServices picks;
    HudServices hud;
    bool hudShown = false;
    QSet<quint32> chrome{101, 7};
    bool active = false;
    bool confirmQuit = true;
    // Runs while the quit question is up (the live question runs an event loop of its own).
    std::function<void()> whileAskingToQuit;
    int beeps = 0;
    QStringList alerts;       // "title: text"
    QList<x11::CaptureAccess> permissionAlerts;
    QStringList kept;
    QStringList revealed;
    QList<ProjectController *> broughtForward;
    int indicatorsMade = 0;
    int offScreenWaits = 0;
    int indicatorShown = 0;
    int indicatorClosed = 0;
    std::function<void()> indicatorOpen;

    void showToolbar(std::function<void(CaptureMode)> change, std::function<void()> cancel) override
    {
        calls << QStringLiteral("showToolbar");
        onModeChange = std::move(change);
        onToolbarCancel = std::move(cancel);
    }
    void closeToolbar() override { calls << QStringLiteral("closeToolbar"); }
    void showPicker(CaptureMode mode, const ShareableContent &, const PickServices &callbacks) override
    {
        // Indexed by the mode's integer value, so the order must follow CaptureMode: a mode of
        // value 2 is logged as "showPicker area".
        static const char *names[] = {"display", "window", "area", "iphone"};
        calls << QStringLiteral("showPicker ") + QLatin1String(names[int(mode)]);
        picks = callbacks;
    }
    void closePickers() override { calls << QStringLiteral("closePickers"); }
    void enterRecordingLayout(bool keepsAreaFrame) override
    {
        calls << (keepsAreaFrame ? QStringLiteral("recordingLayout area") : QStringLiteral("recordingLayout"));
    }
    void whenClosedPanelsAreOffScreen(std::function<void()> then) override
    {
        ++offScreenWaits;
        // Queued, so `then` runs from the event loop and never inside this call. A test has to let
        // events run before it sees what follows.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(then), Qt::QueuedConnection);
    }
    bool hasHud() const override { return hudShown; }
    void showHud(const CaptureTarget &, const HudServices &callbacks) override
    {
        calls << QStringLiteral("showHud");
        hud = callbacks;
        hudShown = true;
    }
    void closeHud() override
    {
        calls << QStringLiteral("closeHud");
        // The callbacks in `hud` stay, so a test can still call one after the panel has closed.
        hudShown = false;
    }
    QSet<quint32> chromeWindowIds() const override { return chrome; }
    void bringProjectWindowForward(ProjectController *controller) override { broughtForward << controller; }
    bool isApplicationActive() const override { return active; }
    std::unique_ptr<ProcessingIndicator> makeProcessingIndicator(ProjectController &,
                                                                 std::function<void()> onOpen) override
    {
        ++indicatorsMade;
        indicatorOpen = std::move(onOpen);
        return std::make_unique<FakeIndicator>(&indicatorShown, &indicatorClosed);
    }
    void beep() override { ++beeps; }
    void showAlert(const QString &title, const QString &text) override { alerts << title + QStringLiteral(": ") + text; }
    void showPermissionAlert(x11::CaptureAccess reason) override { permissionAlerts << reason; }
    void showKeptAsFileAlert(const QString &moviePath) override { kept << moviePath; }
    bool confirmStopAndQuit() override
    {
        calls << QStringLiteral("confirmQuit");
        // Runs before the answer is read, so the hook may end the take or change `confirmQuit`
        // while the question is up.
        if (whileAskingToQuit)
            whileAskingToQuit();
        return confirmQuit;
    }
    void revealFile(const QString &path) override { revealed << path; }
};

} // namespace kinora::testing
