/*
 * Takes one still picture of the frame under the playhead and writes it as a PNG. The work is a
 * chain of callbacks: capture mode on, seek, switch to the page elements, snapshot, page capture,
 * both modes off, then composing and writing. A shared StillCapture travels through that chain and
 * collects the two pictures. Once the chain has begun, failures of the snapshot or page capture
 * still go through finishStill, so that the preview leaves its capture modes before the outcome is
 * reported.
 */
#include "export/ExportStill.h"

#include "controller/ProjectController.h"
#include "export/EmptyMediaNotice.h"
#include "export/ExportFailure.h"
#include "export/FrameComposition.h"
#include "preview/FrameBuffer.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"

#include <QBuffer>
#include <QPointer>
#include <QSaveFile>

#include <memory>

namespace kinora::exporting {

namespace {

// What the callbacks share. Each one holds the shared pointer by value, so the state lives as long
// as a step is pending, after exportStill itself has returned.
struct StillCapture
{
    // Turns null when the controller is destroyed. Control returns from the preview between steps,
    // so a callback checks this before it uses the controller again.
    QPointer<ProjectController> controller;
    QString path;
    QString compositionID;
    ScenePtr scene; // the scene under the playhead, which the still shows
    std::function<void(Result<QString>)> done;
    // Absent when the preview gave no picture, which fails the still; an absent page below does
    // not.
    std::optional<QImage> snapshot;
    std::optional<preview::FrameBuffer> page;
};

// What the user is told of a still that was not written.
Err<QString> stillFailure(ExportFailureKind kind, const QString &detail, ExportFailureFacts facts = {})
{
    return Err(exportFailureMessage(kind, facts, detail));
}

// Encodes into memory first, so a picture that cannot be encoded never touches the file at the
// path.
Result<QString> writePng(const QImage &image, const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return stillFailure(ExportFailureKind::pictureNotWritten, QStringLiteral("the picture could not be encoded as PNG"),
                            {.place = path});
    // QSaveFile writes to a temporary file and puts it in place on commit. A failed open, a short
    // write or a failed commit leaves an existing file at the path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return stillFailure(ExportFailureKind::pictureNotWritten, QStringLiteral("%1: %2").arg(path, file.errorString()),
                            {.place = path});
    return path;
}

// The capture modes go off again whatever happened, then the picture is made.
void finishStill(const std::shared_ptr<StillCapture> &still)
{
    // With the controller gone there is no preview left to switch back, so only the failure is
    // reported.
    if (!still->controller)
        return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
    preview::PreviewCapture &capture = still->controller->previewCapture();
    capture.endDomCapture([still] {
        if (!still->controller)
            return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
        // Nested in the callback of endDomCapture, so capture mode goes off only after the switch
        // to the page elements has been undone.
        still->controller->previewCapture().setCaptureMode(false, [still] {
            if (!still->controller)
                return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
            // Checked only now, after both modes are off, so that a missing snapshot cannot leave
            // the preview in its capture state.
            if (!still->snapshot)
                return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the preview gave no picture"),
                                                {.reload = still->controller->engine().needsManualReload() ? ReloadOffer::shown
                                                                                                          : ReloadOffer::hidden}));
            const Project &project = still->controller->project();
            CompositionInput input;
            // Without a page the image stays null, and composeFrame draws the snapshot over plain
            // black. The buffer stays in the shared state while its view is being composed.
            if (still->page)
                input.pageImage = still->page->view();
            input.projectSize = QSize(project.width(), project.height());
            input.snapshot = *still->snapshot;
            input.outputSize = input.projectSize;
            input.background = Background::opaque;
            // A still has a single frame, so its counter is 0; composeFrame uses the counter only
            // to name the frame in a failure.
            auto frame = composeFrame(input, 0);
            if (!frame)
                return still->done(stillFailure(ExportFailureKind::pictureNotMade,
                                                QStringLiteral("no picture of %1 x %2 could be made")
                                                    .arg(project.width())
                                                    .arg(project.height()),
                                                {.width = project.width(), .height = project.height()}));
            Result<QString> written = writePng(*frame, still->path);
            // A written still is said as a finished video export is: the window's export card
            // tells where it went and which media it drew empty.
            if (written) {
                ProjectController &controller = *still->controller;
                // The path and the notice are set before the export is marked completed, so both
                // are in place when that state changes.
                controller.setExportedFilePath(*written);
                controller.setExportNotice(emptyMediaNotice(controller, {still->scene}, ExportNotice::Output::picture));
                controller.setExportCompleted(true);
            }
            // Comes last because it moves the result away, and the path in it is read above.
            still->done(std::move(written));
        });
    });
}

// Needs a live controller; snapshotAfterSwitch checks that just before calling.
void capturePage(const std::shared_ptr<StillCapture> &still)
{
    still->controller->previewCapture().captureFrame(
        still->compositionID, preview::FrameProcessing::processed,
        [still](Result<preview::FrameBuffer, preview::CaptureError> page) {
            // A failed page capture does not end the still: the page stays empty and the picture
            // is made from the snapshot alone.
            if (page)
                still->page = std::move(*page);
            finishStill(still);
        });
}

// The snapshot shows the page as it stands after the switch to its elements alone, never
// the picture the view showed before it (of the scene that was on screen before the seek).
void snapshotAfterSwitch(const std::shared_ptr<StillCapture> &still)
{
    still->controller->previewCapture().takeSnapshot([still](std::optional<QImage> snapshot) {
        still->snapshot = std::move(snapshot);
        // Both cases skip the page capture but still go to finishStill, which tells them apart and
        // switches the modes off where it can.
        if (!still->controller || !still->snapshot)
            return finishStill(still);
        capturePage(still);
    });
}

} // namespace

void exportStill(ProjectController &controller, const QString &path, std::function<void(Result<QString>)> done)
{
    // The refusals from here to the capture state call done before exportStill returns and leave
    // the preview untouched, so a caller must be ready for done during the call.
    if (controller.isExporting())
        return done(stillFailure(ExportFailureKind::exportRunning, QString()));
    const Project &project = controller.project();
    const std::optional<SceneTime> under = project.sceneAtGlobalTime(project.globalTime());
    if (!under)
        return done(stillFailure(ExportFailureKind::noScene, QString()));
    // The check for a composition ID also guards the dereference below.
    if (!under->scene->compositionID() || !controller.engine().isProjectLoaded())
        return done(stillFailure(ExportFailureKind::previewNotReady, QString()));

    auto still = std::make_shared<StillCapture>();
    still->controller = &controller;
    still->path = path;
    still->compositionID = *under->scene->compositionID();
    still->scene = under->scene;
    still->done = std::move(done);
    // Read once here, so the seek goes to the same time the scene was looked up at, even if the
    // playhead moves while capture mode is being switched on.
    const double playhead = project.globalTime();
    controller.previewCapture().setCaptureMode(true, [still, playhead] {
        if (!still->controller)
            return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
        // A fresh frame at the playhead, drawn without the editing outlines.
        still->controller->engine().seekProject(playhead, [still] {
            if (!still->controller)
                return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
            still->controller->previewCapture().beginDomCapture([still] {
                if (!still->controller)
                    return still->done(stillFailure(ExportFailureKind::pictureNotTaken, QStringLiteral("the project window closed")));
                snapshotAfterSwitch(still);
            });
        });
    });
}

} // namespace kinora::exporting
