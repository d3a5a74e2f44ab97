#pragma once

#include "app/DocumentSession.h"
#include "app/MenuRules.h"
#include "app/OrganizerCardState.h"
#include "app/ProjectSettingsRules.h"
#include "controller/ProjectController.h"
#include "organizer/OrganizerForm.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QFrame;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kinora::preview {
class PreviewEngine;
class PreviewPanel;
} // namespace kinora::preview

namespace kinora::inspector {
class InspectorPanel;
}

namespace kinora::strip {
class SceneStripView;
}

namespace kinora::timeline {
class TimelineActionBar;
class TimelineView;
} // namespace kinora::timeline

namespace kinora::organizer {
class FloatingOrganizerHost;
class FloatingOrganizerSidebar;
class OrganizerPanel;
} // namespace kinora::organizer

namespace kinora::app {

class TimelineDivider;
class TimelinePanelFrame;
class WindowKeyMonitor;

// The document window of one open project: organizer, preview above the timeline panel,
// inspector, toolbar and menus. It arranges the parts and routes window-level actions;
// what it decides sits in small rule classes (ProjectSettingsRules, MenuRules, KeyShortcuts).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QLatin1StringView kTimelineHeightKey{"timelinePaneHeight"};
    static constexpr int kTimelineTopPadding = 8;
    static constexpr int kTimelineTopPaddingWithScene = 6;

    // The window's controller gets `services` (tests pass a stand-in page); the default
    // uses the desktop's.
    explicit MainWindow(std::unique_ptr<DocumentSession> session, ControllerServices services = ControllerServices::desktop(),
                        QWidget *parent = nullptr, organizer::OrganizerForm organizerForm = organizer::OrganizerForm::floating);
    ~MainWindow() override;

    DocumentSession &session() { return *m_session; }
    // Names this window in the drags it starts, so that a drop knows whether it came from
    // another window (whose assets belong to another document).
    const QUuid &windowId() const { return m_windowId; }
    ProjectController &controller() { return *m_controller; }
    UndoManager &undoManager() { return *m_undoManager; }
    preview::PreviewEngine &engine() { return m_controller->engine(); }
    // Installed while the window's content is shown.
    WindowKeyMonitor *keyMonitor() const { return m_keyMonitor.get(); }
    preview::PreviewPanel &previewPanel() { return *m_previewPanel; }

    // The timeline panel's height as drawn (the stored setting, clamped).
    int timelinePanelHeight() const;
    void setStoredTimelineHeight(double height);

    // Saves to the document's package, or asks where when it has none; `done` gets
    // whether it was saved. Save As always asks.
    void save(std::function<void(bool)> done = {});
    void saveAs(std::function<void(bool)> done = {});
    // Closes the window as close() does, asking about unsaved edits; `done` learns whether
    // it closed: at once, or, when the user chose to save, once that save has finished
    // (not closed when it failed; the error has been shown).
    void closeAsking(std::function<void(bool closed)> done);

    // The menus the application fills (Open Recent) and the window's actions.
    QMenu *recentMenu() const { return m_recentMenu; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *undoAction() const { return m_undoAction; }
    QAction *redoAction() const { return m_redoAction; }
    QAction *duplicateAction() const { return m_duplicateAction; }
    QAction *copyAction() const { return m_copyAction; }
    QAction *pasteAction() const { return m_pasteAction; }
    QAction *sliceAction() const { return m_sliceAction; }
    QAction *screenRecordingAction() const { return m_screenRecordingAction; }
    // What the editing commands read of this window now.
    MenuInputs menuInputs() const;
    // Whether the export sheet was asked for (by the toolbar button or the menu); the sheet
    // clears it when it closes.
    bool showExportSheet() const { return m_showExportSheet; }
    void setShowExportSheet(bool show);
    QAction *inspectorAction() const { return m_inspectorAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdatesAction; }
    // The toolbar's "Update Available" pill (its action shows and hides it).
    QAction *updatePillAction() const { return m_updatePillAction; }
    QToolButton *updatePill() const { return m_updatePill; }
    // The floating organizer card's bucket and the selected scene tile's place, as the
    // window's parts report them.
    OrganizerCardState &organizerCard() { return m_organizerCard; }
    TimelinePanelFrame *timelineFrame() const { return m_timelineFrame; }
    strip::SceneStripView *sceneStrip() const { return m_sceneStrip; }
    timeline::TimelineActionBar *actionBar() const { return m_actionBar; }
    QMenu *projectSettingsMenu() const { return m_projectSettingsMenu; }
    QDockWidget *inspectorDock() const { return m_inspectorDock; }
    inspector::InspectorPanel *inspectorPanel() const { return m_inspector; }
    QDockWidget *organizerDock() const { return m_organizerDock; }
    organizer::FloatingOrganizerSidebar *organizerSidebar() const { return m_organizerSidebar; }
    // Shows the presented bucket's floating card over the content area.
    organizer::FloatingOrganizerHost *organizerHost() const { return m_organizerHost; }
    // The docked form's panel; null in the floating form.
    organizer::OrganizerPanel *organizerPanel() const { return m_organizerPanel; }

    // Chooses a row of the project settings menu by its value ("30", "1080×1920").
    void chooseFrameRate(const QString &rowValue);
    void chooseAspectRatio(const QString &rowValue);

signals:
    void showExportSheetChanged(bool show);
    void newRequested();
    void openRequested();
    void openRecentRequested(const QString &packagePath);
    void clearRecentRequested();
    void quitRequested();
    void aboutRequested();
    void settingsRequested();
    void checkForUpdatesRequested();
    // Record the screen into this window's project.
    void newScreenRecordingRequested();

public:
    // "Import Media…": files into the project's asset library.
    void presentImportMediaPanel();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void saveTo(const QString &packagePath, std::function<void(bool)> done);
    bool confirmReplacing(const QString &packagePath, const QString &why);
    void buildLayout();
    void buildTimelinePanel(QWidget &detail);
    void connectTimelineMenusAndDrops(timeline::TimelineView &view);
    void connectBackgroundPicturePicker();
    void buildActionBar(QVBoxLayout *panel);
    void buildInspector();
    void buildPreviewEditing();
    void buildOrganizer(QWidget &content);
    // The organizer's item actions that reach the window: its open panels, its caches' hooks.
    void wireOrganizerActions();
    void buildToolbar();
    void buildMenus();
    void updateTitle();
    void rebuildProjectSettingsMenu();
    void updateCommands();
    void showNewerFormatAlert();
    void showOpenNotes();
    void showRecoveryCopyFailure(const QString &reason);
    void recoverMouseInput();

    const QUuid m_windowId = QUuid::createUuid();
    std::unique_ptr<DocumentSession> m_session;
    std::unique_ptr<UndoManager> m_undoManager;
    std::unique_ptr<ProjectController> m_controller;
    std::unique_ptr<WindowKeyMonitor> m_keyMonitor;
    preview::PreviewPanel *m_previewPanel = nullptr;
    QFrame *m_timelinePanel = nullptr;
    TimelineDivider *m_divider = nullptr;
    QDockWidget *m_organizerDock = nullptr;
    QDockWidget *m_inspectorDock = nullptr;
    inspector::InspectorPanel *m_inspector = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_projectSettingsMenu = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_undoAction = nullptr;
    QAction *m_redoAction = nullptr;
    QAction *m_duplicateAction = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_pasteAction = nullptr;
    QAction *m_sliceAction = nullptr;
    QAction *m_screenRecordingAction = nullptr;
    bool m_showExportSheet = false;
    QAction *m_inspectorAction = nullptr;
    QAction *m_updatePillAction = nullptr;
    QToolButton *m_updatePill = nullptr;
    QAction *m_settingsAction = nullptr;
    QAction *m_checkForUpdatesAction = nullptr;
    OrganizerCardState m_organizerCard;
    organizer::FloatingOrganizerSidebar *m_organizerSidebar = nullptr;
    organizer::FloatingOrganizerHost *m_organizerHost = nullptr;
    organizer::OrganizerForm m_organizerForm = organizer::OrganizerForm::floating;
    organizer::OrganizerPanel *m_organizerPanel = nullptr;
    TimelinePanelFrame *m_timelineFrame = nullptr;
    strip::SceneStripView *m_sceneStrip = nullptr;
    timeline::TimelineActionBar *m_actionBar = nullptr;
    bool m_closeConfirmed = false;
    bool m_savingToClose = false;
    std::function<void(bool closed)> m_closeDone;
    bool m_shownOnce = false;
};

} // namespace kinora::app
