/*
 * Keeps one message box in step with the controller's import error. Every change of the error
 * leads to follow(), which opens, updates or closes the box; dismissing the box clears the error,
 * which leads back to follow() with nothing left to show.
 */
#include "app/MediaImportAlert.h"

#include "controller/ProjectController.h"
#include "platform/ui/PlainText.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kinora::app {

std::optional<AlertText> mediaImportAlert(const std::optional<QString> &mediaImportError)
{
    if (!mediaImportError)
        return std::nullopt;
    return AlertText{QStringLiteral("Couldn't Import Media"), *mediaImportError, QStringLiteral("OK")};
}

MediaImportAlert::MediaImportAlert(ProjectController &controller, QWidget *window)
    : QObject(window), m_controller(&controller), m_window(window)
{
    connect(&controller, &ProjectController::mediaImportErrorChanged, this, &MediaImportAlert::follow);
    // An error may already be set when this object is created, and no signal would report it.
    follow();
}

void MediaImportAlert::follow()
{
    const std::optional<AlertText> wanted = m_controller ? mediaImportAlert(m_controller->mediaImportError())
                                                         : std::nullopt;
    if (!wanted) {
        // Forgotten first: a new error arriving before the closed box is deleted gets a box
        // of its own.
        if (QMessageBox *closing = m_box) {
            m_box = nullptr;
            closing->close();
        }
        return;
    }
    if (!m_box) {
        auto *box = new QMessageBox(QMessageBox::Warning, wanted->title, wanted->title, QMessageBox::NoButton, m_window);
        box->setObjectName(QStringLiteral("mediaImportAlert"));
        ui::showPlainly(*box);
        // The box deletes itself once closed; m_box is a QPointer, so it cannot be left dangling.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        QPushButton *ok = box->addButton(wanted->button, QMessageBox::RejectRole);
        box->setDefaultButton(ok);
        box->setEscapeButton(ok);
        // However the box goes (the button, Esc, the window closing), the error it showed
        // is done with.
        connect(box, &QDialog::finished, this, [this, box] {
            // An older box finishing late must not make a newer one forgotten.
            if (m_box == box)
                m_box = nullptr;
            if (m_controller)
                m_controller->setMediaImportError(std::nullopt);
        });
        m_box = box;
        m_box->setInformativeText(wanted->message);
        m_box->open();
        return;
    }
    // A further error while the box is up replaces its text, so boxes do not pile up.
    m_box->setInformativeText(wanted->message);
}

} // namespace kinora::app
