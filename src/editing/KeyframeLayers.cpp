/*
 * Builds the keyframe layers of the selected scene and hands them to the controller. If an element
 * of the scene has an animation in the model, the layers come from the model at once; otherwise a
 * script reads the tweens of the scene's timeline in the preview page, and its answer is checked
 * and converted when it arrives. Since that answer can come late, each rebuild takes a new
 * generation number, and an answer with an older number or for another scene is dropped.
 * installKeyframeLayers connects this to the controller's rebuild hook.
 */
#include "editing/KeyframeLayers.h"

#include "controller/ProjectController.h"
#include "preview/PageAnswers.h"
#include "preview/PageText.h"
#include "preview/PreviewEngine.h"

#include <QPointer>

#include <algorithm>

namespace kinora::editing {

namespace {

// Compares the stored type itself. QVariant would convert a number to text on request, and page
// data of the wrong type should be refused, not converted.
bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isList(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QVariantList;
}

// The playhead's time inside `scene`: the project time less the scenes before it; 0 for a
// scene without length.
double playheadTimeIn(const Project &project, const VideoScene &scene)
{
    // Written as a negated comparison so that a duration that is not a number also ends here. With
    // scenes of 4 s and 6 s and the project at 5.5 s, the time inside the second scene is 1.5. The
    // result is not clamped: it is negative while the playhead is before the scene.
    if (!(scene.duration() > 0))
        return 0;
    return project.globalTime() - project.sceneStart(scene.id()).value_or(project.totalDuration());
}

// Picks out, per animated target of one timeline, the tweened variables and the fractions
// of the timeline at which their tweens start and end. Names are matched as own keys only,
// so a variable called "constructor" or "__proto__" is read like any other.
const char *const kReadBackBody = R"JS(
    var own = function(o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
    var tls = window.__timelines;
    var tl = tls && own(tls, cid) ? tls[cid] : null;
    if (!tl || typeof tl.getChildren !== 'function') return [];
    var totalDur = tl.duration();
    if (!(totalDur > 0)) return [];
    var skip = {ease:1,duration:1,delay:1,overwrite:1,immediateRender:1,lazy:1,
        stagger:1,repeat:1,repeatDelay:1,yoyo:1,paused:1,reversed:1,id:1,
        startAt:1,data:1,callbackScope:1,parent:1,keyframes:1,runBackwards:1,
        onStart:1,onUpdate:1,onComplete:1,onReverseComplete:1,onRepeat:1,
        onStartParams:1,onUpdateParams:1,onCompleteParams:1};
    var nameOf = function(target) {
        if (typeof Element !== 'undefined' && target instanceof Element) {
            if (target.id) return '#' + target.id;
            if (typeof target.className === 'string') {
                var classes = target.className.trim().split(/\s+/);
                if (classes[0]) return '.' + classes[0];
            }
            return String(target.tagName).toLowerCase();
        }
        var keys = (target !== null && typeof target === 'object') || typeof target === 'function' ? Object.keys(target) : [];
        return keys.length ? 'Object (' + keys.join(', ') + ')' : 'Object';
    };
    var layers = [];
    var layerByName = new Map();
    var tweens = tl.getChildren(false, true, false);
    for (var i = 0; i < tweens.length; i++) {
        var tw = tweens[i];
        var start = tw.startTime() / totalDur;
        var length = tw.duration() / totalDur;
        var vars = tw.vars || {};
        var names = Object.keys(vars).filter(function(k) { return !own(skip, k) && typeof vars[k] !== 'function'; });
        if (!names.length) continue;
        var targets = typeof tw.targets === 'function' ? tw.targets() : [];
        for (var t = 0; t < targets.length; t++) {
            var name = nameOf(targets[t]);
            var layer = layerByName.get(name);
            if (!layer) {
                layer = { target: name, order: [], times: new Map() };
                layerByName.set(name, layer);
                layers.push(layer);
            }
            for (var n = 0; n < names.length; n++) {
                var times = layer.times.get(names[n]);
                if (!times) {
                    times = [];
                    layer.times.set(names[n], times);
                    layer.order.push(names[n]);
                }
                times.push(start);
                if (length > 0) times.push(start + length);
            }
        }
    }
    return layers.map(function(layer) {
        return {
            target: layer.target,
            properties: layer.order.map(function(name) {
                var seen = [];
                layer.times.get(name).forEach(function(t) {
                    var r = Math.round(t * 10000) / 10000;
                    if (seen.indexOf(r) < 0) seen.push(r);
                });
                seen.sort(function(a, b) { return a - b; });
                return { name: name, times: seen };
            })
        };
    });
})())JS";

} // namespace

// One animated element is enough to make the model the source for the whole scene; tweens that
// exist only in the page are then not listed. An animation without properties counts too.
bool hasKeyframedElements(const VideoScene &scene)
{
    return std::any_of(scene.elements().cbegin(), scene.elements().cend(),
                       [](const SceneElement &e) { return e.animation.has_value(); });
}

// Layers, rows and points get new ids on every call, so these ids can't be kept across rebuilds.
// What leads back to the model is elementID, modelPropertyID and modelKeyframeID.
QList<KeyframeLayer> keyframeLayersFromModel(const VideoScene &scene, double playheadTime)
{
    const double duration = scene.duration();
    QList<KeyframeLayer> layers;
    for (const SceneElement &element : scene.elements()) {
        if (!element.animation)
            continue;
        KeyframeLayer layer;
        layer.id = QUuid::createUuid();
        layer.name = element.displayName();
        layer.elementID = element.id;
        for (const AnimatedProperty &property : element.animation->properties) {
            KeyframeProperty row;
            row.id = QUuid::createUuid();
            row.name = property.name;
            row.modelPropertyID = property.id;
            // The value at the playhead is taken when the layers are built; it is a snapshot and
            // does not follow the playhead by itself.
            row.currentValue = property.value(playheadTime);
            // A copy is sorted, so the model keeps its own order. The sort is stable: keyframes at
            // the same time stay in the order the model has them.
            QList<Keyframe> keyframes = property.keyframes;
            std::stable_sort(keyframes.begin(), keyframes.end(),
                             [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
            for (const Keyframe &keyframe : keyframes) {
                KeyframePoint point;
                point.id = QUuid::createUuid();
                // Points are placed as fractions of the scene: 1.5 s in a scene of 6 s gives 0.25.
                // A keyframe past the scene's end gives more than 1, and a scene without length
                // puts each point at 0 instead of dividing by zero.
                point.normalizedTime = duration > 0 ? keyframe.time / duration : 0;
                point.value = keyframe.value;
                point.modelKeyframeID = keyframe.id;
                point.ease = keyframe.ease;
                row.keyframes.append(point);
            }
            layer.properties.append(row);
        }
        layers.append(layer);
    }
    return layers;
}

// One entry of `times` that is not a number refuses the whole row, while an empty list gives a row
// without points. The page reports only when tweens start and end, so the points get neither a
// value nor a link to a model keyframe.
std::optional<KeyframeProperty> keyframePropertyFromPageEntry(const QVariantMap &entry)
{
    const QVariant name = entry.value(QStringLiteral("name"));
    const QVariant times = entry.value(QStringLiteral("times"));
    if (!isText(name) || !isList(times))
        return std::nullopt;
    const QVariantList list = times.toList();
    if (!std::all_of(list.cbegin(), list.cend(), preview::isNumber))
        return std::nullopt;
    KeyframeProperty row;
    row.id = QUuid::createUuid();
    row.name = name.toString();
    for (const QVariant &time : list) {
        KeyframePoint point;
        point.id = QUuid::createUuid();
        point.normalizedTime = time.toDouble();
        row.keyframes.append(point);
    }
    return row;
}

// Strict about shape, lenient about content: a property that is not a map refuses the layer, but a
// map that fails as a row is just left out. A layer that ends up without rows is dropped. No
// element id is set, as the page gives only the target's name.
std::optional<KeyframeLayer> keyframeLayerFromPageEntry(const QVariantMap &entry)
{
    const QVariant target = entry.value(QStringLiteral("target"));
    const QVariant properties = entry.value(QStringLiteral("properties"));
    if (!isText(target) || !isList(properties))
        return std::nullopt;
    const QVariantList rows = properties.toList();
    if (!std::all_of(rows.cbegin(), rows.cend(), [](const QVariant &v) { return v.metaType().id() == QMetaType::QVariantMap; }))
        return std::nullopt;
    KeyframeLayer layer;
    for (const QVariant &row : rows) {
        if (std::optional<KeyframeProperty> property = keyframePropertyFromPageEntry(row.toMap()))
            layer.properties.append(*property);
    }
    if (layer.properties.isEmpty())
        return std::nullopt;
    layer.id = QUuid::createUuid();
    layer.name = target.toString();
    return layer;
}

// One entry that is not a map rejects the whole answer. An empty list is a valid answer and
// differs from nothing, which means that the answer had the wrong shape.
std::optional<QList<QVariantMap>> timelineEntries(const QVariant &answer)
{
    if (!isList(answer))
        return std::nullopt;
    QList<QVariantMap> entries;
    for (const QVariant &entry : answer.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap)
            return std::nullopt;
        entries.append(entry.toMap());
    }
    return entries;
}

QString extractTimelineDataScript(const QString &compositionID)
{
    // Opens the function and declares `cid`, which the fixed body reads and whose last line closes
    // and calls the function. The id goes in as a quoted script string, so quotes in it can't end
    // the literal. For a timeline of 4 s, a tween from 1 s to 2 s gives the times 0.25 and 0.5,
    // and one without length gives only its start. Times are rounded to four decimals, sorted and
    // freed of duplicates; targets with the same name share one layer.
    return QStringLiteral("(function() {\n    var cid = ") + preview::jsString(compositionID) + QLatin1Char(';')
           + QLatin1String(kReadBackBody);
}

// Returns before the page has answered. `done` gets nothing when the call failed or the answer had
// the wrong shape, and it has to check for itself that its owner still exists.
void extractTimelineData(preview::PreviewEngine &engine, const QString &compositionID,
                         std::function<void(std::optional<QList<QVariantMap>>)> done)
{
    const QString script = extractTimelineDataScript(compositionID);
    QPointer<preview::PreviewEngine> guard(&engine);
    engine.pageCalls().call(script, [guard, script, done = std::move(done)](const preview::PageCallResult &result) {
        if (!result.ok) {
            // The engine may be gone when the answer comes. Then only the log entry is skipped;
            // `done` is still called.
            if (guard)
                guard->appendJSLog(JSLogSeverity::debug, QStringLiteral("extractTimelineData"), script, result.error);
            done(std::nullopt);
            return;
        }
        done(timelineEntries(result.value));
    });
}

// As a child of the controller this object is deleted with it, which is why a plain reference to
// the controller is enough.
KeyframeLayerSync::KeyframeLayerSync(ProjectController &controller) : QObject(&controller), m_controller(controller) {}

void KeyframeLayerSync::rebuild()
{
    // Raised before any branch, so that a rebuild that ends with no layers or with the model's
    // also voids a page request still under way. If request 3 is open and this rebuild becomes 4,
    // the answer to 3 is dropped.
    const quint64 generation = ++m_generation;
    const ScenePtr scene = m_controller.project().selectedScene();
    if (!scene) {
        m_controller.setKeyframeLayers({});
        return;
    }
    if (!hasKeyframedElements(*scene)) {
        loadFromPage(generation);
        return;
    }
    m_controller.setKeyframeLayers(keyframeLayersFromModel(*scene, playheadTimeIn(m_controller.project(), *scene)));
}

void KeyframeLayerSync::loadFromPage(quint64 generation)
{
    const ScenePtr scene = m_controller.project().selectedScene();
    const std::optional<QString> compositionID = scene ? scene->compositionID() : std::nullopt;
    // Without a loaded page or a composition id there is no timeline to ask for, so the layers are
    // cleared at once. Otherwise the previous layers stay in place until the answer arrives.
    if (!m_controller.engine().isProjectLoaded() || !compositionID) {
        m_controller.setKeyframeLayers({});
        return;
    }
    // The id is remembered, not the scene, so that the answer can be compared with whatever scene
    // is selected by then.
    const QUuid sceneID = scene->id();
    QPointer<KeyframeLayerSync> self(this);
    // Counts the requests without an answer. It goes up before the call and down as the first step
    // of the answer, so answers that are then dropped are counted off as well.
    ++m_pending;
    extractTimelineData(m_controller.engine(), *compositionID,
                        [self, generation, sceneID](std::optional<QList<QVariantMap>> entries) {
                            if (!self)
                                return;
                            --self->m_pending;
                            // A newer rebuild owns the layers now, or this answer is of a
                            // scene that is no longer the selected one.
                            const ScenePtr selected = self->m_controller.project().selectedScene();
                            if (generation != self->m_generation || !selected || selected->id() != sceneID)
                                return;
                            QList<KeyframeLayer> layers;
                            // A failed or malformed answer is treated like an empty one and clears
                            // the layers. An entry that can't be converted is skipped without
                            // losing the others.
                            for (const QVariantMap &entry : entries.value_or(QList<QVariantMap>{})) {
                                if (std::optional<KeyframeLayer> layer = keyframeLayerFromPageEntry(entry))
                                    layers.append(*layer);
                            }
                            self->m_controller.setKeyframeLayers(layers);
                        });
}

// May be called again for the same controller: a sync object found among its direct children is
// reused, so there are never two of them competing for the layers, and the hook is simply set
// anew.
KeyframeLayerSync &installKeyframeLayers(ProjectController &controller)
{
    auto *sync = controller.findChild<KeyframeLayerSync *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sync)
        sync = new KeyframeLayerSync(controller);
    QPointer<KeyframeLayerSync> guard(sync);
    // The hook holds the object weakly, so a call that comes after its deletion does nothing.
    controller.hooks().rebuildKeyframeLayers = [guard] {
        if (guard)
            guard->rebuild();
    };
    return *sync;
}

} // namespace kinora::editing
