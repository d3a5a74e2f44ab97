// The scene timeline script as text: which scenes get one, media time maps, visibility
// events, tween variables, the element and object blocks, word entrances and exits, the
// camera block, the seek and live-value scripts, and that every key, ease and property name
// reaches the script as an escaped string literal.
#include "editing/TimelineScript.h"

#include "model/ElementHelpers.h"
#include "model/Project.h"

#include <QTest>
#include "support/TestMain.h"
#include <QUuid>

#include <limits>

using namespace kinora;
using namespace kinora::editing;

namespace {

// The id is new on each call, so no test may compare keyframes by id. The ease belongs to the
// segment that ends at this keyframe: the ease given to the earliest key of a property does not
// show up in the script.
Keyframe timelineKey(double time, double value, const QString &ease = QStringLiteral("power2.out"))
{
    return Keyframe{QUuid::createUuid(), time, value, ease};
}

// Without keyframes the script writes `value` itself. With keyframes the value of the earliest one
// is written instead: in pageElementBlock opacity has value 1 but starts at 0.0, the value of its
// key at 1.0 s.
AnimatedProperty timelineAnimated(const QString &name, double value, QList<Keyframe> keyframes = {})
{
    return AnimatedProperty{QUuid::createUuid(), name, value, std::move(keyframes)};
}

// Timing, effect and animation stay at their defaults, so a test sets just the fields whose output
// it checks. The kind decides whether the script addresses the element as a page node (`el`) or as
// a scene object (`obj`).
SceneElement element(SceneElement::Kind kind, const QString &key)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.key = key;
    return e;
}

// Many expected numbers rest on the default length of 5 s, such as exits that start at 4.6 and
// ends that count as the scene's end. Changing this default means working those literals out
// again.
ScenePtr timelineScene(const QList<SceneElement> &elements, double duration = 5.0, const QString &cid = QStringLiteral("scene-0"))
{
    ScenePtr s = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), duration);
    s->setCompositionID(cid);
    s->setElements(elements);
    return s;
}

// A missing script becomes an empty string here, in which a check that some text is absent also
// holds. A test about whether there is a script at all has to ask sceneTimelineScript itself, as
// noCompositionNoScript does.
QString scriptOf(const ScenePtr &s, const TimelineScriptContext &context = {})
{
    const std::optional<QString> script = sceneTimelineScript(*s, context);
    return script.value_or(QString());
}

// The lines of `script` from the line `first` to the next line that is exactly `last`. The
// first block of a group continues the script's indented line, so its first line may carry
// four spaces in front.
QStringList blockLines(const QString &script, const QString &first, const QString &last = QStringLiteral("}"))
{
    QStringList lines = script.split(QLatin1Char('\n'));
    // Whole lines are compared, so `first` must be the complete line and not a part of it. If it
    // is found neither plain nor indented, the empty list that comes back fails the comparison
    // with the expected block.
    qsizetype start = lines.indexOf(first);
    if (start < 0) {
        start = lines.indexOf(QStringLiteral("    ") + first);
        if (start < 0)
            return {};
        // The four spaces are dropped so that the expected lists read the same whether or not the
        // block comes first in its group.
        lines[start] = first;
    }
    // The match is exact, so an indented brace such as the "  }" that closes a part of an object
    // does not end the block; only a brace at the start of its line does.
    const qsizetype end = lines.indexOf(last, start);
    // The closing line is included, hence the + 1: a start of 10 and an end of 14 give five lines.
    // Without a closing line the length -1 makes mid() return everything from the start on.
    return lines.mid(start, end < 0 ? -1 : end - start + 1);
}

} // namespace

// The slots build scenes in the model, generate the script and compare its text; no JavaScript is
// run. Spacing, line order and number format are therefore part of what is checked. Qt Test runs a
// slot once for each row of the slot with the same name and the suffix _data.
class TimelineScriptTest : public QObject
{
    Q_OBJECT
private slots:
    void noCompositionNoScript()
    {
        // timelineScene always sets a composition id, so the id has to be cleared afterwards. The
        // result must be no value at all rather than an empty script.
        ScenePtr s = timelineScene({element(SceneElement::Kind::text, QStringLiteral("t"))});
        s->setCompositionID(std::nullopt);
        QVERIFY(!sceneTimelineScript(*s, {}));
    }

    // A scene with nothing animated still gets a script, so tweens of an earlier build go.
    void staticSceneStillReplacesItsTimeline()
    {
        ScenePtr s = timelineScene({element(SceneElement::Kind::text, QStringLiteral("t"))}, 3.0);
        const QString script = scriptOf(s);
        QVERIFY(script.startsWith(QStringLiteral("(function() {\n    var cid = \"scene-0\";\n")));
        QVERIFY(script.endsWith(QStringLiteral("})()")));
        QVERIFY(script.contains(QStringLiteral("tl.remove(tweens[i]);")));
        // A GSAP timeline is as long as its last child reaches. The empty set at 3.0 makes it last
        // the whole scene even though nothing else is on it.
        QVERIFY(script.contains(QStringLiteral("    tl.set(tl.__pwCap, {}, 3.0);\n")));
        QVERIFY(script.contains(QStringLiteral("  cam.distance = 1; cam.targetX = 0; cam.targetY = 0; cam.orbitX = 0; cam.orbitY = 0;\n")));
        // The context names no callout provider, so the rest fragment has to stand in its place.
        QVERIFY(script.contains(calloutRestFragment()));
        QVERIFY(!script.contains(QStringLiteral("tl.set(el")));
        QVERIFY(!script.contains(QStringLiteral("__setMediaTimeMap(")));
    }

    void calloutFragmentComesFromItsProvider()
    {
        ScenePtr s = timelineScene({});
        TimelineScriptContext context;
        // The provider receives the scene being scripted. QString::arg prints the duration as 5,
        // whereas numbers the generator writes itself keep a decimal, as in 5.0.
        context.calloutFragment = [](const VideoScene &v) { return QStringLiteral("/* callouts of %1 */\n").arg(v.duration()); };
        const QString script = scriptOf(s, context);
        QVERIFY(script.contains(QStringLiteral("/* callouts of 5 */\n")));
        // A provider's text takes the place of the default callout text and is not added to it.
        QVERIFY(!script.contains(QStringLiteral("co.engagement = 0")));
        // After the layout fragment and before the camera.
        QVERIFY(script.indexOf(QStringLiteral("/* callouts")) < script.indexOf(QStringLiteral("var cam = ")));
    }

    void everyMediaElementGetsATimeMap()
    {
        SceneElement plain = element(SceneElement::Kind::media, QStringLiteral("pw-media-A"));
        SceneElement retimed = element(SceneElement::Kind::media, QStringLiteral("pw-media-'B"));
        retimed.sourceOffset = 1.5;
        retimed.playbackSpeed = 2;
        const QString script = scriptOf(timelineScene({plain, element(SceneElement::Kind::text, QStringLiteral("t")), retimed}));
        // Untouched media still gets a map, with offset 0.0 and speed 1.0, and the text element
        // between the two gets none. The calls follow each other without a line break, in element
        // order, so the expected text is one line with one indent. Each call first checks that the
        // page has the function.
        QVERIFY(script.contains(QStringLiteral("    if (window.__setMediaTimeMap) window.__setMediaTimeMap(cid, \"pw-media-A\", 0.0, 1.0);"
                                               "if (window.__setMediaTimeMap) window.__setMediaTimeMap(cid, \"pw-media-\\'B\", 1.5, 2.0);\n")));
    }

    void visibility_data()
    {
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        QTest::addColumn<QList<VisibilityEvent>>("events");
        using V = QList<VisibilityEvent>;
        QTest::newRow("whole scene") << std::optional<double>() << std::optional<double>() << V{};
        // A start of 0.001 s counts as the start of the scene, so no hide at 0 is written for it.
        QTest::newRow("start within a millisecond") << std::optional<double>(0.001) << std::optional<double>() << V{};
        // A late start needs two events: hidden from 0 and then shown at 0.5. An end alone needs
        // one, because the element is visible until then.
        QTest::newRow("start") << std::optional<double>(0.5) << std::optional<double>() << V{{0, false}, {0.5, true}};
        // 4.9995 is half a millisecond short of the 5 s that visibility() passes as the duration,
        // so the element simply lasts to the end and is not hidden.
        QTest::newRow("end at the scene end") << std::optional<double>() << std::optional<double>(4.9995) << V{};
        QTest::newRow("end") << std::optional<double>() << std::optional<double>(4.0) << V{{4.0, false}};
        // The events come in the fixed order hide, show, hide and are not sorted by time, so the
        // end at 1.0 is listed after the start at 2.0.
        QTest::newRow("end before start") << std::optional<double>(2.0) << std::optional<double>(1.0)
                                          << V{{0, false}, {2.0, true}, {1.0, false}};
        QTest::newRow("start equals end") << std::optional<double>(2.0) << std::optional<double>(2.0)
                                          << V{{0, false}, {2.0, true}, {2.0, false}};
    }

    void visibility()
    {
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        QFETCH(QList<VisibilityEvent>, events);
        SceneElement e = element(SceneElement::Kind::text, QStringLiteral("t"));
        e.startTime = start;
        e.endTime = end;
        QCOMPARE(visibilityEvents(e, 5.0), events);
    }

    // Ordinary properties become a quoted name and a number that shows a decimal or an exponent.
    // "blur" is the exception: it turns into a CSS filter in pixels, where a whole number is
    // written without the decimal.
    void tweenVariables_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("opacity") << "opacity" << 0.5 << "\"opacity\": 0.5";
        QTest::newRow("whole") << "y" << -30.0 << "\"y\": -30.0";
        QTest::newRow("tiny") << "y" << 0.00001 << "\"y\": 1e-05";
        QTest::newRow("quoted name") << "it's\"x\\" << 1.0 << "\"it\\'s\\\"x\\\\\": 1.0";
        QTest::newRow("blur") << "blur" << 20.0 << "filter: 'blur(20px)'";
        QTest::newRow("blur fraction") << "blur" << 12.5 << "filter: 'blur(12.5px)'";
        // A blur below zero, like one that is NaN or infinite, falls back to 0px. A large finite
        // one is kept, as the 1e16 row shows.
        QTest::newRow("negative blur") << "blur" << -3.0 << "filter: 'blur(0px)'";
        QTest::newRow("blur NaN") << "blur" << nan << "filter: 'blur(0px)'";
        QTest::newRow("blur infinite") << "blur" << std::numeric_limits<double>::infinity() << "filter: 'blur(0px)'";
        QTest::newRow("blur huge") << "blur" << 1e16 << "filter: 'blur(1e+16px)'";
    }

    void tweenVariables()
    {
        QFETCH(QString, name);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(tweenVarText(name, value), text);
    }

    void pageElementBlock()
    {
        SceneElement title = element(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        title.startTime = 1.0;
        title.endTime = 4.0;
        // With the exit left on, fadeIn would add exit tweens at the end of the block; switching
        // it off leaves just the stored keyframes.
        title.exitEnabled = false;
        title.entranceEffect = SceneElement::EntranceEffect::fadeIn;
        // Keyframes stored out of order play sorted; each segment eases by its later keyframe.
        title.animation = AnimationProps{{timelineAnimated(QStringLiteral("opacity"), 1, {timelineKey(1.5, 1, QStringLiteral("power3.in")), timelineKey(1.0, 0)}),
                                          timelineAnimated(QStringLiteral("x"), 12)}};
        const QStringList lines = blockLines(scriptOf(timelineScene({title})),
                                             QStringLiteral("el = root.querySelector('#' + CSS.escape(\"pw-text-1\"));"));
        // The order matters: visibility events, the inline visibility at time 0, the undoing of an
        // earlier word split, the starting values, then the tweens. The start at 1.0 makes the
        // inline value hidden. The keys at 1.0 and 1.5 give a tween of 0.5 s placed at 1.0. In
        // GSAP, immediateRender: false stops a tween from showing its from-values before its time
        // comes.
        const QStringList expected{
            QStringLiteral("el = root.querySelector('#' + CSS.escape(\"pw-text-1\"));"),
            QStringLiteral("if (el) {"),
            QStringLiteral("  tl.set(el, { visibility: 'hidden', immediateRender: false }, 0.0);"),
            QStringLiteral("  tl.set(el, { visibility: 'visible', immediateRender: false }, 1.0);"),
            QStringLiteral("  tl.set(el, { visibility: 'hidden', immediateRender: false }, 4.0);"),
            QStringLiteral("  el.style.visibility = 'hidden';"),
            QStringLiteral("  sp = (window.__pwSplits = window.__pwSplits || {})[\"pw-text-1\"];"),
            QStringLiteral("  if (sp) { try { if (sp.words && sp.words[0] && sp.words[0].isConnected) sp.revert(); } catch (e) {} "
                           "delete window.__pwSplits[\"pw-text-1\"]; el.removeAttribute('data-pw-split'); el.removeAttribute('aria-label'); }"),
            QStringLiteral("  tl.set(el, { \"opacity\": 0.0, \"x\": 12.0 }, 0);"),
            QStringLiteral("  tl.fromTo(el, { \"opacity\": 0.0 }, { \"opacity\": 1.0, duration: 0.5, ease: \"power3.in\", immediateRender: false }, 1.0);"),
            QStringLiteral("}"),
        };
        QCOMPARE(lines, expected);
    }

    // An element without timing is only put back to what it is without a timeline: an
    // earlier build may have hidden it or split its words.
    void elementWithoutTimingIsOnlyReset()
    {
        // The three kinds cover three cases: a page element without timing, one with a start, and
        // a 3D object, which is reset through its visible flag and not through a style.
        SceneElement a = element(SceneElement::Kind::text, QStringLiteral("still"));
        SceneElement b = element(SceneElement::Kind::logo, QStringLiteral("late"));
        b.startTime = 2;
        SceneElement c = element(SceneElement::Kind::model3D, QStringLiteral("m"));
        const QString script = scriptOf(timelineScene({a, b, c}));
        QCOMPARE(blockLines(script, QStringLiteral("el = root.querySelector('#' + CSS.escape(\"still\"));")),
                 (QStringList{QStringLiteral("el = root.querySelector('#' + CSS.escape(\"still\"));"), QStringLiteral("if (el) {"),
                              QStringLiteral("  el.style.visibility = '';"),
                              QStringLiteral("  sp = (window.__pwSplits = window.__pwSplits || {})[\"still\"];"),
                              QStringLiteral("  if (sp) { try { if (sp.words && sp.words[0] && sp.words[0].isConnected) sp.revert(); } "
                                             "catch (e) {} delete window.__pwSplits[\"still\"]; el.removeAttribute('data-pw-split'); el.removeAttribute('aria-label'); }"),
                              QStringLiteral("}")}));
        QVERIFY(script.contains(QStringLiteral("obj = pwo[\"m\"];\nif (obj) { obj.visible = true; }\n")));
        QVERIFY(script.contains(QStringLiteral("  tl.set(el, { visibility: 'visible', immediateRender: false }, 2.0);\n")));
        // Visible from the start: the inline visibility is cleared.
        SceneElement early = element(SceneElement::Kind::text, QStringLiteral("early"));
        // An end without a start writes the hide at 2.0, but the element is visible at time 0, so
        // the inline style must be empty and not hidden.
        early.endTime = 2;
        QVERIFY(scriptOf(timelineScene({early})).contains(QStringLiteral("  tl.set(el, { visibility: 'hidden', immediateRender: false }, 2.0);\n"
                                                             "  el.style.visibility = '';\n")));
    }

    // The keyframes `makeEntranceKeyframes` writes for fadeIn at speed 2 from 1.0 s in a 5 s
    // scene, and the exit the script derives: 0.8 of the entrance, ending at the scene's end.
    void keyframeEffectExit()
    {
        SceneElement title = element(SceneElement::Kind::text, QStringLiteral("t"));
        title.startTime = 1.0;
        title.entranceEffect = SceneElement::EntranceEffect::fadeIn;
        title.entranceSpeed = 2;
        // At speed 2 the entrance takes 0.5 s and ends at 1.5. The exit takes 0.8 of that, 0.4 s,
        // so it starts at 5.0 - 0.4 = 4.6.
        title.animation = makeEntranceKeyframes(SceneElement::EntranceEffect::fadeIn, 1.0, 5.0, 2, AnimationProps{});
        const QString script = scriptOf(timelineScene({title}));
        QVERIFY(script.contains(QStringLiteral("  tl.fromTo(el, { \"opacity\": 0.0 }, { \"opacity\": 1.0, duration: 0.5, ease: \"power2.out\", immediateRender: false }, 1.0);\n")));
        // The duration is worked out as 5.0 - 4.6 and written at full double precision, hence the
        // long fraction. Each property leaves by the way it came in: opacity falls back to 0 and y
        // moves from 0 to 30.
        QVERIFY(script.contains(QStringLiteral("  tl.fromTo(el, { \"opacity\": 1.0 }, { \"opacity\": 0.0, duration: 0.40000000000000036, ease: \"power2.in\", immediateRender: false }, 4.6);\n"
                                               "  tl.fromTo(el, { \"y\": 0.0 }, { \"y\": 30.0, duration: 0.40000000000000036, ease: \"power2.in\", immediateRender: false }, 4.6);\n")));

        // An entrance ending late leaves a shorter exit right after it, and none below 0.1 s.
        title.endTime = 1.8;
        // A full exit of 0.4 s would have to start at 1.4, while the entrance still runs until
        // 1.5. It starts at 1.5 instead and keeps the 0.3 s up to 1.8.
        title.animation = makeEntranceKeyframes(SceneElement::EntranceEffect::fadeIn, 1.0, 1.8, 2, AnimationProps{});
        QVERIFY(scriptOf(timelineScene({title})).contains(QStringLiteral("duration: 0.30000000000000004, ease: \"power2.in\", immediateRender: false }, 1.5);")));
        // After the entrance ends at 1.5 only 0.05 s are left, which is under the 0.1 s minimum,
        // so no exit is written. The power2.in ease serves as the mark of an exit, since the
        // entrance uses power2.out.
        title.endTime = 1.55;
        QVERIFY(!scriptOf(timelineScene({title})).contains(QStringLiteral("\"power2.in\"")));
        // No exit when it is switched off; an element without the property exits from 1.
        title.endTime.reset();
        title.exitEnabled = false;
        QVERIFY(!scriptOf(timelineScene({title})).contains(QStringLiteral("\"power2.in\"")));
        title.exitEnabled.reset();
        // Even with no keyframes stored, the exit starts at 4.6 again, so its length follows from
        // the effect and its speed and not from the animation.
        title.animation = AnimationProps{};
        QVERIFY(scriptOf(timelineScene({title})).contains(QStringLiteral("  tl.fromTo(el, { \"opacity\": 1.0 }, { \"opacity\": 0.0, duration: 0.40000000000000036, ease: \"power2.in\", immediateRender: false }, 4.6);\n")));
    }

    void wordEntranceAndExit_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("timing");
        QTest::addColumn<bool>("exit");
        // At speed 1 a word takes 0.8 s and the words follow each other by 0.15 s, as the last row
        // shows. Both are divided by the clamped speed: 0.8 / 4 = 0.2 and 0.15 / 4 = 0.0375 here,
        // 0.8 / 0.25 = 3.2 and 0.15 / 0.25 = 0.6 in the next row.
        QTest::newRow("fast, clamped to 4") << 10.0 << 5.0 << "      var wd = 0.2, ws = 0.0375, wa = Math.max(0.05, 5.0 - 1.0);" << true;
        QTest::newRow("slow, clamped to 0.25") << 0.1 << 5.0 << "      var wd = 3.2, ws = 0.6, wa = Math.max(0.05, 5.0 - 1.0);" << true;
        // The element is on screen for just 0.15 s, from 1.0 to 1.15, so the entrance is written
        // alone.
        QTest::newRow("too short for an exit") << 1.0 << 1.15 << "      var wd = 0.8, ws = 0.15, wa = Math.max(0.05, 1.15 - 1.0);" << false;
    }

    void wordEntranceAndExit()
    {
        QFETCH(double, speed);
        QFETCH(double, end);
        QFETCH(QString, timing);
        QFETCH(bool, exit);
        SceneElement title = element(SceneElement::Kind::text, QStringLiteral("w"));
        title.startTime = 1.0;
        title.endTime = end;
        title.entranceEffect = SceneElement::EntranceEffect::fadeUpWords;
        title.entranceSpeed = speed;
        const QString script = scriptOf(timelineScene({title}));
        QVERIFY2(script.contains(timing + QLatin1Char('\n')), qPrintable(script));
        // The split is stored under the element's key because the reset at the head of the next
        // build looks it up there to revert it.
        QVERIFY(script.contains(QStringLiteral("    window.__pwSplits[\"w\"] = sp;\n")));
        // This tween has no immediateRender: false, so GSAP applies the from-values at once and
        // the words are already transparent before their entrance. The exit tween does carry it;
        // otherwise its from-values would show the words too early.
        QVERIFY(script.contains(QStringLiteral("      tl.fromTo(sp.words, { \"y\": 40.0, \"opacity\": 0.0 }, { \"y\": 0.0, \"opacity\": 1.0, "
                                               "duration: wd, ease: \"power2.out\", stagger: ws }, 1.0);\n")));
        // The start of the exit is left as an expression for the page to work out, counted back
        // from the element's end. The words leave last one first, at 0.8 of the entrance's
        // duration and spacing.
        const QString exitLine = QStringLiteral("      tl.fromTo(sp.words, { \"y\": 0.0, \"opacity\": 1.0 }, { \"y\": 40.0, \"opacity\": 0.0, "
                                                "duration: wd * 0.8, ease: \"power2.in\", stagger: { each: ws * 0.8, from: 'end' }, "
                                                "immediateRender: false }, %1 - we * 0.8);\n")
                                     .arg(exit ? QStringLiteral("5.0") : QStringLiteral("1.15"));
        QCOMPARE(script.contains(exitLine), exit);
        // When entrance and exit both play, they take 1 + 0.8 = 1.8 times `we`, and that sum is
        // held against the available time `wa`. Without an exit `we` alone is, and word duration
        // and spacing shrink by the same factor `wa / we`. Exactly one of the two checks may be in
        // the script.
        QCOMPARE(script.contains(QStringLiteral("if (we * 1.8 > wa)")), exit);
        QCOMPARE(script.contains(QStringLiteral("      if (we > wa) { var wf = wa / we; wd *= wf; ws *= wf; }\n")), !exit);
    }

    void blurWordsUseAFilter()
    {
        SceneElement title = element(SceneElement::Kind::text, QStringLiteral("w"));
        title.entranceEffect = SceneElement::EntranceEffect::blurInWords;
        title.animation = AnimationProps{};
        const QString script = scriptOf(timelineScene({title}));
        // Blur has to be tweened as a filter string on both sides, next to the plain properties
        // opacity and y. No start time is set here, and this effect eases with power3.out where
        // fadeUpWords uses power2.out.
        QVERIFY(script.contains(QStringLiteral("{ filter: 'blur(12px)', \"opacity\": 0.0, \"y\": 12.0 }, { filter: 'blur(0px)', \"opacity\": 1.0, \"y\": 0.0, duration: wd, ease: \"power3.out\"")));
    }

    void objectBlock()
    {
        SceneElement phone = element(SceneElement::Kind::model3D, QStringLiteral("pw-model-1"));
        phone.startTime = 0.5;
        // The three names cover the ways to reach a value: "position.x" is a field of a part,
        // "opacity" sits on the object itself, and "weird." has nothing after its dot, so it stays
        // one plain name.
        phone.animation = AnimationProps{{timelineAnimated(QStringLiteral("position.x"), 0.1, {timelineKey(2, 0.3, QStringLiteral("sine.inOut")), timelineKey(0, 0.1)}),
                                          timelineAnimated(QStringLiteral("opacity"), 0.7),
                                          timelineAnimated(QStringLiteral("weird."), 2)}};
        const QStringList lines = blockLines(scriptOf(timelineScene({phone})), QStringLiteral("obj = pwo[\"pw-model-1\"];"));
        // Objects get a boolean visible flag in place of CSS visibility, and their starting values
        // are assigned directly and not through tl.set. A part is touched only inside its own
        // check, so an object without it is skipped at that point. The keys at 2 and 0 play
        // sorted, as one tween of 2.0 s from 0.0.
        const QStringList expected{
            QStringLiteral("obj = pwo[\"pw-model-1\"];"),
            QStringLiteral("if (obj) {"),
            QStringLiteral("  tl.set(obj, { visible: false, immediateRender: false }, 0.0);"),
            QStringLiteral("  tl.set(obj, { visible: true, immediateRender: false }, 0.5);"),
            QStringLiteral("  obj.visible = false;"),
            QStringLiteral("  if (obj[\"position\"]) {"),
            QStringLiteral("    obj[\"position\"][\"x\"] = 0.1;"),
            QStringLiteral("    tl.fromTo(obj[\"position\"], { \"x\": 0.1 }, { \"x\": 0.3, duration: 2.0, ease: \"sine.inOut\", immediateRender: false }, 0.0);"),
            QStringLiteral("  }"),
            QStringLiteral("  obj[\"opacity\"] = 0.7;"),
            QStringLiteral("  obj[\"weird.\"] = 2.0;"),
            QStringLiteral("}"),
        };
        QCOMPARE(lines, expected);
    }

    void cameraBlock()
    {
        ScenePtr s = timelineScene({});
        s->setCameraAnimation(AnimationProps{{timelineAnimated(QStringLiteral("distance"), 1, {timelineKey(0, 1, QStringLiteral("none")), timelineKey(2, 0.5, QStringLiteral("pwMinJerk"))}),
                                              timelineAnimated(QStringLiteral("orbitY"), 0.05)}});
        const QStringList lines = blockLines(scriptOf(s), QStringLiteral("var cam = pwo['pw-camera'];"));
        // All five camera fields are put back to rest before the animated ones are written, so a
        // value from an earlier build does not stay behind. The ease "none" of the key at 0 does
        // not appear, while orbitY has no keyframes and is just assigned.
        const QStringList expected{
            QStringLiteral("var cam = pwo['pw-camera'];"),
            QStringLiteral("if (cam) {"),
            QStringLiteral("  cam.distance = 1; cam.targetX = 0; cam.targetY = 0; cam.orbitX = 0; cam.orbitY = 0;"),
            QStringLiteral("  cam[\"distance\"] = 1.0;"),
            QStringLiteral("  tl.fromTo(cam, { \"distance\": 1.0 }, { \"distance\": 0.5, duration: 2.0, ease: \"pwMinJerk\", immediateRender: false }, 0.0);"),
            QStringLiteral("  cam[\"orbitY\"] = 0.05;"),
            QStringLiteral("}"),
        };
        QCOMPARE(lines, expected);
    }

    // Keys, eases, property names and ids that hold quotes, backslashes, line breaks or
    // "</script>" stay inside their string literals.
    void hostileNamesStayInsideStrings()
    {
        // One string gathers what could end a literal or a script block: both kinds of quote, a
        // backslash, a line break, a closing script tag and the opening of an HTML comment. It is
        // used as key, property name, ease and composition id alike.
        const QString hostile = QStringLiteral("x'); alert(\"1\\\n</script><!--");
        SceneElement text = element(SceneElement::Kind::text, hostile);
        text.animation = AnimationProps{{timelineAnimated(hostile, 1, {timelineKey(0, 0, hostile), timelineKey(1, 1, hostile)})}};
        text.entranceEffect = SceneElement::EntranceEffect::fadeUpWords;
        SceneElement media = element(SceneElement::Kind::media, hostile);
        media.animation = AnimationProps{{timelineAnimated(hostile + QStringLiteral(".y"), 1, {timelineKey(0, 0, hostile), timelineKey(1, 1, hostile)})}};
        ScenePtr s = timelineScene({text, media}, 5.0, hostile);
        s->setCameraAnimation(AnimationProps{{timelineAnimated(hostile, 1, {timelineKey(0, 0, hostile), timelineKey(1, 1, hostile)})}});
        const QString script = scriptOf(s);
        QVERIFY(!script.contains(QStringLiteral("</script")));
        QVERIFY(!script.contains(QStringLiteral("<!--")));
        QVERIFY(!script.contains(QStringLiteral("x');")));
        QVERIFY(!script.contains(QStringLiteral("alert(\"")));
        // Besides the usual escapes, the slash of the closing tag and the exclamation mark are
        // escaped too, because an HTML parser looks for those sequences even inside a JavaScript
        // string.
        const QString literal = QStringLiteral("\"x\\'); alert(\\\"1\\\\\\n<\\/script><\\u0021--\"");
        // Counting the complete literal, with its outer quotes, shows that the names do reach the
        // script whole; the checks above would also hold if they had been left out.
        QVERIFY2(script.count(literal) >= 10, qPrintable(script));
    }

    void seekScripts()
    {
        // With an id just that timeline is moved, and nothing happens if the page has not
        // registered it. The false argument tells GSAP not to suppress callbacks during the jump.
        QCOMPARE(seekTimelineScript(QStringLiteral("scene-'1"), 2.5),
                 QStringLiteral("(function() {\n    var tls = window.__timelines;\n    if (tls && tls[\"scene-\\'1\"]) {\n"
                                "        tls[\"scene-\\'1\"].seek(2.5, false);\n    }\n})()"));
        // Without an id every registered timeline is moved to the same time. The whole number 3 is
        // written as 3.0.
        QCOMPARE(seekTimelineScript(std::nullopt, 3),
                 QStringLiteral("(function() {\n    if (window.__timelines) {\n        var keys = Object.keys(window.__timelines);\n"
                                "        for (var i = 0; i < keys.length; i++) {\n            window.__timelines[keys[i]].seek(3.0, false);\n"
                                "        }\n    }\n})()"));
    }

    void liveObjectValues_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("assignment");
        // A path is split only when there is text on both sides of the dot; a leading or trailing
        // dot leaves it one name. The part is checked before the write, so a missing one leaves
        // the object unchanged.
        QTest::newRow("field of a part") << "position.x" << "var p=o[\"position\"];if(p){p[\"x\"]=0.25;}";
        QTest::newRow("plain") << "zoom" << "o[\"zoom\"]=0.25;";
        QTest::newRow("leading dot") << ".x" << "o[\".x\"]=0.25;";
        QTest::newRow("trailing dot") << "x." << "o[\"x.\"]=0.25;";
        QTest::newRow("quoted") << "a'b" << "o[\"a\\'b\"]=0.25;";
    }

    void liveObjectValues()
    {
        QFETCH(QString, path);
        QFETCH(QString, assignment);
        // With a composition id the object is looked up in that scene alone, and the scene is
        // rendered right after the assignment so that the new value shows.
        QCOMPARE(previewSceneObjectValueScript(QStringLiteral("pw-callout"), path, 0.25, QStringLiteral("scene-0")),
                 QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[\"scene-0\"];"
                                "if(sc){var o=sc.objects[\"pw-callout\"];if(o){")
                     + assignment + QStringLiteral("sc.render();}}})()"));
        // Without an id the page's scenes are searched in turn, and the first one that holds the
        // key is used. The assignment is the same text in both forms, so each row checks it twice.
        QCOMPARE(previewSceneObjectValueScript(QStringLiteral("k'"), path, 0.25, std::nullopt),
                 QStringLiteral("(function(){var o;var r;for(var c in window.__plinkwaveScenes||{}){var s=window.__plinkwaveScenes[c];"
                                "if(s.objects[\"k\\'\"]){o=s.objects[\"k\\'\"];r=s.render;break;}}if(o){")
                     + assignment + QStringLiteral("if(r)r();}})()"));
    }
};

KINORA_TEST_GUILESS_MAIN(TimelineScriptTest)
#include "tst_timeline_script.moc"
