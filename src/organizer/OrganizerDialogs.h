#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace kinora::organizer {

struct OrganizerServices;

// The three dialogs of an organizer host: the delete confirmation of one asset, the rename
// alert and the clean-up confirmation. Each is shown, window-modal and without blocking,
// while its pending value in the host state is set; the confirming button runs the
// controller's or the favourites' operation and then clears the value, cancelling (the
// button, Escape) only clears it. "Delete" is never the default button.
class OrganizerDialogs : public QObject
{
    Q_OBJECT
public:
    OrganizerDialogs(QWidget &host, OrganizerServices &environment);
    ~OrganizerDialogs() override;

    // The dialogs now shown, for tests and the gallery.
    QMessageBox *deleteBox() const { return m_delete; }
    QDialog *renameDialog() const { return m_rename; }
    QLineEdit *renameField() const { return m_renameField; }
    QMessageBox *cleanUpBox() const { return m_cleanUp; }

private:
    void showDelete();
    void showRename();
    void showCleanUp();
    QMessageBox *confirmation(const QString &title, const QString &message);

    QWidget &m_host;
    OrganizerServices &m_env;
    QPointer<QMessageBox> m_delete;
    QPointer<QDialog> m_rename;
    QPointer<QLineEdit> m_renameField;
    QPointer<QMessageBox> m_cleanUp;
};

} // namespace kinora::organizer
