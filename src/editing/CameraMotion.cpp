/*
 * Decides which camera animation and preset a scene should hold and passes them to
 * setCameraAnimation, which stores them with undo. Each rebuild first filters the zooms: with
 * usable ones the keyframes combine preset and zooms, without them the preset's own animation is
 * used. The controller reaches this code through hooks that leave the page refresh to the caller,
 * while chooseCameraMotion asks for it. The zoom preview computes the same keyframes but sends
 * only a pose to the page. Press times are cached on the controller beside the bytes they were
 * read from.
 */
#include "editing/CameraMotion.h"

#include "controller/ProjectController.h"
#include "editing/EditingText.h"
#include "model/CameraPreset.h"

#include <QPointer>

#include <algorithm>

namespace kinora::editing {

namespace {

QString changeCameraMotionStep()
{
    return EditingText::tr("Change Camera Motion");
}

// Limits a level to 0.5...3.0, so 0.2 becomes 0.5 and 5 becomes 3.
double clampedLevel(double level)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends up at 0.5.
    if (!(level > 0.5))
        return 0.5;
    return std::min(level, 3.0);
}

// The document's current bytes of a cursor track, when the track is a document asset.
std::optional<AssetBytes> trackBytes(const ProjectDocument &document, const QString &cursorSrc)
{
    if (!cursorSrc.startsWith(kAssetUrlPrefix))
        return std::nullopt;
    const auto it = document.assets().constFind(cursorSrc.mid(kAssetUrlPrefix.size()));
    if (it == document.assets().constEnd())
        return std::nullopt;
    return it.value();
}

// Compares storage, not content, which avoids reading either file. Equal bytes in separate storage
// count as changed and merely cost another read; two absent sources count as the same.
bool sameSource(const std::optional<AssetBytes> &a, const std::optional<AssetBytes> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->sharesStorageWith(*b);
}

} // namespace

void rebuildCameraMotion(ProjectController &controller, const ScenePtr &scene, const std::optional<QString> &presetID,
                         CameraRefresh refresh, const QString &actionName)
{
    if (!scene)
        return;
    // Nothing to drop and nothing to set, so no empty undo step is made.
    if (!presetID && !scene->cameraPreset() && !scene->cameraAnimation())
        return;
    const QList<ZoomSegment> usable = validZoomSegments(scene->zoomSegments(), scene->duration());
    std::optional<AnimationProps> animation;
    std::optional<QString> stored;
    if (usable.isEmpty()) {
        animation = baseCameraAnimation(presetID, scene->duration());
        // Here the animation comes from the preset alone, so a missing animation means there is no
        // preset to store either.
        stored = animation ? presetID : std::nullopt;
    } else {
        animation = cameraKeyframes(controller, *scene, presetID, usable);
        // With zooms there is an animation even for an unknown preset id, so the id has to be
        // checked by itself.
        stored = CameraPreset::preset(presetID) ? presetID : std::nullopt;
    }
    setCameraAnimation(controller, scene->id(), animation, stored, actionName, refresh);
}

void chooseCameraMotion(ProjectController &controller, const ScenePtr &scene, const std::optional<QString> &presetID)
{
    rebuildCameraMotion(controller, scene, presetID, CameraRefresh::page, changeCameraMotionStep());
}

void dropUnofferedCameraPreset(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                               CameraRefresh refresh)
{
    if (!scene || !scene->cameraPreset())
        return;
    const QList<CameraPreset> offered = CameraPreset::available(*scene);
    const QString id = *scene->cameraPreset();
    if (std::any_of(offered.begin(), offered.end(), [&](const CameraPreset &p) { return p.id == id; }))
        return;
    // Only the preset goes; usable zooms keep their camera animation, rebuilt without it.
    rebuildCameraMotion(controller, scene, std::nullopt, refresh, actionName);
}

void changeCameraMotion(ProjectController &controller, const ScenePtr &scene, const QString &actionName,
                        CameraRefresh refresh)
{
    if (!scene)
        return;
    const QList<ZoomSegment> usable = validZoomSegments(scene->zoomSegments(), scene->duration());
    // Without zooms the rebuild also drops a preset id that yields no animation. `actionName` is
    // not used on this path.
    if (usable.isEmpty()) {
        rebuildCameraMotion(controller, scene, scene->cameraPreset(), refresh, changeCameraMotionStep());
        return;
    }
    setCameraAnimation(controller, scene->id(), cameraKeyframes(controller, *scene, scene->cameraPreset(), usable),
                       scene->cameraPreset(), actionName, refresh);
}

void previewZoomLevel(ProjectController &controller, const ScenePtr &scene, const QUuid &segmentID, double level)
{
    if (controller.refusesEdits())
        return;
    // The playhead read below belongs to the selected scene, so a pose for another scene would be
    // taken at the wrong time.
    const ScenePtr selected = controller.project().selectedScene();
    if (!scene || !selected || selected->id() != scene->id())
        return;
    // The level is changed in a copy of the list; the scene keeps its stored zooms.
    QList<ZoomSegment> segments = scene->zoomSegments();
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const ZoomSegment &s) { return s.id == segmentID; });
    if (found == segments.end())
        return;
    found->level = clampedLevel(level);
    const QList<ZoomSegment> usable = validZoomSegments(segments, scene->duration());
    if (usable.isEmpty())
        return;
    const AnimationProps animation = cameraKeyframes(controller, *scene, scene->cameraPreset(), usable);
    const std::optional<QString> compositionID = scene->compositionID();
    if (!compositionID)
        return;
    const RigPose pose = rigPoseAt(animation, controller.project().playheadInSelectedScene());
    QPointer<ProjectController> guard(&controller);
    // The pose is computed now and travels by value, while the script is sent from the event loop
    // after this function has returned. The controller may be gone by then, hence the guard.
    QMetaObject::invokeMethod(
        &controller,
        [guard, id = *compositionID, pose] {
            if (guard)
                pokeCameraRig(*guard, id, pose);
        },
        Qt::QueuedConnection);
}

QList<double> clickTimes(ProjectController &controller, const SceneElement &element)
{
    if (!element.content || !element.content->cursorSrc)
        return {};
    const QString &name = *element.content->cursorSrc;
    ProjectDocument *document = controller.document();
    auto &cache = controller.clickDownsCache();
    const auto cached = cache.constFind(name);
    // Without a document the source cannot be compared, so times read earlier still serve.
    if (!document)
        return cached != cache.constEnd() ? cached->times : QList<double>{};
    // A track file replaced under the same name (new media, a re-recorded cursor) is read again.
    const std::optional<AssetBytes> source = trackBytes(*document, name);
    if (cached != cache.constEnd() && sameSource(cached->source, source))
        return cached->times;
    // The lookup ignores the name it is asked for and returns the bytes of `source`, so the times
    // and the source cached below belong together.
    const std::optional<CursorSamples> samples = loadCursorSamples(element, [&](const QString &) -> std::optional<QByteArray> {
        if (!source)
            return std::nullopt;
        Result<QByteArray, QString> bytes = source->readAll();
        if (!bytes.ok())
            return std::nullopt;
        return std::move(bytes).value();
    });
    // A track that cannot be loaded is cached as an empty list too, and is tried again only once
    // its source changes.
    const QList<double> times = samples ? samples->presses : QList<double>{};
    cache.insert(name, ProjectController::ClickDowns{times, source});
    return times;
}

void installCameraMotion(ProjectController &controller)
{
    // The hooks are kept by the controller itself, so they hold it weakly instead of by a plain
    // reference.
    QPointer<ProjectController> guard(&controller);
    controller.hooks().setCameraMotion = [guard](const ScenePtr &scene, const QString &actionName) {
        if (guard)
            dropUnofferedCameraPreset(*guard, scene, actionName, CameraRefresh::caller);
    };
    controller.hooks().rebuildCameraMotion = [guard](const ScenePtr &scene, const QString &presetID) {
        if (guard)
            rebuildCameraMotion(*guard, scene, presetID, CameraRefresh::caller, changeCameraMotionStep());
    };
    controller.hooks().changeCameraMotion = [guard](const ScenePtr &scene, const QString &actionName) {
        if (guard)
            changeCameraMotion(*guard, scene, actionName, CameraRefresh::caller);
    };
}

} // namespace kinora::editing
