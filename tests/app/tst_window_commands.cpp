// Every command a user reaches in the document window: each menu item, each window key and
// each entry of the preview's element menu, on the real window, controller and document
// (offscreen, on a stand-in page; no hook is filled by the test). A row names how the
// command is reached, what is selected first, what must have changed in the model and the
// undo step it leaves. A new command gets a row in its panel's file (window_commands/
// *CommandRows.cpp): `everyCommandHasARow` fails until it has.
#include "window_commands/WindowCommandRig.h"
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include "widgets/NamedColors.h"

#include <QScrollBar>

namespace window_commands {

// Qt marks a mnemonic with an ampersand, so "&Edit" becomes "Edit". Menu paths are built and
// looked up with this same function, which lets a mnemonic move to another letter without breaking
// a row.
QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// PortableText doesn't depend on the platform or the language, and it is the format in which
// reach() reads a "key:" trigger back. Changing one of the two means changing the other.
QString keyName(const QKeyCombination &key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace window_commands

// Lets QTest carry a Step in a data column, as addColumn<Step>() and QFETCH(Step, ...) need. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(window_commands::Step)

namespace {

// A take of a stand-in display, begun from the rig's window on a coordinator of fakes and
// stopped by the heads-up display: its movie is still being written. The coordinator's clock
// reads `now`; `imports` counts the takes handed to the importer.
struct StoppedTake
{
    // Borrowed: record() hands the desk and the backend over to the coordinator, so these pointers
    // must not be used once `coordinator` is gone.
    kinora::testing::FakeDesk *desk = nullptr;
    kinora::testing::FakeSession *session = nullptr;
    std::unique_ptr<kinora::capture::ScreenRecordingCoordinator> coordinator;
    // Milliseconds. Time stands still until a test sets this, so a stall is made by moving the
    // number and not by waiting.
    qint64 now = 0;
    int imports = 0;

    // The QTest macros in record() return from record() alone, so the constructor finishes even
    // when a step failed. Callers must look at QTest::currentTestFailed() before they use
    // `session`.
    explicit StoppedTake(window_commands::WindowRig &rig) { record(rig); }
    // The clock and the importer given to the coordinator capture `this`, so a copy or a move
    // would leave them reading the old object.
    StoppedTake(const StoppedTake &) = delete;
    StoppedTake &operator=(const StoppedTake &) = delete;

    // The window's processing card once it shows the take being finished; none if it does not.
    MediaProcessingCard *card(window_commands::WindowRig &rig) const
    {
        // Waits for the overlay to appear, then tells this card from other media work by its
        // heading. A null result covers a missing overlay, a timeout and a wrong heading alike, so
        // the caller has a single pointer to check.
        auto *overlays = rig.window->findChild<WindowOverlays *>();
        if (!overlays || !QTest::qWaitFor([overlays] { return overlays->shown() == WindowOverlay::mediaProcessing; }))
            return nullptr;
        MediaProcessingCard *shown = overlays->mediaCard();
        const auto *heading = shown ? shown->findChild<QLabel *>(QStringLiteral("mediaHeading")) : nullptr;
        return heading && heading->text() == QStringLiteral("Finishing Recording\u2026") ? shown : nullptr;
    }

    // The take is over without a word: the card gone, the window's media work ended, no alert
    // and nothing imported.
    void endedQuietly(window_commands::WindowRig &rig)
    {
        auto *overlays = rig.window->findChild<WindowOverlays *>();
        QVERIFY(overlays);
        QTRY_COMPARE(overlays->shown(), WindowOverlay::none);
        QVERIFY(!coordinator->isActive());
        QVERIFY(!rig.controller().isExtractingMedia());
        // Delivers calls that are still queued, so that a late alert or import is counted before
        // the two checks below rather than after them.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(desk->alerts, QStringList());
        QCOMPARE(imports, 0);
    }

private:
    void record(window_commands::WindowRig &rig)
    {
        using namespace kinora;
        auto fakeDesk = std::make_unique<testing::FakeDesk>();
        auto backend = std::make_unique<testing::FakeBackend>();
        // Both raw pointers are taken before the std::move below, which leaves the unique_ptrs
        // empty.
        desk = fakeDesk.get();
        testing::FakeBackend *b = backend.get();
        b->content.displays = {x11::DisplayInfo{1, QStringLiteral("D1"), QRect(0, 0, 1920, 1080), true}};
        coordinator = std::make_unique<capture::ScreenRecordingCoordinator>(std::move(fakeDesk), std::move(backend));
        // Must be installed before begin(), so that the whole take runs on `now`.
        coordinator->setClock([this] { return now; });
        // Counts the call and never runs its completion callback: an import can be noticed but
        // changes nothing in the project.
        coordinator->setTakeImporter(
            [this](ProjectController &, const capture::TakeImport &, std::function<void(bool)>) { ++imports; });
        coordinator->setEventSink([](const QString &, const QMap<QString, QString> &) {});
        // The steps follow a real take and each waits for the one before it: the content is
        // listed, a display is picked, the session starts, and only then is stop pressed. No
        // reportFinished() follows, which leaves the take in the state the tests are about.
        coordinator->begin(rig.controller());
        QTRY_VERIFY(coordinator->hasContent());
        desk->picks.display(b->content.displays.front());
        QTRY_VERIFY(b->last() && b->last()->started);
        session = b->last();
        session->reportStarted();
        desk->hud.onStop();
    }
};

} // namespace

class WindowCommandsTest : public QObject
{
    Q_OBJECT
private:
    using WindowRig = window_commands::WindowRig;
    using Step = window_commands::Step;
    using CommandRow = window_commands::CommandRow;

    QTemporaryDir m_dir;
    // Numbers the rig folders, rig-1, rig-2 and so on. One test may build many rigs, and the
    // number keeps each one's package and recovery files apart from the others'.
    int m_rigCount = 0;

    // Builds a document window on fakes and fills its first scene with one text, one media item,
    // one 3D model, one zoom and one callout. The rig keeps its own copies of these, so rows can
    // look up an item by the copy's id even after the scene has changed.
    std::unique_ptr<WindowRig> makeRig()
    {
        auto rig = std::make_unique<WindowRig>();
        rig->folder = m_dir.filePath(QStringLiteral("rig-%1").arg(++m_rigCount));
        QDir().mkpath(rig->folder);
        rig->packagePath = rig->folder + QStringLiteral("/Demo.kinora");
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), rig->packagePath,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(rig->folder + QStringLiteral("/Recovery")));
        ControllerServices services;
        // The engine factory is a stored callback, so it captures the rig's heap address, which
        // stays the same when the unique_ptr is returned to the caller.
        WindowRig *raw = rig.get();
        services.makeEngine = [raw] {
            auto port = std::make_unique<WidgetPort>();
            // The engine takes over the port on the next line. The rig keeps this pointer because
            // the "context" triggers read their hooks from it.
            raw->port = port.get();
            auto engine = std::make_unique<preview::PreviewEngine>(std::move(port), std::make_unique<FakeClock>());
            engine->setPrinter([](const QString &) {});
            return engine;
        };
        rig->window = new MainWindow(std::move(session), std::move(services));
        MainWindow *window = rig->window;
        // Turns a request signal of the window into a name in rig.requests, where a row can check
        // that the command asked for the right thing. With the window as context object, the
        // connection ends together with the window.
        const auto record = [raw, window](void (MainWindow::*signal)(), const char *name) {
            QObject::connect(window, signal, window, [raw, name] { raw->requests << QLatin1String(name); });
        };
        record(&MainWindow::newRequested, "new");
        record(&MainWindow::openRequested, "open");
        record(&MainWindow::newScreenRecordingRequested, "newScreenRecording");
        record(&MainWindow::quitRequested, "quit");
        record(&MainWindow::settingsRequested, "settings");
        record(&MainWindow::aboutRequested, "about");
        record(&MainWindow::checkForUpdatesRequested, "checkForUpdates");

        Project &project = rig->project();
        rig->scene = project.scenes().first();
        rig->title.id = QUuid::createUuid();
        rig->title.kind = SceneElement::Kind::text;
        rig->title.key = QStringLiteral("pw-text-title");
        rig->title.name = QStringLiteral("Text 1");
        rig->title.text = QStringLiteral("Launch day");
        rig->title.fontSize = 96;
        rig->title.x = 960;
        rig->title.y = 480;
        rig->title.textMaxWidth = 1728;
        rig->media.id = QUuid::createUuid();
        rig->media.kind = SceneElement::Kind::media;
        rig->media.key = QStringLiteral("pw-media-clip");
        rig->media.name = QStringLiteral("Clip");
        FramingState framing;
        framing.planeHeight = 1;
        framing.solvedAspect = 16.0 / 9;
        // The preset must exist under this name, because the lookup's result is dereferenced at
        // once.
        framing.spec = PlacementPreset::preset(QStringLiteral("left-panel"))->spec;
        rig->media.framing = framing;
        rig->model.id = QUuid::createUuid();
        rig->model.kind = SceneElement::Kind::model3D;
        rig->model.key = QStringLiteral("pw-model-phone");
        rig->model.name = QStringLiteral("Phone");
        rig->scene->setElements({rig->title, rig->media, rig->model});
        rig->zoom = ZoomSegment{QUuid::createUuid(), 0.5, 1.5, 1.5, {}, {}, {}};
        rig->scene->setZoomSegments({rig->zoom});
        rig->callout.id = QUuid::createUuid();
        rig->callout.start = 1.0;
        rig->callout.end = 2.0;
        rig->callout.u1 = rig->callout.v1 = 0.5;
        rig->scene->setCalloutSegments({rig->callout});
        // Each row starts from the same place: the scene selected, nothing else picked by the rig,
        // and the playhead at 0. A row's own selection is made later by its `arrange` step.
        project.setSelectedSceneID(rig->scene->id());
        project.setGlobalTime(0);
        window->show();
        // Key events and focus checks need an active window, and the offscreen window gets no
        // activation from a window manager.
        QApplication::setActiveWindow(window);
        return rig;
    }

    // The inspector's controls a user edits with: its buttons and tiles, its number fields and
    // its text fields (the typed part of a number field is the field's own).
    static QList<QWidget *> inspectorControls(WindowRig &rig)
    {
        // A number field is listed once, as the ScrubField itself. The walk starts at a widget's
        // parent, so the field passes, while the line edit inside it has a ScrubField above it and
        // is left out. Without this, everyCommandHasARow would ask for rows for the inner parts.
        QList<QWidget *> controls;
        inspector::InspectorPanel *panel = rig.window->inspectorPanel();
        for (QWidget *widget : panel->findChildren<QWidget *>()) {
            bool insideField = false;
            for (QWidget *up = widget->parentWidget(); up && up != panel; up = up->parentWidget())
                insideField = insideField || qobject_cast<widgets::ScrubField *>(up);
            if (insideField)
                continue;
            if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<widgets::ScrubField *>(widget)
                || qobject_cast<QLineEdit *>(widget) || qobject_cast<QComboBox *>(widget)
                || qobject_cast<widgets::DoubleSlider *>(widget))
                controls << widget;
        }
        return controls;
    }
    static QWidget *inspectorControl(WindowRig &rig, const QString &name)
    {
        // Takes the first control with that accessible name and gives null when there is none. Two
        // controls sharing a name would leave the later one out of reach for the rows.
        for (QWidget *control : inspectorControls(rig)) {
            if (control->accessibleName() == name)
                return control;
        }
        return nullptr;
    }

    // The item at `path` ("Edit/Duplicate Text") with each menu on the way opened as a
    // user opens it; null when there is none.
    static QAction *menuItem(MainWindow &window, const QString &path)
    {
        // For "Edit/Duplicate Text" the first pass finds "Edit" in the menu bar and opens its
        // menu; the second finds "Duplicate Text" among that menu's actions and returns it, being
        // the last part.
        const QStringList parts = path.split(QLatin1Char('/'));
        QList<QAction *> actions = window.menuBar()->actions();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QAction *found = nullptr;
            for (QAction *action : actions) {
                if (!action->isSeparator() && window_commands::plainText(action->text()) == parts.at(i)) {
                    found = action;
                    break;
                }
            }
            // The last part is returned whether or not it has a submenu. An earlier part without a
            // menu ends the search with null just below.
            if (!found || i == parts.size() - 1)
                return found;
            QMenu *menu = found->menu();
            if (!menu)
                return nullptr;
            // Menus may fill or rename their items when they are about to open, so the signal has
            // to come before the actions are read.
            emit menu->aboutToShow();
            actions = menu->actions();
        }
        return nullptr;
    }

    // Each item of the menu bar (submenus walked, headers and separators left out) as
    // "menu path#index".
    static QStringList menuSlots(QMenu *menu, const QString &path)
    {
        // An item is named by its position, not its text, because a text can change with the
        // selection. The index counts separators too: with a separator at 1, the item after it is
        // "Edit#2". slotOf() must number in the same way, as everyCommandHasARow compares the two.
        QStringList found;
        emit menu->aboutToShow();
        const QList<QAction *> actions = menu->actions();
        for (qsizetype i = 0; i < actions.size(); ++i) {
            QAction *action = actions.at(i);
            if (action->isSeparator())
                continue;
            if (QMenu *sub = action->menu())
                found += menuSlots(sub, path + QLatin1Char('/') + window_commands::plainText(sub->title()));
            else if (!window_commands::kNeedsLivePage.contains(path + QLatin1Char('/') + window_commands::plainText(action->text())))
                found << path + QLatin1Char('#') + QString::number(i);
        }
        return found;
    }

    // The "menu path#index" of one action, in the form that menuSlots() lists, or an empty string
    // when the action isn't in the menu bar. It doesn't send aboutToShow: menuItem() has already
    // opened the way to the item, and a menu that rebuilds itself on opening would no longer hold
    // that action.
    static QString slotOf(MainWindow &window, QAction *item)
    {
        // Declared as std::function and not as auto, because the lambda calls itself for submenus.
        const std::function<QString(QMenu *, const QString &)> find = [&](QMenu *menu, const QString &path) {
            const QList<QAction *> actions = menu->actions();
            for (qsizetype i = 0; i < actions.size(); ++i) {
                if (actions.at(i) == item)
                    return path + QLatin1Char('#') + QString::number(i);
                if (QMenu *sub = actions.at(i)->menu()) {
                    const QString inner = find(sub, path + QLatin1Char('/') + window_commands::plainText(sub->title()));
                    if (!inner.isEmpty())
                        return inner;
                }
            }
            return QString();
        };
        for (QAction *top : window.menuBar()->actions()) {
            if (QMenu *menu = top->menu()) {
                const QString inner = find(menu, window_commands::plainText(menu->title()));
                if (!inner.isEmpty())
                    return inner;
            }
        }
        return QString();
    }

    // Carries out a row's trigger as a user would. The text before the first colon picks the
    // branch and the rest says what to reach, so "menu:Edit/Duplicate Text" gives "menu" and
    // "Edit/Duplicate Text"; later colons stay in the second part. A failed check returns from
    // here alone, so the caller must test currentTestFailed() before going on.
    static void reach(WindowRig &rig, const QString &trigger)
    {
        const QString how = trigger.section(QLatin1Char(':'), 0, 0);
        const QString what = trigger.section(QLatin1Char(':'), 1);
        if (how == QLatin1String("menu")) {
            QAction *item = menuItem(*rig.window, what);
            QVERIFY2(item, qPrintable(what));
            // QAction::trigger() does nothing on a disabled action, so the state is checked first;
            // otherwise the row would fail later with a less clear message.
            QVERIFY2(item->isEnabled() && item->isVisible(), qPrintable(what));
            item->trigger();
        } else if (how == QLatin1String("key")) {
            // A trigger holds one key combination, not a chord of several. The key goes to the
            // preview panel, so the panel or the window around it has to act on it.
            const QKeySequence sequence = QKeySequence::fromString(what, QKeySequence::PortableText);
            QCOMPARE(sequence.count(), 1);
            const QKeyCombination key = sequence[0];
            QTest::keyClick(&rig.window->previewPanel(), key.key(), key.keyboardModifiers());
        } else if (how == QLatin1String("strip")) {
            // A button of the scene strip, by the name it shows now.
            QAbstractButton *button = nullptr;
            // The name changes with the state, for instance between the two playback states, so
            // the trigger must use the one shown after `arrange`.
            for (QAbstractButton *candidate : rig.window->sceneStrip()->findChildren<QAbstractButton *>()) {
                if (candidate->accessibleName() == what && candidate->isVisible())
                    button = candidate;
            }
            QVERIFY2(button, qPrintable(what));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("lane")) {
            QWidget *lane = rig.window->sceneStrip()->laneArea();
            QVERIFY(lane->isVisible());
            if (what == QLatin1String("scrub")) {
                // From the band above the tiles to the lane's middle.
                QTest::mousePress(lane, Qt::LeftButton, Qt::NoModifier, QPoint(2, 4));
                // Built by hand so that the move carries the held left button; without it the lane
                // would see a plain hover and not a drag.
                QMouseEvent move(QEvent::MouseMove, QPointF(lane->width() / 2.0, 4), lane->mapToGlobal(QPointF(0, 4)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(lane, &move);
                QTest::mouseRelease(lane, Qt::LeftButton, Qt::NoModifier, QPoint(lane->width() / 2, 4));
            } else if (what.startsWith(QLatin1String("resize"))) {
                // The tile's right end, dragged 100 px to the right.
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                // The trigger ends in the tile's index, so "resize 1" pulls the second tile.
                strip::SceneLaneArea *area = rig.window->sceneStrip()->laneArea();
                const auto mouse = [area](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
                    QMouseEvent event(type, at, area->mapToGlobal(at),
                                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
                    QApplication::sendEvent(area, &event);
                };
                // The pointer first rests on the tile, and only then is the handle's rectangle
                // read and checked not to be empty. The drag begins at the handle's centre, so the
                // release lies exactly 100 px from the grab.
                mouse(QEvent::MouseMove, area->tileRect(tile).center(), Qt::NoButton);
                const QRectF handle = area->resizeHandleRect(tile);
                QVERIFY(!handle.isEmpty());
                mouse(QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
                mouse(QEvent::MouseMove, handle.center() + QPointF(100, 0), Qt::LeftButton);
                mouse(QEvent::MouseButtonRelease, handle.center() + QPointF(100, 0), Qt::NoButton);
            } else if (what.startsWith(QLatin1String("reorder"))) {
                // The first tile dragged onto the second; the drag runs here, not on the desktop.
                const int from = what.section(QLatin1Char(' '), 1, 1).toInt();
                // For "reorder 0 1" section 1 gives the tile to drag, 0, and section 2 the tile it
                // lands on, 1.
                const int onto = what.section(QLatin1Char(' '), 2, 2).toInt();
                strip::SceneStripView *stripView = rig.window->sceneStrip();
                strip::SceneLaneArea *area = stripView->laneArea();
                // A copy of the strip's services with just the drag's execution replaced. The real
                // one would enter the platform's drag loop; this one drops the drag's own data on
                // the target tile at once and reports whether the lane took it.
                strip::StripDragServices services = stripView->dragServices();
                services.execDrag = [area, onto](QDrag &drag) {
                    return window_commands::dropOn(area, area->tileRect(onto).center(), *drag.mimeData()) ? Qt::MoveAction
                                                                                          : Qt::IgnoreAction;
                };
                stripView->setDragServices(services);
                const QPointF start = area->tileRect(from).center();
                QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, start.toPoint());
                // Four pixels beyond the application's drag distance, so that the press turns into
                // a drag and isn't taken for a click.
                QMouseEvent move(QEvent::MouseMove, start + QPointF(QApplication::startDragDistance() + 4, 0),
                                 area->mapToGlobal(start), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(area, &move);
                QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, start.toPoint());
            } else if (what.startsWith(QLatin1String("drop"))) {
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                const auto drag = window_commands::dragStoredPicture(rig);
                QVERIFY(window_commands::dropOn(lane, rig.window->sceneStrip()->laneArea()->tileRect(tile).center(), *drag.data));
            } else {
                // Any other word clicks a tile, whose index follows the first space. A trigger
                // without a number gives an empty section, which toInt() turns into 0, the first
                // tile.
                const int tile = what.section(QLatin1Char(' '), 1).toInt();
                const QPoint at = rig.window->sceneStrip()->laneArea()->tileRect(tile).center().toPoint();
                QTest::mouseClick(lane, Qt::LeftButton, Qt::NoModifier, at);
            }
        } else if (how == QLatin1String("timeline")) {
            // The timeline has to be open already: this branch doesn't open it, so the row's
            // `arrange` must.
            timeline::TimelineView *view = window_commands::timelineOf(rig);
            QVERIFY(view && view->isVisible());
            timeline::TimelineLanes *lanes = view->lanes();
            const auto chip = [lanes](const SceneElement &e) { return lanes->chipRect(e.id); };
            const auto clickAt = [](QWidget *widget, QPointF at) {
                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            };
            if (what == QLatin1String("select")) {
                clickAt(lanes, chip(rig.title).center());
            } else if (what == QLatin1String("trim")) {
                // Three pixels inside the chip's right end is where the trim grip is taken. With a
                // track 800 wide the end is pulled 200 to the left.
                const QPointF handle(chip(rig.title).right() - 3, chip(rig.title).center().y());
                window_commands::dragAcross(lanes, handle, handle - QPointF(lanes->trackWidth() / 4, 0));
            } else if (what == QLatin1String("move")) {
                // Grabbed in the middle, the chip moves as a whole, here by a tenth of the track.
                const QPointF body = chip(rig.title).center();
                window_commands::dragAcross(lanes, body, body + QPointF(lanes->trackWidth() / 10, 0));
            } else if (what == QLatin1String("wall")) {
                // The same grip as in "trim", but on the media chip and pulled outwards, so the
                // row can check how far that end may go.
                const QPointF handle(chip(rig.media).right() - 3, chip(rig.media).center().y());
                window_commands::dragAcross(lanes, handle, handle + QPointF(lanes->trackWidth() / 4, 0));
            } else if (what == QLatin1String("rename")) {
                const QPointF at = chip(rig.title).center();
                // The order in which Qt delivers a double click: press, release, double click,
                // release. The releases carry no held button, as in real events.
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                    QMouseEvent event(type, at, lanes->mapToGlobal(at), Qt::LeftButton,
                                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                      Qt::NoModifier);
                    QApplication::sendEvent(lanes, &event);
                }
                QLineEdit *field = lanes->renameField();
                QVERIFY(field);
                field->setText(QStringLiteral("Opening"));
                QTest::keyClick(field, Qt::Key_Return);
            } else if (what == QLatin1String("empty tap")) {
                // Clicks the middle of the zoom row, so the row's `arrange` must leave that spot
                // free of a segment.
                clickAt(lanes, lanes->rowRect(timeline::LaneRow::Type::segments, timeline::LaneKind::zoom).center());
            } else if (what.startsWith(QLatin1String("add "))) {
                const QString name = what.mid(4);
                // The scene is added by a button of the timeline view itself and not by a row of
                // the lanes, so it is handled before the search through the rows.
                if (name == QLatin1String("scene")) {
                    QTRY_VERIFY(view->addSceneButton()->isVisible());
                    QTest::mouseClick(view->addSceneButton(), Qt::LeftButton);
                    return;
                }
                // Stays empty when no add row has that name, which the check below reports
                // together with the name. Both kinds of add row count, those that add at once and
                // those that open a popover.
                std::optional<QRectF> row;
                for (const timeline::LaneRow &candidate : lanes->rows()) {
                    if ((candidate.type == timeline::LaneRow::Type::addRow
                         || candidate.type == timeline::LaneRow::Type::addPopover)
                        && candidate.name == name)
                        row = candidate.rect;
                }
                QVERIFY2(row, qPrintable(name));
                clickAt(lanes, row->center());
            } else if (what.startsWith(QLatin1String("key add "))) {
                // Tab to the row's button, as a keyboard user does, and press Return.
                const QString name = what.mid(8);
                QAbstractButton *target = nullptr;
                for (auto *button : lanes->findChildren<QAbstractButton *>(QStringLiteral("addRowButton"))) {
                    if (button->isVisible() && button->accessibleName() == QStringLiteral("Add ") + name)
                        target = button;
                }
                QVERIFY2(target, qPrintable(name));
                QVERIFY(target->focusPolicy() & Qt::TabFocus);
                QVERIFY(kinora::testing::makeActive(*rig.window));
                // Focus is put on the widget just before the button in the chain, so that one Tab
                // must land on it. The comparison after the key proves that the button can be
                // reached and not merely focused from code.
                QWidget *previous = target->previousInFocusChain();
                previous->setFocus(Qt::TabFocusReason);
                QTest::keyClick(previous, Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget(), target);
                QTest::keyClick(target, Qt::Key_Return);
            } else if (what == QLatin1String("scrub")) {
                timeline::TimelineRuler *ruler = view->ruler();
                // The drag ends at the track's middle as measured in the ruler: with a track 800
                // wide that is x = 8 + 400 = 408.
                window_commands::dragAcross(ruler, QPointF(60, 10), QPointF(8 + ruler->trackWidth() / 2, 10));
            } else {
                QFAIL(qPrintable(trigger));
            }
        } else if (how == QLatin1String("segments") || how == QLatin1String("segmentMenu")) {
            window_commands::reachSegmentLane(rig, how, what);
        } else if (how.startsWith(QLatin1String("timeline"))) {
            // The exact word "timeline" was taken by a branch above, so only longer words that
            // begin with it get here. Moving this test above that branch would swallow the plain
            // timeline triggers.
            window_commands::reachTimelineMenus(rig, how, what);
        } else if (how == QLatin1String("inspectorTab")) {
            // Tab to the control from the one before it in the chain, as a keyboard user does, and
            // press Space.
            QWidget *control = inspectorControl(rig, what);
            QVERIFY2(control && control->isVisible(), qPrintable(what));
            QVERIFY(kinora::testing::makeActive(*rig.window));
            // The row passes only if a single Tab moves from this widget to the control, so an
            // unexpected stop between the two is noticed as well.
            QWidget *previous = control->previousInFocusChain();
            previous->setFocus(Qt::TabFocusReason);
            QTest::keyClick(previous, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            QTest::keyClick(control, Qt::Key_Space);
        } else if (how == QLatin1String("inspector")) {
            // A control of the inspector, by its accessible name, used as a user does.
            QWidget *control = inspectorControl(rig, what);
            QVERIFY2(control && control->isVisible(), qPrintable(what));
            // The kind of control decides how it is used. The order of the casts matters for the
            // line edits: colour codes and the line height are picked out before the general case,
            // which would type a name into them.
            if (auto *field = qobject_cast<widgets::ScrubField *>(control)) {
                // A click opens the number for typing. The old number must be seen selected before
                // the keys are sent, or the new digits would be added to it instead of replacing
                // it.
                QTest::mouseClick(field->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
                auto *number = field->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
                QTRY_VERIFY(number->hasSelectedText());
                QTest::keyClicks(number, QStringLiteral("4.1"));
                QTest::keyClick(number, Qt::Key_Return);
            } else if (auto *choice = qobject_cast<QComboBox *>(control)) {
                // The row below the current one, picked from the open list (the window's arrow
                // keys move the playhead).
                choice->showPopup();
                QAbstractItemView *list = choice->view();
                QTRY_VERIFY(list->isVisible());
                // With row 2 current this gives row 3. A box with nothing chosen has index -1,
                // which gives row 0. The list must have a row below the current one.
                const QModelIndex next = list->model()->index(std::max(choice->currentIndex(), -1) + 1, 0);
                list->scrollTo(next);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(next).center());
            } else if (auto *slider = qobject_cast<widgets::DoubleSlider *>(control)) {
                QSlider *groove = slider->slider();
                // Three quarters along the groove, so the slider's value must not already be there
                // when the row starts.
                QTest::mouseClick(groove, Qt::LeftButton, Qt::NoModifier, QPoint(groove->width() * 3 / 4, groove->height() / 2));
            } else if (auto *typed = qobject_cast<QLineEdit *>(control);
                       typed && (qobject_cast<widgets::HexColorField *>(typed->parentWidget())
                                 || typed->objectName() == QLatin1String("lineHeightField"))) {
                // A colour code or a number, not a name.
                typed->setFocus();
                typed->selectAll();
                QTest::keyClicks(typed, typed->objectName() == QLatin1String("lineHeightField") ? QStringLiteral("1.5")
                                                                                                 : QStringLiteral("102030"));
                QTest::keyClick(typed, Qt::Key_Return);
            } else if (auto *text = qobject_cast<QLineEdit *>(control)) {
                text->setFocus();
                text->selectAll();
                QTest::keyClicks(text, QStringLiteral("Renamed"));
                QTest::keyClick(text, Qt::Key_Return);
            } else {
                QTest::mouseClick(control, Qt::LeftButton);
            }
        } else if (how == QLatin1String("bar")) {
            // The bar's widget of that command: a click, a stop's click (2×), a slider's key step.
            QWidget *target = nullptr;
            // Triggers of the bar are compared whole, with their "bar:" prefix, because
            // barCommandName() returns them in that form. The speed stops share one command, so
            // the stop is told apart by its name, and the 2× stop is the one clicked.
            for (QWidget *candidate : rig.window->actionBar()->currentContent()->findChildren<QWidget *>()) {
                if (window_commands::barCommandName(candidate) == trigger && candidate->isVisible()
                    && candidate->isEnabled()
                    && (!qobject_cast<timeline::SpeedStopButton *>(candidate) || candidate->accessibleName() == "2× speed"))
                    target = candidate;
            }
            QVERIFY2(target, qPrintable(trigger));
            if (auto *row = qobject_cast<timeline::LevelControlRow *>(target)) {
                // A click on the groove one step above the value (the window's keys move the playhead).
                widgets::DoubleSlider *slider = row->slider();
                // Walks right until the groove's value is at least 0.04 above the present one:
                // from 0.50 it stops at the first x worth 0.54 or more. Near the upper end no such
                // x may exist, and the groove's width ends the loop.
                int x = 0;
                while (x < slider->slider()->width() && slider->valueAtX(x) < slider->value() + 0.04)
                    ++x;
                QTest::mouseClick(slider->slider(), Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->slider()->height() / 2));
            } else
                QTest::mouseClick(target, Qt::LeftButton);
        } else if (how == QLatin1String("previewButton")) {
            QPushButton *target = nullptr;
            // These buttons have no trigger name of their own, so they are found by the text they
            // show. Hidden and disabled ones don't count, which makes the row fail if the button
            // is there but can't be pressed.
            for (QPushButton *button : rig.window->previewPanel().findChildren<QPushButton *>()) {
                if (button->text() == what && button->isVisible() && button->isEnabled())
                    target = button;
            }
            QVERIFY2(target, qPrintable(trigger));
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (how == QLatin1String("plus")) {
            QAbstractButton *button = rig.window->sceneStrip()->addSceneButton();
            // The "+" is reached by dropping a stored picture on it, not by a click; its click is
            // a "strip" trigger.
            const auto drag = window_commands::dragStoredPicture(rig);
            QVERIFY(window_commands::dropOn(button, QPointF(button->rect().center()), *drag.data));
        } else if (how == QLatin1String("tileMenu")) {
            strip::SceneLaneArea *lane = rig.window->sceneStrip()->laneArea();
            window_commands::chooseFromContextMenu(lane, lane->tileRect(0).center().toPoint(), what);
        } else if (how == QLatin1String("organizer")) {
            // A row or button of the bucket sidebar, clicked.
            organizer::FloatingOrganizerSidebar *sidebar = rig.window->organizerSidebar();
            QVERIFY(sidebar->isVisible());
            // The trigger's text is tried as a bucket first. Text that isn't a bucket's name is
            // taken as the caption of one of the sidebar's buttons.
            if (const auto bucket = organizer::bucketFromText(what)) {
                QListWidgetItem *row = sidebar->rowOf(*bucket);
                QVERIFY2(row, qPrintable(what));
                QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  sidebar->list()->visualItemRect(row).center());
            } else {
                QPushButton *button = nullptr;
                for (QPushButton *candidate : sidebar->findChildren<QPushButton *>()) {
                    if (candidate->text() == what)
                        button = candidate;
                }
                QVERIFY2(button, qPrintable(what));
                QTest::mouseClick(button, Qt::LeftButton);
            }
        } else if (how == QLatin1String("card")) {
            organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
            QVERIFY(card && card->isVisible());
            // The cast gives both sides of the choice one type, as the conditional operator needs.
            // Any word but "Close" means the bottom button, whose caption is then compared, so a
            // row can't press another bucket's button by mistake.
            QAbstractButton *button = what == QLatin1String("Close") ? static_cast<QAbstractButton *>(card->closeButton())
                                                                    : card->bottomButton();
            QVERIFY2(button->isVisible() && (what == QLatin1String("Close") || button->text() == what), qPrintable(what));
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (how == QLatin1String("catalog")) {
            // The first track's use button, shown by the pointer over its row, or a click on
            // the first background.
            organizer::FloatingOrganizerCard *card = rig.window->organizerHost()->card();
            QVERIFY(card && card->isVisible());
            if (what == QLatin1String("use track")) {
                organizer::CatalogMusicRow *row = nullptr;
                // The search is part of the retried condition, since the catalogue's rows may
                // appear only after a while. The inner parentheses keep the assignment and its
                // test together.
                QTRY_VERIFY((row = card->findChild<organizer::CatalogMusicRow *>()) && row->isVisible());
                // The use button shows while the pointer is over the row, and the hover event
                // takes the pointer's place. Its old position, (-1, -1), lies outside the row, as
                // for a pointer just entering.
                QHoverEvent enter(QEvent::HoverEnter, QPointF(20, 20), row->mapToGlobal(QPointF(20, 20)), QPointF(-1, -1));
                QApplication::sendEvent(row, &enter);
                QVERIFY(row->useButton()->isVisible());
                QTest::mouseClick(row->useButton(), Qt::LeftButton);
            } else {
                organizer::CatalogBackgroundTile *tile = nullptr;
                QTRY_VERIFY((tile = card->findChild<organizer::CatalogBackgroundTile *>()) && tile->isVisible());
                QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
            }
        } else if (how == QLatin1String("itemMenu") || how == QLatin1String("cardMenu") || how == QLatin1String("tile")) {
            // An organizer entry's context menu, the card's "More actions" menu, or the
            // pointer resting on a tile's poster.
            QMenu *menu = nullptr;
            if (how == QLatin1String("cardMenu")) {
                menu = rig.window->organizerHost()->card()->moreButton()->menu();
                emit menu->aboutToShow();
            } else {
                // The file decides which entry is used: Clip.mov for the resting pointer,
                // Cover.png for the item menu. The row's `arrange` must have listed that file in
                // the organizer.
                const QString file = how == QLatin1String("tile") ? QStringLiteral("Clip.mov") : QStringLiteral("Cover.png");
                organizer::OrganizerEntry *entry = nullptr;
                QTRY_VERIFY((entry = window_commands::organizerEntryOf(rig, file)) && entry->isVisible());
                if (how == QLatin1String("tile")) {
                    // The cast isn't checked at run time, so Clip.mov must be shown as a media
                    // tile and not as another kind of entry. Resting the pointer is the whole
                    // command, hence the return before the menu search.
                    auto *tile = static_cast<organizer::OrganizerMediaTile *>(entry);
                    QTest::mouseMove(tile, tile->posterRect().center());
                    return;
                }
                const QPoint at = entry->rect().center();
                QContextMenuEvent event(QContextMenuEvent::Mouse, at, entry->mapToGlobal(at));
                QApplication::sendEvent(entry, &event);
                // The menu is looked up by object name among the entry's children and retried
                // until it is there.
                QTRY_VERIFY((menu = entry->findChild<QMenu *>(QStringLiteral("organizerItemMenu"))));
            }
            QAction *found = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->text() == what && action->isEnabled())
                    found = action;
            }
            QVERIFY2(found, qPrintable(what));
            // Triggering an action from code doesn't close an open popup as a click would, so the
            // item menu is closed by hand afterwards.
            found->trigger();
            if (how == QLatin1String("itemMenu"))
                menu->close();
        } else if (how == QLatin1String("context")) {
            const preview::ContextMenuServices &hooks = rig.port->menuHooks;
            const QList<preview::ElementMenuItem> items = preview::elementMenuItems(hooks);
            const auto item = std::find_if(items.begin(), items.end(),
                                           [&](const preview::ElementMenuItem &i) { return i.title == what; });
            QVERIFY2(item != items.end(), qPrintable(what));
            switch (item->action) {
            case preview::ElementMenuItem::Action::duplicate: hooks.duplicate(); break;
            case preview::ElementMenuItem::Action::replace: hooks.replace(); break;
            case preview::ElementMenuItem::Action::remove: hooks.remove(); break;
            }
        } else if (how == QLatin1String("favoriteMenu") || how == QLatin1String("preview")
                   || how == QLatin1String("favoriteDrag")) {
            window_commands::reachOrganizerFavorites(rig, how, what);
        } else if (how == QLatin1String("music") || how == QLatin1String("musicMenu")) {
            window_commands::reachMusicLane(rig, how, what);
        } else {
            // A misspelt trigger fails here with its full text instead of passing as a command
            // that did nothing.
            QFAIL(qPrintable(trigger));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keeps the user's own settings out of the tests and the tests' out of theirs. It must
        // come before the first window is made, since a window may read settings while it is
        // built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("window-commands"));
    }

    // Runs before each test and each data row. The warning rule has to be set again every time
    // because QTest drops it when a test function ends, and the clipboard is emptied so that a
    // paste can't pick up what an earlier row copied.
    void init()
    {
        // A window whose controller lacks a hook fails here.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("controller hook .* not installed")));
        QGuiApplication::clipboard()->clear();
    }

    void everyHookIsInstalled()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        QCOMPARE(rig->controller().hooks().missing(), QStringList());
    }

    void commands_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<Step>("arrange");
        QTest::addColumn<Step>("check");
        QTest::addColumn<QString>("undoTitle");
        // Row names come from the table and should differ, so that a failure can be traced to one
        // row and run alone.
        for (const CommandRow &row : window_commands::commandTable())
            QTest::newRow(row.name) << row.trigger << row.arrange << row.check << row.undoTitle;
    }
    void commands()
    {
        // Each row runs on a window of its own, in the order arrange, reach, check, undo title.
        // The helpers' checks return only from the helper, so the test stops after each stage that
        // failed instead of giving follow-on errors.
        QFETCH(QString, trigger);
        QFETCH(Step, arrange);
        QFETCH(Step, check);
        QFETCH(QString, undoTitle);
        const std::unique_ptr<WindowRig> rig = makeRig();
        if (arrange)
            arrange(*rig);
        if (QTest::currentTestFailed())
            return;
        // Whatever the arrangement did is one step of its own, closed before the command.
        QCoreApplication::processEvents();
        reach(*rig, trigger);
        if (QTest::currentTestFailed())
            return;
        check(*rig);
        // An empty title means that the row makes no claim about undo.
        if (QTest::currentTestFailed() || undoTitle.isEmpty())
            return;
        QTRY_COMPARE(rig->window->undoAction()->text(), undoTitle);
        // A bare "Undo" stands for an empty undo history, so the action must then be disabled; a
        // title that names a step needs it enabled.
        QCOMPARE(rig->window->undoAction()->isEnabled(), undoTitle != QLatin1String("Undo"));
    }

    // A stopped take whose writer is stuck: the window's processing card shows how far the
    // movie got, then offers "Discard"; pressing it ends the take without a file, leaves the
    // project as it was and gives the window back.
    void aStuckTakeIsDiscardedFromTheWindow()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        // A copy taken before the recording starts, to show at the end that the discarded take
        // left no element behind.
        const QList<SceneElement> elementsBefore = rig->scene->elements();
        StoppedTake take(*rig);
        if (QTest::currentTestFailed())
            return;
        kinora::testing::FakeSession *session = take.session;
        const QString movie = session->options.outputPath;
        // The first report sets the whole of the work and later ones say how much is left: 40,
        // then 30 left, makes (40 - 30) / 40 = 25%, the figure expected on the card.
        session->reportFinalising(40);
        take.now = 500;
        session->reportFinalising(30);

        MediaProcessingCard *card = take.card(*rig);
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("mediaDetail"))->text(),
                 QStringLiteral("Writing the recording: 25%"));
        // While the writer still moves on there is nothing to discard. isHidden() asks about the
        // button's own flag, so the answer doesn't depend on whether its parents are visible.
        QVERIFY(card->cancelButton()->isHidden());

        // The same 30 is reported again a full stall time after the last progress at 500. The
        // report shows that the writer is alive but no further, and that is what brings out
        // "Discard".
        take.now = 500 + capture::TakeFinishingWatch::kStallMs;
        session->reportFinalising(30);
        QTRY_VERIFY(!card->cancelButton()->isHidden());
        QCOMPARE(card->cancelButton()->text(), QStringLiteral("Discard"));
        card->cancelButton()->click();

        take.endedQuietly(*rig);
        QCOMPARE(session->abandonCalls, 1);
        QVERIFY(!QFileInfo::exists(movie));
        QCOMPARE(rig->scene->elements(), elementsBefore);
        // The bare title shows that the discarded take left no undo step.
        QCOMPARE(rig->window->undoAction()->text(), QStringLiteral("Undo"));
        // The window takes commands again, and a new take can begin.
        selectTitle(*rig);
        rig->controller().hooks().duplicateElement(rig->title);
        // The rig's title and its duplicate, which shows that the window's editing works again.
        QCOMPARE(rig->count(SceneElement::Kind::text), 2);
        // The same coordinator is used once more: it would not list content again if the old take
        // still held it.
        take.coordinator->begin(rig->controller());
        QTRY_VERIFY(take.coordinator->hasContent());
    }

    void quittingWhileATakeIsWrittenShowsItInTheWindow_data()
    {
        QTest::addColumn<bool>("discarded");
        // Both ways to end the wait run through the same test; they differ in who ends the take
        // and in whether a movie file is left.
        QTest::newRow("the writer finishes") << false;
        QTest::newRow("the user discards") << true;
    }

    // A quit while a stopped take's movie is still written waits for it, and the window says so:
    // the processing card shows the movie being written with "Discard" from the start. The quit
    // goes on once the writer finishes (the take kept as a file) or the user discards it (no file).
    void quittingWhileATakeIsWrittenShowsItInTheWindow()
    {
        QFETCH(bool, discarded);
        const std::unique_ptr<WindowRig> rig = makeRig();
        StoppedTake take(*rig);
        if (QTest::currentTestFailed())
            return;
        kinora::testing::FakeSession *session = take.session;
        const QString movie = session->options.outputPath;

        int mayQuit = 0;
        // The callback is what lets the quit go on, so the counter shows both that it is held back
        // and how often it is released.
        QCOMPARE(take.coordinator->confirmQuitWhileRecording([&mayQuit] { ++mayQuit; }),
                 capture::ScreenRecordingCoordinator::QuitReply::terminateLater);
        MediaProcessingCard *card = take.card(*rig);
        QVERIFY(card);
        // No stall time has to pass here, unlike in the test above: a waiting quit is reason
        // enough to offer "Discard", and `now` is still 0.
        QTRY_VERIFY(!card->cancelButton()->isHidden());
        QCOMPARE(card->cancelButton()->text(), QStringLiteral("Discard"));
        // The writer's reports move the card on; the quit still waits.
        session->reportFinalising(40);
        take.now = 500;
        session->reportFinalising(30);
        QTRY_COMPARE(card->findChild<QLabel *>(QStringLiteral("mediaDetail"))->text(),
                     QStringLiteral("Writing the recording: 25%"));
        QCOMPARE(mayQuit, 0);
        // A second quit meanwhile asks nothing more and waits for the same take.
        const qsizetype asked = take.desk->calls.count(QStringLiteral("confirmQuit"));
        QCOMPARE(take.coordinator->confirmQuitWhileRecording([&mayQuit] { ++mayQuit; }),
                 capture::ScreenRecordingCoordinator::QuitReply::terminateLater);
        QCOMPARE(take.desk->calls.count(QStringLiteral("confirmQuit")), asked);

        if (discarded)
            card->cancelButton()->click();
        else
            session->reportFinished();
        // Two quits were requested, each with a callback that adds one, yet the total must be 1:
        // the application may be told to quit just once. It is compared without waiting, so the
        // release has to happen within the click or the report.
        QCOMPARE(mayQuit, 1);
        take.endedQuietly(*rig);
        // Finishing keeps the movie and shows it to the user, discarding abandons the session and
        // leaves no file. The three comparisons tell these two endings apart.
        QCOMPARE(session->abandonCalls, discarded ? 1 : 0);
        QCOMPARE(QFileInfo::exists(movie), !discarded);
        QCOMPARE(take.desk->revealed, discarded ? QStringList() : QStringList{movie});
    }

    // Each item of the timeline's menus and popover, and each drop target, has a row.
    void everyTimelineMenuItemHasARow()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        QSet<QString> reached;
        // A trigger is first turned into the command name that timelineMenuCommands() uses,
        // because the two sides must be spelt alike to be compared.
        for (const CommandRow &row : window_commands::commandTable())
            reached.insert(window_commands::timelineMenuCommandOf(row.trigger));
        QStringList missing;
        for (const QString &command : window_commands::timelineMenuCommands(*rig)) {
            if (!reached.contains(command))
                missing << command;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u',')));
    }

    // Each menu item, window key and element-menu entry has a row in the table.
    void everyCommandHasARow()
    {
        QStringList reached;
        QSet<QString> triggers;
        for (const CommandRow &row : window_commands::commandTable()) {
            triggers.insert(row.trigger);
            if (!row.trigger.startsWith(QLatin1String("menu:")))
                continue;
            // Each menu row gets a fresh window, since its `arrange` step decides what the menus
            // hold. Sharing one would let an earlier row's selection change the items of a later
            // row.
            const std::unique_ptr<WindowRig> rig = makeRig();
            if (row.arrange)
                row.arrange(*rig);
            // mid(5) cuts off "menu:", leaving the path that menuItem() expects.
            QAction *item = menuItem(*rig->window, row.trigger.mid(5));
            QVERIFY2(item, qPrintable(row.trigger));
            // Stored as a position, so a row that reaches an item under a different text still
            // covers the same place in the plain window's menu below.
            reached << slotOf(*rig->window, item);
        }
        // This window is left as it was built and supplies the lists the table is held against.
        // The sections further down use windows of their own where a selection is needed.
        const std::unique_ptr<WindowRig> rig = makeRig();
        QStringList missing;
        for (QAction *top : rig->window->menuBar()->actions()) {
            if (QMenu *menu = top->menu()) {
                for (const QString &slot : menuSlots(menu, window_commands::plainText(menu->title()))) {
                    if (!reached.contains(slot))
                        missing << slot;
                }
            }
        }
        QStringList keys;
        for (const KeyCodeRow &row : keyCodeTable())
            keys << window_commands::keyName(QKeyCombination(row.qtKey));
        // Shortcuts that are checked in addition to those of keyCodeTable().
        for (const QKeyCombination ctrl : {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_D})
            keys << window_commands::keyName(ctrl);
        for (const QString &key : std::as_const(keys)) {
            if (!triggers.contains(QStringLiteral("key:") + key))
                missing << QStringLiteral("key:") + key;
        }
        // The strip's buttons in both playback states, the tiles' menu and the lane's gestures.
        strip::SceneStripView *strip = rig->window->sceneStrip();
        QStringList stripCommands = window_commands::kLaneGestures;
        // The play button's name depends on the playback state. The names are read once in each
        // state, and the second toggle brings playback back to where it began.
        for (int pass = 0; pass < 2; ++pass) {
            for (QAbstractButton *button : strip->findChildren<QAbstractButton *>())
                stripCommands << QStringLiteral("strip:") + button->accessibleName();
            rig->project().togglePlayback();
        }
        // Asked for without a parent, so this test owns the menu and deletes it after reading its
        // texts.
        QMenu *tileMenu = strip->sceneContextMenu(rig->project().scenes().first(), nullptr);
        for (QAction *action : tileMenu->actions()) {
            if (!action->isSeparator())
                stripCommands << QStringLiteral("tileMenu:") + action->text();
        }
        delete tileMenu;
        // The music lane's gestures and its clip's menu.
        stripCommands += window_commands::kMusicLaneGestures;
        QMenu *musicMenu = strip->musicLane()->contextMenu(nullptr);
        for (QAction *action : musicMenu->actions()) {
            if (!action->isSeparator())
                stripCommands << QStringLiteral("musicMenu:") + action->text();
        }
        delete musicMenu;
        stripCommands += window_commands::kTimelineGestures;
        stripCommands += window_commands::kSegmentLaneGestures + window_commands::segmentMenuCommands(*rig);
        for (const QString &command : std::as_const(stripCommands)) {
            if (!triggers.contains(command))
                missing << command;
        }
        // With no element selected these are the scene's controls. The texts, segments, media
        // items and logos that follow each need a window of their own, since the inspector shows
        // what is selected.
        for (QWidget *control : inspectorControls(*rig)) {
            if (!triggers.contains(QStringLiteral("inspector:") + control->accessibleName()))
                missing << QStringLiteral("inspector:") + control->accessibleName();
        }
        // A selected text's section, with its background and entrance rows shown.
        {
            const std::unique_ptr<WindowRig> textRig = makeRig();
            // Turns the background and the entrance effect on while selecting, because their
            // further controls belong to rows that depend on them. textSelected() returns a step,
            // which is then run on this window.
            window_commands::textSelected([](SceneElement &e) {
                turnTextBackgroundOn(e);
                e.entranceEffect = SceneElement::EntranceEffect::fadeIn;
            })(*textRig);
            QVERIFY(textRig->window->inspectorPanel()->findChild<inspector::TextInspectorSection *>());
            for (QWidget *control : inspectorControls(*textRig)) {
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                // Controls shared by several selections would be found missing again and again;
                // the second test keeps each name once in the message.
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The selected zoom's and callout's sections, in each of their layouts.
        for (const auto select : window_commands::kSegmentSectionSelections) {
            const std::unique_ptr<WindowRig> sectionRig = makeRig();
            select(*sectionRig);
            for (QWidget *control : inspectorControls(*sectionRig)) {
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // A selected recording in a device frame and in the flat one, and a selected logo.
        for (const Step &select : {window_commands::mediaSelected(QStringLiteral("iphone-17-pro-max")),
                                   window_commands::mediaSelected(QStringLiteral("flat")),
                                   Step(window_commands::logoSelected)}) {
            const std::unique_ptr<WindowRig> itemRig = makeRig();
            select(*itemRig);
            for (QWidget *control : inspectorControls(*itemRig)) {
                // Asks whether the control would show if the inspector did, so the answer doesn't
                // depend on the window itself being on screen.
                if (!control->isVisibleTo(itemRig->window->inspectorPanel()))
                    continue; // a row of another frame kind: the other rig's
                const QString command = QStringLiteral("inspector:") + control->accessibleName();
                if (!triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The action bar's buttons, stops and sliders for each kind of selection.
        for (const auto select : window_commands::kBarSelections) {
            const std::unique_ptr<WindowRig> barRig = makeRig();
            select(*barRig);
            for (QWidget *widget : barRig->window->actionBar()->currentContent()->findChildren<QWidget *>()) {
                // Widgets that aren't commands, such as labels and containers, give an empty name
                // and are passed over.
                const QString command = window_commands::barCommandName(widget);
                if (!command.isEmpty() && !triggers.contains(command) && !missing.contains(command))
                    missing << command;
            }
        }
        // The organizer: every sidebar row and button, and each button of the card in every bucket.
        organizer::FloatingOrganizerSidebar *sidebar = rig->window->organizerSidebar();
        QStringList organizerCommands;
        for (const organizer::SidebarSection &section : organizer::sidebarSections()) {
            for (library::OrganizerBucket bucket : section.buckets)
                organizerCommands << QStringLiteral("organizer:") + organizer::bucketText(bucket);
        }
        for (QPushButton *button : sidebar->findChildren<QPushButton *>())
            organizerCommands << QStringLiteral("organizer:") + button->text();
        organizerCommands << QStringLiteral("card:Close");
        for (library::OrganizerBucket bucket : organizer::allBuckets()) {
            // Not every bucket has a bottom button; those without one add nothing to the list.
            if (const auto button = organizer::bucketBottomButton(bucket))
                organizerCommands << QStringLiteral("card:") + button->title;
        }
        for (const QString &command : std::as_const(organizerCommands)) {
            if (!triggers.contains(command))
                missing << command;
        }
        // The organizer: the menu of a picture's row and the card's "More actions".
        {
            const std::unique_ptr<WindowRig> organizerRig = makeRig();
            window_commands::organizerPictureListed(*organizerRig);
            organizer::OrganizerEntry *entry = nullptr;
            // Repeated until the picture is listed, as the organizer may take a while to show it.
            // The menu's entries are then read without opening a menu.
            QTRY_VERIFY((entry = window_commands::organizerEntryOf(*organizerRig, QStringLiteral("Cover.png"))));
            QStringList itemCommands;
            for (const organizer::OrganizerMenuEntry &item : entry->menuEntries()) {
                // An entry that is disabled for this picture can't be reached by a user, so no row
                // is asked for.
                if (item.role != organizer::OrganizerMenuEntry::Role::separator && item.enabled)
                    itemCommands << QStringLiteral("itemMenu:") + item.label;
            }
            for (QAction *action : organizerRig->window->organizerHost()->card()->moreButton()->menu()->actions())
                itemCommands << QStringLiteral("cardMenu:") + action->text();
            for (const QString &command : std::as_const(itemCommands)) {
                if (!triggers.contains(command))
                    missing << command;
            }
        }
        // The organizer: the menus of favourites outside the project, and the preview buttons.
        {
            // The favourites need their own setup, which would disturb the organizer rig above,
            // hence another window.
            const std::unique_ptr<WindowRig> favoritesRig = makeRig();
            for (const QString &command : window_commands::organizerFavoriteCommands(*favoritesRig)) {
                if (!triggers.contains(command))
                    missing << command;
            }
        }
        preview::ContextMenuServices offered;
        // Both answers are forced to yes, so that the list holds the entries that a real selection
        // might leave out.
        offered.canDuplicate = [] { return true; };
        offered.canReplace = [] { return true; };
        for (const preview::ElementMenuItem &item : preview::elementMenuItems(offered)) {
            if (!triggers.contains(QStringLiteral("context:") + item.title))
                missing << QStringLiteral("context:") + item.title;
        }
        // Comparing with an empty list, instead of testing isEmpty(), makes QTest report the
        // difference. All gaps are gathered before this point, so one run can name more than one.
        QCOMPARE(missing, QStringList());
    }

    // Within each menu of the window no two items share a mnemonic.
    void everyMenusMnemonicsAreUnique()
    {
        const std::unique_ptr<WindowRig> rig = makeRig();
        QStringList clashes;
        // A std::function because it calls itself for each submenu.
        const std::function<void(const QList<QAction *> &, const QString &)> walk =
            [&](const QList<QAction *> &actions, const QString &path) {
                // A new table for each call, so letters must differ within one menu while two
                // menus may use the same one. The menu bar's own titles are checked in the first
                // call.
                QHash<QString, QString> taken;
                for (QAction *action : actions) {
                    if (action->isSeparator())
                        continue;
                    // "&File" gives "Alt+F", and a text without a marked letter gives an empty
                    // key, which can't clash. Comparing keys and not texts makes the letter's case
                    // irrelevant.
                    const QString key = QKeySequence::mnemonic(action->text()).toString(QKeySequence::PortableText);
                    if (!key.isEmpty() && taken.contains(key))
                        clashes << path + QStringLiteral(": ") + taken.value(key) + QStringLiteral(" / ") + action->text();
                    else if (!key.isEmpty())
                        taken.insert(key, action->text());
                    if (QMenu *menu = action->menu()) {
                        // The items must be up to date before they are walked, as in menuItem().
                        emit menu->aboutToShow();
                        walk(menu->actions(), path + QLatin1Char('/') + window_commands::plainText(menu->title()));
                    }
                }
            };
        walk(rig->window->menuBar()->actions(), QStringLiteral("menu bar"));
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral(", "))));
    }

    void aClampedEntrySaysWhy_data()
    {
        QTest::addColumn<Step>("select");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("kept");
        QTest::addColumn<QString>("note"); // empty: none
        QTest::addColumn<QString>("inRange");
        // An empty Step: the scene is what the rig selects anyway, so there is nothing to arrange
        // and the test skips the call.
        const Step scene;
        QTest::newRow("duration too long") << scene << QStringLiteral("Duration in seconds")
                                           << QStringLiteral("99999999") << 600.0
                                           << QStringLiteral("\u201C99999999\u201D is out of range: held to 0.25\u2013600 s.")
                                           << QStringLiteral("4");
        // A value below the range is held to the lower bound: -5 becomes 0.25, and the note quotes
        // what was typed, not what was kept.
        QTest::newRow("duration below zero") << scene << QStringLiteral("Duration in seconds") << QStringLiteral("-5")
                                             << 0.25
                                             << QStringLiteral("\u201C-5\u201D is out of range: held to 0.25\u2013600 s.")
                                             << QStringLiteral("4");
        // The control case: 7.5 lies between 0.25 and 600, so it is kept as typed and no note may
        // appear.
        QTest::newRow("duration in range") << scene << QStringLiteral("Duration in seconds") << QStringLiteral("7.5")
                                           << 7.5 << QString() << QStringLiteral("4");
        QTest::newRow("text size") << window_commands::textSelected() << QStringLiteral("Font Size")
                                   << QStringLiteral("-5") << 1.0
                                   << QStringLiteral("\u201C-5\u201D is out of range: held to 1\u2013999.")
                                   << QStringLiteral("40");
        // Here the upper bound is fractional: 0.8 is held to 0.5. The note carries no unit, unlike
        // the one for a duration.
        QTest::newRow("callout radius") << Step(window_commands::selectCallout) << QStringLiteral("Radius")
                                        << QStringLiteral("0.8") << 0.5
                                        << QStringLiteral("\u201C0.8\u201D is out of range: held to 0\u20130.5.")
                                        << QStringLiteral("0.2");
        // The fade-in keeps to what the fade-out leaves of the track.
        const Step shortMusic = [](WindowRig &rig) {
            // The bound depends on the track: 1.8 s long with a fade-out of 0.2 s leaves 1.8 - 0.2
            // = 1.6 s for the fade-in, which is the kept value and the limit named in the note.
            MusicTrack track;
            track.assetFilename = QStringLiteral("song.m4a");
            track.originalName = QStringLiteral("Song.m4a");
            track.sourceDuration = 60;
            track.duration = 1.8;
            track.fadeOut = 0.2;
            rig.project().setMusicTrack(track);
            library::selectMusicTrack(rig.controller());
        };
        QTest::newRow("music fade-in past the fade-out") << shortMusic << QStringLiteral("Fade In") << QStringLiteral("99")
                                                         << 1.6
                                                         << QStringLiteral("\u201C99\u201D is out of range: held to 0\u20131.6 s.")
                                                         << QStringLiteral("0.5");
    }
    // A typed number outside a field's range is held to it, and the field says so in red under
    // itself until the next entry or until Undo puts the number back, as the colour fields do
    // for a code they refuse.
    void aClampedEntrySaysWhy()
    {
        QFETCH(Step, select);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(double, kept);
        QFETCH(QString, note);
        QFETCH(QString, inRange);
        const std::unique_ptr<WindowRig> rig = makeRig();
        if (select)
            select(*rig);
        QCoreApplication::processEvents();
        // A QPointer because an edit or an undo may rebuild the inspector and delete the field; it
        // then reads null instead of pointing at freed memory.
        QPointer<widgets::ScrubField> scrub = qobject_cast<widgets::ScrubField *>(inspectorControl(*rig, field));
        QVERIFY2(scrub && scrub->isVisible(), qPrintable(field));
        // Read before any typing, as this is the number Undo must bring back.
        const double before = scrub->value();
        // Captures `scrub` by reference, so after the field has been looked up again the same
        // lambda types into the new one. The wait for selected text makes the keys replace the old
        // number.
        const auto type = [&scrub](const QString &text) {
            QTest::mouseClick(scrub->findChild<QWidget *>(QStringLiteral("inputClickCatcher")), Qt::LeftButton);
            auto *number = scrub->findChild<QLineEdit *>(QStringLiteral("scrubNumber"));
            QTRY_VERIFY(number->hasSelectedText());
            QTest::keyClicks(number, text);
            QTest::keyClick(number, Qt::Key_Return);
        };
        type(typed);
        QTRY_COMPARE(scrub->value(), kept);
        if (!note.isEmpty()) {
            // Undo puts the number back, and the note about the held one goes with it.
            QTRY_VERIFY(!scrub->note()->isHidden());
            QTRY_VERIFY(rig->window->undoAction()->isEnabled());
            rig->window->undoAction()->trigger();
            // Looked up anew after the undo, in case the inspector was rebuilt.
            QTRY_VERIFY((scrub = qobject_cast<widgets::ScrubField *>(inspectorControl(*rig, field))));
            QTRY_COMPARE(scrub->value(), before);
            QVERIFY(scrub->note()->isHidden());
            // Typed a second time because the undo took the note away, and the checks of its text,
            // colour and place below need it on show.
            type(typed);
            QTRY_COMPARE(scrub->value(), kept);
        }
        // May be null for an entry in range, as a field needs no note label before it has
        // something to say.
        const auto *said = scrub->findChild<QLabel *>(QStringLiteral("scrubNote"));
        if (note.isEmpty()) {
            QVERIFY(!said || said->isHidden());
        } else {
            QVERIFY(said);
            QVERIFY(said->isVisible());
            QCOMPARE(said->text(), note);
            QCOMPARE(said->palette().color(said->foregroundRole()), widgets::refusalRed());
            // Under the number, and nothing of the inspector over it: the rows below made room.
            QVERIFY(said->geometry().top() >= scrub->findChild<QLineEdit *>(QStringLiteral("scrubNumber"))->geometry().bottom());
            QWidget *content = rig->window->inspectorPanel()->widget();
            const QPoint middle = said->mapTo(content, said->rect().center());
            // childAt() gives the topmost child at that point, so another control drawn over the
            // note would be found instead. It is retried because the rows below may still be
            // moving down. The casts merely give both sides the same pointer type.
            QTRY_COMPARE(content->childAt(middle), static_cast<QWidget *>(const_cast<QLabel *>(said)));
        }
        // The next entry in range clears it.
        type(inRange);
        // The field may show the number in the user's format, but the comparison is between
        // values, so display rounding plays no part.
        QTRY_COMPARE(scrub->value(), QLocale().toDouble(inRange));
        QVERIFY(!said || said->isHidden());
    }

    void tabKeepsTheFocusedInspectorControlInSight_data()
    {
        QTest::addColumn<Step>("select");
        QTest::newRow("scene") << Step();
        QTest::newRow("recording in a phone") << window_commands::mediaSelected(QStringLiteral("iphone-17-pro-max"));
        QTest::newRow("recording in the flat frame") << window_commands::mediaSelected(QStringLiteral("flat"));
    }
    // Tab from the name field goes through every control the inspector shows, top to bottom and
    // in each row left to right, and whichever way the keyboard reaches a control (also from
    // outside the inspector, the inspector scrolled elsewhere) the inspector scrolls so that it
    // is in sight.
    void tabKeepsTheFocusedInspectorControlInSight()
    {
        QFETCH(Step, select);
        const std::unique_ptr<WindowRig> rig = makeRig();
        rig->window->resize(1280, 640); // the inspector scrolls
        if (select)
            select(*rig);
        QCoreApplication::processEvents();
        inspector::InspectorPanel *panel = rig->window->inspectorPanel();
        QWidget *content = panel->widget();
        QWidget *viewport = panel->viewport();
        // Controls hidden for the present selection are left out, since Tab isn't expected to stop
        // at them.
        QList<QWidget *> shown;
        for (QWidget *control : inspectorControls(*rig)) {
            if (control->isVisibleTo(panel))
                shown << control;
        }
        QLineEdit *name = nullptr;
        // Keeps the first line edit in the list, which is taken as the name field and as the start
        // of the walk.
        for (QWidget *control : std::as_const(shown))
            name = name ? name : qobject_cast<QLineEdit *>(control);
        QVERIFY(name);
        QVERIFY(kinora::testing::makeActive(*rig->window));
        // Inside a number field the focus sits on the inner line edit, which may have no
        // accessible name; the parent's name then makes the message readable.
        const auto nameOf = [](QWidget *focus) {
            return focus->accessibleName().isEmpty() ? focus->parentWidget()->accessibleName() : focus->accessibleName();
        };
        // The whole control must lie in the visible part; one cut off at an edge counts as out of
        // sight.
        const auto inSight = [viewport](QWidget *focus) {
            return viewport->rect().contains(QRect(focus->mapTo(viewport, QPoint(0, 0)), focus->size()));
        };

        // Through the inspector, from its name field on.
        name->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QList<QWidget *> order{name};
        // The walk ends when Tab comes back to the name field or leaves the inspector. The limit
        // of 400 stops it should Tab circle among controls without doing either.
        for (int i = 0; i < 400; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (focus == name || !content->isAncestorOf(focus))
                break;
            QTRY_VERIFY2(inSight(focus), qPrintable(nameOf(focus) + QStringLiteral(" out of sight")));
            order << focus;
        }
        QSet<QWidget *> reached;
        for (qsizetype i = 0; i < order.size(); ++i) {
            // The widgets above each stop are marked too, so a number field counts as reached when
            // the line edit inside it got the focus. Otherwise each such field would be reported
            // as missing.
            for (QWidget *up = order.at(i); up && up != panel; up = up->parentWidget())
                reached.insert(up);
            if (i == 0)
                continue;
            const QPoint was = order.at(i - 1)->mapTo(content, QPoint(0, 0));
            const QPoint now = order.at(i)->mapTo(content, QPoint(0, 0));
            // Tops less than 8 px apart count as one row, as controls of different heights don't
            // line up exactly. Tops at 100 and 105 are thus compared by x, which must grow; tops
            // at 100 and 130 are compared by y.
            const bool sameRow = std::abs(now.y() - was.y()) < 8;
            QVERIFY2(sameRow ? now.x() > was.x() : now.y() > was.y(),
                     qPrintable(nameOf(order.at(i - 1)) + QStringLiteral(" before ") + nameOf(order.at(i))));
        }
        QStringList missing;
        for (QWidget *control : std::as_const(shown)) {
            if (!reached.contains(control))
                missing << control->accessibleName();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));

        // Each control from the one before it in the window's Tab chain, the inspector scrolled
        // to its other end meanwhile.
        QScrollBar *scroll = panel->verticalScrollBar();
        // If everything fitted, each control would be in sight without any scrolling and the loop
        // below would prove nothing.
        QVERIFY(scroll->maximum() > 0);
        for (QWidget *control : std::as_const(order)) {
            QWidget *before = control->previousInFocusChain();
            // Goes back past widgets that Tab would skip: those without a Tab focus policy, hidden
            // ones and disabled ones. The chain is a ring, so meeting `control` again ends the
            // search.
            while (before != control && !((before->focusPolicy() & Qt::TabFocus) && before->isVisible() && before->isEnabled()))
                before = before->previousInFocusChain();
            before->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), before);
            const int top = control->mapTo(content, QPoint(0, 0)).y();
            // Scrolls to the end away from the control. In content 1000 high, a control at 700
            // sends the view to the top and one at 200 sends it to the bottom, so the following
            // Tab must bring it back into sight.
            scroll->setValue(top > content->height() / 2 ? 0 : scroll->maximum());
            // The key goes to the widget before the control, not to the control itself, so the
            // focus arrives by the Tab chain, and for the name field from outside the list of
            // stops walked above.
            QTest::keyClick(before, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            QTRY_VERIFY2(inSight(control), qPrintable(nameOf(control) + QStringLiteral(" out of sight from ") + nameOf(before)));
        }
    }
};

KINORA_TEST_MAIN(WindowCommandsTest)
#include "tst_window_commands.moc"
