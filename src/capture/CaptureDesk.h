#pragma once

#include "capture/CaptureFlowTypes.h"
#include "capture/CaptureTypes.h"
#include "capture/ScreenRecordingSession.h"
#include "platform/Result.h"
#include "platform/x11/ScreenCaptureAccess.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kinora {
class ProjectController;
}

namespace kinora::capture {

// One take's recording, as the coordinator drives it (ScreenRecordingSession in the app).
class TakeSession
{
public:
    virtual ~TakeSession() = default;

    // Set before start; reports `started`, then exactly one of `finished` and `failed`.
    std::function<void(const RecordingEvent &)> onEvent;
    // While a stopped take's movie is written, now and then: the frames still to write.
    std::function<void(std::uint64_t framesLeft)> onFinalising;

    virtual Status<RecordingFailure> start(const CaptureTarget &target,
                                           const ScreenRecordingSession::StartOptions &options) = 0;
    // Ends the take; `whenEnded` runs right after the terminal event (at once when there is
    // nothing to stop).
    virtual void stop(std::function<void()> whenEnded = {}) = 0;
    // Gives up a stopped take whose movie is still being written; it ends with `failed` and
    // leaves no file (ScreenRecordingSession::abandon).
    virtual void abandon() = 0;
    virtual bool isCapturing() const = 0;
    virtual bool isFinished() const = 0;
    virtual double recordedSeconds() const = 0;
    // A window take's measured corner rounding (phone takes).
    virtual std::optional<double> contentCornerFraction() const = 0;
};

// Where captures come from: the displays and windows on screen, sessions, movie files.
class CaptureBackend
{
public:
    virtual ~CaptureBackend() = default;
    // Whether this session lets us record the screen at all.
    virtual x11::CaptureAccess checkAccess() = 0;
    virtual Result<ShareableContent> loadContent() = 0;
    virtual std::unique_ptr<TakeSession> makeSession() = 0;
    // A new, empty movie file for a take started now.
    virtual Result<QString> createMovieFile() = 0;
};

// The heads-up display's link back to the coordinator.
struct HudServices
{
    std::function<double()> recordedSeconds;
    std::function<void()> onStop;
    std::function<void()> onRestart;
    std::function<void()> onDiscard;
};

// What a picker hands back.
struct PickServices
{
    std::function<void(const x11::DisplayInfo &)> display;
    std::function<void(const x11::WindowInfo &)> window;
    std::function<void(const x11::DisplayInfo &, const QRectF &sourceRect)> area;
    std::function<void(const x11::WindowInfo &)> phone;
    std::function<void()> cancel;
};

// The import progress capsule shown while a take is imported.
class ProcessingIndicator
{
public:
    virtual ~ProcessingIndicator() = default;
    virtual void show() = 0;
    // May be called any number of times.
    virtual void close() = 0;
};

// Everything the coordinator puts on screen or asks the desktop for: the capture panels,
// alerts and the project window. The widgets live behind it, so the coordinator's rules run
// without a display.
class CaptureDesk
{
public:
    virtual ~CaptureDesk() = default;

    // The toolbar, a new one each time, with the display mode selected.
    virtual void showToolbar(std::function<void(CaptureMode)> onModeChange, std::function<void()> onCancel) = 0;
    virtual void closeToolbar() = 0;
    // Closes any open picker and shows one of `mode`.
    virtual void showPicker(CaptureMode mode, const ShareableContent &content, const PickServices &callbacks) = 0;
    // Closes every picker, the area frames of a running area take included.
    virtual void closePickers() = 0;
    // A take starts: the toolbar and pickers close, except, for an area take, the area
    // frames that hold a selection, which stay drawn and let the mouse through.
    virtual void enterRecordingLayout(bool keepsAreaFrame) = 0;
    // Runs `then` once the panels the recording layout closed are off the screen as the X
    // server shows it (and our windows under them have drawn themselves again), so that a
    // take started then holds none of them.
    virtual void whenClosedPanelsAreOffScreen(std::function<void()> then) = 0;

    virtual bool hasHud() const = 0;
    virtual void showHud(const CaptureTarget &target, const HudServices &callbacks) = 0;
    virtual void closeHud() = 0;

    // The window ids of our capture panels on screen now, left out of a take.
    virtual QSet<quint32> chromeWindowIds() const = 0;

    virtual void bringProjectWindowForward(ProjectController *controller) = 0;
    virtual bool isApplicationActive() const = 0;
    // Made hidden; `onOpen` is its button's action.
    virtual std::unique_ptr<ProcessingIndicator> makeProcessingIndicator(ProjectController &controller,
                                                                         std::function<void()> onOpen) = 0;

    virtual void beep() = 0;
    virtual void showAlert(const QString &title, const QString &text) = 0;
    // Explains why the screen cannot be recorded here and offers the way out.
    virtual void showPermissionAlert(x11::CaptureAccess reason) = 0;
    // "Recording Kept as a File", offering to show the movie in the file manager.
    virtual void showKeptAsFileAlert(const QString &moviePath) = 0;
    // Asks whether to stop the running take and quit.
    virtual bool confirmStopAndQuit() = 0;
    virtual void revealFile(const QString &path) = 0;
};

} // namespace kinora::capture
