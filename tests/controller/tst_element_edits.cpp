// Copying and removing elements and changing their time window: each run forward, undone
// and redone, with the offsets, names, clamps and repairs they promise.
#include "support/TestMain.h"
#include "EditFixture.h"

#include "controller/ElementEdits.h"
#include "model/ElementHelpers.h"

#include <QRegularExpression>

using namespace kinora;
using namespace kinora::testing;

namespace {

// One string supplies key, text and name, so each caller needs a different name for each element
// in a scene. The custom name is what the expected undo titles, such as "Delete Title", are built
// on.
SceneElement textNamed(const QString &name)
{
    SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-") + name);
    e.text = name;
    e.name = name;
    e.hasCustomName = true;
    return e;
}

// A recorded clip of `seconds` (30 frames a second).
SceneElement clip(const QString &name, double seconds)
{
    // The clip has no start, end, offset or speed of its own; tests that need them set them
    // afterwards.
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-") + name);
    e.name = name;
    e.hasCustomName = true;
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    // The length is stored as a frame count, not as seconds: 7.0 s gives 210 frames. The cast cuts
    // off a fraction, so lengths should be whole multiples of 1/30 s.
    content.frameCount = qint64(seconds * 30);
    content.extractFps = 30;
    e.content = content;
    return e;
}

// Builds a single opacity property whose keyframes all hold the value 1, since the tests look at
// the times alone. An empty list still gives the property, just without keyframes.
AnimationProps keyframesAt(const QList<double> &times)
{
    AnimatedProperty opacity;
    opacity.id = QUuid::createUuid();
    opacity.name = QStringLiteral("opacity");
    for (double t : times)
        opacity.keyframes.append(Keyframe{QUuid::createUuid(), t, 1, QStringLiteral("linear")});
    return AnimationProps{{opacity}};
}

} // namespace

// Each test edits scene A through the controller, passing its own copy of the element, then reads
// the result back from the project by index. The local copy does not show what an edit did.
class ElementEditsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    // Looks the element up afresh on each call, so a check after an edit or an undo sees the list
    // as it is then.
    const SceneElement &at(int i) { return scene()->elements().at(i); }

private slots:
    // Qt Test runs this before each data row as well as each test, so no row sees the scenes,
    // selection or undo steps of another.
    void init()
    {
        f = std::make_unique<EditFixture>();
        // Scene A lasts 5 s, and the clamping figures in the move tests depend on that. B is there
        // to be a selected scene that does not hold the element.
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {5, 3});
    }
    // Destroys the old fixture before the next init. Without this, the assignment there would
    // build the new fixture while the old one was still alive.
    void cleanup() { f.reset(); }

    // The number in each row is an index into the array of edits in the test body, so rows and
    // array must be changed together.
    void editsUndoAndRedo_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("action");
        QTest::newRow("duplicate") << 0 << "Duplicate Title";
        QTest::newRow("delete") << 1 << "Delete Title";
        QTest::newRow("trim") << 2 << "Trim Title";
        QTest::newRow("move") << 3 << "Move Title";
    }
    // The title runs from 1 to 3 in a 5 s scene, so that both timing edits really change
    // something: the trim gives 0.5 to 4, the move 2 to 4, neither needing a clamp.
    void editsUndoAndRedo()
    {
        QFETCH(int, op);
        QFETCH(QString, action);
        SceneElement title = textNamed(QStringLiteral("Title"));
        title.startTime = 1;
        title.endTime = 3;
        // The title stands second, so a wrong index on undo or redo would not go unnoticed as it
        // might with a lone element.
        scene()->setElements({textNamed(QStringLiteral("Other")), title});
        const std::function<void()> edits[] = {
            [&] { duplicateElement(controller(), title); },
            [&] { deleteElement(controller(), title); },
            [&] { setElementTiming(controller(), title, 0.5, 4.0); },
            [&] { moveElement(controller(), title, 1.0); },
        };
        f->roundTrip(edits[op], action);
    }

    // A text's copy moves 24 along both axes: 100, 200 becomes 124, 224. With no position set, the
    // copy gets explicit values, 784 and 504, which are 24 past 760 and 480. A model moves by 0.12
    // in x alone: 0.5 becomes 0.62, an unset x counts as 0, and y stays as it was, even when
    // unset.
    void duplicateOffsetsByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<std::optional<double>>("x");
        QTest::addColumn<std::optional<double>>("y");
        QTest::addColumn<double>("copyX");
        QTest::addColumn<std::optional<double>>("copyY");
        QTest::addColumn<QString>("keyPattern");
        using O = std::optional<double>;
        // Qt Test needs each streamed value to have exactly the type of its column, hence the
        // O(...) wrappers and 124.0 rather than 124.
        QTest::newRow("text") << int(SceneElement::Kind::text) << O(100) << O(200) << 124.0 << O(224) << "^pw-text-[0-9A-F]{8}$";
        QTest::newRow("text at defaults") << int(SceneElement::Kind::text) << O() << O() << 784.0 << O(504) << "^pw-text-";
        QTest::newRow("model") << int(SceneElement::Kind::model3D) << O(0.5) << O(0.25) << 0.62 << O(0.25) << "^pw-model-[0-9A-F]{8}$";
        QTest::newRow("model at origin") << int(SceneElement::Kind::model3D) << O() << O() << 0.12 << O() << "^pw-model-";
    }
    void duplicateOffsetsByKind()
    {
        QFETCH(int, kind);
        QFETCH(std::optional<double>, x);
        QFETCH(std::optional<double>, y);
        QFETCH(double, copyX);
        QFETCH(std::optional<double>, copyY);
        QFETCH(QString, keyPattern);
        // The original's key fits neither expected pattern, so the copy's key has to come from the
        // kind and not from the original's key.
        SceneElement original = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-x-1"));
        original.name = QStringLiteral("Thing");
        original.hasCustomName = true;
        original.x = x;
        original.y = y;
        original.startTime = 1.5;
        original.animation = keyframesAt({1.5, 2});
        // The copy must not join the original's slice group, although it keeps the start time and
        // the animation.
        original.sliceGroupID = QUuid::createUuid();
        scene()->setElements({original, textNamed(QStringLiteral("After"))});
        // Selects scene B first, so the last check proves that duplicating finds the element in an
        // unselected scene and then selects the scene that holds it.
        project().setSelectedSceneID(project().scenes().at(1)->id());
        duplicateElement(controller(), original);
        QCOMPARE(scene()->elements().size(), 3);
        const SceneElement &copy = at(2); // appended, not placed next to the original
        QVERIFY(copy.id != original.id);
        QCOMPARE(copy.name, QStringLiteral("Thing Copy"));
        QVERIFY(QRegularExpression(keyPattern).match(copy.key).hasMatch());
        QCOMPARE(copy.x, std::optional<double>(copyX));
        QCOMPARE(copy.y, copyY);
        QCOMPARE(copy.startTime, original.startTime);
        QCOMPARE(copy.animation, original.animation);
        QVERIFY(!copy.sliceGroupID);
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(copy.id));
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene()->id()));
    }

    void mediaAndLogosAreNotDuplicated_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("media") << int(SceneElement::Kind::media);
        QTest::newRow("logo") << int(SceneElement::Kind::logo);
    }
    // Two refusals are covered: a kind that cannot be copied, and a text that would be copied if a
    // scene held it. In both cases the element count stays at one.
    void mediaAndLogosAreNotDuplicated()
    {
        QFETCH(int, kind);
        const SceneElement original = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-x-1"));
        scene()->setElements({original});
        duplicateElement(controller(), original);
        QCOMPARE(scene()->elements().size(), 1);
        // Settles before looking for a step, so that the check does not pass merely because it ran
        // too early.
        ControllerRig::settle();
        QVERIFY(!f->undo.canUndo());
        // Nor is an element no scene holds.
        duplicateElement(controller(), textNamed(QStringLiteral("Ghost")));
        QCOMPARE(scene()->elements().size(), 1);
    }

    void deleteClearsSelectionAndUndoRestoresThePlace()
    {
        const SceneElement a = textNamed(QStringLiteral("A")), b = textNamed(QStringLiteral("B")), c = textNamed(QStringLiteral("C"));
        scene()->setElements({a, b, c});
        // The element must be selected before it is deleted, or the two checks for an empty
        // selection would prove nothing. The controller and the preview engine are asked
        // separately, as both report a selection.
        controller().setSelection(SelectedItem::element(b.id));
        deleteElement(controller(), b);
        QCOMPARE(scene()->elements().size(), 2);
        QVERIFY(!controller().selectedElementID());
        QVERIFY(!f->rig->engine().selectedElement());
        QVERIFY(f->undo.undo());
        // Compares the whole element at its old index, so undo has to bring back both its content
        // and its place between A and C.
        QCOMPARE(at(1), b);
        // An element that is not in the selected scene: nothing, and no step.
        const int steps = f->undo.undoCount();
        // The count is compared with the one taken just before, as this test has already made and
        // undone a step.
        deleteElement(controller(), textNamed(QStringLiteral("Ghost")));
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
    }

    // At 7.0 s the scene is exactly as long as its longest clip, so deleting that clip shortens it
    // to 5.25, the next quarter second above the remaining clip's end at 5.1. At 7.5 s the scene
    // was longer than its media, so its length is kept.
    void deleteRefitsASceneThatFollowedItsMedia_data()
    {
        QTest::addColumn<double>("sceneLength");
        QTest::addColumn<double>("expected");
        QTest::newRow("followed its media") << 7.0 << 5.25;
        QTest::newRow("longer than its media") << 7.5 << 7.5;
    }
    void deleteRefitsASceneThatFollowedItsMedia()
    {
        QFETCH(double, sceneLength);
        QFETCH(double, expected);
        scene()->setDuration(sceneLength);
        const SceneElement longest = clip(QStringLiteral("Long"), 7.0);
        SceneElement remaining = clip(QStringLiteral("Rest"), 9.0);
        // The remaining clip has 9 s of footage but ends at 5.1, which shows that the refit goes
        // by the end in the scene and not by the footage.
        remaining.endTime = 5.1;
        scene()->setElements({longest, remaining});
        // The outer group joins the deletion, the retime and the trim into one step, so the single
        // undo below must restore all three.
        f->undo.beginGroup();
        deleteElement(controller(), longest);
        f->undo.endGroup();
        QCOMPARE(scene()->duration(), expected);
        // When the scene is refitted, the remaining clip loses its explicit end; when the length
        // is kept, the end stays too.
        QCOMPARE(bool(at(0).endTime), sceneLength != 7.0);
        // The retime and the trim named their own steps; the group keeps the deletion's name.
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Delete Long"));
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->duration(), sceneLength);
        QCOMPARE(scene()->elements().size(), 2);
        QCOMPARE(at(1).endTime, std::optional<double>(5.1));
    }

    void deletingTheLastMediaWidensTexts()
    {
        // The expected text width of 900 depends on the project's width, so the test sets that to
        // 1000 itself.
        project().setWidth(1000);
        SceneElement narrow = textNamed(QStringLiteral("T"));
        narrow.textMaxWidth = 400;
        const SceneElement media = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-1"));
        scene()->setElements({narrow, media});
        deleteElement(controller(), media);
        QCOMPARE(at(0).textMaxWidth, std::optional<double>(900));
    }

    // A change of 0.001 s already counts as a trim. Start and end are passed together as the
    // complete new window, so an empty value clears that side instead of leaving it alone.
    void trimMakesAStepOnlyForAChange_data()
    {
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        QTest::addColumn<bool>("registered");
        using O = std::optional<double>;
        QTest::newRow("same") << O(1.0) << O() << false;
        QTest::newRow("a thousandth later") << O(1.001) << O() << true;
        QTest::newRow("end set") << O(1.0) << O(4.0) << true;
        QTest::newRow("start cleared") << O() << O() << true;
    }
    void trimMakesAStepOnlyForAChange()
    {
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        QFETCH(bool, registered);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.startTime = 1.0;
        scene()->setElements({t});
        setElementTiming(controller(), t, start, end);
        ControllerRig::settle();
        QCOMPARE(f->undo.canUndo(), registered);
        QCOMPARE(at(0).startTime, start);
        QCOMPARE(at(0).endTime, end);
    }

    // Only the effect differs between the rows. Both elements carry the same fade-in keyframes, so
    // the second row shows that the effect, not the presence of keyframes, decides whether they
    // follow the start.
    void trimMovesKeyframedEntrancesOnly_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<bool>("moves");
        QTest::newRow("fade in") << int(SceneElement::EntranceEffect::fadeIn) << true;
        QTest::newRow("blur in words") << int(SceneElement::EntranceEffect::blurInWords) << false;
    }
    void trimMovesKeyframedEntrancesOnly()
    {
        QFETCH(int, effect);
        QFETCH(bool, moves);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.entranceEffect = SceneElement::EntranceEffect(effect);
        // The entrance begins at 0, matching the element's unset start. Trimming the start to 2.0
        // should therefore put the first keyframe at 2.0, or leave it at 0 for the effect that
        // does not move.
        t.animation = makeEntranceKeyframes(SceneElement::EntranceEffect::fadeIn, 0, 5, 1, keyframesAt({}));
        scene()->setElements({t});
        setElementTiming(controller(), t, 2.0, std::nullopt);
        const AnimatedProperty *opacity = at(0).animation->property(u"opacity");
        QVERIFY(opacity && !opacity->keyframes.isEmpty());
        QCOMPARE(opacity->keyframes.first().time, moves ? 2.0 : 0.0);
    }

    // The window keeps its length of 2 s. A move by 2.5 would give 3.5 to 5.5, so it stops at 3,
    // and an end that meets the scene's end is stored as unset. A move by -0.99 would start at
    // 0.01, which becomes an unset start, with the end at 2.0 rather than 2.01.
    void moveKeepsTheWindowInTheScene_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        using O = std::optional<double>;
        // A 5 s scene, a clip from 1 to 3.
        QTest::newRow("later") << 1.5 << O(2.5) << O(4.5);
        QTest::newRow("past the end") << 2.5 << O(3.0) << O();
        QTest::newRow("near the start") << -0.99 << O() << O(2.0);
        QTest::newRow("past the start") << -4.0 << O() << O(2.0);
    }
    void moveKeepsTheWindowInTheScene()
    {
        QFETCH(double, delta);
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.startTime = 1;
        t.endTime = 3;
        t.animation = keyframesAt({1, 1.5});
        scene()->setElements({t});
        moveElement(controller(), t, delta);
        QCOMPARE(at(0).startTime, start);
        QCOMPARE(at(0).endTime, end);
        // Keyframes follow the distance the window really moved, not the one asked for. In the
        // "past the end" row the shift is 3 - 1 = 2, so they land on 3 and 3.5 although the delta
        // was 2.5.
        const double shift = start.value_or(0) - 1;
        QCOMPARE(at(0).animation->properties.first().keyframes.first().time, 1 + shift);
        QCOMPARE(at(0).animation->properties.first().keyframes.last().time, 1.5 + shift);
    }

    // A move clamped to where the window already is changes nothing and makes no step.
    void moveThatChangesNothingMakesNoStep_data()
    {
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        QTest::addColumn<double>("delta");
        using O = std::optional<double>;
        // An unset start or end means the scene's own edge, so the first three windows have no
        // room in the direction asked. The last has room, but 0.0004 s is too little to count as a
        // move.
        QTest::newRow("whole scene") << O() << O() << 1.0;
        QTest::newRow("at the end, later") << O(2.0) << O() << 0.5;
        QTest::newRow("at the start, earlier") << O() << O(2.0) << -0.5;
        QTest::newRow("too small") << O(1.0) << O(2.0) << 0.0004;
    }
    void moveThatChangesNothingMakesNoStep()
    {
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        QFETCH(double, delta);
        SceneElement t = textNamed(QStringLiteral("T"));
        t.startTime = start;
        t.endTime = end;
        scene()->setElements({t});
        moveElement(controller(), t, delta);
        ControllerRig::settle();
        QVERIFY(!f->undo.canUndo());
        // Compares the whole element, so a clamped move may not even turn an unset time into an
        // explicit one.
        QCOMPARE(at(0), t);
    }

    // Moving a video later lowers its source offset by the delta times the speed: 3.0 - 1.0 × 2 =
    // 1.0. With 1.4998 only 0.0004 would be left, which is stored as unset. An image keeps its
    // offset.
    void moveShiftsTheSourceOfRecordedMedia_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<double>("delta");
        QTest::addColumn<std::optional<double>>("offset");
        using O = std::optional<double>;
        QTest::newRow("video later") << true << 1.0 << O(1.0);
        QTest::newRow("video to zero") << true << 1.4998 << O();
        QTest::newRow("image") << false << 1.0 << O(3.0);
    }
    void moveShiftsTheSourceOfRecordedMedia()
    {
        QFETCH(bool, video);
        QFETCH(double, delta);
        QFETCH(std::optional<double>, offset);
        SceneElement m = clip(QStringLiteral("M"), 20);
        m.content->type = video ? ScreenContent::Kind::video : ScreenContent::Kind::image;
        m.playbackSpeed = 2;
        m.sourceOffset = 3.0;
        // From 1 to 2 in a 5 s scene, both deltas fit without a clamp, so the offset changes by
        // the full distance.
        m.startTime = 1;
        m.endTime = 2;
        scene()->setElements({m});
        moveElement(controller(), m, delta);
        QCOMPARE(at(0).sourceOffset, offset);
    }

    // A zoom whose automatic target is unset counts as following the cursor; only an explicit
    // false keeps it fixed.
    void movingTrackedMediaReplansCursorZooms_data()
    {
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<bool>("replanned");
        QTest::newRow("follows") << std::optional<bool>() << true;
        QTest::newRow("fixed") << std::optional<bool>(false) << false;
    }
    void movingTrackedMediaReplansCursorZooms()
    {
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(bool, replanned);
        QStringList calls;
        // Replaces the hook with a recorder, so the test sees whether a replan was requested
        // without running one.
        controller().hooks().changeCameraMotion = [&](const ScenePtr &, const QString &name) { calls << name; };
        SceneElement m = clip(QStringLiteral("Rec"), 20);
        // The cursor source is what makes this clip tracked; no other test here sets one.
        m.content->cursorSrc = QStringLiteral("plinkwave-asset://x.cursor.json");
        m.startTime = 1;
        m.endTime = 2;
        scene()->setElements({m});
        ZoomSegment zoom;
        zoom.autoTarget = autoTarget;
        scene()->setZoomSegments({zoom});
        moveElement(controller(), m, 1.0);
        // Comparing the full list also rules out a second request, and the name passed must be
        // that of the move.
        QCOMPARE(calls, replanned ? QStringList{QStringLiteral("Move Rec")} : QStringList{});
    }
};

KINORA_TEST_MAIN(ElementEditsTest)
#include "tst_element_edits.moc"
