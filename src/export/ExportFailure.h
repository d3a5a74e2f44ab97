#pragma once

// What an export that failed tells the user: what failed, why, and what to do, in words; the
// technical detail, when there is one, follows on a second line.

#include "media/VideoFormat.h"

#include <QString>

#include <cstdint>

namespace kinora::exporting {

enum class ExportFailureKind {
    // A video export
    projectUnexportable, // the project's size or frame rate cannot become a video
    destinationUnusable, // the chosen name names no file
    folderNotMade,       // the web set's folder cannot be made
    formatRefused,       // no encoder here takes the format at the output size
    frameRateRefused,    // the encoder takes the format at the output size, not at the frame rate
    fileNotCreated,      // the video file cannot be created
    musicUnreadable,     // the project's music cannot be read
    sceneNotLoaded,      // a scene cannot be loaded into the preview, or prepared there
    previewStopped,      // the preview's page ended during the export
    frameNotCaptured,    // the preview gave no picture of a frame, or one of another moment
    frameNotComposed,    // a frame cannot be made at the output size
    posterNotWritten,    // the web set's poster cannot be written
    frameNotWritten,     // the encoder or the disk refused a frame
    videoNotFinished,    // the end of the video cannot be written
    embedNotWritten,     // the web set's embed code cannot be written
    notMovedIntoPlace,   // the finished files cannot take their names
    // A still
    exportRunning,       // a video export runs
    noScene,             // the project has no scene under the playhead
    previewNotReady,     // the preview has not loaded the project
    pictureNotTaken,     // the preview gave no picture
    pictureNotMade,      // the picture cannot be made at the project's size
    pictureNotWritten,   // the PNG cannot be encoded or written
};

// Whether the preview shows its Reload Preview button (it does once its page was lost again
// and again): advice names the button only while the user can reach it.
enum class ReloadOffer { hidden, shown };

// What the words name; each kind uses the facts it speaks of.
struct ExportFailureFacts
{
    QString format{};     // the video format's name ("H.264")
    int width = 0;        // the output size in pixels
    int height = 0;
    int fps = 0;          // the frame rate
    QString place{};      // the file or folder concerned
    QString scene{};      // the scene concerned ("scene 2 (\"Intro\")")
    std::int64_t frame = 0; // the frame concerned, from 1
    ReloadOffer reload = ReloadOffer::hidden;
};

// The name of the encoding a format writes, as the user knows it ("H.264").
QString encodingName(media::VideoFormat format);

// The user's message: the words of `kind`, then `detail` on a line of its own when it is not empty.
QString exportFailureMessage(ExportFailureKind kind, const ExportFailureFacts &facts, const QString &detail);

} // namespace kinora::exporting
