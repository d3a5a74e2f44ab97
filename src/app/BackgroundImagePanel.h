#pragma once

class QFileDialog;
class QWidget;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

// "Choose…" of a scene's background picture: a file dialog for one PNG or JPEG file, opened
// without blocking. A chosen file becomes the selected scene's background (its failures
// show in the controller's `backgroundImportError`); cancelling changes nothing. The dialog
// closes itself and is returned for callers that need to reach it.
QFileDialog *chooseBackgroundImage(ProjectController &controller, QWidget *parent);

} // namespace kinora::app
