// The relayout after an output-size change: text and logo pixels scaled with the frame,
// media on a layout solved again, media without one following the aspect, each changed
// scene one step of the "Change Aspect Ratio" edit that undo and redo take whole.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "controller/ElementUndo.h"
#include "controller/Playhead.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/AspectRelayout.h"
#include "editing/SceneGeometry.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// The key doubles as the displayed text. An empty x, y or width leaves that field unset, which is
// how the tests tell an unplaced text from one placed at explicit pixels.
SceneElement textAt(const QString &key, std::optional<double> x, std::optional<double> y, std::optional<double> width)
{
    SceneElement e = makeElement(SceneElement::Kind::text, key);
    e.text = key;
    e.x = x;
    e.y = y;
    e.textMaxWidth = width;
    return e;
}

SceneElement logoAt(std::optional<double> x, std::optional<double> y, std::optional<double> width)
{
    SceneElement e = makeElement(SceneElement::Kind::logo, QStringLiteral("pw-logo-a"));
    e.x = x;
    e.y = y;
    e.logoWidth = width;
    return e;
}

// With a preset, the framing is solved for a 1920 x 1080 frame, so the element starts in the state
// a relayout expects to find. Without one it has content but no framing at all, and a relayout
// leaves such an element alone.
SceneElement recording(const QString &key, const std::optional<QString> &presetID)
{
    SceneElement e = makeElement(SceneElement::Kind::media, key);
    ScreenContent content;
    content.width = 1920;
    content.height = 1080;
    e.content = content;
    if (presetID) {
        FramingSpec spec = PlacementPreset::preset(*presetID)->spec;
        spec.presetID = presetID;
        const PlaneGeometry geometry = elementPlaneGeometry(content, std::nullopt, spec, std::nullopt, {1920, 1080});
        e.framing = geometry.framing;
        e.x = geometry.x;
        e.y = geometry.y;
        // The position is held twice, in x and y and as the default of the animated properties.
        // Both are written here because the tests expect both to follow a relayout; a value set in
        // only one place would start the element out of step with itself.
        setAnimatedDefault(e, QStringLiteral("position.x"), geometry.x);
        setAnimatedDefault(e, QStringLiteral("position.y"), geometry.y);
    }
    return e;
}

// Framed media without a layout, moved off-centre and keyframed sideways.
SceneElement freeMedia()
{
    SceneElement e = recording(QStringLiteral("pw-media-free"), std::nullopt);
    e.framing = defaultElementPlaneGeometry(e.content, std::nullopt, std::nullopt, {1920, 1080});
    e.x = 0.1;
    e.y = 0.08;
    setAnimatedDefault(e, QStringLiteral("position.x"), 0.1);
    setAnimatedDefault(e, QStringLiteral("position.y"), 0.08);
    // This is position.x only because it was the first property set above. Swapping the two
    // setAnimatedDefault calls would put the sideways keyframes on position.y.
    AnimatedProperty &px = e.animation->properties.first();
    // The second value is negative, so the test can see that a relayout multiplies keyframes and
    // does not shift them.
    px.keyframes = {Keyframe{QUuid::createUuid(), 0, 0.1, {}}, Keyframe{QUuid::createUuid(), 1, -0.2, {}}};
    return e;
}

// An empty optional is never near anything, so a field that lost its value fails the check and is
// not read. The tolerance is absolute.
bool near(std::optional<double> a, double b)
{
    return a && std::abs(*a - b) < 1e-9;
}

} // namespace

// Each test works on a fresh project of three scenes. Elements are written straight into the
// scenes as a starting state, the size is changed, and the scenes are read back from the project.
class AspectRelayoutTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    ScenePtr scene(int i) { return f->project().scenes().at(i); }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        // With these durations the scenes start at 0, 5 and 8 seconds. The playhead times in the
        // undo test below depend on that.
        f->scenes({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {5, 3, 3});
        installSceneLayout(f->controller());
    }
    void cleanup() { f.reset(); }

    // 1920 x 1080 to 1080 x 1080: fx = fa = 0.5625, fy = 1.
    void squareFrame()
    {
        // The four elements cover a placed text, a text and a logo without any position, and media
        // solved from the "centered" preset.
        scene(0)->setElements({textAt(QStringLiteral("placed"), 960, 540, 1728),
                               textAt(QStringLiteral("unplaced"), std::nullopt, std::nullopt, std::nullopt),
                               logoAt(std::nullopt, std::nullopt, std::nullopt), recording(QStringLiteral("pw-media-c"), QStringLiteral("centered"))});
        scene(1)->setElements({logoAt(100, 50, 300), freeMedia()});
        // Neither a 3D model nor media without framing has anything to scale, so this list is kept
        // to be compared whole after the change.
        const QList<SceneElement> untouched{makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-a")),
                                            recording(QStringLiteral("pw-media-bare"), std::nullopt)};
        scene(2)->setElements(untouched);

        // The checks that follow read the state roundTrip leaves behind, which has to be the one
        // with the edit applied.
        f->roundTrip([&] { setAspectRatio(f->controller(), 1080, 1080); }, QStringLiteral("Change Aspect Ratio"));
        QCOMPARE(f->project().width(), 1080);

        const QList<SceneElement> &a = scene(0)->elements();
        // 960 x 0.5625 = 540 and 1728 x 0.5625 = 972, while y keeps its 540 because the height did
        // not change.
        QVERIFY(near(a[0].x, 540) && near(a[0].y, 540) && near(a[0].textMaxWidth, 972));
        // A text without a position comes out with an explicit one: 427.5 is 760 x 0.5625, and 480
        // is unchanged by fy = 1. The width limit was unset and stays unset.
        QVERIFY(near(a[1].x, 427.5) && near(a[1].y, 480) && !a[1].textMaxWidth);
        // The unplaced logo is likewise given explicit coordinates, here the origin, and its width
        // stays unset.
        QVERIFY(near(a[2].x, 0) && near(a[2].y, 0) && !a[2].logoWidth);
        // Centred media shrinks to the narrower plane and stays on the look-at point.
        const PlaneGeometry solved = elementPlaneGeometry(a[3].content, std::nullopt, *a[3].framing->spec, std::nullopt, {1080, 1080});
        QCOMPARE(a[3].framing, std::optional(solved.framing));
        // The freshly made recording is solved for 1920 x 1080 and serves as the plane height
        // before the change.
        QVERIFY(*a[3].framing->planeHeight < *recording(QStringLiteral("x"), QStringLiteral("centered")).framing->planeHeight);
        QVERIFY(near(a[3].x, 0) && near(a[3].y, 0.06));
        QVERIFY(near(animatedDefault(a[3], u"position.x"), 0) && near(animatedDefault(a[3], u"position.y"), 0.06));

        const QList<SceneElement> &b = scene(1)->elements();
        // 100 x 0.5625 = 56.25 and 300 x 0.5625 = 168.75; y is multiplied by 1.
        QVERIFY(near(b[0].x, 56.25) && near(b[0].y, 50) && near(b[0].logoWidth, 168.75));
        // Without a layout to solve, the framing becomes the default one for the new size.
        QCOMPARE(b[1].framing, std::optional(defaultElementPlaneGeometry(b[1].content, std::nullopt, std::nullopt, {1080, 1080})));
        // The sideways offset shrinks with the aspect, from 0.1 to 0.05625. The vertical offset
        // keeps its value.
        QVERIFY(near(b[1].x, 0.1 * 0.5625) && near(b[1].y, 0.08));
        const AnimatedProperty &px = *b[1].animation->property(QStringLiteral("position.x"));
        QVERIFY(std::abs(px.defaultValue - 0.1 * 0.5625) < 1e-12);
        // Every keyframe has to be scaled along with the default, here from -0.2 to -0.1125.
        // Otherwise the motion would keep its old reach in a narrower frame.
        QVERIFY(std::abs(px.keyframes[1].value - -0.2 * 0.5625) < 1e-12);
        QVERIFY(near(animatedDefault(b[1], u"position.y"), 0.08));

        QCOMPARE(scene(2)->elements(), untouched);
    }

    // Only scenes with something laid out get a step of their own: an undo leaves the
    // others as they are by then.
    void stepsOnlyForChangedScenes()
    {
        // Scene 1 is left empty and scene 2 gets only a model, so scene 0 is the one with
        // something to lay out.
        scene(0)->setElements({textAt(QStringLiteral("t"), 100, 100, std::nullopt)});
        scene(2)->setElements({makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-a"))});
        // The width change and the relayout share one group, so the single undo below takes back
        // both.
        f->undo.beginGroup();
        f->project().setWidth(960);
        // The old size is passed in because the project already holds the new width by now.
        relayoutForAspectRatio(f->controller(), 1920, 1080);
        f->undo.endGroup();
        QVERIFY(near(scene(0)->elements()[0].x, 50));
        const SceneElement later = makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-later"));
        for (int i : {1, 2})
            scene(i)->updateElements([&](QList<SceneElement> &list) { list.append(later); });
        // The models above were appended directly on the scenes, without an undo step, so the
        // newest step is still the relayout group.
        QVERIFY(f->undo.undo());
        QVERIFY(near(scene(0)->elements()[0].x, 100));
        // Scene 1 keeps the model added later, and scene 2 keeps its own plus the later one. A
        // step registered for either scene would have put back the older list and dropped the
        // addition.
        QCOMPARE(scene(1)->elements().size(), 1);
        QCOMPARE(scene(2)->elements().size(), 2);
    }

    // The size changes the whole project: its undo and redo leave the user in the scene, at
    // the time and on the element they stood on, though every scene gets a step of its own.
    void undoLeavesTheUserWhereTheyWere_data()
    {
        QTest::addColumn<double>("playhead");
        QTest::addColumn<int>("sceneIndex");
        QTest::addColumn<bool>("elementSelected");
        QTest::newRow("first scene at 1.5 s") << 1.5 << 0 << false;
        // 6.25 lies 1.25 s into the second scene, which starts at 5 s.
        QTest::newRow("second scene, its text selected") << 6.25 << 1 << true;
        QTest::newRow("last scene") << 9.0 << 2 << false;
    }
    void undoLeavesTheUserWhereTheyWere()
    {
        QFETCH(double, playhead);
        QFETCH(int, sceneIndex);
        QFETCH(bool, elementSelected);
        for (int i = 0; i < 3; ++i)
            scene(i)->setElements({textAt(QStringLiteral("t%1").arg(i), 100, 100, 400)});
        // Seeking alone has to select the scene under the playhead, which the check of
        // selectedSceneID confirms before anything is edited.
        seek(f->controller(), playhead);
        if (elementSelected)
            selectElement(f->controller(), scene(sceneIndex)->elements().first());
        const QUuid sceneID = scene(sceneIndex)->id();
        const SelectedItem selection = f->controller().selection();
        QCOMPARE(f->project().selectedSceneID(), std::optional(sceneID));

        // A failing QVERIFY2 returns from this lambda only, so the test runs on; the text passed
        // in tells which of the three stages failed.
        const auto whereTheUserIs = [&](const char *after) {
            QVERIFY2(f->project().selectedSceneID() == std::optional(sceneID), after);
            QVERIFY2(std::abs(f->project().globalTime() - playhead) < 1e-9, after);
            QVERIFY2(f->controller().selection() == selection, after);
        };
        // All three scenes have a text to scale, yet the user gets one step.
        QCOMPARE(f->stepsOf([&] { setAspectRatio(f->controller(), 1080, 1080); }), 1);
        whereTheUserIs("the change");
        QVERIFY(f->undo.undo());
        QCOMPARE(f->project().width(), 1920);
        whereTheUserIs("the undo");
        QVERIFY(f->undo.redo());
        QCOMPARE(f->project().width(), 1080);
        whereTheUserIs("the redo");
    }

    // An element edit of one scene still takes the user to that scene when it is undone.
    void elementUndoGoesToItsScene()
    {
        scene(2)->setElements({textAt(QStringLiteral("t"), 100, 100, 400)});
        const QList<SceneElement> before = scene(2)->elements();
        QList<SceneElement> moved = before;
        moved[0].x = 300;
        QCOMPARE(f->stepsOf([&] { storeElements(f->controller(), scene(2), moved, QStringLiteral("Move")); }), 1);
        // The playhead is moved to the first scene so that the undo has somewhere to come back
        // from. Left in scene 2, the last check would pass without any navigation.
        seek(f->controller(), 1.0);
        QCOMPARE(f->project().selectedSceneID(), std::optional(scene(0)->id()));
        QVERIFY(f->undo.undo());
        QCOMPARE(scene(2)->elements(), before);
        QCOMPARE(f->project().selectedSceneID(), std::optional(scene(2)->id()));
    }

    // An old size of 0 x 0 counts as 1 x 1.
    void zeroSizeCountsAsOne()
    {
        QList<SceneElement> elements{textAt(QStringLiteral("t"), 2, 3, 4)};
        // The list is changed in place and the result tells whether anything was. With 1 x 1 as
        // the old size the factors are 100 and 50, so 2, 3 and a width of 4 become 200, 150 and
        // 400.
        QVERIFY(relayoutElements(elements, std::nullopt, OutputSize{0, 0}, OutputSize{100, 50}));
        QVERIFY(near(elements[0].x, 200) && near(elements[0].y, 150) && near(elements[0].textMaxWidth, 400));
        QList<SceneElement> nothing{makeElement(SceneElement::Kind::model3D, QStringLiteral("m")),
                                    recording(QStringLiteral("bare"), std::nullopt)};
        // The zero size alone must not count as a change when no element can be laid out.
        QVERIFY(!relayoutElements(nothing, std::nullopt, OutputSize{0, 0}, OutputSize{100, 50}));
    }
};

KINORA_TEST_MAIN(AspectRelayoutTest)
#include "tst_aspect_relayout.moc"
