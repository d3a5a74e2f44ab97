// The timeline panel: chips, lanes, the ruler, its menus, drops, the action bar and the zoom and callout lanes.
#include "WindowCommandRig.h"
#include "timeline/panel/TimelineLanes.h"

#include <QScreen>

#include <cmath>

namespace window_commands {

// The timeline panel's gestures and rows: chips, empty lanes, add rows, the ruler and the empty
// panel's button.
const QStringList kTimelineGestures{
    QStringLiteral("timeline:select"),   QStringLiteral("timeline:trim"),     QStringLiteral("timeline:move"),
    QStringLiteral("timeline:wall"),     QStringLiteral("timeline:rename"),   QStringLiteral("timeline:empty tap"),
    QStringLiteral("timeline:add Text"), QStringLiteral("timeline:add Logo"), QStringLiteral("timeline:add Media"),
    QStringLiteral("timeline:key add Text"), QStringLiteral("timeline:key add Media"),
    QStringLiteral("timeline:scrub"),    QStringLiteral("timeline:add scene")};

// Searches the window's children by type, at whatever depth the panel sits, and gives null when
// there is none. reachTimelineMenus checks the result before use; segmentLaneOf calls straight
// through it, so that helper needs a window whose timeline panel is already built.
timeline::TimelineView *timelineOf(WindowRig &rig)
{
    return rig.window->findChild<timeline::TimelineView *>();
}

namespace {

// Gives the title a stretch of its own, 0.5 to 1.5, one second long with room on both sides. The
// move row relies on both numbers: it expects the start to pass 0.6 and the length to stay 1.0.
void titleTimed(WindowRig &rig)
{
    rig.scene->updateElements([&rig](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id == rig.title.id) {
                e.startTime = 0.5;
                e.endTime = 1.5;
            }
        }
    });
}

// The media plays a video, and is selected.
void selectVideoClip(WindowRig &rig)
{
    // 180 frames extracted at 60 per second make a 3 second clip, and the speed rows count on that
    // length: at 2× it plays for 1.5 seconds. Changing either number here changes the duration
    // those rows must expect.
    rig.scene->updateElements([&](QList<SceneElement> &list) {
        for (SceneElement &e : list) {
            if (e.id != rig.media.id)
                continue;
            // A fresh content object replaces whatever the media showed before, so no field of the
            // old content stays behind beside the video's fields.
            ScreenContent content;
            content.type = ScreenContent::Kind::video;
            content.src = QStringLiteral("plinkwave-asset://clip.mov");
            content.frameCount = 180;
            content.extractFps = 60;
            e.content = content;
        }
    });
    // The selection comes after the content is in place, so what is built for the selected media
    // finds a video. The action bar's speed stop rows use this setup.
    rig.controller().setSelection(SelectedItem::element(rig.media.id));
}

} // namespace

// ---- The zoom and callout lanes: their gestures, and their chips' menus (listed from the
// lanes themselves by the coverage check).
const QStringList kSegmentLaneGestures{
    QStringLiteral("segments:zoom add"),     QStringLiteral("segments:zoom select"),
    QStringLiteral("segments:zoom move"),    QStringLiteral("segments:zoom resize"),
    QStringLiteral("segments:zoom badge"),   QStringLiteral("segments:zoom edit"),
    QStringLiteral("segments:callout add"),  QStringLiteral("segments:callout select"),
    QStringLiteral("segments:callout move"), QStringLiteral("segments:callout resize"),
    QStringLiteral("segments:callout edit")};

namespace {

// Any kind other than "zoom" means the callout lane, so a misspelt kind does not fail here. The
// lane belongs to the timeline view; callers must not delete it.
timeline::SegmentLaneRow *segmentLaneOf(WindowRig &rig, const QString &kind)
{
    return timelineOf(rig)->segmentLane(kind == QLatin1String("zoom") ? timeline::LaneKind::zoom
                                                                      : timeline::LaneKind::callout);
}

} // namespace

// "segments:zoom move": a gesture on the zoom or callout lane of the rig's segment;
// "segmentMenu:zoom Delete": an item of its chip's menu.
void reachSegmentLane(WindowRig &rig, const QString &how, const QString &what)
{
    // The first word is the lane and all the rest is the gesture or menu title, spaces included:
    // "callout Edit Region…" splits into "callout" and "Edit Region…". A menu title of several
    // words therefore needs no quoting.
    const QString kind = what.section(QLatin1Char(' '), 0, 0);
    const QString gesture = what.section(QLatin1Char(' '), 1);
    timeline::SegmentLaneRow *lane = segmentLaneOf(rig, kind);
    // A failed check leaves the function at once, so the geometry calls below never run on a
    // missing or hidden lane.
    QVERIFY(lane && lane->isVisible());
    const QUuid id = kind == QLatin1String("zoom") ? rig.zoom.id : rig.callout.id;
    // The chip is looked up by the id of the rig's own segment, so the gesture starts from a known
    // place even when the lane holds more chips.
    const QRectF chip = lane->chipRect(id);
    QVERIFY(!chip.isEmpty());
    // Sends a mouse event directly to the lane, and the lane has handled it by the time the call
    // returns. The buttons argument is the state after the event, which is why a release reports
    // no button held while a press or double click reports the left one.
    const auto send = [lane](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, lane->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lane, &event);
    };
    // The menu is opened at the chip's middle, where the edge handle cannot take the click, and
    // `gesture` is then the title of the item to choose.
    if (how == QLatin1String("segmentMenu")) {
        chooseFromContextMenu(lane, chip.center().toPoint(), gesture);
    } else if (gesture == QLatin1String("add")) {
        // The free stretch after the segment.
        const QPointF at(lane->xOf((std::max(rig.zoom.end, rig.callout.end) + rig.scene->duration()) / 2),
                         chip.center().y());
        // Taking the later of the two ends keeps the point clear of both segments. With the
        // callout ending at 2.0 in a 3.0 second scene, the click lands at 2.5. The height is taken
        // from the chip, so it falls on the row where the segments lie.
        send(QEvent::MouseButtonPress, at);
        send(QEvent::MouseButtonRelease, at);
    } else if (gesture == QLatin1String("select")) {
        send(QEvent::MouseButtonPress, chip.center());
        send(QEvent::MouseButtonRelease, chip.center());
    } else if (gesture == QLatin1String("move")) {
        // The distance is a share of the track and not a fixed number of pixels, so the drag means
        // the same amount of time at whatever width the window has. The rows ask only that the
        // start has moved by more than 0.1.
        dragAcross(lane, chip.center(), chip.center() + QPointF(lane->trackWidth() / 10, 0));
    } else if (gesture == QLatin1String("resize")) {
        // Three pixels inside the right edge is still on the chip but close enough to its end to
        // take hold of the edge. A press nearer the middle would move the whole segment and shift
        // its start, which the zoom resize row checks has stayed at 0.5.
        const QPointF handle(chip.right() - 3, chip.center().y());
        dragAcross(lane, handle, handle + QPointF(lane->trackWidth() / 10, 0));
    } else if (gesture == QLatin1String("badge")) {
        // The badge has its own rectangle, which may be empty. The row that comes here first calls
        // mediaFollowsCursor, and the check below stops the click from being sent to an empty
        // rectangle's centre if no badge is shown.
        const QRectF badge = lane->badgeRect(id);
        QVERIFY(!badge.isEmpty());
        send(QEvent::MouseButtonPress, badge.center());
        send(QEvent::MouseButtonRelease, badge.center());
    } else if (gesture == QLatin1String("edit")) {
        // This is the order in which Qt reports a double click: the second press arrives as the
        // double click event itself, and a release follows it. The first press and release also
        // act as a plain click, so the chip is selected on the way.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            send(type, chip.center());
    } else {
        // An unknown gesture fails with its name. Without this branch a mistyped row would do
        // nothing, and a row that expects little change could still pass.
        QFAIL(qPrintable(what));
    }
}

// The menu items of both lanes' chips, as the table names them.
QStringList segmentMenuCommands(WindowRig &rig)
{
    // The names are read from the menus the lanes really build, so a new item shows up here by
    // itself and needs a row in the table. The format has to match the triggers exactly, as in
    // "segmentMenu:zoom Delete".
    QStringList commands;
    for (const QString &kind : {QStringLiteral("zoom"), QStringLiteral("callout")}) {
        timeline::SegmentLaneRow *lane = segmentLaneOf(rig, kind);
        // The menu is made without a parent, so it belongs to this function and is deleted below.
        // It is never shown, and its texts are copied into the list before it goes.
        QMenu *menu = lane->makeChipMenu(kind == QLatin1String("zoom") ? rig.zoom.id : rig.callout.id, nullptr);
        for (QAction *action : menu->actions())
            commands << QStringLiteral("segmentMenu:") + kind + QLatin1Char(' ') + action->text();
        delete menu;
    }
    return commands;
}

// The selections whose action bar rows the table must cover.
const std::vector<void (*)(WindowRig &)> kBarSelections{selectTitle, selectZoom, selectCallout, selectVideoClip};

// A command of the action bar as the table names it: "bar:Split", "bar:Delete zoom",
// "bar:speed stop", "bar:Zoom level"; empty for a widget that is none.
QString barCommandName(QWidget *widget)
{
    // Every speed stop gets the same name, so a single row covers them all. The type is tested
    // here because the stops are not told apart by object name.
    if (qobject_cast<timeline::SpeedStopButton *>(widget))
        return QStringLiteral("bar:speed stop");
    // The level controls share one type, and the accessible name tells them apart: the table has
    // "bar:Zoom level" and "bar:Callout zoom". Rewording an accessible name therefore also means
    // changing its row.
    if (auto *row = qobject_cast<timeline::LevelControlRow *>(widget))
        return QStringLiteral("bar:") + row->accessibleName();
    if (widget->objectName() == QLatin1String("actionBarSplit"))
        return QStringLiteral("bar:Split");
    if (widget->objectName() == QLatin1String("actionBarDelete")) {
        // The delete button has the same object name in each mode, so the mode is read from its
        // parent's name. Cutting the nine letters of "actionBar" from "actionBarZoom" leaves
        // "Zoom", and the result is "bar:Delete zoom". The button must have a parent with such a
        // name.
        const QString mode = widget->parentWidget()->objectName();
        return QStringLiteral("bar:Delete ") + mode.mid(QStringLiteral("actionBar").size()).toLower();
    }
    return QString();
}

namespace {

// The sheet the row opened has the keyboard without a click: `key` goes where the focus is,
// and the sheet closes.
template <typename Sheet>
void keyToOpenSheet(WindowRig &rig, Qt::Key key)
{
    // A guarded pointer, because the sheet may be deleted as it closes: the pointer then turns
    // null and can still be tested at the end.
    QPointer<Sheet> sheet;
    // The search is repeated until the sheet exists and is visible, since it may open some time
    // after the gesture. The limit is a full minute, which leaves room for a slow machine and
    // costs nothing when the sheet comes up quickly.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = rig.window->findChild<Sheet *>()) && sheet->isVisible(), 60000);
    // A visible window is not yet the active one; the window system reports that later. A key sent
    // before then could find the focus still in the main window. The cast gives both sides the
    // same pointer type, which the comparison macro needs.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(sheet.data()), 60000);
    QWidget *focus = QApplication::focusWidget();
    // The focus must lie inside the sheet before the key is sent. No click was made in it, so this
    // shows that the sheet took the keyboard by itself.
    QVERIFY(focus && focus->window() == sheet);
    QTest::keyClick(focus, key);
    // Deleted and hidden both count as closed, so the check does not depend on how the sheet is
    // disposed of.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 60000);
}

// Makes the check of a row: answer the open sheet with `key`, then compare the zoom with the rig's
// copy. The key is captured by value because the returned step runs long after this function has
// ended.
Step zoomSheetKey(Qt::Key key)
{
    return [key](WindowRig &r) {
        keyToOpenSheet<editing::ZoomTargetPickerSheet>(r, key);
        QVERIFY(!r.controller().zoomTargetPicker());
        const ZoomSegment now = r.scene->zoomSegments().first();
        QCOMPARE(now.level, r.zoom.level);
        // Return stores a fixed target even if nothing was dragged, so autoTarget becomes an
        // explicit false, which is not the same as unset. Escape must leave the value the rig
        // started with. The level, checked above, stays the same for both keys.
        QCOMPARE(now.autoTarget, key == Qt::Key_Return ? std::optional<bool>(false) : r.zoom.autoTarget);
    };
}

// Counts the times a window is made the active one.
class ActivationCount : public QObject
{
public:
    // The filter goes on the window itself and starts counting at construction. Qt drops the
    // filter when this object is destroyed, so a local instance ends its count when the function
    // returns.
    explicit ActivationCount(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    int count = 0;

protected:
    // Returns false for every event, so the window still handles its activation as usual; this
    // object watches without changing what happens.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate)
            ++count;
        return false;
    }

private:
    QWidget *m_window;
};

// A click on the window the sheet blocks, which a window manager answers by making that window
// the active one: the sheet takes the keyboard back, and `key` reaches it.
template <typename Sheet>
void keyToOpenSheetAfterWindowClick(WindowRig &rig, Qt::Key key)
{
    QPointer<Sheet> sheet;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = rig.window->findChild<Sheet *>()) && sheet->isVisible(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(sheet.data()), 60000);
    // Created after the sheet has become active, so the window's earlier activations are not
    // counted. A count above zero can then come only from the steps below.
    ActivationCount activations(rig.window);
    QTest::mouseClick(&rig.window->previewPanel(), Qt::LeftButton);
    // The test's click goes straight to the widget and passes no window manager, so the activation
    // that would follow a real click is asked for here.
    rig.window->activateWindow();
    // Waits until the window has really been activated. Without this, the next check could pass at
    // once, while the sheet is still active from before, and would say nothing about it taking the
    // keyboard back.
    QTRY_VERIFY(activations.count > 0);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget *>(sheet.data()), 60000);
    // The focus is read again here, since the change of active window may have moved it to another
    // widget.
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && focus->window() == sheet);
    QTest::keyClick(focus, key);
    QTRY_VERIFY_WITH_TIMEOUT(!sheet || !sheet->isVisible(), 60000);
}

// Checks only that the sheet was answered and the picker is gone. The row's undo step expectation
// covers the rest, as the table uses this with Escape and noStep.
Step zoomSheetKeyAfterWindowClick(Qt::Key key)
{
    return [key](WindowRig &r) {
        keyToOpenSheetAfterWindowClick<editing::ZoomTargetPickerSheet>(r, key);
        QVERIFY(!r.controller().zoomTargetPicker());
    };
}

// Both keys share one expectation: the callout is equal to the rig's copy in every compared field.
// This differs from zoomSheetKey, where Return changes the target.
Step calloutSheetKey(Qt::Key key)
{
    return [key](WindowRig &r) {
        keyToOpenSheet<editing::CalloutRegionPickerSheet>(r, key);
        QVERIFY(!r.controller().calloutRegionPicker());
        QCOMPARE(r.scene->calloutSegments().first(), r.callout);
    };
}

// The sheet of the callout just added on the lane, answered after a click on the window.
Step addedCalloutSheetKeyAfterWindowClick(Qt::Key key)
{
    return [key](WindowRig &r) {
        keyToOpenSheetAfterWindowClick<editing::CalloutRegionPickerSheet>(r, key);
        QVERIFY(!r.controller().calloutRegionPicker());
        // Two callouts remain after either key, so Escape closes the sheet but does not take back
        // the callout that opened it. The rig's own callout comes first and must be untouched.
        QCOMPARE(r.scene->calloutSegments().size(), 2);
        QCOMPARE(r.scene->calloutSegments().first(), r.callout);
    };
}

// Compares within 1e-9 and not exactly, because values such as 1.55 have no exact binary form and
// stepping to them may leave a tiny rounding difference. It reads the first zoom, so it suits
// scenes where the rig's zoom is the one changed.
Step zoomLevelIs(double level)
{
    return [level](WindowRig &rig) { QVERIFY(std::abs(rig.scene->zoomSegments().first().level - level) < 1e-9); };
}

// ---- The timeline's clip and add-row menus, the media popover and organizer drops
// "timelineMenu:<target>/<item>[/<sub item>]", target one of title, media, model, logo (a
// logo is added first) or the add rows "add Logo", "add Text", "add Media";
// "timelinePopover:<option>"; "timelineDrop:<media|logo|empty>" (a stored picture).
void timelineMenuSliceTitle(WindowRig &rig, const QList<double> &cuts)
{
    // The elements are read again for each cut, so a later cut finds the pieces the earlier ones
    // made. For a title from 0 to 3, cuts at 1.0 and 2.0 first give 0 to 1 and 1 to 3, and the
    // second then splits the later piece, leaving three.
    for (const double t : cuts) {
        for (const SceneElement &e : rig.scene->elements()) {
            // An unset start counts as 0 and an unset end as the scene's end. Both comparisons are
            // strict, so a cut exactly on a piece's edge finds nothing there and makes no empty
            // slice.
            if (e.kind == SceneElement::Kind::text && e.startTime.value_or(0) < t
                && e.endTime.value_or(rig.scene->duration()) > t) {
                // Slicing changes the scene's elements, so the loop stops right after it and does
                // not go on through a list that is out of date.
                editing::slice(rig.controller(), e.id, t);
                break;
            }
        }
    }
}

// A small PNG picture.
QByteArray timelineMenuPng()
{
    return pngBytes(32, 18, Qt::darkCyan);
}

// A PNG stored in the document as `name`, shown by `element`.
void timelineMenuStoredPicture(WindowRig &rig, SceneElement &element, const QString &name)
{
    // The picture is stored under `name` first, because the content refers to it by that name.
    // Only the caller's `element` is changed; the scene sees nothing of it until the caller puts
    // it there.
    storePicture(rig, name, timelineMenuPng());
    ScreenContent content;
    content.src = QStringLiteral("plinkwave-asset://") + name;
    // The width and height repeat the size of the picture that timelineMenuPng draws, so the two
    // must be changed together.
    content.width = 32;
    content.height = 18;
    element.content = content;
}

// Image data on the system clipboard, as a screenshot tool leaves it; only the title in the scene.
void timelineMenuPictureOnClipboard(WindowRig &rig)
{
    // Removing everything but the title means that a media element found later came from the
    // paste.
    rig.scene->setElements({rig.title});
    // The clipboard takes ownership of the data object, so it must not be deleted here. It carries
    // PNG bytes alone, with no text or file address that a paste could pick instead.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), timelineMenuPng());
    QGuiApplication::clipboard()->setMimeData(data);
}

// Appends a logo with a new id to the scene and returns a copy of it. Changes to the returned
// value do not reach the scene, which the paste row uses to give its copy a picture.
SceneElement timelineMenuLogo(WindowRig &rig)
{
    SceneElement logo;
    logo.id = QUuid::createUuid();
    logo.kind = SceneElement::Kind::logo;
    logo.key = QStringLiteral("pw-logo-brand");
    logo.name = QStringLiteral("Brand");
    rig.scene->updateElements([&logo](QList<SceneElement> &list) { list.append(logo); });
    return logo;
}

// Walks down one menu level for each title in `path`, which must hold at least one. For "Frame"
// then "iPhone 17 Pro Max" it finds the Frame item, then searches its submenu. Null means that a
// title was not found or that an item on the way has no submenu.
QAction *timelineMenuAction(QMenu *menu, const QStringList &path)
{
    for (QAction *action : menu->actions()) {
        // A menu text may carry its shortcut after a tab, as in "Copy" followed by the key names.
        // Only the part before the tab is compared, so the table does not depend on the shortcuts.
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        // An item that opens a submenu matches by its own text or by the submenu's title. The
        // first match decides, even if a later item has the same name.
        if (text != path.first() && !(action->menu() && action->menu()->title() == path.first()))
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? timelineMenuAction(action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

} // namespace

// `how` is the part of the trigger before the colon and picks the way in: a drop, a popover option
// or a context menu. `what` is the rest and names the place and item within it. Anything that is
// neither a drop nor a popover is treated as a menu path.
void reachTimelineMenus(WindowRig &rig, const QString &how, const QString &what)
{
    timeline::TimelineView *view = timelineOf(rig);
    QVERIFY(view && view->isVisible());
    timeline::TimelineLanes *lanes = view->lanes();
    if (how == QLatin1String("timelineDrop")) {
        // The drag object owns the data that the events below point to, so it has to live until
        // the drop has been handled.
        const auto drag = dragStoredPicture(rig);
        const timeline::DropBandFrames frames = view->dropBandFrames();
        // "logo" and "media" aim at the middle of their own band, and any other word aims at the
        // middle of the whole panel, which is how "empty" works.
        const QPointF at = what == QLatin1String("logo") ? frames.logo.value_or(QRectF()).center()
                         : what == QLatin1String("media") ? frames.media.value_or(QRectF()).center()
                                                          : QPointF(view->rect().center());
        // The three events follow the order of a real drag: enter, move, drop. The view may set up
        // its state on the first two, so a drop on its own would not test the same path.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        // In a real drag a drop is delivered only where the last move was accepted. The events
        // here are sent by hand and skip that gate, so the acceptance is checked before the drop
        // goes out.
        QVERIFY(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, drag.data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        QVERIFY(drop.isAccepted());
        return;
    }
    if (how == QLatin1String("timelinePopover")) {
        // The row that opens the popover must be showing. The rows that come this way first reduce
        // the scene to its title, so the media lane has no clip in it.
        const QRectF row = lanes->rowRect(timeline::LaneRow::Type::addPopover, timeline::LaneKind::media);
        QVERIFY(row.isValid());
        QTest::mouseClick(lanes, Qt::LeftButton, Qt::NoModifier, row.center().toPoint());
        QTRY_VERIFY(view->mediaPopover() && view->mediaPopover()->isVisible());
        for (timeline::PopoverOptionRow *option : view->mediaPopover()->optionRows()) {
            if (option->text() == what) {
                // A click on a disabled button does nothing, so without this check a disabled
                // option would show up only as a popover that never closes.
                QVERIFY(option->isEnabled());
                option->click();
                // Waits until the view no longer has a popover, so the check that follows does not
                // run while it is still closing. The function then returns without touching the
                // remaining options, which may be gone with it.
                QTRY_VERIFY(!view->mediaPopover());
                return;
            }
        }
        QFAIL(qPrintable(what));
    }
    // "media/Frame/iPhone 17 Pro Max" gives the target "media" and two menu titles. The slash
    // separates the levels, so a title that contains one cannot be named in the table.
    const QStringList path = what.split(QLatin1Char('/'));
    const QString target = path.first();
    QRectF where;
    // Logo and text have an add row, while the media lane has a row that opens the popover, hence
    // the different row type for "add Media".
    if (target == QLatin1String("add Logo"))
        where = lanes->rowRect(timeline::LaneRow::Type::addRow, timeline::LaneKind::logo);
    else if (target == QLatin1String("add Text"))
        where = lanes->rowRect(timeline::LaneRow::Type::addRow, timeline::LaneKind::text);
    else if (target == QLatin1String("add Media"))
        where = lanes->rowRect(timeline::LaneRow::Type::addPopover, timeline::LaneKind::media);
    else {
        // The first chip of that kind.
        const SceneElement::Kind kind = target == QLatin1String("media")   ? SceneElement::Kind::media
                                        : target == QLatin1String("model") ? SceneElement::Kind::model3D
                                        : target == QLatin1String("logo")  ? SceneElement::Kind::logo
                                                                           : SceneElement::Kind::text;
        // The scene's order need not be the order in time, so the elements of the kind are
        // gathered and sorted by start, an unset start counting as 0. A title cut at 1.0 gives its
        // first piece. A target that names no known kind falls back to text.
        QList<SceneElement> ofKind;
        for (const SceneElement &e : rig.scene->elements()) {
            if (e.kind == kind)
                ofKind << e;
        }
        QVERIFY2(!ofKind.isEmpty(), qPrintable(target));
        std::sort(ofKind.begin(), ofKind.end(), [](const SceneElement &a, const SceneElement &b) {
            return a.startTime.value_or(0) < b.startTime.value_or(0);
        });
        where = lanes->chipRect(ofKind.first().id);
    }
    QVERIFY2(where.isValid(), qPrintable(target));
    const QPoint at = where.center().toPoint();
    // The event goes straight to the lanes at the middle of the chip or row, with both the local
    // and the screen position, as the menu may be placed by the latter.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, lanes->mapToGlobal(at));
    QApplication::sendEvent(lanes, &event);
    QTRY_VERIFY(view->openMenu() && view->openMenu()->isVisible());
    QMenu *menu = view->openMenu();
    QAction *action = timelineMenuAction(menu, path.mid(1));
    QVERIFY2(action, qPrintable(what));
    // Triggering a disabled action has no effect, so a disabled item must fail here with its name
    // and not later in the row's own check.
    QVERIFY2(action->isEnabled(), qPrintable(what));
    // The action may close or delete the menu. The guarded pointer turns null in that case, and
    // the close below is skipped.
    const QPointer<QMenu> open(menu);
    // Triggering an action from code does not close the menu as a click on it would, so the menu
    // is closed by hand afterwards if it still exists.
    action->trigger();
    if (open)
        open->close();
}

// The menu items and popover options the table must cover: each title once.
QStringList timelineMenuCommands(WindowRig &rig)
{
    // Adds a logo to the rig's scene so that a logo chip's menu is listed too. The scene stays
    // changed afterwards.
    const SceneElement logo = timelineMenuLogo(rig);
    editing::ElementClipboard &clipboard = editing::ElementClipboard::shared();
    const timeline::ClipMenuContext context{rig.controller(), clipboard, nullptr};
    QList<timeline::MenuEntry> entries;
    // Each element adds the menu of its own kind, so an item offered for a single kind is found as
    // well.
    for (const SceneElement &e : rig.scene->elements())
        entries += timeline::clipMenu(context, e, rig.scene);
    entries += timeline::logoAddMenu(context) + timeline::textAddMenu(context) + timeline::mediaAddMenu(context);
    QStringList commands;
    // Only the top level is listed: a submenu such as Frame counts as one command, whatever is
    // inside it. Separators have nothing to choose and are left out.
    for (const timeline::MenuEntry &entry : std::as_const(entries)) {
        if (entry.type != timeline::MenuEntry::Type::separator)
            commands << QStringLiteral("timelineMenu:") + entry.title;
    }
    for (const timeline::PopoverOption &option : timeline::addMediaOptions(context, {}))
        commands << QStringLiteral("timelinePopover:") + option.title;
    // Drops have no menu they could be read from, so their names are written out. A new drop
    // target must be added here by hand.
    commands << QStringLiteral("timelineDrop:media") << QStringLiteral("timelineDrop:logo")
             << QStringLiteral("timelineDrop:empty");
    // Items such as Copy and Delete occur in the menus of several kinds. The names leave out the
    // kind, so one row is enough for all of them.
    commands.removeDuplicates();
    return commands;
}

// The menu item a trigger reaches, as timelineMenuCommands names it.
QString timelineMenuCommandOf(const QString &trigger)
{
    // Drops the target and any submenu item, so that "timelineMenu:media/Frame/iPhone 17 Pro Max"
    // becomes "timelineMenu:Frame", the form the list above uses. Other triggers pass through
    // unchanged.
    if (!trigger.startsWith(QLatin1String("timelineMenu:")))
        return trigger;
    // 13 is the length of "timelineMenu:". If the path has no second part, `value(1)` gives an
    // empty string instead of failing.
    const QStringList path = trigger.mid(13).split(QLatin1Char('/'));
    return QStringLiteral("timelineMenu:") + path.value(1);
}

namespace {

// Waits for the count, because a pasted or dropped picture may reach the scene only after the
// gesture has returned.
void timelineMenuPictureTaken(WindowRig &rig, SceneElement::Kind kind, int count)
{
    QTRY_COMPARE(rig.count(kind), count);
}

} // namespace

// Each row holds a name, the trigger, a setup, a check and the undo text expected afterwards.
// Empty braces mean that no setup is needed, and noStep takes the place of the undo text for
// gestures that should leave none.
void timelineCommandRows(std::vector<CommandRow> &rows)
{
    const std::vector<CommandRow> fixed{
        // ---- The timeline panel
        {"Timeline chip click", QStringLiteral("timeline:select"), {},
         [](WindowRig &r) { QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(r.title.id)); }, noStep},
        {"Timeline trim", QStringLiteral("timeline:trim"), {},
         [](WindowRig &r) {
             // The end must now be set, and lie clearly before the 3.0 at which the scene ends.
             // The 2.8 leaves room for rounding from pixels to time while still proving that the
             // drag did something.
             const std::optional<SceneElement> title = r.element(r.title.id);
             QVERIFY(title && title->endTime && *title->endTime < 2.8);
         },
         QStringLiteral("Undo Trim Launch day")},
        {"Timeline move", QStringLiteral("timeline:move"), titleTimed,
         [](WindowRig &r) {
             const std::optional<SceneElement> title = r.element(r.title.id);
             QVERIFY(title && title->startTime && *title->startTime > 0.6);
             // The length must be the same second that titleTimed gave it, for example 0.5 to 1.5
             // becoming 0.8 to 1.8. A move that shifted only one end would fail here.
             QCOMPARE(*title->endTime - *title->startTime, 1.0);
         },
         QStringLiteral("Undo Move Launch day")},
        {"Timeline wall resize", QStringLiteral("timeline:wall"), {},
         [](WindowRig &r) {
             QVERIFY(r.scene->duration() > 3.2);
             // The media's end must remain unset, so that it keeps following the scene's length.
             // Storing the new length as a fixed end would look the same now but would break at
             // the next resize.
             QVERIFY(!r.element(r.media.id)->endTime);
         },
         QStringLiteral("Undo Resize Scene to Media")},
        {"Timeline rename", QStringLiteral("timeline:rename"), {},
         [](WindowRig &r) { QCOMPARE(r.element(r.title.id)->displayName(), QStringLiteral("Opening")); },
         QStringLiteral("Undo Rename")},
        {"Timeline empty tap", QStringLiteral("timeline:empty tap"), selectTitle,
         [](WindowRig &r) { QVERIFY(!r.controller().selectedElementID()); }, noStep},
        {"Timeline add Text", QStringLiteral("timeline:add Text"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 2); }, QStringLiteral("Undo Add Text")},
        // With a callout of the scene before selected, nothing of it stays over the new text
        // (which is not selected): the scene shows.
        {"Timeline add Text over another scene's callout", QStringLiteral("timeline:add Text"),
         [](WindowRig &r) {
             // The callout is selected before the second scene exists, and the scene is switched
             // afterwards. The check at the end of the setup makes sure that the old callout is
             // still shown, otherwise the row would prove nothing.
             selectCallout(r);
             addSecondScene(r);
             r.project().setSelectedSceneID(r.project().scenes().last()->id());
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::callout);
         },
         [](WindowRig &r) {
             const QList<SceneElement> added = r.project().scenes().last()->elements();
             QCOMPARE(added.size(), 1);
             QCOMPARE(added.first().kind, SceneElement::Kind::text);
             QVERIFY(r.controller().selection().isNone());
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::scene);
         },
         QStringLiteral("Undo Add Text")},
        {"Timeline add Text by keyboard", QStringLiteral("timeline:key add Text"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 2); }, QStringLiteral("Undo Add Text")},
        {"Timeline add Media by keyboard", QStringLiteral("timeline:key add Media"), onlyTheTitle,
         [](WindowRig &r) {
             timeline::MediaAddPopover *popover = timelineOf(r)->mediaPopover();
             QVERIFY(popover);
             QTRY_VERIFY(popover->isVisible());
             // Closed by the check itself, so that the popover does not stay open over whatever
             // runs next.
             popover->close();
         },
         noStep},
        {"Timeline add Logo", QStringLiteral("timeline:add Logo"), {},
         [](WindowRig &r) {
             // The gesture adds no logo: it turns the organizer to its images, where one can be
             // picked, so there is nothing to undo.
             QCOMPARE(r.window->organizerCard().bucket(), std::optional(library::OrganizerBucket::images));
         },
         noStep},
        {"Timeline add Media", QStringLiteral("timeline:add Media"), onlyTheTitle,
         [](WindowRig &r) {
             timeline::MediaAddPopover *popover = timelineOf(r)->mediaPopover();
             QVERIFY(popover);
             QTRY_VERIFY(popover->isVisible());
             QCOMPARE(popover->width(), 260);
             // It hangs from the row under its "+" (the row's middle), clear of the row.
             timeline::TimelineLanes *lanes = timelineOf(r)->lanes();
             // The row's rectangle is in the lanes' coordinates and the popover's frame in the
             // screen's, so the row is converted before the two are compared.
             const QRectF row = lanes->rowRect(timeline::LaneRow::Type::addPopover, timeline::LaneKind::media);
             const QRect globalRow(lanes->mapToGlobal(row.topLeft().toPoint()), row.size().toSize());
             const QRect hung = popover->frameGeometry();
             // The centres may differ by 3 pixels for rounding. Near a screen edge the popover
             // cannot be centred: with the row's middle 100 pixels from the left edge, a popover
             // 260 wide would start 30 pixels outside, so touching the edge is accepted as well.
             QVERIFY2(std::abs(hung.center().x() - globalRow.center().x()) <= 3
                          || hung.left() == popover->screen()->availableGeometry().left()
                          || hung.right() == popover->screen()->availableGeometry().right(),
                      qPrintable(QStringLiteral("popover x %1-%2, row x %3-%4")
                                     .arg(hung.left()).arg(hung.right()).arg(globalRow.left()).arg(globalRow.right())));
             QVERIFY(!hung.intersects(globalRow));
             QVERIFY(popover->screen()->availableGeometry().contains(hung));
             popover->close();
         },
         noStep},
        {"Timeline scrub", QStringLiteral("timeline:scrub"), playheadFrom(0.2), playheadAt(1.5), noStep},
        {"Timeline add scene", QStringLiteral("timeline:add scene"),
         [](WindowRig &r) { r.project().setSelectedSceneID(std::nullopt); },
         [](WindowRig &r) {
             // The setup leaves no scene selected, so the selection seen here must have been made
             // by the gesture. It has to be the new scene, which is added last.
             QCOMPARE(r.project().scenes().size(), 2);
             QCOMPARE(r.project().selectedScene(), r.project().scenes().last());
         },
         QStringLiteral("Undo Add Scene")},
        // ---- The timeline's clip and add-row menus, the media popover and organizer drops
        {"Clip menu Slice", QStringLiteral("timelineMenu:title/Slice at Playhead"), playheadFrom(1.0), titleSliced,
         QStringLiteral("Undo Slice Launch day")},
        {"Clip menu Re-join", QStringLiteral("timelineMenu:title/Re-join Slices"),
         [](WindowRig &r) { timelineMenuSliceTitle(r, {1.0}); },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 1); }, QStringLiteral("Undo Re-join Slices")},
        {"Clip menu Revert", QStringLiteral("timelineMenu:title/Revert Slicing"),
         [](WindowRig &r) { timelineMenuSliceTitle(r, {1.0, 2.0}); },
         [](WindowRig &r) {
             // Two cuts made three pieces, and one must be left. The group id has to be gone too:
             // a title that still had it would count as a slice although it has no others.
             QCOMPARE(r.count(SceneElement::Kind::text), 1);
             QVERIFY(!r.scene->elements().first().sliceGroupID);
         },
         QStringLiteral("Undo Revert Slicing")},
        {"Clip menu Copy", QStringLiteral("timelineMenu:title/Copy"), {}, titleCopied, noStep},
        {"Clip menu Duplicate", QStringLiteral("timelineMenu:title/Duplicate"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::text), 2); }, duplicateStep},
        {"Clip menu Delete", QStringLiteral("timelineMenu:title/Delete"), {}, titleDeleted, deleteTitleStep},
        {"Clip menu Duplicate model", QStringLiteral("timelineMenu:model/Duplicate"), {},
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::model3D), 2); },
         QStringLiteral("Undo Duplicate Phone")},
        {"Media menu Frame", QStringLiteral("timelineMenu:media/Frame/iPhone 17 Pro Max"), {},
         [](WindowRig &r) {
             QCOMPARE(r.element(r.media.id)->frame->catalogID, std::optional<QString>(QStringLiteral("iphone-17-pro-max")));
         },
         QStringLiteral("Undo Change Frame")},
        {"Media menu Playback Speed", QStringLiteral("timelineMenu:media/Playback Speed/2×"), selectVideoClip,
         [](WindowRig &r) { QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2.0)); },
         QStringLiteral("Undo Retime Clip")},
        {"Media menu Replace Media", QStringLiteral("timelineMenu:media/Replace Media…"),
         [](WindowRig &r) { answerNextDialog(r, QString()); },
         [](WindowRig &r) {
             // The dialog is recognised by its class name, which the rig noted down. Afterwards
             // the media must equal the rig's copy in full, so opening the dialog alone changes
             // nothing.
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             QCOMPARE(r.element(r.media.id), std::optional<SceneElement>(r.media));
         },
         noStep},
        {"Logo menu Replace Image", QStringLiteral("timelineMenu:logo/Replace Image…"),
         [](WindowRig &r) {
             // The logo has to exist before the menu can be opened on its chip, and the answer to
             // the dialog must be ready before the trigger runs, as the dialog comes up during it.
             timelineMenuLogo(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) { QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000); }, noStep},
        {"Add row Paste Text", QStringLiteral("timelineMenu:add Text/Paste Text"), copyTitle, titlePasted, pasteStep},
        {"Add row Paste Logo", QStringLiteral("timelineMenu:add Logo/Paste Logo"),
         [](WindowRig &r) {
             SceneElement logo = timelineMenuLogo(r);
             timelineMenuStoredPicture(r, logo, QStringLiteral("Brand.png"));
             editing::ElementClipboard::shared().copy(logo, r.controller().document());
             // The logo is removed once it has been copied, so the one logo counted afterwards can
             // only have come from the paste.
             r.scene->updateElements(
                 [&logo](QList<SceneElement> &list) { list.removeIf([&](const SceneElement &e) { return e.id == logo.id; }); });
         },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::logo), 1); }, QStringLiteral("Undo Paste Brand")},
        {"Add row Paste Media", QStringLiteral("timelineMenu:add Media/Paste Media"),
         [](WindowRig &r) {
             // Works on a copy, so that the rig's own record of the media stays as it was. The
             // copy goes to the clipboard before the scene is cut down to the title.
             SceneElement media = r.media;
             timelineMenuStoredPicture(r, media, QStringLiteral("Shown.png"));
             editing::ElementClipboard::shared().copy(media, r.controller().document());
             onlyTheTitle(r);
         },
         [](WindowRig &r) { QCOMPARE(r.count(SceneElement::Kind::media), 1); }, QStringLiteral("Undo Paste Clip")},
        {"Add row Paste from Clipboard", QStringLiteral("timelineMenu:add Media/Paste from Clipboard"),
         timelineMenuPictureOnClipboard,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Popover Paste from Clipboard", QStringLiteral("timelinePopover:Paste from Clipboard"),
         timelineMenuPictureOnClipboard,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Popover New Screen Recording", QStringLiteral("timelinePopover:New Screen Recording…"), onlyTheTitle,
         [](WindowRig &r) { QTRY_COMPARE(r.requests, QStringList{QStringLiteral("newScreenRecording")}); }, noStep},
        {"Popover Choose File", QStringLiteral("timelinePopover:Choose File…"),
         [](WindowRig &r) {
             onlyTheTitle(r);
             answerNextDialog(r, QString());
         },
         [](WindowRig &r) {
             QTRY_COMPARE_WITH_TIMEOUT(r.dialogs, QStringList{QStringLiteral("QFileDialog")}, 60000);
             QCOMPARE(r.count(SceneElement::Kind::media), 0);
         },
         noStep},
        {"Drop on the media band", QStringLiteral("timelineDrop:media"), onlyTheTitle,
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::media, 1); }, QStringLiteral("Undo Add Media")},
        {"Drop on the logo band", QStringLiteral("timelineDrop:logo"), {},
         [](WindowRig &r) { timelineMenuPictureTaken(r, SceneElement::Kind::logo, 1); }, QStringLiteral("Undo Add Logo")},
        // Every scene deleted while the page showed the title picked: what the drop adds is
        // shown, nothing of the deleted scene.
        {"Drop on the empty panel after every scene was deleted", QStringLiteral("timelineDrop:empty"),
         [](WindowRig &r) {
             pickInPage(r, QJsonObject{{"tag", "div"}, {"id", "pw-text-title"}, {"pwKey", "pw-text-title"},
                                       {"isText", true}, {"textContent", "Launch day"}});
             // Confirms that the pick in the page reached the controller. Without a selection at
             // this point, the deletion would have nothing stale to leave behind.
             QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(r.title.id));
             deleteScene(r.controller(), r.scene);
             QVERIFY(r.project().scenes().isEmpty());
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::empty);
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 1);
             const QList<SceneElement> added = r.project().scenes().first()->elements();
             QCOMPARE(added.size(), 1);
             QCOMPARE(r.controller().selectedElementID(), std::optional<QUuid>(added.first().id));
             // The controller's selection and the engine's picked page element are kept apart, so
             // both are checked: the first must be the new media, the second must be empty.
             QVERIFY(!r.controller().engine().selectedElement());
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::media);
         },
         QStringLiteral("Undo Add Media")},
        // The same after the deletion was undone and redone.
        {"Drop on the empty panel after undoing and redoing a deletion", QStringLiteral("timelineDrop:empty"),
         [](WindowRig &r) {
             r.scene->setCompositionID(QStringLiteral("scene-0"));
             selectZoom(r);
             deleteScene(r.controller(), r.scene);
             // The menu text may be updated a little after the deletion, so it is waited for. It
             // also shows that the deletion is the step which the undo below takes back.
             QTRY_COMPARE(r.window->undoAction()->text(), QStringLiteral("Undo Delete Scene"));
             QVERIFY(r.window->undoManager().undo());
             QCOMPARE(r.project().scenes().size(), 1);
             QVERIFY(r.controller().selection().isNone()); // the zoom is back, not its selection
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::scene);
             // Picks the title again between undo and redo, so the redo has a live selection and a
             // picked page element to clear. The checks after it show that both are gone.
             pickInPage(r, QJsonObject{{"tag", "div"}, {"id", "pw-text-title"}, {"pwKey", "pw-text-title"}});
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::text);
             QVERIFY(r.window->undoManager().redo());
             QVERIFY(r.project().scenes().isEmpty());
             QVERIFY(r.controller().selection().isNone());
             QVERIFY(!r.controller().engine().selectedElement());
         },
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 1);
             QCOMPARE(inspectorShows(r), inspector::InspectorContent::media);
         },
         QStringLiteral("Undo Add Media")},
        {"Drop on the empty panel", QStringLiteral("timelineDrop:empty"),
         [](WindowRig &r) { r.project().setSelectedSceneID(std::nullopt); },
         [](WindowRig &r) {
             QTRY_COMPARE(r.project().scenes().size(), 2);
             // With no scene selected, the picture gets a new scene of its own, and that scene
             // holds nothing else. The existing scene is not used, although there is one.
             QCOMPARE(r.project().scenes().last()->elements().size(), 1);
         },
         QStringLiteral("Undo Add Media")},
        // ---- The action bar above the timeline
        {"Bar Delete element", QStringLiteral("bar:Delete element"), selectTitle, titleDeleted, deleteTitleStep},
        {"Bar Delete zoom", QStringLiteral("bar:Delete zoom"), selectZoom,
         [](WindowRig &r) {
             QVERIFY(r.scene->zoomSegments().isEmpty());
             QVERIFY(!r.controller().selectedZoomSegmentID());
         },
         QStringLiteral("Undo Delete Zoom")},
        {"Bar Delete callout", QStringLiteral("bar:Delete callout"), selectCallout,
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().isEmpty()); }, QStringLiteral("Undo Delete Callout")},
        {"Bar Split", QStringLiteral("bar:Split"),
         [](WindowRig &r) {
             selectTitle(r);
             // The split happens at the playhead, so it is placed inside the title; at an edge
             // there would be nothing to divide.
             r.project().setGlobalTime(1.5);
         },
         titleSliced, QStringLiteral("Undo Slice Launch day")},
        {"Bar speed stop", QStringLiteral("bar:speed stop"), selectVideoClip,
         [](WindowRig &r) { QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2)); },
         QStringLiteral("Undo Retime Clip")},
        {"Bar Zoom level", QStringLiteral("bar:Zoom level"), selectZoom, zoomLevelIs(1.55),
         QStringLiteral("Undo Change Zoom Level")},
        {"Bar Callout zoom", QStringLiteral("bar:Callout zoom"), selectCallout,
         [](WindowRig &r) { QVERIFY(std::abs(r.scene->calloutSegments().first().zoom - 1.05) < 1e-9); },
         QStringLiteral("Undo Change Callout Zoom")},
        // ---- The zoom and callout lanes
        {"Zoom lane add", QStringLiteral("segments:zoom add"), {},
         [](WindowRig &r) {
             QCOMPARE(r.scene->zoomSegments().size(), 2);
             // The new zoom is the last in the list, and it must be selected in place of any
             // other.
             QCOMPARE(r.controller().selectedZoomSegmentID(), std::optional<QUuid>(r.scene->zoomSegments().last().id));
         },
         QStringLiteral("Undo Add Zoom")},
        {"Zoom lane chip click", QStringLiteral("segments:zoom select"), {},
         [](WindowRig &r) { QCOMPARE(r.controller().selectedZoomSegmentID(), std::optional<QUuid>(r.zoom.id)); },
         noStep},
        {"Zoom lane move", QStringLiteral("segments:zoom move"), {},
         [](WindowRig &r) {
             const ZoomSegment z = r.scene->zoomSegments().first();
             QVERIFY(z.start > 0.6);
             // The length is compared with a small tolerance, since start and end are both
             // computed from pixels and their difference may be off in the last digits.
             QVERIFY(std::abs(z.end - z.start - 1.0) < 1e-6);
         },
         QStringLiteral("Undo Edit Zoom")},
        {"Zoom lane resize", QStringLiteral("segments:zoom resize"), {},
         [](WindowRig &r) {
             // The start must not move at all, which tells a resize from a move: both would bring
             // the end past 1.6.
             QCOMPARE(r.scene->zoomSegments().first().start, 0.5);
             QVERIFY(r.scene->zoomSegments().first().end > 1.6);
         },
         QStringLiteral("Undo Edit Zoom")},
        {"Zoom lane badge", QStringLiteral("segments:zoom badge"), mediaFollowsCursor,
         [](WindowRig &r) {
             QCOMPARE(r.scene->zoomSegments().first().autoTarget, std::optional<bool>(false));
         },
         QStringLiteral("Undo Change Zoom Target")},
        {"Zoom lane double click", QStringLiteral("segments:zoom edit"), playheadFrom(2.5), playheadInto(0.5, 1.5),
         noStep},
        {"Zoom menu Edit", QStringLiteral("segmentMenu:zoom Edit\u2026"), playheadFrom(2.5), playheadInto(0.5, 1.5),
         noStep},
        {"Zoom sheet Escape", QStringLiteral("segmentMenu:zoom Edit\u2026"), playheadFrom(2.5),
         zoomSheetKey(Qt::Key_Escape), noStep},
        {"Zoom sheet Return", QStringLiteral("segmentMenu:zoom Edit\u2026"), playheadFrom(2.5),
         zoomSheetKey(Qt::Key_Return), QStringLiteral("Undo Set Zoom Target")},
        {"Zoom menu Delete", QStringLiteral("segmentMenu:zoom Delete"), {},
         [](WindowRig &r) { QVERIFY(r.scene->zoomSegments().isEmpty()); }, QStringLiteral("Undo Delete Zoom")},
        {"Callout lane add", QStringLiteral("segments:callout add"), {},
         [](WindowRig &r) {
             QCOMPARE(r.scene->calloutSegments().size(), 2);
             const CalloutSegment added = r.scene->calloutSegments().last();
             QCOMPARE(r.controller().selectedCalloutSegmentID(), std::optional<QUuid>(added.id));
             // playheadInto returns a check, which is called here at once with the stretch of the
             // new callout. It cannot be passed to the row directly, because the start and end are
             // known only after the gesture.
             playheadInto(added.start, added.end)(r); // the region editor opens for it
         },
         QStringLiteral("Undo Add Callout")},
        {"Callout lane chip click", QStringLiteral("segments:callout select"), {},
         [](WindowRig &r) {
             QCOMPARE(r.controller().selectedCalloutSegmentID(), std::optional<QUuid>(r.callout.id));
         },
         noStep},
        {"Callout lane move", QStringLiteral("segments:callout move"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().first().start > 1.1); },
         QStringLiteral("Undo Edit Callout")},
        {"Callout lane resize", QStringLiteral("segments:callout resize"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().first().end > 2.1); },
         QStringLiteral("Undo Edit Callout")},
        {"Callout lane double click", QStringLiteral("segments:callout edit"), playheadFrom(2.5),
         playheadInto(1.0, 2.0), noStep},
        {"Callout menu Edit Region", QStringLiteral("segmentMenu:callout Edit Region\u2026"), playheadFrom(2.5),
         playheadInto(1.0, 2.0), noStep},
        {"Callout sheet Escape", QStringLiteral("segmentMenu:callout Edit Region\u2026"), playheadFrom(2.5),
         calloutSheetKey(Qt::Key_Escape), noStep},
        // An untouched window is the region the callout has: nothing to store.
        {"Callout sheet Return", QStringLiteral("segmentMenu:callout Edit Region\u2026"), playheadFrom(2.5),
         calloutSheetKey(Qt::Key_Return), noStep},
        {"Callout menu Delete", QStringLiteral("segmentMenu:callout Delete"), {},
         [](WindowRig &r) { QVERIFY(r.scene->calloutSegments().isEmpty()); }, QStringLiteral("Undo Delete Callout")},
        // A retime the scene's length follows also sets the length and the clip's end: the Edit
        // menu names the one retime the user chose, through its undo and redo.
        {"Bar speed stop, undone and redone", QStringLiteral("bar:speed stop"), selectVideoClip,
         [](WindowRig &r) {
             QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2));
             // The 3 second clip at double speed lasts 1.5, and the scene follows. Speed and
             // length are checked together at each stage, so an undo or redo that restored only
             // one of them would fail.
             QCOMPARE(r.scene->duration(), 1.5);
             QTRY_COMPARE(r.window->undoAction()->text(), QStringLiteral("Undo Retime Clip"));
             r.window->undoAction()->trigger();
             // Undo must bring back an unset speed, not a stored 1.0. The redo below then has to
             // restore the speed and the shorter scene in one step.
             QVERIFY(!r.element(r.media.id)->playbackSpeed);
             QCOMPARE(r.scene->duration(), 3.0);
             QCOMPARE(r.window->redoAction()->text(), QStringLiteral("Redo Retime Clip"));
             r.window->redoAction()->trigger();
             QCOMPARE(r.element(r.media.id)->playbackSpeed, std::optional<double>(2));
             QCOMPARE(r.scene->duration(), 1.5);
         },
         QStringLiteral("Undo Retime Clip")},
        {"Zoom sheet Escape after a click on the window", QStringLiteral("segmentMenu:zoom Edit\u2026"),
         playheadFrom(2.5), zoomSheetKeyAfterWindowClick(Qt::Key_Escape), noStep},
        {"Callout sheet Escape after a click on the window", QStringLiteral("segments:callout add"), {},
         addedCalloutSheetKeyAfterWindowClick(Qt::Key_Escape), QStringLiteral("Undo Add Callout")},
        {"Callout sheet Return after a click on the window", QStringLiteral("segments:callout add"), {},
         addedCalloutSheetKeyAfterWindowClick(Qt::Key_Return), QStringLiteral("Undo Add Callout")},
    };
    // The rows are added at the end, so those already in the table keep their places and other
    // panels can add theirs to the same list.
    rows.insert(rows.end(), fixed.begin(), fixed.end());
}

} // namespace window_commands
