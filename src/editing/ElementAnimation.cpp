/*
 * Changes an element's opacity, entrance and exit, and connects the scene timeline to the
 * controller. The apply functions work on a bare element and report whether it changed; the
 * setters of the same concerns wrap them in editElement, which turns a reported change into an
 * undo step and replays the timeline. Entrances come in two sorts: word effects, which leave no
 * keyframes on the element, and the others, whose keyframes are generated from a recipe.
 * installSceneAnimation has to run before the controller's hooks can play or seek a scene.
 */
#include "editing/ElementAnimation.h"

#include "controller/ElementUndo.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CalloutScript.h"
#include "editing/EditingText.h"
#include "editing/KeyframeLayers.h"
#include "editing/SceneAnimation.h"
#include "editing/SceneGeometry.h"
#include "model/ElementHelpers.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

using Effect = SceneElement::EntranceEffect;

// Decides whether an effect works without element keyframes; the recipe code below is skipped for
// these.
bool isWordEffect(Effect effect)
{
    return effect == Effect::fadeUpWords || effect == Effect::blurInWords;
}

bool startsWith(const SceneElement::EntranceRecipe &recipe, const QString &name)
{
    return std::any_of(recipe.startValues.cbegin(), recipe.startValues.cend(),
                       [&](const auto &pair) { return pair.first == name; });
}

// One undo step when `edit` changes the element; the selected scene's timeline follows.
void editElement(ProjectController &controller, const QUuid &id, const QString &actionName,
                 const std::function<bool(SceneElement &, double sceneDuration)> &edit)
{
    const std::optional<LocatedElement> found = locateElement(controller.project(), id);
    if (!found)
        return;
    SceneElement changed = found->element;
    if (!edit(changed, found->scene->duration()))
        return;
    // The preview is not refreshed by the mutation, since the timeline is applied again just
    // below.
    const auto mutated = mutateElement(controller, id, actionName, PreviewRefresh::none,
                                       [&changed](SceneElement &element) { element = changed; });
    if (!mutated)
        return;
    if (const ScenePtr selected = controller.project().selectedScene())
        controller.previewSync().reapplyAnimation(selected);
    controller.previewSync().scheduleThumbnailRefresh(mutated->scene);
}

} // namespace

// Sets the resting value only. An opacity that has keyframes is left alone, because they and not
// the default drive it, and false is returned.
bool applyOpacity(SceneElement &element, double opacity)
{
    AnimatedProperty *property = element.animation ? element.animation->property(u"opacity") : nullptr;
    if (!property) {
        // The page shows an element without the property fully opaque; anything else is
        // stored as a resting value, the way an entrance adds its properties.
        if (opacity == 1.0 || std::isnan(opacity))
            return false;
        setAnimatedDefault(element, QStringLiteral("opacity"), opacity);
        return true;
    }
    if (!property->keyframes.isEmpty() || property->defaultValue == opacity)
        return false;
    property->defaultValue = opacity;
    return true;
}

// Removing an effect clears only the properties its recipe starts from, so other keyframes
// survive. A word effect clears the keyframes of every property, and a recipe effect those outside
// its recipe before it generates its own. Elements other than text are refused.
bool applyEntranceEffect(SceneElement &element, std::optional<Effect> effect, double sceneDuration)
{
    if (element.kind != SceneElement::Kind::text)
        return false;
    AnimationProps animation = element.animation.value_or(AnimationProps{});
    if (!effect) {
        if (element.entranceEffect && !isWordEffect(*element.entranceEffect)) {
            for (const auto &[name, value] : SceneElement::recipe(*element.entranceEffect).startValues) {
                if (AnimatedProperty *property = animation.property(name))
                    property->keyframes.clear();
            }
        }
        // The speed goes with the effect; switching to another effect keeps it, and the new
        // keyframes are made with it.
        element.entranceEffect.reset();
        element.entranceSpeed.reset();
    } else if (isWordEffect(*effect)) {
        for (AnimatedProperty &property : animation.properties)
            property.keyframes.clear();
        element.entranceEffect = effect;
    } else {
        const SceneElement::EntranceRecipe &recipe = SceneElement::recipe(*effect);
        for (AnimatedProperty &property : animation.properties) {
            if (!startsWith(recipe, property.name))
                property.keyframes.clear();
        }
        // Must follow the clearing above, as it builds on the animation that is left. The
        // element's start places the entrance in scene time, and an absent speed counts as 1.
        animation = makeEntranceKeyframes(*effect, element.startTime.value_or(0), sceneDuration,
                                          element.entranceSpeed.value_or(1.0), animation);
        element.entranceEffect = effect;
    }
    element.animation = animation;
    return true;
}

// The speed is limited to 0.25 to 4, so 10 is stored as 4, while 1.0005 counts as normal and is
// stored as absent. NaN is refused first, since clamping would let it through.
bool applyEntranceSpeed(SceneElement &element, double speed, double sceneDuration)
{
    if (!element.entranceEffect || std::isnan(speed))
        return false;
    const double clamped = std::clamp(speed, 0.25, 4.0);
    const std::optional<double> stored = std::fabs(clamped - 1.0) <= 0.001 ? std::nullopt : std::optional<double>(clamped);
    if (stored == element.entranceSpeed)
        return false;
    element.entranceSpeed = stored;
    // The keyframes were generated for the old speed and have to be made again; a word effect has
    // none, so only its stored speed changes.
    if (!isWordEffect(*element.entranceEffect) && element.animation) {
        element.animation = makeEntranceKeyframes(*element.entranceEffect, element.startTime.value_or(0), sceneDuration,
                                                  stored.value_or(1.0), *element.animation);
    }
    return true;
}

bool applyExitEnabled(SceneElement &element, bool enabled)
{
    // Enabled is the absent value and only false is stored, so an element with a stored true is
    // brought to the absent form.
    const std::optional<bool> stored = enabled ? std::nullopt : std::optional<bool>(false);
    if (element.exitEnabled == stored)
        return false;
    element.exitEnabled = stored;
    return true;
}

void setElementOpacity(ProjectController &controller, const QUuid &elementID, double opacity)
{
    editElement(controller, elementID, EditingText::tr("Change Opacity"),
                [opacity](SceneElement &e, double) { return applyOpacity(e, opacity); });
}

void setEntranceEffect(ProjectController &controller, const QUuid &elementID, std::optional<Effect> effect)
{
    editElement(controller, elementID, EditingText::tr("Change Entrance"),
                [effect](SceneElement &e, double duration) { return applyEntranceEffect(e, effect, duration); });
}

void setEntranceSpeed(ProjectController &controller, const QUuid &elementID, double speed)
{
    editElement(controller, elementID, EditingText::tr("Change Entrance Speed"),
                [speed](SceneElement &e, double duration) { return applyEntranceSpeed(e, speed, duration); });
}

void toggleExitAnimation(ProjectController &controller, const QUuid &elementID, bool enabled)
{
    editElement(controller, elementID, EditingText::tr("Toggle Exit Animation"),
                [enabled](SceneElement &e, double) { return applyExitEnabled(e, enabled); });
}

void installSceneAnimation(ProjectController &controller)
{
    const auto callouts = [](const VideoScene &scene) { return calloutTimelineScript(scene); };
    controller.engine().setSceneScriptProvider(timelineScriptProvider(callouts));
    // The hooks can be called after the controller is gone, so they hold a guarded pointer and not
    // a reference.
    QPointer<ProjectController> guard(&controller);
    controller.hooks().applyAnimation = [guard, callouts](const ScenePtr &scene, std::function<void()> done) {
        if (!guard || !scene) {
            // The callback is called even when there is nothing to play, because a caller waiting
            // for it would otherwise never continue.
            done();
            return;
        }
        // Built on each call, so a changed output size takes effect the next time the animation is
        // applied.
        const TimelineScriptContext context{OutputSize{guard->project().width(), guard->project().height()}, callouts};
        applyAnimation(guard->engine(), *scene, context, std::move(done));
    };
    controller.hooks().seekTimeline = [guard](const std::optional<QString> &compositionID, double time,
                                              std::function<void()> done) {
        if (!guard) {
            done();
            return;
        }
        seekTimeline(guard->engine(), compositionID, time, std::move(done));
    };
    installKeyframeLayers(controller);
}

} // namespace kinora::editing
