// The inspector's Background section reaches the window's picker for a picture file.
#include "app/MainWindow.h"

#include "app/BackgroundImagePanel.h"
#include "inspector/InspectorPanel.h"

namespace kinora::app {

void MainWindow::connectBackgroundPicturePicker()
{
    m_inspector->setBackgroundPictureChooser([this] { chooseBackgroundImage(*m_controller, this); });
}

} // namespace kinora::app
