/*
 * Changes the project's scenes, their lengths and order, and its output size, while keeping undo,
 * the page, the playhead and the music in step. Apart from the frame rate, which is only written,
 * an edit first notes what the change would destroy, such as the old label, the old music end, a
 * snapshot or the playhead's place in its scene. It then alters the project, registers the step
 * back and has the page follow. Music is fitted after the edit's own undo step, through a hook
 * that takes the whole changed track.
 */
#include "controller/SceneEdits.h"

#include "controller/ControllerText.h"
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneUndo.h"
#include "controller/Selection.h"
#include "document/ProjectDocument.h"
#include "model/ElementHelpers.h"
#include "platform/analytics/UsageAnalytics.h"
#include "preview/PreviewEngine.h"

#include <QHash>
#include <QSet>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora {

namespace {

constexpr double kNewSceneDuration = 3.0;
constexpr double kDurationEpsilon = 0.0005;
// Slack for comparing floating-point lengths: music that falls short of the end by a millisecond
// still counts as reaching it.
constexpr double kMusicEndTolerance = 0.001;
constexpr double kShortestMusic = 0.25;

// Tab is tested by itself because Unicode files it under control characters, not space separators.
// A no-break space does count as a space here.
bool isTrimmedSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimSpaces(const QString &text)
{
    // The kept text is the half-open range from begin to end. With nothing but spaces the first
    // loop runs up to end, the second has nothing left to do and the result is empty, which
    // renameScene treats as no change.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Returns -1 for a scene that is not in the project; duplicateScene and deleteScene rely on that
// to stop before changing anything.
qsizetype indexOfScene(const Project &project, const QUuid &id)
{
    const QList<ScenePtr> &scenes = project.scenes();
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        if (scenes.at(i)->id() == id)
            return i;
    }
    return -1;
}

QList<QUuid> sceneIDs(const Project &project)
{
    QList<QUuid> ids;
    for (const ScenePtr &scene : project.scenes())
        ids.append(scene->id());
    return ids;
}

} // namespace

// Where the project ended, less the tolerance: music at least this long ran to the end.
double musicEndMark(const Project &project)
{
    return project.totalDuration() - kMusicEndTolerance;
}

void extendMusicToProjectEnd(ProjectController &controller, double oldEnd, const QString &actionName)
{
    const Project &project = controller.project();
    const std::optional<MusicTrack> track = project.musicTrack();
    // oldEnd has to be taken before the edit. Taken afterwards it would describe the new end, and
    // music that ran to the old one would look too short and be left behind.
    if (!track || track->duration < oldEnd)
        return;
    const double total = project.totalDuration();
    if (track->duration >= total)
        return;
    // The source has only this much audio after its start offset. For a project grown to 12 s, a
    // source of 11.5 s and a start at 0.5 s, the target is min(12, 11) = 11 s.
    const double target = std::min(total, track->sourceDuration - track->sourceStart);
    if (track->duration >= target)
        return;
    MusicTrack extended = *track;
    extended.duration = target;
    // The project's track is not written here: the hook receives the complete new track, and with
    // no hook set the music stays as it was.
    if (controller.hooks().registerMusicUndo)
        controller.hooks().registerMusicUndo(extended, actionName);
}

void keepMusicWithinProject(ProjectController &controller, const QString &actionName)
{
    const Project &project = controller.project();
    const std::optional<MusicTrack> track = project.musicTrack();
    // As short as the music may be trimmed: the project, but at least a quarter second.
    const double limit = std::max(project.totalDuration(), kShortestMusic);
    if (!track || track->duration <= limit + kMusicEndTolerance)
        return;
    MusicTrack shortened = *track;
    shortened.duration = limit;
    // The fade-out is fitted first and the fade-in gets what is left, so the two cannot overlap.
    // Music cut to 6 s with a 4 s fade-out and a 3 s fade-in keeps the 4 s and has its fade-in cut
    // to 2 s.
    shortened.fadeOut = std::min(shortened.duration, shortened.fadeOut);
    shortened.fadeIn = std::min(shortened.duration - shortened.fadeOut, shortened.fadeIn);
    if (controller.hooks().registerMusicUndo)
        controller.hooks().registerMusicUndo(shortened, actionName);
}

void renameScene(ProjectController &controller, const ScenePtr &scene, const QString &label)
{
    if (controller.refusesEdits())
        return;
    if (!scene)
        return;
    const QString trimmed = trimSpaces(label);
    if (trimmed.isEmpty() || trimmed == scene->label())
        return;
    // Read before setLabel, since this is the value the undo step puts back.
    const QString previous = scene->label();
    scene->setLabel(trimmed);
    registerSceneValueUndo<QString>(controller, scene->id(), previous,
                                    {[](const VideoScene &s) { return s.label(); },
                                     [](VideoScene &s, const QString &value) { s.setLabel(value); },
                                     {}},
                                    ControllerText::tr("Rename Scene"));
}

void setSceneDuration(ProjectController &controller, const ScenePtr &scene, double duration, SceneRefresh refresh)
{
    if (controller.refusesEdits())
        return;
    if (!scene)
        return;
    const double d = boundedSceneDuration(duration);
    // Compared after the clamp, so asking for 700 s on a scene already at 600 s registers no step.
    if (std::abs(d - scene->duration()) <= kDurationEpsilon)
        return;
    Project &project = controller.project();
    // Must precede setDuration, which moves the project's end. A project of 10 s gives 9.999 here.
    const double oldEnd = musicEndMark(project);
    const double previous = scene->duration();
    scene->setDuration(d);

    const QUuid sceneID = scene->id();
    const QString name = ControllerText::tr("Change Scene Duration");
    // The undo goes through this same edit, so it keeps the playhead, the camera and the
    // page in step as well.
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        // The step holds the scene's id and looks it up when it runs, so it does nothing if the
        // scene has gone by then. The nested call registers a step of its own, which leads back to
        // the newer duration, and it rebuilds the page whatever `refresh` was the first time.
        undo->registerUndo(&controller, name, [guard, sceneID, previous] {
            if (!guard)
                return;
            if (const ScenePtr s = sceneWithID(guard->project(), sceneID))
                setSceneDuration(*guard, s, previous, SceneRefresh::rebuild);
        });
    }
    controller.markDocumentEdited();

    // The playhead stays inside the selected scene, measured against the scene just edited
    // only when it is the selected one: another scene's length says nothing about it.
    if (const ScenePtr selected = project.selectedScene()) {
        project.seek(std::min(project.playheadInSelectedScene(), selected->duration()));
    }

    // Comes before the page refresh so that the rebuilt page can pick up the camera motion made
    // for the new length.
    if (const std::optional<QString> preset = scene->cameraPreset(); preset && controller.hooks().rebuildCameraMotion)
        controller.hooks().rebuildCameraMotion(scene, *preset);
    if (refresh == SceneRefresh::rebuild)
        controller.previewSync().refresh(QList<ScenePtr>{scene});
    // Both are called whichever way the length went: a longer project concerns the first, a
    // shorter one the second, and their own checks on the track's length decide whether anything
    // happens.
    extendMusicToProjectEnd(controller, oldEnd, name);
    keepMusicWithinProject(controller, name);
}

QString newSceneLabel(const Project &project)
{
    QSet<QString> taken;
    for (const ScenePtr &scene : project.scenes())
        taken.insert(scene->label());
    // Starting from the count is not enough once scenes were deleted or renamed. With "Scene 1",
    // "Scene 2" and "Scene 4" the search starts at 4, finds it taken and returns "Scene 5". It
    // ends because the set of taken labels is finite.
    for (qsizetype n = project.scenes().size() + 1;; ++n) {
        const QString label = QStringLiteral("Scene %1").arg(n);
        if (!taken.contains(label))
            return label;
    }
}

void addScene(ProjectController &controller)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    const double oldEnd = musicEndMark(project);
    // Before the new scene shows, so nothing of another scene is seen selected over it.
    selectAdded(controller, {});
    const ScenePtr scene = project.addScene(newSceneLabel(project), kNewSceneDuration);
    scene->setBackgroundColor(QStringLiteral("#F9D54B"));
    project.setSelectedSceneID(scene->id());
    analytics::trackEvent(QStringLiteral("scene_added"), {{QStringLiteral("method"), QStringLiteral("empty")}});
    const QString name = ControllerText::tr("Add Scene");
    registerSceneInsertUndo(controller, scene->id(), name);
    if (project.playbackState() == Project::PlaybackState::stopped) {
        const double start = project.sceneStart(scene->id()).value_or(0);
        // Half a frame past the start keeps the playhead clear of the border with the scene
        // before. At 30 fps a scene starting at 9 s puts it at about 9.017 s. The lower bound of 1
        // guards the division against a frame rate of zero.
        seek(controller, start + 0.5 / std::max(project.fps(), 1));
    }
    controller.previewSync().refresh(QList<ScenePtr>{scene});
    extendMusicToProjectEnd(controller, oldEnd, name);
}

void duplicateScene(ProjectController &controller, const ScenePtr &source)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    const double oldEnd = musicEndMark(project);
    if (!source)
        return;
    const qsizetype index = indexOfScene(project, source->id());
    if (index < 0)
        return;
    const ScenePtr copy = VideoScene::create(QUuid::createUuid(), source->label() + QStringLiteral(" Copy"),
                                             source->duration());
    copy->setCamera(source->camera());
    copy->setLighting(source->lighting());
    copy->setPostProcessing(source->postProcessing());
    copy->setBackgroundColor(source->backgroundColor());
    copy->setBackgroundImage(source->backgroundImage());
    copy->setBackgroundDynamic(source->backgroundDynamic());
    copy->setCameraAnimation(source->cameraAnimation());
    copy->setCameraPreset(source->cameraPreset());

    // This list is the copy's own: the loop changes ids in it without touching the source scene's
    // segments.
    QList<ZoomSegment> zooms = source->zoomSegments();
    for (ZoomSegment &segment : zooms)
        segment.id = QUuid::createUuid();
    copy->setZoomSegments(zooms);
    QList<CalloutSegment> callouts = source->calloutSegments();
    for (CalloutSegment &segment : callouts)
        segment.id = QUuid::createUuid();
    copy->setCalloutSegments(callouts);

    // Maps each old slice group to its new one, so slices that belonged together still do, but
    // apart from the source's. Two elements in group A and one in group B become two in a new
    // group and one in another; elements without a group stay without.
    QHash<QUuid, QUuid> sliceGroups;
    QList<SceneElement> elements = source->elements();
    for (SceneElement &element : elements) {
        element.id = QUuid::createUuid();
        element.key = makeObjectKey(element.kind);
        if (element.sliceGroupID) {
            auto found = sliceGroups.find(*element.sliceGroupID);
            if (found == sliceGroups.end())
                found = sliceGroups.insert(*element.sliceGroupID, QUuid::createUuid());
            element.sliceGroupID = found.value();
        }
    }
    copy->setElements(elements);

    QList<ScenePtr> scenes = project.scenes();
    // The index is known to be valid, so index + 1 is at most the list's size and copying the last
    // scene appends.
    scenes.insert(index + 1, copy);
    selectAdded(controller, {});
    // Read while the old list and selection still stand; keepPlayheadInSelectedScene needs it once
    // the copy is selected.
    const double inScene = playheadInItsScene(project);
    project.setScenes(scenes);
    project.setSelectedSceneID(copy->id());
    keepPlayheadInSelectedScene(controller, inScene);
    const QString name = ControllerText::tr("Duplicate Scene");
    registerSceneInsertUndo(controller, copy->id(), name);
    controller.previewSync().refresh(QList<ScenePtr>{copy});
    extendMusicToProjectEnd(controller, oldEnd, name);
}

void deleteScene(ProjectController &controller, const ScenePtr &scene)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    if (!scene)
        return;
    const qsizetype index = indexOfScene(project, scene->id());
    if (index < 0)
        return;
    // Both the snapshot and the index must be taken before the removal: undo rebuilds the scene
    // from the one and puts it back at the other.
    const ProjectManifest::SceneEntry snapshot = ProjectDocument::sceneEntry(*scene);
    const double inScene = playheadInItsScene(project);
    project.removeScene(*scene);
    const QString name = ControllerText::tr("Delete Scene");
    registerSceneRemovalUndo(controller, snapshot, index, name);
    keepMusicWithinProject(controller, name);
    // With the last scene gone there is nothing to build a page from, so the engine is told the
    // project is unloaded instead.
    if (project.scenes().isEmpty())
        controller.engine().markProjectUnloaded();
    else
        controller.previewSync().refresh();
    // After the refresh, which puts a playhead left past the end on the last scene's end.
    keepPlayheadInSelectedScene(controller, inScene);
}

void moveScene(ProjectController &controller, const QList<qsizetype> &fromOffsets, qsizetype toOffset)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    const QList<QUuid> before = sceneIDs(project);
    const double inScene = playheadInItsScene(project);
    project.moveScenes(fromOffsets, toOffset);
    const QList<QUuid> after = sceneIDs(project);
    // Dropping scenes where they already are, such as offset 1 before offset 2, leaves the order
    // equal and must not add an undo step.
    if (after == before)
        return;
    registerSceneOrderUndo(controller, after, before, ControllerText::tr("Move Scene"));
    keepPlayheadInSelectedScene(controller, inScene);
    controller.previewSync().refresh();
}

namespace {

void registerSizeUndo(ProjectController &controller, int width, int height, const QString &actionName)
{
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        // restoreProjectSize calls this function again with the size it replaces, so undo and redo
        // keep handing the two sizes back and forth.
        undo->registerUndo(&controller, actionName, [guard, width, height] {
            if (guard)
                restoreProjectSize(*guard, width, height);
        });
    }
}

} // namespace

void setAspectRatio(ProjectController &controller, int width, int height)
{
    if (controller.refusesEdits())
        return;
    Project &project = controller.project();
    if (width <= 0 || height <= 0)
        return;
    if (width == project.width() && height == project.height())
        return;
    const int oldWidth = project.width();
    const int oldHeight = project.height();
    project.setWidth(width);
    project.setHeight(height);
    const QString name = ControllerText::tr("Change Aspect Ratio");
    registerSizeUndo(controller, oldWidth, oldHeight, name);
    // The project already has the new size, so the old one is passed along for the layout to be
    // worked out from.
    if (controller.hooks().relayoutForAspectRatio)
        controller.hooks().relayoutForAspectRatio(oldWidth, oldHeight);
    // Names the action again after the hook, whose own steps may have set a different name.
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(name);
    controller.markDocumentEdited();
    controller.previewSync().refresh();
}

void setFrameRate(ProjectController &controller, int fps)
{
    if (controller.refusesEdits() || fps <= 0)
        return;
    controller.project().setFps(fps);
}

void restoreProjectSize(ProjectController &controller, int width, int height)
{
    Project &project = controller.project();
    // The size being replaced becomes the next step back. Undoing a change from 1920 x 1080 to
    // 1080 x 1920 keeps 1080 x 1920 here for redo.
    const int keptWidth = project.width();
    const int keptHeight = project.height();
    project.setWidth(width);
    project.setHeight(height);
    registerSizeUndo(controller, keptWidth, keptHeight, QString());
    controller.markDocumentEdited();
    controller.previewSync().refresh();
}

} // namespace kinora
