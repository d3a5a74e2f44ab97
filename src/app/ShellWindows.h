#pragma once

#include "app/SettingsRules.h"

#include <QObject>
#include <QPointer>

#include <functional>

#include <QMessageBox>
class QWidget;

namespace kinora::update {
class Updater;
class UpdateReminder;
struct UpdateItem;
} // namespace kinora::update

namespace kinora::app {

class AboutWindow;
class MainWindow;
class SettingsWindow;

// The application-wide windows and update messages that every document window reaches
// through its menus and toolbar: Settings, About, "Check for Updates…" and the update pill.
// One per process; main thread only.
class ShellWindows : public QObject
{
    Q_OBJECT
public:
    // `revealFile` shows a kept update in the file manager.
    ShellWindows(update::Updater &updater, update::UpdateReminder &reminder, UserPreferences &preferences,
                 std::function<bool(const QString &)> revealFile, QObject *parent = nullptr);
    ~ShellWindows() override;

    // Connects a document window's Settings, About and update items and its update pill.
    void attach(MainWindow *window);

    // Settings opens over `over` (the window it was asked from), or where the window
    // manager puts it.
    SettingsWindow *showSettings(const QWidget *over = nullptr);
    AboutWindow *showAbout();
    // "Check for Updates…": the result is told in a message over `parent`.
    void checkForUpdates(QWidget *parent);
    // The update pill: offers the verified download when one is kept, else checks now.
    void reviewUpdate(QWidget *parent);

    // The update message on screen, if any.
    QMessageBox *message() const { return m_message; }

private:
    void onUpdateFound(const update::UpdateItem &item);
    void onVerified(const QString &path);
    QMessageBox *showMessage(QWidget *parent, const QString &title, const QString &text, const QString &detail);
    void offerVerifiedFile(QWidget *parent, const QString &path, const QString &version);

    update::Updater &m_updater;
    update::UpdateReminder &m_reminder;
    SettingsRules m_settingsRules;
    std::function<bool(const QString &)> m_revealFile;
    QPointer<SettingsWindow> m_settings;
    QPointer<AboutWindow> m_about;
    QPointer<QMessageBox> m_message;
    // Where the user's own check and download report; none while the schedule runs them.
    QPointer<QWidget> m_userParent;
    bool m_userCheck = false;
    bool m_userDownload = false;
};

} // namespace kinora::app
