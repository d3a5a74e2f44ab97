#pragma once

#include "model/Project.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"
#include "model/VideoScene.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The project page: one HTML document holding every scene of the project as a
// composition container, the import map onto the library scheme, the configuration
// globals the page modules read, and the two module scripts that build the scenes.
namespace kinora::preview {

// What assembly reads of one scene. The project's scenes are turned into these in
// order; `compositionID` is written back here when assembly assigns one, and the caller
// stores it into its scene.
struct PageSceneInput
{
    std::optional<QString> compositionID;
    double duration = 0;
    std::optional<QMap<QString, EffectConfig>> postProcessing;
    std::optional<QString> backgroundColor;
    std::optional<SceneBackgroundImage> backgroundImage;
    std::optional<SceneBackgroundDynamic> backgroundDynamic;
    QList<SceneElement> elements;
    // The scene has a primary media element whose framing carries a framing spec.
    bool hasFramedPrimaryMedia = false;
    std::optional<CameraConfig> camera;
    std::optional<LightingConfig> lighting;
    // The script that builds the scene's timeline, run by the page once its elements are
    // built; empty for none.
    QString timelineScript;
};

// The timeline script of a scene at the output size (its composition id assigned).
using SceneScriptProvider = std::function<QString(const VideoScene &scene, int width, int height)>;

// One composition of the page, in scene order.
struct CompositionEntry
{
    QString compositionID;
    double start = 0;    // seconds from the start of the project
    double duration = 0; // seconds
    qsizetype sceneIndex = 0;
};

// Gives every scene its composition id (its stored one, else "scene-<position>"; a
// repeated id gets "-2", "-3", ...) and stores it into the scene when it differs.
QList<CompositionEntry> assignCompositionIds(QList<PageSceneInput> &scenes);

// The page for the scenes at the output size. A transparent page has no scene
// backgrounds and some effects switched off.
QString buildMergedHTML(const QList<CompositionEntry> &entries, const QList<PageSceneInput> &scenes, int width,
                        int height, bool transparent);

// assignCompositionIds, then buildMergedHTML.
QString mergedProjectHTML(QList<PageSceneInput> &scenes, int width, int height, bool transparent);

// A page that only has the page process fetch and compile the page modules: the import map and
// the module preloads of a project page, no composition, no configuration and no module script
// that runs. Its root element carries "data-warm-up", by which the page runtime knows it will
// never become ready.
QString warmUpPageHTML();

// What assembly reads of a project scene.
PageSceneInput pageSceneInput(const VideoScene &scene);

// The page for the project's scenes; composition ids that assembly assigns are stored
// into the scenes (an observable change, saved with the document). `timelineScripts`, when
// given, writes each scene's timeline script into the page.
QString mergedProjectHTML(const QList<ScenePtr> &scenes, int width, int height, bool transparent,
                          const SceneScriptProvider &timelineScripts = {});

// "key:value" for each parameter, in the map's order; keys that are not plain
// identifiers are written as string literals.
QStringList jsKeyValueEntries(const QMap<QString, double> &parameters);

// One composition of an assembled project page: its id, where it sits on the project's
// timeline (start and duration in seconds, as the page text spells them) and its
// configuration as a JavaScript object literal, the same values the page's configuration
// blocks give it: {postFX, background, elements, textDragAxis, camera, lighting, timeline},
// each when it has one.
struct PageComposition
{
    QString id;
    QString start;
    QString duration;
    QString config;
};

// An assembled project page: its text, and what it holds composition by composition.
struct ProjectPage
{
    int width = 0;
    int height = 0;
    bool transparent = false;
    QList<PageComposition> compositions;
    QString html;
};

// The configuration literal of one composition (see PageComposition).
QString compositionConfig(const PageSceneInput &scene, bool transparent);

// As mergedProjectHTML for project scenes (composition ids stored into the scenes), with the
// page's compositions described.
ProjectPage assembleProjectPage(const QList<ScenePtr> &scenes, int width, int height, bool transparent,
                                const SceneScriptProvider &timelineScripts = {});

// The page call that turns a live page showing `loaded` into one showing `next` in place: the
// compositions put in `next`'s order with its start times, those that are new or whose
// configuration or length changed built from scratch, the others kept as they are, those
// gone removed. Nothing when the page cannot be changed in place (another size or
// transparency, or no composition before or after).
std::optional<QString> compositionReplacementScript(const ProjectPage &loaded, const ProjectPage &next);

} // namespace kinora::preview
