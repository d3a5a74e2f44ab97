// Zoom segment edits and camera motion through the window's controller: each edit run
// forward, undone and redone, with its clamps, the camera animation stored beside the zooms,
// the rig pokes the page gets and the press times of a recording.
#include "RigFixtures.h"
#include "controller/EditFixture.h"

#include "controller/PreviewSync.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "editing/CameraCommits.h"
#include "editing/CameraMotion.h"
#include "editing/ElementAnimation.h"
#include "editing/ZoomEdits.h"
#include "model/CameraPreset.h"
#include "preview/PageText.h"

#include <QRegularExpression>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// Wrapped in the optional that the proposal returns, since a data row must stream exactly the type
// its column was declared with. A bare ZoomRange would not match the column.
std::optional<ZoomRange> range(double start, double end)
{
    return ZoomRange{start, end};
}

// Keeps the stored order and does no sorting, so a caller can tell an appended zoom from one
// inserted by time.
QList<double> startsOf(const QList<ZoomSegment> &segments)
{
    QList<double> starts;
    for (const ZoomSegment &s : segments)
        starts << s.start;
    return starts;
}

} // namespace

// The tests work on one pattern: put zooms straight on scene(1), note the undo count, run the edit
// as one event, then compare the model, the count and what the fake page was sent. Setters called
// directly on the scene or project are preparation and are not expected to count as steps.
class ZoomEditsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    // Looked up by position on each call, so it follows the project's present list. Index 1 is the
    // 10 s scene most tests edit; the 4 s scene before it makes its local time 3 the global time
    // 7.
    ScenePtr scene(int i) { return project().scenes().at(i); }

    // Runs an edit as one user event: what it registers is one closed group.
    void asOneEvent(const std::function<void()> &edit)
    {
        // The tests count steps around this pair. An edit that registers several changes still
        // adds one step, and one that registers nothing must leave the count as it was, even
        // though a group was opened and closed.
        f->undo.beginGroup();
        edit();
        f->undo.endGroup();
    }

    // Rig pokes the page ran since the last clear.
    QStringList pokes() const { return f->rig->ranWith(QStringLiteral("o.distance=")); }

private slots:
    // Runs before each test function and again before each data row, so no row sees the zooms,
    // undo steps or selection of another.
    void init()
    {
        f = std::make_unique<EditFixture>();
        // Both installers act on this fixture's new controller, so they have to be repeated for
        // each test.
        installSceneAnimation(controller());
        installCameraMotion(controller());
        // Lengths in seconds. The second scene begins at global time 4, which is why the tests
        // write global times as 4 + local time.
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 10});
        // The edited scene has to be the selected one for seeking to a zoom; with another scene
        // selected that call does nothing.
        project().setSelectedSceneID(scene(1)->id());
        // Building and selecting the scenes may already have run scripts. Dropping them leaves
        // only what the test itself causes.
        f->rig->scripts.clear();
    }
    // Qt Test calls this after each test even if it failed, so the fixture is gone before the next
    // init builds its successor.
    void cleanup() { f.reset(); }

    // ---- Proposals ----

    void proposals_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QList<ZoomSegment>>("zooms");
        QTest::addColumn<double>("t");
        QTest::addColumn<std::optional<ZoomRange>>("expected");
        // A typed empty optional, because std::nullopt itself has another type than the column.
        const std::optional<ZoomRange> none;
        // 0.2 s is under the shortest length a new zoom may have, so even an empty scene gets no
        // proposal.
        QTest::newRow("scene too short") << 0.2 << 60 << QList<ZoomSegment>{} << 0.1 << none;
        // Exactly at the minimum of 0.25 s the zoom takes the whole scene, wherever in it the time
        // lies.
        QTest::newRow("shortest scene") << 0.25 << 60 << QList<ZoomSegment>{} << 0.1 << range(0, 0.25);
        // A new zoom is 2 s long and centred on the time. Here that would be -0.7 to 1.3, so it is
        // moved to start at 0 and keeps its full length.
        QTest::newRow("slides right") << 10.0 << 30 << QList<ZoomSegment>{} << 0.3 << range(0, 2);
        // The mirror case: 8.5 to 10.5 passes the scene's end and is moved back to 8 to 10.
        QTest::newRow("slides left") << 10.0 << 30 << QList<ZoomSegment>{} << 9.5 << range(8, 10);
        QTest::newRow("centred") << 10.0 << 30 << QList<ZoomSegment>{} << 5.0 << range(4, 6);
        // Centring gives 4.01 to 6.01. At 30 fps those are frames 120.3 and 180.3, which round to
        // 120 and 180, so 4.0 and 6.0.
        QTest::newRow("snapped") << 10.0 << 30 << QList<ZoomSegment>{} << 5.01 << range(4.0, 6.0);
        QTest::newRow("inside a zoom") << 10.0 << 60 << QList{zoom(3, 5, 2)} << 4.0 << none;
        // A zoom's end counts as inside it, with a small tolerance: 1e-10 past the end is still
        // taken as the end.
        QTest::newRow("at a zoom's end") << 10.0 << 60 << QList{zoom(3, 5, 2)} << 5.0 + 1e-10 << none;
        // The wanted range 5 to 7 starts exactly where the zoom stops. Touching is allowed,
        // overlapping is not.
        QTest::newRow("after a zoom") << 10.0 << 60 << QList{zoom(3, 5, 2)} << 6.0 << range(5, 7);
        // The gap from 2 to 2.2 is only 0.2 s, again under the 0.25 s minimum.
        QTest::newRow("small gap") << 10.0 << 60 << QList{zoom(1, 2, 2), zoom(2.2, 3, 2)} << 2.1 << none;
        // The zooms are listed out of time order. The gap around 3 is still found as 2 to 6, and
        // the centred 2 to 4 fits into it.
        QTest::newRow("between zooms") << 10.0 << 60 << QList{zoom(6, 7, 2), zoom(1, 2, 2)} << 3.0 << range(2, 4);
    }

    void proposals()
    {
        QFETCH(double, duration);
        QFETCH(int, fps);
        QFETCH(QList<ZoomSegment>, zooms);
        QFETCH(double, t);
        QFETCH(std::optional<ZoomRange>, expected);
        // The frame rate decides the grid that the proposed ends are rounded to, so it is part of
        // each row.
        project().setFps(fps);
        scene(1)->setDuration(duration);
        scene(1)->setZoomSegments(zooms);
        const std::optional<ZoomRange> got = proposedZoomRange(project(), *scene(1), t);
        // QCOMPARE leaves the function on a mismatch, so below this line both values are present
        // or both are absent, and testing one is enough before reading both.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got) {
            // Compared with a tolerance because the ends come out of centring and frame rounding
            // in floating point.
            QVERIFY(std::abs(got->start - expected->start) < 1e-9);
            QVERIFY(std::abs(got->end - expected->end) < 1e-9);
        }
    }

    // ---- Edits with undo ----

    void editsUndoAndRedo_data()
    {
        // An index into the array of edits in the test below. The rows and the array must keep the
        // same order.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("action");
        QTest::newRow("add") << 0 << "Add Zoom";
        QTest::newRow("edit") << 1 << "Edit Zoom";
        QTest::newRow("delete") << 2 << "Delete Zoom";
        QTest::newRow("level") << 3 << "Change Zoom Level";
        QTest::newRow("follow off") << 4 << "Change Zoom Target";
        QTest::newRow("follow on") << 5 << "Change Zoom Target";
    }

    // Runs each kind of edit through the fixture's round trip under its expected action name, then
    // checks that the camera animation left on the scene belongs to the zooms left on it.
    void editsUndoAndRedo()
    {
        QFETCH(int, op);
        QFETCH(QString, action);
        // Following is off and a target point is stored, which gives the "follow on" row something
        // to switch.
        ZoomSegment fixed = zoom(6, 8, 2, false, 0.3, 0.7);
        // No explicit setting means the zoom follows the cursor, so switching following off is a
        // real change for this one.
        const ZoomSegment first = zoom(2, 4, 1.5, std::nullopt);
        // The stored copies keep the ids of the local ones, so first.id and fixed.id still find
        // them in the scene.
        scene(1)->setZoomSegments({first, fixed});
        const QUuid id = first.id;
        // Closures rather than results, so that only the chosen edit runs. The add is asked for at
        // 0.5, in the gap from 0 to 2 before the first zoom.
        const std::function<void()> edits[] = {
            [&] { QVERIFY(addZoomSegment(controller(), scene(1), 0.5)); },
            [&] { editZoomSegment(controller(), scene(1), id, 2.5, 5); },
            [&] { deleteZoomSegment(controller(), scene(1), id); },
            [&] { setZoomLevel(controller(), scene(1), id, 2.5); },
            [&] { setZoomFollowsCursor(controller(), scene(1), id, false); },
            [&] { setZoomFollowsCursor(controller(), scene(1), fixed.id, true); },
        };
        f->roundTrip(edits[op], action);
        // Every step stores the camera animation of its zooms.
        QVERIFY(scene(1)->cameraAnimation());
        // The expected animation is worked out again from the zooms now stored, with no preset and
        // the scene's length of 10 s, rather than written out as numbers for each edit.
        const AnimationProps fresh =
            cameraKeyframes(controller(), *scene(1), std::nullopt, validZoomSegments(scene(1)->zoomSegments(), 10));
        const AnimationProps stored = *scene(1)->cameraAnimation();
        // Equal counts come first, because the loop reads both lists with the same index.
        QCOMPARE(stored.properties.size(), fresh.properties.size());
        for (qsizetype i = 0; i < fresh.properties.size(); ++i) {
            QCOMPARE(stored.properties[i].name, fresh.properties[i].name);
            // Checks names, their order and the key times. The key values themselves are not
            // compared here.
            QCOMPARE(timesOf(stored, fresh.properties[i].name), timesOf(fresh, fresh.properties[i].name));
        }
    }

    void addingAppendsAndSelects()
    {
        scene(1)->setZoomSegments({zoom(6, 8, 2)});
        std::optional<ZoomSegment> added;
        // The result leaves through a captured variable, since the function given to asOneEvent
        // returns nothing.
        asOneEvent([&] { added = addZoomSegment(controller(), scene(1), 2); });
        QVERIFY(added);
        // A new zoom starts at level 1.2 and without an explicit target setting.
        QCOMPARE(added->level, 1.2);
        QCOMPARE(added->autoTarget, std::nullopt);
        // Asked for at 2, the 2 s range centred there is 1 to 3, and the gap before the zoom at 6
        // has room for all of it.
        QCOMPARE(added->start, 1.0);
        QCOMPARE(added->end, 3.0);
        // The earlier zoom comes last: additions go to the end of the list, so code that needs
        // time order has to sort for itself.
        QCOMPARE(startsOf(scene(1)->zoomSegments()), (QList<double>{6, 1}));
        QCOMPARE(controller().selectedZoomSegmentID(), added->id);
        // The scene's timeline is rebuilt with the camera's keyframes.
        QTRY_VERIFY(!f->rig->ranWith(QStringLiteral("pw-camera")).isEmpty());
        // A time inside a zoom adds nothing and registers nothing.
        const int steps = f->undo.undoCount();
        // 7 lies within the zoom from 6 to 8, so there is no range to propose and the edit must
        // stop before it registers a step.
        asOneEvent([&] { QVERIFY(!addZoomSegment(controller(), scene(1), 7)); });
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void editsKeepToTheGapAndLength_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("newStart");
        QTest::addColumn<double>("newEnd");
        // The edited zoom runs from 3 to 5 between neighbours at 1 to 2 and 6 to 8, so these rows
        // may move it only within 2 to 6.
        QTest::newRow("moved") << 4.5 << 5.5 << 4.5 << 5.5;
        // The end is cut to 6 while the start stays at 5. The range gets shorter and is not pushed
        // back as a whole.
        QTest::newRow("stops at the next zoom") << 5.0 << 7.5 << 5.0 << 6.0;
        // Likewise the start is raised to 2 and the end stays at 4.
        QTest::newRow("stops at the previous zoom") << 0.5 << 4.0 << 2.0 << 4.0;
        // 12 lies past the 10 s scene as well, but the next zoom at 6 is the nearer limit and
        // decides the result.
        QTest::newRow("scene end") << 4.0 << 12.0 << 4.0 << 6.0;
        // At 60 fps, 4.004 is frame 240.24 and 5.006 is frame 300.36. They round to frames 240 and
        // 300, so 4.0 and 5.0.
        QTest::newRow("snapped") << 4.004 << 5.006 << 4.0 << 5.0;
        // Only 0.2 s long. The range is stored exactly as asked, although rounding to frames would
        // have given 4.0 to 4.2.
        QTest::newRow("short, unsnapped") << 4.004 << 4.204 << 4.004 << 4.204;
        // 0.05 s is refused altogether: the zoom keeps its old range and no step is registered.
        QTest::newRow("too short") << 4.0 << 4.05 << 3.0 << 5.0;
        // Frames 180.24 and 299.76 round to 180 and 300, which is the range the zoom already has,
        // so this counts as no change.
        QTest::newRow("snaps back") << 3.004 << 4.996 << 3.0 << 5.0;
    }

    void editsKeepToTheGapAndLength()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, newStart);
        QFETCH(double, newEnd);
        // The expected ends of the snapping rows hold for 60 fps only.
        project().setFps(60);
        const ZoomSegment before = zoom(1, 2, 2);
        const ZoomSegment edited = zoom(3, 5, 2);
        const ZoomSegment after = zoom(6, 8, 2);
        scene(1)->setZoomSegments({before, edited, after});
        const int steps = f->undo.undoCount();
        asOneEvent([&] { editZoomSegment(controller(), scene(1), edited.id, start, end); });
        // Read by position, which also checks that an edit keeps the zoom at its place in the
        // list.
        const ZoomSegment now = scene(1)->zoomSegments().at(1);
        QVERIFY2(std::abs(now.start - newStart) < 1e-9, qPrintable(QString::number(now.start)));
        QVERIFY2(std::abs(now.end - newEnd) < 1e-9, qPrintable(QString::number(now.end)));
        // Exact comparison works here because both sides are literals from the rows, not computed
        // values.
        const bool changed = newStart != 3.0 || newEnd != 5.0;
        QCOMPARE(f->undo.undoCount(), steps + (changed ? 1 : 0));
        QCOMPARE(now.level, edited.level);
        // Whole segments are compared, so a neighbour must not be shortened or moved to make room
        // for the edit.
        QCOMPARE(scene(1)->zoomSegments().at(0), before);
        QCOMPARE(scene(1)->zoomSegments().at(2), after);
    }

    void deletingClearsOnlyItsSelection()
    {
        const ZoomSegment a = zoom(1, 2, 2), b = zoom(3, 4, 2);
        scene(1)->setZoomSegments({a, b});
        // With the first zoom selected, deleting the second must keep the selection; only the
        // deletion of the selected zoom may clear it.
        selectZoomSegment(controller(), a.id);
        asOneEvent([&] { deleteZoomSegment(controller(), scene(1), b.id); });
        QCOMPARE(controller().selectedZoomSegmentID(), a.id);
        asOneEvent([&] { deleteZoomSegment(controller(), scene(1), a.id); });
        QCOMPARE(controller().selectedZoomSegmentID(), std::nullopt);
        QVERIFY(scene(1)->zoomSegments().isEmpty());
        // Undo brings the zoom back without selecting it.
        QVERIFY(f->undo.undo());
        // Only the last deletion is undone, so one of the two zooms returns.
        QCOMPARE(scene(1)->zoomSegments().size(), 1);
        QCOMPARE(controller().selectedZoomSegmentID(), std::nullopt);
        // Unknown ids change nothing.
        const int steps = f->undo.undoCount();
        // All three edits share one group, so a single stray registration by any of them would
        // show up in the count below.
        asOneEvent([&] {
            deleteZoomSegment(controller(), scene(1), QUuid::createUuid());
            editZoomSegment(controller(), scene(1), QUuid::createUuid(), 1, 2);
            setZoomLevel(controller(), scene(1), QUuid::createUuid(), 2);
        });
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void levelsAreClamped_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("stored");
        // Levels are held between 0.5 and 3: 5 is stored as 3 and 0.1 as 0.5.
        QTest::newRow("above") << 5.0 << 3.0;
        QTest::newRow("below") << 0.1 << 0.5;
        QTest::newRow("at the floor") << 0.5 << 0.5;
        // NaN fails every ordered comparison, so a clamp could let it through. It has to end at
        // the floor like a level that is too low.
        QTest::newRow("not a number") << std::nan("") << 0.5;
        QTest::newRow("inside") << 2.25 << 2.25;
        // A difference of 1e-10 counts as the same level: the old value stays and there is no
        // step.
        QTest::newRow("unchanged") << 1.5 + 1e-10 << 1.5;
    }

    void levelsAreClamped()
    {
        QFETCH(double, requested);
        QFETCH(double, stored);
        scene(1)->setZoomSegments({zoom(1, 3, 1.5)});
        const QUuid id = scene(1)->zoomSegments().first().id;
        const int steps = f->undo.undoCount();
        asOneEvent([&] { setZoomLevel(controller(), scene(1), id, requested); });
        // QCOMPARE allows doubles a relative slack of about 1e-12, so it would still notice if 1.5
        // + 1e-10 had been stored in the "unchanged" row.
        QCOMPARE(scene(1)->zoomSegments().first().level, stored);
        // A stored 1.5 is the level the zoom began with, so that row expects no new step.
        QCOMPARE(f->undo.undoCount(), steps + (stored == 1.5 ? 0 : 1));
    }

    void followingSwitches_data()
    {
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<bool>("follows");
        QTest::addColumn<std::optional<bool>>("stored");
        // An absent setting already means following, so asking for it again must not write an
        // explicit true.
        QTest::newRow("on, already default") << std::optional<bool>() << true << std::optional<bool>();
        QTest::newRow("on, already on") << std::optional<bool>(true) << true << std::optional<bool>(true);
        // Turning following back on removes the setting instead of storing true, so the zoom
        // returns to the default form.
        QTest::newRow("on from off") << std::optional<bool>(false) << true << std::optional<bool>();
        QTest::newRow("off from default") << std::optional<bool>() << false << std::optional<bool>(false);
        QTest::newRow("off from on") << std::optional<bool>(true) << false << std::optional<bool>(false);
        // Asking for the state the zoom already has leaves the value and the undo stack alone.
        QTest::newRow("off, already off") << std::optional<bool>(false) << false << std::optional<bool>(false);
    }

    void followingSwitches()
    {
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(bool, follows);
        QFETCH(std::optional<bool>, stored);
        scene(1)->setZoomSegments({zoom(1, 3, 2, autoTarget, 0.25, 0.75)});
        const int steps = f->undo.undoCount();
        asOneEvent([&] { setZoomFollowsCursor(controller(), scene(1), scene(1)->zoomSegments().first().id, follows); });
        const ZoomSegment now = scene(1)->zoomSegments().first();
        QCOMPARE(now.autoTarget, stored);
        // The aim point survives switching in both directions, so a user who turns following off
        // again finds the earlier point.
        QCOMPARE(now.targetU, 0.25);
        QCOMPARE(now.targetV, 0.75);
        // The optionals themselves are compared, so absent and true count as different even though
        // both follow the cursor.
        QCOMPARE(f->undo.undoCount(), steps + (stored == autoTarget ? 0 : 1));
    }

    void seekingToAZoom()
    {
        // Local 2 to 4 is global 6 to 8 in the second scene, with its middle at 7.
        const ZoomSegment z = zoom(2, 4, 2);
        scene(1)->setZoomSegments({z});
        // Inside it: playback stops, the playhead stays.
        project().setGlobalTime(4 + 3);
        project().setPlaybackState(Project::PlaybackState::playing);
        seekToZoomSegment(controller(), scene(1), z);
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(project().globalTime(), 7.0);
        // Before it: to its middle.
        project().setGlobalTime(4 + 0.5);
        // From 4.5, before the zoom, the playhead goes to 4 + (2 + 4) / 2 = 7.
        seekToZoomSegment(controller(), scene(1), z);
        QCOMPARE(project().globalTime(), 7.0);
        project().setGlobalTime(4 + 1.9);
        // The zoom passed in differs slightly from the stored one. Its middle, 3.0000000005, comes
        // back unrounded, so the target is taken from the argument and not moved to a frame.
        seekToZoomSegment(controller(), scene(1), zoom(2, 4.000000001, 2));
        QCOMPARE(project().globalTime(), 4 + 3.0000000005);
        // A zoom of a scene that is not selected: nothing, not even a stop.
        project().setPlaybackState(Project::PlaybackState::playing);
        project().setGlobalTime(1);
        // The zoom's scene is no longer selected, and the playhead stands in the first scene. The
        // call must leave both the time and the playing state alone.
        project().setSelectedSceneID(scene(0)->id());
        seekToZoomSegment(controller(), scene(1), z);
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
        QCOMPARE(project().globalTime(), 1.0);
    }

    // ---- The commit ----

    void commitStoresUsableZoomsCamera()
    {
        const ZoomSegment usable = zoom(2, 4, 2);
        const ZoomSegment late = zoom(11, 12, 2); // starts after the scene
        asOneEvent([&] { commitZoomSegments(controller(), scene(1), {late, usable}, QStringLiteral("Edit Zoom")); });
        // The unusable zoom stays in the list and the given order is kept. It is left out only
        // when the camera is worked out.
        QCOMPARE(scene(1)->zoomSegments(), (QList<ZoomSegment>{late, usable}));
        // Copied by value, because the next commit replaces the animation on the scene.
        const AnimationProps withLate = *scene(1)->cameraAnimation();
        asOneEvent([&] { commitZoomSegments(controller(), scene(1), {usable}, QStringLiteral("Edit Zoom")); });
        // Equal key times show that the zoom past the scene's end had added no keys.
        QCOMPARE(timesOf(*scene(1)->cameraAnimation(), "distance"), timesOf(withLate, "distance"));
        // The last zoom gone: no camera animation without motion...
        asOneEvent([&] { commitZoomSegments(controller(), scene(1), {}, QStringLiteral("Delete Zoom")); });
        QCOMPARE(scene(1)->cameraAnimation(), std::nullopt);
        // ...the preset's plain move with one.
        scene(1)->setCameraPreset(QStringLiteral("slow-push"));
        // Adds a zoom on top of the preset and takes it away again, so the result must be the
        // preset's move alone, with no keys left over from the zoom.
        asOneEvent([&] { commitZoomSegments(controller(), scene(1), {usable}, QStringLiteral("Add Zoom")); });
        asOneEvent([&] { commitZoomSegments(controller(), scene(1), {}, QStringLiteral("Delete Zoom")); });
        const std::optional<AnimationProps> base = baseCameraAnimation(QStringLiteral("slow-push"), 10);
        QVERIFY(scene(1)->cameraAnimation());
        QCOMPARE(scene(1)->cameraAnimation()->properties.size(), base->properties.size());
        // The plain move has just two keys. Any more would be left from the zoom.
        QCOMPARE(scene(1)->cameraAnimation()->properties.first().keyframes.size(), 2);
        QCOMPARE(scene(1)->cameraPreset(), QStringLiteral("slow-push"));
        // Undo: segments, animation and preset together.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene(1)->zoomSegments(), QList<ZoomSegment>{usable});
        QCOMPARE(scene(1)->cameraPreset(), QStringLiteral("slow-push"));
        // Undoing the deletion restores the combined animation, which has more keys than the two
        // of the plain move.
        QVERIFY(scene(1)->cameraAnimation()->property(u"distance")->keyframes.size() > 2);
    }

    void storeIgnoresAGoneScene()
    {
        // A fresh id matches no scene. The low-level setters take an id rather than a scene, so
        // they must cope with one that has been deleted meanwhile, and register nothing.
        const QUuid gone = QUuid::createUuid();
        const int steps = f->undo.undoCount();
        asOneEvent([&] {
            storeZoomSegments(controller(), gone, {zoom(1, 2, 2)}, std::nullopt, std::nullopt, QStringLiteral("Edit Zoom"));
            setCameraAnimation(controller(), gone, std::nullopt, std::nullopt, QStringLiteral("X"), CameraRefresh::page);
        });
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void withoutUndoManagerTheDocumentCounts()
    {
        // With no undo manager the change cannot reach the document by way of a registered step,
        // so the commit has to report it to the document itself, and exactly once.
        controller().setUndoManager(nullptr);
        const int count = f->document->changeCount();
        // Called directly, not through asOneEvent, since there is no group to open on the
        // controller's side.
        commitZoomSegments(controller(), scene(1), {zoom(1, 2, 2)}, QStringLiteral("Add Zoom"));
        QCOMPARE(f->document->changeCount(), count + 1);
    }

    // ---- Camera motion ----

    void cameraMotionChoices()
    {
        // "none" on a scene without motion: nothing.
        const int steps = f->undo.undoCount();
        asOneEvent([&] {
            rebuildCameraMotion(controller(), scene(1), std::nullopt, CameraRefresh::page,
                                QStringLiteral("Change Camera Motion"));
        });
        // Nothing was there to remove, so choosing no motion is not a step.
        QCOMPARE(f->undo.undoCount(), steps);
        // An unknown preset without zooms stores neither preset nor animation.
        rebuildCameraMotion(controller(), scene(1), QStringLiteral("no-such"), CameraRefresh::page,
                            QStringLiteral("Change Camera Motion"));
        // A name that matches no preset is not stored, so the scene never refers to a motion it
        // cannot build.
        QCOMPARE(scene(1)->cameraPreset(), std::nullopt);
        QCOMPARE(scene(1)->cameraAnimation(), std::nullopt);
        // A preset: its plain move, one step; undo takes both back.
        f->roundTrip([&] { rebuildCameraMotion(controller(), scene(1), QStringLiteral("slow-push"), CameraRefresh::page,
                                               QStringLiteral("Change Camera Motion")); },
                     QStringLiteral("Change Camera Motion"));
        QCOMPARE(scene(1)->cameraPreset(), QStringLiteral("slow-push"));
        // With zooms: the keyframes of both.
        scene(1)->setZoomSegments({zoom(2, 4, 2)});
        // The preset is changed while a zoom is stored, so the rebuilt animation has to combine
        // the two.
        rebuildCameraMotion(controller(), scene(1), QStringLiteral("orbit-drift"), CameraRefresh::page,
                            QStringLiteral("Change Camera Motion"));
        // The orbit track comes from the preset and the distance keys are checked below. A key at
        // 0.1 s lies far before the zoom at 2 s, so the combined track is not limited to the
        // zoom's own span.
        QVERIFY(scene(1)->cameraAnimation()->property(u"orbitY"));
        QVERIFY(timesOf(*scene(1)->cameraAnimation(), "distance").contains(0.1));
    }

    void choosingACameraMotionNamesItsStep()
    {
        // This call takes no action name: it supplies the name itself, for choosing a motion as
        // well as for removing it.
        f->roundTrip([&] { chooseCameraMotion(controller(), scene(1), QStringLiteral("slow-push")); },
                     QStringLiteral("Change Camera Motion"));
        QCOMPARE(scene(1)->cameraPreset(), QStringLiteral("slow-push"));
        QVERIFY(scene(1)->cameraAnimation());
        // None drops the preset and its move, under the same name.
        f->roundTrip([&] { chooseCameraMotion(controller(), scene(1), std::nullopt); },
                     QStringLiteral("Change Camera Motion"));
        QCOMPARE(scene(1)->cameraPreset(), std::nullopt);
        QCOMPARE(scene(1)->cameraAnimation(), std::nullopt);
    }

    void restPoseOnlyWhenTheAnimationGoes()
    {
        // Taken first, so that the poke further down can be matched to this scene's composition.
        const QString id = *scene(1)->compositionID();
        rebuildCameraMotion(controller(), scene(1), QStringLiteral("slow-push"), CameraRefresh::page,
                            QStringLiteral("Change Camera Motion"));
        rebuildCameraMotion(controller(), scene(1), QStringLiteral("pull-back"), CameraRefresh::page,
                            QStringLiteral("Change Camera Motion"));
        // That nothing happens cannot be polled for. Pending work gets time to run first, or the
        // empty list would prove nothing.
        ControllerRig::settle();
        QVERIFY(pokes().isEmpty());
        rebuildCameraMotion(controller(), scene(1), std::nullopt, CameraRefresh::page, QStringLiteral("Change Camera Motion"));
        // Changing from one preset to another sent no pose; only the removal does, since no
        // animation is left to bring the camera back to rest. One poke is expected, not one for
        // each property.
        QTRY_COMPARE(pokes().size(), 1);
        QVERIFY(pokes().first().contains(preview::jsString(id)));
        QVERIFY(pokes().first().contains(QStringLiteral("o.distance=1.0;o.targetX=0.0;o.targetY=0.0;o.orbitX=0.0;o.orbitY=0.0;")));
    }

    void unofferedPresetsAreDropped()
    {
        // device-turn is offered only for device frames; the scene's media are flat.
        SceneElement media = heroMedia();
        // The offer depends on the media in the scene, so the scene needs media with a flat frame
        // before the preset is set.
        scene(1)->setElements({media});
        scene(1)->setCameraPreset(QStringLiteral("device-turn"));
        // The drop is part of a larger edit by the caller, so its step carries the caller's action
        // name.
        f->roundTrip([&] { dropUnofferedCameraPreset(controller(), scene(1), QStringLiteral("Change Frame"), CameraRefresh::page); },
                     QStringLiteral("Change Frame"));
        QCOMPARE(scene(1)->cameraPreset(), std::nullopt);
        // A preset offered for any frame stays.
        scene(1)->setCameraPreset(QStringLiteral("slow-push"));
        const int steps = f->undo.undoCount();
        // This preset is offered for flat frames too, so the same call must be a complete no-op.
        asOneEvent([&] { dropUnofferedCameraPreset(controller(), scene(1), QStringLiteral("Change Frame"), CameraRefresh::page); });
        QCOMPARE(scene(1)->cameraPreset(), QStringLiteral("slow-push"));
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void recomputingNamesItsStep()
    {
        scene(1)->setCameraPreset(QStringLiteral("slow-push"));
        f->undo.beginGroup();
        // The passed name is not the one that ends up on the step here: with a preset and no zooms
        // the step is called "Change Camera Motion". With a zoom stored, as below, the caller's
        // name is kept.
        changeCameraMotion(controller(), scene(1), QStringLiteral("Move Take 1"), CameraRefresh::caller);
        f->undo.endGroup();
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Camera Motion"));
        scene(1)->setZoomSegments({zoom(2, 4, 2)});
        f->undo.beginGroup();
        changeCameraMotion(controller(), scene(1), QStringLiteral("Move Take 1"), CameraRefresh::caller);
        f->undo.endGroup();
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Move Take 1"));
    }

    void durationChangesRebuildTheMotion()
    {
        scene(1)->setCameraPreset(QStringLiteral("slow-push"));
        // Stored for the 10 s length, so its last key stands at 10 and the shortening has
        // something to move.
        scene(1)->setCameraAnimation(baseCameraAnimation(QStringLiteral("slow-push"), 10));
        asOneEvent([&] { setSceneDuration(controller(), scene(1), 6, SceneRefresh::rebuild); });
        // The move is rebuilt to end with the scene. A last key still at 10 would lie outside the
        // 6 s scene.
        QCOMPARE(scene(1)->cameraAnimation()->property(u"distance")->keyframes.last().time, 6.0);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Change Camera Motion"));
        // One undo must restore both the length and the animation, or the two would no longer fit
        // each other.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene(1)->duration(), 10.0);
        QCOMPARE(scene(1)->cameraAnimation()->property(u"distance")->keyframes.last().time, 10.0);
    }

    // ---- Live level preview ----

    void previewPokesTheRigOnly()
    {
        const ZoomSegment z = zoom(2, 6, 1.5);
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(4 + 4); // the zoom's hold
        // The whole project state is kept for comparison, so any write to the model by the preview
        // would be noticed, not only a changed level.
        const QJsonObject before = f->state();
        const int steps = f->undo.undoCount();
        asOneEvent([&] { previewZoomLevel(controller(), scene(1), z.id, 5.0); });
        QTRY_COMPARE(pokes().size(), 1);
        // Captures the number assigned to the distance in the poke script, exponent forms
        // included.
        static const QRegularExpression distance(QStringLiteral("o\\.distance=([-0-9.e]+);"));
        const QRegularExpressionMatch poked = distance.match(pokes().first());
        QVERIFY(poked.hasMatch());
        // The requested 5 is clamped to 3 as in a real edit, and the distance is the reciprocal of
        // the level, so 1 / 3.
        QVERIFY2(std::abs(poked.captured(1).toDouble() - 1 / 3.0) < 1e-6, qPrintable(pokes().first()));
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), steps);
        // Another scene, an unknown zoom, or no usable zoom: nothing reaches the page.
        previewZoomLevel(controller(), scene(0), z.id, 2);
        previewZoomLevel(controller(), scene(1), QUuid::createUuid(), 2);
        // It ends at 0, so no part of it falls within the scene, although it is stored and its id
        // is found.
        const ZoomSegment unusable = zoom(-2, 0, 2);
        scene(1)->setZoomSegments({unusable});
        previewZoomLevel(controller(), scene(1), unusable.id, 2);
        ControllerRig::settle();
        // Still the one poke from the first preview, after pending work had time to run.
        QCOMPARE(pokes().size(), 1);
    }

    // ---- Press times ----

    void pressTimesAreCachedUntilTheTrackChanges()
    {
        // The presses are given as 2.0 and then 0.5, so the ascending result below shows that the
        // times are sorted.
        const QByteArray first = cursorTrackJson(3, [](double) { return QPointF(0.5, 0.5); }, {2.0, 0.5});
        QVERIFY(f->document->setAsset(kTrackName, first).ok());
        const SceneElement media = heroMedia();
        QCOMPARE(clickTimes(controller(), media), (QList<double>{0.5, 2.0}));
        // Entries are kept by the media's cursor source, which stays the same when the file behind
        // it is replaced. The name alone therefore cannot tell whether an entry is current.
        QVERIFY(controller().clickDownsCache().contains(*media.content->cursorSrc));
        QCOMPARE(clickTimes(controller(), media), (QList<double>{0.5, 2.0}));
        // The track file replaced under the same name: read again.
        QVERIFY(f->document->setAsset(kTrackName, cursorTrackJson(3, [](double) { return QPointF(0.5, 0.5); })).ok());
        // The new track holds no presses. Getting 0.5 and 2.0 here would mean that the old entry
        // had been used again.
        QCOMPARE(clickTimes(controller(), media), QList<double>{});
        QCOMPARE(controller().clickDownsCache().value(*media.content->cursorSrc).times, QList<double>{});
        // No track: empty, nothing read.
        SceneElement still = media;
        // Changes a copy, so the media used above keeps its track.
        still.content->cursorSrc.reset();
        QCOMPARE(clickTimes(controller(), still), QList<double>{});
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// after it, in this same translation unit.
KINORA_TEST_MAIN(ZoomEditsTest)
#include "tst_zoom_edits.moc"
