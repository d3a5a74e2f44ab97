#pragma once

#include "capture/CaptureMovieWriter.h"
#include "capture/CaptureTypes.h"
#include "capture/CursorTrackRecorder.h"
#include "platform/x11/X11CaptureStream.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kinora::capture {

// Records one take: resolves the target to a rectangle of a display, captures it at the
// frame rate into an HEVC QuickTime movie, runs a cursor recorder beside it, and reports
// the end of the take exactly once through `onEvent`, on the thread the session lives
// on (the main thread). One session per take; it is not reused.
class ScreenRecordingSession : public QObject
{
    Q_OBJECT

public:
    struct StartOptions
    {
        int fps = 60;
        // The system cursor stays out of the movie and goes to a cursor track instead.
        bool tracksCursor = true;
        // A window target is measured for its opaque content first (and that is recorded).
        bool measuresCorners = false;
        // Our own capture panels: painted over with what lies beneath them.
        QSet<quint32> excludedWindowIds;
        // An existing empty file (see createRecordingFile).
        QString outputPath;
        // Threads of the video encoder; 0 lets it use every core.
        int encoderThreads = 0;
        // The encoder's speed against file size (x265's preset names).
        QString encoderPreset = QStringLiteral("ultrafast");
    };

    explicit ScreenRecordingSession(QObject *parent = nullptr);
    ~ScreenRecordingSession() override;

    std::function<void(const RecordingEvent &)> onEvent;
    // While a stopped take's movie is being completed, every report interval until the
    // terminal event: the captured frames the encoder has still to write into the file.
    std::function<void(std::uint64_t framesLeft)> onFinalising;

    // Starts the take; sends no event when it fails.
    kinora::Status<RecordingFailure> start(const CaptureTarget &target, const StartOptions &options);
    // Ends a running take. The terminal event follows once the movie is complete, however
    // long the encoder takes to catch up (`onFinalising` reports how far it is); the wait
    // never blocks this thread. `whenEnded` runs right after the event has been sent. Does
    // nothing (but still calls `whenEnded`) when no take runs or it has already ended.
    // A capture that stops by itself (the display went away) ends the take the same way,
    // with the frames it has.
    void stop(std::function<void()> whenEnded = {});
    // Gives up a stopped take whose movie is still being written: the writer is told to stop
    // and left to end on a thread of its own (one stuck in the encoder or in the file holds up
    // nothing here), the unfinished movie file is removed at once (a writer still holding it
    // writes into a file no name leads to, gone when it closes it), and the take ends with
    // `failed` ("The recording was discarded."). Does nothing unless the take is finishing.
    void abandon();

    bool isFinished() const { return m_finished; }
    bool isCapturing() const { return m_stream != nullptr; }
    // The resolved target: always a display or an area once the take runs.
    const std::optional<CaptureTarget> &target() const { return m_target; }
    const QString &outputPath() const { return m_outputPath; }
    std::optional<double> contentCornerFraction() const { return m_contentCornerFraction; }
    QRect captureRect() const { return m_captureRect; }
    // Seconds from the first to the newest captured frame; 0 before the first.
    double recordedSeconds() const;
    std::optional<std::uint64_t> firstFrameNanos() const;
    // The cursor recorder's pointer readings so far (CursorTrackRecorder::pointerReadings); 0
    // without one.
    std::uint64_t cursorReadings() const;

    x11::CaptureStats captureStats() const;
    CaptureMovieWriter::Stats writerStats() const;

    // How often `onFinalising` reports while the movie is completed (0.5 s by default).
    void setFinalisingReportInterval(int intervalMs);
    // The X display to record; empty for $DISPLAY.
    void setDisplayName(const QByteArray &name) { m_displayName = name; }

    // The rectangle of the display that holds most of `windowFrame` (the first of equal
    // ones), clipped to it, relative to its top-left corner.
    static kinora::Result<AreaTarget, RecordingFailure>
    captureArea(const QRectF &windowFrame, const std::vector<x11::DisplayInfo> &displays);
    // A side in pixels: truncated, at least 2 (below 3 gives 2), then made even.
    static int streamPixelLength(double points, double scale);

private:
    struct WriterLink;

    void finishedWriting(std::optional<QString> error);
    void beginFinalising();
    void streamStopped(const QString &reason);
    void reportFinalising();
    void deliverFinished();
    void deliverFailure(const RecordingFailure &failure);
    void sendTerminal(const RecordingEvent &event);
    void stopCapture();
    std::optional<media::CursorTrack> takeCursorTrack();

    QByteArray m_displayName;
    bool m_started = false;
    bool m_stopping = false;
    bool m_finished = false;
    QString m_outputPath;
    std::optional<CaptureTarget> m_target;
    std::optional<double> m_contentCornerFraction;
    QRect m_captureRect;
    // How the writer's thread reaches this session; cut when the session goes, which an
    // abandoned writer may outlive.
    std::shared_ptr<WriterLink> m_writerLink;
    std::unique_ptr<CaptureMovieWriter> m_writer;
    std::unique_ptr<x11::ScreenCaptureStream> m_stream;
    std::unique_ptr<CursorTrackRecorder> m_cursorRecorder;
    std::vector<std::function<void()>> m_whenEnded;
    QTimer m_finalisation;
    QString m_streamEndReason; // why the capture stopped by itself, if it did
    x11::CaptureStats m_lastCaptureStats;
    CaptureMovieWriter::Stats m_lastWriterStats;
};

} // namespace kinora::capture
