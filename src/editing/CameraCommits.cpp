/*
 * Writes camera data into a scene and lets the page follow. Zoom edits enter through
 * commitZoomSegments, which works out the animation and hands everything to storeZoomSegments;
 * setCameraAnimation replaces only the animation and the preset. Both stores keep one order: find
 * the scene by id, remember the old values, write the new ones, register the inverse step, mark
 * the document edited and then update the page, which setCameraAnimation does only on request. The
 * rig pokes touch neither the model nor undo and go to the page as a script.
 */
#include "editing/CameraCommits.h"

#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/SceneAnimation.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

namespace kinora::editing {

namespace {

// The lookup holds the document through a QPointer, so a lookup that outlives its document answers
// nothing instead of reading freed memory. An unknown file name and a failed read give the same
// empty answer.
AssetLookup documentAssets(const ProjectController &controller)
{
    QPointer<ProjectDocument> document = controller.document();
    return [document](const QString &fileName) -> std::optional<QByteArray> {
        if (!document)
            return std::nullopt;
        const auto it = document->assets().constFind(fileName);
        if (it == document->assets().constEnd())
            return std::nullopt;
        Result<QByteArray, QString> bytes = it.value().readAll();
        if (!bytes.ok())
            return std::nullopt;
        return std::move(bytes).value();
    };
}

void nameStep(ProjectController &controller, const QString &actionName)
{
    // A controller may have no undo manager, in which case there is no step to name.
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(actionName);
}

} // namespace

AnimationProps cameraKeyframes(const ProjectController &controller, const VideoScene &scene,
                               const std::optional<QString> &presetID, const QList<ZoomSegment> &segments)
{
    const Project &project = controller.project();
    return cameraKeyframes(RigScene::of(scene), presetID, segments, OutputSize{project.width(), project.height()},
                           documentAssets(controller));
}

bool commitZoomSegments(ProjectController &controller, const ScenePtr &scene, const QList<ZoomSegment> &segments,
                        const QString &actionName)
{
    if (!scene || controller.refusesEdits())
        return false;
    // Only the usable zooms shape the animation, but the full list is stored below, so a zoom that
    // is unusable at the current duration is not lost from the scene.
    const QList<ZoomSegment> usable = validZoomSegments(segments, scene->duration());
    const std::optional<QString> preset = scene->cameraPreset();
    // Without a usable zoom the preset alone supplies the animation, and the result may be none.
    const std::optional<AnimationProps> animation = usable.isEmpty()
                                                        ? baseCameraAnimation(preset, scene->duration())
                                                        : std::optional(cameraKeyframes(controller, *scene, preset, usable));
    return storeZoomSegments(controller, scene->id(), segments, animation, preset, actionName);
}

bool storeZoomSegments(ProjectController &controller, const QUuid &sceneID, const QList<ZoomSegment> &segments,
                       const std::optional<AnimationProps> &animation, const std::optional<QString> &presetID,
                       const QString &actionName)
{
    const ScenePtr scene = sceneWithID(controller.project(), sceneID);
    if (!scene || controller.refusesEdits())
        return false;
    // These have to be read before the setters below overwrite them, since undo puts them back.
    const QList<ZoomSegment> oldSegments = scene->zoomSegments();
    const std::optional<AnimationProps> oldAnimation = scene->cameraAnimation();
    const std::optional<QString> oldPreset = scene->cameraPreset();
    scene->setZoomSegments(segments);
    scene->setCameraAnimation(animation);
    scene->setCameraPreset(presetID);
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        // Undo calls this same function with the old values, which registers the opposite step in
        // turn and so provides redo. The scene is captured by id and looked up again at that time,
        // and the old animation is put back as it was, not recomputed.
        undo->registerUndo(&controller, actionName, [guard, sceneID, oldSegments, oldAnimation, oldPreset, actionName] {
            if (guard)
                storeZoomSegments(*guard, sceneID, oldSegments, oldAnimation, oldPreset, actionName);
        });
        nameStep(controller, actionName);
    }
    controller.markDocumentEdited();
    controller.previewSync().applyAnimation(scene);
    controller.previewSync().scheduleThumbnailRefresh(scene);
    return true;
}

void setCameraAnimation(ProjectController &controller, const QUuid &sceneID,
                        const std::optional<AnimationProps> &animation, const std::optional<QString> &presetID,
                        const QString &actionName, CameraRefresh refresh)
{
    const ScenePtr scene = sceneWithID(controller.project(), sceneID);
    if (!scene || controller.refusesEdits())
        return;
    const std::optional<AnimationProps> oldAnimation = scene->cameraAnimation();
    const std::optional<QString> oldPreset = scene->cameraPreset();
    scene->setCameraAnimation(animation);
    scene->setCameraPreset(presetID);
    if (UndoManager *undo = controller.undoManager()) {
        QPointer<ProjectController> guard(&controller);
        // The undone step refreshes the page whatever `refresh` was, because the caller that took
        // on the refresh is not running when undo is.
        undo->registerUndo(&controller, actionName, [guard, sceneID, oldAnimation, oldPreset, actionName] {
            if (guard)
                setCameraAnimation(*guard, sceneID, oldAnimation, oldPreset, actionName, CameraRefresh::page);
        });
        nameStep(controller, actionName);
    }
    controller.markDocumentEdited();
    // The model, the undo step and the edited mark are complete at this point; only the page is
    // left to the caller.
    if (refresh != CameraRefresh::page)
        return;
    // Taken from the old value saved above, because the scene already holds the new one. Going
    // from none to none is not a removal and leaves the rig alone.
    const bool removed = !animation && oldAnimation;
    QPointer<ProjectController> guard(&controller);
    controller.previewSync().applyAnimation(scene, [guard, sceneID, removed] {
        if (!guard || !removed)
            return;
        // The callback runs later, so the scene is fetched afresh: by then it may be gone or have
        // no composition.
        const ScenePtr now = sceneWithID(guard->project(), sceneID);
        if (now && now->compositionID())
            pokeCameraRig(*guard, *now->compositionID(), RigPose{});
    });
    controller.previewSync().scheduleThumbnailRefresh(scene);
}

void pokeCameraRig(ProjectController &controller, const QString &compositionID, const RigPose &pose,
                   std::function<void()> done)
{
    evaluatePageScript(controller.engine(), cameraRigScript(compositionID, pose), QStringLiteral("pokeCameraRig"),
                       JSLogSeverity::error, std::move(done));
}

void pokeCameraRigAtPlayhead(ProjectController &controller, const VideoScene &scene)
{
    const std::optional<QString> compositionID = scene.compositionID();
    if (!compositionID)
        return;
    // The time is the playhead of the selected scene, so the pose is right only when `scene` is
    // that scene. Without an animation rigPoseAt gives the rest pose.
    const double t = controller.project().playheadInSelectedScene();
    pokeCameraRig(controller, *compositionID, rigPoseAt(scene.cameraAnimation(), t));
}

} // namespace kinora::editing
