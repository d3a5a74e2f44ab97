#include "app/MainWindow.h"

#include "app/MediaPanels.h"
#include "controller/ProjectController.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/OrganizerHooks.h"

#include <QPointer>

namespace kinora::app {

void MainWindow::wireOrganizerActions()
{
    organizer::installOrganizerHooks(*m_controller);
    m_organizerHost->setReplacementFileChooser([window = QPointer<MainWindow>(this)](const library::OrganizerItem &item) {
        if (window)
            MediaPanels(*window->m_controller, window).presentReplaceAssetFilePanel(item);
    });
}

} // namespace kinora::app
