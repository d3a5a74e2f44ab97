/*
 * Writes the JavaScript with which the preview page rebuilds a scene's GSAP timeline, and short
 * scripts that seek timelines or write one object value. sceneTimelineScript opens a function and
 * adds kHeader, which finds the timeline and removes what the last build added. Then come blocks
 * for media time maps, page elements, objects, layout, callout and camera, and kTail closes the
 * function. The blocks share one scope and rely on the variables kHeader declares, such as tl,
 * pwo, el, obj and sp.
 */
#include "editing/TimelineScript.h"

#include "editing/LayoutScript.h"
#include "preview/PageText.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

using preview::jsNumber;
using preview::jsString;

namespace {

using Kind = SceneElement::Kind;
using Effect = SceneElement::EntranceEffect;

// These effects are tweened on the split words by appendWordBlock; the others live in the
// element's keyframes and get only their exit from appendKeyframeExit.
bool isWordEffectOf(Effect effect)
{
    return effect == Effect::fadeUpWords || effect == Effect::blurInWords;
}

// Sorted so that no tween between neighbours gets a negative duration. Keyframes at the same time
// keep their list order and become a tween of duration 0.
QList<Keyframe> sortedKeyframes(const AnimatedProperty &property)
{
    QList<Keyframe> keyframes = property.keyframes;
    std::stable_sort(keyframes.begin(), keyframes.end(), [](const Keyframe &a, const Keyframe &b) { return a.time < b.time; });
    return keyframes;
}

// The first keyframe with the greatest time, or null.
const Keyframe *latestKeyframe(const AnimatedProperty &property)
{
    const Keyframe *latest = nullptr;
    for (const Keyframe &keyframe : property.keyframes) {
        if (!latest || keyframe.time > latest->time)
            latest = &keyframe;
    }
    return latest;
}

QString blurRadiusText(double value)
{
    // CSS takes no negative blur. NaN passes through max and is caught with infinity by the next
    // test. A whole radius such as 12 is written "12"; the 1e15 limit keeps the conversion to
    // qint64 in range.
    const double radius = std::max(value, 0.0);
    if (!std::isfinite(radius))
        return QStringLiteral("0");
    if (radius == std::floor(radius) && radius < 1e15)
        return QString::number(qint64(radius));
    return jsNumber(radius);
}

bool startsHidden(const QList<VisibilityEvent> &events)
{
    // Compares with exactly 0, which is the time visibilityEvents gives its opening event.
    return std::any_of(events.cbegin(), events.cend(), [](const VisibilityEvent &e) { return e.time == 0 && !e.visible; });
}

// The ease of an exit: the entrance's ease with ".out" turned into ".in".
QString exitEase(const SceneElement::EntranceRecipe &recipe)
{
    QString ease = recipe.ease;
    // An ease without ".out", such as "none", stays as it is.
    ease.replace(QLatin1String(".out"), QLatin1String(".in"));
    return ease;
}

QString varList(const QList<QPair<QString, double>> &pairs)
{
    QStringList parts;
    for (const auto &[name, value] : pairs)
        parts << tweenVarText(name, value);
    return parts.join(QStringLiteral(", "));
}

// Where a word entrance ends and its exit begins: opacity 1 and the other variables 0, in the
// recipe's order.
QList<QPair<QString, double>> restState(const SceneElement::EntranceRecipe &recipe)
{
    QList<QPair<QString, double>> rest;
    for (const auto &[name, value] : recipe.startValues)
        rest.append({name, name == u"opacity" ? 1.0 : 0.0});
    return rest;
}

double visibleEnd(const SceneElement &element, double duration)
{
    return std::min(duration, element.endTime.value_or(duration));
}

// The number of words is known only on the page, so the recipe's times are written in as numbers
// and the script works out the total itself. Must follow appendSplitRevert, which undoes the old
// split and makes sure window.__pwSplits exists.
void appendWordBlock(QString &out, const SceneElement &element, Effect effect, double duration)
{
    const SceneElement::EntranceRecipe &recipe = SceneElement::recipe(effect);
    const double speed = effectiveEntranceSpeed(element);
    const double start = element.startTime.value_or(0);
    const double end = visibleEnd(element, duration);
    // An unset exit counts as on, but an element visible for less than 0.2 seconds gets none.
    const bool withExit = element.exitEnabled.value_or(true) && end - start >= 0.2;
    const QString from = varList(recipe.startValues);
    const QString to = varList(restState(recipe));
    const QString key = jsString(element.key);

    // Text being edited on the page is left whole, since splitting replaces the nodes under the
    // caret.
    out += QStringLiteral("  if (window.SplitText && !el.isContentEditable) {\n");
    out += QStringLiteral("    sp = SplitText.create(el, { type: 'words', reduceWhiteSpace: false });\n");
    out += QStringLiteral("    window.__pwSplits[") + key + QStringLiteral("] = sp;\n");
    out += QStringLiteral("    el.setAttribute('data-pw-split', 'words');\n");
    out += QStringLiteral("    if (sp.words.length) {\n");
    // wd is the time of one word, ws the delay between words and wa the time available, held at
    // 0.05 or more so that the scaling below stays positive.
    out += QStringLiteral("      var wd = ") + jsNumber(recipe.duration / speed) + QStringLiteral(", ws = ")
           + jsNumber(recipe.wordStagger / speed) + QStringLiteral(", wa = Math.max(0.05, ") + jsNumber(end)
           + QStringLiteral(" - ") + jsNumber(start) + QStringLiteral(");\n");
    // The last word starts after all the delays: five words of 0.6 with a delay of 0.1 take 1.0 in
    // total.
    out += QStringLiteral("      var we = wd + ws * (sp.words.length - 1);\n");
    // The exit runs at 0.8 of the entrance's length, so both need 1.8 times we. With we 2 and wa
    // 1.8 the factor is 0.5: the entrance takes 1 and the exit 0.8. Here we is scaled as well
    // because the exit's start uses it; without an exit nothing reads it again.
    if (withExit)
        out += QStringLiteral("      if (we * 1.8 > wa) { var wf = wa / (we * 1.8); wd *= wf; ws *= wf; we *= wf; }\n");
    else
        out += QStringLiteral("      if (we > wa) { var wf = wa / we; wd *= wf; ws *= wf; }\n");
    // GSAP reads the transform of a word that is not drawn (its scene hidden) by moving the word
    // to the document's root and back before its next element, which puts the space after a
    // word before it: the scene shows while the entrance reads the words.
    out += QStringLiteral("      var rd = root.style.display;\n      root.style.display = 'block';\n");
    out += QStringLiteral("      tl.fromTo(sp.words, { ") + from + QStringLiteral(" }, { ") + to
           + QStringLiteral(", duration: wd, ease: ") + jsString(recipe.ease) + QStringLiteral(", stagger: ws }, ")
           + jsNumber(start) + QStringLiteral(");\n");
    out += QStringLiteral("      root.style.display = rd;\n");
    if (withExit) {
        // The entrance backwards, last word first. It starts at end minus 0.8 of we, so the final
        // word is gone exactly at the visible end. Without immediateRender: false, building the
        // tween would at once put the words in their rest state and spoil the start of the
        // entrance.
        out += QStringLiteral("      tl.fromTo(sp.words, { ") + to + QStringLiteral(" }, { ") + from
               + QStringLiteral(", duration: wd * 0.8, ease: ") + jsString(exitEase(recipe))
               + QStringLiteral(", stagger: { each: ws * 0.8, from: 'end' }, immediateRender: false }, ")
               + jsNumber(end) + QStringLiteral(" - we * 0.8);\n");
    }
    out += QStringLiteral("    }\n");
    out += QStringLiteral("  }\n");
}

// Adds one tween for each variable of the recipe, from the value the element has reached back to
// the entrance's start value.
void appendKeyframeExit(QString &out, const SceneElement &element, Effect effect, double duration)
{
    const SceneElement::EntranceRecipe &recipe = SceneElement::recipe(effect);
    const double speed = effectiveEntranceSpeed(element);
    const double start = element.startTime.value_or(0);
    const double end = visibleEnd(element, duration);

    // Looks only at properties the recipe drives; a later keyframe on one of them also delays the
    // exit, so the two do not overlap.
    std::optional<double> lastEntrance;
    for (const auto &[name, value] : recipe.startValues) {
        if (!element.animation)
            break;
        for (const AnimatedProperty &property : element.animation->properties) {
            if (property.name != name)
                continue;
            for (const Keyframe &keyframe : property.keyframes)
                lastEntrance = std::max(lastEntrance.value_or(keyframe.time), keyframe.time);
        }
    }
    // With end 5, a recipe of 1 second and speed 2 the exit starts at 4.6; a last keyframe at 4.8
    // moves it to 4.8. Less than 0.1 seconds left means no exit.
    const double exitStart = std::max(lastEntrance.value_or(start), end - 0.8 * recipe.duration / speed);
    if (end - exitStart < 0.1)
        return;
    const QString ease = jsString(exitEase(recipe));
    for (const auto &[name, fromValue] : recipe.startValues) {
        // The rest value for a property the element does not animate. Otherwise the exit takes
        // over from its latest keyframe, which avoids a jump.
        double current = name == u"scale" || name == u"opacity" ? 1.0 : 0.0;
        if (const AnimatedProperty *property = element.animation ? element.animation->property(name) : nullptr) {
            const Keyframe *latest = latestKeyframe(*property);
            current = latest ? latest->value : property->defaultValue;
        }
        out += QStringLiteral("  tl.fromTo(el, { ") + tweenVarText(name, current) + QStringLiteral(" }, { ")
               + tweenVarText(name, fromValue) + QStringLiteral(", duration: ") + jsNumber(end - exitStart)
               + QStringLiteral(", ease: ") + ease + QStringLiteral(", immediateRender: false }, ") + jsNumber(exitStart)
               + QStringLiteral(");\n");
    }
}

// The element's previous word split, undone.
void appendSplitRevert(QString &out, const QString &key)
{
    // Also creates window.__pwSplits, which appendWordBlock writes to. A split whose words have
    // left the document is forgotten without a revert, since reverting would bring back the old
    // text. The catch keeps a failed revert from stopping the script.
    out += QStringLiteral("  sp = (window.__pwSplits = window.__pwSplits || {})[") + key + QStringLiteral("];\n");
    out += QStringLiteral("  if (sp) { try { if (sp.words && sp.words[0] && sp.words[0].isConnected) sp.revert(); } "
                          "catch (e) {} delete window.__pwSplits[")
           + key + QStringLiteral("]; el.removeAttribute('data-pw-split'); el.removeAttribute('aria-label'); }\n");
}

// An element without timing or animation: what an earlier build set on it directly (its
// visibility, a word split) is put back, so it shows as it is.
void appendPageElementReset(QString &out, const SceneElement &element)
{
    const QString key = jsString(element.key);
    // The key is escaped twice: jsString for the script text and CSS.escape for the selector.
    out += QStringLiteral("el = root.querySelector('#' + CSS.escape(") + key + QStringLiteral("));\n");
    out += QStringLiteral("if (el) {\n  el.style.visibility = '';\n");
    appendSplitRevert(out, key);
    out += QStringLiteral("}\n");
}

void appendPageElementBlock(QString &out, const SceneElement &element, double duration)
{
    const QString key = jsString(element.key);
    const QList<VisibilityEvent> events = visibilityEvents(element, duration);
    out += QStringLiteral("el = root.querySelector('#' + CSS.escape(") + key + QStringLiteral("));\n");
    out += QStringLiteral("if (el) {\n");
    for (const VisibilityEvent &event : events) {
        out += QStringLiteral("  tl.set(el, { visibility: '") + (event.visible ? QStringLiteral("visible") : QStringLiteral("hidden"))
               + QStringLiteral("', immediateRender: false }, ") + jsNumber(event.time) + QStringLiteral(");\n");
    }
    // The visibility sets above do not render while they are built, so the state at time 0 is also
    // written directly. An empty value clears what an earlier build left.
    out += QStringLiteral("  el.style.visibility = '")
           + (startsHidden(events) ? QStringLiteral("hidden") : QString()) + QStringLiteral("';\n");
    // Comes before any new split, so that appendWordBlock splits the plain text and not the old
    // word elements.
    appendSplitRevert(out, key);

    if (element.animation) {
        const QList<AnimatedProperty> &properties = element.animation->properties;
        // The first value of every property is set at 0 in one go. The tweens below hold back
        // their from-values, so this is what shows until the first keyframe is reached.
        QStringList initial;
        for (const AnimatedProperty &property : properties) {
            const QList<Keyframe> keyframes = sortedKeyframes(property);
            initial << tweenVarText(property.name, keyframes.isEmpty() ? property.defaultValue : keyframes.first().value);
        }
        if (!initial.isEmpty())
            out += QStringLiteral("  tl.set(el, { ") + initial.join(QStringLiteral(", ")) + QStringLiteral(" }, 0);\n");
        for (const AnimatedProperty &property : properties) {
            const QList<Keyframe> keyframes = sortedKeyframes(property);
            // Each neighbouring pair makes one tween with the later keyframe's ease: keyframes at
            // 0, 0.5 and 2 give a tween of 0.5 at 0 and one of 1.5 at 0.5.
            for (qsizetype i = 1; i < keyframes.size(); ++i) {
                const Keyframe &a = keyframes[i - 1];
                const Keyframe &b = keyframes[i];
                out += QStringLiteral("  tl.fromTo(el, { ") + tweenVarText(property.name, a.value) + QStringLiteral(" }, { ")
                       + tweenVarText(property.name, b.value) + QStringLiteral(", duration: ") + jsNumber(b.time - a.time)
                       + QStringLiteral(", ease: ") + jsString(b.ease) + QStringLiteral(", immediateRender: false }, ")
                       + jsNumber(a.time) + QStringLiteral(");\n");
            }
        }
    }

    if (element.entranceEffect) {
        // The word block decides about the exit itself, so exitEnabled is tested here only for the
        // other effects.
        if (isWordEffectOf(*element.entranceEffect))
            appendWordBlock(out, element, *element.entranceEffect, duration);
        else if (element.exitEnabled.value_or(true))
            appendKeyframeExit(out, element, *element.entranceEffect, duration);
    }
    out += QStringLiteral("}\n");
}

// `target` is a script expression; property values are written on it and tweened. A part
// ("position" of "position.x") that the object lacks is skipped instead of stopping the
// whole script.
void appendPropertyStatements(QString &out, const QString &target, const QString &field,
                              const AnimatedProperty &property, const QString &indent)
{
    const QList<Keyframe> keyframes = sortedKeyframes(property);
    const QString fieldText = jsString(field);
    // Written directly on the target rather than through the timeline, so the value holds before
    // the first tween.
    out += indent + target + QLatin1Char('[') + fieldText + QStringLiteral("] = ")
           + jsNumber(keyframes.isEmpty() ? property.defaultValue : keyframes.first().value) + QStringLiteral(";\n");
    for (qsizetype i = 1; i < keyframes.size(); ++i) {
        const Keyframe &a = keyframes[i - 1];
        const Keyframe &b = keyframes[i];
        out += indent + QStringLiteral("tl.fromTo(") + target + QStringLiteral(", { ") + fieldText + QStringLiteral(": ")
               + jsNumber(a.value) + QStringLiteral(" }, { ") + fieldText + QStringLiteral(": ") + jsNumber(b.value)
               + QStringLiteral(", duration: ") + jsNumber(b.time - a.time) + QStringLiteral(", ease: ") + jsString(b.ease)
               + QStringLiteral(", immediateRender: false }, ") + jsNumber(a.time) + QStringLiteral(");\n");
    }
}

void appendObjectBlock(QString &out, const SceneElement &element, double duration)
{
    const QList<VisibilityEvent> events = visibilityEvents(element, duration);
    out += QStringLiteral("obj = pwo[") + jsString(element.key) + QStringLiteral("];\n");
    out += QStringLiteral("if (obj) {\n");
    for (const VisibilityEvent &event : events) {
        out += QStringLiteral("  tl.set(obj, { visible: ") + (event.visible ? QStringLiteral("true") : QStringLiteral("false"))
               + QStringLiteral(", immediateRender: false }, ") + jsNumber(event.time) + QStringLiteral(");\n");
    }
    out += QStringLiteral("  obj.visible = ") + (startsHidden(events) ? QStringLiteral("false") : QStringLiteral("true"))
           + QStringLiteral(";\n");
    if (element.animation) {
        for (const AnimatedProperty &property : element.animation->properties) {
            // "position.x" becomes field "x" on obj["position"]. Only the first dot counts, and a
            // name with a dot at either end is used whole as a field of the object itself.
            const qsizetype dot = property.name.indexOf(QLatin1Char('.'));
            const QString prefix = dot > 0 ? property.name.left(dot) : QString();
            const QString field = dot > 0 ? property.name.mid(dot + 1) : QString();
            if (!prefix.isEmpty() && !field.isEmpty()) {
                const QString target = QStringLiteral("obj[") + jsString(prefix) + QLatin1Char(']');
                out += QStringLiteral("  if (") + target + QStringLiteral(") {\n");
                appendPropertyStatements(out, target, field, property, QStringLiteral("    "));
                out += QStringLiteral("  }\n");
            } else {
                appendPropertyStatements(out, QStringLiteral("obj"), property.name, property, QStringLiteral("  "));
            }
        }
    }
    out += QStringLiteral("}\n");
}

void appendCameraBlock(QString &out, const std::optional<AnimationProps> &animation)
{
    out += QStringLiteral("var cam = pwo['pw-camera'];\n");
    out += QStringLiteral("if (cam) {\n");
    // Starts from fixed values, so that a property no longer animated does not keep what an
    // earlier build gave it.
    out += QStringLiteral("  cam.distance = 1; cam.targetX = 0; cam.targetY = 0; cam.orbitX = 0; cam.orbitY = 0;\n");
    if (animation) {
        for (const AnimatedProperty &property : animation->properties)
            appendPropertyStatements(out, QStringLiteral("cam"), property.name, property, QStringLiteral("  "));
    }
    out += QStringLiteral("}\n");
}

// Finds the composition by comparing the attribute, so no id can change the selector; the
// previous build's tweens (whatever their targets) and those on the scene's elements and
// objects are reverted, last first, and removed.
const char *const kHeader = R"JS(    var root = null;
    var comps = document.querySelectorAll('[data-composition-id]');
    for (var c = 0; c < comps.length; c++) {
        if (comps[c].getAttribute('data-composition-id') === cid) { root = comps[c]; break; }
    }
    if (!root) return;
    var timelines = window.__timelines = window.__timelines || {};
    var tl = timelines[cid];
    if (!tl) { tl = gsap.timeline({ paused: true }); timelines[cid] = tl; }
    var sc = window.__plinkwaveScenes && window.__plinkwaveScenes[cid];
    var pwo = sc ? sc.objects : {};
    var renderFn = sc ? sc.render : null;
    var pwoValues = [];
    for (var k in pwo) { if (pwo[k]) pwoValues.push(pwo[k]); }
    // One end-cap target per timeline, so the next build recognises the cap and retires it.
    if (!tl.__pwCap) tl.__pwCap = {};
    var owned = tl.__pwOwned || [];
    var tweens = tl.getChildren(false, true, false);
    for (var i = tweens.length - 1; i >= 0; i--) {
        var drop = owned.indexOf(tweens[i]) >= 0;
        var targets = tweens[i].targets();
        for (var t = 0; t < targets.length && !drop; t++) {
            var tgt = targets[t];
            if (tgt instanceof Element || tgt === tl.__pwCap) { drop = true; break; }
            for (var b = 0; b < pwoValues.length; b++) {
                var v = pwoValues[b];
                if (tgt === v || tgt === v.position || tgt === v.rotation || tgt === v.scale) { drop = true; break; }
            }
        }
        if (drop) {
            try { tweens[i].revert(); } catch (e) {}
            tl.remove(tweens[i]);
        }
    }
    var kept = tl.getChildren(false, true, true);
    var el, obj, sp;
    )JS";

// Closes the function that sceneTimelineScript opened and reads tl, kept and renderFn from
// kHeader. The scene's duration replaces %1, so no other percent sign followed by a digit may
// stand in this text.
const char *const kTail = R"JS(
    if (renderFn) {
        tl.eventCallback('onUpdate', function() { renderFn(); });
    }
    // The end cap pads the timeline to the scene's duration even when the last tween ends early.
    tl.set(tl.__pwCap, {}, %1);
    // What this build added, for the next build to take away whatever its targets.
    tl.__pwOwned = tl.getChildren(false, true, true).filter(function(child) { return kept.indexOf(child) < 0; });
    tl.invalidate();
    // A forced render: seeking to the current time would not render, leaving the words at
    // their entrance's from-state until time next moves.
    tl.render(tl.totalTime(), false, true);
    if (renderFn) renderFn();
})())JS";

} // namespace

// Start 1 and end 4 in a scene of 5 seconds give hidden at 0, visible at 1 and hidden at 4. A
// start within 0.001 of 0, or an end within 0.001 of the scene's end, adds no event.
QList<VisibilityEvent> visibilityEvents(const SceneElement &element, double duration)
{
    QList<VisibilityEvent> events;
    if (element.startTime && *element.startTime > 0.001) {
        events.append({0, false});
        events.append({*element.startTime, true});
    }
    if (element.endTime && *element.endTime < duration - 0.001)
        events.append({*element.endTime, false});
    return events;
}

// An entrance effect alone does not count: such a text or logo gets the plain reset.
bool isTimedOrAnimated(const SceneElement &element)
{
    return element.animation || element.startTime || element.endTime;
}

// Blur is no CSS property of its own, so 12 is written as filter: 'blur(12px)'.
QString tweenVarText(const QString &name, double value)
{
    if (name == u"blur")
        return QStringLiteral("filter: 'blur(") + blurRadiusText(value) + QStringLiteral("px)'");
    return jsString(name) + QStringLiteral(": ") + jsNumber(value);
}

double effectiveEntranceSpeed(const SceneElement &element)
{
    // NaN is caught first because clamp would let it through. The limits turn 0.1 into 0.25 and 10
    // into 4, so callers can divide by the result.
    if (!element.entranceSpeed || std::isnan(*element.entranceSpeed))
        return 1.0;
    return std::clamp(*element.entranceSpeed, 0.25, 4.0);
}

QString calloutRestFragment()
{
    return QStringLiteral("var co = pwo['pw-callout'];\nif (co) {\n  co.engagement = 0;\n  co.trace = 0;\n  co.rise = 0;\n}\n");
}

std::optional<QString> sceneTimelineScript(const VideoScene &scene, const TimelineScriptContext &context)
{
    const std::optional<QString> cid = scene.compositionID();
    if (!cid)
        return std::nullopt;
    const double duration = scene.duration();
    const QList<SceneElement> &elements = scene.elements();

    QString out;
    out.reserve(8192);
    out += QStringLiteral("(function() {\n    var cid = ") + jsString(*cid) + QStringLiteral(";\n");
    out += QLatin1String(kHeader);
    // Sent for each media element on every build, with offset 0 and speed 1 when unset, so that
    // earlier values are replaced.
    for (const SceneElement &element : elements) {
        if (element.kind != Kind::media)
            continue;
        out += QStringLiteral("if (window.__setMediaTimeMap) window.__setMediaTimeMap(cid, ") + jsString(element.key)
               + QStringLiteral(", ") + jsNumber(element.sourceOffset.value_or(0)) + QStringLiteral(", ")
               + jsNumber(element.playbackSpeed.value_or(1)) + QStringLiteral(");");
    }
    out += QStringLiteral("\n    ");
    // Texts and logos are elements of the page, looked up under root; models and media, in the
    // next loop, are objects in pwo.
    for (const SceneElement &element : elements) {
        if (element.kind != Kind::text && element.kind != Kind::logo)
            continue;
        if (isTimedOrAnimated(element))
            appendPageElementBlock(out, element, duration);
        else
            appendPageElementReset(out, element);
    }
    out += QStringLiteral("\n    ");
    for (const SceneElement &element : elements) {
        if (element.kind != Kind::model3D && element.kind != Kind::media)
            continue;
        // An object without timing is still shown explicitly, because an earlier build may have
        // hidden it.
        if (isTimedOrAnimated(element))
            appendObjectBlock(out, element, duration);
        else
            out += QStringLiteral("obj = pwo[") + jsString(element.key) + QStringLiteral("];\nif (obj) { obj.visible = true; }\n");
    }
    out += elementLayoutScript(elements, duration, scene.camera(), context.output);
    // Without a fragment from the context the callout is set to rest, so nothing of an earlier one
    // stays on screen.
    out += context.calloutFragment ? context.calloutFragment(scene) : calloutRestFragment();
    out += QStringLiteral("\n    ");
    appendCameraBlock(out, scene.cameraAnimation());
    out += QString::fromLatin1(kTail).arg(jsNumber(duration));
    return out;
}

QString seekTimelineScript(const std::optional<QString> &compositionID, double time)
{
    // The false passed to seek leaves callbacks on, so onUpdate runs and the scene is drawn at the
    // new time. Without an id, every timeline on the page is moved.
    if (compositionID) {
        const QString id = jsString(*compositionID);
        return QStringLiteral("(function() {\n    var tls = window.__timelines;\n    if (tls && tls[") + id
               + QStringLiteral("]) {\n        tls[") + id + QStringLiteral("].seek(") + jsNumber(time)
               + QStringLiteral(", false);\n    }\n})()");
    }
    return QStringLiteral("(function() {\n    if (window.__timelines) {\n        var keys = Object.keys(window.__timelines);\n"
                          "        for (var i = 0; i < keys.length; i++) {\n            window.__timelines[keys[i]].seek(")
           + jsNumber(time) + QStringLiteral(", false);\n        }\n    }\n})()");
}

QString previewSceneObjectValueScript(const QString &objectKey, const QString &propertyPath, double value,
                                      const std::optional<QString> &compositionID)
{
    const qsizetype dot = propertyPath.indexOf(QLatin1Char('.'));
    // Split only when the dot has text on both sides. If the object lacks the named part, nothing
    // is written, but the scene is still rendered.
    const bool split = dot > 0 && dot < propertyPath.size() - 1;
    const QString key = jsString(objectKey);
    // The object's part, then the field written on it.
    const QString assignment = split ? QStringLiteral("var p=o[") + jsString(propertyPath.left(dot))
                                           + QStringLiteral("];if(p){p[") + jsString(propertyPath.mid(dot + 1))
                                           + QStringLiteral("]=") + jsNumber(value) + QStringLiteral(";}")
                                     : QStringLiteral("o[") + jsString(propertyPath) + QStringLiteral("]=")
                                           + jsNumber(value) + QLatin1Char(';');
    if (compositionID) {
        return QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[")
               + jsString(*compositionID) + QStringLiteral("];if(sc){var o=sc.objects[") + key
               + QStringLiteral("];if(o){") + assignment + QStringLiteral("sc.render();}}})()");
    }
    // Without a composition id, the first scene that holds the key is used and the search stops
    // there.
    return QStringLiteral("(function(){var o;var r;for(var c in window.__plinkwaveScenes||{}){var s=window.__plinkwaveScenes[c];"
                          "if(s.objects[")
           + key + QStringLiteral("]){o=s.objects[") + key + QStringLiteral("];r=s.render;break;}}if(o){") + assignment
           + QStringLiteral("if(r)r();}})()");
}

} // namespace kinora::editing
