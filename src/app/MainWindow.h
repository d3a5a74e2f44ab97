#pragma once

#include "app/DocumentSession.h"
#include "app/ProjectSettingsRules.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QDockWidget;
class QFrame;
class QMenu;
class QToolButton;

namespace kinora::preview {
class PreviewEngine;
class PreviewPanel;
} // namespace kinora::preview

namespace kinora::app {

class TimelineDivider;

// The document window of one open project: organizer, preview above the timeline panel,
// inspector, toolbar and menus. It arranges the parts and routes window-level actions;
// what it decides sits in small rule classes (ProjectSettingsRules, MenuRules, KeyShortcuts).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr QLatin1StringView kTimelineHeightKey{"timelinePaneHeight"};

    // The window's preview runs in `engine` (tests pass one on a fake page); none makes a real one.
    explicit MainWindow(std::unique_ptr<DocumentSession> session,
                        std::unique_ptr<preview::PreviewEngine> engine = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    DocumentSession &session() { return *m_session; }
    preview::PreviewEngine &engine() { return *m_engine; }
    preview::PreviewPanel &previewPanel() { return *m_previewPanel; }

    // The timeline panel's height as drawn (the stored setting, clamped).
    int timelinePanelHeight() const;
    void setStoredTimelineHeight(double height);

    // Saves to the document's package, or asks where when it has none; `done` gets
    // whether it was saved. Save As always asks.
    void save(std::function<void(bool)> done = {});
    void saveAs(std::function<void(bool)> done = {});

    // The menus the application fills (Open Recent) and the window's actions.
    QMenu *recentMenu() const { return m_recentMenu; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *inspectorAction() const { return m_inspectorAction; }
    QMenu *projectSettingsMenu() const { return m_projectSettingsMenu; }
    QDockWidget *inspectorDock() const { return m_inspectorDock; }
    QDockWidget *organizerDock() const { return m_organizerDock; }

    // Chooses a row of the project settings menu by its value ("30", "1080×1920").
    void chooseFrameRate(const QString &rowValue);
    void chooseAspectRatio(const QString &rowValue);

signals:
    void newRequested();
    void openRequested();
    void openRecentRequested(const QString &packagePath);
    void clearRecentRequested();
    void quitRequested();
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void saveTo(const QString &packagePath, std::function<void(bool)> done);
    void buildLayout();
    void buildToolbar();
    void buildMenus();
    void updateTitle();
    void rebuildProjectSettingsMenu();
    void updateExportEnabled();
    void showNewerFormatAlert();
    void recoverMouseInput();
    void loadPreview();

    std::unique_ptr<DocumentSession> m_session;
    std::unique_ptr<preview::PreviewEngine> m_engine;
    preview::PreviewPanel *m_previewPanel = nullptr;
    QFrame *m_timelinePanel = nullptr;
    TimelineDivider *m_divider = nullptr;
    QDockWidget *m_organizerDock = nullptr;
    QDockWidget *m_inspectorDock = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_projectSettingsMenu = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_inspectorAction = nullptr;
    QAction *m_updatePillAction = nullptr;
    bool m_closeConfirmed = false;
    bool m_shownOnce = false;
};

} // namespace kinora::app
