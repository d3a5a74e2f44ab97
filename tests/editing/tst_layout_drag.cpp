// Dragging a scene's media in the preview: what can be dragged, where a press hits, how a
// move changes the anchor or slides a bleeding region (and re-places the texts), the page
// scripts with their escaping, the one undo step of the release, Esc and overlay presses.
#include "controller/EditFixture.h"
#include "controller/Selection.h"
#include "editing/ElementAnimation.h"
#include "editing/LayoutDrag.h"
#include "editing/SceneGeometry.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"
#include "preview/PageText.h"

#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

// Lets a RevealRange be a column of the data table, which stores its values as QVariant. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(kinora::editing::RevealRange)

namespace {

// Both kinds of quote are in the id, so each script a drag sends is also a check of the escaping.
const QString kComposition = QStringLiteral("comp'1\"x");

// A 1600 x 1000 image placed by the same geometry function the editing code offers. Framing, x and
// y come from one result, so the stored position agrees with the stored framing when a drag
// starts.
SceneElement media(const FramingSpec &spec, const Project &project)
{
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-'Q"));
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.width = 1600;
    content.height = 1000;
    e.content = content;
    const PlaneGeometry g = elementPlaneGeometry(e.content, e.frame, spec, std::nullopt,
                                                 OutputSize{project.width(), project.height()});
    e.framing = g.framing;
    e.x = g.x;
    e.y = g.y;
    return e;
}

SceneElement textAt(const QString &key, double x, double y)
{
    SceneElement e = makeElement(SceneElement::Kind::text, key);
    e.text = QStringLiteral("Ship it");
    e.x = x;
    e.y = y;
    // The width turns up again as maxWidth:600.0 in the script that puts the texts back after Esc.
    e.textMaxWidth = 600;
    return e;
}

// The id must name an existing preset, since the result of the lookup is dereferenced as it
// stands.
FramingSpec presetSpec(const QString &id)
{
    FramingSpec spec = PlacementPreset::preset(id)->spec;
    spec.presetID = id;
    return spec;
}

} // namespace

// A drag is begun with a press point, updated with further points and ended by the release. While
// it runs, its state is the session in controller().layoutDrag(); the page is moved by scripts,
// which the rig records, and the project's elements stay as they are until endLayoutDrag commits
// one undo step. The tests look at these three places: session, scripts and model.
class LayoutDragTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsHome;
    // Made anew for each test; a test may also reset it early to close the document.
    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    // The first scene of the project, whichever one is selected. Tests that change the selection
    // rely on this difference.
    ScenePtr scene() { return project().scenes().first(); }

    // Where the element's centre shows, in project pixels.
    QPointF screenCentre(const SceneElement &e)
    {
        const OutputSize output{project().width(), project().height()};
        const VisiblePlane plane = visiblePlaneSize(scene()->camera(), output);
        // Scales the offset from the camera's look-at point to pixels and adds it to the middle of
        // the picture. With 1920 pixels over a visible width of 4 and the camera looking at 0, x =
        // 1 shows at 960 + 480 = 1440. The height is subtracted because y grows upwards in the
        // scene and downwards on the screen.
        return {output.w() / 2 + output.w() / plane.visibleWidth * (e.x.value_or(0) - plane.camera.lookAtX),
                output.h() / 2 - output.h() / plane.visibleHeight * (e.y.value_or(0) - plane.camera.lookAtY)};
    }
    // A new QSettings object on each call reads what is stored at that moment.
    bool dragged() { return QSettings().value(QString(kHasDraggedMediaLayoutKey), false).toBool(); }

private slots:
    void initTestCase()
    {
        QVERIFY(settingsHome.isValid());
        // On Unix, QSettings keeps its files below this directory, so the flag written by a drag
        // stays out of the user's own settings. It has to be set before the first QSettings object
        // is made.
        qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());
    }

    void init()
    {
        // The flag outlives a test, so it is removed first; otherwise dragged() could report an
        // earlier test's drag.
        QSettings().remove(QString(kHasDraggedMediaLayoutKey));
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 4});
        scene()->setCompositionID(kComposition);
        // The setup may have run scripts already; from here on ranWith finds only those of the
        // test.
        f->rig->scripts.clear();
    }
    void cleanup()
    {
        // The fixture is already gone if a test closed the document. Otherwise a drag may still be
        // running, as at the end of laterMediaWinsAndKeyframedIsSkipped, and is dropped before the
        // fixture goes.
        if (f)
            clearLayoutDrag(controller());
        f.reset();
    }

    void revealRanges_data()
    {
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("span");
        QTest::addColumn<bool>("farSide");
        QTest::addColumn<RevealRange>("expected");
        // The figures fit 1 -/+ 0.7 x extent, less half the span: 1 - 0.175 = 0.825 and 1 + 0.175
        // = 1.175, less 0.5, give 0.325 and 0.675. The near side does the same around 0.
        QTest::newRow("far side") << 0.25 << 1.0 << true << RevealRange{0.325, 0.675};
        QTest::newRow("far side, narrow region") << 0.1 << 0.4 << true << RevealRange{0.93 - 0.2, 1.07 - 0.2};
        QTest::newRow("near side") << 0.25 << 1.0 << false << RevealRange{-0.175 - 0.5, 0.175 - 0.5};
        // The upper bound would be 0.35 - 0.8 = -0.45, but the region's end is held at 0.85, and
        // 0.85 - 1.6 gives the -0.75 expected here.
        QTest::newRow("near side, wide region") << 0.5 << 1.6 << false << RevealRange{-0.35 - 0.8, 0.05 - 0.8};
        // The lower bound is -0.07 - 1 = -1.07 and the upper one 0.85 - 2 = -1.15, so they are in
        // the wrong order. Both ends then take the middle, -1.11.
        QTest::newRow("crossed bounds meet") << 0.1 << 2.0 << false << RevealRange{-1.11, -1.11};
    }
    void revealRanges()
    {
        QFETCH(double, extent);
        QFETCH(double, span);
        QFETCH(bool, farSide);
        QFETCH(RevealRange, expected);
        const RevealRange got = revealRange(extent, span, farSide);
        // Sums such as 0.93 - 0.2 are not exact in binary, so a small tolerance is allowed and the
        // value found is printed on failure.
        QVERIFY2(qAbs(got.lo - expected.lo) < 1e-9, qPrintable(QString::number(got.lo)));
        QVERIFY2(qAbs(got.hi - expected.hi) < 1e-9, qPrintable(QString::number(got.hi)));
    }

    void scriptsEscapeEverything()
    {
        // The very small y is there for its notation: it must reach the script as -2e-07, which
        // JavaScript reads as a number.
        const QString media = mediaPositionScript(0.5, -2e-7, QStringLiteral("a'b\"c</script>"), QStringLiteral("k'\\"));
        // The literals are compared after decoding, so the escaping may take any form as long as
        // the page gets the same text back, composition first and key second.
        QCOMPARE(ControllerRig::jsStringLiterals(media), (QStringList{QStringLiteral("a'b\"c</script>"),
                                                                       QStringLiteral("k'\\")}));
        QVERIFY(!media.contains(QLatin1String("</script>")));
        QVERIFY(media.contains(QLatin1String("o.position.x=0.5;o.position.y=-2e-07;")));
        QVERIFY(media.startsWith(QLatin1String("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[")));

        // Without placements there is no script, so a caller has nothing to run.
        QCOMPARE(textPlacementsScript({}), QString());
        const QString texts = textPlacementsScript(
            {{QStringLiteral("t'1"), 10, 20.5, 300, QStringLiteral("pre-wrap")},
             {QStringLiteral("t2"), 1, 2, std::nullopt, QStringLiteral("pre")}});
        QCOMPARE(ControllerRig::jsStringLiterals(texts),
                 (QStringList{"t'1", "pre-wrap", "t2", "pre"}));
        // Whole numbers are written with a decimal point, 10 as 10.0, and a missing maximum width
        // becomes null instead of being left out.
        QVERIFY(texts.contains(QLatin1String("{left:10.0,top:20.5,maxWidth:300.0,whiteSpace:")));
        QVERIFY(texts.contains(QLatin1String("maxWidth:null")));
    }

    void whatCanBeDragged_data()
    {
        // 0 selects the media, 1 the text and 4 the 3D model; 2 and 3 also select the media, after
        // it has been given a keyframe or lost its framing; -1 selects nothing.
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("withText");
        QTest::addColumn<bool>("expected");
        QTest::newRow("nothing selected") << -1 << true << false;
        QTest::newRow("text") << 1 << true << true;
        QTest::newRow("media beside a text") << 0 << true << true;
        // The 3D model is in the scene here too, so it does not count as something to lay the
        // media out against.
        QTest::newRow("media alone") << 0 << false << false;
        QTest::newRow("media with a keyframed position") << 2 << true << false;
        QTest::newRow("media without framing") << 3 << true << false;
        QTest::newRow("3D model") << 4 << true << false;
    }
    void whatCanBeDragged()
    {
        QFETCH(int, selected);
        QFETCH(bool, withText);
        QFETCH(bool, expected);
        SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        // One keyframe on one axis is enough: the position then comes from the animation.
        if (selected == 2)
            m.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.x"), 0,
                                                           {Keyframe{QUuid::createUuid(), 1, 0.1, "none"}}}}};
        if (selected == 3)
            m.framing.reset();
        QList<SceneElement> list{m};
        if (withText)
            list << textAt(QStringLiteral("pw-text-1"), 100, 100);
        const SceneElement model = makeElement(SceneElement::Kind::model3D, QStringLiteral("pw-model-1"));
        list << model;
        scene()->setElements(list);
        // The text's place in the list is right only in a row that has a text, which holds for the
        // row that selects it.
        if (selected >= 0)
            controller().setSelection(SelectedItem::element(selected == 1 ? list.at(1).id : selected == 4 ? model.id : m.id));
        QCOMPARE(canDragSelectedElement(controller()), expected);
    }

    void pressesThatAreNotDrags()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        scene()->setElements({m});
        // The press hits the media, but media alone in its scene cannot be dragged.
        QVERIFY(!beginLayoutDrag(controller(), screenCentre(m))); // no text or logo
        scene()->setElements({m, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        QVERIFY(!beginLayoutDrag(controller(), {2, 2})); // beside the media
        controller().setIsExporting(true);
        // The same point starts a drag as soon as the export flag is off again, so the flag is the
        // sole reason for this refusal.
        QVERIFY(!beginLayoutDrag(controller(), screenCentre(m)));
        controller().setIsExporting(false);
        QVERIFY(beginLayoutDrag(controller(), screenCentre(m)));
        QVERIFY(!beginLayoutDrag(controller(), screenCentre(m))); // one at a time
        // A press without a move commits nothing.
        endLayoutDrag(controller());
        // Anything the release might have put off gets its chance to run before the test checks
        // that no undo step was made.
        ControllerRig::settle();
        QVERIFY(!controller().layoutDrag());
        QCOMPARE(f->undo.undoCount(), 0);
        QVERIFY(!dragged());
    }

    void laterMediaWinsAndKeyframedIsSkipped()
    {
        const SceneElement below = media(presetSpec(QStringLiteral("centered")), project());
        SceneElement above = media(presetSpec(QStringLiteral("centered")), project());
        // Both media have the same key and place, so the id is what tells which one was hit.
        above.id = QUuid::createUuid();
        scene()->setElements({below, above, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        QVERIFY(beginLayoutDrag(controller(), screenCentre(above)));
        QCOMPARE(controller().layoutDrag()->elementID, above.id);
        // A second press is refused while a drag runs, so the first one has to go before the next
        // try.
        clearLayoutDrag(controller());
        above.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.y"), 0,
                                                           {Keyframe{QUuid::createUuid(), 1, 0.1, "none"}}}}};
        scene()->setElements({below, above, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        // The upper media still covers the point, but with a keyframed position it is passed over
        // and the press reaches the one below.
        QVERIFY(beginLayoutDrag(controller(), screenCentre(above)));
        QCOMPARE(controller().layoutDrag()->elementID, below.id);
    }

    void anchorDrag()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        const SceneElement t = textAt(QStringLiteral("pw-text-1"), 100, 100);
        scene()->setElements({m, t});
        const QPointF start = screenCentre(m);
        QVERIFY(beginLayoutDrag(controller(), start));
        const LayoutDragSession &drag = *controller().layoutDrag();
        // The centred preset slides along neither axis, so the drag changes the anchor and leaves
        // the texts alone.
        QVERIFY(!drag.revealX && !drag.revealY);
        QCOMPARE(drag.sceneID, scene()->id());

        // 40 pixels to the right and 30 up, as screen y grows downwards: anchorU rises above 0.5
        // and anchorV falls below it.
        updateLayoutDrag(controller(), start + QPointF(40, -30));
        QVERIFY(controller().layoutDrag()->moved);
        const FramingSpec moved = controller().layoutDrag()->spec;
        QVERIFY(moved.anchorU > 0.5 && moved.anchorV < 0.5);
        ControllerRig::settle();
        const QStringList pokes = f->rig->ranWith(QStringLiteral("o.position.x="));
        QVERIFY(!pokes.isEmpty());
        // Exactly two literals, the composition and the key, both with quotes in them and in the
        // order the script uses them.
        QCOMPARE(ControllerRig::jsStringLiterals(pokes.last()), (QStringList{kComposition, m.key}));
        QVERIFY(f->rig->ranWith(QStringLiteral("__pwPreviewStyle")).isEmpty()); // texts stay
        QCOMPARE(scene()->elements().at(0), m); // the model waits for the release

        // Far beyond the region the media is pinned at its edge.
        updateLayoutDrag(controller(), start + QPointF(5000, 5000));
        QCOMPARE(controller().layoutDrag()->spec.anchorU, 1.0);
        QCOMPARE(controller().layoutDrag()->spec.anchorV, 1.0);
        // Back to the earlier offset after the excursion to the edge. The release must commit the
        // spec seen there, so each update has to count from the press point and not add to the
        // last position.
        updateLayoutDrag(controller(), start + QPointF(40, -30));

        f->roundTrip([&] { endLayoutDrag(controller()); }, QStringLiteral("Move Media"));
        const SceneElement after = scene()->elements().at(0);
        QCOMPARE(after.framing->spec->anchorU, moved.anchorU);
        QCOMPARE(after.framing->spec->anchorV, moved.anchorV);
        // Both values grow: the pointer went up on the screen, which is the direction of a larger
        // y in the scene.
        QVERIFY(*after.x > *m.x && *after.y > *m.y);
        // The position is kept twice, in the element's x and y and in the defaults of its animated
        // properties, and the two have to agree after the commit.
        QCOMPARE(animatedDefault(after, u"position.x"), after.x);
        QCOMPARE(animatedDefault(after, u"position.y"), after.y);
        QCOMPARE(scene()->elements().at(1), t);
        QVERIFY(!controller().layoutDrag());
        QVERIFY(dragged());
    }

    void revealDragReplacesTexts()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("right-panel")), project());
        const SceneElement t = textAt(QStringLiteral("pw-text-'1"), 300, 500);
        scene()->setElements({m, t});
        const QPointF start = screenCentre(m);
        QVERIFY(beginLayoutDrag(controller(), start));
        // This preset slides sideways only, so x changes the region and the vertical part of the
        // drag has no effect.
        QVERIFY(controller().layoutDrag()->revealX);
        QVERIFY(!controller().layoutDrag()->revealY);
        // Copied before the first update, as the limits to hold the region to are those found at
        // the press.
        const RevealRange range = controller().layoutDrag()->regionXRange;

        updateLayoutDrag(controller(), start + QPointF(-150, 80));
        const LayoutDragSession &drag = *controller().layoutDrag();
        QVERIFY(drag.spec.regionX < 0.5);
        QVERIFY(drag.spec.regionX >= range.lo && drag.spec.regionX <= range.hi);
        QCOMPARE(drag.spec.regionY, 0.0); // the other axis does not move
        QCOMPARE(drag.spec.anchorV, 0.5);
        ControllerRig::settle();
        const QStringList styles = f->rig->ranWith(QStringLiteral("__pwPreviewStyle"));
        QVERIFY(!styles.isEmpty());
        // The text's key has an apostrophe, so finding it among the decoded literals checks the
        // escaping of the texts' script as well.
        QVERIFY(ControllerRig::jsStringLiterals(styles.last()).contains(t.key));

        f->roundTrip([&] { endLayoutDrag(controller()); }, QStringLiteral("Adjust Layout"));
        const SceneElement movedText = scene()->elements().at(1);
        // Which of the three values changes depends on the layout, so a change in one of them is
        // enough.
        QVERIFY(movedText.x != t.x || movedText.y != t.y || movedText.textMaxWidth != t.textMaxWidth);
        QVERIFY(scene()->elements().at(0).framing->spec->regionX < 0.5);
        // A single undo must bring back media and text together, which shows that the release made
        // one step for both.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->elements(), (QList<SceneElement>{m, t}));
    }

    // The texts' restyling after a reveal drag lets go of the scene once the page answered:
    // the scene is freed when it leaves the project, and when the document closes.
    void revealDragLetsTheSceneGo_data()
    {
        QTest::addColumn<bool>("closeDocument");
        QTest::newRow("scene deleted") << false;
        QTest::newRow("document closed") << true;
    }
    void revealDragLetsTheSceneGo()
    {
        QFETCH(bool, closeDocument);
        const SceneElement m = media(presetSpec(QStringLiteral("right-panel")), project());
        scene()->setElements({m, textAt(QStringLiteral("pw-text-1"), 300, 500), textAt(QStringLiteral("pw-text-2"), 300, 700)});
        const QPointF start = screenCentre(m);
        QVERIFY(beginLayoutDrag(controller(), start));
        updateLayoutDrag(controller(), start + QPointF(-150, 80));
        // Counted before the release, since the update may have restyled the texts already; a
        // higher count afterwards has to come from the release.
        const qsizetype restyles = f->rig->ranWith(QStringLiteral("pw-text-2")).size();
        endLayoutDrag(controller());
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Adjust Layout"));
        // Both texts restyled, one after the other.
        QTRY_VERIFY(f->rig->ranWith(QStringLiteral("pw-text-2")).size() > restyles);
        // A rebuild still under way could keep the scene alive for reasons that have nothing to do
        // with the restyling.
        f->settleRebuilds();

        // A weak pointer does not keep the scene alive itself. It expires once the last shared
        // owner lets go, so a callback that still holds the scene makes the wait below time out.
        std::weak_ptr<VideoScene> dragged = scene();
        if (closeDocument) {
            f.reset();
        } else {
            const ScenePtr other = project().scenes().at(1);
            // The other scene is selected first, so the selection does not name a scene that is no
            // longer in the project.
            project().setSelectedSceneID(other->id());
            project().setScenes({other});
        }
        QTRY_VERIFY2(dragged.expired(), "something still holds the dragged scene");
    }

    void escapePutsThePageBack()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("right-panel")), project());
        const SceneElement t = textAt(QStringLiteral("pw-text-1"), 300, 500);
        scene()->setElements({m, t});
        QVERIFY(beginLayoutDrag(controller(), screenCentre(m)));
        updateLayoutDrag(controller(), screenCentre(m) + QPointF(-100, 0));
        ControllerRig::settle();
        // The scripts of the drag are dropped, so the counts below cover the ones that put the
        // page back.
        f->rig->scripts.clear();

        // The key goes to a widget that has nothing to do with the preview: while a drag runs, Esc
        // has to be caught wherever it is sent.
        QWidget receiver;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QVERIFY(QCoreApplication::sendEvent(&receiver, &esc)); // swallowed
        ControllerRig::settle();
        QVERIFY(!controller().layoutDrag());
        const QStringList back = f->rig->ranWith(QStringLiteral("o.position.x="));
        QCOMPARE(back.size(), 1);
        // The media returns to the x in the model, which the drag has not touched.
        QVERIFY(back.first().contains(QStringLiteral("o.position.x=") + preview::jsNumber(*m.x)));
        const QStringList texts = f->rig->ranWith(QStringLiteral("__pwPreviewStyle"));
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.first().contains(QLatin1String("left:300.0,top:500.0,maxWidth:600.0")));

        // The release after it commits nothing, and Esc reaches others again.
        endLayoutDrag(controller());
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(scene()->elements(), (QList<SceneElement>{m, t}));
        // A new event is needed, because the first one carries the accepted state from its own
        // delivery.
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver, &again);
        QVERIFY(!again.isAccepted() || !controller().layoutDrag());
    }

    void overlayPressRestores()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        scene()->setElements({m, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        // Has the controller listen for the page's message that a press began on an overlay.
        installLayoutDragCancel(controller());
        QVERIFY(beginLayoutDrag(controller(), screenCentre(m)));
        updateLayoutDrag(controller(), screenCentre(m) + QPointF(30, 0));
        f->rig->post(R"({"type":"overlayPressBegan"})");
        // Checked without waiting: the message ends the drag at once, so the release that follows
        // finds no session and commits nothing.
        QVERIFY(!controller().layoutDrag());
        endLayoutDrag(controller());
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
    }

    void sceneGoneDuringTheDrag()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        scene()->setElements({m, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        QVERIFY(beginLayoutDrag(controller(), screenCentre(m)));
        updateLayoutDrag(controller(), screenCentre(m) + QPointF(30, 0));
        // A copy, because the session in the controller may change with the next update.
        const LayoutDragSession before = *controller().layoutDrag();
        // The media leaves the scene while the button is held. The update finds no element and
        // keeps the spec, and the release makes no undo step and does not set the flag.
        scene()->setElements({textAt(QStringLiteral("pw-text-1"), 100, 100)});
        updateLayoutDrag(controller(), screenCentre(m) + QPointF(60, 0));
        QCOMPARE(controller().layoutDrag()->spec, before.spec); // unchanged
        endLayoutDrag(controller());
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), 0);
        QVERIFY(!dragged());
    }

    void beginAndEndStayWithTheDraggedScene()
    {
        const SceneElement m = media(presetSpec(QStringLiteral("centered")), project());
        scene()->setElements({m, textAt(QStringLiteral("pw-text-1"), 100, 100)});
        QVERIFY(beginLayoutDrag(controller(), screenCentre(m)));
        updateLayoutDrag(controller(), screenCentre(m) + QPointF(30, 0));
        // The selection moves to the other scene while the button is held.
        project().setSelectedSceneID(project().scenes().at(1)->id());
        // Each scene is 4 s long, so 5 s lies in the second one and both playhead and selection
        // have left the dragged scene.
        project().setGlobalTime(5);
        endLayoutDrag(controller());
        // The release goes by the scene stored in the session when the press began, so the first
        // scene gets the change and the second stays empty.
        QVERIFY(scene()->elements().at(0).framing->spec->anchorU > 0.5);
        QVERIFY(project().scenes().at(1)->elements().isEmpty());
    }
};

KINORA_TEST_MAIN(LayoutDragTest)
#include "tst_layout_drag.moc"
