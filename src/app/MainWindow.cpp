/*
 * Builds and runs one document window: it owns the session, the undo history and the project
 * controller, wires them to the panels, toolbar and menus, and carries the document through
 * saving, closing and tear-down. Signals from the project, controller, undo history and clipboards
 * lead to updateCommands, which recomputes the menu items from freshly gathered facts. Saving
 * funnels through save, saveAs and saveTo, which report to an optional callback, and closing with
 * unsaved changes waits on that callback. Showing the window attaches the undo history and key
 * monitor, and tear-down cuts signals and deletes panels before the controller they read.
 */
#include "app/MainWindow.h"

#include "app/ColorResources.h"
#include "app/DocumentPaths.h"
#include "app/PackageFileDialog.h"
#include "app/MediaPanels.h"
#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "app/MenuRules.h"
#include "app/SaveQuestionRules.h"
#include "app/PreviewHintsOverlay.h"
#include "app/RichTips.h"
#include "app/TimelinePanelFrame.h"
#include "app/WindowKeyMonitor.h"
#include "app/WindowOverlays.h"
#include "app/MediaImportAlert.h"
#include "app/OpenNotesRules.h"
#include "app/WindowSizing.h"
#include "controller/PreviewSync.h"
#include "controller/SceneEdits.h"
#include "controller/Selection.h"
#include "document/FavoritesStore.h"
#include "document/UserPreferences.h"
#include "editing/CalloutRegionSheet.h"
#include "editing/CameraMotion.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementAnimation.h"
#include "editing/ElementClipboard.h"
#include "editing/LayoutDrag.h"
#include "editing/MediaPlacement.h"
#include "editing/SceneLayout.h"
#include "editing/ZoomTargetPickerSheet.h"
#include "export/ExportSheet.h"
#include "inspector/InspectorPanel.h"
#include "library/MediaPaste.h"
#include "library/MusicSession.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "platform/AppIdentity.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Symbols.h"
#include "platform/x11/X11PointerButtons.h"
#include "preview/AssetSchemeHandler.h"
#include "preview/MouseIdleWait.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewPanel.h"
#include "strip/SceneStripView.h"
#include "timeline/actionbar/TimelineActionBar.h"
#include "timeline/panel/TimelineView.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace kinora::app {

Q_LOGGING_CATEGORY(lcMainWindow, "kinora.app.window")

MainWindow::MainWindow(std::unique_ptr<DocumentSession> session, ControllerServices services, QWidget *parent,
                       organizer::OrganizerForm organizerForm)
    : QMainWindow(parent), m_session(std::move(session)), m_undoManager(std::make_unique<UndoManager>()),
      m_controller(std::make_unique<ProjectController>(*m_session->document()->project(), m_session->document(),
                                                       std::move(services)))
{
    m_organizerForm = organizerForm;
    // Before the first page loads: pages carry the scenes' timelines, and seeks drive the music.
    editing::installSceneAnimation(*m_controller);
    // The hooks go in before the check for missing ones further down and before updateCommands
    // first runs, since that enables Duplicate just when the duplicateElement hook is set.
    editing::installCameraMotion(*m_controller);
    editing::installMediaPlacement(*m_controller);
    editing::installSceneLayout(*m_controller);
    MediaPanels(*m_controller, this).installHooks();
    library::MusicSession::of(*m_controller);
    editing::presentCalloutRegionSheets(*m_controller, this);
    editing::presentZoomTargetPickers(*m_controller, this);
    // No page rebuild starts under a press or a drag. The X server is asked: Qt's own record
    // of the buttons can keep a press whose release went to another window.
    auto pointer = std::make_shared<x11::PointerButtonProbe>();
    // The lambda holds the probe by shared pointer, so the probe lives as long as a copy of the
    // lambda does, past the end of this constructor.
    preview::installMouseIdleWait(m_controller->engine(), [pointer] { return pointer->buttonHeld(); });
    // The page process starts and compiles the page's libraries while the window is built and
    // shown and the scenes' media prepared, so the first preview load finds them ready. Once
    // the event loop runs: the window is not held up. A document without scenes loads no page.
    if (!m_session->document()->project()->scenes().isEmpty()) {
        // The engine is also the timer's context object: if it is destroyed before the event loop
        // runs, Qt drops the call and the raw pointer captured here is not used.
        QTimer::singleShot(0, &m_controller->engine(),
                           [engine = &m_controller->engine()] { engine->warmUp(); });
    }

    // An accepted close deletes the window, so it must be created with new. Qt defers that
    // deletion to the event loop, which is why closeAsking can still read members after close()
    // returns, while a save callback arriving later has to check that the window still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kDocumentWindowMinimumSize);
    // Stays empty when there is no primary screen, and the default size is then worked out without
    // a screen to fit.
    std::optional<QSizeF> available;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        available = QSizeF(screen->availableGeometry().size());
    resize(defaultDocumentWindowSize(available));
    setUnifiedTitleAndToolBarOnMac(true);

    // The order matters. buildToolbar reads m_inspectorDock and buildMenus reads m_organizerDock,
    // so both docks must exist by then; buildMenus also puts m_projectSettingsMenu, m_exportAction
    // and m_inspectorAction, made by buildToolbar, into the menus.
    buildLayout();
    buildToolbar();
    buildMenus();
    updateTitle();
    new WindowOverlays(*m_controller, this);
    new MediaImportAlert(*m_controller, this);
    // A hook left out would make its commands do nothing without a word; tests turn this
    // warning into a failure.
    for (const QString &hook : m_controller->hooks().missing())
        qCWarning(lcMainWindow).noquote() << "controller hook" << hook << "not installed: its commands do nothing";

    m_session->followUndoHistory(*m_undoManager);
    connect(m_session.get(), &DocumentSession::editedChanged, this, &MainWindow::updateTitle);
    connect(&m_session->recoveryCopy(), &RecoveryCopy::cannotWrite, this, &MainWindow::showRecoveryCopyFailure);
    connect(m_session.get(), &DocumentSession::displayNameChanged, this, &MainWindow::updateTitle);
    Project *project = m_session->document()->project();
    // The check marks follow the project's own values, so a change of rate or size moves them even
    // when it was not chosen in this menu.
    for (auto signal : {&Project::fpsChanged, &Project::widthChanged, &Project::heightChanged})
        connect(project, signal, this, &MainWindow::rebuildProjectSettingsMenu);
    connect(project, &Project::scenesChanged, this, &MainWindow::updateCommands);
    connect(project, &Project::selectedSceneChanged, this, &MainWindow::updateCommands);
    // With a scene selected the action bar stands above the timeline, which moves up closer.
    connect(project, &Project::selectedSceneChanged, this, [this] {
        // Starts from the current margins so that just the top one changes and the sides and
        // bottom keep their values.
        QMargins margins = m_timelinePanel->layout()->contentsMargins();
        margins.setTop(m_session->document()->project()->selectedScene() ? kTimelineTopPaddingWithScene
                                                                          : kTimelineTopPadding);
        m_timelinePanel->layout()->setContentsMargins(margins);
    });
    ProjectController *controller = m_controller.get();
    for (auto signal : {&ProjectController::isExportingChanged, &ProjectController::exportCompletedChanged,
                        &ProjectController::isExtractingMediaChanged, &ProjectController::selectionChanged})
        connect(controller, signal, this, &MainWindow::updateCommands);
    connect(m_undoManager.get(), &UndoManager::stateChanged, this, &MainWindow::updateCommands);
    connect(&editing::ElementClipboard::shared(), &editing::ElementClipboard::entryChanged, this,
            &MainWindow::updateCommands);
    // Whether there is media to paste depends on the system clipboard, which another application
    // can change at any time.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::updateCommands);
    connect(controller, &ProjectController::isExportingChanged, this,
            [this] { m_previewPanel->setExporting(m_controller->isExporting()); });
    // The rows are disabled while an export reads the project.
    connect(controller, &ProjectController::isExportingChanged, this, &MainWindow::rebuildProjectSettingsMenu);
    // The connections above report later changes only, so the menu and the command states are
    // filled once by hand here.
    rebuildProjectSettingsMenu();
    updateCommands();
    // Opens the sheet when the flag turns true, unless one is already a child of the window. The
    // sheet's callback sets the flag back to false; without that, setShowExportSheet(true) would
    // find the value unchanged and the next Export would open nothing.
    connect(this, &MainWindow::showExportSheetChanged, this, [this](bool show) {
        if (show && !findChild<exporting::ExportSheet *>())
            exporting::presentExportSheet(this, *m_controller, [this] { setShowExportSheet(false); });
    });
}

MainWindow::~MainWindow()
{
    // Nothing of the window is updated while its parts go.
    m_undoManager->disconnect(this);
    m_controller->disconnect(this);
    // This clipboard and the system one outlive the window. A change arriving during the rest of
    // the tear-down would otherwise reach updateCommands, which reads the controller that is about
    // to go.
    editing::ElementClipboard::shared().disconnect(this);
    QGuiApplication::clipboard()->disconnect(this);
    m_keyMonitor.reset();
    // The panel hands the engine's web view back before the controller and its engine go.
    delete m_previewPanel;
    // Qt takes a deleted widget out of its parent's list of children, so the base class destructor
    // does not delete it again. The pointer is cleared because events may still be handled before
    // this destructor ends.
    m_previewPanel = nullptr;
    // The inspector reads the controller and its engine whenever they notify.
    delete m_inspector;
    m_inspector = nullptr;
    // The other panels read the controller as they paint, and a part of the controller may wait
    // in an event loop of its own as it goes (the music's sound output does): a hidden window
    // paints nothing meanwhile.
    hide();
    // Done here instead of being left to the destruction of the members, so the controller goes
    // while the session's document and the undo history it was given are still alive.
    m_controller.reset();
}

void MainWindow::buildToolbar()
{
    auto *toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Disabling this action keeps the toolbar from being hidden through the window's context menu,
    // which would take the buttons with it.
    toolbar->toggleViewAction()->setEnabled(false);
    // The empty widget takes up the free width and so pushes what is added after it to the
    // trailing end.
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    // 1. The update pill: shown while an update is waiting (filled in by the updater).
    auto *pill = new QToolButton(toolbar);
    pill->setObjectName(QStringLiteral("updatePill"));
    pill->setText(tr("Update Available"));
    QPixmap dot(14, 14);
    dot.fill(Qt::transparent);
    {
        // The painter has its own block so that it has finished before the pixmap is put into an
        // icon. The dot is centred: it starts at 3.5 and is 7 wide, so its middle lies at 7, half
        // of the 14 pixel square.
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(widgets::colorFor(widgets::ColorResource::brand,
                                  colorSchemeFor(UserPreferences::shared().theme(), QApplication::palette())));
        painter.drawEllipse(QRectF(3.5, 3.5, 7, 7));
    }
    pill->setIcon(QIcon(dot));
    pill->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget itself, so the action is kept as well as the button.
    m_updatePillAction = toolbar->addWidget(pill);
    m_updatePillAction->setVisible(false);
    m_updatePill = pill;

    // 2. Project settings: frame rate and aspect ratio.
    m_projectSettingsMenu = new QMenu(tr("Project Settings"), this);
    auto *settings = new QToolButton(toolbar);
    settings->setObjectName(QStringLiteral("projectSettingsButton"));
    settings->setText(tr("Project Settings"));
    settings->setIcon(ui::symbolIcon(u"gearshape"));
    settings->setToolTip(tr("Project settings: frame rate and aspect ratio"));
    settings->setMenu(m_projectSettingsMenu);
    settings->setPopupMode(QToolButton::InstantPopup);
    settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->addWidget(settings);

    // 3. Export.
    m_exportAction = new QAction(tr("Export…"), this);
    m_exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_exportAction->setIcon(ui::symbolIcon(u"square.and.arrow.up"));
    m_exportAction->setIconText(tr("Export"));
    connect(m_exportAction, &QAction::triggered, this, [this] { setShowExportSheet(true); });
    toolbar->addAction(m_exportAction);

    // 4. Inspector.
    m_inspectorAction = m_inspectorDock->toggleViewAction();
    m_inspectorAction->setText(tr("Inspector"));
    m_inspectorAction->setIcon(ui::symbolIcon(u"sidebar.trailing"));
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    toolbar->addAction(m_inspectorAction);
}

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&New"), QKeySequence::New, this, &MainWindow::newRequested);
    file->addAction(tr("&Open…"), QKeySequence::Open, this, &MainWindow::openRequested);
    m_recentMenu = file->addMenu(tr("Open &Recent"));
    m_screenRecordingAction =
        file->addAction(tr("New Screen Recor&ding"), this, &MainWindow::newScreenRecordingRequested);
    file->addSeparator();
    file->addAction(tr("&Save"), QKeySequence::Save, this, [this] { save(); });
    file->addAction(tr("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this, [this] { saveAs(); });
    file->addSeparator();
    file->addAction(m_exportAction);
    file->addSeparator();
    file->addAction(tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), this, &QWidget::close);
    QAction *quit = file->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &MainWindow::quitRequested);
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    m_undoAction = edit->addAction(tr("Undo"), QKeySequence::Undo, this, [this] { m_undoManager->undo(); });
    m_redoAction = edit->addAction(tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this,
                                   [this] { m_undoManager->redo(); });
    edit->addSeparator();
    // No shortcuts on these: Ctrl+C, Ctrl+V and Ctrl+D are the window's own keys, under its own rules.
    m_copyAction = edit->addAction(tr("Copy Element"), this, [this] {
        // The selection is read when the item is triggered, not when the menu was last updated.
        // With no copyable element the clipboard keeps what it held.
        if (const std::optional<SceneElement> element = editing::copyableSelectedElement(*m_controller))
            editing::ElementClipboard::shared().copy(*element, m_controller->document());
    });
    m_pasteAction = edit->addAction(tr("Paste Media"), this, [this] {
        (void)library::pasteFromClipboard(*m_controller, editing::ElementClipboard::shared());
    });
    m_duplicateAction = edit->addAction(tr("Duplicate Element"), this, [this] {
        // An empty std::function throws when called, so the hook is tested along with the
        // selection. updateCommands disables the item under the same condition on the hook.
        if (const std::optional<SceneElement> element = duplicatableSelectedElement(*m_controller);
            element && m_controller->hooks().duplicateElement)
            m_controller->hooks().duplicateElement(*element);
    });
    m_sliceAction = edit->addAction(tr("Slice at Playhead"), QKeySequence(Qt::CTRL | Qt::Key_B), this, [this] {
        // Ctrl+B can arrive while someone is typing or dragging, so both facts are taken at the
        // moment of the press and handed to the slicing code.
        editing::sliceAtPlayhead(*m_controller, {isTextEntry(QApplication::focusWidget()),
                                                  QGuiApplication::mouseButtons() != Qt::NoButton});
    });
    // Refreshes titles and states just before the menu opens, which also covers changes that none
    // of the connected signals announce.
    connect(edit, &QMenu::aboutToShow, this, &MainWindow::updateCommands);
    edit->addSeparator();
    m_settingsAction = edit->addAction(tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), this,
                                       &MainWindow::settingsRequested);
    m_settingsAction->setMenuRole(QAction::PreferencesRole);

    QMenu *project = menuBar()->addMenu(tr("&Project"));
    project->addMenu(m_projectSettingsMenu);
    // The same two pickers, reachable from the keyboard.
    connect(project, &QMenu::aboutToShow, this, &MainWindow::rebuildProjectSettingsMenu);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addAction(m_inspectorAction);
    QAction *organizer = m_organizerDock->toggleViewAction();
    organizer->setText(tr("Organizer"));
    view->addAction(organizer);
    view->addSeparator();
    QAction *inspector = view->addAction(tr("Show Web Inspector"), QKeySequence(Qt::Key_F12), this,
                                         [this] { m_previewPanel->showWebInspector(); });
    inspector->setObjectName(QStringLiteral("showWebInspector"));

    QMenu *window = menuBar()->addMenu(tr("&Window"));
    window->addAction(tr("Recover Mouse Input"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), this,
                      &MainWindow::recoverMouseInput);

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *about = help->addAction(tr("About Plinkwave Kinora"), this, &MainWindow::aboutRequested);
    about->setMenuRole(QAction::AboutRole);
    help->addSeparator();
    // Enabled by the application while a check may start.
    m_checkForUpdatesAction = help->addAction(tr("Check for Updates…"), this, &MainWindow::checkForUpdatesRequested);
    m_checkForUpdatesAction->setEnabled(false);
}

void MainWindow::updateTitle()
{
    // Qt replaces the [*] with its mark for unsaved changes, or with nothing, according to
    // setWindowModified. Without the placeholder the edited state would not show in the title. The
    // title is set before the file path because Qt makes up a title from the path only when none
    // has been set.
    setWindowTitle(m_session->displayName() + QStringLiteral("[*]"));
    setWindowModified(m_session->isEdited());
    if (m_session->packagePath())
        setWindowFilePath(*m_session->packagePath());
}

void MainWindow::rebuildProjectSettingsMenu()
{
    const Project *project = m_session->document()->project();
    // Read anew at each rebuild, which is why the constructor also connects isExportingChanged to
    // this method.
    const bool editable = !m_controller->refusesEdits();
    m_projectSettingsMenu->clear();
    m_projectSettingsMenu->addSection(tr("Frame Rate"));
    // An action group is exclusive by default, so checking one rate unchecks the previous one.
    // Rates and sizes have separate groups and therefore do not uncheck each other.
    auto *rates = new QActionGroup(m_projectSettingsMenu);
    for (const SettingsRow &row : frameRateRows(project->fps())) {
        QAction *action = m_projectSettingsMenu->addAction(row.text);
        action->setCheckable(true);
        action->setChecked(row.selected);
        action->setActionGroup(rates);
        action->setData(row.value);
        action->setEnabled(editable);
        // The value is captured by copy, because the row belongs to a list that need not outlive
        // this loop while the action stays in the menu.
        connect(action, &QAction::triggered, this, [this, value = row.value] { chooseFrameRate(value); });
    }
    m_projectSettingsMenu->addSection(tr("Aspect Ratio"));
    auto *sizes = new QActionGroup(m_projectSettingsMenu);
    for (const SettingsRow &row : aspectRatioRows(project->width(), project->height())) {
        QAction *action = m_projectSettingsMenu->addAction(row.text);
        action->setCheckable(true);
        action->setChecked(row.selected);
        action->setActionGroup(sizes);
        action->setData(row.value);
        action->setEnabled(editable);
        connect(action, &QAction::triggered, this, [this, value = row.value] { chooseAspectRatio(value); });
    }
}

void MainWindow::chooseFrameRate(const QString &rowValue)
{
    // An empty result means there is nothing to set, and the project is then left untouched.
    if (const std::optional<int> rate = frameRateToApply(rowValue, m_controller->project().fps()))
        setFrameRate(*m_controller, *rate);
    // A refused or unchanged choice leaves the checked row where the project's value is.
    rebuildProjectSettingsMenu();
}

void MainWindow::chooseAspectRatio(const QString &rowValue)
{
    if (const std::optional<SizePreset> preset = presetForRow(rowValue))
        setAspectRatio(*m_controller, preset->width, preset->height);
    // The click has already moved the check mark within its group, whether or not a preset was
    // found or the project took the size. Rebuilding from the project's width and height puts the
    // mark where it belongs.
    rebuildProjectSettingsMenu();
}

// Collects the facts that menuStates and projectEditable decide from. They are gathered anew on
// each call, so nothing here can go stale; the two element kinds keep their default when the
// clipboard holds no element or none is selected.
MenuInputs MainWindow::menuInputs() const
{
    MenuInputs inputs;
    inputs.hasWindow = true;
    inputs.busy = m_controller->isBusy();
    inputs.sceneCount = int(m_controller->project().scenes().size());
    inputs.pasteboardHasMedia = library::canPaste(library::PasteTarget::media);
    if (const editing::ElementClipboard::Entry *held = editing::ElementClipboard::shared().currentEntry()) {
        // There is no default case, so a compiler that checks enum switches can point out an
        // element kind added later. The switch on the selected element below needs the same
        // addition.
        switch (held->element.kind) {
        case SceneElement::Kind::text: inputs.clipboardElement = ElementKindForMenu::text; break;
        case SceneElement::Kind::model3D: inputs.clipboardElement = ElementKindForMenu::model3D; break;
        case SceneElement::Kind::media: inputs.clipboardElement = ElementKindForMenu::media; break;
        case SceneElement::Kind::logo: inputs.clipboardElement = ElementKindForMenu::logo; break;
        }
    }
    if (const std::optional<SceneElement> element = selectedElement(*m_controller)) {
        switch (element->kind) {
        case SceneElement::Kind::text: inputs.selectedElement = ElementKindForMenu::text; break;
        case SceneElement::Kind::model3D: inputs.selectedElement = ElementKindForMenu::model3D; break;
        case SceneElement::Kind::media: inputs.selectedElement = ElementKindForMenu::media; break;
        case SceneElement::Kind::logo: inputs.selectedElement = ElementKindForMenu::logo; break;
        }
    }
    return inputs;
}

void MainWindow::setShowExportSheet(bool show)
{
    // An unchanged value emits nothing, so closing a sheet that is already marked closed does not
    // start another round of signals.
    if (m_showExportSheet == show)
        return;
    // Stored before the signal goes out, so that a slot which calls back into this setter, as the
    // sheet's closing callback does, compares against the new value.
    m_showExportSheet = show;
    emit showExportSheetChanged(show);
}

// Sets the menu items from one reading of the window's state. It uses the actions without null
// checks, so buildToolbar and buildMenus must have run before the first call and before the
// signals are connected to it.
void MainWindow::updateCommands()
{
    const MenuStates states = menuStates(menuInputs());
    m_exportAction->setEnabled(states.exportItem.enabled);
    m_duplicateAction->setText(states.duplicate.title);
    // The rules know nothing of the controller's hooks, so the presence of this one is added here.
    m_duplicateAction->setEnabled(states.duplicate.enabled && bool(m_controller->hooks().duplicateElement));
    m_copyAction->setText(states.copy.title);
    m_copyAction->setEnabled(states.copy.enabled);
    m_pasteAction->setText(states.paste.title);
    m_pasteAction->setEnabled(states.paste.enabled);
    m_sliceAction->setEnabled(states.slice.enabled);
    // A finished recording is added to the project: not while an export reads it.
    m_screenRecordingAction->setEnabled(projectEditable(menuInputs()));
    m_undoAction->setText(m_undoManager->undoMenuTitle());
    // Undo and redo change the project, so a filled history is not enough: the project must be
    // editable as well.
    m_undoAction->setEnabled(m_undoManager->canUndo() && projectEditable(menuInputs()));
    m_redoAction->setText(m_undoManager->redoMenuTitle());
    m_redoAction->setEnabled(m_undoManager->canRedo() && projectEditable(menuInputs()));
}

// Saves to the document's own place. Without one it becomes saveAs; while another save runs it
// starts over once that one ends; and a place that no longer counts as the document's own is asked
// about first. The callback may be empty and receives false when the user declines.
void MainWindow::save(std::function<void(bool)> done)
{
    if (!m_session->packagePath()) {
        saveAs(std::move(done));
        return;
    }
    // While a save runs, the place holds, for a moment, the folder it has just written, which
    // the window takes for its own only once it has finished: the place is looked at then.
    if (m_session->isSaving()) {
        // Single-shot, so the callback is taken over once, and queued, so save starts over from
        // the event loop and not from inside the session's signal. The earlier save's result is
        // ignored because this call makes its own. If yet another save has begun by then, the wait
        // simply repeats. The lambda is mutable because it moves the callback on.
        connect(
            m_session.get(), &DocumentSession::saveFinished, this,
            [this, done = std::move(done)](bool) mutable { save(std::move(done)); },
            Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
        return;
    }
    // Copied, because the question below runs an event loop in which the session's path could
    // change.
    const QString package = *m_session->packagePath();
    const std::optional<ForeignPlace> foreign = m_session->foreignPlace();
    if (foreign && !confirmReplacing(package, replacingForeignPlaceText(*foreign))) {
        if (done)
            done(false);
        return;
    }
    saveTo(package, std::move(done));
}

void MainWindow::saveTo(const QString &packagePath, std::function<void(bool)> done)
{
    // The failure is told to the user here, so callers need no message of their own: closeEvent,
    // for instance, just leaves the window open when it gets false.
    m_session->saveTo(packagePath, [this, done = std::move(done)](const Status<DocumentError> &result) {
        if (!result)
            ui::warnPlainly(this, tr("Couldn't Save"), result.error().message);
        if (done)
            done(result.ok());
    });
}

void MainWindow::saveAs(std::function<void(bool)> done)
{
    // A saved project starts the dialog in the folder that holds its package: /work/Talk.kinora
    // gives /work. An unsaved one starts from the documents location.
    const QString folder = m_session->packagePath()
        ? QFileInfo(*m_session->packagePath()).absolutePath()
        : dialogStartFolder(QStandardPaths::DocumentsLocation);
    // The dialog would ask about the name as typed; the package written has the extension
    // added, so the question is asked here about that one.
    PackageFileDialog dialog(this, tr("Save Project"), folder + QLatin1Char('/') + m_session->displayName(),
                             tr("Plinkwave Kinora Project (*.kinora)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const std::optional<QString> chosen = dialog.choose();
    // A cancelled dialog becomes an empty path, which the test below treats like a declined
    // replacement: nothing is written and the callback gets false.
    const QString package = chosen ? withPackageExtension(*chosen) : QString();
    // The tests run from left to right, so an empty path asks nothing and a new name is saved
    // without a question. Only a package that already exists brings up the box, and then the
    // folder's name alone is shown: for /work/Talk.kinora that is “work”.
    if (package.isEmpty()
        || (packageExists(package)
            && !confirmReplacing(package, tr("A project with the same name already exists in “%1”. Replacing it will "
                                             "overwrite its current contents.")
                                              .arg(QFileInfo(package).absoluteDir().dirName())))) {
        if (done)
            done(false);
        return;
    }
    saveTo(package, std::move(done));
}

bool MainWindow::confirmReplacing(const QString &packagePath, const QString &why)
{
    QMessageBox box(QMessageBox::Warning, tr("Save Project"),
                    tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(packagePath).fileName()),
                    QMessageBox::NoButton, this);
    ui::showPlainly(box);
    box.setInformativeText(why);
    QPushButton *replace = box.addButton(tr("&Replace"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    // Cancel is the default, so pressing Return by habit does not overwrite a project.
    box.setDefaultButton(cancel);
    box.exec();
    // The buttons are compared by pointer, since one added with a role has no standard button
    // code. Cancel and Escape both give false; only a click on Replace gives true.
    return box.clickedButton() == replace;
}

// Closes the window and reports the outcome once. Without a pending save the answer is given here:
// true for a clean or discarded document, false after Cancel. If Save was chosen, the save
// callback in closeEvent answers later.
void MainWindow::closeAsking(std::function<void(bool closed)> done)
{
    // Stored before close(), because closeEvent runs inside that call and its save may end there
    // too, as when the save dialog is cancelled.
    m_closeDone = std::move(done);
    const bool closed = close();
    // A save asked for on the way answers when it has finished.
    if (closed || !m_savingToClose) {
        // Taking the callback out leaves the member empty, so it cannot run twice. If the save has
        // already ended inside close(), its callback took the function first and nothing is called
        // here.
        if (std::function<void(bool)> finish = std::exchange(m_closeDone, {}))
            finish(closed);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The flag marks a question already answered, by Don't Save or by a finished save, so the
    // close() that follows a save passes without asking again.
    if (m_closeConfirmed || !m_session->isEdited()) {
        event->accept();
        return;
    }
    // Refused up front: Cancel, Escape and a save still to finish all leave the event as it is,
    // and only Don't Save accepts it afterwards.
    event->ignore();
    if (m_session->isSaving())
        return;
    QMessageBox box(QMessageBox::Warning, tr("Unsaved Changes"),
                    tr("Do you want to save the changes made to “%1”?").arg(m_session->displayName()),
                    QMessageBox::NoButton, this);
    ui::showPlainly(box);
    box.setInformativeText(tr("Your changes will be lost if you don't save them."));
    QPushButton *saveButton = box.addButton(tr("&Save"), QMessageBox::AcceptRole);
    QPushButton *discardButton = box.addButton(tr("&Don't Save"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(saveButton);
    box.exec();
    if (box.clickedButton() == discardButton) {
        m_closeConfirmed = true;
        event->accept();
    } else if (box.clickedButton() == saveButton) {
        // Set before save() is called, since that may answer at once. It tells closeAsking to
        // leave the reply to the callback below.
        m_savingToClose = true;
        // A save can end after the window has been deleted by other means. The guarded pointer
        // turns null then, and the callback returns without touching members.
        QPointer<MainWindow> self(this);
        save([self](bool saved) {
            if (!self)
                return;
            self->m_savingToClose = false;
            // The callback is moved into a local variable before close() is called, so it is no
            // longer a member that another path could answer through, and it can run last.
            std::function<void(bool)> finish = std::exchange(self->m_closeDone, {});
            if (saved) {
                self->m_closeConfirmed = true;
                self->close();
            }
            if (finish)
                finish(saved);
        });
    }
}

// Does the work of an appearance once. Qt also sends a show event when a minimised window comes
// back, and m_shownOnce keeps that from repeating the set-up; hideEvent clears the flag when the
// window is really hidden, so the next show starts afresh.
void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_controller->setUndoManager(m_undoManager.get());
    if (!m_keyMonitor)
        m_keyMonitor = std::make_unique<WindowKeyMonitor>(*this, *m_controller);
    m_keyMonitor->setOrganizerCard(&m_organizerCard);
    m_controller->previewSync().attachAssetProvider();
    // Both alerts wait for the event loop, so that showing the window is finished before a box is
    // put over it.
    if (m_session->document()->openedNewerFormatVersion())
        QTimer::singleShot(0, this, &MainWindow::showNewerFormatAlert);
    if (!m_session->document()->openNotes().isEmpty())
        QTimer::singleShot(0, this, &MainWindow::showOpenNotes);
}

// Undoes the part of showEvent that must not outlast the window's appearance. A spontaneous event
// comes from the window system, as on minimising, and changes nothing.
void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Minimising is no disappearance: the content stays as it is.
    if (event->spontaneous())
        return;
    // Without its monitor the hidden window stops handling keys. The next showEvent makes a new
    // one and gives it the organizer card again.
    m_keyMonitor.reset();
    m_shownOnce = false;
}

void MainWindow::showNewerFormatAlert()
{
    QMessageBox box(QMessageBox::Information, tr("Made with a Newer Version"),
                    tr("Made with a Newer Version"), QMessageBox::Ok, this);
    box.setInformativeText(tr("This project was created with a newer version of Plinkwave Kinora. It will open, "
                              "but saving from this version may discard data this version doesn't understand."));
    box.exec();
}

void MainWindow::showOpenNotes()
{
    // Window-modal and not waited for: the project is open and can be edited as it stands.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Opened with Changes"),
                                tr("“%1” held values Plinkwave Kinora can't work with, or media it couldn't read. "
                                   "It opened with these changes:")
                                    .arg(m_session->displayName()),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("openNotesAlert"));
    ui::showPlainly(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box keeps to the screen of this window with the notes that fit, its frame and a
    // margin within the tenth left over. It takes the size of a new list only while shown, so
    // the lists are tried on it shown off the screen; it then comes on the screen once, at its
    // final size and place: a box shown, hidden and shown again to be placed anew can stay
    // unmapped under a window manager.
    const QList<OpenNote> &notes = m_session->document()->openNotes();
    box->setScreen(screen());
    box->setAttribute(Qt::WA_DontShowOnScreen);
    // Not modal during the trial, so an invisible box does not block the window. open() at the end
    // makes it window-modal.
    box->setWindowModality(Qt::NonModal);
    box->setInformativeText(openNotesList(notes, 0, 1));
    box->show();
    // Multiplied before dividing, since 9 / 10 alone is 0 in integers. An available height of 1080
    // gives 9720 / 10, so 972 pixels.
    const int room = screen()->availableGeometry().height() * 9 / 10;
    // Each candidate list is put into the box and the resulting height measured, so fonts and line
    // wrapping are counted as they really are. The list returned is set once more, because the
    // last one tried need not be the one chosen.
    box->setInformativeText(fittingOpenNotesList(notes, [box, room](const QString &list) {
        box->setInformativeText(list);
        return box->height() <= room;
    }));
    // Hiding is not closing, so the box is not deleted despite WA_DeleteOnClose. It must be hidden
    // before the attribute is cleared, because that attribute takes effect when a widget is shown.
    box->hide();
    box->setAttribute(Qt::WA_DontShowOnScreen, false);
    box->open();
}

void MainWindow::showRecoveryCopyFailure(const QString &reason)
{
    // Window-modal and not waited for: the user goes on editing.
    auto *box = new QMessageBox(QMessageBox::Warning, tr("No Recovery Copy"),
                                tr("Plinkwave Kinora can't keep a recovery copy of “%1”.").arg(m_session->displayName()),
                                QMessageBox::Ok, this);
    ui::showPlainly(*box);
    box->setInformativeText(tr("If the application quits unexpectedly, the changes since the last save are lost. "
                               "Save the project to keep them.\n\n%1").arg(reason));
    // open() returns at once, so the box is made with new and deletes itself when closed; a local
    // one, as in confirmReplacing, would be gone before it could be read.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::recoverMouseInput()
{
    // Whatever holds the pointer or the keyboard lets go, and the window's content is
    // put back in place.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget *grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();
    // Taking the central widget hands its ownership to this method, so it has to be set again
    // below or the window would stay empty. With no central widget there is nothing to put back.
    QWidget *content = takeCentralWidget();
    if (!content)
        return;
    // Read before the widget is set again, as the window may then lay it out anew; the old
    // position and size are restored at the end.
    const QRect geometry = content->geometry();
    setCentralWidget(content);
    content->setGeometry(geometry);
}

} // namespace kinora::app
