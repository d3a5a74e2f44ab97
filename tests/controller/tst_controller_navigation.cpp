// Selection, the playhead and scene navigation on a fake page: which scene a time selects,
// what the page is asked, the pre-roll cadence while playing, jumps and frame steps.
#include "ControllerRig.h"

#include "controller/Playhead.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "controller/UndoManager.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::testing;

// Drives the controller's free functions for selection, seeking, scene jumps and frame steps over
// a fake page, then reads the result back from three places: the project, the controller's
// selection and the scripts the rig recorded. init builds a fresh project and rig for each test,
// and most tests then call loadScenes, which empties the records so that what is counted
// afterwards comes from the test itself. Tests that skip loadScenes look at how the controller
// behaves before a page is loaded.
class ControllerNavigationTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Project> m_project;
    // Its controller refers to *m_project, so the rig has to go first; the order of these members
    // and the order in cleanup both see to that.
    std::unique_ptr<ControllerRig> m_rig;
    // Counts calls to the rebuildKeyframeLayers hook. loadScenes sets it back to 0, so rebuilds
    // caused by the loading itself do not count.
    int m_layerRebuilds = 0;

    ProjectController &controller() { return *m_rig->controller; }
    Project &project() { return *m_project; }
    // Looks the scene up by its present index: once scene 0 is deleted, scene(0) is what used to
    // be scene(1).
    ScenePtr scene(int i) { return project().scenes().at(i); }

    // Scenes of 1, 2 and 3 s on a loaded page (composition ids "scene-0".."scene-2").
    void loadScenes(int count = 3)
    {
        // Scene i lasts i + 1 seconds. With the default three, the scenes start at 0, 1 and 3 s
        // and the project ends at 6 s; the times in the data tables rest on these numbers.
        for (int i = 0; i < count; ++i)
            project().addScene(QStringLiteral("S%1").arg(i), i + 1);
        controller().previewSync().refresh();
        m_rig->finishNavigation();
        // The rebuild ends some time after the navigation does, so it is polled for; clearing the
        // scripts before it is over would let its own scripts into the test's counts.
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(m_rig->engine().isProjectLoaded());
        m_rig->scripts.clear();
        m_layerRebuilds = 0;
    }

private slots:
    void init()
    {
        m_project = std::make_unique<Project>();
        // One frame is 1/30 s; the expected times of stepFrames are written as fractions of 30
        // because of it.
        m_project->setFps(30);
        m_rig = std::make_unique<ControllerRig>(*m_project);
        m_layerRebuilds = 0;
        controller().hooks().rebuildKeyframeLayers = [this] { ++m_layerRebuilds; };
    }

    void cleanup()
    {
        // The controller was given the project by reference, so it is released while the project
        // still exists.
        m_rig.reset();
        m_project.reset();
    }

    void selectedElementIsSoughtInTheSelectedSceneOnly()
    {
        loadScenes(2);
        const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-A"));
        scene(1)->setElements({text});
        project().setSelectedSceneID(scene(0)->id());
        // The selection takes the id although the element lives in the other scene.
        // selectedElement finds nothing until scene 1 is the selected scene, and then finds the
        // text without a new setSelection.
        controller().setSelection(SelectedItem::element(text.id));
        QVERIFY(!selectedElement(controller()));
        project().setSelectedSceneID(scene(1)->id());
        QCOMPARE(selectedElement(controller())->id, text.id);
    }

    void selectingSendsTheRightPageCall_data()
    {
        QTest::addColumn<int>("kind");
        // True means that the page is asked to select the element, false that it is asked to
        // deselect instead; exactly one of the two calls is expected in each row.
        QTest::addColumn<bool>("selectsInPage");
        QTest::newRow("text") << int(SceneElement::Kind::text) << true;
        QTest::newRow("logo") << int(SceneElement::Kind::logo) << true;
        QTest::newRow("media") << int(SceneElement::Kind::media) << false;
        QTest::newRow("3D model") << int(SceneElement::Kind::model3D) << false;
    }

    void selectingSendsTheRightPageCall()
    {
        QFETCH(int, kind);
        QFETCH(bool, selectsInPage);
        loadScenes(2);
        project().setSelectedSceneID(scene(1)->id());
        const SceneElement e = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-x-1234ABCD"));
        scene(1)->setElements({e});
        // Something of another kind is selected beforehand, so the check below shows that
        // selecting an element replaces it rather than adding to it.
        controller().setSelection(SelectedItem::zoomSegment(QUuid::createUuid()));
        selectElement(controller(), e);
        ControllerRig::settle();
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(e.id));
        QVERIFY(!controller().selectedZoomSegmentID());
        const QStringList select = m_rig->ranWith(QStringLiteral("__selectBySelector"));
        const QStringList deselect = m_rig->ranWith(QStringLiteral("__deselectElement"));
        QCOMPARE(select.size(), selectsInPage ? 1 : 0);
        QCOMPARE(deselect.size(), selectsInPage ? 0 : 1);
        if (selectsInPage) {
            QVERIFY(select.first().contains(QStringLiteral("#pw-x-1234ABCD")));
            // The call names the scene's composition as well as the element's key; scene-1 is the
            // second scene, the one selected above.
            QVERIFY(select.first().contains(QStringLiteral("scene-1")));
        }
    }

    void selectingWithoutASelectedSceneDoesNothing()
    {
        // The project has no scene here and no page was loaded. The element exists only as a local
        // value, and selecting it must leave both the selection and the page's scripts empty.
        const SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        selectElement(controller(), e);
        ControllerRig::settle();
        QVERIFY(!controller().selectedElementID());
        QVERIFY(m_rig->scripts.isEmpty());
    }

    void duplicatableSelection_data()
    {
        QTest::addColumn<int>("kind");
        // Text and 3D models can be duplicated, media and logos cannot. The contextMenu test of
        // the page events expects the same split from the engine's menu.
        QTest::addColumn<bool>("offered");
        QTest::newRow("text") << int(SceneElement::Kind::text) << true;
        QTest::newRow("3D model") << int(SceneElement::Kind::model3D) << true;
        QTest::newRow("media") << int(SceneElement::Kind::media) << false;
        QTest::newRow("logo") << int(SceneElement::Kind::logo) << false;
    }

    void duplicatableSelection()
    {
        QFETCH(int, kind);
        QFETCH(bool, offered);
        loadScenes(1);
        const SceneElement e = makeElement(SceneElement::Kind(kind), QStringLiteral("pw-k"));
        scene(0)->setElements({e});
        controller().setSelection(SelectedItem::element(e.id));
        QCOMPARE(duplicatableSelectedElement(controller()).has_value(), offered);
    }

    // Whatever the project no longer holds is let go of, by an edit or by its undo or redo:
    // the selected item of every kind, and the page's pick of a scene that is gone. An item
    // an edit took away and an undo brings back is not selected again.
    void theSelectionLetsGoOfWhatIsGone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("element") << int(SelectedItem::Kind::element);
        QTest::newRow("zoom segment") << int(SelectedItem::Kind::zoomSegment);
        QTest::newRow("callout segment") << int(SelectedItem::Kind::calloutSegment);
    }
    void theSelectionLetsGoOfWhatIsGone()
    {
        QFETCH(int, kind);
        loadScenes(2);
        UndoManager undo;
        controller().setUndoManager(&undo);
        const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        // One item of each kind goes into the second scene whichever row runs, so a single scene
        // deletion can take away the selected item in every row.
        scene(1)->setElements({text});
        ZoomSegment zoom;
        zoom.id = QUuid::createUuid();
        scene(1)->setZoomSegments({zoom});
        CalloutSegment callout;
        callout.id = QUuid::createUuid();
        scene(1)->setCalloutSegments({callout});
        const SelectedItem item = SelectedItem::Kind(kind) == SelectedItem::Kind::element ? SelectedItem::element(text.id)
            : SelectedItem::Kind(kind) == SelectedItem::Kind::zoomSegment              ? SelectedItem::zoomSegment(zoom.id)
                                                                                        : SelectedItem::calloutSegment(callout.id);
        // Posts the message the page sends when something is clicked, which sets the engine's own
        // pick, a state separate from the controller's selection. The id pw-logo-x belongs to no
        // element of the project, so the controller's selection stays as it was; the composition
        // id is what ties the pick to a scene.
        const auto pick = [this](const QString &composition) {
            const QJsonObject element{{"tag", "div"}, {"id", "pw-logo-x"}, {"compositionID", composition}};
            m_rig->post(QJsonDocument(QJsonObject{{"type", "elementSelected"}, {"element", element}}).toJson());
            QVERIFY(controller().engine().selectedElement());
        };

        // Another scene's deletion leaves both alone.
        controller().setSelection(item);
        pick(*scene(1)->compositionID());
        // After this the scene holding the item has moved from index 1 to index 0, which is why
        // the next deletion also names scene(0) yet hits the other scene.
        deleteScene(controller(), scene(0));
        QCOMPARE(controller().selection(), item);
        QVERIFY(controller().engine().selectedElement());
        ControllerRig::settle(); // each deletion is a step of its own

        // Its own scene's deletion lets go of both; the undo brings the scene back, not them.
        deleteScene(controller(), scene(0));
        QVERIFY(project().scenes().isEmpty());
        QVERIFY(controller().selection().isNone());
        QVERIFY(!controller().engine().selectedElement());
        QVERIFY(undo.undo());
        QCOMPARE(project().scenes().size(), 1);
        QVERIFY(controller().selection().isNone());

        // Selected again, then gone with a redo of the deletion: nothing reads as selected.
        controller().setSelection(item);
        // Both the selection and the pick are set anew, since the undo restored neither; without
        // this the checks after the redo would pass on values that were already empty.
        pick(*scene(0)->compositionID());
        QVERIFY(undo.redo());
        QVERIFY(controller().selection().isNone());
        QVERIFY(!controller().engine().selectedElement());
        // Brings the scene back once more, as the last part needs it in the project with its lists
        // filled.
        QVERIFY(undo.undo());

        // Gone from its scene alone, by an edit of the scene's lists.
        controller().setSelection(item);
        // Emptying the three lists covers each row with the same lines: one of them holds the
        // selected item, and the scene itself stays.
        scene(0)->setElements({});
        scene(0)->setZoomSegments({});
        scene(0)->setCalloutSegments({});
        QVERIFY(controller().selection().isNone());
        // The undo manager is a local that ends with this function, while the controller lives
        // until cleanup, so the controller has to be detached from it first.
        controller().setUndoManager(nullptr);
    }

    // An undo that takes the selected item away lets go of it once it is over; its redo
    // selects the item again, unless another was selected meanwhile.
    void anUndoLetsGoAndItsRedoSelectsAgain_data() { theSelectionLetsGoOfWhatIsGone_data(); }
    void anUndoLetsGoAndItsRedoSelectsAgain()
    {
        QFETCH(int, kind);
        loadScenes(1);
        UndoManager undo;
        controller().setUndoManager(&undo);
        // Present before and after the undo, so it can be selected later as the item that a redo
        // must not replace.
        const SceneElement kept = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-kept"));
        scene(0)->setElements({kept});

        // A snapshot of the scene's three lists, so that one function can put back any state
        // whatever kind of item the row adds.
        struct Contents
        {
            QList<SceneElement> elements;
            QList<ZoomSegment> zooms;
            QList<CalloutSegment> callouts;
        };
        const ScenePtr s = scene(0);
        // Swaps in the given contents and registers the swap back. Run by an undo, it registers
        // its own inverse, which becomes the redo: apply(added) leaves a step back to the kept
        // text alone, and undoing that leaves a step forward to kept plus added. The registered
        // closure refers to this local function, so the steps may run only while the test does.
        std::function<void(const Contents &)> apply = [&](const Contents &next) {
            // Copied before the first setter runs; taken any later, it would hold some of the new
            // contents and the undo would not restore the old ones.
            const Contents before{s->elements(), s->zoomSegments(), s->calloutSegments()};
            s->setElements(next.elements);
            s->setZoomSegments(next.zooms);
            s->setCalloutSegments(next.callouts);
            undo.registerUndo(&controller(), QStringLiteral("Add"), [&apply, before] { apply(before); });
        };
        // Starts from what the scene already has, so applying it adds the item without removing
        // the kept text.
        Contents added{s->elements(), {}, {}};
        SelectedItem item;
        switch (SelectedItem::Kind(kind)) {
        case SelectedItem::Kind::element: {
            const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-added"));
            added.elements.append(text);
            item = SelectedItem::element(text.id);
            break;
        }
        case SelectedItem::Kind::zoomSegment: {
            ZoomSegment zoom;
            zoom.id = QUuid::createUuid();
            added.zooms.append(zoom);
            item = SelectedItem::zoomSegment(zoom.id);
            break;
        }
        default: {
            CalloutSegment callout;
            callout.id = QUuid::createUuid();
            added.callouts.append(callout);
            item = SelectedItem::calloutSegment(callout.id);
            break;
        }
        }
        // The explicit group ends the step at once, so the undo below has a complete step to take
        // back without waiting for the event loop.
        undo.beginGroup();
        apply(added);
        undo.endGroup();
        controller().setSelection(item);

        // Created after the item was selected, so it records two changes: the undo letting go and
        // the redo selecting again. Three lists are set each time, but the selection may change
        // just once for each.
        QSignalSpy changes(&controller(), &ProjectController::selectionChanged);
        QVERIFY(undo.undo());
        QVERIFY(!itemExists(project(), item));
        QVERIFY(controller().selection().isNone());
        QVERIFY(undo.redo());
        QCOMPARE(controller().selection(), item);
        QCOMPARE(changes.size(), 2);

        // Something else selected meanwhile stays selected.
        QVERIFY(undo.undo());
        QVERIFY(controller().selection().isNone());
        // A selection made between the undo and the redo takes precedence over the one the redo
        // would otherwise bring back.
        controller().setSelection(SelectedItem::element(kept.id));
        QVERIFY(undo.redo());
        QCOMPARE(controller().selection(), SelectedItem::element(kept.id));
        // And so does nothing, chosen after the undo.
        controller().setSelection(item);
        QVERIFY(undo.undo());
        QVERIFY(controller().selection().isNone());
        // Selecting the kept text and then nothing ends with the same empty selection the undo
        // left. The redo must still not select the item, so it is the choice made in between that
        // counts, not whether the selection is empty when the redo runs.
        controller().setSelection(SelectedItem::element(kept.id));
        controller().setSelection({});
        QVERIFY(undo.redo());
        QVERIFY(controller().selection().isNone());
        controller().setUndoManager(nullptr);
    }

    void segmentSelectionAndClearing()
    {
        loadScenes(1);
        const SceneElement e = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"));
        scene(0)->setElements({e});
        ZoomSegment zoom;
        zoom.id = QUuid::createUuid();
        scene(0)->setZoomSegments({zoom});
        controller().setSelection(SelectedItem::element(e.id));
        // The two plain setSelection calls leave a callout selected, so the zoom segment has
        // something to replace; neither of them sends the page a call.
        controller().setSelection(SelectedItem::calloutSegment(QUuid::createUuid()));
        selectZoomSegment(controller(), zoom.id);
        QVERIFY(!controller().selectedElementID());
        QVERIFY(!controller().selectedCalloutSegmentID());
        QCOMPARE(selectedZoomSegment(controller())->scene, scene(0));
        clearSelection(controller());
        ControllerRig::settle();
        QVERIFY(!controller().selectedZoomSegmentID());
        QVERIFY(!selectedZoomSegment(controller()));
        // One call comes from selectZoomSegment and one from clearSelection, as the page has
        // nothing of its own to show for a zoom segment.
        QCOMPARE(m_rig->ranWith(QStringLiteral("__deselectElement")).size(), 2);
    }

    void seekSelectsTheSceneUnderThePlayhead_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("sceneIndex");
        // A scene owns its start but not its end: 1.0 already belongs to the second scene. At 6.0
        // and beyond no scene lies under the playhead, and the last one is selected.
        QTest::newRow("inside the first") << 0.5 << 0;
        QTest::newRow("start of the second") << 1.0 << 1;
        QTest::newRow("start of the third") << 3.0 << 2;
        QTest::newRow("the end") << 6.0 << 2;
        QTest::newRow("past the end") << 9.0 << 2;
    }

    void seekSelectsTheSceneUnderThePlayhead()
    {
        QFETCH(double, time);
        QFETCH(int, sceneIndex);
        loadScenes();
        QList<double> synced;
        controller().hooks().syncMusicPlayer = [&synced](double t) { synced << t; };
        seek(controller(), time);
        // The time is kept as given, even past the end: seeking to 9.0 in a project of 6 s leaves
        // the playhead at 9.0.
        QCOMPARE(project().globalTime(), time);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(sceneIndex)->id()));
        QCOMPARE(synced, QList<double>{time});
        ControllerRig::settle();
        QCOMPARE(m_rig->ranWith(QStringLiteral("__seekProject")).size(), 1);
    }

    void seekKeepsThePageAloneUntilLoaded()
    {
        // The scene is added without a refresh, so no page is loaded. The project's time still
        // moves; only the call to the page is left out.
        project().addScene(QStringLiteral("A"), 2);
        seek(controller(), 1.5);
        ControllerRig::settle();
        QCOMPARE(project().globalTime(), 1.5);
        QVERIFY(m_rig->ranWith(QStringLiteral("__seekProject")).isEmpty());
    }

    void seekDuringExportDoesNothing()
    {
        loadScenes();
        seek(controller(), 2.0);
        controller().setIsExporting(true);
        seek(controller(), 4.0);
        // The namespace is needed: inside this class the plain name finds the test slot
        // stepFrames, which hides the free function.
        kinora::stepFrames(controller(), 1);
        // Still the time and scene of the seek made before the export began; 4.0 would have
        // selected the third scene.
        QCOMPARE(project().globalTime(), 2.0);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(1)->id()));
    }

    void keyframeLayersFollowTheSceneChange()
    {
        loadScenes();
        seek(controller(), 0.2); // already the selected scene
        ControllerRig::settle();
        QCOMPARE(m_layerRebuilds, 0);
        seek(controller(), 1.2); // to the second scene
        ControllerRig::settle();
        QCOMPARE(m_layerRebuilds, 1);
        // 1.4 lies in the same scene as 1.2, so the second rebuild is owed to the cleared
        // selection and not to crossing into another scene.
        project().setSelectedSceneID(std::nullopt);
        seek(controller(), 1.4); // from no scene to one
        ControllerRig::settle();
        QCOMPARE(m_layerRebuilds, 2);
    }

    void prerollRunsOnEverySecondSeekWhilePlaying()
    {
        loadScenes();
        project().setPlaybackState(Project::PlaybackState::playing);
        // In the last 0.5 s of the third scene the next is the first (composition "scene-0").
        seek(controller(), 5.6);
        seek(controller(), 5.7);
        seek(controller(), 5.8);
        ControllerRig::settle();
        const QStringList prerolls = m_rig->ranWith(QStringLiteral("__prerollComposition"));
        // The turns alternate starting with the first seek, so 5.6 and 5.8 pre-roll and 5.7 is
        // skipped.
        QCOMPARE(prerolls.size(), 2);
        QVERIFY2(prerolls.first().contains(QStringLiteral("scene-0")), qPrintable(prerolls.first()));
        // Earlier in the scene nothing is pre-rolled, whoever's turn it is.
        m_rig->scripts.clear();
        // Two seeks in a row make sure that one of them has the turn, so the empty result comes
        // from the time, 2.9 s before the scene's end.
        seek(controller(), 3.1);
        seek(controller(), 3.2);
        ControllerRig::settle();
        QVERIFY(m_rig->ranWith(QStringLiteral("__prerollComposition")).isEmpty());
        // Stopped: no pre-roll and the cadence does not advance.
        project().setPlaybackState(Project::PlaybackState::stopped);
        // The seek to 5.9 falls inside the pre-roll window, so while playing it would have used up
        // a turn; an unchanged parity shows that stopped seeks leave the cadence alone.
        const bool parity = controller().prerollParity();
        seek(controller(), 5.9);
        QCOMPARE(controller().prerollParity(), parity);
    }

    void oneSceneIsNeverPrerolled()
    {
        loadScenes(1);
        project().setPlaybackState(Project::PlaybackState::playing);
        // Both times lie in the last 0.5 s of the 1 s scene and one of the two seeks has the turn,
        // so what holds the pre-roll back is the lack of another scene.
        seek(controller(), 0.9);
        seek(controller(), 0.95);
        ControllerRig::settle();
        QVERIFY(m_rig->ranWith(QStringLiteral("__prerollComposition")).isEmpty());
    }

    void jumpToPrevious_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // Up to and including 0.5 s into a scene the jump goes to the previous scene's start,
        // later to the scene's own: 1.5 gives 0.0, but 1.6 gives 1.0. The first scene has no
        // previous one and gives 0.0, and the end at 6.0 counts as 3 s into the third scene.
        QTest::newRow("0.5 s into the second") << 1.5 << 0.0;
        QTest::newRow("0.6 s into the second") << 1.6 << 1.0;
        QTest::newRow("early in the first") << 0.3 << 0.0;
        QTest::newRow("0.4 s into the third") << 3.4 << 1.0;
        QTest::newRow("at the end") << 6.0 << 3.0;
    }

    void jumpToPrevious()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        loadScenes();
        seek(controller(), from);
        jumpToPreviousSceneStart(controller());
        QCOMPARE(project().globalTime(), to);
    }

    void jumpToNextStopsAtTheEnd()
    {
        loadScenes();
        seek(controller(), 0.2);
        jumpToNextSceneStart(controller());
        QCOMPARE(project().globalTime(), 1.0);
        jumpToNextSceneStart(controller());
        QCOMPARE(project().globalTime(), 3.0);
        // From the last scene the jump goes to the project's end at 6 s, and a further jump stays
        // there.
        jumpToNextSceneStart(controller());
        QCOMPARE(project().globalTime(), 6.0);
        jumpToNextSceneStart(controller());
        QCOMPARE(project().globalTime(), 6.0);
    }

    void stepFrames_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("to");
        // The time is rounded to the nearest frame before the step is added, and the result is
        // held between 0 and 6 s. 0.25 s is frame 7.5, which rounds to 8 and steps to 9; 10.2
        // rounds to 10 and steps back to 9.
        QTest::newRow("back at 0") << 0.0 << -1 << 0.0;
        QTest::newRow("forward at the end") << 6.0 << 1 << 6.0;
        QTest::newRow("forward from 1 s") << 1.0 << 1 << 31.0 / 30;
        QTest::newRow("half frame rounds up") << 0.25 << 1 << 9.0 / 30;
        QTest::newRow("back from between frames") << 10.2 / 30 << -1 << 9.0 / 30;
    }

    void stepFrames()
    {
        QFETCH(double, from);
        QFETCH(int, step);
        QFETCH(double, to);
        loadScenes();
        seek(controller(), from);
        // Set after the seek, so that the stop checked below is the work of the step. It holds for
        // the rows at 0 and 6 s too, where the time cannot move.
        project().setPlaybackState(Project::PlaybackState::playing);
        kinora::stepFrames(controller(), step);
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        // An absolute tolerance suits the rows that expect 0 as well, where a relative comparison
        // of doubles accepts nothing but an exact 0.
        QVERIFY(qAbs(project().globalTime() - to) < 1e-9);
    }
};

KINORA_TEST_MAIN(ControllerNavigationTest)
#include "tst_controller_navigation.moc"
