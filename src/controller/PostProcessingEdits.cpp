#include "controller/PostProcessingEdits.h"

#include "controller/ProjectController.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"

#include <functional>

namespace kinora {

namespace {

// Stores the changed effect in the selected scene's table (the defaults when it has none),
// marks the document changed and sends the effect to the page. Parameters the entry lacks
// are filled from the defaults first: the page's own defaults differ from the ones the
// inspector shows for a missing parameter, and the page must draw what the inspector shows.
void editEffect(ProjectController &controller, const QString &effect,
                const std::function<void(EffectConfig &)> &change)
{
    const ScenePtr scene = controller.project().selectedScene();
    if (!scene)
        return;
    VideoScene::EffectTable table = scene->postProcessing().value_or(EffectConfig::defaults());
    EffectConfig config = table.value(effect);
    const QMap<QString, double> defaults = EffectConfig::defaults().value(effect).parameters;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!config.parameters.contains(it.key()))
            config.parameters.insert(it.key(), it.value());
    }
    change(config);
    table.insert(effect, config);
    scene->setPostProcessing(table);
    // Not undoable, so the document is marked here whether or not an undo manager is attached.
    if (ProjectDocument *document = controller.document())
        document->noteEdited();
    pushPostFXConfig(controller, *scene, effect, config);
}

} // namespace

void setPostProcessingEnabled(ProjectController &controller, const QString &effect, bool enabled)
{
    if (controller.refusesEdits())
        return;
    editEffect(controller, effect, [enabled](EffectConfig &config) { config.enabled = enabled; });
}

void setPostProcessingValue(ProjectController &controller, const QString &effect, const QString &parameter,
                            double value)
{
    if (controller.refusesEdits())
        return;
    editEffect(controller, effect, [&](EffectConfig &config) { config.parameters.insert(parameter, value); });
}

void pushPostFXConfig(ProjectController &controller, const VideoScene &scene, const QString &effect,
                      const EffectConfig &config)
{
    if (!scene.compositionID())
        return;
    // Names go in as string literals (quoted keys included), numbers as round-trip literals
    // with a fractional part ("1.0", "0.025", "24.0").
    QString object = QStringLiteral("{enabled:") + QLatin1String(config.enabled ? "true" : "false");
    for (auto it = config.parameters.cbegin(); it != config.parameters.cend(); ++it)
        object += u',' + preview::jsString(it.key()) + u':' + preview::jsNumber(it.value());
    object += u'}';
    const QString script = QStringLiteral("window.__updatePostFXConfig?.(%1,%2,%3)")
                               .arg(preview::jsString(*scene.compositionID()), preview::jsString(effect), object);
    controller.engine().evaluateBool(script, QStringLiteral("setEffect"), JSLogSeverity::debug,
                                     [](std::optional<bool>) {});
}

} // namespace kinora
