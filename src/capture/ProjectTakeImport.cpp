#include "capture/ProjectTakeImport.h"

#include "capture/CaptureRules.h"
#include "controller/MediaImport.h"
#include "controller/Playhead.h"
#include "controller/ProjectController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace kinora::capture {

void importTakeIntoProject(ProjectController &controller, const TakeImport &take, std::function<void(bool)> done)
{
    // The video import stays silent when the controller is destroyed first, yet the caller
    // must learn of it to keep the movie; its answer waits for the event loop, as the keeping
    // shows an alert and must not run inside the controller's destruction.
    struct Pending
    {
        std::function<void(bool)> done;
        QMetaObject::Connection watch;
        void finish(bool imported)
        {
            QObject::disconnect(watch);
            if (!done)
                return;
            auto answer = std::move(done);
            done = nullptr;
            answer(imported);
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    pending->watch = QObject::connect(&controller, &QObject::destroyed, QCoreApplication::instance(), [pending] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [pending] { pending->finish(false); }, Qt::QueuedConnection);
    });

    VideoImportOptions options;
    options.cursorTrack = take.cursorTrack;
    options.origin = QStringLiteral("record");
    options.name = take.sourceName;
    options.longEdge = kRecordingLongEdge;
    QPointer<ProjectController> guard(&controller);
    const std::optional<double> corners = take.cornerFraction;
    importVideo(controller, take.moviePath, options, [guard, pending, corners](std::optional<ScreenContent> content) {
        if (!guard || !content || !guard->document()) {
            pending->finish(false);
            return;
        }
        ProjectController &c = *guard;
        const ScenePtr scene = addMediaToScene(c, content->videoDuration());
        if (!scene) {
            pending->finish(false);
            return;
        }
        addMediaElement(c, *content, scene, corners);
        const Project &project = c.project();
        if (project.playbackState() == Project::PlaybackState::stopped)
            seek(c, playheadForNewTake(project, scene->id(), project.fps()));
        pending->finish(true);
    });
}

} // namespace kinora::capture
