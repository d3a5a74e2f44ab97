#pragma once

#include "capture/CaptureDesk.h"
#include "capture/CaptureFlowTypes.h"
#include "capture/TakeFinishing.h"
#include "controller/ProjectController.h"
#include "media/CursorTrackFile.h"

#include <QMap>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QEventLoopLocker;

namespace kinora::capture {

// A finished take on its way into a project.
struct TakeImport
{
    QString moviePath;
    std::optional<media::CursorTrack> cursorTrack;
    QString sourceName;                  // "Take <n>"
    std::optional<double> cornerFraction; // rounding of a flat frame's corners
};

// Imports a take into the controller's project as a media element (frames extracted at a
// long edge of 2500, origin "record") and moves the playhead to it; `done` gets whether
// the project now holds it.
using TakeImporter =
    std::function<void(ProjectController &controller, const TakeImport &take, std::function<void(bool imported)> done)>;

// The one screen capture of the process, from the first click to the imported take: shows
// the toolbar and one picker at a time, records the picked target with a session, drives
// the heads-up display's stop, restart and discard, and hands the movie and its cursor
// track to the project window the capture was started from, or keeps the movie as a file.
// Main thread only. Once a take has stopped the coordinator is idle again, while the take
// is still being imported, so a new capture may begin at once.
class ScreenRecordingCoordinator : public QObject
{
    Q_OBJECT
public:
    using Mode = CaptureMode;
    enum class QuitReply { terminateNow, terminateCancel, terminateLater };

    static constexpr int kIngestDelayMs = 400;
    static constexpr int kRecordingFps = 60;
    static constexpr int kRecordingLongEdge = 2500;

    ScreenRecordingCoordinator(std::unique_ptr<CaptureDesk> desk, std::unique_ptr<CaptureBackend> backend,
                               QObject *parent = nullptr);
    ~ScreenRecordingCoordinator() override;

    // The process's coordinator, on the widget desk and this X display; made on first use
    // and kept for the life of the process.
    static ScreenRecordingCoordinator &shared();

    void setTakeImporter(TakeImporter importer) { m_importer = std::move(importer); }
    // The clock that tells a stuck writer; a steady one by default.
    void setClock(TakeFinishingWatch::Clock clock) { m_clock = std::move(clock); }
    // Where usage events go; the analytics entry by default.
    void setEventSink(std::function<void(const QString &, const QMap<QString, QString> &)> sink);

    // Starts a capture for the window of `controller`; beeps when one is under way.
    void begin(ProjectController &controller);

    // The application asks before it quits. While a take records (or is still written) the
    // user is asked; on "Stop Recording and Quit" the take is stopped and kept as a file (shown
    // in the file manager) and `mayTerminate` runs once it is, after the answer terminateLater.
    // Meanwhile the window shows the movie being written, with "Discard", which gives the take
    // up and lets the quit go on at once.
    QuitReply confirmQuitWhileRecording(std::function<void()> mayTerminate);

    bool isActive() const { return m_isActive; }
    bool isRecording() const { return m_isRecording; }
    bool isTerminating() const { return m_isTerminating; }
    bool hasContent() const { return m_content.has_value(); }
    bool isPhoneTake() const { return m_isPhoneTake; }
    StopIntent stopIntent() const { return m_stopIntent; }
    Mode toolbarMode() const { return m_mode; }
    const std::optional<CaptureTarget> &lastTarget() const { return m_lastTarget; }
    ProjectController *controller() const { return m_controller.data(); }
    TakeSession *session() const { return m_session.get(); }
    CaptureDesk &desk() { return *m_desk; }
    // Seconds the current take has recorded; 0 without one.
    double recordedSeconds() const;

signals:
    // The current take's session reported its start.
    void takeStarted();
    // A take's movie was imported (and its file removed), or kept as a file.
    void takeImported(const QString &moviePath);
    void takeKept(const QString &moviePath);

private:
    struct IngestJob;
    struct Finishing;

    void showToolbar();
    void showPicker(Mode mode);
    void tearDown();
    void startRecording(const CaptureTarget &target);
    void runStart(TakeSession *session, CaptureTarget target, ScreenRecordingSession::StartOptions options);
    void stop(StopIntent intent);
    void handle(TakeSession *from, const RecordingEvent &event);
    void finish(const RecordingEvent &event);
    void ingest(std::shared_ptr<IngestJob> job);
    void keepAsFile(const std::shared_ptr<IngestJob> &job);
    void retireSession();
    // A stopped take whose movie is still written: its progress and, once the writer is
    // stuck, "Discard" on the processing cards (the controller's media processing state).
    void finishingReported(TakeSession *from, std::uint64_t framesLeft);
    // The finishing take's progress on the window's processing card (and the capsule of a window
    // not in front), from the first report or from a quit that waits for it.
    void showFinishing(ProjectController &controller);
    // "Discard" on that card: the take is given up and its file removed.
    void offerDiscard();
    void discardFinishing();
    void endFinishing();
    void alertLater(const QString &title, const QString &text);
    void track(const QString &event, const QMap<QString, QString> &properties);
    PickServices pickServices();

    std::unique_ptr<CaptureDesk> m_desk;
    std::unique_ptr<CaptureBackend> m_backend;
    TakeImporter m_importer;
    std::function<void(const QString &, const QMap<QString, QString> &)> m_eventSink;

    bool m_isActive = false;
    QPointer<ProjectController> m_controller;
    std::optional<ShareableContent> m_content;
    Mode m_mode = Mode::display;
    std::unique_ptr<TakeSession> m_session;
    bool m_isRecording = false;
    bool m_isTerminating = false;
    StopIntent m_stopIntent = StopIntent::ingest;
    std::optional<CaptureTarget> m_lastTarget;
    bool m_isPhoneTake = false;
    // Each capture's own number: work queued for an earlier one is dropped.
    quint64 m_generation = 0;
    // Keeps the application from ending with its last document window while a capture runs.
    std::unique_ptr<QEventLoopLocker> m_keepAlive;
    TakeFinishingWatch::Clock m_clock;
    std::unique_ptr<Finishing> m_finishing;
};

// Writes a take's cursor track beside its movie ("<stem>.cursor.json" and one PNG per
// cursor image); failures are ignored, as the movie is what matters.
void writeCursorSidecarsBeside(const media::CursorTrack &track, const QString &moviePath);

} // namespace kinora::capture
