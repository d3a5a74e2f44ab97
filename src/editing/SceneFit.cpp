/*
 * Changes a scene's duration to suit its media and swaps the content of a media element. The three
 * operations share a pattern: refuse if the project is busy, find the scene, record its state
 * before the edit, apply the changes through the controller's edit functions, then name the undo
 * step. Where several edits make up one operation, they run with SceneRefresh::none and a single
 * preview refresh follows at the end.
 */
#include "editing/SceneFit.h"

#include "controller/ElementEdits.h"
#include "controller/ElementStyles.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/EditingText.h"
#include "editing/WorldPlane.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

constexpr double kMinimumDuration = 0.25;
constexpr double kMaximumDuration = 600.0;
// A scene whose longest video stops this close to its end counts as fitted to it.
constexpr double kFittedTolerance = 0.26;
constexpr double kTimeEpsilon = 0.0005;

void nameFitStep(ProjectController &controller, const QString &name)
{
    // The controller may have no undo manager; the edit then simply goes unnamed.
    if (UndoManager *undo = controller.undoManager())
        undo->setActionName(name);
}

} // namespace

double quarterSeconds(double seconds)
{
    return std::clamp(std::ceil(seconds * 4) / 4, kMinimumDuration, kMaximumDuration);
}

void fitSceneToMedia(ProjectController &controller, const ScenePtr &scene)
{
    if (!scene || controller.refusesEdits())
        return;
    const std::optional<MediaDuration> longest = scene->longestMediaDuration();
    if (!longest)
        return;
    const double before = scene->duration();
    setSceneDuration(controller, scene, quarterSeconds(longest->duration), SceneRefresh::rebuild);
    // Naming without a step of our own would rename the previous edit.
    if (scene->duration() != before)
        nameFitStep(controller, EditingText::tr("Fit Scene to Media"));
}

void resizeSceneToMedia(ProjectController &controller, const SceneElement &element, double duration)
{
    if (controller.isExportingOrExtracting())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    if (!scene)
        return;
    // The caller's element may be out of date, so only its id is used and the scene's present copy
    // is edited. The lookup can be dereferenced because the scene was found by this same id.
    const SceneElement current = locateElement(scene, element.id)->element;
    const double before = scene->duration();
    setSceneDuration(controller, scene, std::clamp(duration, kMinimumDuration, kMaximumDuration), SceneRefresh::none);
    const bool timed = current.endTime.has_value();
    // Clearing the end time lets the element run to the scene's end, whatever the new duration is.
    setElementTiming(controller, current, current.startTime, std::nullopt);
    // Neither the duration nor an end time changed, so there is no step to name; naming one would
    // relabel an earlier edit.
    if (scene->duration() == before && !timed)
        return;
    nameFitStep(controller, EditingText::tr("Resize Scene to Media"));
    controller.previewSync().refresh(QList<ScenePtr>{scene});
}

void replaceMedia(ProjectController &controller, const SceneElement &element, const ScreenContent &content)
{
    if (controller.refusesEdits())
        return;
    const ScenePtr scene = sceneContainingElement(controller.project(), element.id);
    if (!scene)
        return;
    const SceneElement current = locateElement(scene, element.id)->element;
    const OutputSize output{controller.project().width(), controller.project().height()};

    // Solved before the replacement, from the new content and the element's present frame. A
    // framing with a spec keeps that spec, one without gets the default geometry, and an element
    // with no framing passes none on.
    std::optional<FramingState> framing;
    if (current.framing) {
        if (current.framing->spec)
            framing = elementPlaneGeometry(content, current.frame, *current.framing->spec, scene->camera(), output).framing;
        else
            framing = defaultElementPlaneGeometry(content, current.frame, scene->camera(), output);
    }

    // Must be measured before the media is replaced, since afterwards the old stop time is gone.
    // Rounding up to a quarter second adds less than 0.25 s, which is within the tolerance: a 5.1
    // s video in a 5.25 s scene counts as fitted.
    const std::optional<MediaDuration> longest = scene->longestMediaDuration();
    const bool fitted = longest && std::abs(longest->duration - scene->duration()) <= kFittedTolerance;
    const double oldStop = longest ? longest->duration : -1;

    const QString name = EditingText::tr("Replace Media");
    replaceElementMedia(controller, current.id, name, content, framing);

    if (fitted) {
        const std::optional<MediaDuration> newLongest = scene->longestMediaDuration();
        // The scene is left alone if the longest stop did not move, for instance because another
        // video still determines it. Otherwise a new stop at 7.3 s makes the scene 7.5 s long.
        if (newLongest && std::abs(newLongest->duration - oldStop) > kTimeEpsilon) {
            const double newDuration = quarterSeconds(newLongest->duration);
            if (std::abs(newDuration - scene->duration()) > kTimeEpsilon) {
                setSceneDuration(controller, scene, newDuration, SceneRefresh::none);
                if (newLongest->element.endTime)
                    setElementTiming(controller, newLongest->element, newLongest->element.startTime, std::nullopt);
            }
        }
    }
    nameFitStep(controller, name);
    controller.previewSync().refresh(QList<ScenePtr>{scene});
}

} // namespace kinora::editing
