// Callout segment edits: where new callouts may go, how moves and trims are clamped and
// snapped, and the controller operations with their undo steps, selection, playhead, page
// scripts and live pokes.
#include "controller/EditFixture.h"
#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "editing/ElementAnimation.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

// Test columns travel as QVariant, so the type has to be declared before it can be added or
// fetched. The macro must stand at global scope with the full name; the alias Range further down
// is this same type.
Q_DECLARE_METATYPE(std::optional<kinora::editing::CalloutRange>)
Q_DECLARE_METATYPE(kinora::editing::CalloutLook)

namespace {

// Only the times are chosen here; region, zoom, dim, glow and corner radius are the defaults of
// newCallout.
CalloutSegment callout(double start, double end)
{
    return newCallout(CalloutRange{start, end});
}

// The scene belongs to no project, which is enough for the range functions because they read only
// the scene they are given. Passing a kind other than media makes a scene that has nothing to call
// out.
ScenePtr sceneWith(double duration, QList<CalloutSegment> callouts, SceneElement::Kind kind = SceneElement::Kind::media)
{
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), duration);
    scene->setElements({makeElement(kind, QStringLiteral("pw-x-1"))});
    scene->setCalloutSegments(callouts);
    return scene;
}

using Range = std::optional<CalloutRange>;

} // namespace

// The range tests call the calculating functions on lone scenes, while the rest act through the
// controller on the project made by init. Direct setters on a scene prepare a state without an
// undo step, so the step counts reflect only the calls under test.
class CalloutEditsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }
    // Returns a copy in stored order, so it has to be asked for again after an edit.
    QList<CalloutSegment> callouts(int i) { return scene(i)->calloutSegments(); }

private slots:
    // The expected ranges follow from a 3 s window centred on t, rounded to frames and slid into
    // the gap around t. A gap shorter than 3 s is filled whole, down to 0.6 s; below that there is
    // no proposal. An empty Range stands for a refusal.
    void proposals_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<QList<CalloutSegment>>("existing");
        QTest::addColumn<bool>("media");
        QTest::addColumn<int>("fps");
        QTest::addColumn<double>("t");
        QTest::addColumn<Range>("expected");
        const QList<CalloutSegment> none;
        // The window would run from -1.2 to 1.8, so it is cut to the whole scene, which is just
        // long enough.
        QTest::newRow("scene of exactly 0.6 s") << 0.6 << none << true << 60 << 0.3 << Range(CalloutRange{0, 0.6});
        QTest::newRow("scene of 0.59 s") << 0.59 << none << true << 60 << 0.3 << Range();
        QTest::newRow("no media") << 10.0 << none << false << 60 << 2.0 << Range();
        // The gap from 3 to 10 s would have room, so the refusal comes from t itself: the end of a
        // callout still counts as inside it.
        QTest::newRow("on a callout's end") << 10.0 << QList{callout(1, 3)} << true << 60 << 3.0 << Range();
        // The distance of 5e-10 s is within the tolerance, so t counts as being on the callout
        // although the second before it is free.
        QTest::newRow("just before a callout's start") << 10.0 << QList{callout(1, 3)} << true << 60 << 1.0 - 5e-10 << Range();
        QTest::newRow("inside a callout") << 10.0 << QList{callout(1, 3)} << true << 60 << 2.0 << Range();
        QTest::newRow("gap of exactly 0.6 s") << 10.0 << QList{callout(1, 3), callout(3.6, 5)} << true << 60 << 3.3
                                              << Range(CalloutRange{3, 3.6});
        QTest::newRow("gap of 0.5999 s") << 10.0 << QList{callout(1, 3), callout(3.5999, 5)} << true << 60 << 3.3 << Range();
        // Centred on 1.234 the window would start at -0.266, so it moves to the scene's start and
        // keeps its full 3 s.
        QTest::newRow("slides right at 30 fps") << 10.0 << none << true << 30 << 1.234 << Range(CalloutRange{0, 3.0});
        // 5.01 - 1.5 = 3.51 s is 105.3 frames, which rounds to frame 105. The end lies 90 frames
        // later at 195.
        QTest::newRow("snapped at 30 fps") << 10.0 << none << true << 30 << 5.01 << Range(CalloutRange{105.0 / 30, 195.0 / 30});
        // The window around 9.5 would end at 11, so it moves back until it ends with the scene.
        QTest::newRow("slides left at the end") << 10.0 << none << true << 60 << 9.5 << Range(CalloutRange{7.0, 10.0});
        // The gap from 2 to 6 s can only be found by comparing times. The list order puts the
        // later callout first and says nothing about neighbours.
        QTest::newRow("between callouts stored out of order") << 10.0 << QList{callout(6, 8), callout(1, 2)} << true << 60 << 4.0
                                                              << Range(CalloutRange{2.5, 5.5});
        // A frame rate of 0 cannot be used for rounding, so one frame per second is assumed: 3.7
        // rounds to 4 and 6.7 to 7.
        QTest::newRow("fps 0 counts as 1") << 10.0 << none << true << 0 << 5.2 << Range(CalloutRange{4.0, 7.0});
    }
    void proposals()
    {
        QFETCH(double, duration);
        QFETCH(QList<CalloutSegment>, existing);
        QFETCH(bool, media);
        QFETCH(int, fps);
        QFETCH(double, t);
        QFETCH(Range, expected);
        const ScenePtr s = sceneWith(duration, existing, media ? SceneElement::Kind::media : SceneElement::Kind::text);
        const Range got = proposedCalloutRange(*s, t, fps);
        // Comparing presence first ends the test on a mismatch, so expected is not dereferenced
        // while empty.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            QCOMPARE(got->start, expected->start);
            QCOMPARE(got->end, expected->end);
        }
    }

    // An empty Range means that the edit is refused or changes nothing, and callers then have no
    // step to register.
    void editedRanges_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<Range>("expected");
        // The edited callout stands at 3...5 between neighbours ending at 2 and starting at 6, in 10 s.
        QTest::newRow("moved and snapped") << 3.5041 << 5.5041 << Range(CalloutRange{3.5, 5.5});
        // The start is passed unchanged, which is how a trim of the end differs from a move.
        QTest::newRow("only the end") << 3.0 << 5.5 << Range(CalloutRange{3.0, 5.5});
        QTest::newRow("unchanged") << 3.0 << 5.0 << Range();
        // A start off by 5e-10 counts as the same start, so rounding noise from a drag does not
        // become an edit.
        QTest::newRow("within the slack") << 3.0 + 5e-10 << 5.0 << Range();
        // The start is cut at the neighbour's end of 2.0 while the requested end stays at 2.5. The
        // callout gets shorter and is not pushed along.
        QTest::newRow("not across the left neighbour") << 0.5 << 2.5 << Range(CalloutRange{2.0, 2.5});
        QTest::newRow("not across the right neighbour") << 5.0 << 7.0 << Range(CalloutRange{5.0, 6.0});
        // The end is cut at 6.0 and the start keeps 5.4913, not the nearest sixtieth, 329/60 =
        // 5.4833.
        QTest::newRow("squeezed: unsnapped") << 5.4913 << 6.2 << Range(CalloutRange{5.4913, 6.0});
        // Cut at the right neighbour, only 5.95 to 6.0 would remain, and 0.05 s is refused.
        QTest::newRow("too short even unsnapped") << 5.95 << 6.5 << Range();
        // The ends are not swapped for the caller; a start after the end gives nothing.
        QTest::newRow("reversed") << 5.0 << 3.0 << Range();
    }
    void editedRanges()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(Range, expected);
        const CalloutSegment edited = callout(3, 5);
        // The edited callout stands between the other two in the list, and the later neighbour
        // comes first, so neighbours have to be found by time.
        const ScenePtr s = sceneWith(10, {callout(6, 8), edited, callout(1, 2)});
        const Range got = editedCalloutRange(*s, edited.id, start, end, 60);
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            QCOMPARE(got->start, expected->start);
            QCOMPARE(got->end, expected->end);
        }
        // An id the scene does not hold gives nothing, whatever range is asked for.
        QVERIFY(!editedCalloutRange(*s, QUuid::createUuid(), start, end, 60));
    }

    void init()
    {
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        // Scene B starts at 4 s of the project, so its local times appear 4 s later on the global
        // playhead.
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 10});
        for (const ScenePtr &s : project().scenes())
            s->setElements({makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-%1").arg(s->label()))});
        // Setting up may already have sent scripts to the page. Clearing the record lets the tests
        // search for what their own calls sent.
        f->rig->scripts.clear();
    }
    void cleanup() { f.reset(); }

    // The number is an index into the array of edits in the test body, so rows and array entries
    // have to be kept in the same order.
    void editsUndoAndRedo_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("action");
        QTest::newRow("add") << 0 << "Add Callout";
        QTest::newRow("add before the others") << 1 << "Add Callout";
        QTest::newRow("edit") << 2 << "Edit Callout";
        QTest::newRow("trim the end") << 3 << "Edit Callout";
        QTest::newRow("delete") << 4 << "Delete Callout";
        QTest::newRow("store") << 5 << "Change Callout Zoom";
    }
    void editsUndoAndRedo()
    {
        QFETCH(int, op);
        QFETCH(QString, action);
        const CalloutSegment first = callout(5, 7);
        const CalloutSegment second = callout(8, 9);
        // The callouts at 5 to 7 and 8 to 9 leave the first 5 s free for both adds, and leave 1 s
        // after the first for the trim to 7.5.
        scene(1)->setCalloutSegments({first, second});
        const ScenePtr s = scene(1);
        const std::function<void()> edits[] = {
            [&] { QVERIFY(addCallout(controller(), *s, 2.5)); },
            [&] {
                // Centred on 0.5 the window would start at -1, so the new callout begins at 0,
                // ahead of both others in time.
                QVERIFY(addCallout(controller(), *s, 0.5));
                QCOMPARE(s->calloutSegments().size(), 3);
                QCOMPARE(s->calloutSegments().last().start, 0.0); // appended, not sorted
            },
            [&] { editCallout(controller(), *s, first.id, 4.0, 6.5); },
            [&] { editCallout(controller(), *s, first.id, 5.0, 7.5); },
            [&] { deleteCallout(controller(), *s, first.id); },
            [&] {
                // The call takes the complete new list, not a single change, so the edit starts
                // from a copy of what is stored.
                QList<CalloutSegment> list = s->calloutSegments();
                list[1].zoom = 1.4;
                mutateCalloutSegments(controller(), s->id(), list, QStringLiteral("Change Callout Zoom"));
            },
        };
        // Each edit has to leave exactly the named action to be undone, and roundTrip returns with
        // the edit applied, ready for the further undo and redo below.
        f->roundTrip(edits[op], action);
        // Undo and redo alternate without end, always under the first edit's name.
        QVERIFY(f->undo.undo());
        QCOMPARE(f->undo.redoActionName(), action);
        QVERIFY(f->undo.redo());
        QCOMPARE(f->undo.undoActionName(), action);
    }

    // Each value differs from the default of a new callout. A value equal to the default would be
    // no change and so would give no step.
    void looksAreNamedSteps_data()
    {
        QTest::addColumn<CalloutLook>("look");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("action");
        QTest::newRow("zoom") << CalloutLook::zoom << 1.4 << "Change Callout Zoom";
        QTest::newRow("dim") << CalloutLook::dim << 0.3 << "Change Callout Dim";
        QTest::newRow("glow") << CalloutLook::glow << 0.9 << "Change Callout Glow";
        QTest::newRow("radius") << CalloutLook::radius << 0.45 << "Change Callout Radius";
    }
    void looksAreNamedSteps()
    {
        QFETCH(CalloutLook, look);
        QFETCH(double, value);
        QFETCH(QString, action);
        const CalloutSegment first = callout(5, 7);
        const CalloutSegment second = callout(8, 9);
        scene(1)->setCalloutSegments({first, second});
        // Reads the field that the row's look stands for from the second callout, so one body can
        // check all four looks. The return after the switch only serves values outside the
        // enumeration.
        const auto shown = [&] {
            const CalloutSegment &c = scene(1)->calloutSegments().at(1);
            switch (look) {
            case CalloutLook::zoom: return c.zoom;
            case CalloutLook::dim: return c.dim;
            case CalloutLook::glow: return c.glow;
            case CalloutLook::radius: return c.cornerRadius;
            }
            return -1.0;
        };
        const double before = shown();
        // Guards the test itself: if the callout already showed the value, the edit below would
        // rightly register nothing.
        QVERIFY(before != value);
        f->roundTrip([&] { setCalloutLook(controller(), *scene(1), second.id, look, value); }, action);
        QCOMPARE(shown(), value);
        // The look must land on the callout named by its id, leaving its neighbour as it was.
        QCOMPARE(scene(1)->calloutSegments().first(), first);
        // The value it already shows, or a callout that is gone: no step.
        const int steps = f->undo.undoCount();
        setCalloutLook(controller(), *scene(1), second.id, look, value);
        // The value passed here differs from the one now shown, so it is the unknown id that has
        // to stop this call.
        setCalloutLook(controller(), *scene(1), QUuid::createUuid(), look, before);
        // Settling before the count lets a step registered late show up as well.
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
        QCOMPARE(shown(), value);
    }

    void addSelectsAndProposes()
    {
        project().setFps(30);
        project().setSelectedSceneID(scene(1)->id());
        controller().setSelection(SelectedItem::element(scene(1)->elements().first().id));
        // Something else is selected first, so that the checks below can see the new callout take
        // its place.
        controller().setSelection(SelectedItem::music());
        const std::optional<CalloutSegment> added = addCallout(controller(), *scene(1), 5.01);
        QVERIFY(added);
        // At 30 fps the start 5.01 - 1.5 = 3.51 rounds to 105/30 = 3.5, and the end is 3 s later.
        QCOMPARE(added->start, 3.5);
        QCOMPARE(added->end, 6.5);
        // From here to the corner radius these are the defaults of a new callout. The region
        // picker's tests rely on the same region of 0.3, 0.35, 0.7, 0.6.
        QCOMPARE(added->u0, 0.3);
        QCOMPARE(added->v0, 0.35);
        QCOMPARE(added->u1, 0.7);
        QCOMPARE(added->v1, 0.6);
        QCOMPARE(added->zoom, 1.05);
        QCOMPARE(added->dim, 0.8);
        QCOMPARE(added->glow, 0.2);
        QCOMPARE(added->cornerRadius, 0.2);
        QCOMPARE(callouts(1), QList<CalloutSegment>{*added});
        QCOMPARE(controller().selectedCalloutSegmentID(), std::optional<QUuid>(added->id));
        QVERIFY(!controller().selectedElementID() && !controller().isMusicTrackSelected());
        // The selection holds only an id; this lookup turns it into the scene and the segment
        // stored there.
        const std::optional<SceneCalloutSegment> selected = selectedCalloutSegment(controller());
        QVERIFY(selected);
        QCOMPARE(selected->scene, scene(1));
        QCOMPARE(selected->segment, *added);
        // The scene's timeline is rebuilt with the callout, and the page's selection cleared.
        QTRY_VERIFY(!f->rig->ranWith(QStringLiteral("tl.set(co, { u0: 0.3,")).isEmpty());
        QVERIFY(!f->rig->ranWith(QStringLiteral("__deselectElement")).isEmpty());
        // Its filmstrip is refreshed after the delay.
        QSignalSpy reset(&controller().previewSync(), &PreviewSync::thumbnailsReset);
        // The spy is created after the add, which works because the reset is delayed and has not
        // been sent yet.
        QVERIFY(reset.wait(5000));
        QVERIFY(reset.first().first().value<QList<QUuid>>().contains(scene(1)->id()));
    }

    void refusalsRegisterNothing()
    {
        // Both counts are taken before the scenes are prepared, so they also show that the direct
        // setters neither register a step nor mark the document.
        const int steps = f->undo.undoCount();
        const int changes = f->document->changeCount();
        scene(0)->setElements({makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-1"))});
        QVERIFY(!addCallout(controller(), *scene(0), 1.0)); // no media
        scene(1)->setCalloutSegments({callout(1, 3)});
        QVERIFY(!addCallout(controller(), *scene(1), 2.0)); // inside
        // These are the times the callout already has, so there is nothing to store.
        editCallout(controller(), *scene(1), callouts(1).first().id, 1.0, 3.0); // unchanged
        editCallout(controller(), *scene(1), QUuid::createUuid(), 4.0, 6.0); // unknown
        deleteCallout(controller(), *scene(1), QUuid::createUuid());
        // An id that belongs to no scene is ignored, even though the empty list would delete
        // everything in a real one.
        mutateCalloutSegments(controller(), QUuid::createUuid(), {}, QStringLiteral("Delete Callout"));
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps);
        QCOMPARE(f->document->changeCount(), changes);
        QCOMPARE(callouts(1).size(), 1);
    }

    void refusedWhileExporting()
    {
        const CalloutSegment a = callout(1, 3);
        scene(1)->setCalloutSegments({a});
        project().setSelectedSceneID(scene(1)->id());
        // The selection is made before the export begins, so that the test can show the refused
        // delete leaves it alone.
        selectCalloutSegment(controller(), a.id);
        controller().setIsExporting(true);
        f->rig->scripts.clear();
        // Taken after the preparation, so a difference at the end can only come from the refused
        // calls.
        const int changes = f->document->changeCount();
        QVERIFY(!addCallout(controller(), *scene(1), 6.0));
        editCallout(controller(), *scene(1), a.id, 1.5, 3.5);
        deleteCallout(controller(), *scene(1), a.id);
        // The empty list would remove the callout if it got through, so the comparison below would
        // notice.
        mutateCalloutSegments(controller(), scene(1)->id(), {}, QStringLiteral("Delete Callout"));
        // A poke changes no project data, but it would draw into the page the export is using, so
        // it is refused as well.
        pokeCalloutProperty(controller(), *scene(1), QStringLiteral("zoom"), 1.3);
        ControllerRig::settle();
        QCOMPARE(callouts(1), QList<CalloutSegment>{a});
        QCOMPARE(controller().selectedCalloutSegmentID(), std::optional<QUuid>(a.id));
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(f->document->changeCount(), changes);
        QVERIFY(f->rig->ranWith(QStringLiteral("pw-callout")).isEmpty());
        controller().setIsExporting(false);
        // Once the export is over, edits go through again.
        editCallout(controller(), *scene(1), a.id, 1.5, 3.5);
        QCOMPARE(callouts(1).first().start, 1.5);
    }

    void withoutUndoManagerTheDocumentIsMarked()
    {
        // Without an undo manager no step can mark the document as changed, so the edit has to do
        // that itself, and only once.
        controller().setUndoManager(nullptr);
        const int changes = f->document->changeCount();
        QVERIFY(addCallout(controller(), *scene(1), 2.0));
        QCOMPARE(f->document->changeCount(), changes + 1);
        QCOMPARE(f->undo.undoCount(), 0);
    }

    void deletingTheSelectedCallout()
    {
        const CalloutSegment a = callout(1, 2);
        const CalloutSegment b = callout(3, 4);
        const CalloutSegment c = callout(5, 6);
        scene(1)->setCalloutSegments({a, b, c});
        selectCalloutSegment(controller(), b.id);
        // Starts out as b's id, so the check below also fails if the signal is never sent.
        std::optional<QUuid> selectedWhenChanged = b.id;
        // The slot reads the selection at the moment the list changes. The selection has to be
        // cleared first, or listeners would find the id of a callout that no longer exists.
        connect(scene(1).get(), &VideoScene::calloutSegmentsChanged, this,
                [&] { selectedWhenChanged = controller().selectedCalloutSegmentID(); });
        deleteCallout(controller(), *scene(1), b.id);
        QCOMPARE(selectedWhenChanged, std::nullopt);
        QCOMPARE(callouts(1), (QList<CalloutSegment>{a, c}));
        QVERIFY(f->undo.undo());
        // The undo puts b back between a and c, not at the end of the list.
        QCOMPARE(callouts(1), (QList<CalloutSegment>{a, b, c}));
        // Undoing the delete restores the callout but does not select it again.
        QCOMPARE(controller().selectedCalloutSegmentID(), std::nullopt);
        // The lambda refers to a local variable of this test, so it is disconnected before that
        // variable goes out of scope.
        disconnect(scene(1).get(), nullptr, this, nullptr);
    }

    void selectionIsExclusive()
    {
        const CalloutSegment a = callout(1, 2);
        scene(1)->setCalloutSegments({a});
        // The id belongs to no zoom segment. Selecting does not look it up, so a random one is
        // enough to occupy the selection.
        selectZoomSegment(controller(), QUuid::createUuid());
        QSignalSpy changes(&controller(), &ProjectController::selectionChanged);
        selectCalloutSegment(controller(), a.id);
        QCOMPARE(changes.count(), 1); // from the zoom to the callout at once
        QCOMPARE(controller().selectedCalloutSegmentID(), std::optional<QUuid>(a.id));
        QVERIFY(!controller().selectedZoomSegmentID());
        controller().setSelection(SelectedItem::music());
        controller().setSelection({});
        // The controller accepts an id without a callout behind it, so readers have to go through
        // the lookup and handle an empty result.
        controller().setSelection(SelectedItem::calloutSegment(QUuid::createUuid()));
        QVERIFY(!selectedCalloutSegment(controller())); // the id is gone
    }

    void seeking_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("stops");
        // Scene B starts at 4 s; its callout runs from 2 to 3 s of it.
        QTest::newRow("other scene selected") << false << 5.0 << 5.0 << false;
        // The middle of the callout is 2.5 s into the scene, which is 4 + 2.5 = 6.5 on the
        // project's clock. A playhead outside the callout is taken there.
        QTest::newRow("outside: to the middle") << true << 4.5 << 6.5 << true;
        QTest::newRow("inside: stays") << true << 6.2 << 6.2 << true;
        // The end still counts as inside within the tolerance, and the playhead keeps its exact
        // value without being rounded to 7.
        QTest::newRow("on the end within the slack") << true << 7.0 + 5e-10 << 7.0 + 5e-10 << true;
    }
    void seeking()
    {
        QFETCH(bool, selected);
        QFETCH(double, playhead);
        QFETCH(double, expected);
        QFETCH(bool, stops);
        const CalloutSegment a = callout(2, 3);
        scene(1)->setCalloutSegments({a});
        project().setGlobalTime(playhead);
        // The scene is set after the playhead, so the first row can have scene A selected while
        // the time lies in B.
        project().setSelectedSceneID(scene(selected ? 1 : 0)->id());
        // Playback has to be running for the stop to be visible. With another scene selected, it
        // must go on.
        project().setPlaybackState(Project::PlaybackState::playing);
        seekToCalloutSegment(controller(), *scene(1), a);
        QCOMPARE(project().globalTime(), expected);
        QCOMPARE(project().playbackState() == Project::PlaybackState::stopped, stops);
        project().setPlaybackState(Project::PlaybackState::stopped);
    }

    void pokes()
    {
        // The apostrophe in the id checks that it is escaped when it is written into the script.
        scene(1)->setCompositionID(QStringLiteral("scene-'1"));
        project().setSelectedSceneID(scene(0)->id());
        pokeCalloutProperty(controller(), *scene(1), QStringLiteral("zoom"), 1.5);
        ControllerRig::settle();
        QVERIFY(f->rig->ranWith(QStringLiteral("pw-callout")).isEmpty()); // not the selected scene

        project().setSelectedSceneID(scene(1)->id());
        const int steps = f->undo.undoCount();
        pokeCalloutProperty(controller(), *scene(1), QStringLiteral("radius"), 0.35);
        QTRY_COMPARE(f->rig->ranWith(QStringLiteral("pw-callout")).size(), 1);
        const QString script = f->rig->ranWith(QStringLiteral("pw-callout")).first();
        // The script looks up the scene and the object before it touches them, so a page that does
        // not have them yet is left alone. It then sets the one property and renders.
        QCOMPARE(script, QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[\"scene-\\'1\"];"
                                        "if(sc){var o=sc.objects[\"pw-callout\"];if(o){o[\"radius\"]=0.35;sc.render();}}})()"));
        // A poke previews a value in the page only: no step is registered and the scene's callouts
        // stay empty. Storing the value takes a separate edit.
        QCOMPARE(f->undo.undoCount(), steps);
        QVERIFY(callouts(1).isEmpty());

        // Without a composition id the script has no scene to address, so nothing is sent.
        scene(1)->setCompositionID(std::nullopt);
        f->rig->scripts.clear();
        pokeCalloutProperty(controller(), *scene(1), QStringLiteral("radius"), 0.1);
        ControllerRig::settle();
        QVERIFY(f->rig->ranWith(QStringLiteral("pw-callout")).isEmpty());
    }
};

KINORA_TEST_MAIN(CalloutEditsTest)
#include "tst_callout_edits.moc"
