#pragma once

// The export task of a project window: the project stepped through the preview page scene
// by scene and frame by frame into a video writer, with progress, cancellation, the web
// set's files, and the editing preview brought back afterwards.

#include "controller/ExportNotice.h"
#include "export/ExportPlan.h"
#include "media/VideoWriter.h"
#include "model/Project.h"
#include "platform/analytics/UsageAnalytics.h"
#include "preview/FramePipeline.h"
#include "preview/SchemeReply.h"

#include <QObject>

#include <functional>

namespace kinora {
class ProjectController;
}

namespace kinora::exporting {

// Where one exported frame's time went, in milliseconds.
struct ExportFrameTiming
{
    double seek = 0;      // the scene's timeline sought to the frame
    double snapshot = 0;  // the view's picture of the page elements
    double render = 0;    // the page's render and read-back (0 when the page did not say)
    double readBack = 0;  // of the render, the copy of the pixels out of the GL buffer
    double transport = 0; // the pixels brought out of the page
    double decode = 0;    // the pixels decoded (on the assembly's thread)
    double compose = 0;   // the output frame composed (and stacked, for the web set), there too
    // From the pixels' arrival to the assembled frame back on the GUI thread: decoding and
    // composing, and the wait for the frames before it.
    double assembly = 0;
    double append = 0;    // from then until the writer took it (also behind earlier frames)
    double total = 0;     // from the seek to the append
    // From the previous frame's append (or the scene's first seek) to this one's: with the
    // page drawing the next frame while this one travels and is assembled, frames come this
    // often.
    double interval = 0;
    // False when the page said the frame cannot differ from the one it drew before, which
    // was then encoded again without drawing (`render` is then the time that decision took).
    bool rendered = true;
};

// What an export reports outside the controller; tests replace them.
struct ExportServices
{
    // Told after every appended frame, for measurements; may be empty.
    std::function<void(const ExportFrameTiming &timing)> frameTimed;
    // Told with every frame handed to the writer, as composed; may be empty.
    std::function<void(const QImage &frame)> frameAppended;
    // Whether frames the page says cannot differ from the one it drew before are encoded
    // again without drawing; a reference export draws every frame.
    preview::FramePipeline::Reuse frameReuse = preview::FramePipeline::Reuse::unchangedFrames;
    // Told when the encoder is behind and refused a frame, before the run waits for the
    // writer's `ready`; may be empty.
    std::function<void(const media::VideoWriter &writer)> writerBehind;
    // Usage events; the default sends them through the analytics entry.
    std::function<void(const QString &event, const analytics::EventProperties &properties)> track;
    // Console lines ("Export failed: ..."); the default writes them to standard output.
    preview::LinePrinter print;

    static ExportServices standard();
};

// Starts a video export of the controller's project as one cancellable task kept in the
// controller's `exportTask`, and sends "export_started". Does nothing (and answers false)
// while a task is kept there. The run sets `isExporting`, `exportProgress`, and at its end
// `exportCompleted`, `exportedFilePath`, `webEmbedSnippet` or `exportFailureMessage`;
// cancelling the task stops it before the next scene or frame and leaves no output.
//
// Files: the movie (and the web set's poster and snippet) are written under temporary names
// in the destination folder and moved into place only when the whole export succeeded, so a
// failed or cancelled export leaves earlier files of the same names as they were.
bool startExport(ProjectController &controller, const ExportRequest &request,
                 ExportServices services = ExportServices::standard());

// Whether this machine's encoders can write the preset's format at all (HEVC with alpha
// needs an encoder that keeps the alpha plane).
bool canExport(ExportPreset preset);

} // namespace kinora::exporting
