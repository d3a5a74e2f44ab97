/*
 * Connects the organizer's item actions to this window and, when the window was created with the
 * docked form, puts a panel in the dock where the floating sidebar was. It runs once the sidebar,
 * the card host and their connections exist, because it hands the host a file chooser and, for the
 * docked form, removes one of those connections again.
 */
#include "app/MainWindow.h"

#include "app/MediaPanels.h"
#include "controller/ProjectController.h"
#include "organizer/FloatingOrganizerHost.h"
#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerHooks.h"
#include "organizer/OrganizerPanel.h"

#include <QDockWidget>

#include <QPointer>

namespace kinora::app {

void MainWindow::wireOrganizerActions()
{
    organizer::installOrganizerHooks(*m_controller);
    // Both organizer forms get this same function. It holds the window weakly, so a call made
    // after the window is gone does nothing.
    const auto chooseReplacement = [window = QPointer<MainWindow>(this)](const library::OrganizerItem &item) {
        if (window)
            MediaPanels(*window->m_controller, window).presentReplaceAssetFilePanel(item);
    };
    m_organizerHost->setReplacementFileChooser(chooseReplacement);
    if (m_organizerForm != organizer::OrganizerForm::docked)
        return;
    // The docked form: the panel takes the organizer column, and a presented bucket shows no
    // card (the sidebar stays, hidden, for whoever asks it).
    disconnect(&m_organizerCard, &OrganizerCardState::bucketChanged, this, nullptr);
    m_organizerPanel = new organizer::OrganizerPanel(
        {*m_controller, FavoritesStore::shared(), library::sharedOrganizerDragSlot(), m_windowId, chooseReplacement},
        m_organizerDock);
    m_organizerSidebar->hide();
    m_organizerDock->setWidget(m_organizerPanel);
    // The limits sit on the dock, so dragging the dock's edge keeps the panel within this range.
    m_organizerDock->setMinimumWidth(organizer::OrganizerPanel::kMinimumWidth);
    m_organizerDock->setMaximumWidth(organizer::OrganizerPanel::kMaximumWidth);
    resizeDocks({m_organizerDock}, {organizer::OrganizerPanel::kIdealWidth}, Qt::Horizontal);
    connect(m_organizerPanel, &organizer::OrganizerPanel::newScreenRecordingRequested, this,
            &MainWindow::newScreenRecordingRequested);
    connect(m_organizerPanel, &organizer::OrganizerPanel::importMediaRequested, this,
            &MainWindow::presentImportMediaPanel);
}

} // namespace kinora::app
