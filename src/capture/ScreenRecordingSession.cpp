/*
 * Runs one take from a requested target to a single terminal event. start() turns the target into
 * an even-sized rectangle of root pixels, then wires a capture stream that pushes frames into a
 * movie writer, with an optional cursor recorder beside them. Ending goes through
 * beginFinalising(), which stops the sources and lets the writer drain. The writer's report then
 * comes back through a queued call to finishedWriting(), and from there to deliverFinished() or
 * deliverFailure(). The flags m_started, m_stopping and m_finished only ever go from false to
 * true, and they make late or repeated calls harmless.
 */
#include "capture/ScreenRecordingSession.h"

#include "capture/WindowCornerProbe.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcCapture, "kinora.capture")

namespace kinora::capture {

// Two errors have fixed texts; every other one shows the message it was made with, such as the
// reason passed to RecordingFailure::platform.
QString RecordingFailure::description() const
{
    if (error == RecordingError::windowClosed)
        return QStringLiteral("The selected window is no longer available.");
    if (error == RecordingError::fileNotFinalized)
        return QStringLiteral("The recording file couldn't be finalized.");
    return message;
}

namespace {

// Takes its list by value so that sorting leaves the caller's order alone: {7, 3} gives "[3, 7]",
// and an empty list gives "[]".
QString bracketed(std::vector<quint32> values)
{
    std::sort(values.begin(), values.end());
    QStringList parts;
    for (quint32 v : values)
        parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Expects a resolved target: std::get throws for a WindowTarget, so start() calls this only after
// turning a window into an area. The reference points into `target` and lasts only as long as that
// does.
const x11::DisplayInfo &displayOf(const CaptureTarget &target)
{
    if (const auto *d = std::get_if<DisplayTarget>(&target))
        return d->display;
    return std::get<AreaTarget>(target).display;
}

} // namespace

// Held by shared_ptr in the writer's callbacks as well as in the session, so a writer that
// outlives the session still finds a valid lock and a null pointer instead of a dangling one.
struct ScreenRecordingSession::WriterLink
{
    std::mutex lock;
    ScreenRecordingSession *session = nullptr;

    // Queues `call` to the session's thread while the session exists.
    void post(std::function<void()> call)
    {
        // The lock is held across the queuing, so cut() cannot return, and the session cannot be
        // destroyed, while a call is being posted to it.
        std::lock_guard guard(lock);
        if (session)
            QMetaObject::invokeMethod(session, std::move(call), Qt::QueuedConnection);
    }
    void cut()
    {
        std::lock_guard guard(lock);
        session = nullptr;
    }
};

ScreenRecordingSession::ScreenRecordingSession(QObject *parent)
    : QObject(parent), m_writerLink(std::make_shared<WriterLink>())
{
    // No lock is needed yet, as the writer's thread is created only later, in start().
    m_writerLink->session = this;
    m_finalisation.setInterval(500);
    connect(&m_finalisation, &QTimer::timeout, this, &ScreenRecordingSession::reportFinalising);
}

// Destroying a session sends no terminal event. It may block in join() until the writer's thread
// has left; after abandon() there is no writer here to wait for.
ScreenRecordingSession::~ScreenRecordingSession()
{
    m_writerLink->cut();
    // Threads first: they call back into this object.
    if (m_stream)
        m_stream->stop();
    if (m_cursorRecorder)
        m_cursorRecorder->stop();
    if (m_writer) {
        // A take already finished has either joined its writer or, after a failure, cancelled it
        // and left the join to this point.
        if (!m_finished)
            m_writer->cancel();
        m_writer->join();
    }
}

void ScreenRecordingSession::setFinalisingReportInterval(int intervalMs)
{
    // At least 1 ms, because a QTimer with interval 0 fires on every pass of the event loop.
    m_finalisation.setInterval(std::max(1, intervalMs));
}

// Scaling comes before truncation: 100.5 points at scale 2 give 201, then 200. A length of 0, or a
// negative one, gives 2, so the result is never empty.
int ScreenRecordingSession::streamPixelLength(double points, double scale)
{
    int pixels = int(points * scale);   // truncated
    if (pixels < 3)
        pixels = 2;
    return pixels - pixels % 2;
}

// With displays at x 0–1920 and 1920–3840, a window from x 1800 to 2200 has 120 columns on the
// first and 280 on the second. The second wins, and the area starts at x 0 of it, 280 wide; the
// other 120 columns are not recorded.
kinora::Result<AreaTarget, RecordingFailure>
ScreenRecordingSession::captureArea(const QRectF &windowFrame, const std::vector<x11::DisplayInfo> &displays)
{
    const x11::DisplayInfo *best = nullptr;
    QRectF bestPart;
    double bestArea = 0;
    for (const auto &display : displays) {
        const QRectF part = windowFrame.intersected(QRectF(display.geometry));
        const double area = part.isEmpty() ? 0.0 : part.width() * part.height();
        // The first display is taken even with no overlap, which is why the area is tested again
        // after the loop. The strict comparison keeps the earlier display on a tie.
        if (!best || area > bestArea) {
            best = &display;
            bestPart = part;
            bestArea = area;
        }
    }
    if (!best || bestArea <= 0)
        return Err(RecordingFailure::of(RecordingError::windowClosed));
    return AreaTarget{*best, bestPart.translated(-best->geometry.x(), -best->geometry.y())};
}

// Members of the take are set only at the end, once every part has been created. After a failed
// start m_stream is therefore still null, and stop() just runs its callback.
kinora::Status<RecordingFailure> ScreenRecordingSession::start(const CaptureTarget &requested,
                                                              const StartOptions &options)
{
    if (m_started)
        return Err(RecordingFailure::platform(QStringLiteral("A capture session records one take.")));
    // Set before the checks, so a failed start also uses up the session; trying again needs a new
    // one.
    m_started = true;
    if (options.fps < 1 || options.fps > 240)
        return Err(RecordingFailure::platform(QStringLiteral("The frame rate is out of range.")));

    auto opened = x11::Connection::open(m_displayName);
    if (!opened)
        return Err(RecordingFailure::platform(opened.error()));
    x11::Connection &conn = **opened;
    auto displays = x11::listDisplays(conn);
    if (!displays)
        return Err(RecordingFailure::platform(displays.error()));
    auto windows = x11::listWindows(conn, x11::WindowScope::includeOffScreen);
    if (!windows)
        return Err(RecordingFailure::platform(windows.error()));

    // Resolve the target to a display or an area of one.
    CaptureTarget target = requested;
    bool wasWindow = false;
    bool isOwnWindow = false;
    std::optional<double> cornerFraction;
    if (const auto *pick = std::get_if<WindowTarget>(&requested)) {
        auto found = std::find_if(windows->begin(), windows->end(),
                                  [&](const x11::WindowInfo &w) { return w.id == pick->window.id; });
        if (found == windows->end())
            return Err(RecordingFailure::of(RecordingError::windowClosed));
        wasWindow = true;
        isOwnWindow = found->pid == std::optional<qint64>(::getpid());
        QRectF frame(found->frameGeometry);
        std::optional<ProbedContent> probed;
        // When the probe finds nothing, the frame geometry is recorded and no corner fraction is
        // reported.
        if (options.measuresCorners && (probed = probeWindowContent(conn, *found)))
            frame = probed->rect;
        auto area = captureArea(frame, *displays);
        if (!area)
            return Err(area.error());
        target = *area;
        if (probed)
            cornerFraction = probed->cornerFraction;
    }

    // Our own windows to leave out, by branch.
    std::vector<quint32> chromeFound;
    for (quint32 id : options.excludedWindowIds) {
        // Ids without a top-level ancestor are skipped, and the log line below shows how many
        // matched, such as 2/3.
        if (x11::topLevelAncestor(conn, id) != XCB_WINDOW_NONE)
            chromeFound.push_back(id);
    }
    std::vector<xcb_window_t> hidden(chromeFound.begin(), chromeFound.end());
    const char *branch = "displayArea";
    // For another application's window all our own top-level windows are hidden. For one of our
    // own that would hide the very window being recorded, so only the listed panels are left out.
    if (wasWindow && !isOwnWindow) {
        branch = "otherAppWindow";
        for (xcb_window_t top : x11::topLevelsOfProcess(conn, ::getpid()))
            hidden.push_back(top);
    } else if (wasWindow) {
        branch = "ownWindow";
    }
    std::sort(hidden.begin(), hidden.end());
    // A listed panel can also turn up among our process's top-level windows; std::unique removes
    // only neighbours, hence the sort before it.
    hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
    qCInfo(lcCapture, "filter: branch=%s chromeMatched=%ld/%ld matchedIDs=%s contentWindows=%ld", branch,
           long(chromeFound.size()), long(options.excludedWindowIds.size()),
           qPrintable(bracketed(chromeFound)), long(windows->size()));

    // The captured rectangle in root pixels.
    const x11::DisplayInfo &display = displayOf(target);
    // An area is relative to its display, so it is moved by the display's origin: (100, 50) on a
    // display at (1920, 0) becomes (2020, 50).
    QRectF points = QRectF(display.geometry);
    if (const auto *area = std::get_if<AreaTarget>(&target))
        points = area->sourceRect.translated(display.geometry.topLeft());
    const QRect screen(0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels);
    QRect rect(int(std::floor(points.x())), int(std::floor(points.y())),
               streamPixelLength(points.width(), 1.0), streamPixelLength(points.height(), 1.0));
    rect = rect.intersected(screen);
    // Clipping can make a side odd again: 300 wide from x 1625 on a 1920-wide screen leaves 295,
    // recorded as 294.
    rect.setWidth(rect.width() - rect.width() % 2);
    rect.setHeight(rect.height() - rect.height() % 2);
    if (rect.width() < 2 || rect.height() < 2)
        return Err(RecordingFailure::of(RecordingError::windowClosed));

    // The writer reports on its own thread; the calls are queued to ours through the link,
    // which the session cuts when it goes (an abandoned writer may outlive it). Calls still
    // queued when the session goes are dropped with it.
    CaptureMovieWriter::Callbacks callbacks;
    // The test of m_finished keeps a late start report from following the terminal event.
    callbacks.started = [this, link = m_writerLink] {
        link->post([this] {
            if (!m_finished && onEvent)
                onEvent(RecordingEvent{RecordingEvent::Kind::started, {}, std::nullopt, {}});
        });
    };
    callbacks.ended = [this, link = m_writerLink](std::optional<QString> error) {
        link->post([this, error] { finishedWriting(error); });
    };
    CaptureMovieWriter::Config writerConfig;
    writerConfig.path = options.outputPath;
    writerConfig.width = rect.width();
    writerConfig.height = rect.height();
    writerConfig.fps = options.fps;
    writerConfig.encoderThreads = options.encoderThreads;
    writerConfig.preset = options.encoderPreset;
    auto writer = CaptureMovieWriter::create(writerConfig, std::move(callbacks));
    if (!writer)
        return Err(RecordingFailure::platform(writer.error()));

    x11::ScreenCaptureStream::Config streamConfig;
    streamConfig.rect = rect;
    streamConfig.fps = options.fps;
    streamConfig.drawCursor = !options.tracksCursor;
    streamConfig.hidden = hidden;
    streamConfig.displayName = m_displayName;
    // The stream's thread uses this bare pointer, which stays valid when the unique_ptr is moved
    // into m_writer. The stream must be stopped before the writer is released, an order that the
    // destructor and abandon() both keep.
    CaptureMovieWriter *sink = writer->get();
    // Like the writer's, these calls are queued to our thread; the session's destructor
    // stops the stream's thread before the session goes.
    auto stream = x11::ScreenCaptureStream::create(
        streamConfig, [sink](x11::CapturedFrame &&frame) { sink->push(std::move(frame)); },
        [this](const QString &reason) {
            QMetaObject::invokeMethod(this, [this, reason] { streamStopped(reason); }, Qt::QueuedConnection);
        });
    if (!stream) {
        (*writer)->cancel();
        return Err(RecordingFailure::platform(stream.error()));
    }

    // The recorder runs from before the first frame so that nothing at the very start is
    // missed; what comes before the first frame is dropped when the track is built.
    std::unique_ptr<CursorTrackRecorder> recorder;
    if (options.tracksCursor) {
        const QRectF bounds(display.geometry);
        CursorSpace::Kind space = CursorSpace::Display{bounds};
        // The area is built from the rounded and clipped `rect`, not the requested one, so that
        // cursor positions match the recorded pixels.
        if (std::holds_alternative<AreaTarget>(target))
            space = CursorSpace::Area{bounds, QRectF(QPointF(rect.topLeft() - display.geometry.topLeft()),
                                                     QSizeF(rect.size()))};
        recorder = std::make_unique<CursorTrackRecorder>(space, m_displayName);
        // A recorder that fails to start does not fail the take, which then ends without a cursor
        // track.
        if (auto ok = recorder->start(); !ok) {
            qCWarning(lcCapture, "cursor recorder: %s", qPrintable(ok.error()));
            recorder.reset();
        }
    }

    m_writer = std::move(*writer);
    m_stream = std::move(*stream);
    m_cursorRecorder = std::move(recorder);
    m_outputPath = options.outputPath;
    m_target = target;
    m_captureRect = rect;
    if (wasWindow)
        m_contentCornerFraction = cornerFraction;
    m_stream->start();
    return Done{};
}

void ScreenRecordingSession::stop(std::function<void()> whenEnded)
{
    // m_stream is null before a successful start and again after the terminal event. While the
    // movie is being completed it is still set, so a second stop() only adds its callback to the
    // list.
    if (!m_stream || m_finished) {
        if (whenEnded)
            whenEnded();
        return;
    }
    if (whenEnded)
        m_whenEnded.push_back(std::move(whenEnded));
    beginFinalising();
}

void ScreenRecordingSession::beginFinalising()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // The stream stops first, so that no frame is pushed after finish(). It is kept until
    // stopCapture(), so isCapturing() stays true and its counters stay readable meanwhile.
    m_stream->stop();
    if (m_cursorRecorder)
        m_cursorRecorder->stop();
    // The writer completes the movie on its own thread and reports through finishedWriting;
    // a slow encoder is waited for, never cut short, since that would lose the whole take.
    m_writer->finish();
    m_finalisation.start();
}

void ScreenRecordingSession::abandon()
{
    // A take still recording is left alone; it has to be stopped before it can be given up.
    if (!m_stopping || m_finished)
        return;
    if (m_writer) {
        m_writer->cancel();
        // Copied before the writer is moved away: from then on m_writer is null, deliverFailure()
        // skips its writer step, and writerStats() answers from this copy.
        m_lastWriterStats = m_writer->stats();
        // Joined off this thread: a writer stuck in the encoder or the file never returns.
        std::thread([writer = std::move(m_writer)]() mutable { writer.reset(); }).detach();
    }
    if (!m_outputPath.isEmpty() && QFile::exists(m_outputPath) && !QFile::remove(m_outputPath))
        qCWarning(lcCapture, "the discarded recording %s could not be removed", qPrintable(m_outputPath));
    qCInfo(lcCapture, "finishing the recording was given up");
    deliverFailure(RecordingFailure::platform(QStringLiteral("The recording was discarded.")));
}

void ScreenRecordingSession::streamStopped(const QString &reason)
{
    // The reason arrives through the event queue, so it can come after stop() has already begun
    // the ending; it is ignored then.
    if (m_finished || m_stopping)
        return;
    qCWarning(lcCapture, "capture stopped: %s", qPrintable(reason));
    // Used only if the writer fails too, as the likelier cause to report. If the movie completes,
    // the take counts as finished and the reason stays in the log.
    m_streamEndReason = reason;
    beginFinalising();
}

void ScreenRecordingSession::reportFinalising()
{
    if (m_finished) {
        m_finalisation.stop();
        return;
    }
    if (onFinalising && m_writer)
        onFinalising(m_writer->framesLeft());
}

void ScreenRecordingSession::finishedWriting(std::optional<QString> error)
{
    // An abandoned writer may still report its end; the take has had its terminal event by then.
    if (m_finished)
        return;
    if (error)
        deliverFailure(m_streamEndReason.isEmpty() ? RecordingFailure::platform(*error)
                                                   : RecordingFailure::platform(m_streamEndReason));
    else
        deliverFinished();
}

// When the writer fails in the middle of a take, nothing has stopped the stream yet, and this call
// does it. The statistics are copied before the stream goes, for captureStats().
void ScreenRecordingSession::stopCapture()
{
    m_finalisation.stop();
    if (m_stream) {
        m_stream->stop();
        m_lastCaptureStats = m_stream->stats();
        m_stream.reset();
    }
}

// Needs m_writer, whose first frame sets the track's time origin; a take without any frame has no
// track. The recorder is moved out, so a second call returns nothing.
std::optional<media::CursorTrack> ScreenRecordingSession::takeCursorTrack()
{
    std::unique_ptr<CursorTrackRecorder> recorder = std::move(m_cursorRecorder);
    if (!recorder)
        return std::nullopt;
    recorder->stop();
    const auto first = m_writer ? m_writer->firstFrameNanos() : std::nullopt;
    if (!first)
        return std::nullopt;
    return recorder->finish(*first);
}

void ScreenRecordingSession::deliverFinished()
{
    if (m_finished)
        return;
    // Set before anything else, so that a stop() or abandon() called from the event handler finds
    // the take already over.
    m_finished = true;
    stopCapture();
    std::optional<media::CursorTrack> track = takeCursorTrack();
    if (m_writer) {
        m_writer->join(); // it has reported its end, its last step
        m_lastWriterStats = m_writer->stats();
    }
    if (m_outputPath.isEmpty())
        sendTerminal(RecordingEvent{RecordingEvent::Kind::failed, {}, std::nullopt,
                                    RecordingFailure::of(RecordingError::fileNotFinalized)});
    else
        sendTerminal(RecordingEvent{RecordingEvent::Kind::finished, m_outputPath, std::move(track), {}});
}

// Covers a writer error as well as a discarded take. The event carries no path, and this method
// does not remove the movie file; abandon() does that before calling it.
void ScreenRecordingSession::deliverFailure(const RecordingFailure &failure)
{
    if (m_finished)
        return;
    m_finished = true;
    stopCapture();
    if (m_cursorRecorder) {
        m_cursorRecorder->stop();
        m_cursorRecorder.reset();
    }
    if (m_writer) {
        // Not joined here: its thread leaves at the next frame or packet, and the session's
        // destructor collects it.
        m_writer->cancel();
        m_lastWriterStats = m_writer->stats();
    }
    sendTerminal(RecordingEvent{RecordingEvent::Kind::failed, {}, std::nullopt, failure});
}

// Called once per take, guarded by m_finished in both callers. The session must survive the
// onEvent call, since m_whenEnded is read after it.
void ScreenRecordingSession::sendTerminal(const RecordingEvent &event)
{
    if (onEvent)
        onEvent(event);
    // Moved to a local list first, so each callback runs once and the loop does not depend on the
    // member.
    auto callbacks = std::move(m_whenEnded);
    m_whenEnded.clear();
    for (auto &callback : callbacks)
        callback();
}

// Gives 0 again after abandon(), which hands the writer away.
double ScreenRecordingSession::recordedSeconds() const
{
    return m_writer ? m_writer->recordedSeconds() : 0.0;
}

std::optional<std::uint64_t> ScreenRecordingSession::firstFrameNanos() const
{
    return m_writer ? m_writer->firstFrameNanos() : std::nullopt;
}

std::uint64_t ScreenRecordingSession::cursorReadings() const
{
    return m_cursorRecorder ? m_cursorRecorder->pointerReadings() : 0;
}

x11::CaptureStats ScreenRecordingSession::captureStats() const
{
    // Live figures while the stream exists, then the copy made in stopCapture().
    return m_stream ? m_stream->stats() : m_lastCaptureStats;
}

CaptureMovieWriter::Stats ScreenRecordingSession::writerStats() const
{
    return m_writer ? m_writer->stats() : m_lastWriterStats;
}

} // namespace kinora::capture
