/*
 * Takes one recording at a time from the choice of a target to a movie in the project or kept as a
 * file. begin loads the content and opens the toolbar and pickers; a pick leads to startRecording,
 * whose session reports back through handle and finishingReported. stop only records an intent and
 * asks the session to end; finish later decides from that intent. tearDown returns the shared
 * state to idle, after which ingest works from its own job, so another recording can begin during
 * an import.
 */
#include "capture/ScreenRecordingCoordinator.h"

#include "capture/CaptureRules.h"
#include "controller/ProjectController.h"
#include "platform/analytics/UsageAnalytics.h"

#include <QElapsedTimer>
#include <QEventLoopLocker>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCaptureFlow, "kinora.capture")

namespace kinora::capture {

namespace {

const QString kCouldNotStart = QStringLiteral("Couldn't Start Screen Recording");

// A set has no fixed order, so the ids are sorted to make log lines comparable: {7, 3} gives "[3,
// 7]".
QString bracketed(const QSet<quint32> &ids)
{
    QList<quint32> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (quint32 id : sorted)
        parts << QString::number(id);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void removeFile(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

} // namespace

void writeCursorSidecarsBeside(const media::CursorTrack &track, const QString &moviePath)
{
    // completeBaseName cuts only the last suffix. The time in a take's name has dots of its own,
    // so baseName would stop at "... at 10" for "... at 10.15.30.mov".
    const QFileInfo movie(moviePath);
    auto written = track.writeSidecars(movie.absolutePath(), movie.completeBaseName());
    if (!written)
        qCWarning(lcCaptureFlow, "cursor track not kept beside the movie: %s", qPrintable(written.error()));
}

// The state of a stopped take while its movie is written. The ticket names the entry opened in the
// controller by showFinishing, which endFinishing must give back.
struct ScreenRecordingCoordinator::Finishing
{
    QPointer<ProjectController> controller;
    int ticket = 0;
    TakeFinishingWatch watch;
    bool discardOffered = false;
    // The capsule of a window not in front; it goes on to show the take's import.
    std::unique_ptr<ProcessingIndicator> indicator;
};

// One take on its way into the project. It holds copies of what it needs, because tearDown has
// cleared the coordinator's members by then. The delay timer and the importer's callback share it,
// and its locker keeps the application from quitting by itself until the job ends.
struct ScreenRecordingCoordinator::IngestJob
{
    QPointer<ProjectController> controller;
    std::unique_ptr<ProcessingIndicator> indicator;
    QString moviePath;
    std::optional<media::CursorTrack> cursorTrack;
    std::optional<double> cornerFraction;
    std::unique_ptr<QEventLoopLocker> keepAlive;
};

ScreenRecordingCoordinator::ScreenRecordingCoordinator(std::unique_ptr<CaptureDesk> desk,
                                                       std::unique_ptr<CaptureBackend> backend, QObject *parent)
    : QObject(parent), m_desk(std::move(desk)), m_backend(std::move(backend))
{
    // Counts milliseconds from the first call. The timer is shared, so copies of this function,
    // such as the one given to each finishing watch, read the same time.
    m_clock = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid())
            timer->start();
        return timer->elapsed();
    };
    m_eventSink = [](const QString &event, const QMap<QString, QString> &properties) {
        analytics::trackEvent(event, properties);
    };
}

ScreenRecordingCoordinator::~ScreenRecordingCoordinator()
{
    // Ends the session while the desk and backend still exist, whatever the order of the members.
    // reset() clears the pointer before deleting, so a report made from the session's destructor
    // no longer matches in handle and is dropped.
    m_session.reset();
}

void ScreenRecordingCoordinator::setEventSink(std::function<void(const QString &, const QMap<QString, QString> &)> sink)
{
    m_eventSink = std::move(sink);
}

void ScreenRecordingCoordinator::track(const QString &event, const QMap<QString, QString> &properties)
{
    if (m_eventSink)
        m_eventSink(event, properties);
}

void ScreenRecordingCoordinator::alertLater(const QString &title, const QString &text)
{
    // Alerts run their own event loop: never from inside a session's report.
    QMetaObject::invokeMethod(this, [this, title, text] { m_desk->showAlert(title, text); }, Qt::QueuedConnection);
}

void ScreenRecordingCoordinator::begin(ProjectController &controller)
{
    // Active lasts from here until tearDown, so choosing a target and writing the movie both
    // count, but a later import doesn't.
    if (m_isActive) {
        m_desk->beep();
        return;
    }
    if (const x11::CaptureAccess access = m_backend->checkAccess(); access != x11::CaptureAccess::granted) {
        m_desk->showPermissionAlert(access);
        return;
    }
    m_isActive = true;
    m_controller = &controller;
    m_keepAlive = std::make_unique<QEventLoopLocker>();
    // Marks this start. tearDown raises the number too: if start 1 is cancelled (2) and begin is
    // called again (3), the queued call holding 1 sees that it is old, although m_isActive is true
    // again.
    const quint64 generation = ++m_generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation != m_generation || !m_isActive)
            return;
        auto content = m_backend->loadContent();
        if (!content) {
            tearDown();
            alertLater(kCouldNotStart, content.error());
            return;
        }
        m_content = std::move(content).value();
        showToolbar();
        showPicker(m_mode);
    }, Qt::QueuedConnection);
}

PickServices ScreenRecordingCoordinator::pickServices()
{
    // The callbacks hold a guarded pointer, so one that is called after the coordinator's end does
    // nothing.
    QPointer<ScreenRecordingCoordinator> self(this);
    PickServices callbacks;
    callbacks.display = [self](const x11::DisplayInfo &display) {
        if (self)
            self->startRecording(DisplayTarget{display});
    };
    callbacks.window = [self](const x11::WindowInfo &window) {
        if (self)
            self->startRecording(WindowTarget{window});
    };
    callbacks.area = [self](const x11::DisplayInfo &display, const QRectF &rect) {
        if (self)
            self->startRecording(AreaTarget{display, rect});
    };
    callbacks.phone = [self](const x11::WindowInfo &window) {
        // startRecording makes the same checks, but the phone flag must not change under a take
        // that already runs.
        if (!self || !self->m_isActive || self->m_isRecording)
            return;
        self->m_isPhoneTake = true;
        self->startRecording(WindowTarget{window});
    };
    callbacks.cancel = [self] {
        if (self && !self->m_isRecording)
            self->tearDown();
    };
    return callbacks;
}

void ScreenRecordingCoordinator::showToolbar()
{
    // Each recording opens in display mode. begin passes m_mode to showPicker right after this
    // call, so the toolbar has to come first.
    m_mode = Mode::display;
    QPointer<ScreenRecordingCoordinator> self(this);
    m_desk->showToolbar(
        [self](Mode mode) {
            if (!self)
                return;
            if (!self->m_isRecording)
                self->m_mode = mode;
            self->showPicker(mode);
        },
        [self] {
            if (self && !self->m_isRecording)
                self->tearDown();
        });
}

void ScreenRecordingCoordinator::showPicker(Mode mode)
{
    if (!m_content || m_isRecording)
        return;
    m_desk->closePickers();
    m_desk->showPicker(mode, *m_content, pickServices());
}

void ScreenRecordingCoordinator::retireSession()
{
    if (!m_session)
        return;
    // The session may be the one reporting right now: it goes once control is back in
    // the loop that runs us, never inside an alert's loop.
    struct Retired : QObject
    {
        std::unique_ptr<TakeSession> session;
    };
    // Moving the session out makes m_session null at once, so whatever the old session still
    // reports is ignored, while its deletion waits for the event loop.
    auto *retired = new Retired;
    retired->session = std::move(m_session);
    retired->deleteLater();
}

void ScreenRecordingCoordinator::showFinishing(ProjectController &controller)
{
    // Called for each progress report and also on quitting; just the first call opens an entry.
    if (m_finishing)
        return;
    m_finishing = std::make_unique<Finishing>(Finishing{&controller, 0, TakeFinishingWatch(m_clock), false, {}});
    controller.setMediaProcessingTitle(QString(kFinishingRecordingTitle));
    m_finishing->ticket = controller.beginMediaExtraction();
    QPointer<ScreenRecordingCoordinator> self(this);
    QPointer<ProjectController> target(&controller);
    m_finishing->indicator = m_desk->makeProcessingIndicator(controller, [self, target] {
        if (self)
            self->m_desk->bringProjectWindowForward(target.data());
    });
    // The indicator is made even when it isn't shown now, because finish passes it on to the
    // import and ingest decides again whether to show it.
    if (m_finishing->indicator && !m_desk->isApplicationActive())
        m_finishing->indicator->show();
}

void ScreenRecordingCoordinator::offerDiscard()
{
    if (!m_finishing || m_finishing->discardOffered || !m_finishing->controller)
        return;
    m_finishing->discardOffered = true;
    QPointer<ScreenRecordingCoordinator> self(this);
    m_finishing->controller->offerMediaExtractionCancel(m_finishing->ticket, QStringLiteral("Discard"), [self] {
        if (self)
            self->discardFinishing();
    });
}

void ScreenRecordingCoordinator::finishingReported(TakeSession *from, std::uint64_t framesLeft)
{
    // Ignores a retired session, and a take whose project window has gone, as there is no
    // controller to report to.
    if (from != m_session.get() || !m_controller)
        return;
    ProjectController &controller = *m_controller;
    showFinishing(controller);
    m_finishing->watch.report(framesLeft);
    controller.reportMediaExtraction(m_finishing->ticket, m_finishing->watch.progress());
    // Once offered, Discard stays available even if writing resumes. Testing the flag here also
    // limits the warning to one for each movie.
    if (m_finishing->watch.isStalled() && !m_finishing->discardOffered) {
        qCWarning(lcCaptureFlow, "the recording has not been written further for %lld s: Discard is offered",
                  qint64(TakeFinishingWatch::kStallMs / 1000));
        offerDiscard();
    }
}

void ScreenRecordingCoordinator::discardFinishing()
{
    if (!m_session || !m_finishing)
        return;
    // Set before abandon, so that a failure reported from inside that call already counts as a
    // discard and raises no alert.
    m_stopIntent = StopIntent::discard;
    m_session->abandon();
}

void ScreenRecordingCoordinator::endFinishing()
{
    // Moved out first: should closing the indicator or ending the entry call back into this class,
    // it finds no finishing state and can't end the ticket twice.
    std::unique_ptr<Finishing> finishing = std::move(m_finishing);
    if (!finishing)
        return;
    if (finishing->indicator)
        finishing->indicator->close();
    if (finishing->controller)
        finishing->controller->endMediaExtraction(finishing->ticket);
}

// Returns to idle from whichever stage was reached; steps with nothing to undo do nothing. Callers
// must copy the target, controller or intent beforehand if they still need them, as finish does
// for its job.
void ScreenRecordingCoordinator::tearDown()
{
    endFinishing();
    m_desk->closePickers();
    m_desk->closeToolbar();
    m_desk->closeHud();
    retireSession();
    m_content.reset();
    m_controller.clear();
    m_isRecording = false;
    m_isTerminating = false;
    m_isActive = false;
    m_stopIntent = StopIntent::ingest;
    m_lastTarget.reset();
    m_isPhoneTake = false;
    ++m_generation;
    // Last, because releasing the final locker may let the application quit.
    m_keepAlive.reset();
}

double ScreenRecordingCoordinator::recordedSeconds() const
{
    if (!m_session)
        return 0;
    const double seconds = m_session->recordedSeconds();
    // NaN, infinite and negative readings become 0, so the display gets only a valid duration.
    return std::isfinite(seconds) && seconds >= 0 ? seconds : 0;
}

void ScreenRecordingCoordinator::startRecording(const CaptureTarget &target)
{
    if (!m_isActive || m_isRecording)
        return;
    // Set before the layout changes, because the cancel and close callbacks test it: from here on
    // they no longer tear the recording down.
    m_isRecording = true;
    // Kept for a restart, and for finish to work out the kind and the corner rounding.
    m_lastTarget = target;
    m_desk->enterRecordingLayout(std::holds_alternative<AreaTarget>(target));

    auto file = m_backend->createMovieFile();
    if (!file) {
        tearDown();
        alertLater(kCouldNotStart, file.error());
        return;
    }
    m_session = m_backend->makeSession();
    TakeSession *session = m_session.get();
    QPointer<ScreenRecordingCoordinator> self(this);
    // The captured pointer serves as the session's identity: handle compares it with the current
    // session and drops reports from an earlier one.
    session->onEvent = [self, session](const RecordingEvent &event) {
        if (self)
            self->handle(session, event);
    };
    session->onFinalising = [self, session](std::uint64_t framesLeft) {
        if (self)
            self->finishingReported(session, framesLeft);
    };

    // A restart finds the earlier display still open and keeps it. Its callbacks reach the session
    // through the coordinator, so they act on the new take without being replaced.
    if (!m_desk->hasHud()) {
        HudServices hud;
        hud.recordedSeconds = [self] { return self ? self->recordedSeconds() : 0.0; };
        hud.onStop = [self] {
            if (!self)
                return;
            // Comes before stop, which may end the take at once and clear m_controller through
            // tearDown.
            self->m_desk->bringProjectWindowForward(self->m_controller.data());
            self->stop(StopIntent::ingest);
        };
        hud.onRestart = [self] {
            if (self)
                self->stop(StopIntent::restart);
        };
        hud.onDiscard = [self] {
            if (self)
                self->stop(StopIntent::discard);
        };
        m_desk->showHud(target, hud);
    }

    ScreenRecordingSession::StartOptions options;
    options.fps = kRecordingFps;
    options.tracksCursor = true;
    options.measuresCorners = m_isPhoneTake;
    // Read after the display has been shown, so that its window can be among those left out.
    options.excludedWindowIds = m_desk->chromeWindowIds();
    options.outputPath = *file;
    qCInfo(lcCaptureFlow, "chrome snapshot: ids=%s", qPrintable(bracketed(options.excludedWindowIds)));

    // Started once the toolbar and pickers are off the screen, so that the take's first
    // frame holds none of them (the heads-up display is left out of every frame).
    m_desk->whenClosedPanelsAreOffScreen([self, session, target, options] {
        if (self)
            self->runStart(session, target, options);
    });
}

void ScreenRecordingCoordinator::runStart(TakeSession *session, CaptureTarget target,
                                          ScreenRecordingSession::StartOptions options)
{
    if (m_session.get() != session) {
        // Cancelled or replaced before it started: its empty file goes.
        removeFile(options.outputPath);
        return;
    }
    auto started = session->start(target, options);
    if (started)
        return;
    // The file was created before the session started, so a failed start has to remove it.
    removeFile(options.outputPath);
    // If a report during start has already retired this session, the teardown is done and a second
    // one could hit a newer recording.
    if (m_session.get() != session)
        return;
    tearDown();
    alertLater(kCouldNotStart, started.error().description());
}

void ScreenRecordingCoordinator::stop(StopIntent intent)
{
    // When no capture runs the call returns before touching the intent, so an earlier choice stays
    // in force.
    if (!m_isRecording || !m_session || !m_session->isCapturing() || m_session->isFinished())
        return;
    // Set first, since finish reads it when the session reports its end.
    m_stopIntent = intent;
    m_session->stop();
}

void ScreenRecordingCoordinator::handle(TakeSession *from, const RecordingEvent &event)
{
    if (from != m_session.get())
        return;
    switch (event.kind) {
    case RecordingEvent::Kind::started:
        emit takeStarted();
        return;
    case RecordingEvent::Kind::failed: {
        // A take the user discarded (also one given up while it was written) ends quietly.
        const bool quiet = m_isTerminating || m_stopIntent == StopIntent::discard;
        // Resets both values that quiet was worked out from, so it has to come after them.
        tearDown();
        if (!quiet)
            alertLater(QStringLiteral("Screen Recording Failed"), event.failure.description());
        return;
    }
    case RecordingEvent::Kind::finished:
        finish(event);
        return;
    }
}

void ScreenRecordingCoordinator::finish(const RecordingEvent &event)
{
    const QString movie = event.moviePath;
    // The capsule that showed the movie being written goes on to show its import.
    std::unique_ptr<ProcessingIndicator> finishingIndicator;
    // Taken out before endFinishing, which would otherwise close it.
    if (m_finishing)
        finishingIndicator = std::move(m_finishing->indicator);
    endFinishing();
    // A quit outranks restart and discard: while terminating, both branches are skipped and the
    // finished movie is kept.
    if (m_stopIntent == StopIntent::restart && !m_isTerminating) {
        m_stopIntent = StopIntent::ingest;
        removeFile(movie);
        retireSession();
        // startRecording returns at once while this is true. The phone flag is left alone, so a
        // restarted phone take measures its corners again.
        m_isRecording = false;
        if (m_lastTarget)
            startRecording(*m_lastTarget);
        else
            tearDown();
        return;
    }
    if (m_stopIntent == StopIntent::discard && !m_isTerminating) {
        m_stopIntent = StopIntent::ingest;
        removeFile(movie);
        tearDown();
        return;
    }

    // The job and the locals below are filled before tearDown, which clears the controller,
    // target, phone flag, session and terminating flag they come from.
    auto job = std::make_shared<IngestJob>();
    job->controller = m_controller;
    job->moviePath = movie;
    job->cursorTrack = event.cursorTrack;
    job->cornerFraction = contentCornerFraction(m_lastTarget, m_isPhoneTake,
                                                m_session ? m_session->contentCornerFraction() : std::nullopt);
    const QString kind = captureKind(m_lastTarget, m_isPhoneTake);
    const bool terminating = m_isTerminating;
    job->indicator = std::move(finishingIndicator);
    tearDown();
    track(QStringLiteral("capture_completed"), {{QStringLiteral("kind"), kind}});

    // When quitting there is no import: the cursor track is written beside the movie and the file
    // is shown to the user.
    if (terminating) {
        if (job->cursorTrack)
            writeCursorSidecarsBeside(*job->cursorTrack, movie);
        m_desk->revealFile(movie);
        emit takeKept(movie);
        return;
    }
    m_desk->bringProjectWindowForward(job->controller.data());
    // The project window went away while the movie was written, so the indicator is dropped;
    // ingest will then keep the take as a file.
    if (job->indicator && !job->controller)
        job->indicator.reset();
    if (job->controller && !job->indicator) {
        QPointer<ScreenRecordingCoordinator> self(this);
        QPointer<ProjectController> controller = job->controller;
        job->indicator = m_desk->makeProcessingIndicator(*job->controller, [self, controller] {
            if (self)
                self->m_desk->bringProjectWindowForward(controller.data());
        });
    }
    // Takes over from the locker that tearDown released, to cover the delay and the import.
    job->keepAlive = std::make_unique<QEventLoopLocker>();
    QTimer::singleShot(kIngestDelayMs, this, [this, job] { ingest(job); });
}

void ScreenRecordingCoordinator::ingest(std::shared_ptr<IngestJob> job)
{
    // Checked again, as the user may have switched applications during the delay.
    if (job->indicator && !m_desk->isApplicationActive())
        job->indicator->show();
    ProjectController *controller = job->controller.data();
    if (!controller || !controller->document() || !m_importer) {
        keepAsFile(job);
        return;
    }
    TakeImport take;
    take.moviePath = job->moviePath;
    take.cursorTrack = job->cursorTrack;
    // Chosen only now, so that assets added since the recording ended are counted.
    take.sourceName = nextTakeName(controller->document()->assetEntries());
    take.cornerFraction = job->cornerFraction;
    controller->setMediaProcessingTitle(QStringLiteral("Processing Recording"));

    QPointer<ScreenRecordingCoordinator> self(this);
    m_importer(*controller, take, [self, job](bool imported) {
        if (!self)
            return;
        if (!imported) {
            self->keepAsFile(job);
            return;
        }
        if (job->indicator)
            job->indicator->close();
        self->track(QStringLiteral("media_added"), {{QStringLiteral("source"), QStringLiteral("record")}});
        // The movie is removed only after a successful import; the other path leaves it on disk.
        removeFile(job->moviePath);
        emit self->takeImported(job->moviePath);
        job->keepAlive.reset();
    });
}

void ScreenRecordingCoordinator::keepAsFile(const std::shared_ptr<IngestJob> &job)
{
    if (job->indicator)
        job->indicator->close();
    if (job->cursorTrack)
        writeCursorSidecarsBeside(*job->cursorTrack, job->moviePath);
    // Sent before the alert, which runs its own event loop and would hold the signal back until it
    // is dismissed. The locker lasts until after that.
    emit takeKept(job->moviePath);
    m_desk->showKeptAsFileAlert(job->moviePath);
    job->keepAlive.reset();
}

// Answers a request to quit. Without a running take it ends at once; otherwise the user is asked,
// and on consent the quit waits until the session calls mayTerminate.
ScreenRecordingCoordinator::QuitReply ScreenRecordingCoordinator::confirmQuitWhileRecording(
    std::function<void()> mayTerminate)
{
    if (!m_isActive)
        return QuitReply::terminateNow;
    const auto takeRuns = [this] { return m_isRecording && m_session && m_session->isCapturing() && !m_session->isFinished(); };
    if (takeRuns()) {
        // A quit already waits for this take: it goes on once the take ends.
        if (m_isTerminating) {
            m_desk->bringProjectWindowForward(m_controller.data());
            return QuitReply::terminateLater;
        }
        if (!m_desk->confirmStopAndQuit())
            return QuitReply::terminateCancel;
        // The question runs an event loop of its own, in which the take may have ended.
        if (takeRuns()) {
            // Set before stop, so that a take ending inside that call is already kept as a file
            // instead of imported.
            m_isTerminating = true;
            m_session->stop([mayTerminate = std::move(mayTerminate)] {
                if (mayTerminate)
                    mayTerminate();
            });
            // The user waits for the movie to be written: the window says so, with the way out.
            if (m_session && !m_session->isFinished() && m_controller) {
                showFinishing(*m_controller);
                offerDiscard();
            }
            return QuitReply::terminateLater;
        }
        if (!m_isActive)
            return QuitReply::terminateNow;
    }
    // No take is running here, for example while the pickers are still open, so they are closed
    // without a question.
    tearDown();
    return QuitReply::terminateNow;
}

} // namespace kinora::capture
