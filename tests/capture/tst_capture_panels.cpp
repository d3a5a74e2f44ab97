// The capture panels offscreen: toolbar, heads-up display, processing capsule, phone picker,
// area overlay, display picker and the snapshot of our own panels.
#include "controller/ControllerRig.h"

#include "capture/AreaSelector.h"
#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/MirroringPicker.h"
#include "capture/ProcessingStatusPanel.h"
#include "capture/RecordingHud.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include <QToolButton>

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::testing;

// Each test builds its own panels, drives them with synthetic mouse and key events or direct
// calls, and reads the result back from the widgets, the models and counters raised in the
// callbacks. Qt Test runs the private slots one by one, except the `_data` one, which supplies
// rows to the test it is named after.
class TestCapturePanels : public QObject
{
    Q_OBJECT
private slots:
    void chromeIdsAreTheVisiblePanels()
    {
        // The ids are asked of the class, not of one panel, so a panel left visible by an earlier
        // test would already fail here.
        QVERIFY(CapturePanel::chromeWindowIds().isEmpty());
        CapturePanel shown(CapturePanel::Level::status, CapturePanel::Keys::never);
        CapturePanel hidden(CapturePanel::Level::status, CapturePanel::Keys::never);
        QWidget other;
        shown.resize(50, 50);
        hidden.resize(50, 50);
        other.resize(50, 50);
        shown.show();
        other.show();
        hidden.show();
        // Shown first and then hidden, so the check below proves that the set follows what is
        // visible now, not what was ever shown. `other` is a plain widget and must stay out of it.
        hidden.hide();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QCOMPARE(CapturePanel::chromeWindowIds(), QSet<quint32>{quint32(shown.winId())});
        shown.hide();
        QVERIFY(CapturePanel::chromeWindowIds().isEmpty());
    }

    void escapeRunsTheCallbackWhenThereIsOne()
    {
        CapturePanel panel(CapturePanel::Level::front, CapturePanel::Keys::taken);
        panel.resize(80, 40);
        panel.show();
        // The press must be harmless while onEscape is an empty function, as calling an empty
        // std::function throws.
        QTest::keyClick(&panel, Qt::Key_Escape); // none set: nothing happens
        int escapes = 0;
        panel.onEscape = [&] { ++escapes; };
        QTest::keyClick(&panel, Qt::Key_Escape);
        QCOMPARE(escapes, 1);
    }

    void toolbar()
    {
        CaptureToolbarModel model;
        QList<CaptureMode> modes;
        int cancels = 0;
        QSignalSpy changed(&model, &CaptureToolbarModel::modeChanged);
        CaptureToolbarPanel four(model, true, [&](CaptureMode m) { modes << m; }, [&] { ++cancels; });
        CaptureToolbarModel otherModel;
        // Built without the phone mode and with empty callbacks; it is only measured and asked for
        // its buttons, never clicked.
        CaptureToolbarPanel three(otherModel, false, {}, {});
        QVERIFY(four.modeButton(CaptureMode::iphone));
        QVERIFY(!three.modeButton(CaptureMode::iphone));
        QVERIFY(three.width() < four.width());
        QCOMPARE(four.modeButton(CaptureMode::area)->toolTip(), QStringLiteral("Record Area"));
        QCOMPARE(four.cancelButton()->toolTip(), QStringLiteral("Cancel"));

        // Placed centred, 140 above the bottom of the primary screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Compared as QRectF because QRect::center() rounds to whole pixels; one pixel of slack
        // covers a panel and a screen whose widths differ by an odd number.
        QVERIFY(qAbs(QRectF(four.geometry()).center().x() - QRectF(screen).center().x()) <= 1);
        QCOMPARE(four.geometry().bottom(), screen.bottom() - 140);

        four.show();
        QTest::mouseClick(four.modeButton(CaptureMode::window), Qt::LeftButton);
        QTest::mouseClick(four.modeButton(CaptureMode::window), Qt::LeftButton);
        // The callback runs on both clicks, even though the second changes nothing in the model.
        QCOMPARE(modes, (QList<CaptureMode>{CaptureMode::window, CaptureMode::window}));
        QCOMPARE(changed.size(), 1); // the same mode again does not notify
        QCOMPARE(model.mode(), CaptureMode::window);
        QCOMPARE(four.modeButton(CaptureMode::window)->property("selected").toBool(), true);
        QCOMPARE(four.modeButton(CaptureMode::display)->property("selected").toBool(), false);

        QTest::mouseClick(four.cancelButton(), Qt::LeftButton);
        QTest::keyClick(&four, Qt::Key_Escape);
        // One from the button and one from Escape: both lead to the same callback.
        QCOMPARE(cancels, 2);
    }

    void hud()
    {
        double seconds = 0;
        int stops = 0, restarts = 0, discards = 0;
        QScreen *screen = QGuiApplication::primaryScreen();
        // The panel is given a function to ask for the time, not a value, so changing `seconds`
        // below is enough to move its clock.
        RecordingHudPanel hud(screen, [&] { return seconds; }, [&] { ++stops; }, [&] { ++restarts; },
                              [&] { ++discards; });
        QCOMPARE(hud.elapsedLabel()->text(), QStringLiteral("0:00"));
        QCOMPARE(hud.geometry().bottom(), screen->geometry().bottom() - 120);
        QVERIFY(qAbs(QRectF(hud.geometry()).center().x() - QRectF(screen->geometry()).center().x()) <= 1);
        hud.show();
        seconds = 75.9;
        // Nothing calls refresh here, so the panel has to pick up the new time by itself. Part
        // seconds are cut off, not rounded: 75.9 becomes 75, shown as 1:15.
        QTRY_COMPARE_WITH_TIMEOUT(hud.elapsedLabel()->text(), QStringLiteral("1:15"), 5000);
        QSignalSpy changed(&hud.model(), &RecordingHudModel::elapsedChanged);
        hud.refresh();
        // The time has not changed since the label settled, so a refresh must not notify.
        QCOMPARE(changed.size(), 0);

        QTest::mouseClick(hud.stopButton(), Qt::LeftButton);
        QTest::mouseClick(hud.restartButton(), Qt::LeftButton);
        QTest::mouseClick(hud.discardButton(), Qt::LeftButton);
        QTest::keyClick(&hud, Qt::Key_Escape);
        // Escape was pressed after the three clicks and the counts are still one each, so that key
        // neither stops, restarts nor discards a take.
        QCOMPARE(stops, 1);
        QCOMPARE(restarts, 1);
        QCOMPARE(discards, 1);
        QCOMPARE(hud.stopButton()->toolTip(), QStringLiteral("Stop and add to project"));
    }

    void processingCapsule()
    {
        // The bar needs both work under way and progress above zero: 0 while working hides it, and
        // so does 0.7 with no work running.
        QVERIFY(!ProcessingStatusPanel::showsBar(true, 0));
        QVERIFY(ProcessingStatusPanel::showsBar(true, 0.2));
        QVERIFY(!ProcessingStatusPanel::showsBar(false, 0.7));
        // Cut down, not rounded, so 0.999 still reads 99% and the capsule does not claim to be
        // done early.
        QCOMPARE(ProcessingStatusPanel::percentText(0.426), QStringLiteral("42%"));
        QCOMPARE(ProcessingStatusPanel::percentText(0.999), QStringLiteral("99%"));
        QCOMPARE(ProcessingStatusPanel::percentText(1.0), QStringLiteral("100%"));

        auto document = ProjectDocument::createNew();
        ControllerRig rig(*document->project(), document.get());
        ProjectController &controller = *rig.controller;
        int opens = 0;
        ProcessingStatusPanel capsule(controller, [&] { ++opens; });
        QVERIFY(!capsule.panel()->isVisible());
        capsule.show();
        QVERIFY(capsule.panel()->isVisible());
        QCOMPARE(capsule.titleLabel()->text(), QStringLiteral("Processing Video\u2026"));
        QVERIFY(!capsule.progressBar()->isVisible());

        controller.setMediaProcessingTitle(QStringLiteral("Processing Recording"));
        // Only the controller is touched from here on; the capsule has to follow its changes
        // without being told.
        controller.setIsExtractingMedia(true);
        controller.setMediaExtractionProgress(0.426);
        QCOMPARE(capsule.titleLabel()->text(), QStringLiteral("Processing Recording\u2026"));
        QVERIFY(capsule.progressBar()->isVisible());
        QCOMPARE(capsule.percentLabel()->text(), QStringLiteral("42%"));
        controller.setIsExtractingMedia(false);
        QVERIFY(!capsule.progressBar()->isVisible());

        // A plain import's Cancel stays on the window's card; a named offer shows here too.
        int cancels = 0;
        const int importing = controller.beginMediaExtraction([&] { ++cancels; });
        // isHidden() asks about the button's own state, whether or not the panel around it is on
        // screen.
        QVERIFY(capsule.stopButton()->isHidden());
        controller.endMediaExtraction(importing);
        controller.setMediaProcessingTitle(QStringLiteral("Finishing Recording"));
        // Begun with no cancel function, so the capsule has nothing to offer until a named one is
        // added below. The returned number ties the later progress and offer to this piece of
        // work.
        const int finishing = controller.beginMediaExtraction();
        controller.reportMediaExtraction(finishing, 0.62);
        QCOMPARE(capsule.percentLabel()->text(), QStringLiteral("62%"));
        QVERIFY(capsule.stopButton()->isHidden());
        controller.offerMediaExtractionCancel(finishing, QStringLiteral("Discard"), [&] { ++cancels; });
        QVERIFY(!capsule.stopButton()->isHidden());
        QCOMPARE(capsule.stopButton()->text(), QStringLiteral("Discard"));
        QTest::mouseClick(capsule.stopButton(), Qt::LeftButton);
        QCOMPARE(cancels, 1);
        // The click alone ended the work: the test never calls endMediaExtraction for `finishing`.
        QVERIFY(!controller.isExtractingMedia());
        QVERIFY(capsule.stopButton()->isHidden());

        QTest::mouseClick(capsule.openButton(), Qt::LeftButton);
        QCOMPARE(opens, 1);
        capsule.close();
        // Closing twice must do no harm.
        capsule.close();
        QVERIFY(!capsule.panel()->isVisible());
        QVERIFY(!capsule.isObservingActivation());
    }

    void phonePicker()
    {
        QList<qint64> running;
        std::optional<std::vector<x11::WindowInfo>> onScreen = std::vector<x11::WindowInfo>{};
        int launches = 0;
        bool launchWorks = false;
        int receiversEnded = 0;
        // These functions capture the locals above by reference, so the test changes the outside
        // world by assigning to `running`, `onScreen` or `launchWorks`, even after a picker has
        // taken its copy of `system`.
        MirroringPickController::System system;
        system.runningMirroringPids = [&] { return running; };
        system.windowsOnScreen = [&] { return onScreen; };
        system.launch = [&]() -> std::shared_ptr<void> {
            ++launches;
            if (!launchWorks)
                return nullptr;
            // The int is only something to hold; the deleter is what matters. It runs when the
            // last owner lets go, so `receiversEnded` counts real ends of the lease and not calls
            // to close().
            return std::shared_ptr<void>(new int(0), [&receiversEnded](void *held) {
                ++receiversEnded;
                delete static_cast<int *>(held);
            });
        };
        QList<xcb_window_t> picked;
        int cancels = 0;
        {
            // Not installed (or not startable): the open-it-yourself message until it runs.
            MirroringPickController picker({}, [&](const x11::WindowInfo &w) { picked << w.id; }, [&] { ++cancels; },
                                           system);
            picker.start();
            QCOMPARE(launches, 1);
            QVERIFY(picker.model().launchFailed());
            QCOMPARE(picker.statusLabel()->text(),
                     QStringLiteral("UxPlay couldn't be opened. Open it manually to continue."));
            QVERIFY(!picker.startButton()->isEnabled());
            // Polling goes on after a failed launch, so that a receiver opened by hand is still
            // noticed.
            QVERIFY(picker.isPolling());

            running = {4242};
            x11::WindowInfo mirror;
            mirror.id = 77;
            // The same number as in `running`: the window belongs to the mirroring process that is
            // reported as running.
            mirror.pid = 4242;
            mirror.viewable = true;
            mirror.frameGeometry = QRect(100, 100, 400, 800);
            onScreen = std::vector<x11::WindowInfo>{mirror};
            // Called directly, so the test need not wait for the picker's own timer.
            picker.poll();
            QVERIFY(picker.model().isAppRunning());
            QVERIFY(!picker.model().launchFailed());
            QVERIFY(picker.model().hasWindow());
            QVERIFY(picker.model().showsQualityHint());
            QVERIFY(picker.startButton()->isEnabled());
            QTest::mouseClick(picker.startButton(), Qt::LeftButton);
            QCOMPARE(picked, QList<xcb_window_t>{77});

            // The window goes: the button is disabled again.
            onScreen = std::vector<x11::WindowInfo>{};
            picker.poll();
            QVERIFY(!picker.model().hasWindow());
            // The process is still in `running`, so the text speaks of the missing window and no
            // longer of opening the program.
            QCOMPARE(picker.statusLabel()->text(), QStringLiteral("Waiting for the iPhone window\u2026"));
            QTest::keyClick(picker.panel(), Qt::Key_Escape);
            QCOMPARE(cancels, 1);
            picker.close();
            QVERIFY(!picker.isPolling());
        }
        {
            // Already running: no launch, the first row checked at once.
            running = {4242};
            MirroringPickController picker({}, {}, {}, system);
            picker.start();
            // Still the one launch from the block above: a receiver that is already running must
            // not be started again.
            QCOMPARE(launches, 1);
            QVERIFY(picker.model().isAppRunning());
            QVERIFY(!picker.takeReceiverLease()); // not ours to end
        }
        running.clear();
        launchWorks = true;
        {
            // Started by the picker and closed without a take: the receiver ends with it.
            MirroringPickController picker({}, {}, {}, system);
            picker.start();
            QCOMPARE(launches, 2);
            QCOMPARE(receiversEnded, 0);
            picker.close();
            // Nobody took the lease, so the picker held the last reference and closing it let the
            // receiver go.
            QCOMPARE(receiversEnded, 1);
        }
        {
            // A take of its window keeps it until the take lets go.
            MirroringPickController picker({}, {}, {}, system);
            picker.start();
            // Taken before close(), which would otherwise end the receiver. After it the count
            // stays at 1 from the block before, and only letting `take` go brings it to 2.
            std::shared_ptr<void> take = picker.takeReceiverLease();
            QVERIFY(take);
            picker.close();
            QCOMPARE(receiversEnded, 1);
            take.reset();
            QCOMPARE(receiversEnded, 2);
        }
    }

    // The program behind a lease runs as long as the lease is held, and ends, asked to,
    // when it is let go.
    void leasedProcessEndsWithItsLease()
    {
        qint64 pid = 0;
        std::shared_ptr<void> lease = startLeasedProcess(QStringLiteral("sleep"), {QStringLiteral("120")}, &pid);
        QVERIFY(lease);
        QVERIFY(pid > 0);
        // Signal 0 sends nothing; it only asks whether the process exists.
        QCOMPARE(::kill(pid_t(pid), 0), 0);
        lease.reset();
        // A process that has ended still answers signal 0 until its parent collects it, so this
        // waits for the end and for the collection, neither of which has to be done when reset()
        // returns.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
        // A program that can't be started gives an empty lease, and so does an empty name. The pid
        // argument may be left out.
        QVERIFY(!startLeasedProcess(QStringLiteral("/nonexistent/uxplay"), {}));
        QVERIFY(!startLeasedProcess(QString(), {}));
    }

    void areaOverlay()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        AreaSelectionPanel panel(screen);
        QList<QRectF> confirmed;
        panel.onConfirm = [&](const QRectF &r) { confirmed << r; };
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(100, 200));
        QTest::mouseMove(&panel, QPoint(300, 300));
        QVERIFY(panel.sizeLabel()->isVisible());
        QVERIFY(!panel.recordButton()->isVisible()); // hidden while drawing
        QTest::mouseMove(&panel, QPoint(500, 500));
        QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(500, 500));
        // The rectangle runs from the press to the release: (100, 200) to (500, 500) is 400 wide
        // and 300 high. The stop at (300, 300) leaves no trace.
        QCOMPARE(*panel.selection().selection(), QRectF(100, 200, 400, 300));
        QCOMPARE(panel.sizeLabel()->text(), QStringLiteral("400 \u00D7 300 px"));
        QVERIFY(panel.recordButton()->isVisible());
        QTest::mouseClick(panel.recordButton(), Qt::LeftButton);
        QCOMPARE(confirmed, QList<QRectF>{QRectF(100, 200, 400, 300)});
        // Position and size are both multiplied by the scale: at 2, 100 becomes 200, 680 becomes
        // 1360, and 400 by 300 becomes 800 by 600.
        QCOMPARE(AreaSelectController::sourceRect(QRectF(100, 680, 400, 300), 2), QRectF(200, 1360, 800, 600));

        panel.enterRecordingState();
        QVERIFY(!panel.sizeLabel()->isVisible());
        QVERIFY(!panel.recordButton()->isVisible());
        QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
        // Once recording, the frame is fixed: a press elsewhere must not begin a new selection.
        QCOMPARE(*panel.selection().selection(), QRectF(100, 200, 400, 300));
    }

    void displayPickerStartsFromTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::newRow("Return") << QList<int>{Qt::Key_Return};
        QTest::newRow("Enter") << QList<int>{Qt::Key_Enter};
        QTest::newRow("Tab and Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space};
    }
    // The picker's button takes the keyboard as it shows: Return, or Tab to it and Space,
    // records the display.
    void displayPickerStartsFromTheKeyboard()
    {
        QFETCH(QList<int>, keys);
        QScreen *screen = QGuiApplication::primaryScreen();
        ShareableContent content;
        // The entry carries the primary screen's own name and geometry; its id, 1, is what the
        // pick must bring back.
        content.displays = {x11::DisplayInfo{1, screen->name(), screen->geometry(), true}};
        QList<quint32> picked;
        int cancels = 0;
        DisplayPickController picker(
            content, [&](const x11::DisplayInfo &display) { picked << display.id; }, [&] { ++cancels; },
            [](QScreen *) { return QImage(); });
        picker.show();
        QCOMPARE(picker.buttons().size(), 1);
        CapturePanel *panel = picker.buttons().first();
        // Key presses go to the focused widget, and Qt reports one only in an active window, so
        // the panel must be active before the first key.
        QVERIFY(kinora::testing::makeActive(*panel));
        for (const int key : keys) {
            // Looked up afresh for each key because Tab moves the focus: the Space after it has to
            // reach the widget Tab went to. With nothing focused, the panel itself gets the key.
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : panel, Qt::Key(key));
        }
        // Exactly one pick, so a key sequence must not start the recording twice.
        QCOMPARE(picked, QList<quint32>{1});
        QCOMPARE(cancels, 0);
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
KINORA_TEST_MAIN(TestCapturePanels)
#include "tst_capture_panels.moc"
