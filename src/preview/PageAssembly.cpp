/*
 * Turns a list of scenes into the text of one HTML page and into a description of each
 * composition, from which a live page can later be updated. Project scenes are copied into plain
 * inputs, given composition ids, then given timeline scripts, and last written out as containers,
 * configuration globals and module references. The value helpers each spell one piece of
 * configuration as a JavaScript literal and serve both the page's blocks and compositionConfig, so
 * the two agree. The update path compares these spellings as strings, so equal values have to give
 * equal text.
 */
#include "preview/PageAssembly.h"

#include "model/FrameCatalog.h"
#include "model/JsonCoding.h"
#include "preview/PageModules.h"
#include "preview/PageText.h"

#include <QHash>
#include <QRegularExpression>

#include <span>

namespace kinora::preview {

namespace {

// Effects that stay on whatever the scene's own switch says. The transparent list is applied after
// this one and wins: "smaa" stored as disabled is written as enabled on an opaque page and as
// disabled on a transparent one.
const QStringList kAlwaysOnEffects = {QStringLiteral("smaa")};
const QStringList kTransparentDisabledEffects = {QStringLiteral("smaa"), QStringLiteral("bloom"),
                                                 QStringLiteral("anamorphic"), QStringLiteral("dof")};

using ImportRow = std::pair<const char *, const char *>;
// "three" and "three/webgpu" lead to the same URL on purpose: a browser keeps one module instance
// per URL, so code importing either name shares the same classes and state.
const ImportRow kThreeImportMap[] = {
    {"three", "plinkwave-lib://three.webgpu.js"},
    {"three/webgpu", "plinkwave-lib://three.webgpu.js"},
    {"three-gltf-loader", "plinkwave-lib://GLTFLoader.js"},
};
const ImportRow kDisplayNodeImportMap[] = {
    {"three/tsl", "plinkwave-lib://three.tsl.js"},
    {"three/addons/tsl/display/BloomNode.js", "plinkwave-lib://BloomNode.js"},
    {"three/addons/tsl/display/GaussianBlurNode.js", "plinkwave-lib://GaussianBlurNode.js"},
    {"three/addons/tsl/display/MotionBlur.js", "plinkwave-lib://MotionBlur.js"},
    {"three/addons/tsl/display/SMAANode.js", "plinkwave-lib://SMAANode.js"},
    {"three/addons/tsl/display/GTAONode.js", "plinkwave-lib://GTAONode.js"},
    {"three/addons/tsl/display/AnamorphicNode.js", "plinkwave-lib://AnamorphicNode.js"},
    {"three/addons/tsl/display/DepthOfFieldNode.js", "plinkwave-lib://DepthOfFieldNode.js"},
};
// The three.js builds import one another by relative paths, which resolve under the importing
// file's URL ("plinkwave-lib://three.webgpu.js/three.tsl.js"); mapping those URLs onto the ones
// above keeps a single instance of each build, which the node library needs to work at all.
const ImportRow kLibraryInternalImportMap[] = {
    {"plinkwave-lib://three.webgpu.js/three.tsl.js", "plinkwave-lib://three.tsl.js"},
    {"plinkwave-lib://three.webgpu.js/three.core.js", "plinkwave-lib://three.core.js"},
    {"plinkwave-lib://three.tsl.js/three.core.js", "plinkwave-lib://three.core.js"},
};

// Every module of the page's static import chain, as the page resolves its URL (relative
// imports resolve under the importing file's URL). Preloading them all lets the engine fetch
// the chain at once instead of one level of imports at a time. The libraries come first, then
// our own modules (pageModuleFiles()).
const char *const kLibraryPreloads[] = {
    "plinkwave-lib://three.core.js",
    "plinkwave-lib://three.webgpu.js",
    "plinkwave-lib://three.tsl.js",
    "plinkwave-lib://BloomNode.js",
    "plinkwave-lib://SMAANode.js",
    "plinkwave-lib://GTAONode.js",
    "plinkwave-lib://AnamorphicNode.js",
};

// A key of a JavaScript object literal: bare when it is a plain identifier, as the page
// has always been written; quoted otherwise, so a name from a file cannot end the literal.
QString jsKey(const QString &name)
{
    // Static, so the pattern is compiled once and not for each key. A name such as "bloom" stays
    // bare, while "my-key", which would read as a subtraction, is quoted.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch() ? name : jsString(name);
}

QString jsStringList(const QList<QString> &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << jsString(name);
    return quoted.join(QLatin1Char(','));
}

// One configuration block: "window.<name> = {", an entry line per key, "};".
class ConfigBlock
{
public:
    // Opening and closing are tied to the object's lifetime: the constructor writes the first line
    // and the destructor the last. Each block therefore needs a scope of its own, and nothing else
    // may be appended to the same string while one is open, or it would land inside the literal. A
    // block without entries still defines its global as an empty object.
    ConfigBlock(QString &out, const char *global) : m_out(out)
    {
        m_out += QStringLiteral("    window.") + QLatin1String(global) + QStringLiteral(" = {\n");
    }
    ~ConfigBlock() { m_out += QStringLiteral("    };\n"); }
    // The key is quoted here, but the value goes in as it is, so it must already be a complete
    // JavaScript expression. The comma after the last entry is allowed in an object literal.
    void entry(const QString &key, const QString &value)
    {
        m_out += QStringLiteral("      ") + jsString(key) + QStringLiteral(": ") + value + QStringLiteral(",\n");
    }

private:
    QString &m_out;
};

// Writes an entry for each effect in the map, so one missing from a scene's stored map is missing
// from the page too, even an always-on one. The defaults stand in only when the scene has no map
// at all; a stored but empty map gives "{}".
QString effectEntries(const PageSceneInput &scene, bool transparent)
{
    const QMap<QString, EffectConfig> &effects = scene.postProcessing ? *scene.postProcessing : EffectConfig::defaults();
    QStringList entries;
    for (auto it = effects.cbegin(); it != effects.cend(); ++it) {
        bool enabled = it->enabled || kAlwaysOnEffects.contains(it.key());
        if (transparent && kTransparentDisabledEffects.contains(it.key()))
            enabled = false;
        QString entry = jsKey(it.key()) + QStringLiteral(":{enabled:") + (enabled ? QStringLiteral("true") : QStringLiteral("false"));
        // Parameters sit beside the switch in the same object, as in {enabled:true,strength:0.5};
        // the leading comma is written only when there are some.
        if (!it->parameters.isEmpty())
            entry += QLatin1Char(',') + jsKeyValueEntries(it->parameters).join(QLatin1Char(','));
        entries << entry + QLatin1Char('}');
    }
    return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Gives no value both when the scene has no background to describe and when its encoding comes out
// as nothing or as "null"; callers then leave the key out instead of writing an empty setting.
std::optional<QString> backgroundJson(const PageSceneInput &scene)
{
    const auto payload =
        SceneBackgroundImage::Payload::make(scene.backgroundColor, scene.backgroundImage, scene.backgroundDynamic);
    if (!payload)
        return std::nullopt;
    // Compact, keys sorted (a JSON object keeps its keys in order).
    const QByteArray text = json::compactText(json::toJsonObject(*payload));
    if (text.isEmpty() || text == "null")
        return std::nullopt;
    return scriptSafeJson(text);
}

QString metricsValue(const FrameCatalog::Metrics &m)
{
    return QStringLiteral("{rawX:%1,rawY:%2,rawZ:%3,rotX:%4,rotY:%5,rotZ:%6}")
        .arg(jsNumber(m.rawSizeX), jsNumber(m.rawSizeY), jsNumber(m.rawSizeZ), jsNumber(m.uprightRotationX),
             jsNumber(m.uprightRotationY), jsNumber(m.uprightRotationZ));
}

// "hide" is always written, as an empty list when the entry has just a cutout, while "cut" appears
// only with a cutout. The cutout is bounded on both sides in x and z, but in y only from above.
QString cameraHardwareValue(const FrameCatalog::Entry &entry)
{
    QString value = QStringLiteral("{hide:[") + jsStringList(entry.cameraHardwareMaterialNames) + QLatin1Char(']');
    if (const auto &cut = entry.cameraHardwareCutout) {
        // The arg call binds to the last literal alone, not to the whole sum, so a material name
        // containing "%1" is not taken for a placeholder.
        value += QStringLiteral(",cut:{mats:[") + jsStringList(cut->materialNames)
                 + QStringLiteral("],minX:%1,maxX:%2,minZ:%3,maxZ:%4,maxY:%5}")
                       .arg(jsNumber(cut->minX), jsNumber(cut->maxX), jsNumber(cut->minZ), jsNumber(cut->maxZ),
                            jsNumber(cut->maxY));
    }
    return value + QLatin1Char('}');
}

// Realistic colourways list their changes material by material, clay ones carry a single colour
// taken from the swatch. Both lists are written even when one is empty, so the page can go through
// either without testing for it.
QString colorwaysValue(const FrameCatalog::Entry &entry)
{
    QStringList realistic;
    for (const FrameCatalog::Colorway &colorway : entry.colorways) {
        QStringList assignments;
        for (const FrameCatalog::MaterialAssignment &a : colorway.assignments) {
            QString text = QStringLiteral("{mat:") + jsString(a.materialName) + QStringLiteral(",color:") + jsString(a.color);
            // An unset metalness or roughness leaves its key out, which the page can tell apart
            // from an explicit 0.
            if (a.metalness)
                text += QStringLiteral(",metalness:") + jsNumber(*a.metalness);
            if (a.roughness)
                text += QStringLiteral(",roughness:") + jsNumber(*a.roughness);
            assignments << text + QLatin1Char('}');
        }
        realistic << QStringLiteral("{id:") + jsString(colorway.id) + QStringLiteral(",assign:[")
                         + assignments.join(QLatin1Char(',')) + QStringLiteral("]}");
    }
    QStringList clay;
    for (const FrameCatalog::Colorway &colour : entry.clayColors)
        clay << QStringLiteral("{id:") + jsString(colour.id) + QStringLiteral(",color:") + jsString(colour.swatch) + QLatin1Char('}');
    return QStringLiteral("{realistic:[") + realistic.join(QLatin1Char(',')) + QStringLiteral("],clay:[")
           + clay.join(QLatin1Char(',')) + QStringLiteral("]}");
}

// Keeps the elements' order, but an element that encodes to nothing is skipped, so positions in
// the written list need not match those in the scene.
QString elementSpecs(const QList<SceneElement> &elements)
{
    QStringList specs;
    for (const SceneElement &element : elements) {
        const QByteArray text = json::compactText(json::toJsonObject(element));
        if (!text.isEmpty())
            specs << scriptSafeJson(text);
    }
    return QLatin1Char('[') + specs.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString cameraValue(const CameraConfig &c)
{
    return QStringLiteral("{fov:%1,x:%2,y:%3,z:%4,lookAtX:%5,lookAtY:%6,lookAtZ:%7}")
        .arg(jsNumber(c.fov), jsNumber(c.x), jsNumber(c.y), jsNumber(c.z), jsNumber(c.lookAtX), jsNumber(c.lookAtY),
             jsNumber(c.lookAtZ));
}

// Placeholder numbers start again at %1 in each group because each arg call fills just its own
// literal. That also keeps the ambient colour's text out of the substitution.
QString lightingValue(const LightingConfig &l)
{
    return QStringLiteral("{exposure:") + jsNumber(l.exposure) + QStringLiteral(",ambientIntensity:")
           + jsNumber(l.ambientIntensity) + QStringLiteral(",ambientColor:") + jsString(l.ambientColor)
           + QStringLiteral(",keyLightIntensity:%1,keyLightX:%2,keyLightY:%3,keyLightZ:%4")
                 .arg(jsNumber(l.keyLightIntensity), jsNumber(l.keyLightX), jsNumber(l.keyLightY), jsNumber(l.keyLightZ))
           + QStringLiteral(",fillLightIntensity:%1,fillLightX:%2,fillLightY:%3,fillLightZ:%4}")
                 .arg(jsNumber(l.fillLightIntensity), jsNumber(l.fillLightX), jsNumber(l.fillLightY),
                      jsNumber(l.fillLightZ));
}

// A scene's timeline script as the function the page runs.
QString timelineFunction(QString script)
{
    // Inside a JavaScript string a backslash before "/" or "!" changes nothing, so a string "</b>"
    // becomes "<\/b>" with the same value, while the HTML parser no longer sees an end tag or a
    // comment start.
    script.replace(QLatin1String("</"), QLatin1String("<\\/"));
    script.replace(QLatin1String("<!--"), QLatin1String("<\\!--"));
    // The semicolon ends a last statement that has none. The line break after it matters when the
    // script ends in a "//" comment: without it the closing brace would be commented out as well.
    return QStringLiteral("function () {\n") + script + QStringLiteral(";\n    }");
}

// "window.__pwTimelineScripts = { <id>: function () { <script>; }, ... };", which the elements
// module runs once the scenes are built; nothing when no scene has a script. The scripts
// spell their values as literals already; "</" and "<!--" are spelled apart once more so
// that no script text can end or confuse the script element.
void appendTimelineScripts(QString &out, const QList<CompositionEntry> &entries, const QList<PageSceneInput> &scenes)
{
    // Looks through the scenes before opening the block, because a ConfigBlock writes its opening
    // and closing lines even when it gets no entry.
    bool any = false;
    for (const CompositionEntry &entry : entries)
        any = any || !scenes[entry.sceneIndex].timelineScript.isEmpty();
    if (!any)
        return;
    ConfigBlock block(out, "__pwTimelineScripts");
    for (const CompositionEntry &entry : entries) {
        const QString &script = scenes[entry.sceneIndex].timelineScript;
        if (!script.isEmpty())
            block.entry(entry.compositionID, timelineFunction(script));
    }
}

// The import map and the module preloads of every page that runs the page modules.
void appendModuleGraph(QString &out)
{
    out += QStringLiteral("  <script type=\"importmap\">\n");
    out += QStringLiteral("  {\n");
    out += QStringLiteral("    \"imports\": {\n");
    // Collected and joined, not ended with a comma each: an import map is JSON, where a comma
    // after the last row is an error that would make the whole map invalid.
    QStringList imports;
    // The tables are arrays of different lengths and so of different types; as spans they share
    // one type and one loop can go through them.
    for (const auto &table : {std::span<const ImportRow>(kThreeImportMap), std::span<const ImportRow>(kDisplayNodeImportMap),
                              std::span<const ImportRow>(kLibraryInternalImportMap)}) {
        for (const auto &[specifier, url] : table)
            imports << QStringLiteral("      \"%1\": \"%2\"").arg(QLatin1String(specifier), QLatin1String(url));
    }
    out += imports.join(QStringLiteral(",\n")) + QLatin1Char('\n');
    out += QStringLiteral("    }\n");
    out += QStringLiteral("  }\n");
    out += QStringLiteral("  </script>\n");
    const auto preload = [&out](const QString &url) {
        out += QStringLiteral("  <link rel=\"modulepreload\" href=\"%1\">\n").arg(url);
    };
    for (const char *url : kLibraryPreloads)
        preload(QLatin1String(url));
    for (const PageModuleFile &module : pageModuleFiles())
        preload(pageModuleUrl(module));
}

} // namespace

// A QMap is walked in key order, so the same parameters give the same text however they were
// inserted. compositionReplacementScript relies on this to see an unchanged scene as unchanged.
QStringList jsKeyValueEntries(const QMap<QString, double> &parameters)
{
    QStringList entries;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        entries << jsKey(it.key()) + QLatin1Char(':') + jsNumber(it.value());
    return entries;
}

// The entries point back to their scenes by index, so they must be used with this same list in
// this same order. Start times are worked out from all durations before the loop, which reads one
// for each scene.
QList<CompositionEntry> assignCompositionIds(QList<PageSceneInput> &scenes)
{
    QList<CompositionEntry> entries;
    entries.reserve(scenes.size());
    QHash<QString, int> tally;
    QList<double> durations;
    durations.reserve(scenes.size());
    for (const PageSceneInput &scene : std::as_const(scenes))
        durations.append(scene.duration);
    const QList<double> starts = sceneStartTimes(durations);
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        PageSceneInput &scene = scenes[i];
        const QString base = scene.compositionID ? *scene.compositionID : QStringLiteral("scene-%1").arg(i);
        // Counts uses of the name before any suffix. Stored ids "a", "a" and none give "a", "a-2"
        // and "scene-2": the second "a" raises its count to 2, and the third scene is named by its
        // position counted from 0.
        const int count = ++tally[base];
        const QString id = count == 1 ? base : base + QLatin1Char('-') + QString::number(count);
        entries.append({id, starts[i], scene.duration, i});
        // An unset optional is unequal to any string, so a scene without an id also gets its
        // assigned one stored.
        if (scene.compositionID != id)
            scene.compositionID = id;
    }
    return entries;
}

QString buildMergedHTML(const QList<CompositionEntry> &entries, const QList<PageSceneInput> &scenes, int width,
                        int height, bool transparent)
{
    QString out;
    // A guess at the final size that saves repeated reallocation; the text may grow beyond it.
    out.reserve(8192 + 4096 * entries.size());
    const QString w = QString::number(width);
    const QString h = QString::number(height);
    out += QStringLiteral("<!DOCTYPE html>\n");
    out += QStringLiteral("<html data-width=\"%1\" data-height=\"%2\">\n").arg(w, h);
    out += QStringLiteral("<head>\n");
    out += QStringLiteral("  <meta charset=\"UTF-8\">\n");
    out += QStringLiteral("  <style>\n");
    out += QStringLiteral("    * { margin: 0; padding: 0; box-sizing: border-box; }\n");
    out += QStringLiteral("    body { width: %1px; height: %2px; overflow: hidden; background: #000; }\n").arg(w, h);
    // Containers lie on top of each other at full size and start hidden, so none shows until the
    // page's own code displays it.
    out += QStringLiteral("    .composition { position: absolute; top: 0; left: 0; width: 100%; height: 100%; "
                          "display: none; overflow: hidden; }\n");
    // Above the visibility a clip's timeline sets on the logo.
    out += QStringLiteral("    img[data-pw-unreadable] { visibility: hidden !important; }\n");
    out += QStringLiteral("  </style>\n");
    out += QStringLiteral("</head>\n");
    out += QStringLiteral("<body>\n");

    for (const CompositionEntry &entry : entries) {
        // The three values are filled in one pass. With chained arg calls, an id containing "%2"
        // would have the start time put into it.
        out += QStringLiteral("  <div class=\"composition\" data-composition-id=\"%1\" data-start=\"%2\" data-duration=\"%3\">\n")
                   .arg(htmlAttribute(entry.compositionID), jsNumber(entry.start), jsNumber(entry.duration));
        out += QStringLiteral("  </div>\n");
    }

    appendModuleGraph(out);

    // A classic script runs as soon as it is parsed, while module scripts wait until the document
    // has been parsed. The globals set here are therefore in place before any module reads them;
    // making this script a module would give up that guarantee.
    out += QStringLiteral("  <script>\n");
    {
        ConfigBlock block(out, "__postFXConfigs");
        for (const CompositionEntry &entry : entries)
            block.entry(entry.compositionID, effectEntries(scenes[entry.sceneIndex], transparent));
    }
    {
        ConfigBlock block(out, "__sceneBackgrounds");
        // A transparent page still gets the global, but empty, so reading a scene's background
        // finds nothing instead of failing on an undefined object.
        if (!transparent) {
            for (const CompositionEntry &entry : entries) {
                if (const auto background = backgroundJson(scenes[entry.sceneIndex]))
                    block.entry(entry.compositionID, *background);
            }
        }
    }
    // The frame blocks cover the whole catalogue and are keyed by frame id, not by composition.
    // They do not depend on the scenes, so a scene replaced later in a live page finds the data of
    // a frame no earlier scene used.
    const QList<FrameCatalog::Entry> &catalog = FrameCatalog::entries();
    {
        ConfigBlock block(out, "__frameMetrics");
        for (const FrameCatalog::Entry &entry : catalog) {
            if (entry.metrics)
                block.entry(entry.id, metricsValue(*entry.metrics));
        }
    }
    {
        ConfigBlock block(out, "__frameCameraHardware");
        for (const FrameCatalog::Entry &entry : catalog) {
            if (!entry.cameraHardwareMaterialNames.isEmpty() || entry.cameraHardwareCutout)
                block.entry(entry.id, cameraHardwareValue(entry));
        }
    }
    {
        ConfigBlock block(out, "__frameColorways");
        for (const FrameCatalog::Entry &entry : catalog) {
            if (!entry.colorways.isEmpty() || !entry.clayColors.isEmpty())
                block.entry(entry.id, colorwaysValue(entry));
        }
    }
    {
        ConfigBlock block(out, "__addedElements");
        for (const CompositionEntry &entry : entries) {
            const PageSceneInput &scene = scenes[entry.sceneIndex];
            if (!scene.elements.isEmpty())
                block.entry(entry.compositionID, elementSpecs(scene.elements));
        }
    }
    {
        ConfigBlock block(out, "__pwTextDragAxis");
        for (const CompositionEntry &entry : entries) {
            // The inner quotes belong to the value, since entry writes it unquoted; without them
            // the page would read a variable named y.
            if (scenes[entry.sceneIndex].hasFramedPrimaryMedia)
                block.entry(entry.compositionID, QStringLiteral("\"y\""));
        }
    }
    {
        ConfigBlock block(out, "__sceneCameras");
        for (const CompositionEntry &entry : entries) {
            if (const auto &camera = scenes[entry.sceneIndex].camera)
                block.entry(entry.compositionID, cameraValue(*camera));
        }
    }
    {
        ConfigBlock block(out, "__sceneLighting");
        for (const CompositionEntry &entry : entries) {
            if (const auto &lighting = scenes[entry.sceneIndex].lighting)
                block.entry(entry.compositionID, lightingValue(*lighting));
        }
    }
    appendTimelineScripts(out, entries, scenes);
    out += QStringLiteral("  </script>\n");
    // Modules with a non-empty entry are preloaded above but get no script element here; just
    // those without one are started by the page itself.
    for (const PageModuleFile &module : pageModuleFiles()) {
        if (module.entry.isEmpty())
            out += QStringLiteral("  <script type=\"module\" src=\"%1\"></script>\n").arg(pageModuleUrl(module));
    }
    out += QStringLiteral("</body>\n");
    out += QStringLiteral("</html>\n");
    return out;
}

// The ids have to be assigned first, as the containers and the configuration keys are both written
// from them. The caller's list is changed by this.
QString mergedProjectHTML(QList<PageSceneInput> &scenes, int width, int height, bool transparent)
{
    const QList<CompositionEntry> entries = assignCompositionIds(scenes);
    return buildMergedHTML(entries, scenes, width, height, transparent);
}

QString warmUpPageHTML()
{
    QString out;
    out += QStringLiteral("<!DOCTYPE html>\n");
    out += QStringLiteral("<html data-warm-up=\"\">\n");
    out += QStringLiteral("<head>\n");
    out += QStringLiteral("  <meta charset=\"UTF-8\">\n");
    // Shares the project page's function so that both name the same URLs; a separate list could
    // drift and warm up modules the project page does not ask for.
    appendModuleGraph(out);
    out += QStringLiteral("</head>\n");
    out += QStringLiteral("<body></body>\n");
    out += QStringLiteral("</html>\n");
    return out;
}

// Leaves timelineScript empty, because the script depends on the output size and on the final id,
// which are not known here; assembleProjectPage fills it in.
PageSceneInput pageSceneInput(const VideoScene &scene)
{
    PageSceneInput input;
    input.compositionID = scene.compositionID();
    input.duration = scene.duration();
    input.postProcessing = scene.postProcessing();
    input.backgroundColor = scene.backgroundColor();
    input.backgroundImage = scene.backgroundImage();
    input.backgroundDynamic = scene.backgroundDynamic();
    input.elements = scene.elements();
    const std::optional<SceneElement> primary = scene.primaryMediaElement();
    // Each link is tested before the next is followed, so a scene with no primary media, no
    // framing or no spec gives false.
    input.hasFramedPrimaryMedia = primary && primary->framing && primary->framing->spec;
    input.camera = scene.camera();
    input.lighting = scene.lighting();
    return input;
}

// Builds the full description and keeps just its text, so the scenes get their ids stored here
// too.
QString mergedProjectHTML(const QList<ScenePtr> &scenes, int width, int height, bool transparent,
                          const SceneScriptProvider &timelineScripts)
{
    return assembleProjectPage(scenes, width, height, transparent, timelineScripts).html;
}

QString compositionConfig(const PageSceneInput &scene, bool transparent)
{
    // The same values, spelled by the same helpers, as the page's configuration blocks.
    QStringList parts;
    // postFX is always present; a part the scene lacks is left out, not written as null. A scene
    // with just a camera gives {postFX: {...}, camera: {...}}.
    parts << QStringLiteral("postFX: ") + effectEntries(scene, transparent);
    if (!transparent) {
        if (const auto background = backgroundJson(scene))
            parts << QStringLiteral("background: ") + *background;
    }
    if (!scene.elements.isEmpty())
        parts << QStringLiteral("elements: ") + elementSpecs(scene.elements);
    if (scene.hasFramedPrimaryMedia)
        parts << QStringLiteral("textDragAxis: \"y\"");
    if (scene.camera)
        parts << QStringLiteral("camera: ") + cameraValue(*scene.camera);
    if (scene.lighting)
        parts << QStringLiteral("lighting: ") + lightingValue(*scene.lighting);
    if (!scene.timelineScript.isEmpty())
        parts << QStringLiteral("timeline: ") + timelineFunction(scene.timelineScript);
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

ProjectPage assembleProjectPage(const QList<ScenePtr> &scenes, int width, int height, bool transparent,
                                const SceneScriptProvider &timelineScripts)
{
    QList<PageSceneInput> inputs;
    inputs.reserve(scenes.size());
    // The pointers are followed without a test, so the list must not hold a null scene.
    for (const ScenePtr &scene : scenes)
        inputs << pageSceneInput(*scene);
    const QList<CompositionEntry> entries = assignCompositionIds(inputs);
    for (qsizetype i = 0; i < scenes.size(); ++i) {
        // The id goes into the scene before the provider is called, because the provider is handed
        // the scene itself and has to find the final id there.
        scenes[i]->setCompositionID(inputs[i].compositionID);
        // Calling an empty std::function throws, so without a provider the script stays empty and
        // the page gets no timeline block.
        if (timelineScripts)
            inputs[i].timelineScript = timelineScripts(*scenes[i], width, height);
    }
    ProjectPage page;
    page.width = width;
    page.height = height;
    page.transparent = transparent;
    page.html = buildMergedHTML(entries, inputs, width, height, transparent);
    for (const CompositionEntry &entry : entries) {
        page.compositions.append({entry.compositionID, jsNumber(entry.start), jsNumber(entry.duration),
                                  compositionConfig(inputs[entry.sceneIndex], transparent)});
    }
    return page;
}

std::optional<QString> compositionReplacementScript(const ProjectPage &loaded, const ProjectPage &next)
{
    // Size and transparency shape the page as a whole, its style and the switched-off effects,
    // which replacing single compositions would not change; the caller then has to load the new
    // page.
    if (loaded.width != next.width || loaded.height != next.height || loaded.transparent != next.transparent
        || loaded.compositions.isEmpty() || next.compositions.isEmpty())
        return std::nullopt;
    // Points into the loaded page's list, which stays unchanged during this call. If an id
    // occurred twice, the later composition would be the one compared.
    QHash<QString, const PageComposition *> before;
    for (const PageComposition &composition : loaded.compositions)
        before.insert(composition.id, &composition);
    QStringList order;
    QStringList build;
    for (const PageComposition &composition : next.compositions) {
        // Every composition of the next page is listed, changed or not, so one missing from the
        // list is one that has gone. With A of 3 s then B of 2 s loaded, and B of 2 s then A of 4
        // s next, the order is B, A and just A is built: B only moved, and a new start alone does
        // not cause a rebuild.
        order << QStringLiteral("{id: %1, start: %2, duration: %3}")
                     .arg(jsString(composition.id), jsString(composition.start), jsString(composition.duration));
        const PageComposition *old = before.value(composition.id);
        // A new length changes the composition's placeholder timeline, so it is built again too.
        if (!old || old->config != composition.config || old->duration != composition.duration)
            build << jsString(composition.id) + QStringLiteral(": ") + composition.config;
    }
    return QStringLiteral("window.__pwReplaceCompositions({order: [") + order.join(QStringLiteral(", "))
           + QStringLiteral("], build: {") + build.join(QStringLiteral(",\n")) + QStringLiteral("}})");
}

} // namespace kinora::preview
