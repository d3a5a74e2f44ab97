// The recording flow on a real X display with a window manager: the toolbar, the pickers
// driven by synthetic pointer input, takes recorded by real sessions, stopped or discarded
// from the heads-up display, and the quit that keeps a running take.
#include "CaptureFlowFixture.h"
#include "DecodedMovie.h"

#include "capture/AreaSelector.h"
#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/MirroringPicker.h"
#include "capture/ProjectTakeImport.h"
#include "capture/RecordingHud.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WidgetCaptureDesk.h"
#include "capture/WindowPicker.h"
#include "media/ScreenFrameExtractor.h"
#include "platform/MediaInput.h"
#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11Windows.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include "support/TestMain.h"
#include <QScopeGuard>
#include <QToolButton>
#include <QWindow>

#include <signal.h>

using namespace kinora;
using namespace kinora::capture;
using namespace kinora::media;
using namespace kinora::testing;
using namespace kinora::testkit;

// Each slot runs between init() and cleanup(), with a project opened for it. Panels, windows and
// frames arrive asynchronously, so a step waits for its effect before the next one relies on it.
// Unless a slot sets an importer of its own, finished takes end up in m_imports.
class TestRecordingFlow : public QObject, public CaptureFlowFixture
{
    Q_OBJECT

    std::vector<TakeImport> m_imports;

    // Gives bare file names, not paths, so callers join them to the folder again. Only movies
    // count: a cursor file beside one is left out, and a folder that doesn't exist yet gives an
    // empty list.
    QStringList movies() const
    {
        return QDir(m_cache.filePath(QStringLiteral("com.plinkwave.kinora/Recordings")))
            .entryList({QStringLiteral("*.mov")}, QDir::Files);
    }
    // Picks `stand` in the window picker and waits until its take records.
    void recordWindow(TestWindow &stand, QPoint inside)
    {
        // A failed check in this helper returns from the helper alone, so the calling test still
        // runs on, without a take. `inside` is in screen coordinates and has to lie within the
        // window.
        beginPicking();
        click(m_desk->toolbar()->modeButton(CaptureMode::window));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->windowPicker(), 10000);
        fakeMotion(*m_conn, inside);
        // The record button belongs to the window under the pointer, so the pick must have settled
        // on this window before the button is looked for and clicked.
        QTRY_COMPARE_WITH_TIMEOUT(m_desk->windowPicker()->currentWindowId(), std::optional<quint32>(stand.id()), 10000);
        CapturePanel *button = m_desk->windowPicker()->recordButtonPanel();
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        click(DisplayPickController::recordButton(button));
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
    }
    // A window of ours under the capture panels, as the project window is: a Qt window, whose
    // pixels the server leaves as they were when something over it goes, until it draws itself
    // again.
    // As heavy to draw as a project window with its preview: each paint takes a while.
    class SlowBackdrop : public QWidget
    {
    public:
        // Without a frame the widget's geometry is its whole area, so it can cover the display
        // from corner to corner.
        SlowBackdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {}
        // Long enough that a capture begun right after the panels are hidden would still find
        // their pixels on screen: for about 400 ms the backdrop hasn't drawn over them yet.
        static constexpr int kDrawMs = 400;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            QThread::msleep(kDrawMs); // the work of drawing, not a wait for anything
            QWidget::paintEvent(event);
        }
    };
    // Dresses the given widget, or a plain one if none is given, as a backdrop over the whole 1920
    // by 1080 display. The caller owns the result and must keep it for as long as it should be
    // seen. show() doesn't wait for the server, so callers wait for the exposure themselves.
    static std::unique_ptr<QWidget> ownBackdrop(const QColor &colour, std::unique_ptr<QWidget> backdrop = {})
    {
        if (!backdrop)
            backdrop = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        backdrop->setWindowTitle(QStringLiteral("Backdrop"));
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, colour);
        backdrop->setPalette(palette);
        backdrop->setGeometry(0, 0, 1920, 1080);
        backdrop->show();
        return backdrop;
    }
    // Reads one pixel of the screen as it is shown, whichever window is on top there. Callers
    // compare the result through name(), the #rrggbb text, which leaves the alpha channel out.
    static QColor onScreen(QPoint at)
    {
        return QColor(QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0));
    }
    // Pixels of `area` that differ from `colour` by more than `tolerance` on some channel.
    static int pixelsOtherThan(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
    {
        int other = 0;
        // Clipping keeps pixel() within the image. An area wholly outside it leaves nothing to
        // loop over and gives 0, which looks like a match, so callers check the size of the image
        // first.
        const QRect inside = area.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                // One channel out of range is enough. With a tolerance of 12 and a red of 40,
                // values from 28 to 52 still pass, while 27 or 53 count as other.
                if (std::abs(qRed(p) - colour.red()) > tolerance || std::abs(qGreen(p) - colour.green()) > tolerance
                    || std::abs(qBlue(p) - colour.blue()) > tolerance)
                    ++other;
            }
        }
        return other;
    }

    // Holds back the expose events of the window it filters, as if the server's were still on
    // their way.
    class ExposeHold : public QObject
    {
    protected:
        // Returning true ends the event here: the window never hears that it was uncovered and so
        // doesn't redraw for that reason. Other events pass through.
        bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Expose; }
    };

    // Waits until the take has recorded `seconds`.
    bool recordFor(double seconds)
    {
        // Counts from the start of the take, not from this call: recordFor(1.0) after
        // recordFor(0.2) waits only for the 0.8 seconds still to come. The event loop runs
        // meanwhile. It gives false if the time isn't reached within 30 seconds.
        return QTest::qWaitFor([&] { return m_coordinator->recordedSeconds() >= seconds; }, 30000);
    }

private slots:
    void initTestCase() { startDisplay(); }

    void init()
    {
        openProject();
        m_imports.clear();
        // Keeps the take for the test to look at and reports success at once, so the flow ends as
        // after a real import but nothing enters the project.
        m_coordinator->setTakeImporter([this](ProjectController &, const TakeImport &take, std::function<void(bool)> done) {
            m_imports.push_back(take);
            done(true);
        });
        // Some slots end with a take still running, and its movie may be left behind. The tests
        // count movies, so each must start from none. The list is made once, before the loop, so
        // removing files doesn't disturb it.
        for (const QString &name : movies())
            QFile::remove(QDir(m_cache.filePath(QStringLiteral("com.plinkwave.kinora/Recordings"))).filePath(name));
    }

    void cleanup()
    {
        // Closing comes before the check, so an alert that appears while the project closes is
        // counted against the test too.
        closeProject();
        QVERIFY2(m_unexpectedAlerts.isEmpty(), qPrintable(m_unexpectedAlerts.join(QStringLiteral("; "))));
    }

    void windowPickRecordsTheWindowUnderThePointer()
    {
        TestWindow stand(*m_conn, QRect(300, 200, 640, 400), QColor(30, 140, 160), QStringLiteral("Stand-in"));
        stand.map();
        QVERIFY(waitUntilViewable(*m_conn, stand.id()));
        // Filled only once the window is viewable, because X discards what is drawn into a window
        // that isn't.
        stand.fillAll();
        settle(*m_conn);

        beginPicking();
        click(m_desk->toolbar()->modeButton(CaptureMode::window));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->windowPicker(), 10000);
        fakeMotion(*m_conn, QPoint(620, 330));
        QTRY_COMPARE_WITH_TIMEOUT(m_desk->windowPicker()->currentWindowId(), std::optional<quint32>(stand.id()), 10000);
        CapturePanel *button = m_desk->windowPicker()->recordButtonPanel();
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        // The outline covers the window's frame.
        QVERIFY(m_desk->windowPicker()->highlight()->geometry().contains(QRect(300, 200, 640, 400)));

        // The spy is in place before the click, so the signal can't be missed. It is waited for
        // separately from isRecording(), which may turn true before the first frame has come.
        QSignalSpy started(m_coordinator.get(), &ScreenRecordingCoordinator::takeStarted);
        const std::uint64_t pickedAt = monotonicNanos();
        click(DisplayPickController::recordButton(button));
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 30000);
        // Only logged, with no limit to fail on: 250,000,000 ns would print as 250 ms.
        qInfo("pick to first frame: %.0f ms", (monotonicNanos() - pickedAt) / 1e6);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<WindowTarget>(*target));
        QCOMPARE(std::get<WindowTarget>(*target).window.id, stand.id());
        // The frame is kept from the target because a window manager's decorations can make it
        // larger than the 640 by 400 window. The corner fraction below is worked out from this
        // size.
        const QRect frame = std::get<WindowTarget>(*target).window.frameGeometry;
        QVERIFY(m_desk->hud() && m_desk->hud()->isVisible());
        QVERIFY(!m_desk->toolbar());

        QVERIFY(recordFor(1.0));
        // The label shows whole seconds and may be updated a little after the recorded time passes
        // 1.0, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->hud()->elapsedLabel()->text() != QStringLiteral("0:00"), 10000);
        click(m_desk->hud()->stopButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_imports.size(), size_t(1), 60000);
        QVERIFY(!m_coordinator->isActive());
        const TakeImport &take = m_imports.front();
        QCOMPARE(take.sourceName, QStringLiteral("Take 1"));
        QVERIFY(take.cursorTrack.has_value());
        QVERIFY(!take.cursorTrack->file.t.isEmpty());
        // The corner is 26 pixels as a share of the shorter side. For a frame of exactly 640 by
        // 400 that is 26 / 400 = 0.065.
        QCOMPARE(take.cornerFraction, std::optional<double>(26.0 / std::min(frame.width(), frame.height())));
        // Imported: the temporary movie is gone.
        QTRY_VERIFY(movies().isEmpty());
    }

    // The window manager may stack a display's dim on top when it maps it, after the toolbar
    // was raised: the toolbar must stay above it, or its buttons can't be reached.
    void toolbarStaysAboveTheDims()
    {
        beginPicking();
        // Raising each dim by hand gives the stacking a window manager might choose. If a dim
        // stayed over the toolbar, the click below would land on the dim and the window picker
        // wouldn't appear.
        const auto dims = m_desk->displayPicker()->dims();
        for (const auto &dim : dims)
            dim->raise();
        settle(*m_conn);
        click(m_desk->toolbar()->modeButton(CaptureMode::window));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->windowPicker(), 10000);
    }

    void stoppedTakeBecomesTheProjectsMedia()
    {
        // The project's own importer, on the real frame extraction.
        m_coordinator.reset();
        // The coordinator was let go first, so that it doesn't outlive the controller it may be
        // working with. A new one is then made on the new rig, and the importer has to be set
        // again on it.
        m_rig = std::make_unique<ControllerRig>(*m_document->project(), m_document.get(), FrameSets::frameCache());
        makeCoordinator();
        // Whether the movie was still there each time the importer answered.
        auto movieThereWhenDone = std::make_shared<QList<bool>>();
        // The list is shared with the callbacks, not borrowed from this function: if a check fails
        // and the test returns early, an answer that comes later still has a live list to write
        // to.
        m_coordinator->setTakeImporter([movieThereWhenDone](ProjectController &c, const TakeImport &take,
                                                            std::function<void(bool)> done) {
            // The path is copied into the callback because `take` is only a reference, which may
            // no longer be valid when the import ends.
            importTakeIntoProject(c, take, [movieThereWhenDone, path = take.moviePath, done](bool imported) {
                *movieThereWhenDone << QFileInfo::exists(path);
                // Called only after the file was looked for: once the import is reported done, the
                // movie may be removed, and the list would then say false.
                done(imported);
            });
        });

        TestWindow stand(*m_conn, QRect(260, 180, 560, 360), QColor(90, 150, 60), QStringLiteral("Stand-in"));
        stand.map();
        QVERIFY(waitUntilViewable(*m_conn, stand.id()));
        stand.fillAll();
        settle(*m_conn);
        // The point is the middle of the window: 260 + 560 / 2 = 540 and 180 + 360 / 2 = 360.
        recordWindow(stand, QPoint(540, 360));
        QVERIFY(recordFor(0.2));
        // The pointer moves across the take, each step in a later part of it.
        for (int step = 0; step < 10; ++step) {
            // Read afresh for each step, so each position is held until at least 0.02 seconds more
            // are recorded and gets a time of its own in the cursor track. The x values run from
            // 300 to 660, which stays inside the window, whose own span is 260 to 820.
            const double at = m_coordinator->recordedSeconds();
            fakeMotion(*m_conn, QPoint(300 + 40 * step, 330));
            settle(*m_conn);
            QVERIFY(recordFor(at + 0.02));
        }
        QVERIFY(recordFor(1.0));
        QCOMPARE(movies().size(), 1);

        QSignalSpy imported(m_coordinator.get(), &ScreenRecordingCoordinator::takeImported);
        click(m_desk->hud()->stopButton());
        QTRY_VERIFY_WITH_TIMEOUT(!imported.isEmpty(), 120000);
        // One entry means the importer answered exactly once, and true means the movie was still
        // on disk at that moment.
        QCOMPARE(*movieThereWhenDone, QList<bool>{true});
        QVERIFY(movies().isEmpty());

        const Project &project = *m_document->project();
        QCOMPARE(project.scenes().size(), 1);
        QList<SceneElement> media;
        for (const SceneElement &element : project.scenes().first()->elements()) {
            if (element.kind == SceneElement::Kind::media)
                media << element;
        }
        // This check also guards the lines below: with no media element the test returns here,
        // before first() is called on an empty list.
        QCOMPARE(media.size(), 1);
        QCOMPARE(media.first().name, QStringLiteral("Take 1"));
        const ScreenContent content = *media.first().content;
        // The key is tested before it is dereferenced. The frames must exist in the cache for the
        // full frame count, not merely be named by the element.
        QVERIFY(content.framesKey && ScreenFrameExtractor::framesExist(*content.framesKey, *content.frameCount));
        // At least 1.0 second was recorded; the 0.1 second of slack allows for a movie that comes
        // out a little shorter than the recorded time.
        QVERIFY(content.videoDuration() && *content.videoDuration() >= 0.9);
        QVERIFY(content.cursorSrc.has_value());
        const ProjectManifest::AssetEntry video = m_document->assetEntries().last();
        QCOMPARE(video.origin, std::optional<QString>(QStringLiteral("record")));
        QCOMPARE(video.cursorSrc, content.cursorSrc);
        // The stored movie is whole although its file is gone.
        QVERIFY(m_document->assets().value(video.filename).size() > 0);
        // A size alone could be known without the contents. Reading everything shows that the
        // bytes no longer depend on the removed file.
        QVERIFY(bool(m_document->assets().value(video.filename).readAll()));
        // The playhead rests in the middle of the first frame, clear of its edges: at 30 frames a
        // second, 0.5 / 30 is about 0.0167 seconds.
        QCOMPARE(project.globalTime(), 0.5 / project.fps());
    }

    void areaDragGivesTheCaptureRectangle()
    {
        beginPicking();
        click(m_desk->toolbar()->modeButton(CaptureMode::area));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker() && !m_desk->areaPicker()->panels().isEmpty(), 10000);
        AreaSelectionPanel *overlay = m_desk->areaPicker()->panels().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay, 10000));

        // The pointer has to be in place before the button goes down, since the point of the press
        // becomes one corner of the selection.
        fakeMotion(*m_conn, QPoint(100, 120));
        settle(*m_conn);
        fakeButton(*m_conn, 1, true);
        for (int step = 1; step <= 8; ++step) {
            // The drag goes in small moves, as a hand makes it. Eight steps of 50 give the width
            // of 400, but eight of 37 give only 296, so the last step adds 4 to reach the height
            // of 300 and ends at (500, 420).
            fakeMotion(*m_conn, QPoint(100 + 50 * step, 120 + 37 * step + (step == 8 ? 4 : 0)));
            settle(*m_conn);
        }
        fakeButton(*m_conn, 1, false);
        settle(*m_conn);
        QTRY_COMPARE_WITH_TIMEOUT(overlay->selection().selection(), std::optional<QRectF>(QRectF(100, 120, 400, 300)),
                                  10000);
        QTRY_VERIFY(overlay->recordButton()->isVisible());
        QCOMPARE(overlay->sizeLabel()->text(), QStringLiteral("400 \u00D7 300 px"));

        click(overlay->recordButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<AreaTarget>(*target));
        // The display begins at 0,0, so the overlay's own coordinates and those of the target are
        // the same numbers.
        QCOMPARE(std::get<AreaTarget>(*target).sourceRect, QRectF(100, 120, 400, 300));
        // The frame stays, letting the mouse through.
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->isRecordingState());

        // Frames of the area arrive; how the take ends is the other tests' matter.
        QVERIFY(recordFor(0.5));
        // The take is left running here. cleanup() closes the project, and the next init() removes
        // any movie that remains.
        QCOMPARE(movies().size(), 1);
    }

    void toolbarStaysInFrontOfTheAreaOverlay()
    {
        beginPicking();
        click(m_desk->toolbar()->modeButton(CaptureMode::area));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker() && !m_desk->areaPicker()->panels().isEmpty(), 10000);
        AreaSelectionPanel *overlay = m_desk->areaPicker()->panels().first();
        QVERIFY(QTest::qWaitForWindowExposed(overlay, 10000));
        // The full-screen overlay has the keyboard, so that Escape cancels...
        QTRY_VERIFY_WITH_TIMEOUT(overlay->isActiveWindow(), 10000);
        // ...and the toolbar over it still takes the user's clicks.
        click(m_desk->toolbar()->modeButton(CaptureMode::display));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker(), 10000);
        // Choosing another mode replaces the picker: the area overlay must be gone, and switching
        // alone must not start a take.
        QVERIFY(!m_desk->areaPicker());
        QVERIFY(!m_coordinator->isRecording());
    }

    void areaOverlayPaintsTheScreenWithoutTheFirstPicker()
    {
        if (CapturePanel::isCompositing())
            QSKIP("with a compositor the overlay shows the screen itself");
        const QColor backdropColour(40, 170, 90);
        // The window spans 200 to 1700 across and 150 to 950 down, so both points sampled below,
        // the middle of the display and (400, 400), lie well inside it.
        TestWindow backdrop(*m_conn, QRect(200, 150, 1500, 800), backdropColour, QStringLiteral("Backdrop"));
        backdrop.map();
        QVERIFY(waitUntilViewable(*m_conn, backdrop.id()));
        backdrop.fillAll();
        settle(*m_conn);

        // The display picker comes first: a dim over the screen and a button in its middle.
        beginPicking();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && !m_desk->displayPicker()->buttons().isEmpty(), 10000);
        CapturePanel *button = m_desk->displayPicker()->buttons().first();
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        QVERIFY(QTest::qWaitForWindowExposed(m_desk->displayPicker()->dims().first(), 10000));
        // Noted now, because the button is gone once the area mode is chosen.
        const QPoint onButton = button->geometry().center();
        // The picker is on screen over the window where the overlay will look.
        const auto onScreen = [](QPoint at) {
            return QColor(QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0));
        };
        // Both points must show the picker first. Otherwise the comparison at the end could pass
        // merely because the picker had never been drawn there.
        QVERIFY(QTest::qWaitFor([&] {
            return onScreen(onButton).name() != backdropColour.name() && onScreen(QPoint(400, 400)).name() != backdropColour.name();
        }, 10000));

        click(m_desk->toolbar()->modeButton(CaptureMode::area));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker() && !m_desk->areaPicker()->panels().isEmpty(), 10000);
        const QImage under = m_desk->areaPicker()->panels().first()->underPicture();
        // The picture has the size of the display and the display starts at 0,0, so screen points
        // can be used directly as pixel positions in it.
        QCOMPARE(under.size(), QSize(1920, 1080));
        // Where the button was and where only the dim was, the overlay has the window itself.
        for (const QPoint at : {onButton, QPoint(400, 400)})
            QCOMPARE(QColor(under.pixel(at)).name(), backdropColour.name());
    }

    void phoneTakeOfTheMirroringWindow()
    {
        // A stand-in for the mirroring program, found on PATH and started by the picker: a
        // script named as the real one, which notes its process id beside itself.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString program = bin.filePath(QStringLiteral("uxplay"));
        {
            // The block closes the file, so the whole script is written out before it is made
            // executable and started.
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nwhile :; do sleep 1; done\n");
        }
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Put in front, so this script is found before a program of the same name installed on the
        // machine. It has to happen before the toolbar opens, because the phone mode is offered
        // only if the program is found.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        // Runs on every way out, a failed check included, because the script loops until it is
        // killed. It is declared after `bin` and so runs before the directory is removed, while
        // the process id can still be read.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", path);
            QFile pidFile(bin.filePath(QStringLiteral("pid")));
            if (pidFile.open(QIODevice::ReadOnly)) {
                // An empty or unreadable number converts to 0, and kill() with 0 would signal the
                // test's own process group, so only positive ids are used.
                if (const qint64 pid = pidFile.readAll().trimmed().toLongLong(); pid > 0)
                    ::kill(pid_t(pid), SIGTERM);
            }
        });
        QStringList kinds;
        m_coordinator->setEventSink([&kinds](const QString &name, const QMap<QString, QString> &fields) {
            if (name == QLatin1String("capture_completed"))
                kinds << fields.value(QStringLiteral("kind"));
        });
        // The mirrored phone: a portrait window titled as the program's.
        TestWindow phone(*m_conn, QRect(760, 80, 400, 860), QColor(200, 120, 40), QStringLiteral("UxPlay"));
        phone.map();
        QVERIFY(waitUntilViewable(*m_conn, phone.id()));
        phone.fillAll();
        settle(*m_conn);

        beginPicking();
        QToolButton *mode = m_desk->toolbar()->modeButton(CaptureMode::iphone);
        QVERIFY2(mode && mode->isVisible(), "the phone mode is offered once the program is installed");
        click(mode);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->mirroringPicker() && m_desk->mirroringPicker()->panel(), 10000);
        MirroringPickController *picker = m_desk->mirroringPicker();
        // The picker started the program and found its window.
        QTRY_VERIFY_WITH_TIMEOUT(picker->model().isAppRunning(), 20000);
        // The script opens no window of its own, so the candidate can only be the window made
        // above, which bears the expected title.
        QTRY_VERIFY_WITH_TIMEOUT(picker->candidate() && picker->candidate()->id == phone.id(), 20000);
        QVERIFY(picker->startButton()->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(picker->panel(), 10000));
        click(picker->startButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<WindowTarget>(*target));
        QCOMPARE(std::get<WindowTarget>(*target).window.id, phone.id());
        QVERIFY(!m_desk->mirroringPicker());

        QVERIFY(recordFor(0.5));
        click(m_desk->hud()->stopButton());
        QTRY_COMPARE_WITH_TIMEOUT(m_imports.size(), size_t(1), 60000);
        // A phone take: its screen corners are the phone's, not a window's.
        QCOMPARE(kinds, QStringList{QStringLiteral("iphone")});
        QVERIFY(m_imports.front().cornerFraction.has_value());
        // 26 / 400 = 0.065 is what the rule for ordinary windows would give for a width of 400, so
        // this value would mean the phone was treated as a window.
        QVERIFY(*m_imports.front().cornerFraction != 26.0 / 400);
    }

    void toolbarTakesTheKeyboard_data()
    {
        QTest::addColumn<int>("mode"); // a CaptureMode; -1 for Cancel
        QTest::addColumn<int>("key");
        QTest::newRow("Cancel by Space") << -1 << int(Qt::Key_Space);
        QTest::newRow("Display by Return") << int(CaptureMode::display) << int(Qt::Key_Return);
        QTest::newRow("Window by Space") << int(CaptureMode::window) << int(Qt::Key_Space);
        QTest::newRow("Area by Return") << int(CaptureMode::area) << int(Qt::Key_Return);
    }
    // From the display picker's button, which has the keyboard, Tab goes through every control
    // of the toolbar and back to the button, each drawn otherwise while it has the focus and the
    // button in sight meanwhile; Space or Return presses the focused control.
    void toolbarTakesTheKeyboard()
    {
        QFETCH(int, mode);
        QFETCH(int, key);
        beginPicking();
        CaptureToolbarPanel *toolbar = m_desk->toolbar();
        // Becomes null when the panel is destroyed, which is how the Display row can tell that the
        // old picker has gone.
        QPointer<CapturePanel> pickerPanel = m_desk->displayPicker()->buttons().first();
        QPushButton *record = DisplayPickController::recordButton(pickerPanel);
        // The chain below starts from this button, so the first Tab must wait until the button
        // really has the focus.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(record), 10000);

        QList<QWidget *> chain{toolbar->cancelButton()};
        // modeButton() gives null for a mode that isn't offered, so the chain has the phone mode
        // only where its program is installed.
        for (const CaptureMode m : {CaptureMode::display, CaptureMode::window, CaptureMode::area, CaptureMode::iphone}) {
            if (QToolButton *button = toolbar->modeButton(m))
                chain << button;
        }
        chain << record;
        QHash<QWidget *, QImage> focusedLook;
        // Grabbed while the button still has the focus, to be compared with its look after Tab has
        // moved on.
        focusedLook.insert(record, record->grab().toImage());
        // The button stays in sight over its dim while the toolbar has the keyboard.
        const auto recordAboveItsDim = [&] {
            settle(*m_conn);
            const std::vector<xcb_window_t> order = x11::rootChildren(*m_conn);
            const auto level = [&](QWidget *panel) {
                // A window manager may put a panel inside a frame of its own, so the panel's
                // outermost ancestor is looked up among the children of the root window. X lists
                // those from bottom to top: a higher index means closer to the user.
                return std::find(order.begin(), order.end(), x11::topLevelAncestor(*m_conn, xcb_window_t(panel->winId())))
                    - order.begin();
            };
            return level(pickerPanel) > level(m_desk->displayPicker()->dims().first());
        };
        for (QWidget *control : std::as_const(chain)) {
            // The record button is last in the chain, so at this point the focus is on the
            // toolbar's last mode button, just when the picker's button might sink beneath its
            // dim.
            if (control == record)
                QTRY_VERIFY_WITH_TIMEOUT(recordAboveItsDim(), 5000);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), control, 10000);
            if (!focusedLook.contains(control))
                focusedLook.insert(control, control->grab().toImage());
        }
        // The round has ended on the record button, so every toolbar control is now without the
        // focus and must look different from the picture taken while it had it.
        for (QWidget *control : std::as_const(chain)) {
            if (control != record) {
                QVERIFY2(control->grab().toImage() != focusedLook.value(control),
                         qPrintable(control->toolTip() + QStringLiteral(" shows no focus")));
            }
        }
        // One more Tab closes the circle and takes the focus from the record button, which is the
        // only time its unfocused look can be checked.
        QTest::keyClick(record, Qt::Key_Tab);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(toolbar->cancelButton()), 10000);
        QVERIFY2(record->grab().toImage() != focusedLook.value(record), "Record This Display shows no focus");

        // Tab to the control, then the key presses it.
        QWidget *control = mode < 0 ? static_cast<QWidget *>(toolbar->cancelButton())
                                    : toolbar->modeButton(CaptureMode(mode));
        // The focus is on Cancel here: the Cancel row needs no Tab, and Area needs three, past
        // Display and Window. Waiting for each move matters, since a second Tab sent too soon
        // would go to the old control.
        while (QApplication::focusWidget() != control) {
            QWidget *was = QApplication::focusWidget();
            QTest::keyClick(was, Qt::Key_Tab);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() != was, 10000);
        }
        QTest::keyClick(control, Qt::Key(key));
        if (mode < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!m_coordinator->isActive(), 10000);
            QVERIFY(!m_desk->toolbar());
        } else if (CaptureMode(mode) == CaptureMode::display) {
            // The picker the toolbar opened with makes way for a fresh one.
            QTRY_VERIFY_WITH_TIMEOUT(!pickerPanel, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && !m_desk->displayPicker()->buttons().isEmpty(), 10000);
        } else if (CaptureMode(mode) == CaptureMode::window) {
            QTRY_VERIFY_WITH_TIMEOUT(m_desk->windowPicker(), 10000);
            QVERIFY(!m_desk->displayPicker());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker(), 10000);
            QVERIFY(!m_desk->displayPicker());
        }
        QVERIFY(!m_coordinator->isRecording());
    }

    void displayPickStartsADisplayTake()
    {
        beginPicking();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && !m_desk->displayPicker()->buttons().isEmpty(), 10000);
        CapturePanel *button = m_desk->displayPicker()->buttons().first();
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        QVERIFY(m_desk->displayPicker()->dims().first()->isVisible());
        click(DisplayPickController::recordButton(button));
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        const auto target = m_coordinator->lastTarget();
        QVERIFY(target && std::holds_alternative<DisplayTarget>(*target));
        QCOMPARE(std::get<DisplayTarget>(*target).display.geometry, QRect(0, 0, 1920, 1080));
        // The picker must be gone once the take runs, or its dim and button would be part of the
        // recorded display.
        QVERIFY(!m_desk->displayPicker());
        QVERIFY(recordFor(0.3));
    }

    void displayTakeStartsWithoutOurWindows()
    {
        const QColor backdropColour(40, 120, 200);
        const auto backdrop = ownBackdrop(backdropColour, std::make_unique<SlowBackdrop>());
        QVERIFY(QTest::qWaitForWindowExposed(backdrop.get(), 10000));
        QImage first;
        QString decodeError;
        m_coordinator->setTakeImporter([&](ProjectController &, const TakeImport &take, std::function<void(bool)> done) {
            // Decoded inside the importer, while the movie still exists; after done(true) it may
            // be removed. value(0) gives a null image if no picture came out, so a failed decode
            // doesn't read past the list.
            const DecodedMovie movie = decodeMovie(take.moviePath, {0});
            first = movie.pictures.value(0);
            decodeError = movie.error;
            done(true);
        });

        beginPicking();
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->displayPicker() && !m_desk->displayPicker()->buttons().isEmpty(), 10000);
        CapturePanel *button = m_desk->displayPicker()->buttons().first();
        QVERIFY(QTest::qWaitForWindowExposed(button, 10000));
        QVERIFY(QTest::qWaitForWindowExposed(m_desk->displayPicker()->dims().first(), 10000));
        // Both places are noted while the panels are up, for they are gone by the time the frame
        // is examined.
        const QRect buttonRect = button->frameGeometry();
        const QRect toolbarRect = m_desk->toolbar()->frameGeometry();
        // The dim is on screen over the backdrop.
        QVERIFY(QTest::qWaitFor([&] { return onScreen(QPoint(400, 400)).name() != backdropColour.name(); }, 10000));

        click(DisplayPickController::recordButton(button));
        QTRY_VERIFY_WITH_TIMEOUT(m_coordinator->isRecording(), 10000);
        QVERIFY(recordFor(0.3));
        m_desk->hud()->stopButton()->click();
        // Either outcome ends the wait, so a decoding failure is reported with its own message
        // rather than as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!first.isNull() || !decodeError.isEmpty(), 60000);
        QVERIFY2(decodeError.isEmpty(), qPrintable(decodeError));
        QCOMPARE(first.size(), QSize(1920, 1080));

        // The first frame is the backdrop alone: no dim, no record button, no toolbar.
        constexpr int kTolerance = 12;
        // The small areas come first, so a failure tells which panel was left in the picture; the
        // last check then covers the whole frame. The tolerance allows for small colour shifts
        // from encoding.
        QCOMPARE(pixelsOtherThan(first, buttonRect, backdropColour, kTolerance), 0);
        QCOMPARE(pixelsOtherThan(first, toolbarRect, backdropColour, kTolerance), 0);
        QCOMPARE(pixelsOtherThan(first, QRect(300, 300, 200, 200), backdropColour, kTolerance), 0);
        QCOMPARE(pixelsOtherThan(first, first.rect(), backdropColour, kTolerance), 0);
    }

    void pickerPictureLeavesOutTheMenuItWasStartedFrom_data()
    {
        QTest::addColumn<bool>("exposeLate");
        QTest::newRow("the window under the menu is told at once") << false;
        // On a loaded machine the server's word that the menu uncovered the window may come
        // after the capture began.
        QTest::newRow("the window under the menu is told late") << true;
    }

    void pickerPictureLeavesOutTheMenuItWasStartedFrom()
    {
        QFETCH(bool, exposeLate);
        if (CapturePanel::isCompositing())
            QSKIP("with a compositor the overlays show the screen itself");
        const QColor backdropColour(200, 90, 60);
        const auto backdrop = ownBackdrop(backdropColour);
        QVERIFY(QTest::qWaitForWindowExposed(backdrop.get(), 10000));
        QVERIFY(QTest::qWaitFor([&] { return onScreen(QPoint(300, 200)).name() == backdropColour.name(); }, 10000));
        ExposeHold hold;
        // Installed only after the backdrop has been shown and drawn, so just the exposures caused
        // by the menu closing, and later ones, are held back.
        if (exposeLate)
            backdrop->windowHandle()->installEventFilter(&hold);

        // As from the File menu: the capture begins when the menu item is chosen.
        QMenu menu;
        QAction *item = menu.addAction(QStringLiteral("New Screen Recording"));
        connect(item, &QAction::triggered, this, [this] { m_coordinator->begin(*m_rig->controller); });
        // popup() returns at once, where exec() would block here and leave no chance to wait for
        // the menu and click it.
        menu.popup(QPoint(300, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&menu, 10000));
        const QRect menuRect = menu.geometry();
        // The menu must really be seen over the backdrop first, or a picture without it would
        // prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return onScreen(menuRect.center()).name() != backdropColour.name(); }, 10000));
        click(&menu);
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->toolbar() && m_desk->toolbar()->isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(m_desk->toolbar(), 10000));

        // The overlays paint the screen as it was under the menu.
        click(m_desk->toolbar()->modeButton(CaptureMode::area));
        QTRY_VERIFY_WITH_TIMEOUT(m_desk->areaPicker() && !m_desk->areaPicker()->panels().isEmpty(), 10000);
        const QImage under = m_desk->areaPicker()->panels().first()->underPicture();
        QCOMPARE(under.size(), QSize(1920, 1080));
        // No tolerance here: the picture is taken straight from the screen and never encoded, so a
        // single differing pixel is a trace of the menu.
        QCOMPARE(pixelsOtherThan(under, menuRect, backdropColour, 0), 0);
    }

    void discardRemovesTheTake()
    {
        TestWindow stand(*m_conn, QRect(200, 150, 480, 320), QColor(160, 60, 40), QStringLiteral("Stand-in"));
        stand.map();
        QVERIFY(waitUntilViewable(*m_conn, stand.id()));
        stand.fillAll();
        settle(*m_conn);
        recordWindow(stand, QPoint(440, 310));
        QVERIFY(recordFor(0.5));
        // Shows that a movie was being written, so the empty folder further down is the work of
        // the discard.
        QCOMPARE(movies().size(), 1);
        click(m_desk->hud()->discardButton());
        QTRY_VERIFY_WITH_TIMEOUT(!m_coordinator->isActive(), 30000);
        QTRY_VERIFY(movies().isEmpty());
        QVERIFY(m_imports.empty());
    }

    void quitWhileRecordingKeepsTheTake()
    {
        TestWindow stand(*m_conn, QRect(200, 150, 480, 320), QColor(40, 60, 160), QStringLiteral("Stand-in"));
        stand.map();
        QVERIFY(waitUntilViewable(*m_conn, stand.id()));
        stand.fillAll();
        settle(*m_conn);
        recordWindow(stand, QPoint(440, 310));
        // Kept before the take ends, to compare with the size of the finished movie.
        const QRect frame = std::get<WindowTarget>(*m_coordinator->lastTarget()).window.frameGeometry;
        // The pointer moves once frames arrive, so that the take has a cursor track.
        QVERIFY(recordFor(0.2));
        for (int step = 0; step < 10; ++step) {
            const double at = m_coordinator->recordedSeconds();
            fakeMotion(*m_conn, QPoint(250 + 30 * step, 300));
            settle(*m_conn);
            QVERIFY(recordFor(at + 0.02));
        }
        QVERIFY(recordFor(0.5));

        // The user answers the question with "Stop Recording and Quit".
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 10000);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QCOMPARE(box->text(), QStringLiteral("A screen recording is in progress"));
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QStringLiteral("Stop Recording and Quit"))
                    b->click();
            }
        });
        bool mayQuit = false;
        // Tells the fixture that the coming message box is part of the test, so cleanup() doesn't
        // find it among the unexpected alerts.
        m_expectsAlert = true;
        // The reply only puts the quit off. The callback gives leave later, and by then the movie
        // and its cursor file must be complete on disk.
        QCOMPARE(m_coordinator->confirmQuitWhileRecording([&] { mayQuit = true; }),
                 ScreenRecordingCoordinator::QuitReply::terminateLater);
        QTRY_VERIFY_WITH_TIMEOUT(mayQuit, 60000);
        QCOMPARE(movies().size(), 1);
        const QString movie =
            QDir(m_cache.filePath(QStringLiteral("com.plinkwave.kinora/Recordings"))).filePath(movies().first());
        QCOMPARE(m_revealed, QStringList{movie});
        const QFileInfo info(movie);
        // completeBaseName() drops only the last suffix. The time in the name has dots of its own,
        // as in "14.07.09.mov", and baseName() would cut it off after "14".
        QVERIFY(QFileInfo::exists(info.absolutePath() + "/" + info.completeBaseName() + ".cursor.json"));
        // Clearing the lowest bit rounds an odd side down to an even one: 481 becomes 480, and 480
        // stays as it is.
        QCOMPARE(movieSize(movie), QSize(frame.width() & ~1, frame.height() & ~1));
        // On quitting, the take stays behind as a file and is shown to the user; it must not go
        // into the project as well.
        QVERIFY(m_imports.empty());
        QVERIFY(!m_coordinator->isActive());
    }
};

KINORA_TEST_MAIN(TestRecordingFlow)
#include "tst_recording_flow.moc"
