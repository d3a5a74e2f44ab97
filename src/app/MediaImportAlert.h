#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QMessageBox;
class QWidget;

namespace kinora {
class ProjectController;
}

namespace kinora::app {

// What an alert says: its title, its message and its one button.
struct AlertText
{
    QString title;
    QString message;
    QString button;
    friend bool operator==(const AlertText &, const AlertText &) = default;
};

// The "Couldn't Import Media" alert is up exactly while the controller holds an import error,
// and says that error.
std::optional<AlertText> mediaImportAlert(const std::optional<QString> &mediaImportError);

// Shows mediaImportAlert() for the controller's error as a window-modal message box that
// leaves the event loop running, keeps its message in step with the error, closes it when
// the error goes, and clears the error when the user dismisses it.
class MediaImportAlert : public QObject
{
    Q_OBJECT
public:
    MediaImportAlert(ProjectController &controller, QWidget *window);

    // The box while it is up.
    QMessageBox *box() const { return m_box; }

private:
    void follow();

    QPointer<ProjectController> m_controller;
    QWidget *m_window;
    QPointer<QMessageBox> m_box;
};

} // namespace kinora::app
