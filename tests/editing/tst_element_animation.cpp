// Entrance, exit and opacity edits of elements: the element rules, and the controller
// operations with their undo steps and the timeline script they bring to the page.
#include "controller/ControllerRig.h"
#include "controller/UndoManager.h"
#include "editing/ElementAnimation.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;
using Effect = SceneElement::EntranceEffect;

namespace {

// Each call makes a new id, so two properties built from the same arguments still differ in id.
// With no keyframes given, the property holds just its resting value.
AnimatedProperty animated(const QString &name, double value, QList<Keyframe> keyframes = {})
{
    return AnimatedProperty{QUuid::createUuid(), name, value, std::move(keyframes)};
}

Keyframe key(double time, double value)
{
    return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("none")};
}

// An empty list has three possible causes: the element has no animation, the animation lacks the
// property, or the property has no keyframes. Tests that need to tell these apart must look at the
// animation itself.
QList<double> timesOf(const SceneElement &e, const QString &name)
{
    QList<double> times;
    if (const AnimatedProperty *p = e.animation ? e.animation->property(name) : nullptr) {
        for (const Keyframe &k : p->keyframes)
            times << k.time;
    }
    return times;
}

// Follows the same rules as timesOf() and keeps the stored keyframe order, so the two lists of one
// property line up index by index.
QList<double> valuesOf(const SceneElement &e, const QString &name)
{
    QList<double> values;
    if (const AnimatedProperty *p = e.animation ? e.animation->property(name) : nullptr) {
        for (const Keyframe &k : p->keyframes)
            values << k.value;
    }
    return values;
}

} // namespace

// The first tests call the element rules on free-standing elements and check their bool result,
// which says whether the element changed. Later ones go through the controller, where an edit is
// found by element id and must also give an undo step and a script in the page. QTest runs init()
// and cleanup() around each test function and data row, so no test sees another's project.
class ElementAnimationTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProjectDocument> m_document;
    // Built with a raw pointer to the document, so the document has to outlive it.
    std::unique_ptr<ControllerRig> m_rig;
    // The controller gets this as a raw pointer in init(), so it must stay alive until the rig is
    // gone.
    std::unique_ptr<UndoManager> m_undo;
    // Tests keep the id and not the element, because edits and undo replace the element's value in
    // the scene.
    QUuid m_textID;

    Project &project() { return *m_document->project(); }
    ProjectController &controller() { return *m_rig->controller; }
    // Returns a copy, so a value taken before an undo can later be compared with what redo brings
    // back.
    SceneElement text() const { return m_document->project()->scenes().first()->elements().first(); }

private slots:
    void opacity()
    {
        SceneElement e = makeElement(SceneElement::Kind::logo, QStringLiteral("l"));
        QVERIFY(!applyOpacity(e, 1.0)); // fully opaque is what the page shows without the property
        QVERIFY(!e.animation);
        // With the property present, 1.0 to 0.5 is a change of its default value. Repeating 0.5
        // then returns false, since nothing differs.
        e.animation = AnimationProps{{animated(QStringLiteral("opacity"), 1.0)}};
        QVERIFY(applyOpacity(e, 0.5));
        QCOMPARE(e.animation->properties[0].defaultValue, 0.5);
        QVERIFY(!applyOpacity(e, 0.5));
        // Once keyframes exist, they decide the opacity. The edit to 0.2 is refused and the
        // default stays at 0.5.
        e.animation->properties[0].keyframes << key(0, 0) << key(1, 1);
        QVERIFY(!applyOpacity(e, 0.2));
        QCOMPARE(e.animation->properties[0].defaultValue, 0.5);
    }

    // An element without an "opacity" property keeps the edited value as a resting value
    // (no keyframes), next to the properties it already has.
    void opacityWithoutPropertyIsStored()
    {
        SceneElement bare = makeElement(SceneElement::Kind::text, QStringLiteral("t"));
        QVERIFY(applyOpacity(bare, 0.4));
        QVERIFY(bare.animation);
        QCOMPARE(bare.animation->properties.size(), 1);
        QCOMPARE(bare.animation->properties[0].name, QStringLiteral("opacity"));
        QCOMPARE(bare.animation->properties[0].defaultValue, 0.4);
        QVERIFY(bare.animation->properties[0].keyframes.isEmpty());
        QVERIFY(!bare.animation->properties[0].id.isNull());

        // The new property must be added beside "scale" without touching its 2.0, hence the
        // lookups by name instead of by index.
        SceneElement scaled = makeElement(SceneElement::Kind::text, QStringLiteral("s"));
        scaled.animation = AnimationProps{{animated(QStringLiteral("scale"), 2.0)}};
        QVERIFY(applyOpacity(scaled, 0.25));
        QCOMPARE(scaled.animation->properties.size(), 2);
        QCOMPARE(scaled.animation->property(u"scale")->defaultValue, 2.0);
        QCOMPARE(scaled.animation->property(u"opacity")->defaultValue, 0.25);
    }

    void entranceStates()
    {
        SceneElement logo = makeElement(SceneElement::Kind::logo, QStringLiteral("l"));
        // A logo takes no entrance effect, so the call reports no change even though the effect is
        // a valid one.
        QVERIFY(!applyEntranceEffect(logo, Effect::fadeIn, 5));

        SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("t"));
        // Keyframe times are scene times, not offsets from the element's start. A fade that lasts
        // 1 s and starts at 1 gets keys at 1 and 2. The last argument, 5, is the scene's length.
        e.startTime = 1;
        QVERIFY(applyEntranceEffect(e, Effect::fadeIn, 5));
        QCOMPARE(e.entranceEffect, Effect::fadeIn);
        QCOMPARE(timesOf(e, QStringLiteral("opacity")), (QList<double>{1, 2}));
        QCOMPARE(valuesOf(e, QStringLiteral("opacity")), (QList<double>{0, 1}));
        // The fade also moves the element: y runs from 30 to its resting value 0, and that resting
        // value is kept as the default.
        QCOMPARE(valuesOf(e, QStringLiteral("y")), (QList<double>{30, 0}));
        QCOMPARE(e.animation->property(u"y")->defaultValue, 0.0);

        // Changing the effect first takes away the old one's keyframes, so y has none left. The
        // zoom brings scale from 3 to 1 in 1.2 s, which puts its keys at 1 and 2.2.
        QVERIFY(applyEntranceEffect(e, Effect::zoomOut, 5));
        QVERIFY(timesOf(e, QStringLiteral("y")).isEmpty());
        QCOMPARE(valuesOf(e, QStringLiteral("scale")), (QList<double>{3, 1}));
        QCOMPARE(valuesOf(e, QStringLiteral("opacity")), (QList<double>{0, 1})); // rest from the old entrance's end
        QCOMPARE(timesOf(e, QStringLiteral("scale")), (QList<double>{1, 2.2}));

        // The speed belongs to the element and not to one effect, so it survives the change. The
        // word effect leaves no property with keyframes.
        e.entranceSpeed = 2;
        QVERIFY(applyEntranceEffect(e, Effect::blurInWords, 5));
        for (const AnimatedProperty &p : e.animation->properties)
            QVERIFY(p.keyframes.isEmpty());
        QCOMPARE(e.entranceSpeed, 2.0);

        // Removing the effect also drops the speed, which has no meaning without one. The
        // animation object stays, now with resting values.
        QVERIFY(applyEntranceEffect(e, std::nullopt, 5));
        QVERIFY(!e.entranceEffect && !e.entranceSpeed && e.animation);

        // An entrance that starts at or after the scene's end still lasts 0.05 s.
        SceneElement late = makeElement(SceneElement::Kind::text, QStringLiteral("late"));
        late.startTime = 6;
        QVERIFY(applyEntranceEffect(late, Effect::scaleUp, 5));
        QCOMPARE(timesOf(late, QStringLiteral("scale")), (QList<double>{6, 6.05}));

        // Clearing a keyframe effect keeps the rest values as defaults.
        SceneElement cleared = makeElement(SceneElement::Kind::text, QStringLiteral("c"));
        // The fade must end at the element's own 0.7 and not at 1. If clearing took 1 as the rest
        // value, the element would come back brighter than before.
        cleared.animation = AnimationProps{{animated(QStringLiteral("opacity"), 0.7)}};
        QVERIFY(applyEntranceEffect(cleared, Effect::fadeIn, 5));
        QVERIFY(applyEntranceEffect(cleared, std::nullopt, 5));
        QVERIFY(timesOf(cleared, QStringLiteral("opacity")).isEmpty());
        QCOMPARE(cleared.animation->property(u"opacity")->defaultValue, 0.7);
    }

    // An empty "stored" stands for normal speed. Values close to 1 are stored as empty, and the
    // others are clamped to the range 0.25 to 4.
    void entranceSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<std::optional<double>>("stored");
        QTest::newRow("near one") << 1.0004 << std::optional<double>();
        QTest::newRow("too fast") << 10.0 << std::optional<double>(4.0);
        QTest::newRow("too slow") << 0.1 << std::optional<double>(0.25);
        QTest::newRow("double") << 2.0 << std::optional<double>(2.0);
    }

    // The fade lasts 1 s at normal speed and starts at 0 here, so its last key is at 1 / speed. A
    // requested 10 is stored as 4 and ends at 0.25 s; 0.1 is stored as 0.25 and ends at 4 s, still
    // inside the 5 s scene.
    void entranceSpeed()
    {
        QFETCH(double, speed);
        QFETCH(std::optional<double>, stored);
        SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("t"));
        QVERIFY(!applyEntranceSpeed(e, speed, 5)); // no effect: nothing to speed up
        QVERIFY(applyEntranceEffect(e, Effect::fadeIn, 5));
        // The result follows the stored value and not the request: 1.0004 leaves the speed empty,
        // so the call reports no change.
        QCOMPARE(applyEntranceSpeed(e, speed, 5), stored.has_value());
        QCOMPARE(e.entranceSpeed, stored);
        // The comparison has to come after clamping. Asking for 10 again gives 4 again, which is
        // already stored.
        QVERIFY(!applyEntranceSpeed(e, speed, 5));
        // The entrance keyframes follow the speed.
        QCOMPARE(timesOf(e, QStringLiteral("opacity")).last(), std::max(0.05, 1.0 / stored.value_or(1.0)));
    }

    // An unset flag means the exit is enabled, so asking for true on a new element changes nothing
    // and false is the value that gets stored.
    void exitFlag()
    {
        SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("t"));
        QVERIFY(!applyExitEnabled(e, true));
        QVERIFY(applyExitEnabled(e, false));
        QCOMPARE(e.exitEnabled, false);
        QVERIFY(!applyExitEnabled(e, false));
        // A stored true means the same as unset. The edit brings it to the unset form and counts
        // that as a change.
        e.exitEnabled = true;
        QVERIFY(applyExitEnabled(e, true));
        QCOMPARE(e.exitEnabled, std::nullopt);
    }

    // The order matters: scene animation is installed and the title placed before the first
    // refresh, so the page is assembled with both.
    void init()
    {
        m_document = ProjectDocument::createNew();
        m_rig = std::make_unique<ControllerRig>(project(), m_document.get());
        m_undo = std::make_unique<UndoManager>();
        installSceneAnimation(controller());
        SceneElement title = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-'1"));
        title.text = QStringLiteral("Title");
        m_textID = title.id;
        project().scenes().first()->setElements({title});
        controller().setUndoManager(m_undo.get());
        controller().previewSync().refresh();
        // The rebuild ends after the navigation does, so the test waits for it here. An edit made
        // while the page is still rebuilding could not be checked by its own script.
        m_rig->finishNavigation();
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(m_rig->engine().isProjectLoaded());
        // Scripts run while loading are dropped, so the counts in the tests start at zero.
        m_rig->scripts.clear();
    }

    // The rig goes first because its controller points to the undo manager and the rig was given
    // the document.
    void cleanup()
    {
        m_rig.reset();
        m_undo.reset();
        m_document.reset();
    }

    void pagesCarryTheTimelineScripts()
    {
        // The loaded page was assembled with the scene's script.
        const std::optional<QString> file = m_rig->engine().previewTempDir().isEmpty()
                                                ? std::nullopt
                                                : std::optional<QString>(m_rig->engine().previewTempDir() + QStringLiteral("/project.html"));
        QVERIFY(file);
        QFile page(*file);
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("window.__pwTimelineScripts = {")));
    }

    // The edit is followed through the model, the undo name and the page, and then taken back and
    // redone.
    void entranceEditWithUndo()
    {
        setEntranceEffect(controller(), m_textID, Effect::fadeIn);
        QCOMPARE(text().entranceEffect, Effect::fadeIn);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Change Entrance"));
        // The selected scene's timeline is rebuilt in the page with the new keyframes.
        // (The page call layer sends the script as a string literal, so its quotes are escaped.)
        QTRY_COMPARE(m_rig->ranWith(QStringLiteral("root.querySelector")).size(), 1);
        // One edit must run one script with each of these fragments; a second match would mean the
        // timeline was rebuilt twice.
        QCOMPARE(m_rig->ranWith(QStringLiteral("tl.fromTo(el")).size(), 1);
        QCOMPARE(m_rig->ranWith(QStringLiteral("power2.in")).size(), 1);
        ControllerRig::settle();

        const SceneElement withEntrance = text();
        QVERIFY(m_undo->undo());
        // Undo restores the element as it was, without any animation. Clearing the effect by an
        // edit would instead leave an animation object behind.
        QVERIFY(!text().entranceEffect && !text().animation);
        QVERIFY(m_undo->redo());
        QCOMPARE(text(), withEntrance);
    }

    // Each call leaves the element as it is for a different reason, the last because no element
    // has the new id. None may leave an undo step or send a script.
    void unchangedEditsRegisterNothing()
    {
        setElementOpacity(controller(), m_textID, 1.0); // no opacity property: already fully opaque
        setEntranceSpeed(controller(), m_textID, 2);    // no effect
        toggleExitAnimation(controller(), m_textID, true);
        setEntranceEffect(controller(), QUuid::createUuid(), Effect::fadeIn);
        QVERIFY(!m_undo->canUndo());
        QVERIFY(m_rig->scripts.isEmpty());
    }

    // Undo must remove the whole animation that the edit created, not just set opacity back to 1.
    void opacityWithoutPropertyIsOneStep()
    {
        QVERIFY(!text().animation);
        setElementOpacity(controller(), m_textID, 0.5);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Change Opacity"));
        const SceneElement faded = text();
        QVERIFY(faded.animation && faded.animation->property(u"opacity"));
        QCOMPARE(faded.animation->property(u"opacity")->defaultValue, 0.5);
        ControllerRig::settle();
        QVERIFY(m_undo->undo());
        QVERIFY(!text().animation);
        QVERIFY(m_undo->redo());
        QCOMPARE(text(), faded);
    }

    // Each edit is settled before the next one, and the undos at the end take back one edit each.
    void opacitySpeedAndExitSteps()
    {
        setEntranceEffect(controller(), m_textID, Effect::fadeUpWords);
        ControllerRig::settle();
        setEntranceSpeed(controller(), m_textID, 10);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Change Entrance Speed"));
        QCOMPARE(text().entranceSpeed, 4.0);
        ControllerRig::settle();
        toggleExitAnimation(controller(), m_textID, false);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Toggle Exit Animation"));
        QCOMPARE(text().exitEnabled, false);
        ControllerRig::settle();

        QList<SceneElement> elements = project().scenes().first()->elements();
        // This relies on the entrance edit above having given the element an animation to append
        // to.
        elements[0].animation->properties << animated(QStringLiteral("opacity"), 1.0);
        // Setting the elements directly on the scene adds no undo step. The first undo below
        // therefore brings opacity back to 1.0, and the second reaches the exit toggle.
        project().scenes().first()->setElements(elements);
        setElementOpacity(controller(), m_textID, 0.25);
        QCOMPARE(m_undo->undoActionName(), QStringLiteral("Change Opacity"));
        QCOMPARE(text().animation->property(u"opacity")->defaultValue, 0.25);
        ControllerRig::settle();
        QVERIFY(m_undo->undo());
        QCOMPARE(text().animation->property(u"opacity")->defaultValue, 1.0);
        QVERIFY(m_undo->undo());
        // The flag returns to unset, the state before the toggle, and not to a stored true.
        QCOMPARE(text().exitEnabled, std::nullopt);
    }
};

KINORA_TEST_MAIN(ElementAnimationTest)
#include "tst_element_animation.moc"
