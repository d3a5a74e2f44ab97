// What the action bar offers for a selection, worked out on a real controller over a fake
// page: the mode and its buttons, Split at the frame grid's boundaries and in a later scene,
// the busy states, the speed stops a clip may take, and one slider adjustment.
#include "ActionBarFixture.h"

#include "editing/CalloutEdits.h"
#include "timeline/actionbar/ActionBarRules.h"
#include "timeline/actionbar/SpeedStops.h"
#include "timeline/actionbar/SteppedAdjustment.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>

using namespace kinora;
using namespace kinora::timeline;
using namespace kinora::testing;

namespace {

// The selections the data rows can name. A row holds just this value, and pick() turns it into a
// real selection once init() has built the row's own fixture.
enum class BarPick { nothing, zoom, callout, deletedZoom, model3D, text, logo, still, video, recording };

// Each call makes a new id, so a caller that selects the zoom has to keep the very segment it
// stored and use that segment's id.
ZoomSegment rulesZoom(double level = 1.2)
{
    return ZoomSegment{QUuid::createUuid(), 0.5, 1.5, level, std::nullopt, std::nullopt, std::nullopt};
}

// editing::newCallout builds the segment, and just its zoom is overwritten here. As with
// rulesZoom(), select by the id of the segment that was stored.
CalloutSegment rulesCallout(double zoom = 1.2)
{
    CalloutSegment c = editing::newCallout(editing::CalloutRange{0.5, 1.5});
    c.zoom = zoom;
    return c;
}

} // namespace

// QTest's data columns carry BarPick as a metatype. The macro specialises a Qt template, so it has
// to stand at global scope, outside the anonymous namespace that holds the enum.
Q_DECLARE_METATYPE(BarPick)

class ActionBarRulesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ActionBarFixture> b;
    // Both shorthands go through the fixture pointer, which is null outside init() and cleanup(),
    // so they may be used just from a running test function or what it calls.
    Project &project() { return b->project(); }
    ProjectController &controller() { return b->controller(); }

    // Brings the fixture into the state a row names. Element kinds go through the fixture's
    // select(), which replaces the selected scene's elements. Zooms and callouts are stored in
    // later scenes and selected by id. It expects a fixture that has not been picked on before,
    // since `nothing` changes nothing.
    void pick(BarPick what)
    {
        switch (what) {
        case BarPick::nothing:
            break;
        case BarPick::zoom:
        case BarPick::callout:
        // The three cases share one setup: both segments are stored whichever is asked for, so the
        // zoom and callout rows differ in the selection alone.
        case BarPick::deletedZoom: {
            const ZoomSegment zoom = rulesZoom();
            const CalloutSegment callout = rulesCallout();
            // The zoom goes into the second scene and the callout into the third while the first
            // stays the selected scene, so the bar has to find the segment by its id and not in
            // the selected scene.
            b->scene(1)->setZoomSegments({zoom});
            b->scene(2)->setCalloutSegments({callout});
            if (what == BarPick::callout)
                controller().setSelection(SelectedItem::calloutSegment(callout.id));
            else
                controller().setSelection(SelectedItem::zoomSegment(zoom.id));
            // A zoom deleted while selected leaves nothing to act on.
            if (what == BarPick::deletedZoom)
                b->scene(1)->setZoomSegments({});
            break;
        }
        case BarPick::model3D:
            b->select(barElement(SceneElement::Kind::model3D, QStringLiteral("Phone")));
            break;
        case BarPick::text:
            b->select(barElement(SceneElement::Kind::text, QStringLiteral("Title")));
            break;
        case BarPick::logo:
            b->select(barElement(SceneElement::Kind::logo, QStringLiteral("Brand")));
            break;
        case BarPick::still:
            // The last argument turns the content from video into an image. Without a cursor track
            // it has nothing to retime, which the `still image` row of modes_data() expects.
            b->select(barClip(QStringLiteral("Shot"), std::nullopt, std::nullopt, false));
            break;
        case BarPick::video:
            b->select(barClip(QStringLiteral("Clip")));
            break;
        case BarPick::recording:
            // An image again, but with a cursor track. That track alone sets it apart from the
            // still, and modes_data() expects it to be retimable as a video is.
            b->select(barClip(QStringLiteral("Take"), std::nullopt, std::nullopt, false, true));
            break;
        }
    }

private slots:
    // QTest calls init() and cleanup() around each data row, not once per function, so a row
    // starts with its own project, selection and undo history.
    void init() { b = std::make_unique<ActionBarFixture>(); }
    void cleanup() { b.reset(); }

    // An empty splitTitle means that no Split button is expected at all, as opposed to a disabled
    // one. An empty deleteHelp goes with the hint mode, where there is nothing to delete.
    void modes_data()
    {
        QTest::addColumn<BarPick>("what");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("deleteHelp");
        QTest::addColumn<QString>("splitTitle");
        QTest::addColumn<bool>("retimable");
        // The kinds travel as plain int, so that the column needs no metatype of its own. modes()
        // converts the actual kind the same way before it compares.
        const int hint = int(ActionBarMode::Kind::hint), zoom = int(ActionBarMode::Kind::zoomLevel),
                  callout = int(ActionBarMode::Kind::callout), controls = int(ActionBarMode::Kind::controls);
        QTest::newRow("nothing") << BarPick::nothing << hint << "" << "" << false;
        QTest::newRow("zoom") << BarPick::zoom << zoom << "Delete this zoom" << "" << false;
        QTest::newRow("callout") << BarPick::callout << callout << "Delete this callout" << "" << false;
        // The selection still holds the id of a zoom that is gone, and the expected result is the
        // same as for no selection.
        QTest::newRow("zoom deleted while selected") << BarPick::deletedZoom << hint << "" << "" << false;
        // The one element kind here that has the controls but cannot be split, so `controls` does
        // not by itself imply a Split button.
        QTest::newRow("3D object: no split") << BarPick::model3D << controls << "Delete Phone" << "" << false;
        QTest::newRow("text") << BarPick::text << controls << "Delete Title" << "Split Text" << false;
        QTest::newRow("logo") << BarPick::logo << controls << "Delete Brand" << "Split Logo" << false;
        QTest::newRow("still image") << BarPick::still << controls << "Delete Shot" << "Split Media" << false;
        QTest::newRow("video") << BarPick::video << controls << "Delete Clip" << "Split Media" << true;
        QTest::newRow("recording") << BarPick::recording << controls << "Delete Take" << "Split Media" << true;
    }

    void modes()
    {
        QFETCH(BarPick, what);
        QFETCH(int, kind);
        QFETCH(QString, deleteHelp);
        QFETCH(QString, splitTitle);
        QFETCH(bool, retimable);
        // The content is worked out after the selection is in place. It is a value taken at that
        // moment, and a later change of the selection would not show in it.
        pick(what);
        const ActionBarContent content = actionBarContent(controller());
        QCOMPARE(int(content.mode.kind), kind);
        QCOMPARE(content.mode.retimable, retimable);
        QCOMPARE(content.busy, false);
        // A hint has no buttons to describe, so the row ends here. The checks below may then rely
        // on a Delete button being offered.
        if (content.mode.kind == ActionBarMode::Kind::hint) {
            QCOMPARE(content.deleteButton.help, QString());
            QVERIFY(!content.splitButton);
            return;
        }
        QCOMPARE(content.deleteButton.icon, QStringLiteral("trash"));
        QCOMPARE(content.deleteButton.title, QString());
        QVERIFY(content.deleteButton.destructive);
        QCOMPARE(content.deleteButton.shortcut, QKeyCombination(Qt::Key_Delete));
        QCOMPARE(content.deleteButton.help, deleteHelp);
        QVERIFY(content.deleteButton.enabled);
        // The optional button and the mode's splittable flag are checked against the same
        // expectation, so the two cannot drift apart. Zoom, callout and 3D object rows expect
        // neither.
        QCOMPARE(content.splitButton.has_value(), !splitTitle.isEmpty());
        QCOMPARE(content.mode.splittable, !splitTitle.isEmpty());
        if (content.splitButton) {
            QCOMPARE(content.splitButton->icon, QStringLiteral("scissors"));
            QCOMPARE(content.splitButton->title, splitTitle);
            QVERIFY(!content.splitButton->destructive);
            QCOMPARE(content.splitButton->shortcut, QKeyCombination(Qt::CTRL | Qt::Key_B));
        }
        // The zoom and callout values are present exactly in their own modes. With an element
        // selected, both must be empty.
        QCOMPARE(content.zoom.has_value(), content.mode.kind == ActionBarMode::Kind::zoomLevel);
        QCOMPARE(content.callout.has_value(), content.mode.kind == ActionBarMode::Kind::callout);
    }

    // A clip from 1.0 s to 2.0 s of the first scene: Split is offered exactly where both
    // pieces keep the minimum length (0.1 s at 60 fps, two frames = 0.2 s at 10 fps), at the
    // playhead as the frame grid rounds it, and the cut lands there.
    void splitAtTheBoundaries_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<double>("playhead");
        QTest::addColumn<bool>("enabled");
        // Where the split is not enabled, cut is a filler of 0.0 that the test does not read.
        QTest::addColumn<double>("cut");
        // Dividing by 60.0 keeps this in floating point; 5 / 60 would be 0 and put the playhead on
        // the clip's start. Five frames are about 0.083 s, below the 0.1 s minimum.
        QTest::newRow("60: first piece 5 frames") << 60 << 1.0 + 5 / 60.0 << false << 0.0;
        QTest::newRow("60: first piece 6 frames") << 60 << 1.1 << true << 1.1;
        // 1.096 s is frame 65.76, which rounds to 66, or 1.1 s. The cut is expected there and not
        // at the raw playhead.
        QTest::newRow("60: just below 6 frames rounds up") << 60 << 1.1 - 0.004 << true << 1.1;
        // 1.09 s is frame 65.4, which rounds to 65. That leaves a first piece of five frames, too
        // short, although the neighbouring frame would do.
        QTest::newRow("60: 5.4 frames rounds down") << 60 << 1.0 + 5.4 / 60 << false << 0.0;
        QTest::newRow("60: last piece 6 frames") << 60 << 1.9 << true << 1.9;
        QTest::newRow("60: last piece 5 frames") << 60 << 2.0 - 5 / 60.0 << false << 0.0;
        QTest::newRow("10: first piece one frame") << 10 << 1.1 << false << 0.0;
        QTest::newRow("10: first piece two frames") << 10 << 1.2 << true << 1.2;
        // 1.16 s is frame 11.6 at 10 fps, which rounds to 12. The first piece is then 0.2 s, just
        // the minimum.
        QTest::newRow("10: 1.16 rounds to two frames") << 10 << 1.16 << true << 1.2;
        QTest::newRow("10: last piece two frames") << 10 << 1.8 << true << 1.8;
        QTest::newRow("10: 1.84 rounds to one frame left") << 10 << 1.86 << false << 0.0;
        QTest::newRow("outside the clip") << 60 << 0.5 << false << 0.0;
    }

    void splitAtTheBoundaries()
    {
        QFETCH(int, fps);
        QFETCH(double, playhead);
        QFETCH(bool, enabled);
        QFETCH(double, cut);
        project().setFps(fps);
        const SceneElement clip = b->select(barClip(QStringLiteral("Clip"), 1.0, 2.0));
        project().setGlobalTime(playhead);
        const ActionBarContent content = actionBarContent(controller());
        // The button exists even where the playhead forbids the cut; it is then disabled. The
        // check also guards the dereferences that follow.
        QVERIFY(content.splitButton);
        QCOMPARE(content.splitButton->enabled, enabled);
        QCOMPARE(content.splitButton->help, enabled ? QStringLiteral("Split Clip at the playhead")
                                                    : QStringLiteral("Put the playhead inside Clip to split it"));
        const int steps = b->f.undo.undoCount();
        // Run for disabled rows too: the action itself has to refuse, leaving one element and the
        // undo count where it was, whatever the button shows.
        runSplitAction(controller(), content);
        ControllerRig::settle();
        const QList<SceneElement> pieces = b->scene(0)->elements();
        QCOMPARE(pieces.size(), enabled ? 2 : 1);
        // A split is a single undo step, though it both shortens the old element and adds a new
        // one.
        QCOMPARE(b->f.undo.undoCount(), steps + (enabled ? 1 : 0));
        if (enabled) {
            QCOMPARE(b->f.undo.undoActionName(), QStringLiteral("Slice Clip"));
            // The tolerance absorbs floating-point rounding between a cut computed from a frame
            // number and the decimal in the row; at 60 fps a whole frame is about 0.017 s, far
            // above it.
            QVERIFY(std::abs(*pieces.at(0).endTime - cut) < 1e-9);
            QVERIFY(std::abs(*pieces.at(1).startTime - cut) < 1e-9);
            // The first piece keeps the clip's id, so whatever refers to the clip by id goes on
            // meaning the earlier part.
            QCOMPARE(pieces.at(0).id, clip.id);
        }
    }

    // With the third scene selected the cut lies at the playhead less the first two scenes.
    void splitInTheThirdScene()
    {
        // The scene has to be selected before the element is made, because the fixture's select()
        // puts the element into whichever scene is selected then.
        project().setSelectedSceneID(b->scene(2)->id());
        b->select(barElement(SceneElement::Kind::text, QStringLiteral("Title"), 1.0, 3.0));
        // Global time counts from the project's start: 2 s and 3 s for the earlier scenes, then
        // 1.5 s into this one. The text runs from 1.0 to 3.0, so pieces of 0.5 s and 1.5 s remain.
        project().setGlobalTime(2 + 3 + 1.5);
        const ActionBarContent content = actionBarContent(controller());
        QVERIFY(content.splitButton && content.splitButton->enabled);
        runSplitAction(controller(), content);
        const QList<SceneElement> pieces = b->scene(2)->elements();
        QCOMPARE(pieces.size(), 2);
        QVERIFY(std::abs(*pieces.at(0).endTime - 1.5) < 1e-9);
        QVERIFY(std::abs(*pieces.at(1).startTime - 1.5) < 1e-9);
    }

    // A Split taken while a clip was at the playhead acts on that clip even after the playhead
    // moved; one taken without a clip does nothing.
    void splitWithoutAClipDoesNothing()
    {
        b->select(barClip(QStringLiteral("Clip"), 1.0, 2.0));
        // 0.2 s lies before the clip's start at 1.0 s, so the content records no clip at the
        // playhead.
        project().setGlobalTime(0.2);
        const ActionBarContent content = actionBarContent(controller());
        QVERIFY(!content.clipAtPlayhead);
        // The playhead now stands where a cut would be allowed. An action that looked the clip up
        // afresh would split it, so the single element left shows that the content taken earlier
        // decides.
        project().setGlobalTime(1.5);
        runSplitAction(controller(), content);
        QCOMPARE(b->scene(0)->elements().size(), 1);
    }

    void busyStates_data()
    {
        QTest::addColumn<int>("state"); // 0 export running, 1 export completed, 2 extracting media
        QTest::addColumn<bool>("splitEnabled");
        QTest::newRow("export running") << 0 << false;
        // A completed export still counts as busy and disables Delete, yet Split stays enabled.
        // The two buttons therefore follow different conditions.
        QTest::newRow("export completed: Split follows canSlice") << 1 << true;
        QTest::newRow("extracting media") << 2 << false;
    }

    void busyStates()
    {
        QFETCH(int, state);
        QFETCH(bool, splitEnabled);
        b->select(barClip(QStringLiteral("Clip"), 1.0, 2.0));
        project().setGlobalTime(1.5);
        // Stays -1 in the rows that begin no extraction, so that the cleanup below ends an
        // extraction just where one was begun.
        int ticket = -1;
        switch (state) {
        case 0:
            controller().setIsExporting(true);
            break;
        case 1:
            controller().setExportCompleted(true);
            break;
        default:
            ticket = controller().beginMediaExtraction();
            break;
        }
        QVERIFY(controller().isBusy());
        const ActionBarContent content = actionBarContent(controller());
        QVERIFY(content.busy);
        QVERIFY(!content.deleteButton.enabled);
        QCOMPARE(content.splitButton->enabled, splitEnabled);
        // A Delete taken while busy deletes nothing.
        runDeleteAction(controller(), content);
        QCOMPARE(b->scene(0)->elements().size(), 1);
        // The rail is given the element and the busy flag from the same content, as one consistent
        // picture of the moment. Busy, it explains itself in glyphMessage and leaves the title
        // empty.
        const ClipSpeedRail rail = clipSpeedRail(controller(), content.element, content.busy);
        QVERIFY(!rail.enabled);
        QCOMPARE(rail.glyphTitle, QString());
        QCOMPARE(rail.glyphMessage, QStringLiteral("Clip's length follows its rate"));
        for (const SpeedStopState &stop : rail.stops) {
            QVERIFY(!stop.isInteractive);
            QCOMPARE(stop.help, QString());
        }
        if (ticket >= 0)
            controller().endMediaExtraction(ticket);
        // Both export flags are cleared whichever state the row set. After that isBusy() must be
        // false, which shows that none of the three states outlasts its cause.
        controller().setIsExporting(false);
        controller().setExportCompleted(false);
        QVERIFY(!controller().isBusy());
        // The content is asked for again, since the earlier one keeps its disabled Delete button.
        QVERIFY(actionBarContent(controller()).deleteButton.enabled);
    }

    void deleteActsOnWhatWasShown_data()
    {
        QTest::addColumn<BarPick>("what");
        QTest::addColumn<QString>("action");
        QTest::newRow("zoom") << BarPick::zoom << "Delete Zoom";
        QTest::newRow("callout") << BarPick::callout << "Delete Callout";
        QTest::newRow("element") << BarPick::text << "Delete Title";
    }

    void deleteActsOnWhatWasShown()
    {
        QFETCH(BarPick, what);
        QFETCH(QString, action);
        pick(what);
        const ActionBarContent content = actionBarContent(controller());
        // The content is taken before the edit and handed into it, so the deletion acts on what
        // the bar showed. The action column is the name expected for the edit.
        b->f.roundTrip([&] { runDeleteAction(controller(), content); }, action);
    }

    // ---- Speed stops ----

    void speedAvailability_data()
    {
        // The highest rate is the clip's length times its present rate, divided by the minimum
        // length: the larger of 0.1 s and two frames. Stops above it belong in `unavailable`,
        // except the current one, which stays available. Stops a row does not list must be
        // available.
        QTest::addColumn<int>("fps");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<std::optional<double>>("end");
        QTest::addColumn<std::optional<double>>("rate");
        QTest::addColumn<QList<double>>("unavailable");
        QTest::addColumn<std::optional<double>>("current");
        using O = std::optional<double>;
        QTest::newRow("60 fps, 1 s: max 10") << 60 << O(0.5) << O(1.5) << O() << QList<double>{16} << O(1);
        // Two frames at 10 fps are 0.2 s, so 1 s at rate 1 allows 1 / 0.2 = 5: 4 is still offered,
        // 8 and 16 are not.
        QTest::newRow("10 fps, 1 s: max 5") << 10 << O(0.5) << O(1.5) << O() << QList<double>{8, 16} << O(1);
        // A minimum of 2 s for a 1 s clip gives a maximum of 0.5. Even rate 1 lies above that, but
        // it is missing from the list because it is the current stop.
        QTest::newRow("fps 0 counts as 1: min 2 s") << 0 << O(0.5) << O(1.5) << O()
                                                     << QList<double>{0.75, 1.5, 2, 3, 4, 8, 16} << O(1);
        // The first scene lasts 2 s, so a clip from 1.0 without an end is 1 s long and has the
        // same maximum of 10 as the first row.
        QTest::newRow("no end: to the scene's end") << 60 << O(1.0) << O() << O() << QList<double>{16} << O(1);
        // 1 s at 1.25 gives a maximum of 12.5, so 16 is off. No stop lies at 1.25, so none is
        // current.
        QTest::newRow("rate 1.25: no current stop") << 60 << O(0.5) << O(1.5) << O(1.25) << QList<double>{16} << O();
        // 0.03 s at 16× leaves a maximum of 4.8.
        QTest::newRow("16x above its maximum stays current")
            << 60 << O(0.5) << O(0.53) << O(16) << QList<double>{8} << O(16);
        // The maximum is 0, which rules out each stop except 1, the current one.
        QTest::newRow("zero length: only the current stop")
            << 60 << O(1.0) << O(1.0) << O() << QList<double>{0.0625, 0.125, 0.25, 0.5, 0.75, 1.5, 2, 3, 4, 8, 16}
            << O(1);
        // 2.0004 is 0.0004 away from 2 and so counts as that stop. The maximum, about 20, leaves
        // all the stops available.
        QTest::newRow("within 0.0005 of a stop") << 60 << O(0.5) << O(1.5) << O(2.0004) << QList<double>{} << O(2);
    }

    void speedAvailability()
    {
        QFETCH(int, fps);
        QFETCH(std::optional<double>, start);
        QFETCH(std::optional<double>, end);
        QFETCH(std::optional<double>, rate);
        QFETCH(QList<double>, unavailable);
        QFETCH(std::optional<double>, current);
        project().setFps(fps);
        SceneElement clip = barClip(QStringLiteral("Clip"), start, end);
        clip.playbackSpeed = rate;
        b->select(clip);
        const ClipSpeedRail rail = clipSpeedRail(controller(), clip, false);
        QVERIFY(rail.enabled);
        // currentStop is an index into the stops while the column holds a rate, so just their
        // presence is compared here. The loop below checks which stop it is.
        QCOMPARE(rail.currentStop.has_value(), current.has_value());
        for (const SpeedStopState &stop : rail.stops) {
            const bool off = unavailable.contains(stop.rate);
            QVERIFY2(stop.isAvailable == !off, qPrintable(stop.label));
            QCOMPARE(stop.isInteractive, !off);
            QCOMPARE(stop.isCurrent, current && *current == stop.rate);
            // A stop without a standing label still shows one while it is current, such as 1.5 or
            // 0.75.
            QCOMPARE(stop.showsLabel, isLabelledSpeedStop(stop.rate) || stop.isCurrent);
            QCOMPARE(stop.help, off ? stop.label + QStringLiteral(" would cut Clip below the minimum clip length")
                                    : QStringLiteral("Play at ") + stop.label + QStringLiteral(" speed"));
        }
        QCOMPARE(rail.glyphTitle, QStringLiteral("Playback Speed"));
        QCOMPARE(rail.glyphToolTip, QString());
        if (rate == 1.25)
            QCOMPARE(rail.accessibleValue, QStringLiteral("1.25×"));
    }

    void labelledStops()
    {
        QStringList labelled;
        for (const double rate : kSpeedStops) {
            if (isLabelledSpeedStop(rate))
                labelled << QString::number(rate);
        }
        // Of the twelve stops, 0.125, 0.25, 0.75 and 1.5 go unlabelled. The extra parentheses keep
        // the commas of the braced list from splitting the macro's arguments.
        QCOMPARE(labelled, (QStringList{"0.0625", "0.5", "1", "2", "3", "4", "8", "16"}));
    }

    void railWithoutAVideoClip_data()
    {
        QTest::addColumn<BarPick>("what");
        QTest::newRow("nothing") << BarPick::nothing;
        QTest::newRow("still image") << BarPick::still;
        QTest::newRow("text") << BarPick::text;
    }

    void railWithoutAVideoClip()
    {
        QFETCH(BarPick, what);
        pick(what);
        const ClipSpeedRail rail = clipSpeedRail(controller(), selectedElement(controller()), false);
        QVERIFY(!rail.enabled);
        // An index counted from 0: 0.0625, 0.125, 0.25, 0.5 and 0.75 come before 1.
        QCOMPARE(rail.currentStop, std::optional<int>(5)); // 1×
        // With no clip there is no length to limit the rate, so the largest double stands for no
        // maximum. The stops are then available, though none can be clicked.
        QCOMPARE(rail.maximumRate, std::numeric_limits<double>::max());
        QCOMPARE(rail.glyphToolTip, QStringLiteral("Select a video clip to change its playback speed"));
        QCOMPARE(rail.glyphMessage, std::nullopt);
        for (const SpeedStopState &stop : rail.stops) {
            QVERIFY(stop.isAvailable);
            QVERIFY(!stop.isInteractive);
            QCOMPARE(stop.help, QString());
        }
    }

    void choosingAStop()
    {
        // The clip has no stored speed, which counts as 1, so choosing 1 below is a choice of the
        // current stop.
        const SceneElement clip = b->select(barClip(QStringLiteral("Clip"), 0.5, 1.5));
        // The current stop asks nothing.
        QVERIFY(!chooseSpeedStop(controller(), clip, 1));
        // A failing QVERIFY inside the lambda returns from the lambda alone, but QTest still
        // records the failure. The check after it reads a speed of 2, so the edit has to be in
        // force when roundTrip returns.
        b->f.roundTrip([&] { QVERIFY(chooseSpeedStop(controller(), clip, 2)); }, QStringLiteral("Retime Clip"));
        QCOMPARE(b->scene(0)->elements().first().playbackSpeed, std::optional<double>(2));
        // No video clip: nothing.
        QVERIFY(!chooseSpeedStop(controller(), barElement(SceneElement::Kind::text, QStringLiteral("T")), 2));
    }

    // ---- One slider adjustment ----

    void snapping_data()
    {
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("snapped");
        QTest::newRow("1.23 up") << 1.23 << 1.25;
        // 1.21 / 0.05 is 24.2, so step 24. The row writes the product instead of 1.2 because the
        // two differ slightly in floating point.
        QTest::newRow("1.21 to step 24") << 1.21 << 0.05 * 24;
        QTest::newRow("1.01 down") << 1.01 << 1.0;
        QTest::newRow("1.49 up") << 1.49 << 1.5;
        // 0.025 is half a step, and the tie goes up to step 1 instead of down to 0.
        QTest::newRow("half away from zero") << 0.025 << 0.05;
    }

    void snapping()
    {
        QFETCH(double, raw);
        QFETCH(double, snapped);
        QCOMPARE(snappedToStep(raw, 0.05), snapped);
    }

    void adjustments_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QList<double>>("drag");
        QTest::addColumn<QStringList>("calls");
        // Ending without a change commits nothing: the one preview puts the stored value back.
        QTest::newRow("press and release") << 1.5 << QList<double>{} << QStringList{"begin", "preview 1.5"};
        QTest::newRow("drag and back") << 1.2 << QList<double>{1.3, 1.35, 1.2}
                                       << QStringList{"begin", "preview 1.3", "preview 1.35", "preview 1.2",
                                                      "preview 1.2"};
        // Step 24 is a hair above 1.2: a change to preview, but no change to store.
        QTest::newRow("stored 1.2 is step 24") << 1.2 << QList<double>{1.21}
                                               << QStringList{"begin", "preview 1.2", "preview 1.2"};
        // 1.26 and 1.27 both snap to 1.25, so the second previews nothing. The final 1.4 differs
        // from the stored 1.2, so the end commits it in place of a closing preview.
        QTest::newRow("drag to a new value") << 1.2 << QList<double>{1.22, 1.26, 1.27, 1.4}
                                             << QStringList{"begin", "preview 1.2", "preview 1.25", "preview 1.4",
                                                            "commit 1.4"};
    }

    void adjustments()
    {
        QFETCH(double, stored);
        QFETCH(QList<double>, drag);
        QFETCH(QStringList, calls);
        // The three callbacks write to one log, so the comparison covers their order as well as
        // their values. arg() prints six significant digits by default, so a step a hair above 1.2
        // reads as 1.2.
        QStringList seen;
        SteppedAdjustment adjustment(stored, 0.05,
                                     {[&] { seen << QStringLiteral("begin"); },
                                      [&](double v) { seen << QStringLiteral("preview %1").arg(v); },
                                      [&](double v) { seen << QStringLiteral("commit %1").arg(v); }});
        adjustment.begin();
        for (const double raw : drag)
            adjustment.change(raw);
        adjustment.end();
        QCOMPARE(seen, calls);
        QVERIFY(!adjustment.isAdjusting());
    }

    void valueFollowsTheModelOnly()
    {
        QStringList seen;
        // The begin and commit callbacks are left empty because this test calls neither begin()
        // nor end(). Just the preview is watched, and it must stay silent throughout.
        SteppedAdjustment adjustment(1.2, 0.05, {{}, [&](double v) { seen << QStringLiteral("preview %1").arg(v); }, {}});
        // Outside an adjustment a change shows but previews nothing.
        QVERIFY(adjustment.change(1.4));
        QCOMPARE(adjustment.value(), 1.4);
        QVERIFY(seen.isEmpty());
        // The same stored value again leaves the shown one; a new one moves it.
        QVERIFY(!adjustment.setStored(1.2));
        QCOMPARE(adjustment.value(), 1.4);
        QVERIFY(adjustment.setStored(1.6));
        QCOMPARE(adjustment.value(), 1.6);
        QVERIFY(seen.isEmpty());
    }
};

// The macro pastes the class name into a function name, so it takes a plain identifier without a
// namespace. The moc output is included below it because the Q_OBJECT class is defined in this
// source file.
KINORA_TEST_MAIN(ActionBarRulesTest)

#include "tst_action_bar_rules.moc"
