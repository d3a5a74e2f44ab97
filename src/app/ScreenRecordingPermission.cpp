/*
 * Explains why the screen can't be recorded and offers ways on. The capture result picks the text,
 * the desktop's name and the installed programs decide whether a settings button appears, and the
 * buttons call functions handed in through PermissionServices.
 * showScreenRecordingPermissionAlert() ties these together; the other parts take their inputs as
 * arguments, so they can run with substitutes.
 */
#include "app/ScreenRecordingPermission.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace kinora::app {

namespace {

// For the free functions here. Inside the alert class, tr() means the class's own inherited-style
// member, which has a different translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("kinora::app::ScreenRecordingPermission", text);
}

struct SettingsProgram
{
    const char *desktop; // as XDG_CURRENT_DESKTOP names it
    const char *program;
};

// The order matters twice: rows of the same desktop are tried from first to last, so
// systemsettings comes before systemsettings5, and the fallback search walks the whole table in
// this order.
constexpr SettingsProgram kSettingsPrograms[] = {
    {"GNOME", "gnome-control-center"}, {"KDE", "systemsettings"},        {"KDE", "systemsettings5"},
    {"XFCE", "xfce4-settings-manager"}, {"X-Cinnamon", "cinnamon-settings"}, {"MATE", "mate-control-center"},
    {"LXQt", "lxqt-config"},            {"Budgie", "budgie-control-center"},
};

} // namespace

PermissionAlertText permissionAlertText(x11::CaptureAccess reason)
{
    const QString intro = tr("Plinkwave records your screen to place the video on a 3D device in your project.");
    QString detail;
    switch (reason) {
    case x11::CaptureAccess::waylandSession:
        detail = tr("This desktop session runs on Wayland, where Plinkwave can't record the screen. Log out, choose "
                    "an X11 (Xorg) session on the login screen, log in, then relaunch Plinkwave.");
        break;
    case x11::CaptureAccess::captureRefused:
        detail = tr("The X server refused to hand the screen's picture to Plinkwave. Log in to an X11 (Xorg) "
                    "session that allows screen capture, then relaunch Plinkwave.");
        break;
    case x11::CaptureAccess::noDisplay:
    // Shares the text of the missing display, so the alert has an explanation for each value of
    // the enum.
    case x11::CaptureAccess::granted:
        detail = tr("Plinkwave can't reach an X display to record. Log in to an X11 (Xorg) session, then relaunch "
                    "Plinkwave.");
        break;
    }
    return {tr("Screen Recording Permission Needed"), intro + QStringLiteral("\n\n") + detail};
}

QString defaultFindExecutable(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// For "ubuntu:GNOME", "ubuntu" matches no row and "GNOME" leads to gnome-control-center. If that
// is not installed, or the variable is empty, the second loop takes the first installed program of
// any desktop.
std::optional<QString> desktopSettingsProgram(const QString &currentDesktop,
                                              const std::function<QString(const QString &)> &findExecutable)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first ("ubuntu:GNOME").
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &desktop : desktops) {
        for (const SettingsProgram &entry : kSettingsPrograms) {
            if (desktop.compare(QLatin1String(entry.desktop), Qt::CaseInsensitive) != 0)
                continue;
            // An empty path means not installed; the search then goes on with later rows of the
            // same desktop.
            const QString path = findExecutable(QLatin1String(entry.program));
            if (!path.isEmpty())
                return path;
        }
    }
    for (const SettingsProgram &entry : kSettingsPrograms) {
        const QString path = findExecutable(QLatin1String(entry.program));
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

PermissionServices PermissionServices::desktop()
{
    PermissionServices actions;
    // Detached, so the settings program keeps running when this application ends.
    actions.openSettings = [](const QString &program) { QProcess::startDetached(program, {}); };
    actions.relaunch = [] {
        // The first argument is the program's own name, which startDetached() takes separately;
        // passing it on would hand the new instance an extra argument.
        QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        // Closing the windows, unlike quitting outright, gives each of them the chance to refuse.
        QApplication::closeAllWindows();
    };
    return actions;
}

ScreenRecordingPermissionAlert::ScreenRecordingPermissionAlert(x11::CaptureAccess reason,
                                                               std::optional<QString> settingsProgram,
                                                               PermissionServices actions, QWidget *parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("screenRecordingPermissionAlert"));
    setIcon(QMessageBox::Warning);
    const PermissionAlertText text = permissionAlertText(reason);
    setWindowTitle(text.message);
    setText(text.message);
    setInformativeText(text.informative);
    // Without a program the button is not created and openSettingsButton() stays null.
    if (settingsProgram) {
        m_openSettings = addButton(tr("Open System Settings"), QMessageBox::AcceptRole);
        // The lambda keeps its own copies of the path and the function, since the constructor's
        // arguments are gone by the time of the click. An unset function makes the button only
        // close the alert.
        connect(m_openSettings, &QPushButton::clicked, this, [program = *settingsProgram, open = actions.openSettings] {
            if (open)
                open(program);
        });
    }
    m_relaunch = addButton(tr("Relaunch Plinkwave"), QMessageBox::ActionRole);
    connect(m_relaunch, &QPushButton::clicked, this, [relaunch = actions.relaunch] {
        if (relaunch)
            relaunch();
    });
    m_cancel = addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Enter opens the settings where that is possible and relaunches otherwise; Escape cancels.
    setDefaultButton(m_openSettings ? m_openSettings : m_relaunch);
    setEscapeButton(m_cancel);
}

void showScreenRecordingPermissionAlert(x11::CaptureAccess reason, QWidget *parent, PermissionServices actions)
{
    ScreenRecordingPermissionAlert alert(reason, desktopSettingsProgram(qEnvironmentVariable("XDG_CURRENT_DESKTOP")),
                                         std::move(actions), parent);
    // The buttons' handlers run inside exec(), so its result is not needed.
    alert.exec();
}

} // namespace kinora::app
