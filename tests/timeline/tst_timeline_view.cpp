// The timeline panel offscreen on a real controller and a fake page: trims, moves and wall
// resizes with the mouse, each one undo step; the snap cue; renaming in place; a tap on an
// empty lane; the add rows; the empty panel; scrubbing on the ruler across scenes.
#include "controller/EditFixture.h"

#include "document/UserPreferences.h"
#include "platform/ui/Haptics.h"
#include "timeline/panel/LanePainter.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineRuler.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QHelpEvent>
#include <QScrollArea>
#include <QToolTip>
#include <QTest>
#include "support/PaintWatch.h"
#include "support/TestMain.h"
#include "support/ActiveWindow.h"

using namespace kinora;
using namespace kinora::timeline;
using namespace kinora::testing;

namespace {

// Sends a press, moves with the button held and a release, as a user's drag does.
void timelineDrag(QWidget *widget, QPointF from, const QList<QPointF> &through,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent() delivers at once, so each step is fully handled before the next one is made.
    // `button` is the one that changed and `held` those down afterwards, as Qt reports them.
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(widget, &event);
    };
    // The points in `through` are positions in the widget, not offsets from `from`; callers add
    // the offsets themselves.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF &at : through)
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    // Releases at the last point of the path. With an empty path the release falls on the press,
    // which makes a plain click; scrubStaysInItsScene() uses that.
    send(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::LeftButton, Qt::NoButton);
}

// Sends the four events Qt gives for a double click: the first press and release arrive as an
// ordinary click, and the second press comes as MouseButtonDblClick. The widget therefore handles
// a selecting click before the double click.
void timelineDoubleClick(QWidget *widget, QPointF at)
{
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

// Unset times are kept as std::nullopt: a start there stands for the scene's start and an end for
// the scene's end. The name is what the undo steps show, as in "Trim Title".
SceneElement timelineClip(SceneElement::Kind kind, const QString &name, std::optional<double> start,
                          std::optional<double> end)
{
    SceneElement e = makeElement(kind, name);
    e.startTime = start;
    e.endTime = end;
    return e;
}

} // namespace

// Each row gets a new fixture in init(), but the view comes later, from showPanel() or from the
// test itself, since it is built on scenes that must exist first. The mouse events then go
// straight to the lanes, the ruler or a button, and the results are read back from the project,
// the undo stack and the widgets' accessors.
class TimelineViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fixture;
    // Null until the test builds a panel, so lanes() must not be used before that.
    std::unique_ptr<TimelineView> m_view;
    // Counts calls of the callback showPanel() hands to the view, which a click on the "Logo" add
    // row triggers.
    int m_imagesOpened = 0;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    TimelineLanes *lanes() { return m_view->lanes(); }

    // One 8 s scene holding `elements`, the panel 1016 px wide: a 1000 px track, 125 px a second.
    void showPanel(const QList<SceneElement> &elements, const QList<double> &durations = {8})
    {
        // Makes one label per duration, so a test chooses the number of scenes with the durations
        // alone.
        QStringList labels;
        for (qsizetype i = 0; i < durations.size(); ++i)
            labels << QStringLiteral("Scene %1").arg(i + 1);
        m_fixture->scenes(labels, durations);
        // The clips go into the first scene before the view is built, so the panel starts out with
        // them; further scenes stay as the fixture made them.
        scene()->setElements(elements);
        m_view = std::make_unique<TimelineView>(controller(), [this] { ++m_imagesOpened; });
        // 1016 px less 8 px on each side leaves the 1000 px track, and 1000 / 8 s gives the 125 px
        // a second that the pixel offsets in these tests are worked out from. A new width breaks
        // them.
        m_view->resize(1016, 420);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Zero or more counts from the chip's left edge, a negative number from its right edge,
    // halfway down the chip. For a clip 1..3 s, at 133..383 px, 3 gives 136 and -3 gives 380, one
    // in each trim handle.
    QPointF chipPoint(const QUuid &id, double fromLeft)
    {
        const QRectF rect = lanes()->chipRect(id);
        return QPointF(fromLeft >= 0 ? rect.left() + fromLeft : rect.right() + fromLeft, rect.center().y());
    }

    // Looks the clip up again by id, so the answer shows what the project holds after an edit.
    // Callers dereference it directly and must ask for a clip that is still in the first scene.
    std::optional<SceneElement> stored(const QUuid &id)
    {
        for (const SceneElement &e : scene()->elements()) {
            if (e.id == id)
                return e;
        }
        return std::nullopt;
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EditFixture>();
        m_imagesOpened = 0;
    }
    // The view goes first because it works on the fixture's controller. Reduced motion is a
    // preference shared by the whole process, so it is put back here, where a row that failed
    // half-way passes too.
    void cleanup()
    {
        m_view.reset();
        m_fixture.reset();
        UserPreferences::shared().setReduceMotion(false);
    }

    void trimIsOneStep()
    {
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        // One second in from the 8 px margin and two seconds long: 8 + 125 = 133 px from the left
        // and 250 px wide.
        QCOMPARE(lanes()->chipRect(title.id), QRectF(8 + 125, lanes()->rowRect(LaneRow::Type::clips, LaneKind::text).top(), 250, 34));
        const QPointF handle = chipPoint(title.id, -3);
        // The drag ends 125 px on, one second, so the end goes from 3 s to 4 s. The 2 px drift
        // downwards must not matter.
        m_fixture->roundTrip([&] { timelineDrag(lanes(), handle, {handle + QPointF(50, 0), handle + QPointF(125, 2)}); },
                             QStringLiteral("Trim Title"));
        QCOMPARE(stored(title.id)->startTime, std::optional<double>(1));
        QCOMPARE(stored(title.id)->endTime, std::optional<double>(4));
        // 1..4 s is three seconds, 3 * 125 = 375 px: the chip has followed the stored clip.
        QCOMPARE(lanes()->chipRect(title.id).width(), 375.0);
    }

    void leadingTrimToTheStartReportsNoStart()
    {
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        const QPointF handle = chipPoint(title.id, 3);
        // 124 px is 0.992 s, which would leave the start at 0.008 s. That near, it snaps to the
        // scene's start, and this is stored as no start instead of a tiny number.
        timelineDrag(lanes(), handle, {handle - QPointF(124, 0)});
        QCOMPARE(stored(title.id)->startTime, std::optional<double>());
        QCOMPARE(stored(title.id)->endTime, std::optional<double>(3));
    }

    void moveIsOneStep()
    {
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        const QPointF body = chipPoint(title.id, 100);
        // The first move of 2 px is still too short to start a drag, yet it is not lost: the
        // distance counts from the press, so 250 px give exactly two seconds and 1..3 becomes
        // 3..5.
        m_fixture->roundTrip([&] { timelineDrag(lanes(), body, {body + QPointF(2, 0), body + QPointF(250, 0)}); },
                             QStringLiteral("Move Title"));
        QCOMPARE(stored(title.id)->startTime, std::optional<double>(3));
        QCOMPARE(stored(title.id)->endTime, std::optional<double>(5));
    }

    // Below the start distance a press is a click: it selects and moves nothing.
    void shortDragsAreClicks()
    {
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        const int steps = m_fixture->undo.undoCount();
        const QPointF body = chipPoint(title.id, 100);
        // The same 2 px that open the drag in moveIsOneStep(), but released there.
        timelineDrag(lanes(), body, {body + QPointF(2, 0)});
        QCOMPARE(m_fixture->undo.undoCount(), steps);
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(title.id));
        QCOMPARE(stored(title.id)->startTime, std::optional<double>(1));
    }

    void wallResizeFollowsTheClip()
    {
        // Without an end the clip runs to the end of the scene, so its trailing handle is the
        // scene's wall.
        SceneElement media = timelineClip(SceneElement::Kind::media, "Screen", 0, std::nullopt);
        media.content = ScreenContent{};
        showPanel({media});
        const QPointF handle = chipPoint(media.id, -3);
        // 250 px is two seconds, which takes the scene from 8 s to 10 s. The clip's end stays
        // unset, and so it keeps following the scene.
        m_fixture->roundTrip([&] { timelineDrag(lanes(), handle, {handle + QPointF(20, 0), handle + QPointF(250, 0)}); },
                             QStringLiteral("Resize Scene to Media"));
        QCOMPARE(scene()->duration(), 10.0);
        QCOMPARE(stored(media.id)->endTime, std::optional<double>());
    }

    // Alt (or Ctrl) held: the clip stops at the scene's end and the release trims.
    void wallResizeWithAltTrims_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("held");
        QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void wallResizeWithAltTrims()
    {
        QFETCH(Qt::KeyboardModifiers, held);
        // Ends at 5 s, short of the scene's end, so the drag has to cross the wall on its way.
        SceneElement media = timelineClip(SceneElement::Kind::media, "Screen", 0, 5);
        media.content = ScreenContent{};
        showPanel({media});
        const QPointF handle = chipPoint(media.id, -3);
        // 600 px is 4.8 s, which would put the end at 9.8 s. With the key held it stops at 8 s,
        // and an end there is stored as no end.
        timelineDrag(lanes(), handle, {handle + QPointF(20, 0), handle + QPointF(600, 0)}, held);
        QCOMPARE(scene()->duration(), 8.0);
        QCOMPARE(stored(media.id)->endTime, std::optional<double>());
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Trim Screen"));
    }

    // A new selection eases in while the old one eases out; with reduced motion both change at once.
    void selectionEases_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("full motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void selectionEases()
    {
        QFETCH(bool, reduced);
        UserPreferences::shared().setReduceMotion(reduced);
        const SceneElement first = timelineClip(SceneElement::Kind::text, "First", 1, 3);
        const SceneElement second = timelineClip(SceneElement::Kind::text, "Second", 4, 6);
        showPanel({first, second});
        controller().setSelection(SelectedItem::element(first.id));
        // Waits for the first selection to finish easing, so the change below starts from exactly
        // 1 and 0.
        QTRY_COMPARE(lanes()->selectionAmount(first.id), 1.0);
        controller().setSelection(SelectedItem::element(second.id));
        // Read right after the change, with no turn of the event loop in between: an animation is
        // still at its starting values, whereas reduced motion must already show the final ones.
        if (reduced) {
            QCOMPARE(lanes()->selectionAmount(second.id), 1.0);
            QCOMPARE(lanes()->selectionAmount(first.id), 0.0);
        } else {
            QCOMPARE(lanes()->selectionAmount(second.id), 0.0);
            QCOMPARE(lanes()->selectionAmount(first.id), 1.0);
        }
        // Both rows end in the same state; just the way there differs.
        QTRY_COMPARE(lanes()->selectionAmount(second.id), 1.0);
        QTRY_COMPARE(lanes()->selectionAmount(first.id), 0.0);
    }

    void wallBadges()
    {
        // The flag chooses between the scene and the clip wording. The number keeps a needed
        // decimal, 12.5, but a whole one is written without ".0".
        QCOMPARE(wallBadgeText(true, 12.5), QStringLiteral("Scene \u2192 12.5s"));
        QCOMPARE(wallBadgeText(false, 8), QStringLiteral("Clip \u2192 8s"));
    }

    // The pointer over a chip: an open hand over a body that can move, the column-resize arrows
    // over a handle, the plain arrow over a chip with no room; a closed hand while moving.
    void cursors_data()
    {
        // `fromLeft` is read by chipPoint(), so -3 means the trailing handle. The last row's clip
        // fills the whole 8 s scene, which leaves nowhere to move it.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("fromLeft");
        QTest::addColumn<int>("shape");
        QTest::newRow("body") << 1.0 << 3.0 << 100.0 << int(Qt::OpenHandCursor);
        QTest::newRow("leading handle") << 1.0 << 3.0 << 3.0 << int(Qt::SplitHCursor);
        QTest::newRow("trailing handle") << 1.0 << 3.0 << -3.0 << int(Qt::SplitHCursor);
        QTest::newRow("no room to move") << 0.0 << 8.0 << 100.0 << int(Qt::ArrowCursor);
    }
    void cursors()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, fromLeft);
        QFETCH(int, shape);
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", start, end);
        showPanel({title});
        const QPointF at = chipPoint(title.id, fromLeft);
        // A move with no button held is a plain hover. It is sent directly, so the result does not
        // depend on where the real pointer is.
        QMouseEvent hover(QEvent::MouseMove, at, lanes()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(lanes(), &hover);
        QCOMPARE(int(lanes()->cursor().shape()), shape);
        // The rows for the handles and the full-length clip end here; pressing and moving is
        // checked for the body alone.
        if (shape != int(Qt::OpenHandCursor))
            return;
        const auto send = [this](QEvent::Type type, QPointF point, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, point, lanes()->mapToGlobal(point), button, held, Qt::NoModifier);
            QApplication::sendEvent(lanes(), &event);
        };
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // 20 px is well past the distance at which a press becomes a drag, so the move has begun
        // when the cursor is read.
        send(QEvent::MouseMove, at + QPointF(20, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(lanes()->cursor().shape(), Qt::ClosedHandCursor);
        send(QEvent::MouseButtonRelease, at + QPointF(20, 0), Qt::LeftButton, Qt::NoButton);
        // The clip moved along with the pointer, which is thus still over its body after the
        // release.
        QCOMPARE(lanes()->cursor().shape(), Qt::OpenHandCursor);
    }

    void oneCuePerSnapEntry()
    {
        const SceneElement first = timelineClip(SceneElement::Kind::text, "First", 1, 3);
        const SceneElement second = timelineClip(SceneElement::Kind::text, "Second", 5, 6);
        showPanel({first, second});
        ui::CountingHapticPerformer haptics;
        m_view->setHapticPerformer(haptics);
        // The trailing edge of First at 3 s passes Second's start at 5 s (250 px on).
        const QPointF handle = chipPoint(first.id, -3);
        // At 125 px a second the edge is at 3.8 s, then 4.984, 5 and 5.016 s, one stay at the snap
        // point and so one cue. At 5.4 s it has left, and 5.008 s enters again for the second cue.
        // Released there, the end is stored as exactly 5 s.
        timelineDrag(lanes(), handle,
                     {handle + QPointF(100, 0), handle + QPointF(248, 0), handle + QPointF(250, 0),
                      handle + QPointF(252, 0), handle + QPointF(300, 0), handle + QPointF(251, 0)});
        QCOMPARE(haptics.alignmentCount(), 2);
        QCOMPARE(stored(first.id)->endTime, std::optional<double>(5));
    }

    // `steps` is the number of undo steps expected: none when the name did not change or Escape
    // was pressed. The spaces around "Intro" in the first row must be trimmed.
    void renames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("finish"); // "return", "return+blur", "blur", "escape"
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("steps");
        QTest::newRow("Return") << "  Intro " << "return" << "Intro" << 1;
        QTest::newRow("Return, then focus loss: once") << "Intro" << "return+blur" << "Intro" << 1;
        QTest::newRow("focus loss commits") << "Intro" << "blur" << "Intro" << 1;
        QTest::newRow("Escape cancels") << "Intro" << "escape" << "Title" << 0;
        QTest::newRow("unchanged") << "Title" << "return" << "Title" << 0;
    }
    void renames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, finish);
        QFETCH(QString, name);
        QFETCH(int, steps);
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        // Focus in and out is what the test is about, and a field can take the keyboard focus only
        // in an active window.
        QVERIFY(kinora::testing::makeActive(*m_view));
        timelineDoubleClick(lanes(), chipPoint(title.id, 100));
        QLineEdit *field = lanes()->renameField();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Title"));
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>(title.id));
        // Counted after the double click, so that the difference below belongs to the renaming.
        const int before = m_fixture->undo.undoCount();
        field->setText(typed);
        // "return+blur" matches this test and the one for "blur" below: Return commits, then the
        // focus moves away, and the name must not be committed a second time.
        if (finish.startsWith(QLatin1String("return")))
            QTest::keyClick(field, Qt::Key_Return);
        if (finish == QLatin1String("escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        if (finish.endsWith(QLatin1String("blur")))
            lanes()->setFocus(Qt::MouseFocusReason);
        // No rename field means that renaming has ended, whichever way it went.
        QTRY_VERIFY(!lanes()->renameField());
        QCOMPARE(stored(title.id)->displayName(), name);
        QCOMPARE(m_fixture->undo.undoCount(), before + steps);
        if (steps)
            QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Rename"));
    }

    void tapOnAnEmptyLaneClearsTheSelection()
    {
        const SceneElement title = timelineClip(SceneElement::Kind::text, "Title", 1, 3);
        showPanel({title});
        controller().setSelection(SelectedItem::element(title.id));
        const QRectF row = lanes()->rowRect(LaneRow::Type::clips, LaneKind::text);
        // 20 px in from the row's right end, far beyond the title, which ends at 3 s of 8.
        QTest::mouseClick(lanes(), Qt::LeftButton, Qt::NoModifier, QPoint(int(row.right()) - 20, int(row.center().y())));
        QCOMPARE(controller().selectedElementID(), std::optional<QUuid>());
    }

    void addRows()
    {
        showPanel({});
        const QRectF text = lanes()->rowRect(LaneRow::Type::addRow, LaneKind::text);
        QTest::mouseClick(lanes(), Qt::LeftButton, Qt::NoModifier, text.center().toPoint());
        QCOMPARE(scene()->elements().size(), 1);
        QCOMPARE(scene()->elements().first().kind, SceneElement::Kind::text);
        // The new text has a row; the "Text" add row stays below it.
        QVERIFY(lanes()->rowRect(LaneRow::Type::clips, LaneKind::text).isValid());
        QVERIFY(lanes()->rowRect(LaneRow::Type::addRow, LaneKind::text).top()
                > lanes()->rowRect(LaneRow::Type::clips, LaneKind::text).top());

        // Asked for only now, because the clip added above brought a new row and the rows may have
        // moved.
        const QRectF logo = lanes()->rowRect(LaneRow::Type::addRow, LaneKind::logo);
        QTest::mouseClick(lanes(), Qt::LeftButton, Qt::NoModifier, logo.center().toPoint());
        // This row adds no element itself; it calls the view's image callback and leaves the rest
        // to the window.
        QCOMPARE(m_imagesOpened, 1);

        const QRectF media = lanes()->rowRect(LaneRow::Type::addPopover, LaneKind::media);
        QTest::mouseClick(lanes(), Qt::LeftButton, Qt::NoModifier, media.center().toPoint());
        QTRY_VERIFY(m_view->mediaPopover() && m_view->mediaPopover()->isVisible());
        QCOMPARE(m_view->mediaPopover()->width(), 260);
        // The accessor must give null once the popover has closed, so a later click can open a new
        // one.
        m_view->mediaPopover()->close();
        QTRY_VERIFY(!m_view->mediaPopover());
    }

    // The ghost clip and the caption of an add row cross-fade as the pointer comes and goes; with
    // reduced motion they swap at once.
    void addRowsCrossFade_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("full motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void addRowsCrossFade()
    {
        QFETCH(bool, reduced);
        UserPreferences::shared().setReduceMotion(reduced);
        showPanel({});
        const auto moveTo = [this](QPointF at) {
            QMouseEvent event(QEvent::MouseMove, at, lanes()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(lanes(), &event);
        };
        moveTo(lanes()->rowRect(LaneRow::Type::addRow, LaneKind::text).center());
        // Checked straight after the event, before an animation can run: a fade has not arrived
        // yet, a swap has.
        if (reduced)
            QCOMPARE(lanes()->addRowGhostOpacity(LaneKind::text), 1.0);
        else
            QVERIFY(lanes()->addRowGhostOpacity(LaneKind::text) < 1.0);
        QTRY_COMPARE(lanes()->addRowGhostOpacity(LaneKind::text), 1.0);
        QCOMPARE(lanes()->addRowGhostOpacity(LaneKind::logo), 0.0);
        // Goes from one row directly to the next, so one fades in while the other fades out.
        moveTo(lanes()->rowRect(LaneRow::Type::addRow, LaneKind::logo).center());
        QTRY_COMPARE(lanes()->addRowGhostOpacity(LaneKind::logo), 1.0);
        QTRY_COMPARE(lanes()->addRowGhostOpacity(LaneKind::text), 0.0);
        // Leaving the widget sends no further mouse move, so the last row must fade on the Leave
        // event.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(lanes(), &leave);
        QTRY_COMPARE(lanes()->addRowGhostOpacity(LaneKind::logo), 0.0);
    }

    // Under the pointer the add-a-scene button brightens and grows 2 %; with reduced motion it
    // brightens but keeps its size.
    void addSceneButtonHover_data()
    {
        // Both rows reach a hover amount of 1; `scale` shows that reduced motion drops the growth
        // and not the brightening.
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<double>("scale");
        QTest::newRow("full motion") << false << 1.02;
        QTest::newRow("reduced motion") << true << 1.0;
    }
    void addSceneButtonHover()
    {
        QFETCH(bool, reduced);
        QFETCH(double, scale);
        UserPreferences::shared().setReduceMotion(reduced);
        m_fixture->scenes({QStringLiteral("Scene 1")}, {2});
        // With no scene selected the panel has no lanes to show and offers the button instead.
        // showPanel() is not used, as it would set up a scene's lanes.
        project().setSelectedSceneID(std::nullopt);
        m_view = std::make_unique<TimelineView>(controller(), [] {});
        m_view->resize(1016, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        AddSceneButton *button = m_view->addSceneButton();
        QCOMPARE(button->hoverAmount(), 0.0);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(button, &enter);
        // The scale is read only when the hover has fully arrived; before that it may lie anywhere
        // between 1 and 1.02.
        QTRY_COMPARE(button->hoverAmount(), 1.0);
        QCOMPARE(button->scale(), scale);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        QTRY_COMPARE(button->hoverAmount(), 0.0);
        QCOMPARE(button->scale(), 1.0);
    }

    // An option closes its popover first and acts on a later turn, once the popover is gone; a
    // disabled one is faded and does nothing.
    void popoverOptions()
    {
        // Allocated with new and not deleted here: a popover deletes itself after closing, which
        // the QPointer shows by turning null.
        auto *popover = new MediaAddPopover;
        QPointer<MediaAddPopover> alive(popover);
        int runs = 0;
        bool popoverGoneWhenRun = false;
        PopoverOptionRow *record = popover->addOption(QStringLiteral("record.circle"), QStringLiteral("Record"),
                                                      QStringLiteral("Capture the screen"), [&] {
                                                          ++runs;
                                                          // Asks the QPointer and not `popover`, since the
                                                          // object may already be deleted when the action
                                                          // runs.
                                                          popoverGoneWhenRun = !alive || !alive->isVisible();
                                                      });
        PopoverOptionRow *paste = popover->addOption(QStringLiteral("doc.on.clipboard"), QStringLiteral("Paste"),
                                                     QStringLiteral("Nothing to paste"), [&] { ++runs; });
        paste->setEnabled(false);
        popover->show();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QCOMPARE(popover->width(), MediaAddPopover::kWidth);
        QCOMPARE(popover->optionRows().size(), 2);
        QCOMPARE(paste->contentOpacity(), 0.45);
        QCOMPARE(record->contentOpacity(), 1.0);

        QTest::mouseClick(paste, Qt::LeftButton);
        // Gives a delayed action the chance to run, without which the zero below would prove
        // nothing.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        QVERIFY(popover->isVisible());

        // The click returns with the popover hidden but the action still pending; an action that
        // opens a window of its own thus never runs underneath the popover.
        QTest::mouseClick(record, Qt::LeftButton);
        QCOMPARE(runs, 0); // not yet: the popover closes first
        QVERIFY(!popover->isVisible());
        QTRY_COMPARE(runs, 1);
        QVERIFY(popoverGoneWhenRun);
        QTRY_VERIFY(!alive);
    }

    void addRowTooltips()
    {
        showPanel({});
        const QPoint at = lanes()->rowRect(LaneRow::Type::addRow, LaneKind::text).center().toPoint();
        // Sends the tooltip request itself instead of resting the pointer and waiting for Qt's
        // delay.
        QHelpEvent help(QEvent::ToolTip, at, lanes()->mapToGlobal(at));
        QApplication::sendEvent(lanes(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Add Text"));
        // The tooltip belongs to the whole application, so it is taken away before the next test.
        QToolTip::hideText();
    }

    void emptyPanelAddsAScene()
    {
        m_fixture->scenes({QStringLiteral("Scene 1")}, {2});
        project().setSelectedSceneID(QUuid::createUuid()); // names no scene
        m_view = std::make_unique<TimelineView>(controller(), [] {});
        m_view->resize(1016, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QVERIFY(m_view->addSceneButton()->isVisible());
        QVERIFY(!m_view->scrollArea()->isVisible());
        // The project's one scene lasts 2 s, but without a selected scene the ruler falls back to
        // a scale of 3 s.
        QCOMPARE(m_view->ruler()->duration(), 3.0);
        // The ruler only shows its scale.
        const double before = project().globalTime();
        timelineDrag(m_view->ruler(), QPointF(500, 10), {QPointF(700, 10)});
        QCOMPARE(project().globalTime(), before);
        QTest::mouseClick(m_view->addSceneButton(), Qt::LeftButton);
        // The new scene is also the one the panel turns to, so the lanes replace the button.
        QCOMPARE(project().scenes().size(), 2);
        QTRY_VERIFY(m_view->scrollArea()->isVisible());
        QVERIFY(!m_view->addSceneButton()->isVisible());
    }

    // Scrubbing past the track's end stops a frame short of the scene's end, so the selected
    // scene stays and further moves do not race into the next scenes.
    void scrubStaysInItsScene()
    {
        // The scenes cover 0..2, 2..5 and 5..9 s. With the middle one selected, its 3 s fill the
        // 1000 px track.
        showPanel({}, {2, 3, 4});
        const ScenePtr middle = project().scenes().at(1);
        project().setSelectedSceneID(middle->id());
        project().setFps(30);
        TimelineRuler *ruler = m_view->ruler();
        // Starts in the middle of the track, 8 + 500, and goes on past its end at 1008 px. The two
        // moves out there would carry the selection into the third scene if the time could reach 5
        // s.
        timelineDrag(ruler, QPointF(508, 10), {QPointF(900, 10), QPointF(1100, 10), QPointF(1300, 10)});
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(middle->id()));
        // One frame at 30 fps before the scene's end at 5 s, about 4.967 s; at exactly 5 s the
        // playhead would belong to the next scene.
        QCOMPARE(project().globalTime(), 5.0 - 1.0 / 30);
        // A press left of the track, with no move, stops at the scene's start: 2 s and not a time
        // in the first scene.
        timelineDrag(ruler, QPointF(-40, 10), {});
        QCOMPARE(project().globalTime(), 2.0);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(middle->id()));
    }

    void playheadFollowsTheModel()
    {
        showPanel({});
        project().setGlobalTime(4);
        const QRect marker = m_view->playheadMarker()->geometry();
        // 4 s at 125 px is 500, plus the 8 px margin. The marker's widget is wider than its line,
        // so its shadow margin and a further 7 px are added to reach the time's position.
        QCOMPARE(marker.left() + TimelinePlayheadMarker::kShadowMargin + 7, 8 + 500);
        QCOMPARE(marker.height(), m_view->height());
    }

    // Clock ticks within the marker's pixel repaint nothing; a tick that moves it repaints
    // only the strips it leaves and covers, not the lanes under the rest of the panel.
    void playheadRepaintsOnlyWhatChanged()
    {
        showPanel({timelineClip(SceneElement::Kind::text, QStringLiteral("Title"), 1, 6),
                   timelineClip(SceneElement::Kind::logo, QStringLiteral("Logo"), 0, 8)});
        QWidget *marker = m_view->playheadMarker();
        PaintWatch watch(m_view.get());
        project().setGlobalTime(4);
        // Lets the jump to 4 s finish painting, and the reset then drops those paints, so the
        // counts below belong to the small ticks.
        QVERIFY(watch.flush());
        watch.reset();
        // 125 px a second: each tick a fortieth of a pixel.
        for (int tick = 1; tick <= 10; ++tick) {
            // Ten ticks add up to 0.002 s, a quarter of a pixel: the marker goes from 508 to
            // 508.25 and stays on the same whole pixel.
            project().setGlobalTime(4 + tick * 0.0002);
            QVERIFY(watch.flush());
        }
        QCOMPARE(watch.paintsOf(marker), 0);
        // The watch's own sentinel rectangle is taken out here and again below, as it is not the
        // panel's painting.
        QVERIFY(watch.painted.subtracted(watch.sentinelRect()).isEmpty());

        const QRect before = marker->geometry();
        // 0.1 s is 12.5 px, so the position goes from 508 to 520.5 and rounds to 521, 13 px on.
        project().setGlobalTime(4.1);
        QVERIFY(watch.flush());
        const QRect after = marker->geometry();
        QCOMPARE(after.left(), before.left() + 13);
        QCOMPARE(watch.paintsOf(marker), 1);
        // What remains after removing the marker's old and new rectangles was painted without
        // need, such as a strip of the lanes; its bounds go into the failure message.
        const QRegion stray = watch.painted - (QRegion(before) + after + watch.sentinelRect());
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("painted outside: %1,%2 %3x%4")
                                                 .arg(stray.boundingRect().x())
                                                 .arg(stray.boundingRect().y())
                                                 .arg(stray.boundingRect().width())
                                                 .arg(stray.boundingRect().height())));
    }
};

KINORA_TEST_MAIN(TimelineViewTest)
#include "tst_timeline_view.moc"
