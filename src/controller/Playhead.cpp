/*
 * Moves the playhead and keeps the selected scene, the music and the page at the same time. Jumps,
 * frame steps and the moves after scene edits work out a target time and hand it to seek(), which
 * updates the model first, then the music, then the page through the controller's PreviewSync.
 * Scene positions are looked up by id and read from the project at each call, so nothing is cached
 * here.
 */
#include "controller/Playhead.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace kinora {

namespace {

// The start of the scene at `index` (a position in the list).
double startOfSceneAt(const Project &project, qsizetype index)
{
    return project.sceneStart(project.scenes().at(index)->id()).value_or(0);
}

qsizetype indexOf(const Project &project, const ScenePtr &scene)
{
    const QList<ScenePtr> &scenes = project.scenes();
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i)->id() == scene->id())
            return i;
    }
    return -1;
}

} // namespace

void seek(ProjectController &controller, double t)
{
    if (controller.isExporting())
        return;
    Project &project = controller.project();
    // A seek can run inside another one; only the outermost clears the flag, so it stays set until
    // the whole move is over.
    const bool outer = !controller.isSeeking();
    controller.setSeeking(true);
    const auto done = qScopeGuard([&controller, outer] {
        if (outer)
            controller.setSeeking(false);
    });
    // Read before the selection changes below: the page seek compares it with the new selection to
    // decide whether the keyframe layers need rebuilding.
    const std::optional<QUuid> previous = project.selectedSceneID();
    project.setGlobalTime(t);
    // With no scene under the time, the earlier selection stays.
    if (const auto under = project.sceneAtGlobalTime(t))
        project.setSelectedSceneID(under->scene->id());
    if (controller.hooks().syncMusicPlayer)
        controller.hooks().syncMusicPlayer(t);
    // The model and the music have moved by now; only the pre-roll and the page seek need a loaded
    // page.
    if (!controller.engine().isProjectLoaded())
        return;
    if (project.playbackState() != Project::PlaybackState::stopped)
        prerollNextSceneIfNeeded(controller, t);
    controller.previewSync().pageSeek(t, previous);
}

double playheadInItsScene(const Project &project)
{
    const double t = project.globalTime();
    // The clamp covers a playhead outside the selected scene: for a scene from 4 s to 7 s, a
    // playhead at 9 s gives 3 and one at 2 s gives 0.
    if (const ScenePtr selected = project.selectedScene())
        return std::clamp(t - project.sceneStart(selected->id()).value_or(0), 0.0, selected->duration());
    if (const auto under = project.sceneAtGlobalTime(t))
        return std::max(under->localTime, 0.0);
    return 0;
}

void keepPlayheadInSelectedScene(ProjectController &controller, double localTime)
{
    const Project &project = controller.project();
    const ScenePtr selected = project.selectedScene();
    if (!selected)
        return;
    const auto under = project.sceneAtGlobalTime(project.globalTime());
    if (under && under->scene->id() == selected->id())
        return;
    double local = std::clamp(localTime, 0.0, selected->duration());
    // A scene's end is the next scene's first frame: stop one frame short of it.
    if (local >= selected->duration() && project.scenes().last()->id() != selected->id())
        local = std::max(0.0, selected->duration() - 1.0 / std::max(project.fps(), 1));
    seek(controller, project.sceneStart(selected->id()).value_or(0) + local);
}

void togglePlayback(ProjectController &controller)
{
    if (controller.isExporting())
        return;
    Project &project = controller.project();
    project.togglePlayback();
    // After the toggle, so the hook sees the new playback state and the time playback starts from.
    if (controller.hooks().syncMusicPlayer)
        controller.hooks().syncMusicPlayer(project.globalTime());
}

void prerollNextSceneIfNeeded(ProjectController &controller, double t)
{
    // Flipped before any other check, so every call counts towards the alternation, even one that
    // finds nothing to pre-roll.
    if (controller.flipPrerollParity())
        return;
    const Project &project = controller.project();
    const qsizetype count = project.scenes().size();
    if (count < 2)
        return;
    const auto under = project.sceneAtGlobalTime(t);
    if (!under || under->scene->duration() - under->localTime > 0.5)
        return;
    const qsizetype index = indexOf(project, under->scene);
    if (index < 0)
        return;
    // Wraps around: in a project of three scenes, index 2 leads to index 0, the first scene.
    const ScenePtr next = project.scenes().at((index + 1) % count);
    if (const auto id = next->compositionID())
        controller.previewSync().preroll(*id);
}

void seekIntoSceneWithNewMedia(ProjectController &controller, const ScenePtr &scene)
{
    const Project &project = controller.project();
    if (!scene || project.playbackState() == Project::PlaybackState::playing)
        return;
    // At 30 fps the offset is about 0.017 s. A rate below 2 counts as 1, which gives 0.5 s.
    const double fps = project.fps() < 2 ? 1.0 : double(project.fps());
    seek(controller, project.sceneStart(scene->id()).value_or(0) + 0.5 / fps);
}

void bringSceneWithNewMediaIntoView(ProjectController &controller, const ScenePtr &scene)
{
    const Project &project = controller.project();
    const std::optional<SceneTime> under = project.sceneAtGlobalTime(project.globalTime());
    if (scene && under && under->scene->id() == scene->id())
        return;
    seekIntoSceneWithNewMedia(controller, scene);
}

void jumpToPreviousSceneStart(ProjectController &controller)
{
    const Project &project = controller.project();
    const auto under = project.sceneAtGlobalTime(project.globalTime());
    if (!under)
        return;
    const qsizetype index = indexOf(project, under->scene);
    double target = 0;
    // For a scene starting at 5 s, a playhead at 5.8 s goes to 5 s, while one at 5.3 s goes to the
    // start of the scene before.
    if (under->localTime > 0.5)
        target = index < 0 ? 0 : startOfSceneAt(project, index);
    else if (index > 0)
        target = startOfSceneAt(project, index - 1);
    seek(controller, target);
}

void jumpToNextSceneStart(ProjectController &controller)
{
    const Project &project = controller.project();
    const auto under = project.sceneAtGlobalTime(project.globalTime());
    if (!under)
        return;
    const qsizetype index = indexOf(project, under->scene);
    const bool last = index < 0 || index + 1 >= project.scenes().size();
    seek(controller, last ? project.totalDuration() : startOfSceneAt(project, index + 1));
}

void stepFrames(ProjectController &controller, int frames)
{
    Project &project = controller.project();
    if (controller.isExporting() || project.scenes().isEmpty())
        return;
    if (project.playbackState() != Project::PlaybackState::stopped)
        project.setPlaybackState(Project::PlaybackState::stopped);
    const double fps = std::max(project.fps(), 1);
    // Rounding first puts the step on the frame grid: 1.01 s at 30 fps is frame 30, so one step
    // forward lands on 31/30 s.
    const double frame = std::round(project.globalTime() * fps); // halves away from zero
    double t = (frame + frames) / fps;
    // Written as a negation so that a NaN becomes 0 too.
    if (!(t > 0))
        t = 0;
    if (t > project.totalDuration())
        t = project.totalDuration();
    seek(controller, t);
}

} // namespace kinora
