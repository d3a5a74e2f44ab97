// The zoom and callout lanes offscreen on a real controller and a fake page: the placeholder,
// the ghost of what a click adds and the click itself, chip widths, the zoom chip's level and
// badge, drags with their one undo step, double clicks, the menus and the pointer shapes.
#include "controller/EditFixture.h"
#include "editing/RigFixtures.h"

#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "platform/ui/Haptics.h"
#include "timeline/panel/SegmentChipPainter.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::timeline;
using namespace kinora::testing;

namespace {

// Sends one left-button event straight to the widget, so its handler has finished when this
// returns. `held` is the button state after the event: Qt expects the button still in it for a
// press and gone from it for a release.
void laneMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void laneHover(QWidget *widget, QPointF at)
{
    // No button is given as changed or as held, which is what makes this move a hover; the moves
    // in laneDrag carry the left button as held.
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void laneClick(QWidget *widget, QPointF at)
{
    laneMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    laneMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Qt replaces the second press of a double click with MouseButtonDblClick, so the widget first
// sees a complete single click and then the double click with its own release. A handler must cope
// with the selection that the first click has already made.
void laneDoubleClick(QWidget *widget, QPointF at)
{
    laneMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    laneMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
    laneMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    laneMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Presses at `from`, visits each point in turn and releases at the last one, or at `from` when the
// list is empty. Only the listed points are sent, with nothing interpolated between them, so a
// test decides exactly which positions the lane sees.
void laneDrag(QWidget *widget, QPointF from, const QList<QPointF> &through)
{
    laneMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (const QPointF &at : through) {
        // A move reports no button as its cause; the left button appears only in the held set.
        QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    laneMouse(widget, QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::NoButton);
}

// A flat media element without a cursor track: the scene cannot follow the cursor.
SceneElement mediaWithoutCursor()
{
    SceneElement e = heroMedia();
    e.content->cursorSrc.reset();
    return e;
}

// Matches the whole text exactly, including any ellipsis character, and gives null when no action
// has it.
QAction *segmentMenuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Each test, and each data row of it, gets a new fixture, and then builds its view by calling
// showLanes with the content it needs. The lane helpers go through the view, so they can be used
// only after that call. Changes made by clicks and drags are read back from the scene, the
// selection from the controller, and the drawn state from the lane.
class SegmentLanesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fixture;
    // Built on the fixture's controller, so it has to be destroyed before the fixture.
    std::unique_ptr<TimelineView> m_view;
    // Counts the alignment cues instead of performing them. The view is handed this object in
    // showLanes, so it must live as long as the view does; init replaces it only after cleanup has
    // dropped the old view.
    std::unique_ptr<ui::CountingHapticPerformer> m_haptics;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    // Takes the first scene, which is the one showLanes creates; it needs at least one scene in
    // the project.
    ScenePtr scene() { return project().scenes().first(); }
    SegmentLaneRow *zoomLane() { return m_view->segmentLane(LaneKind::zoom); }
    SegmentLaneRow *calloutLane() { return m_view->segmentLane(LaneKind::callout); }

    // One 10 s scene on a 600 px track (60 px a second), holding `elements` and `zooms`.
    void showLanes(const QList<SceneElement> &elements, const QList<ZoomSegment> &zooms = {},
                   const QList<CalloutSegment> &callouts = {})
    {
        // The scene gets its content before the view exists, so the lanes start out with it and no
        // test depends on a later refresh unless it changes the scene itself.
        m_fixture->scenes({QStringLiteral("Scene 1")}, {10});
        scene()->setElements(elements);
        scene()->setZoomSegments(zooms);
        scene()->setCalloutSegments(callouts);
        m_view = std::make_unique<TimelineView>(controller(), [] {});
        m_view->setHapticPerformer(*m_haptics);
        // The 600 px track starts 8 px from the left edge, and the other 8 px of the 616 remain on
        // the right. Every pixel position below follows from this: time t lies at x = 8 + 60t, so
        // 5 s is at 308.
        m_view->resize(616, 420);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // Only the zoom lane is checked here, because the callout lane is hidden in a scene
        // without media or callouts.
        QVERIFY(zoomLane()->isVisible());
        QCOMPARE(zoomLane()->trackWidth(), 600.0);
    }

    // The x comes from the lane's own time mapping and the y is half its height, so the point lies
    // inside the row whatever the scale.
    QPointF laneAt(SegmentLaneRow *lane, double time) { return QPointF(lane->xOf(time), lane->height() / 2.0); }

    // Looks the zoom up again by id, since the value a test passed to showLanes does not change
    // with later edits. The result is a copy, or nullopt once the zoom is gone.
    std::optional<ZoomSegment> storedZoom(const QUuid &id)
    {
        for (const ZoomSegment &z : scene()->zoomSegments()) {
            if (z.id == id)
                return z;
        }
        return std::nullopt;
    }

private slots:
    // Qt Test runs this before every data row as well as before every plain test, so undo steps
    // and cue counts start from zero each time.
    void init()
    {
        m_fixture = std::make_unique<EditFixture>();
        m_haptics = std::make_unique<ui::CountingHapticPerformer>();
    }
    void cleanup()
    {
        // The view goes first because it works on the controller that the fixture owns.
        m_view.reset();
        m_fixture.reset();
    }

    void placeholderUntilThePointerComes()
    {
        showLanes({heroMedia()});
        QVERIFY(zoomLane()->showsPlaceholder());
        QVERIFY(calloutLane()->showsPlaceholder());
        laneHover(zoomLane(), laneAt(zoomLane(), 5));
        QVERIFY(!zoomLane()->showsPlaceholder());
        QVERIFY(zoomLane()->ghostWindow());
        // The hover was a synthetic event and the real pointer never entered the lane, so the
        // leave has to be sent by hand too.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(zoomLane(), &leave);
        QVERIFY(zoomLane()->showsPlaceholder());
        QVERIFY(!zoomLane()->ghostWindow());
    }

    // In a 10 s scene the ghost is moved into the free gap; a 0.2 s gap has none.
    void ghosts_data()
    {
        // The two zooms leave free gaps at 0 to 2.5, 4.0 to 4.2 and 6 to 10 s. A 2 s ghost centred
        // on 0.3 s would begin at -0.7, so 0 to 2 is expected; one centred on 9.5 s would end at
        // 10.5, so 8 to 10 is. The start and end of the hidden rows are not read.
        QTest::addColumn<double>("time");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::newRow("0.3 s") << 0.3 << true << 0.0 << 2.0;
        QTest::newRow("9.5 s") << 9.5 << true << 8.0 << 10.0;
        QTest::newRow("in a 0.2 s gap") << 4.1 << false << 0.0 << 0.0;
        QTest::newRow("inside a zoom") << 3.0 << false << 0.0 << 0.0;
    }
    void ghosts()
    {
        QFETCH(double, time);
        QFETCH(bool, shown);
        QFETCH(double, start);
        QFETCH(double, end);
        showLanes({}, {zoom(2.5, 4.0, 1.2), zoom(4.2, 6.0, 1.5)});
        laneHover(zoomLane(), laneAt(zoomLane(), time));
        QCOMPARE(bool(zoomLane()->ghostWindow()), shown);
        // Without a ghost the optional is empty and must not be dereferenced below.
        if (!shown)
            return;
        QCOMPARE(zoomLane()->ghostWindow()->start, start);
        QCOMPARE(zoomLane()->ghostWindow()->end, end);
        // For the 9.5 s row this is x = 8 + 480 = 488 and a width of 120, over the full 34 px
        // height.
        QCOMPARE(zoomLane()->ghostRect(), QRectF(8 + start * 60, 0, (end - start) * 60, 34));
    }

    void clickAddsAZoomAndSelectsIt()
    {
        showLanes({});
        const QPointF at = laneAt(zoomLane(), 0.3);
        laneHover(zoomLane(), at);
        // Copied before the click, because the ghost is gone once a zoom lies under the pointer.
        const ChipWindow ghost = *zoomLane()->ghostWindow();
        QCOMPARE(m_fixture->stepsOf([&] { laneClick(zoomLane(), at); }), 1);
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Add Zoom"));
        QCOMPARE(scene()->zoomSegments().size(), 1);
        const ZoomSegment added = scene()->zoomSegments().first();
        QCOMPARE(added.start, ghost.start);
        QCOMPARE(added.end, ghost.end);
        QCOMPARE(controller().selectedZoomSegmentID(), std::optional<QUuid>(added.id));
        QVERIFY(!zoomLane()->chipRect(added.id).isEmpty());
        // Now the pointer is over the new zoom: no ghost, and a click there selects it only.
        QVERIFY(!zoomLane()->ghostWindow());
        // The first click left the new zoom selected; clearing that makes the last check prove
        // that the second click selects it again.
        clearSelection(controller());
        QCOMPARE(m_fixture->stepsOf([&] { laneClick(zoomLane(), at); }), 0);
        QCOMPARE(controller().selectedZoomSegmentID(), std::optional<QUuid>(added.id));
    }

    // The callout the click adds is the one previewed; it is selected and its region editor
    // opens after the click has returned (the playhead moves into it to take the still).
    void calloutClickAddsThePreviewAndOpensTheEditor()
    {
        showLanes({heroMedia()});
        // Puts the playhead far from the callout added around 2 s, so the jump made when the
        // editor opens can be told from no movement.
        project().setGlobalTime(9.5);
        const QPointF at = laneAt(calloutLane(), 2);
        laneHover(calloutLane(), at);
        QVERIFY(calloutLane()->ghostWindow());
        const ChipWindow ghost = *calloutLane()->ghostWindow();
        // The click is sent without running the event loop, so a queued call cannot have run
        // before the checks that follow.
        laneClick(calloutLane(), at);
        QCOMPARE(scene()->calloutSegments().size(), 1);
        const CalloutSegment added = scene()->calloutSegments().first();
        QCOMPARE(added.start, ghost.start);
        QCOMPARE(added.end, ghost.end);
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Add Callout"));
        QCOMPARE(controller().selectedCalloutSegmentID(), std::optional<QUuid>(added.id));
        QCOMPARE(project().globalTime(), 9.5); // not yet: the editor opens in a queued call
        // Runs the event loop until the playhead is within one frame of the callout's middle.
        // Times may be rounded to frames, so an exact comparison would be too strict.
        QTRY_VERIFY(qAbs(project().globalTime() - (added.start + added.end) / 2) < 1.0 / project().fps());
    }

    // Only a click on an empty stretch adds: a press that travels past the drag distance adds
    // nothing to either lane, and opens no region editor.
    void emptyStretchDrags_data()
    {
        QTest::addColumn<bool>("callout");
        QTest::addColumn<double>("travel");
        QTest::addColumn<int>("added");
        // Derived from the platform's drag distance, so the rows still pass it where that setting
        // is larger.
        const double far = QApplication::startDragDistance() + 20;
        QTest::newRow("zoom, drag") << false << far << 0;
        QTest::newRow("zoom, a wobble") << false << 1.0 << 1;
        QTest::newRow("callout, drag") << true << far << 0;
        QTest::newRow("callout, a wobble") << true << 1.0 << 1;
        QTest::newRow("callout, drag out and back") << true << -far << 0;
    }
    void emptyStretchDrags()
    {
        QFETCH(bool, callout);
        QFETCH(double, travel);
        QFETCH(int, added);
        showLanes({heroMedia()});
        project().setGlobalTime(9.5);
        SegmentLaneRow *lane = callout ? calloutLane() : zoomLane();
        const QPointF from = laneAt(lane, 2);
        // The wobble row moves 0.5 px and then 1 px, which should still count as a click.
        QList<QPointF> through{from + QPointF(travel / 2, 0), from + QPointF(travel, 0)};
        // A negative travel marks the row that returns. It goes out by the full distance and is
        // released 0.5 px from the press, so judging the click by its release point alone would
        // wrongly add a callout.
        if (travel < 0) // out past the distance and back to where it began
            through = {from + QPointF(-travel, 0), from + QPointF(0.5, 0)};
        laneHover(lane, from);
        laneDrag(lane, from, through);
        QCOMPARE(int(callout ? scene()->calloutSegments().size() : scene()->zoomSegments().size()), added);
        // The playhead check applies only to callout drags that added nothing; a callout that was
        // added does open its editor.
        if (!callout || added)
            return;
        // No region editor is opened after the drag (it would move the playhead into the callout).
        QCoreApplication::processEvents();
        QCOMPARE(project().globalTime(), 9.5);
    }

    void calloutsNeedMedia()
    {
        showLanes({});
        QVERIFY(!calloutLane()->isVisible()); // the lane shows only with media or callouts
        // The elements change while the view is already shown, so the lane has to appear by
        // itself. Media without a cursor track is enough for it.
        scene()->setElements({mediaWithoutCursor()});
        QTRY_VERIFY(calloutLane()->isVisible());
        laneHover(calloutLane(), laneAt(calloutLane(), 5));
        QVERIFY(calloutLane()->ghostWindow());
    }

    // A 0.15 s zoom (9 px) is drawn 22 px wide, or up to a neighbour 0.2 s after its start.
    void shortChips()
    {
        // The first zoom has 3 s, or 180 px, before the next chip and can take its full minimum
        // width. The second has only 12 px between 5 and 5.2 s, so its width stops there and the
        // chips do not overlap.
        const ZoomSegment alone = zoom(2, 2.15, 1.2);
        const ZoomSegment crowded = zoom(5, 5.15, 1.2);
        const ZoomSegment next = zoom(5.2, 6, 1.2);
        showLanes({}, {alone, crowded, next});
        QCOMPARE(zoomLane()->chipRect(alone.id), QRectF(8 + 120, 0, 22, 34));
        const QRectF capped = zoomLane()->chipRect(crowded.id);
        QCOMPARE(capped.left(), 8 + 300.0);
        // 5.2 has no exact binary form, so the width is compared with a small tolerance.
        QVERIFY2(qAbs(capped.width() - 12) < 1e-9, qPrintable(QString::number(capped.width())));
    }

    // The symbol changes below 1: 0.9 gets the minus glass, while exactly 1 already gets the plus.
    // The text drops unneeded decimals, giving 1 and not 1.0, but keeps both digits of 1.25.
    void levels_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.9") << 0.9 << "minus.magnifyingglass" << QStringLiteral("0.9\u00D7");
        QTest::newRow("1") << 1.0 << "plus.magnifyingglass" << QStringLiteral("1\u00D7");
        QTest::newRow("1.25") << 1.25 << "plus.magnifyingglass" << QStringLiteral("1.25\u00D7");
    }
    void levels()
    {
        QFETCH(double, level);
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        const ZoomSegment z = zoom(2, 5, level);
        showLanes({}, {z});
        const std::optional<SegmentChipLook> look = zoomLane()->chipLook(z.id);
        QVERIFY(look);
        QCOMPARE(look->symbol, symbol);
        QCOMPARE(look->level, std::optional<QString>(text));
        QCOMPARE(look->title, QStringLiteral("Zoom"));
    }

    // The badge by the scene's support for following the cursor; where it can, a click on it
    // flips following as one step, elsewhere the click selects the chip.
    void badges_data()
    {
        // An empty `badge` means that the chip has none. `after` is the badge expected once it has
        // been clicked and is read only in the rows with support. Where the scene can follow the
        // cursor, an unset autoTarget behaves like true.
        QTest::addColumn<bool>("support");
        QTest::addColumn<std::optional<bool>>("autoTarget");
        QTest::addColumn<bool>("aimed");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("after");
        const std::optional<bool> unset;
        QTest::newRow("following") << true << unset << false << "Cursor" << "Manual";
        QTest::newRow("following, set") << true << std::optional<bool>(true) << false << "Cursor" << "Manual";
        QTest::newRow("manual") << true << std::optional<bool>(false) << true << "Manual" << "Cursor";
        QTest::newRow("no support, aimed") << false << std::optional<bool>(false) << true << "Manual" << "";
        QTest::newRow("no support, not aimed") << false << unset << false << "" << "";
    }
    void badges()
    {
        QFETCH(bool, support);
        QFETCH(std::optional<bool>, autoTarget);
        QFETCH(bool, aimed);
        QFETCH(QString, badge);
        QFETCH(QString, after);
        const ZoomSegment z = zoom(2, 6, 1.5, autoTarget, aimed ? std::optional<double>(0.4) : std::nullopt,
                                   aimed ? std::optional<double>(0.6) : std::nullopt);
        showLanes({support ? heroMedia() : mediaWithoutCursor()}, {z});
        QCOMPARE(zoomLane()->chipLook(z.id)->badge.value_or(QString()), badge);
        if (support) {
            const QRectF badgeRect = zoomLane()->badgeRect(z.id);
            QVERIFY(!badgeRect.isEmpty());
            // The round trip ends with the edit applied, which is why the flipped badge can be
            // read right after it.
            m_fixture->roundTrip([&] { laneClick(zoomLane(), badgeRect.center()); },
                                 QStringLiteral("Change Zoom Target"));
            QCOMPARE(zoomLane()->chipLook(z.id)->badge.value_or(QString()), after);
            QVERIFY(!controller().selectedZoomSegmentID()); // the badge is not the chip
        } else {
            // This is the area that reacts to clicks. It is empty even in the aimed row, where a
            // badge is still drawn.
            QVERIFY(zoomLane()->badgeRect(z.id).isEmpty());
            // Where the badge is drawn, the click goes to the chip.
            const QRectF drawn = segmentChipLayout(*zoomLane()->chipLook(z.id), zoomLane()->font()).badge;
            // The row that is not aimed draws no badge, so the click falls back to the middle of
            // the chip.
            const QPointF at = drawn.isEmpty() ? zoomLane()->chipRect(z.id).center() : drawn.center();
            QCOMPARE(m_fixture->stepsOf([&] { laneClick(zoomLane(), at); }), 0);
            QCOMPARE(controller().selectedZoomSegmentID(), std::optional<QUuid>(z.id));
        }
    }

    // A move lands on the previous zoom's end with one cue and is one "Edit Zoom" step.
    void moveSnapsToTheNeighbour()
    {
        const ZoomSegment first = zoom(1, 2, 1.2);
        const ZoomSegment second = zoom(3, 4, 1.2);
        showLanes({}, {first, second});
        const QPointF body = zoomLane()->chipRect(second.id).center();
        // 57 px is 0.95 s: 3 px (0.05 s) short of the first zoom's end.
        m_fixture->roundTrip(
            [&] { laneDrag(zoomLane(), body, {body - QPointF(20, 0), body - QPointF(57, 0), body - QPointF(58, 0)}); },
            QStringLiteral("Edit Zoom"));
        // The last two moves would put the start at 2.05 and about 2.033 s, both snapping to 2 s.
        // Staying on the same target must not give a second cue.
        QCOMPARE(m_haptics->alignmentCount(), 1);
        // Without snapping, the 58 px drag would leave the start near 2.033 s. The end moves along
        // with it, so the zoom keeps its 1 s length.
        QCOMPARE(storedZoom(second.id)->start, 2.0);
        QCOMPARE(storedZoom(second.id)->end, 3.0);
    }

    void resizeIsOneStep_data()
    {
        QTest::addColumn<bool>("callout");
        QTest::newRow("zoom") << false;
        QTest::newRow("callout") << true;
    }
    void resizeIsOneStep()
    {
        QFETCH(bool, callout);
        const ZoomSegment z = zoom(2, 4, 1.2);
        const CalloutSegment c = editing::newCallout({2, 4});
        showLanes({heroMedia()}, callout ? QList<ZoomSegment>{} : QList<ZoomSegment>{z},
                  callout ? QList<CalloutSegment>{c} : QList<CalloutSegment>{});
        SegmentLaneRow *lane = callout ? calloutLane() : zoomLane();
        const QUuid id = callout ? c.id : z.id;
        const QRectF chip = lane->chipRect(id);
        // The chip spans x 128 to 248, so this point is at 245, just inside its right edge.
        const QPointF handle(chip.right() - 3, chip.center().y());
        laneHover(lane, handle);
        QCOMPARE(lane->cursor().shape(), Qt::SplitHCursor);
        m_fixture->roundTrip([&] { laneDrag(lane, handle, {handle + QPointF(30, 0), handle + QPointF(60, 0)}); },
                             callout ? QStringLiteral("Edit Callout") : QStringLiteral("Edit Zoom"));
        // The 60 px drag adds 1 s, making the window 2 to 5 s and the chip 180 px wide. The 3 px
        // between the pointer and the edge must be kept: an edge jumping to the pointer would give
        // 177.
        QCOMPARE(lane->chipRect(id).width(), 180.0);
    }

    // A drag that ends where it began commits the unchanged window: no step.
    void releaseWhereItBeganIsNoStep()
    {
        const ZoomSegment z = zoom(2, 4, 1.2);
        showLanes({}, {z});
        const QPointF body = zoomLane()->chipRect(z.id).center();
        // The chip is moved by half a second and then brought back, so the start equals the old
        // one only if the last position decides, not the farthest.
        QCOMPARE(m_fixture->stepsOf([&] { laneDrag(zoomLane(), body, {body + QPointF(30, 0), body}); }), 0);
        QCOMPARE(storedZoom(z.id)->start, 2.0);
        // The drag state has to end on release even though there was nothing to commit.
        QVERIFY(!zoomLane()->isDragging());
    }

    // A zoom over the whole scene has nowhere to go, so hovering shows the plain arrow and not the
    // open hand. Once a drag is under way, both rows expect the closed hand.
    void pointers_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("shape");
        QTest::newRow("room to move") << 2.0 << 4.0 << int(Qt::OpenHandCursor);
        QTest::newRow("the whole scene") << 0.0 << 10.0 << int(Qt::ArrowCursor);
    }
    void pointers()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(int, shape);
        const ZoomSegment z = zoom(start, end, 1.2);
        showLanes({}, {z});
        // 30 px left of the middle is still well inside either chip, away from its edges where the
        // resize pointer would show.
        const QPointF body = zoomLane()->chipRect(z.id).center() - QPointF(30, 0);
        laneHover(zoomLane(), body);
        QCOMPARE(int(zoomLane()->cursor().shape()), shape);
        // The press and move are sent one by one instead of through laneDrag, because the pointer
        // shape has to be read while the button is still down.
        laneMouse(zoomLane(), QEvent::MouseButtonPress, body, Qt::LeftButton);
        QMouseEvent move(QEvent::MouseMove, body + QPointF(10, 0), zoomLane()->mapToGlobal(body + QPointF(10, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zoomLane(), &move);
        QCOMPARE(zoomLane()->cursor().shape(), Qt::ClosedHandCursor);
        laneMouse(zoomLane(), QEvent::MouseButtonRelease, body + QPointF(10, 0), Qt::NoButton);
    }

    // Without hero media a double click only selects; with it, it also opens the editor,
    // after the click (the playhead moves into the segment to take the still).
    void doubleClicks_data()
    {
        QTest::addColumn<bool>("callout");
        QTest::addColumn<bool>("hero");
        QTest::newRow("zoom, no hero") << false << false;
        QTest::newRow("zoom, hero") << false << true;
        QTest::newRow("callout, no hero") << true << false;
        QTest::newRow("callout, hero") << true << true;
    }
    void doubleClicks()
    {
        QFETCH(bool, callout);
        QFETCH(bool, hero);
        // The window's middle is 5 s, where the playhead goes when the editor opens. It starts at
        // 1 s, outside the segment, so the two cases give different times.
        const ZoomSegment z = zoom(4, 6, 1.2);
        const CalloutSegment c = editing::newCallout({4, 6});
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("Title"));
        showLanes({hero ? heroMedia() : text}, callout ? QList<ZoomSegment>{} : QList<ZoomSegment>{z},
                  callout ? QList<CalloutSegment>{c} : QList<CalloutSegment>{});
        SegmentLaneRow *lane = callout ? calloutLane() : zoomLane();
        // Text alone does not make the lane editable, yet its chip can still be selected.
        QCOMPARE(lane->isEditable(), hero);
        const QUuid id = callout ? c.id : z.id;
        project().setGlobalTime(1);
        laneDoubleClick(lane, lane->chipRect(id).center());
        QCOMPARE(callout ? controller().selectedCalloutSegmentID() : controller().selectedZoomSegmentID(),
                 std::optional<QUuid>(id));
        // Read before the event loop runs, so it shows that the double click itself does not move
        // the playhead.
        QCOMPARE(project().globalTime(), 1.0);
        if (hero) {
            QTRY_VERIFY(qAbs(project().globalTime() - 5.0) < 1.0 / project().fps());
        } else {
            // Gives a queued opening the chance to run, so an unchanged time means that none was
            // queued.
            QCoreApplication::processEvents();
            QCOMPARE(project().globalTime(), 1.0);
        }
    }

    void menus_data()
    {
        QTest::addColumn<bool>("callout");
        QTest::addColumn<bool>("hero");
        QTest::addColumn<QStringList>("items");
        // The editing entry needs hero media and its wording depends on the lane; deleting is
        // offered in every row.
        QTest::newRow("zoom") << false << true << QStringList{QStringLiteral("Edit\u2026"), "Delete"};
        QTest::newRow("zoom, no hero") << false << false << QStringList{"Delete"};
        QTest::newRow("callout") << true << true << QStringList{QStringLiteral("Edit Region\u2026"), "Delete"};
    }
    void menus()
    {
        QFETCH(bool, callout);
        QFETCH(bool, hero);
        QFETCH(QStringList, items);
        const ZoomSegment z = zoom(4, 6, 1.2);
        const CalloutSegment c = editing::newCallout({4, 6});
        showLanes({hero ? heroMedia() : makeElement(SceneElement::Kind::text, QStringLiteral("Title"))}, callout ? QList<ZoomSegment>{} : QList<ZoomSegment>{z},
                  callout ? QList<CalloutSegment>{c} : QList<CalloutSegment>{});
        SegmentLaneRow *lane = callout ? calloutLane() : zoomLane();
        const QUuid id = callout ? c.id : z.id;
        const QPoint at = lane->chipRect(id).center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, lane->mapToGlobal(at));
        QApplication::sendEvent(lane, &event);
        // The menu is found by its object name among the lane's children. The handler has to
        // return with the menu still open, since the test goes on to read it after sendEvent.
        QMenu *menu = lane->findChild<QMenu *>(QStringLiteral("segmentChipMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList shown;
        for (QAction *action : menu->actions())
            shown << action->text();
        // Compares the texts in order, so an extra, absent or moved entry fails. It also
        // guarantees that the lookup below finds "Delete".
        QCOMPARE(shown, items);
        QAction *remove = segmentMenuAction(menu, QStringLiteral("Delete"));
        QCOMPARE(remove->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Del"));
        QVERIFY(!remove->icon().isNull());
        // Triggers the action directly, without a click in the popup, and expects the undo name of
        // the lane's own kind.
        m_fixture->roundTrip([&] { remove->trigger(); },
                             callout ? QStringLiteral("Delete Callout") : QStringLiteral("Delete Zoom"));
        menu->close();
        // The deletion is still applied after the round trip, and an id without a chip gives an
        // empty rectangle.
        QVERIFY(lane->chipRect(id).isEmpty());
    }

    // Selects through the controller and not by a click, so the lane has to pick up the change
    // itself. The look holds selection as a number from 0 to 1 that may not reach its end value at
    // once, which is why both changes are waited for.
    void selectionFollowsTheController()
    {
        const ZoomSegment z = zoom(2, 4, 1.2);
        showLanes({}, {z});
        QCOMPARE(zoomLane()->chipLook(z.id)->selection, 0.0);
        selectZoomSegment(controller(), z.id);
        QTRY_COMPARE(zoomLane()->chipLook(z.id)->selection, 1.0);
        clearSelection(controller());
        QTRY_COMPARE(zoomLane()->chipLook(z.id)->selection, 0.0);
    }
};

KINORA_TEST_MAIN(SegmentLanesTest)
#include "tst_segment_lanes.moc"
