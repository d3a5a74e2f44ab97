/*
 * Turns the updater's signals into message boxes or the toolbar pill, and holds on to one Settings
 * window, one About window and one update message at a time. The updater answers later, so two
 * flags remember what the user asked for: m_userCheck is raised before a check, m_userDownload
 * when a download's outcome should be told in a message. A verified download the user awaits is
 * offered in a message; otherwise its version goes to the reminder, whose signal shows the pill in
 * each attached window. A click on the pill leads back to the kept file or to a new check.
 */
#include "app/ShellWindows.h"

#include "app/AboutWindow.h"
#include "app/AuxiliaryWindows.h"
#include "app/MainWindow.h"
#include "app/SettingsWindow.h"
#include "app/UpdateRules.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace kinora::app {

// The updater and the reminder are held by reference, so both must outlive this object.
ShellWindows::ShellWindows(update::Updater &updater, update::UpdateReminder &reminder, UserPreferences &preferences,
                           std::function<bool(const QString &)> revealFile, QObject *parent)
    : QObject(parent), m_updater(updater), m_reminder(reminder), m_settingsRules(preferences),
      m_revealFile(std::move(revealFile))
{
    connect(&m_updater, &update::Updater::updateFound, this, &ShellWindows::onUpdateFound);
    connect(&m_updater, &update::Updater::noUpdateFound, this, [this] {
        // Reads and lowers the flag in one step, so one request gives one message. With the flag
        // down, the result passes silently.
        if (!std::exchange(m_userCheck, false))
            return;
        const UpdateMessage text = upToDateMessage(m_updater.configuration().currentVersion);
        showMessage(m_userParent, text.title, text.text, text.detail);
    });
    connect(&m_updater, &update::Updater::checkFailed, this, [this](const QString &error) {
        if (!std::exchange(m_userCheck, false))
            return;
        const UpdateMessage text = checkFailedMessage(error);
        // The box is already open here, but open() returns at once, so the icon can still be
        // changed.
        showMessage(m_userParent, text.title, text.text, text.detail)->setIcon(QMessageBox::Warning);
    });
    connect(&m_updater, &update::Updater::downloadVerified, this, &ShellWindows::onVerified);
    connect(&m_updater, &update::Updater::downloadFailed, this, [this](const QString &error) {
        if (!std::exchange(m_userDownload, false))
            return;
        const UpdateMessage text = downloadFailedMessage(error);
        showMessage(m_userParent, text.title, text.text, text.detail)->setIcon(QMessageBox::Warning);
    });
}

ShellWindows::~ShellWindows()
{
    // Settings and About have no parent widget, so they are deleted here. This must happen before
    // the members go, because the Settings window keeps a reference to m_settingsRules. A window
    // already destroyed reads as null, and deleting null does nothing.
    delete m_settings.data();
    delete m_about.data();
    delete m_message.data();
}

// Call it once for each window: a second call would double the connections, and one click would
// then run its handler twice.
void ShellWindows::attach(MainWindow *window)
{
    // Greyed out, the item says why in its tip, which its menu shows.
    QAction *check = window->checkForUpdatesAction();
    const auto follow = [this, check] {
        check->setEnabled(m_updater.canCheckForUpdates());
        check->setToolTip(m_updater.whyCannotCheck());
    };
    // The signal reports later changes only, so the starting state is set by hand.
    follow();
    // The action is the context object, so the connection ends with it and the lambda never
    // touches a destroyed action.
    connect(&m_updater, &update::Updater::canCheckForUpdatesChanged, check, follow);
    for (QObject *owner : check->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            menu->setToolTipsVisible(true);
    }
    connect(window, &MainWindow::checkForUpdatesRequested, this, [this, window] { checkForUpdates(window); });
    connect(window, &MainWindow::settingsRequested, this, [this, window] { showSettings(window); });
    connect(window, &MainWindow::aboutRequested, this, &ShellWindows::showAbout);

    const auto showPill = [window](const QString &version) {
        // Null means that no version is pending. An empty string that is not null would still show
        // the pill.
        window->updatePillAction()->setVisible(!version.isNull());
        window->updatePill()->setToolTip(version.isNull() ? QString() : updatePillHelp(version));
    };
    showPill(m_reminder.pendingVersion());
    connect(&m_reminder, &update::UpdateReminder::pendingVersionChanged, window, showPill);
    connect(window->updatePill(), &QToolButton::clicked, this, [this, window] { reviewUpdate(window); });
}

SettingsWindow *ShellWindows::showSettings(const QWidget *over)
{
    // The QPointer turns null when the window is destroyed, so a new one is built only then;
    // otherwise the existing window is brought back.
    if (!m_settings)
        m_settings = new SettingsWindow(m_settingsRules, &m_updater);
    presentOver(m_settings, over);
    return m_settings;
}

AboutWindow *ShellWindows::showAbout()
{
    if (!m_about) {
        m_about = new AboutWindow(acknowledgements(LibraryVersions::current()));
        // move() takes the top-left corner, hence the subtraction. On a 1920 by 1080 area at the
        // origin, a 400 by 300 window gets (959, 539) - (199, 149) = (760, 390).
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_about->move(screen->availableGeometry().center() - m_about->rect().center());
    }
    presentOver(m_about, nullptr);
    return m_about;
}

void ShellWindows::checkForUpdates(QWidget *parent)
{
    // The pill also leads here, so the disabled menu item is not enough of a guard. Returning
    // before the flag is raised keeps a refused request from claiming the result of a later check.
    if (!m_updater.canCheckForUpdates())
        return;
    m_userParent = parent;
    m_userCheck = true;
    m_updater.checkForUpdates(update::Updater::Initiation::user);
}

void ShellWindows::reviewUpdate(QWidget *parent)
{
    // The file is looked for at the moment of the click, since it may have been deleted after the
    // download. If it is gone, a new check runs instead.
    const QString file = m_updater.verifiedFile();
    if (pillAction(file, QFileInfo::exists(file)) == PillAction::showVerifiedFile) {
        offerVerifiedFile(parent, file, m_updater.verifiedVersion());
        return;
    }
    checkForUpdates(parent);
}

// Ends in one of three ways: a plain notice while the updater downloads by itself, a plain notice
// when downloading is not possible, or a choice between Download and Later.
void ShellWindows::onUpdateFound(const update::UpdateItem &item)
{
    m_userCheck = false;
    // The user is looking at it now: the quiet reminder has done its work.
    m_reminder.clear();
    const bool downloading = m_updater.automaticallyDownloadsUpdates() && m_updater.configuration().canDownload();
    const UpdateMessage text = updateFoundMessage(item.version, m_updater.configuration().currentVersion,
                                                  m_updater.configuration().canDownload(), downloading);
    QMessageBox *box = showMessage(m_userParent, text.title, text.text, text.detail);
    if (downloading) {
        // No download is started here, but raising the flag makes its outcome appear in a message
        // rather than in the pill or not at all.
        m_userDownload = true;
        return;
    }
    if (!m_updater.configuration().canDownload())
        return;
    // showMessage() gives the box an OK button, which has to go before the two custom buttons take
    // its place.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *download = box->addButton(tr("Download"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    // The item is captured by value because the reference passed in need not last until the click.
    connect(box, &QMessageBox::buttonClicked, this, [this, download, item](QAbstractButton *clicked) {
        if (clicked != download)
            return;
        m_userDownload = true;
        m_updater.download(item);
    });
}

void ShellWindows::onVerified(const QString &path)
{
    if (std::exchange(m_userDownload, false)) {
        offerVerifiedFile(m_userParent, path, m_updater.verifiedVersion());
        return;
    }
    // Downloaded on schedule: the pill offers it.
    m_reminder.setPendingVersion(m_updater.verifiedVersion());
}

void ShellWindows::offerVerifiedFile(QWidget *parent, const QString &path, const QString &version)
{
    m_reminder.clear();
    const UpdateMessage text = verifiedDownloadMessage(version);
    QMessageBox *box = showMessage(parent, text.title, text.text, text.detail);
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton *show = box->addButton(tr("Show in Folder"), QMessageBox::AcceptRole);
    box->addButton(tr("Later"), QMessageBox::RejectRole);
    box->setDefaultButton(show);
    // The parent may be destroyed between the click and the queued call. The pointer then reads
    // null and the failure message opens without a parent.
    QPointer<QWidget> owner(parent);
    connect(box, &QMessageBox::buttonClicked, this, [this, show, path, owner](QAbstractButton *clicked) {
        // The order matters: the callback runs only for the Show button, and an empty
        // std::function is never called, which would throw.
        if (clicked != show || !m_revealFile || m_revealFile(path))
            return;
        // After the clicked box has closed: a new message replaces the current one.
        QMetaObject::invokeMethod(
            this,
            [this, path, owner] {
                const UpdateMessage failed = folderNotOpenedMessage(path);
                showMessage(owner, failed.title, failed.text, failed.detail);
            },
            Qt::QueuedConnection);
    });
}

// Returns a box that is already open, so callers adjust its icon and buttons afterwards. It
// deletes itself on closing, so the plain pointer must not be kept; m_message follows its
// lifetime.
QMessageBox *ShellWindows::showMessage(QWidget *parent, const QString &title, const QString &text, const QString &detail)
{
    // The old box is deleted immediately, so code running inside one of its signals must queue its
    // call to this method.
    delete m_message.data();
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("updateMessage"));
    box->setInformativeText(detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_message = box;
    // Not modal to the whole application: the user's check never blocks the event loop.
    box->open();
    return box;
}

} // namespace kinora::app
