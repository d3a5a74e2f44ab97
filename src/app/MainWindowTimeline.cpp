// The timeline panel's ways to add media and its organizer drops, wired to this window.
#include "app/MainWindow.h"

#include "app/MediaPanels.h"
#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "timeline/panel/TimelineView.h"

namespace kinora::app {

void MainWindow::connectTimelineMenusAndDrops(timeline::TimelineView &view)
{
    timeline::AddMediaServices actions;
    actions.startScreenRecording = [this] { emit newScreenRecordingRequested(); };
    actions.chooseFile = [this] { MediaPanels(*m_controller, this).presentAddMediaPanel(); };
    view.setAddMediaServices(std::move(actions));
    view.setDropServices(library::sharedOrganizerDragSlot(), m_windowId, FavoritesStore::shared());
}

} // namespace kinora::app
