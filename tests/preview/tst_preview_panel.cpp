// The preview panel on a stand-in page: fitting, its states, reload, clicks beside the
// preview, Ctrl+wheel and pinch zoom, exports switching the zoom off, and the states' symbols.
#include "FakeEnginePorts.h"
#include "WidgetEnginePort.h"

#include "model/Project.h"
#include "preview/PageCallLayer.h"
#include "preview/PinchZoomState.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "platform/ui/Symbols.h"

#include <QApplication>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"
#include <QWheelEvent>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

class PreviewPanelTest : public QObject
{
    Q_OBJECT
private:
    // Borrowed pointers: the engine owns the port and the clock, so both are valid from init until
    // cleanup resets the engine, and dangle until the next init sets them again.
    WidgetPort *m_port = nullptr;
    FakeClock *m_clock = nullptr;
    std::unique_ptr<PreviewEngine> m_engine;
    std::unique_ptr<Project> m_project;

    // The port records scripts in the form the call layer gives them, so a plain script has to be
    // wrapped in the same way before it can be looked up in the list.
    bool pageRan(const QString &script) const { return m_port->ran.contains(PageCallLayer::wrapScript(script)); }
    // With nothing run yet the index is -1, for which QList::value answers an empty string where
    // at() or last() would assert.
    QString lastScript() const { return m_port->ran.value(m_port->ran.size() - 1); }

    // Answers whether the zoom took the wheel (the page never saw it).
    bool sendWheel(StandInView *target, int notches, Qt::KeyboardModifiers modifiers)
    {
        // Tests that check the zoom's fixed point or the drag's start rely on this position: (100,
        // 50) in the view's own pixels, which the panel turns into page pixels by dividing by the
        // fit's scale.
        const QPointF local(100, 50);
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        // The view counts the wheel events that reach it, so an unchanged count means the event
        // was consumed on the way. sendEvent delivers before it returns, so the count can be
        // compared at once.
        const int before = target->wheels;
        QApplication::sendEvent(target, &wheel);
        return target->wheels == before;
    }

    // Sends one step of a two-finger trackpad gesture straight to the widget. The value is the
    // change in magnification for a zoom step; the begin and end steps carry 0. Callers send the
    // steps in the order a trackpad does: begin, zoom, end.
    void sendGesture(QWidget *target, Qt::NativeGestureType type, double value)
    {
        const QPointF local(200, 100);
        QNativeGestureEvent gesture(type, QPointingDevice::primaryPointingDevice(), 2, local, local,
                                    target->mapToGlobal(local), value, QPointF());
        QApplication::sendEvent(target, &gesture);
    }

private slots:
    void init()
    {
        // The raw pointers are taken before the moves below, since port and clock are null once
        // the engine has taken them over.
        auto port = std::make_unique<WidgetPort>();
        m_port = port.get();
        auto clock = std::make_unique<FakeClock>();
        m_clock = clock.get();
        m_engine = std::make_unique<PreviewEngine>(std::move(port), std::move(clock));
        m_engine->setPrinter([](const QString &) {});
        m_project = std::make_unique<Project>();
        // One scene keeps the panel out of its no-scenes state, in which the view is hidden and
        // most checks here could not hold.
        m_project->addScene(QStringLiteral("Scene 1"), 3.0);
    }
    void cleanup()
    {
        m_engine.reset();
        m_project.reset();
    }

    // The padding of 16 is taken off both sides, so a 1000 x 700 panel leaves 968 x 668. For 1920
    // x 1080 the ratios are 968/1920 = 0.504 and 668/1080 = 0.619, and the smaller one wins, so
    // the width decides. For 1080 x 1920 they are 0.896 and 668/1920 = 0.348, so the height does.
    void fit_data()
    {
        QTest::addColumn<QSizeF>("panel");
        QTest::addColumn<QSize>("project");
        QTest::addColumn<double>("scale");
        QTest::newRow("landscape in a wide panel") << QSizeF(1000, 700) << QSize(1920, 1080) << 968.0 / 1920;
        QTest::newRow("portrait limited by height") << QSizeF(1000, 700) << QSize(1080, 1920) << 668.0 / 1920;
        // 20 less twice 16 is negative; the space left is then taken as one pixel, which keeps the
        // scale above zero. Code that divides by the scale, as the conversion to page pixels does,
        // depends on that.
        QTest::newRow("panel smaller than its padding") << QSizeF(20, 20) << QSize(1920, 1080) << 1.0 / 1920;
    }
    void fit()
    {
        QFETCH(QSizeF, panel);
        QFETCH(QSize, project);
        QFETCH(double, scale);
        // The rectangle is compared through its size and centre: the fitted preview sits in the
        // middle of the whole panel, not of the padded area's corner, and it keeps fractional
        // pixels here. Rounding comes later, when the view's geometry is set.
        const PreviewFit fit = fitPreview(panel, 16, project);
        QCOMPARE(fit.scale, scale);
        QCOMPARE(fit.rect.width(), project.width() * scale);
        QCOMPARE(fit.rect.height(), project.height() * scale);
        QCOMPARE(fit.rect.center(), QPointF(panel.width() / 2, panel.height() / 2));
    }

    void showsThePreviewFittedOrNoScenes()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        // The view belongs to the port and exists before the panel; the panel takes it as a child
        // for as long as it lives.
        StandInView *view = m_port->view.get();
        QCOMPARE(view->parentWidget(), &panel);
        QVERIFY(!panel.showsNoScenes());
        QVERIFY(view->isVisible());
        // The height is 1080 * 968 / 1920 = 544.5, so the preview spans 77.75 to 622.25 from the
        // top. Rounding outwards gives 77 to 623, a height of 546, so that no partly covered row
        // is cut off.
        QCOMPARE(view->geometry(), QRect(16, 77, 968, 546)); // 968 x 544.5 centred, rounded outwards

        // The panel follows the project by itself: no resize or explicit refresh comes between the
        // new size and the check. The portrait page is limited by height, 700 - 32 = 668.
        m_project->setWidth(1080);
        m_project->setHeight(1920);
        QCOMPARE(view->geometry().height(), 668);

        m_project->setScenes({});
        QVERIFY(panel.showsNoScenes());
        QVERIFY(!view->isVisible());
    }

    void aPanelOnAnEngineWithItsViewTakesNoStandIn()
    {
        QVERIFY(m_engine->hasView());
        // Two rounds, because the second panel has to take over a view that the first one gave
        // back when it was destroyed. Each round ends with a scene in the project again, so the
        // next starts from a visible preview.
        for (int round = 0; round < 2; ++round) {
            PreviewPanel panel(*m_engine, *m_project);
            QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("previewPlaceholder")), nullptr);
            const QList<QWidget *> children = panel.findChildren<QWidget *>();
            // The class is compared by name, so the test needs neither the header nor the library
            // of Qt Quick's widget.
            QVERIFY(std::none_of(children.begin(), children.end(),
                                 [](const QWidget *child) { return child->inherits("QQuickWidget"); }));
            QCOMPARE(m_port->view->parentWidget(), &panel);
            panel.resize(1000, 700);
            panel.show();
            QVERIFY(m_port->view->isVisible());
            QCOMPARE(m_port->view->geometry(), QRect(16, 77, 968, 546));
            m_project->setScenes({});
            QVERIFY(!m_port->view->isVisible());
            m_project->addScene(QStringLiteral("Scene 1"), 3.0);
            QVERIFY(m_port->view->isVisible());
        }
    }

    void aStoppedPreviewOffersReload()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(800, 600);
        panel.show();
        QVERIFY(!panel.showsStoppedPreview());
        // Four losses in a row use up the automatic recovery, after which the engine waits for the
        // user. The loop doesn't check at which of them that happens.
        for (int i = 0; i < 4; ++i)
            m_engine->handleEngineFatal(QStringLiteral("device lost"));
        QVERIFY(m_engine->needsManualReload());
        QVERIFY(panel.showsStoppedPreview());

        QPushButton *reload = nullptr;
        // The button has no object name to search for, so it is found by its text; a changed label
        // has to be changed here and in the other test that looks it up.
        for (QPushButton *button : panel.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Reload Preview"))
                reload = button;
        }
        QVERIFY(reload);
        QSignalSpy reloadRequested(&panel, &PreviewPanel::reloadRequested);
        reload->click();
        // The click does two things: it asks the window for a reload through the signal, and it
        // clears the engine's stopped state and its reload count, so automatic recovery starts
        // again from zero.
        QCOMPARE(reloadRequested.count(), 1);
        QVERIFY(!m_engine->needsManualReload());
        QCOMPARE(m_engine->terminationReloadCount(), 0);
        QVERIFY(!panel.showsStoppedPreview());
    }

    void aStoppedPreviewSaysWhy()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(800, 600);
        panel.show();
        // One label serves every cause of a stop, so the text has to be replaced each time the
        // state is entered. The test goes through two causes with the same panel to see that the
        // first one's words don't stay.
        auto *detail = panel.findChild<QLabel *>(QStringLiteral("stoppedPreviewDetail"));
        QVERIFY(detail);

        m_engine->handleWebGL2Refused(QStringLiteral("WebGL2 blocklisted"));
        QVERIFY(panel.showsStoppedPreview());
        QVERIFY(detail->isVisible());
        QVERIFY2(detail->text().startsWith(QLatin1String("WebGL 2 is not available on this system")), qPrintable(detail->text()));
        // The reason given by the caller closes the text after the general sentence, so a user can
        // report it word for word.
        QVERIFY(detail->text().endsWith(QLatin1String("WebGL2 blocklisted")));
        QVERIFY(!detail->text().contains(QLatin1String("GPU process")));

        // Leaves the stopped state before the next cause is tried; otherwise the words checked
        // below might still belong to the refusal.
        m_engine->resetAutoReload();
        QVERIFY(!panel.showsStoppedPreview());
        // A lost GPU is told as such.
        for (int i = 0; i < 4; ++i)
            m_engine->handleEngineFatal(QStringLiteral("device lost"));
        QVERIFY(panel.showsStoppedPreview());
        QCOMPARE(detail->text(), QStringLiteral("The GPU process was lost and automatic recovery didn't take."));
    }

    // A load that fails (its navigation outlived its bound, or failed) shows the preview stopped, in
    // words, with Reload Preview, never a blank preview that looks like one still loading. The
    // state goes once the page is ready after all, or a load starts (as Reload Preview's does).
    void aFailedLoadShowsTheStoppedPreview_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("readyLater"); // else Reload Preview is chosen
        const QString bound = QStringLiteral("The preview's page is not ready: it did not load within 60 s. "
                                             "The project shows here as soon as it is.");
        QTest::newRow("its bound, then its page is ready") << "bound" << bound << true;
        QTest::newRow("its bound, then Reload Preview") << "bound" << bound << false;
        QTest::newRow("a navigation error, then Reload Preview")
            << "error" << QStringLiteral("The preview's page could not be loaded: navigation failed: net::ERR_FILE_NOT_FOUND.")
            << false;
    }
    void aFailedLoadShowsTheStoppedPreview()
    {
        QFETCH(QString, cause);
        QFETCH(QString, words);
        QFETCH(bool, readyLater);
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(800, 600);
        panel.show();
        auto *detail = panel.findChild<QLabel *>(QStringLiteral("stoppedPreviewDetail"));
        QVERIFY(detail);
        QPushButton *reload = nullptr;
        for (QPushButton *button : panel.findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Reload Preview"))
                reload = button;
        }
        QVERIFY(reload);

        m_engine->loadPage(QStringLiteral("<p>one</p>"), {});
        QVERIFY(panel.showsLoading());
        // The bound is 60000 ms on the fake clock. At 59999 the panel must still be loading, and
        // the single millisecond below brings it to the bound, so the test pins the limit from
        // both sides without waiting in real time.
        m_clock->advance(59999ms);
        QCoreApplication::processEvents();
        QVERIFY(panel.showsLoading());
        QVERIFY(!panel.showsStoppedPreview());
        if (cause == QLatin1String("bound")) {
            m_clock->advance(1ms);
        } else {
            // The failure names the load it belongs to; the latest number is used, so the engine
            // takes it as news of the current load.
            m_port->listener->navigationFailed(m_port->lastLoad(), QStringLiteral("net::ERR_FILE_NOT_FOUND"));
            QCoreApplication::processEvents();
        }
        // Stopped and loading exclude each other: a failed load has to end the one as it enters
        // the other, or the panel would still look busy.
        QVERIFY(panel.showsStoppedPreview());
        QVERIFY(!panel.showsLoading());
        QVERIFY(detail->isVisible());
        QCOMPARE(detail->text(), words);
        QVERIFY(reload->isVisible());
        QVERIFY(reload->isEnabled());
        // The button has to be reachable with the Tab key, not just with the mouse.
        QVERIFY(reload->focusPolicy() & Qt::TabFocus);

        if (readyLater) {
            // From here on the page answers that the project is ready. The engine goes on asking
            // after the bound has passed, so 250 ms more on the clock are enough for it to notice
            // and to take the stopped state away without a reload.
            m_port->answer = [](const QString &script) {
                return QVariant(script.contains(QLatin1String("__projectReady")));
            };
            m_clock->advance(250ms);
            QVERIFY(m_engine->isProjectLoaded());
            QVERIFY(!panel.showsStoppedPreview());
            return;
        }
        QSignalSpy reloadRequested(&panel, &PreviewPanel::reloadRequested);
        reload->click();
        QCOMPARE(reloadRequested.count(), 1);
        // The window answers with a load of the project (its preview's refresh).
        const quint64 before = m_port->lastLoad();
        m_engine->loadPage(QStringLiteral("<p>two</p>"), {});
        // The number goes up by exactly one, so one call starts one navigation, and the new load
        // alone moves the panel from stopped back to loading.
        QCOMPARE(m_port->lastLoad(), before + 1);
        QVERIFY(!panel.showsStoppedPreview());
        QVERIFY(panel.showsLoading());
    }

    // Without OpenGL the preview stays stopped and says why; no reload is offered (none would
    // help), and no reset or load takes the state away.
    void aDisplayWithoutOpenGLStopsThePreview()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(800, 600);
        panel.show();
        QSignalSpy changes(m_engine.get(), &PreviewEngine::lacksOpenGLChanged);
        m_engine->loadProject(m_project->scenes(), 1920, 1080, false, [](const LoadResult &) {});
        QVERIFY(panel.showsLoading());

        m_engine->handleOpenGLMissing();
        // Reported twice on purpose: the state is entered once and the signal is sent once, so
        // listeners needn't guard against repeats.
        m_engine->handleOpenGLMissing();
        QCOMPARE(changes.count(), 1);
        QVERIFY(m_engine->lacksOpenGL());
        QVERIFY(panel.showsStoppedPreview());
        QVERIFY(!panel.showsLoading());
        auto *detail = panel.findChild<QLabel *>(QStringLiteral("stoppedPreviewDetail"));
        QVERIFY(detail && detail->isVisible());
        QCOMPARE(detail->text(), QStringLiteral("This display offers no OpenGL, and the preview and export need it."));
        // isHidden asks whether the button itself was hidden, whatever its parents do; a check
        // with isVisible could pass merely because some parent is not shown.
        for (QPushButton *button : panel.findChildren<QPushButton *>())
            QVERIFY2(button->isHidden(), qPrintable(button->text()));

        // Both calls clear the other stopped states. This one has to outlast them, since a new
        // load can't bring OpenGL to the display.
        m_engine->resetAutoReload();
        m_engine->loadProject(m_project->scenes(), 1920, 1080, false, [](const LoadResult &) {});
        QVERIFY(panel.showsStoppedPreview());
        QCOMPARE(detail->text(), QStringLiteral("This display offers no OpenGL, and the preview and export need it."));
    }

    // The states' symbols are the application's own drawings in the secondary colour, tinted
    // again when the palette changes.
    void statesShowTheirSymbols_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("size");
        QTest::newRow("no scenes") << QStringLiteral("noScenesSymbol") << QStringLiteral("film") << 40;
        QTest::newRow("stopped preview") << QStringLiteral("stoppedPreviewSymbol")
                                         << QStringLiteral("exclamationmark.triangle") << 28;
    }
    void statesShowTheirSymbols()
    {
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(int, size);
        PreviewPanel panel(*m_engine, *m_project);
        auto *shown = panel.findChild<QLabel *>(label);
        QVERIFY(shown);
        // Draws the expected picture through the same symbol function at the label's size, so the
        // images can be compared pixel by pixel in whatever style or theme the test runs.
        const auto drawn = [&](const QColor &color) {
            return ui::symbolIcon(symbol, color).pixmap(size, size).toImage();
        };
        const QColor secondary = panel.palette().color(QPalette::PlaceholderText);
        QVERIFY(!drawn(secondary).isNull());
        QCOMPARE(shown->pixmap().toImage(), drawn(secondary));

        QPalette changed = panel.palette();
        // The second colour must differ from the first, or a label that was never tinted again
        // would pass; blue steps in when the theme's own colour is red.
        const QColor other = secondary == QColor(Qt::red) ? QColor(Qt::blue) : QColor(Qt::red);
        changed.setColor(QPalette::PlaceholderText, other);
        panel.setPalette(changed);
        QCOMPARE(shown->pixmap().toImage(), drawn(other));
        QVERIFY(shown->pixmap().toImage() != drawn(secondary));
    }

    void aClickBesideThePreviewClearsTheSelection()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        QSignalSpy clear(&panel, &PreviewPanel::clearSelectionRequested);
        // (5, 5) lies in the 16 pixel padding and so on the panel itself. The click inside the
        // view below belongs to the page and must leave the selection alone, hence the count stays
        // at 1.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clear.count(), 1);
        QTest::mouseClick(m_port->view.get(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clear.count(), 1);
    }

    void ctrlWheelZoomsAndSpringsBack()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        StandInView *view = m_port->view.get();

        QVERIFY(!sendWheel(view, 1, Qt::NoModifier)); // a plain wheel is the page's
        QCOMPARE(panel.zoom().scale(), 1.0);

        // A notch adds 0.08 to the scale, so two give 1 + 2 * 0.08 = 1.16. The steps add up rather
        // than multiply, which would give 1.1664.
        QVERIFY(sendWheel(view, 2, Qt::ControlModifier));
        QVERIFY(panel.zoom().isActive());
        QCOMPARE(panel.zoom().scale(), 1.16);
        // The fixed point is where the wheel turned, in page pixels.
        const double scale = panel.currentFit().scale;
        // With the scale at 968 / 1920 the point (100, 50) of the view is about (198.3, 99.2) on
        // the page.
        QCOMPARE(panel.zoom().origin(), QPointF(100 / scale, 50 / scale));
        QVERIFY(lastScript().contains(QStringLiteral("scale(1.16")));

        // Once the wheel rests the page springs back to its own size.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.zoom().isActive() && !panel.zoom().isSpringing(), 5000);
        QCOMPARE(panel.zoom().scale(), 1.0);
        // The last script must be the reset itself, not a transform with scale 1, so that nothing
        // of the zoom remains on the page.
        QCOMPARE(lastScript(), PageCallLayer::wrapScript(PinchZoomState::resetScript()));
    }

    // A media drag is recognised from the mouse on the page, in page pixels, and the page
    // still gets every event.
    void mouseDragsReachTheLayoutDrag()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        StandInView *view = m_port->view.get();
        QList<QPointF> begun;
        QList<QPointF> moved;
        int ended = 0;
        // The first handler decides whether a drag begins: answering true here lets the moves and
        // the end come through to the other two.
        panel.layoutDrag().setHandlers({[&](QPointF p) {
                                            begun << p;
                                            return true;
                                        },
                                        [&](QPointF p) { moved << p; }, [&] { ++ended; }});
        const double scale = panel.currentFit().scale;
        const QPoint press(100, 50);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, press);
        // One pixel is too little to count as a drag, so nothing may have begun yet; the move by
        // 40 pixels that follows is past the threshold.
        QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(1, 0)), view->mapToGlobal(QPointF(press + QPoint(1, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QVERIFY(begun.isEmpty()); // within the threshold
        QMouseEvent far(QEvent::MouseMove, QPointF(press + QPoint(40, 0)), view->mapToGlobal(QPointF(press + QPoint(40, 0))),
                        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &far);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, press + QPoint(40, 0));
        QCOMPARE(begun.size(), 1);
        // The drag begins at the point of the press, not where the threshold was passed, so the
        // distance already travelled isn't lost. The last move is then 140 / scale, the press plus
        // 40 view pixels.
        QVERIFY(qAbs(begun.first().x() - 100 / scale) < 1e-6 && qAbs(begun.first().y() - 50 / scale) < 1e-6);
        QVERIFY(!moved.isEmpty());
        QVERIFY(qAbs(moved.last().x() - 140 / scale) < 1e-6);
        QCOMPARE(ended, 1);
        QVERIFY(!panel.layoutDrag().isPressed());
    }

    void releasingCtrlEndsTheWheelZoom()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        QVERIFY(sendWheel(m_port->view.get(), 3, Qt::ControlModifier));
        QVERIFY(panel.zoom().isActive());
        // The release goes to the panel and not to the view. The zoom stops being active at once,
        // but the way back to scale 1 is animated, so it is springing when the call returns.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(&panel, &release);
        QVERIFY(!panel.zoom().isActive());
        QVERIFY(panel.zoom().isSpringing());
    }

    void pinchGesturesZoom()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        StandInView *view = m_port->view.get();
        sendGesture(view, Qt::BeginNativeGesture, 0);
        sendGesture(view, Qt::ZoomNativeGesture, 0.5);
        // A pinch is damped: a magnification of 0.5 gives 1.4, not 1.5.
        QCOMPARE(panel.zoom().scale(), 1.4);
        sendGesture(view, Qt::EndNativeGesture, 0);
        QVERIFY(!panel.zoom().isActive());
        QVERIFY(panel.zoom().isSpringing());
    }

    void anExportResetsAndBlocksTheZoom()
    {
        PreviewPanel panel(*m_engine, *m_project);
        panel.resize(1000, 700);
        panel.show();
        StandInView *view = m_port->view.get();
        QVERIFY(sendWheel(view, 3, Qt::ControlModifier));
        QVERIFY(panel.zoom().scale() > 1.2);

        // Unlike the end of a gesture, an export puts the scale back at once, with no spring, and
        // the page gets its reset script within the call. Frames taken after it therefore can't
        // show a zoomed page.
        panel.setExporting(true);
        QCOMPARE(panel.zoom().scale(), 1.0);
        QVERIFY(!panel.zoom().isActive());
        QCOMPARE(lastScript(), PageCallLayer::wrapScript(PinchZoomState::resetScript()));
        // The count of scripts shows that blocked input doesn't even reach the page: the wheel is
        // swallowed and the pinch ignored, and nothing is run for either.
        const qsizetype ran = m_port->ran.size();
        QVERIFY(sendWheel(view, 3, Qt::ControlModifier)); // swallowed, not zoomed
        sendGesture(view, Qt::BeginNativeGesture, 0);
        sendGesture(view, Qt::ZoomNativeGesture, 0.5);
        QCOMPARE(panel.zoom().scale(), 1.0);
        QCOMPARE(m_port->ran.size(), ran);

        panel.setExporting(false);
        QVERIFY(sendWheel(view, 1, Qt::ControlModifier));
        // Exactly one notch above 1.0, so the input blocked during the export was dropped and not
        // saved up.
        QCOMPARE(panel.zoom().scale(), 1.08);
    }

    void takingThePanelDownHandsTheViewBackUnzoomed()
    {
        {
            PreviewPanel panel(*m_engine, *m_project);
            panel.resize(1000, 700);
            panel.show();
            // Cleared after the panel is up, so that a reset script found below can come just from
            // the panel's destruction.
            m_port->ran.clear();
        }
        // The panel has to release the view before its QWidget base deletes its children, or the
        // port's view would go with it.
        QCOMPARE(m_port->view->parentWidget(), nullptr);
        QVERIFY(pageRan(PinchZoomState::resetScript()));
    }
};

KINORA_TEST_MAIN(PreviewPanelTest)
#include "tst_preview_panel.moc"
