/*
 * Opens the file dialog for a background picture and hands the chosen file to the controller.
 */
#include "app/BackgroundImagePanel.h"

#include "controller/ProjectController.h"
#include "controller/SceneBackgrounds.h"
#include "app/DocumentPaths.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace kinora::app {

QFileDialog *chooseBackgroundImage(ProjectController &controller, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, QObject::tr("Choose Background Image"),
                                   dialogStartFolder(QStandardPaths::PicturesLocation),
                                   backgroundImageFileFilter());
    // Deletes the dialog once it closes, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog does not block, so the controller may be gone when a file is chosen; the guard is
    // null then.
    QPointer<ProjectController> guard(&controller);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [guard](const QString &path) {
        if (guard && !path.isEmpty())
            setBackgroundImageFromFile(*guard, path);
    });
    dialog->open();
    return dialog;
}

} // namespace kinora::app
