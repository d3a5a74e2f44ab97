#pragma once

#include "media/CursorTrackFile.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Windows.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace kinora::capture {

// What the user picked to record.
struct DisplayTarget
{
    x11::DisplayInfo display;
};
// One window; the take records the area it covers when the take starts.
struct WindowTarget
{
    x11::WindowInfo window;
};
// A rectangle of a display, relative to the display's top-left corner.
struct AreaTarget
{
    x11::DisplayInfo display;
    QRectF sourceRect;
};
using CaptureTarget = std::variant<DisplayTarget, WindowTarget, AreaTarget>;

// Failures of a take that the system itself names.
enum class RecordingError { windowClosed, fileNotFinalized };

// A failed start or take: one of ours, or a message from the layers below.
struct RecordingFailure
{
    std::optional<RecordingError> error;
    QString message;

    static RecordingFailure of(RecordingError e) { return RecordingFailure{e, {}}; }
    static RecordingFailure platform(const QString &text) { return RecordingFailure{std::nullopt, text}; }
    // "The selected window is no longer available.", "The recording file couldn't be
    // finalized.", or the message.
    QString description() const;

    friend bool operator==(const RecordingFailure &, const RecordingFailure &) = default;
};

// What a session reports: `started` at most once, then exactly one of the others.
struct RecordingEvent
{
    enum class Kind { started, finished, failed };
    Kind kind = Kind::started;
    QString moviePath;                        // finished
    std::optional<media::CursorTrack> cursorTrack;   // finished, when the cursor was tracked
    RecordingFailure failure;                 // failed
};

} // namespace kinora::capture
