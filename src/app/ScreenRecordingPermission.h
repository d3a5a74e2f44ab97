#pragma once

#include "platform/x11/ScreenCaptureAccess.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;

namespace kinora::app {

// The alert's main text and its explanation in this desktop's words for why the screen
// cannot be recorded.
struct PermissionAlertText
{
    QString message;
    QString informative;
};
PermissionAlertText permissionAlertText(x11::CaptureAccess reason);

// The desktop's settings application: the one of the running desktop (XDG_CURRENT_DESKTOP)
// when it is installed, else the first installed of the known ones; none when none is.
QString defaultFindExecutable(const QString &name);
std::optional<QString> desktopSettingsProgram(const QString &currentDesktop,
                                              const std::function<QString(const QString &)> &findExecutable =
                                                  defaultFindExecutable);

// What the alert's buttons do.
struct PermissionServices
{
    std::function<void(const QString &program)> openSettings;
    // Starts a new instance of the application, then ends this one.
    std::function<void()> relaunch;

    // Starts the settings program; relaunches this executable with its arguments and closes
    // every window (each asking about unsaved edits) at once, without waiting for the new one.
    static PermissionServices desktop();
};

// "Screen Recording Permission Needed" with "Open System Settings" (hidden when no settings
// application is installed), "Relaunch Plinkwave" and "Cancel".
class ScreenRecordingPermissionAlert : public QMessageBox
{
    Q_OBJECT
public:
    ScreenRecordingPermissionAlert(x11::CaptureAccess reason, std::optional<QString> settingsProgram,
                                   PermissionServices actions, QWidget *parent = nullptr);

    QPushButton *openSettingsButton() const { return m_openSettings; }
    QPushButton *relaunchButton() const { return m_relaunch; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_openSettings = nullptr;
    QPushButton *m_relaunch = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Runs the alert modally and carries out the chosen button.
void showScreenRecordingPermissionAlert(x11::CaptureAccess reason, QWidget *parent = nullptr,
                                        PermissionServices actions = PermissionServices::desktop());

} // namespace kinora::app
