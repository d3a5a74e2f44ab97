/*
 * Solves where a media element stands in its scene for a layout preset or a device frame, writes
 * the result into the scene and places the scene's texts to match. The two edits look the element
 * up again by id, so of the caller's copy they use the id alone. elementPlaneGeometry turns
 * content, frame, spec, camera and output size into framing and position, and the edit helpers
 * record the step. installSceneLayout hands related work to the controller as hooks, which is how
 * addText gets its texts placed without calling this code directly.
 */
#include "editing/SceneLayout.h"

#include "controller/ElementStyles.h"
#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/AspectRelayout.h"
#include "editing/CameraMotion.h"
#include "editing/EditingText.h"
#include "editing/SceneFit.h"
#include "editing/SceneGeometry.h"
#include "editing/TextPlacement.h"
#include "editing/WorldPlane.h"
#include "model/FrameCatalog.h"

#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace kinora::editing {

namespace {

OutputSize outputOf(const ProjectController &controller)
{
    return OutputSize{controller.project().width(), controller.project().height()};
}

} // namespace

void setDeviceFrame(ProjectController &controller, const SceneElement &media, const QString &catalogID)
{
    const ScenePtr scene = sceneContainingElement(controller.project(), media.id);
    if (!scene)
        return;
    const auto current = std::find_if(scene->elements().begin(), scene->elements().end(),
                                      [&](const SceneElement &e) { return e.id == media.id; });
    std::optional<FrameDescriptor> frame = FrameCatalog::descriptor(catalogID);
    // The corner radius the user set goes along, so a trip through a device and back to the
    // flat frame keeps it (a device frame does not round its screen).
    if (frame && current->frame)
        frame->cornerRadius = current->frame->cornerRadius;
    const OutputSize output = outputOf(controller);
    // Solved with the new frame, not the one the element still has, because the plane is sized
    // from content and frame together. An element whose framing has no spec takes the default
    // geometry too.
    const FramingState framing = current->framing && current->framing->spec
        ? elementPlaneGeometry(current->content, frame, *current->framing->spec, scene->camera(), output).framing
        : defaultElementPlaneGeometry(current->content, frame, scene->camera(), output);
    const QString name = EditingText::tr("Change Frame");
    if (!applyDeviceFrame(controller, media.id, name, frame, framing))
        return;
    dropUnofferedCameraPreset(controller, scene, name, CameraRefresh::page);
}

void applyLayoutPreset(ProjectController &controller, const SceneElement &media, const QString &presetID)
{
    // Checked here because applyTextPlacements below writes to the scene directly and has no check
    // of its own.
    if (controller.refusesEdits())
        return;
    const std::optional<PlacementPreset> preset = PlacementPreset::preset(presetID);
    if (!preset)
        return;
    FramingSpec spec = preset->spec;
    spec.presetID = presetID;
    const ScenePtr scene = sceneContainingElement(controller.project(), media.id);
    if (!scene)
        return;
    const OutputSize output = outputOf(controller);
    // Solved for the element as the scene holds it now, not as the caller's copy had it.
    const auto current = std::find_if(scene->elements().begin(), scene->elements().end(),
                                      [&](const SceneElement &e) { return e.id == media.id; });
    const PlaneGeometry geometry = elementPlaneGeometry(current->content, current->frame, spec, scene->camera(), output);
    // The step snapshots the scene's whole element list before the change, so its undo
    // also puts back the texts placed below.
    mutateElement(controller, media.id, EditingText::tr("Change Layout"), PreviewRefresh::none, [&](SceneElement &e) {
        e.framing = geometry.framing;
        // The position is held twice, as the default of the animated properties and in x and y, so
        // both are written from the same solution. The tilt comes straight from the preset.
        setAnimatedDefault(e, QStringLiteral("position.x"), geometry.x);
        setAnimatedDefault(e, QStringLiteral("position.y"), geometry.y);
        setAnimatedDefault(e, QStringLiteral("rotation.y"), spec.tiltY);
        e.x = geometry.x;
        e.y = geometry.y;
    });
    // Runs after mutateElement, whose snapshot must still hold the old text places. That step
    // asked for no preview refresh, so the one below shows media and texts together.
    applyTextPlacements(*scene, spec, output);
    controller.previewSync().refresh(QList<ScenePtr>{scene});
    // The pulse is a counter, so a second layout change still gives a new value. A setting that
    // was never stored reads as false and lets the hint pulse.
    if (!QSettings().value(QString(kHasDraggedMediaLayoutKey), false).toBool())
        controller.setLayoutHintPulse(controller.layoutHintPulse() + 1);
}

void reapplyMediaLayouts(ProjectController &controller, const ScenePtr &scene, const QString &presetID)
{
    if (!scene || controller.refusesEdits())
        return;
    // A copy, because applyLayoutPreset may replace the scene's element list while this loop runs.
    const QList<SceneElement> elements = scene->elements();
    for (const SceneElement &element : elements) {
        if (element.kind == SceneElement::Kind::media)
            applyLayoutPreset(controller, element, presetID);
    }
}

void installSceneLayout(ProjectController &controller)
{
    // QPointer turns null when the controller is destroyed, so a hook that runs after that does
    // nothing.
    QPointer<ProjectController> guard(&controller);
    controller.hooks().applyTextPlacements = [guard](const ScenePtr &scene, const FramingSpec &spec) {
        if (guard && scene)
            applyTextPlacements(*scene, spec, outputOf(*guard));
    };
    controller.hooks().relayoutForAspectRatio = [guard](int oldWidth, int oldHeight) {
        if (guard)
            relayoutForAspectRatio(*guard, oldWidth, oldHeight);
    };
    controller.hooks().replaceMedia = [guard](const SceneElement &media, const ScreenContent &content) {
        if (guard)
            replaceMedia(*guard, media, content);
    };
    // No step of its own: the deletion that calls it took the scene's elements before.
    controller.hooks().recenterMedia = [guard](const ScenePtr &scene) {
        if (!guard || !scene)
            return;
        // Worked on as a copy and written back only when recenterMedia reports a change.
        QList<SceneElement> elements = scene->elements();
        if (recenterMedia(elements, scene->camera(), outputOf(*guard)))
            scene->setElements(elements);
    };
}

} // namespace kinora::editing
