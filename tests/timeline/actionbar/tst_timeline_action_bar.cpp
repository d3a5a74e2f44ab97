// The action bar's widgets offscreen on a real controller over a fake page: the content of
// each mode and its cross-fade, the buttons' tips and clicks, the speed rail and menu, and
// the level sliders driven with the mouse and the keys, with what reaches the page and the
// undo history.
#include "ActionBarFixture.h"

#include "editing/CalloutEdits.h"
#include "timeline/actionbar/ClipSpeedControl.h"
#include "timeline/actionbar/LevelControls.h"
#include "timeline/actionbar/TimelineActionBar.h"
#include "widgets/DoubleSlider.h"
#include "widgets/palette/TextStyles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include "support/PaintWatch.h"
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::timeline;
using namespace kinora::widgets;
using namespace kinora::testing;

namespace {

// Delivery is synchronous, so the slider has handled the event by the time this returns. As in
// Qt's own events, a move names no button as its cause, and `held` is the state after the event: a
// release passes Qt::NoButton.
void sendSliderMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A press at `from`, moves through `through` and a release where the last one ended.
void dragSlider(DoubleSlider *slider, int from, const QList<int> &through)
{
    // The events go to the inner QSlider, not to the DoubleSlider around it. An empty `through`
    // makes a plain click, with press and release both at `from`.
    QSlider *s = slider->slider();
    const int y = s->height() / 2;
    sendSliderMouse(s, QEvent::MouseButtonPress, QPoint(from, y), Qt::LeftButton);
    for (const int x : through)
        sendSliderMouse(s, QEvent::MouseMove, QPoint(x, y), Qt::LeftButton);
    sendSliderMouse(s, QEvent::MouseButtonRelease, QPoint(through.isEmpty() ? from : through.last(), y), Qt::NoButton);
}

// The x in the slider at which a press picks `value`.
int sliderX(DoubleSlider *slider, double value)
{
    // Scans from the left, so the result is the leftmost of the pixels that share the value. A
    // drag that ends there has only just reached it.
    for (int x = 0; x < slider->slider()->width(); ++x) {
        if (std::abs(slider->valueAtX(x) - value) < 1e-6)
            return x;
    }
    // No pixel picks the value: it is out of range, off the step grid, or the slider is too narrow
    // to give it a pixel.
    return -1;
}

} // namespace

// Each private slot is one test. QtTest runs init() before it and cleanup() after it, so every
// test starts with a new fixture, window and bar, and nothing selected. The helpers above the
// slots set up a selection and read back what the page was sent.
class TimelineActionBarTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ActionBarFixture> b;
    // Owns the bar through Qt's parent link, so m_bar is a plain pointer that is good only while
    // this window lives.
    std::unique_ptr<QWidget> m_window;
    TimelineActionBar *m_bar = nullptr;
    // The last tip handed over for each widget. A new tip replaces the old one, and a widget that
    // never had one reads as a default ActionTip.
    QHash<QWidget *, ActionTip> m_tips;

    Project &project() { return b->project(); }
    ProjectController &controller() { return b->controller(); }
    UndoManager &undo() { return b->f.undo; }
    QStringList zoomPokes() const { return b->f.rig->ranWith(QStringLiteral("o.distance=")); }
    QStringList calloutPokes() const { return b->f.rig->ranWith(QStringLiteral("pw-callout")); }

    // A failed QVERIFY returns only from this helper, but QtTest then counts init() as failed and
    // skips the test itself.
    void showBar()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 60);
        m_bar = new TimelineActionBar(controller(), 10, m_window.get());
        // Set before a test selects anything, so the tips of the rows built later land in m_tips.
        m_bar->setTipAttacher([this](QWidget *site, const ActionTip &tip) { m_tips.insert(site, tip); });
        m_bar->setGeometry(0, 0, 900, 40);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The bar once a mode change has faded in.
    void settleBar() { QTRY_VERIFY(!m_bar->isCrossFading()); }

    // Zoom from 2 s to 6 s of the second scene (selected, the playhead in its hold) at `level`.
    ZoomSegment selectZoom(double level)
    {
        // The duration is set before the segments, which leaves room for this zoom and for the one
        // from 7 s to 9 s that a test adds later.
        project().setSelectedSceneID(b->scene(1)->id());
        b->scene(1)->setDuration(10);
        const ZoomSegment zoom{QUuid::createUuid(), 2, 6, level, std::nullopt, std::nullopt, std::nullopt};
        b->scene(1)->setZoomSegments({zoom});
        // Global time runs across scenes: 2 s for the first scene, then 4 s into the second,
        // midway through the zoom's 2 s to 6 s.
        project().setGlobalTime(2 + 4);
        controller().setSelection(SelectedItem::zoomSegment(zoom.id));
        ControllerRig::settle();
        // Drops what the selection itself sent to the page, so that zoomPokes() counts only what
        // the test does next.
        b->f.rig->scripts.clear();
        return zoom;
    }

    // The callout counterpart of selectZoom(): a callout from 0.5 s to 2.5 s of the second scene,
    // the playhead 1 s into that scene and so inside it, and the script log emptied at the end.
    CalloutSegment selectCallout(double zoom)
    {
        project().setSelectedSceneID(b->scene(1)->id());
        CalloutSegment callout = editing::newCallout(editing::CalloutRange{0.5, 2.5});
        callout.zoom = zoom;
        b->scene(1)->setCalloutSegments({callout});
        project().setGlobalTime(2 + 1);
        controller().setSelection(SelectedItem::calloutSegment(callout.id));
        ControllerRig::settle();
        b->f.rig->scripts.clear();
        return callout;
    }

    // The colour of a hierarchy level as the bar draws it: the enabled colours, dimmed by opacity.
    static QColor activeColor(const QWidget *widget, widgets::Hierarchy level)
    {
        // A disabled widget's palette has the disabled group as its current one, which would give
        // other colours than the bar draws. The group is switched on a copy, so the widget keeps
        // its own palette.
        QPalette colours = widget->palette();
        colours.setCurrentColorGroup(QPalette::Active);
        return widgets::hierarchicalColor(colours, level);
    }

    // Null while the bar shows a row without a level control. Ask for it after the selection is
    // made, since another segment brings another control.
    DoubleSlider *levelSlider() { return m_bar->levelControl() ? m_bar->levelControl()->slider() : nullptr; }

private slots:
    // The fixture comes first because showBar() builds the bar on its controller. The tips are
    // cleared because their keys point to widgets of the previous test, and a new widget could get
    // the same address.
    void init()
    {
        b = std::make_unique<ActionBarFixture>();
        m_tips.clear();
        showBar();
    }

    void cleanup()
    {
        // The window goes first and takes the bar with it, as the bar was built on the fixture's
        // controller. The fixture must outlast it.
        m_window.reset();
        m_bar = nullptr;
        b.reset();
    }

    // With no selection the bar shows its hint row, which has no Delete button, and still keeps a
    // usable height.
    void hintWithNothingSelected()
    {
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarHint"));
        QVERIFY(!m_bar->deleteButton());
        QVERIFY(m_bar->height() >= 32);
    }

    // Each selection shows its row; a change of mode cross-fades, the outgoing row taking no
    // input meanwhile.
    void modeChangesCrossFade()
    {
        // The fade from the hint starts within the selection call, and currentContent() is already
        // the incoming row while it runs. That is why the row can be checked before settleBar().
        const SceneElement title = b->select(barElement(SceneElement::Kind::text, QStringLiteral("Title"), 0, 2));
        QVERIFY(m_bar->isCrossFading());
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarElement"));
        QVERIFY(m_bar->deleteButton() && m_bar->splitButton());
        QVERIFY(!m_bar->speedControl());
        QCOMPARE(m_bar->splitButton()->spec().title, QStringLiteral("Split Text"));
        settleBar();
        // A finished fade leaves nothing behind: no graphics effect on the row and no offset in
        // its position.
        QCOMPARE(m_bar->currentContent()->graphicsEffect(), nullptr);
        QCOMPARE(m_bar->currentContent()->pos(), QPoint(0, 0));
        // Another element of the same mode: no fade, the buttons follow.
        const QPointer<QWidget> row = m_bar->currentContent();
        const SceneElement logo = barElement(SceneElement::Kind::logo, QStringLiteral("Brand"), 0, 2);
        // setElements() replaces the whole list, so the title is passed again beside the logo.
        // Only the selection decides what the row describes.
        b->scene(0)->setElements({title, logo});
        controller().setSelection(SelectedItem::element(logo.id));
        QVERIFY(!m_bar->isCrossFading());
        QCOMPARE(m_bar->currentContent(), row.data());
        QCOMPARE(m_bar->splitButton()->spec().title, QStringLiteral("Split Logo"));
        QCOMPARE(m_bar->deleteButton()->spec().help, QStringLiteral("Delete Brand"));
        // A video clip adds the speed rail: another mode.
        b->select(barClip(QStringLiteral("Clip"), 0, 2));
        QVERIFY(m_bar->isCrossFading());
        QVERIFY(m_bar->speedControl());
        // `row` is a QPointer and turns null once its widget is deleted. During the fade the old
        // row may be gone already or still there but disabled; after the fade it must be gone.
        QVERIFY(row.isNull() || !row->isEnabled());
        settleBar();
        QVERIFY(row.isNull());
        // The hint is current at once, with no wait for the fade.
        controller().setSelection({});
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarHint"));
    }

    void zoomAndCalloutRowsFollowTheirSegment()
    {
        const ZoomSegment first = selectZoom(1.5);
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarZoom"));
        // The cast also proves the kind of control: a null result would mean that the zoom row
        // holds some other level control.
        auto *control = qobject_cast<ZoomLevelControl *>(m_bar->levelControl());
        QVERIFY(control);
        QCOMPARE(control->segmentID(), first.id);
        QCOMPARE(control->valueText(), QStringLiteral("1.5×"));
        QCOMPARE(control->glyph()->symbol(), QStringLiteral("plus.magnifyingglass"));
        QCOMPARE(m_bar->deleteButton()->spec().help, QStringLiteral("Delete this zoom"));
        // Another zoom: a control of its own, shown at once.
        const ZoomSegment second{QUuid::createUuid(), 7, 9, 0.95, std::nullopt, std::nullopt, std::nullopt};
        // The second zoom's level of 0.95 is below 1, so its glyph is the minus magnifier where
        // 1.5 gave the plus.
        b->scene(1)->setZoomSegments({first, second});
        controller().setSelection(SelectedItem::zoomSegment(second.id));
        auto *next = qobject_cast<ZoomLevelControl *>(m_bar->levelControl());
        // The old control is compared by address only. It must not be used after the selection
        // changes, as it may have been deleted.
        QVERIFY(next && next != control);
        QCOMPARE(next->segmentID(), second.id);
        QCOMPARE(next->valueText(), QStringLiteral("0.95×"));
        QCOMPARE(next->glyph()->symbol(), QStringLiteral("minus.magnifyingglass"));
        QCOMPARE(m_tips.value(next->glyph()).title, QStringLiteral("Zoom Level"));
        // A callout: its own mode.
        controller().setSelection({});
        selectCallout(1.25);
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarCallout"));
        QCOMPARE(m_bar->levelControl()->valueText(), QStringLiteral("1.25×"));
        QCOMPARE(m_tips.value(m_bar->levelControl()->glyph()).message,
                 QStringLiteral("How much the highlighted region grows as it lifts off the screen"));
    }

    void buttonTipsFollowTheirState()
    {
        // The clip runs from 1 s to 2 s, so a playhead at 0.2 s is outside it and one at 1.5 s is
        // inside.
        b->select(barClip(QStringLiteral("Clip"), 1.0, 2.0));
        project().setGlobalTime(0.2);
        TimelineActionButton *split = m_bar->splitButton();
        QVERIFY(!split->isEnabled());
        QCOMPARE(split->toolTip(), QStringLiteral("Put the playhead inside Clip to split it"));
        // A disabled Split explains itself in the plain tooltip, so the rich tip is suppressed.
        // Only one of the two is active at a time; the checks further down show the reverse.
        QVERIFY(m_tips.value(split).suppressed);
        QCOMPARE(split->iconColor(), activeColor(split, widgets::Hierarchy::secondary));
        // The playhead moves inside: the rich tip with Ctrl+B, no plain tooltip.
        project().setGlobalTime(1.5);
        QVERIFY(split->isEnabled());
        QCOMPARE(split->toolTip(), QString());
        const ActionTip tip = m_tips.value(split);
        QCOMPARE(tip.title, QStringLiteral("Split Clip at the playhead"));
        QCOMPARE(tip.shortcut, QKeyCombination(Qt::CTRL | Qt::Key_B));
        QVERIFY(!tip.suppressed);
        QCOMPARE(split->accessibleName(), QStringLiteral("Split Media"));
        // Delete: red and washed under the pointer while enabled; neither while busy.
        TimelineActionButton *remove = m_bar->deleteButton();
        QCOMPARE(m_tips.value(remove).shortcut, QKeyCombination(Qt::Key_Delete));
        // Hover is faked with an enter event, so the test doesn't depend on where the real pointer
        // is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), remove->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(remove, &enter);
        QVERIFY(remove->isHovered());
        QCOMPARE(remove->iconColor().red(), 255);
        // The wash fades in, so its final opacity is waited for.
        QTRY_COMPARE(remove->washOpacity(), 0.08);
        controller().setIsExporting(true);
        QVERIFY(!remove->isEnabled());
        // Checked without waiting: going busy drops the wash at once, though no leave event was
        // sent and the pointer still counts as over the button.
        QCOMPARE(remove->washOpacity(), 0.0);
        QCOMPARE(remove->iconColor(), activeColor(remove, widgets::Hierarchy::secondary));
        QCOMPARE(remove->toolTip(), QStringLiteral("Delete Clip"));
        controller().setIsExporting(false);
    }

    void clickingSplitAndDelete()
    {
        b->select(barClip(QStringLiteral("Clip"), 1.0, 2.0));
        project().setGlobalTime(1.5);
        settleBar();
        // Counted after the setup, so the two steps expected at the end are the split and the
        // delete alone.
        const int steps = undo().undoCount();
        QTest::mouseClick(m_bar->splitButton(), Qt::LeftButton);
        ControllerRig::settle();
        // The split at 1.5 s turns the one clip into two elements of the same scene.
        QCOMPARE(b->scene(0)->elements().size(), 2);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Slice Clip"));
        // The second piece is selected now; Delete removes it.
        settleBar();
        QTest::mouseClick(m_bar->deleteButton(), Qt::LeftButton);
        ControllerRig::settle();
        QCOMPARE(b->scene(0)->elements().size(), 1);
        QCOMPARE(undo().undoCount(), steps + 2);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Delete Clip"));
    }

    // The edit a button starts changes what the bar shows; the button acts on what it showed.
    void deleteNamesWhatWasShown()
    {
        // The element's name and its text differ on purpose: the undo step must read "Delete
        // Launch day", from the text, and not "Delete Text 1".
        SceneElement title = barElement(SceneElement::Kind::text, QStringLiteral("Text 1"), 0, 2);
        title.text = QStringLiteral("Launch day");
        b->select(title);
        settleBar();
        QTest::mouseClick(m_bar->deleteButton(), Qt::LeftButton);
        ControllerRig::settle();
        QVERIFY(b->scene(0)->elements().isEmpty());
        QCOMPARE(undo().undoActionName(), QStringLiteral("Delete Launch day"));
        // The delete empties the selection, so the row whose button was clicked is replaced as a
        // result of its own click.
        QCOMPARE(m_bar->currentContent()->objectName(), QStringLiteral("actionBarHint"));
    }

    // ---- Speed ----

    // Clock ticks that leave what the bar shows as it was touch none of its widgets; the tick
    // that takes the playhead off the clip turns Split off.
    void ticksThatChangeNothingTouchNothing()
    {
        // At 60 frames a second one clock tick is 1/60 s, the step used in the loop.
        project().setFps(60);
        b->select(barClip(QStringLiteral("Clip"), 0.5, 1.5));
        project().setGlobalTime(0.6);
        settleBar();
        QVERIFY(m_bar->speedControl());
        TimelineActionButton *split = m_bar->splitButton();
        QVERIFY(split && split->isEnabled());
        PaintWatch watch(m_window.get());
        // Flushed and then reset, so that painting left over from the selection and the fade isn't
        // counted against the ticks.
        QVERIFY(watch.flush());
        watch.reset();
        // Ten ticks end near 0.77 s, still inside the clip's 0.5 s to 1.5 s, so Split has no
        // reason to change.
        for (int tick = 1; tick <= 10; ++tick) {
            project().setGlobalTime(0.6 + tick / 60.0);
            QVERIFY(watch.flush());
        }
        QCOMPARE(watch.paintsWithin(m_bar), 0);
        QCOMPARE(watch.othersWithin(m_bar), 0);

        // Past the clip's end at 1.5 s. This also shows that the watch does notice a repaint,
        // which gives the zero counts above their meaning.
        project().setGlobalTime(1.8);
        QVERIFY(watch.flush());
        QVERIFY(!split->isEnabled());
        QVERIFY(watch.paintsOf(split) > 0);
    }

    // A speed chosen while the project plays: the platter slides to the new stop through
    // the clock's ticks.
    void platterSlidesThroughClockTicks()
    {
        project().setFps(60);
        b->select(barClip(QStringLiteral("Clip"), 0.5, 1.5));
        project().setGlobalTime(0.6);
        settleBar();
        ClipSpeedControl *speed = m_bar->speedControl();
        QVERIFY(speed);
        // Stop 7 is 2×. The slide is under way as soon as the click returns.
        QTest::mouseClick(speed->stopButton(7), Qt::LeftButton);
        QVERIFY(speed->isPlatterMoving());
        // A tick makes the bar look at its state again. If that placed the platter anew, the slide
        // would end here with a jump.
        project().setGlobalTime(0.6 + 1 / 60.0);
        QVERIFY(speed->isPlatterMoving());
        QTRY_VERIFY(!speed->isPlatterMoving());
        QCOMPARE(speed->platterRect(), QRectF(speed->stopButton(7)->geometry()));
    }

    void speedRailClicks()
    {
        project().setFps(60);
        b->select(barClip(QStringLiteral("Clip"), 0.5, 1.5));
        settleBar();
        ClipSpeedControl *speed = m_bar->speedControl();
        QVERIFY(speed);
        // 16× would leave the clip under 0.1 s.
        SpeedStopButton *sixteen = speed->stopButton(11);
        // The clip is 1 s long: at 16× it would last 1/16 = 0.0625 s, below the minimum, while 2×
        // leaves 0.5 s.
        QVERIFY(!sixteen->isEnabled());
        QCOMPARE(sixteen->toolTip(), QStringLiteral("16× would cut Clip below the minimum clip length"));
        QVERIFY(m_tips.value(sixteen).suppressed);
        QCOMPARE(m_tips.value(speed->stopButton(7)).title, QStringLiteral("Play at 2× speed"));
        // A clip with no speed of its own counts as 1×, which is stop 5.
        QCOMPARE(speed->platterRect(), QRectF(speed->stopButton(5)->geometry()));
        // The current stop: nothing.
        const int steps = undo().undoCount();
        // Choosing the speed the clip already has must not leave an empty step in the undo
        // history.
        QTest::mouseClick(speed->stopButton(5), Qt::LeftButton);
        QCOMPARE(undo().undoCount(), steps);
        // 2×: one step, and the platter slides over.
        QTest::mouseClick(speed->stopButton(7), Qt::LeftButton);
        QVERIFY(speed->isPlatterMoving());
        ControllerRig::settle();
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Retime Clip"));
        QCOMPARE(b->scene(0)->elements().first().playbackSpeed, std::optional<double>(2));
        // The edit keeps the same control. A new one would lose the slide in progress and leave
        // `speed` dangling for the checks below.
        QCOMPARE(m_bar->speedControl(), speed);
        QVERIFY(speed->rail().stops[7].isCurrent);
        QTRY_COMPARE(speed->platterRect(), QRectF(speed->stopButton(7)->geometry()));
        // A disabled stop takes no click.
        QTest::mouseClick(sixteen, Qt::LeftButton);
        QCOMPARE(undo().undoCount(), steps + 1);
        // Undo puts the platter back, without a slide.
        QTRY_VERIFY(!speed->isPlatterMoving());
        // The wait above matters: the check for no slide after the undo would otherwise catch the
        // end of the slide that the click began.
        QVERIFY(undo().undo());
        QVERIFY(speed->rail().stops[5].isCurrent);
        QVERIFY(!speed->isPlatterMoving());
        QTRY_COMPARE(speed->platterRect(), QRectF(speed->stopButton(5)->geometry()));
    }

    void speedRailBetweenStops()
    {
        SceneElement clip = barClip(QStringLiteral("Clip"), 0.5, 1.5);
        clip.playbackSpeed = 1.25;
        b->select(clip);
        settleBar();
        ClipSpeedControl *speed = m_bar->speedControl();
        // 1.25× lies between stops, so no stop is current and the platter has nowhere to sit. The
        // exact speed is still given in the accessible description.
        QVERIFY(speed->platterRect().isEmpty());
        int labels = 0;
        for (int i = 0; i < 12; ++i)
            labels += speed->stopButton(i)->state().showsLabel ? 1 : 0;
        QCOMPARE(labels, 8);
        QCOMPARE(speed->accessibleDescription(), QStringLiteral("1.25×"));
    }

    void speedMenu()
    {
        project().setFps(60);
        const SceneElement clip = b->select(barClip(QStringLiteral("Clip"), 0.5, 1.5));
        // Only a clip with a speed gets a menu; for a text element create() returns null.
        QVERIFY(!ClipSpeedMenu::create(controller(), barElement(SceneElement::Kind::text, QStringLiteral("T"))));
        // The menu is made without a parent, so the test owns it.
        std::unique_ptr<ClipSpeedMenu> menu(ClipSpeedMenu::create(controller(), clip));
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Playback Speed"));
        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 12);
        QStringList checked, disabled;
        for (QAction *entry : entries) {
            if (entry->isChecked())
                checked << entry->text();
            if (!entry->isEnabled())
                disabled << entry->text();
        }
        QCOMPARE(checked, QStringList{"1×"});
        // The same limit as on the rail: 0.0625 s at 16× is too short for this 1 s clip.
        QCOMPARE(disabled, QStringList{"16×"});
        // The checked entry: Qt unchecks it, the menu checks it again and nothing is stored.
        const int steps = undo().undoCount();
        // Entry 5 is 1×, the clip's present speed. Entries follow the order of the rail's stops,
        // so entry 8 below is 3×.
        entries.at(5)->trigger();
        ControllerRig::settle();
        QVERIFY(entries.at(5)->isChecked());
        QCOMPARE(undo().undoCount(), steps);
        // Another: one step; the entry's own check is not the clip's state.
        entries.at(8)->trigger();
        ControllerRig::settle();
        // The open menu goes on showing the speed it was created with. The menu created further
        // down reads the changed clip and checks 3×.
        QVERIFY(!entries.at(8)->isChecked());
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Retime Clip"));
        QCOMPARE(b->scene(0)->elements().first().playbackSpeed, std::optional<double>(3));
        // Busy: the whole menu is disabled.
        controller().setExportCompleted(true);
        // A completed export counts as busy, just as a running one does. The entries still show
        // the clip's speed in the disabled menu.
        std::unique_ptr<ClipSpeedMenu> busy(ClipSpeedMenu::create(controller(), b->scene(0)->elements().first()));
        QVERIFY(!busy->isEnabled());
        QCOMPARE(busy->actions().at(8)->isChecked(), true);
        controller().setExportCompleted(false);
    }

    // ---- Sliders ----

    void doubleSliderReportsWholeAdjustments()
    {
        DoubleSlider slider(0.5, 3.0, 0.05);
        slider.resize(120, 22);
        // Values snap to the nearest step: 1.23 / 0.05 = 24.6, which rounds to 25 steps, or 1.25.
        slider.setValue(1.23);
        QCOMPARE(slider.value(), 0.05 * 25);
        QSignalSpy started(&slider, &DoubleSlider::adjustmentStarted);
        QSignalSpy edited(&slider, &DoubleSlider::valueEdited);
        QSignalSpy finished(&slider, &DoubleSlider::adjustmentFinished);
        slider.setValue(2);
        // Setting the value from code emits none of the three signals, so showing a stored value
        // can't be taken for a user's edit.
        QCOMPARE(started.size() + edited.size() + finished.size(), 0);
        // A click on the groove jumps there: one adjustment.
        dragSlider(&slider, 100, {});
        // Press and release make one adjustment with one edit between its start and its finish.
        QCOMPARE(started.size(), 1);
        QCOMPARE(edited.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(slider.value(), slider.valueAtX(100));
        // Keys: a whole adjustment each; none at the end of the range.
        QTest::keyClick(slider.slider(), Qt::Key_Left);
        QCOMPARE(started.size(), 2);
        QCOMPARE(finished.size(), 2);
        QTest::keyClick(slider.slider(), Qt::Key_End);
        QCOMPARE(slider.value(), 3.0);
        QTest::keyClick(slider.slider(), Qt::Key_Right);
        // The count so far: the click 1, Left 2, End 3. Right adds nothing, because the value is
        // already at the maximum of 3.0.
        QCOMPARE(started.size(), 3);
        // Another route to the slider's value is an adjustment of its own.
        slider.slider()->setValue(20);
        QCOMPARE(started.size(), 4);
        // Slider positions count steps from zero, not from the minimum: position 20 is 20 × 0.05 =
        // 1.0.
        QCOMPARE(edited.last().first().toDouble(), 1.0);
        QCOMPARE(finished.size(), 4);
    }

    // The slider leaves the wheel alone: ignored, a user's wheel event goes on to the parent.
    void wheelGoesToTheParent()
    {
        DoubleSlider slider(0.5, 3.0, 0.05);
        slider.resize(120, 22);
        slider.setValue(1);
        QSignalSpy started(&slider, &DoubleSlider::adjustmentStarted);
        // An angle of 120 is one notch of an ordinary wheel, which a plain QSlider would turn into
        // a change of value.
        QWheelEvent wheel(QPointF(10, 10), slider.slider()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider.slider(), &wheel);
        // Events start out accepted, so false here means that the event was explicitly ignored.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(slider.value(), 1.0);
        QCOMPARE(started.size(), 0);
    }

    void zoomPressAndReleasePreviewsOnce()
    {
        selectZoom(1.5);
        DoubleSlider *slider = levelSlider();
        const int steps = undo().undoCount();
        // The press lands on a pixel of the stored level, so the value doesn't change and any
        // preview comes from the press and release alone.
        const int x = sliderX(slider, 1.5);
        QVERIFY(x >= 0);
        dragSlider(slider, x, {});
        QTRY_COMPARE(zoomPokes().size(), 1);
        ControllerRig::settle();
        // Checked again after settling, since the wait above stops at the first script and would
        // miss a second one arriving late.
        QCOMPARE(zoomPokes().size(), 1);
        QCOMPARE(undo().undoCount(), steps);
    }

    void zoomDragStoresOneStep()
    {
        const ZoomSegment zoom = selectZoom(1.5);
        DoubleSlider *slider = levelSlider();
        const int steps = undo().undoCount();
        // `to` is the leftmost pixel of 2.0, so the path ends as soon as the drag reaches that
        // level.
        const int from = sliderX(slider, 1.5), to = sliderX(slider, 2.0);
        // Two moves per value on the way: one preview per value.
        QList<int> path;
        for (int x = from + 1; x <= to; ++x)
            path << x;
        QSet<double> values;
        for (const int x : path)
            values.insert(slider->valueAtX(x));
        // The starting level is taken out because the drag is expected to preview only the levels
        // it moves to.
        values.remove(slider->valueAtX(from));
        // From 1.5 to 2.0 in steps of 0.05 there are ten new levels, 1.55 up to 2.0. This also
        // proves that the pixel path skips none of them.
        QVERIFY(values.size() == 10);
        dragSlider(slider, from, path);
        QTRY_COMPARE(zoomPokes().size(), values.size());
        ControllerRig::settle();
        // Ten previews but a single undo step: the moves only show the level on the page, and the
        // release stores it.
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Change Zoom Level"));
        QCOMPARE(b->scene(1)->zoomSegments().first().level, 2.0);
        QCOMPARE(m_bar->levelControl()->valueText(), QStringLiteral("2×"));
        // Undo: the slider and the text go back, the page hears nothing from the control.
        ControllerRig::settle();
        // Emptied after settling, so that late scripts from the drag can't be taken for a reaction
        // to the undo.
        b->f.rig->scripts.clear();
        QVERIFY(undo().undo());
        QCOMPARE(b->scene(1)->zoomSegments().first().level, zoom.level);
        // The same control follows the model back to 1.5, so `slider` is still the one on show.
        QCOMPARE(slider->value(), 1.5);
        QCOMPARE(m_bar->levelControl()->valueText(), QStringLiteral("1.5×"));
        ControllerRig::settle();
        QCOMPARE(zoomPokes().size(), 0);
    }

    void zoomKeyStepIsOneStep()
    {
        selectZoom(1.5);
        DoubleSlider *slider = levelSlider();
        const int steps = undo().undoCount();
        // A key press is a whole adjustment, so it stores its step without any release of the
        // mouse: 1.5 + 0.05 = 1.55.
        QTest::keyClick(slider->slider(), Qt::Key_Right);
        ControllerRig::settle();
        QCOMPARE(undo().undoCount(), steps + 1);
        // 0.05 has no exact binary form, hence the tolerance rather than an exact comparison.
        QVERIFY(std::abs(b->scene(1)->zoomSegments().first().level - 1.55) < 1e-9);
        QCOMPARE(m_bar->levelControl()->valueText(), QStringLiteral("1.55×"));
    }

    void calloutDragAndUndo()
    {
        const CalloutSegment callout = selectCallout(1.2);
        DoubleSlider *slider = levelSlider();
        const int steps = undo().undoCount();
        const int from = sliderX(slider, 1.2), to = sliderX(slider, 1.35);
        // Ends on the pixel where it began, so the final value equals the stored one and the undo
        // count must stay as it was.
        dragSlider(slider, from, {to, from});
        // There and back: the values on the way and the stored one at the end, nothing stored.
        QTRY_COMPARE(calloutPokes().size(), 3);
        QCOMPARE(undo().undoCount(), steps);
        // The slider is back at 1.2, so the same `from` is again a press on the stored value.
        dragSlider(slider, from, {to});
        ControllerRig::settle();
        QCOMPARE(undo().undoCount(), steps + 1);
        QCOMPARE(undo().undoActionName(), QStringLiteral("Change Callout Zoom"));
        // This drag ends on another value, so its release stores 1.35 as one step.
        QVERIFY(std::abs(b->scene(1)->calloutSegments().first().zoom - 1.35) < 1e-9);
        QVERIFY(undo().undo());
        QCOMPARE(b->scene(1)->calloutSegments().first().zoom, callout.zoom);
        QCOMPARE(m_bar->levelControl()->valueText(), QStringLiteral("1.2×"));
    }

    void calloutDeletedDuringTheDragStoresNothing()
    {
        const CalloutSegment callout = selectCallout(1.2);
        DoubleSlider *slider = levelSlider();
        QSlider *s = slider->slider();
        const int y = s->height() / 2;
        // The drag is sent by hand because dragSlider() would add the release, and the callout has
        // to go between the move and the release.
        sendSliderMouse(s, QEvent::MouseButtonPress, QPoint(sliderX(slider, 1.2), y), Qt::LeftButton);
        sendSliderMouse(s, QEvent::MouseMove, QPoint(sliderX(slider, 1.4), y), Qt::LeftButton);
        editing::deleteCallout(controller(), *b->scene(1), callout.id);
        ControllerRig::settle();
        // Taken after the deletion, so the step of the deletion itself isn't counted. The cleared
        // scripts likewise leave only what the release causes.
        const int steps = undo().undoCount();
        b->f.rig->scripts.clear();
        // Sent to the slider that took the press, which must outlive the settling above although
        // its callout is gone. With no callout left to write to, the release stores nothing and
        // previews nothing.
        sendSliderMouse(s, QEvent::MouseButtonRelease, QPoint(sliderX(slider, 1.4), y), Qt::NoButton);
        ControllerRig::settle();
        QCOMPARE(undo().undoCount(), steps);
        QVERIFY(b->scene(1)->calloutSegments().isEmpty());
        QCOMPARE(calloutPokes().size(), 0);
    }

    void busyRowsTakeNoInput()
    {
        selectZoom(1.5);
        controller().setIsExporting(true);
        // The row is kept through both changes of the busy state: it is disabled and dimmed in
        // place, then enabled again, so one pointer serves all the checks.
        LevelControlRow *row = m_bar->levelControl();
        QVERIFY(row->isBusy());
        QVERIFY(!row->slider()->slider()->isEnabled());
        QVERIFY(row->glyph()->isDimmed());
        QVERIFY(!m_bar->deleteButton()->isEnabled());
        controller().setIsExporting(false);
        QVERIFY(!row->isBusy());
        QVERIFY(row->slider()->slider()->isEnabled());
    }
};

// The test class is declared in a .cpp, so the moc output that Q_OBJECT needs is included below,
// after the class definition.
KINORA_TEST_MAIN(TimelineActionBarTest)

#include "tst_timeline_action_bar.moc"
