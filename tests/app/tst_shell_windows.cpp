// The application windows a document window reaches: Settings, About, "Check for Updates…"
// and the update pill, against a real updater and a feed served on 127.0.0.1.
#include "platform/update/UpdateFeedServer.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"
#include "preview/WidgetEnginePort.h"

#include "app/AboutWindow.h"
#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "app/RecoveryStore.h"
#include "app/SettingsWindow.h"
#include "app/ShellWindows.h"
#include "app/UpdateRules.h"
#include "document/ProjectDocument.h"
#include "document/UserPreferences.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"
#include "platform/WindowPlacement.h"
#include "preview/PreviewEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/ActiveWindow.h"
#include <QToolButton>

using namespace kinora;
using namespace kinora::app;
using namespace kinora::update;

namespace {

// Drives the update path from end to end: a local server hands out a signed feed and a package,
// the Updater fetches and verifies them, the UpdateReminder keeps the pending version, and
// ShellWindows turns the outcome into menu state, the pill and a message box. Tests act through
// the window's actions and buttons and then poll, since the answers arrive through the event loop.
// Reminder, updater and shell are created in that order, each using the ones before, so they are
// destroyed in reverse. Settings and downloads live in temporary folders and are reset before
// every test. The remaining tests cover how Settings and About open, close and are placed.
bool menuShowingTipsOf(QAction *action)
{
    // The objects an action was added to can be menus, toolbars or buttons, so the cast picks out
    // the menus. A QMenu hides its actions' tooltips unless told otherwise, which is why a tooltip
    // text alone would not prove that the user can read it.
    for (QObject *owner : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner); menu && menu->toolTipsVisible())
            return true;
    }
    return false;
}

QAbstractButton *buttonOf(QMessageBox *box, const QString &text)
{
    // A missing box gives a missing button, so a test can poll this function before the message
    // has appeared.
    if (!box)
        return nullptr;
    for (QAbstractButton *button : box->buttons()) {
        // Drops the "&" that marks a button's access key, which the platform style may add. text()
        // returns a copy, so the button itself keeps it.
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

} // namespace

// QTest calls initTestCase() once, then init() ahead of every test and every row of a table. The
// members are shared by all tests, and init() resets those that a test changes.
class ShellWindowsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Signs the feed entries in serve(), while its public half goes into configurationFor(). Both
    // sides have to use this one pair or no download would verify.
    KeyPair m_keys;
    // 21 bytes repeated 50 times make 1050 bytes. The server always sends exactly these, whatever
    // the feed entry was signed for.
    QByteArray m_package = QByteArray("kinora package bytes ").repeated(50);
    // Holds the download folder and is replaced for every test, so a file kept by one cannot be
    // found by the next.
    std::unique_ptr<QTemporaryDir> m_cache;
    // The paths passed to the reveal callback, in order. They stand in for a file manager, which a
    // test could not observe.
    QStringList m_revealed;
    bool m_revealable = true; // whether the desktop could show a folder

    // The QPointer does not own the window, so each test deletes it at its end. The session starts
    // as a new, unnamed document with its recovery files in the temporary folder, and a quiet
    // engine takes the place of the real one.
    QPointer<MainWindow> makeWindow()
    {
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(m_dir.filePath(QStringLiteral("Recovery"))));
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<WidgetPort>;
        return new MainWindow(std::move(session), std::move(services));
    }

    // An empty feed address means updates are not configured, and withKey set to false leaves the
    // public key unset. The running version is 1.2.0, so the 1.3.0 and 2.0.0 served by the tests
    // count as newer.
    UpdaterConfiguration configurationFor(const QUrl &feed, bool withKey = true) const
    {
        UpdaterConfiguration configuration;
        configuration.feedUrl = feed;
        if (withKey)
            configuration.publicKey = m_keys.publicKey;
        configuration.currentVersion = QStringLiteral("1.2.0");
        configuration.downloadDir = m_cache->path() + QStringLiteral("/updates");
        return configuration;
    }

    std::unique_ptr<ShellWindows> shellFor(Updater &updater, UpdateReminder &reminder)
    {
        // The callback reads m_revealable when it is called and not when the shell is built, so a
        // test can change the outcome between two clicks. It notes the path before it answers, so
        // failed attempts are recorded too.
        return std::make_unique<ShellWindows>(updater, reminder, UserPreferences::shared(), [this](const QString &path) {
            m_revealed << path;
            return m_revealable;
        });
    }

    // Serves the package under a feed entry signed for `signedPackage` (the package itself, or
    // other bytes of the same size, whose hash the package then fails).
    void serve(FeedServer &server, const QString &version, const QByteArray &signedPackage)
    {
        // The address and the signature are given separately, which lets the entry promise one
        // content while the server delivers another.
        server.files[QStringLiteral("/feed.json")] = feedOf(
            {signedEntry(m_keys, version, server.url(QStringLiteral("/kinora-%1.tar.xz").arg(version)), signedPackage)});
        server.files[QStringLiteral("/kinora-%1.tar.xz").arg(version)] = m_package;
    }

    QByteArray tampered() const
    {
        // Writing through the index detaches the copy, so m_package stays intact. Replacing one
        // byte keeps the length, so comparing sizes would not notice the difference.
        QByteArray bytes = m_package;
        bytes[3] = 'X';
        return bytes;
    }

private slots:
    void initTestCase()
    {
        // sodium_init() returns 0 the first time, 1 if it has already run and -1 on failure, hence
        // the check for at least 0.
        QVERIFY(sodium_init() >= 0);
        QVERIFY(m_dir.isValid());
        // Has to come before any QSettings object is created, as existing ones don't follow a
        // changed path. It keeps the tests from reading or writing the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        // QSettings without arguments takes its location from the organization and application
        // names, so both have to be set before init() uses it.
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("shell-windows"));
    }

    void init()
    {
        // Preferences are stored, so a switch turned on by one test would otherwise still be on in
        // the next.
        QSettings().clear();
        // Assigning a new folder deletes the former one together with the downloads in it.
        m_cache = std::make_unique<QTemporaryDir>();
        QVERIFY(m_cache->isValid());
        m_revealed.clear();
        m_revealable = true;
    }

    void unconfiguredUpdatesDisableTheMenuItem()
    {
        UpdateReminder reminder;
        Updater updater(configurationFor(QUrl()), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);
        QCOMPARE(window->checkForUpdatesAction()->text(), QStringLiteral("Check for Updates…"));
        QVERIFY(!window->checkForUpdatesAction()->isEnabled());
        // The greyed-out item says why, in its menu.
        QCOMPARE(window->checkForUpdatesAction()->toolTip(), QStringLiteral("No update feed is configured."));
        QVERIFY(menuShowingTipsOf(window->checkForUpdatesAction()));
        QVERIFY(!window->updatePillAction()->isVisible());
        // A disabled QAction ignores trigger(), so the request never reaches the shell and no box
        // may appear.
        window->checkForUpdatesAction()->trigger();
        QVERIFY(!shell->message());
        delete window;
    }

    void scheduledFindShowsThePillOnce()
    {
        FeedServer server;
        serve(server, QStringLiteral("2.0.0"), m_package);
        UpdateReminder reminder;
        Updater updater(configurationFor(server.url(QStringLiteral("/feed.json"))), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        window->show();
        shell->attach(window);
        QVERIFY(window->checkForUpdatesAction()->isEnabled());
        QVERIFY(!window->updatePillAction()->isVisible());

        // Created before the check starts, so that the first notification is counted too.
        QSignalSpy reminded(&reminder, &UpdateReminder::pendingVersionChanged);
        updater.checkForUpdates(Updater::Initiation::scheduled);
        // While the check runs the menu item waits.
        QVERIFY(!window->checkForUpdatesAction()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->updatePillAction()->isVisible(), 20000);
        QCOMPARE(reminder.pendingVersion(), QStringLiteral("2.0.0"));
        QCOMPARE(window->updatePill()->toolTip(),
                 QStringLiteral("Plinkwave Kinora 2.0.0 is available. Click to review and install"));
        // Polls, because the pill may appear a moment before the check has ended and the item is
        // released.
        QTRY_VERIFY(window->checkForUpdatesAction()->isEnabled());
        // Nothing pops up over the user's work.
        QVERIFY(!shell->message());

        // The same version found again notifies nobody.
        updater.checkForUpdates(Updater::Initiation::scheduled);
        // The count reaches 2 when the server receives the request, which is before the updater
        // has dealt with the answer. The next line waits for the end of the check, since otherwise
        // the count of notifications could be read too early.
        QTRY_COMPARE_WITH_TIMEOUT(server.requested.count(QStringLiteral("/feed.json")), 2, 20000);
        QTRY_VERIFY(updater.canCheckForUpdates());
        QCOMPARE(reminded.count(), 1);

        // A window opened later shows the pill too.
        QPointer<MainWindow> second = makeWindow();
        // No signal comes for this window, as the version was found before it existed. Attaching
        // has to bring it up to the present state.
        shell->attach(second);
        QVERIFY(second->updatePillAction()->isVisible());

        // The pill checks now; seeing the result is the user's attention: the pill goes.
        window->updatePill()->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell->message(), 20000);
        QCOMPARE(shell->message()->text(), QStringLiteral("Plinkwave Kinora 2.0.0 is available."));
        // One reminder serves all attached windows, so clearing it hides the pill in both, not
        // only in the one that was clicked.
        QVERIFY(!reminder.hasPendingVersion());
        QVERIFY(!window->updatePillAction()->isVisible());
        QVERIFY(!second->updatePillAction()->isVisible());
        delete second;
        delete window;
    }

    void userCheckDownloadsAndOffersTheVerifiedFile()
    {
        FeedServer server;
        serve(server, QStringLiteral("1.3.0"), m_package);
        UpdateReminder reminder;
        Updater updater(configurationFor(server.url(QStringLiteral("/feed.json"))), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        window->show();
        shell->attach(window);

        // Goes through the menu action, so the connection made by attach() is tested along with
        // the check itself.
        window->checkForUpdatesAction()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(shell->message(), 20000);
        QCOMPARE(shell->message()->text(), QStringLiteral("Plinkwave Kinora 1.3.0 is available."));
        QAbstractButton *download = buttonOf(shell->message(), QStringLiteral("Download"));
        QVERIFY(download);
        QVERIFY(buttonOf(shell->message(), QStringLiteral("Later")));
        download->click();

        // The box for the offer gives way to another one, and there may be none in between. The
        // pointer is therefore tested before its text on every poll.
        QTRY_VERIFY_WITH_TIMEOUT(shell->message() && shell->message()->text().contains(QLatin1String("ready to install")),
                                 20000);
        // The kept file takes its name from the last part of the address in the feed, placed in
        // the download folder.
        const QString kept = updater.configuration().downloadDir + QStringLiteral("/kinora-1.3.0.tar.xz");
        QCOMPARE(updater.verifiedFile(), kept);
        QAbstractButton *show = buttonOf(shell->message(), QStringLiteral("Show in Folder"));
        QVERIFY(show);
        show->click();
        // The callback receives the path of the file itself and not of its folder.
        QCOMPARE(m_revealed, QStringList{kept});
        delete window;
    }

    void badSignatureIsDeletedAndReported()
    {
        FeedServer server;
        // The entry is signed for the altered bytes and the server sends the unaltered ones. The
        // feed is accepted and the offer appears, and the mismatch shows only once the package has
        // been downloaded.
        serve(server, QStringLiteral("1.3.0"), tampered());
        UpdateReminder reminder;
        Updater updater(configurationFor(server.url(QStringLiteral("/feed.json"))), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);
        shell->checkForUpdates(window);
        // Waits for the button and not just for a box, so the click below has something to act on.
        QTRY_VERIFY_WITH_TIMEOUT(buttonOf(shell->message(), QStringLiteral("Download")), 20000);
        // Has to be set before the click that causes the warning. If the warning never comes,
        // QTest fails the test, so this also checks that it is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed its signature check")));
        buttonOf(shell->message(), QStringLiteral("Download"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(shell->message()
                                     && shell->message()->text() == QStringLiteral("The update couldn't be downloaded."),
                                 20000);
        QVERIFY(shell->message()->informativeText().contains(QLatin1String("signature")));
        // The rejected package must not stay where someone could open it, and verifiedFile() must
        // not name it.
        QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList());
        QVERIFY(updater.verifiedFile().isEmpty());
        delete window;
    }

    // Without the key nothing the feed says can be verified, so nothing is asked of it: the
    // menu item is greyed out and says why.
    void withoutAKeyNothingIsOfferedForDownload()
    {
        FeedServer server;
        serve(server, QStringLiteral("1.3.0"), m_package);
        UpdateReminder reminder;
        // The feed address is valid and only the key is missing, so the tooltip names the key and
        // not the feed.
        Updater updater(configurationFor(server.url(QStringLiteral("/feed.json")), false), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);
        QVERIFY(!window->checkForUpdatesAction()->isEnabled());
        QCOMPARE(window->checkForUpdatesAction()->toolTip(), QStringLiteral("No key to verify updates with is configured."));
        // Calls the shell directly, past the greyed-out menu item, to show that the check itself
        // refuses as well.
        shell->checkForUpdates(window);
        QVERIFY(!shell->message());
        QVERIFY(server.requested.isEmpty());
        delete window;
    }

    void upToDateAndFailedChecks()
    {
        FeedServer server;
        // A feed without entries is a valid answer and means there is nothing newer, which differs
        // from a failed check.
        server.files[QStringLiteral("/feed.json")] = feedOf({});
        // 300 KiB of blanks, 307,200 bytes, go over the size the updater accepts. The logged
        // warning names the size as the reason, so the content is not what fails here.
        server.files[QStringLiteral("/big.json")] = QByteArray(300 * 1024, ' ');
        UpdateReminder reminder;
        {
            // The inner scope ends the first shell and updater before a second pair is built on
            // the same reminder.
            Updater updater(configurationFor(server.url(QStringLiteral("/feed.json"))), reminder);
            auto shell = shellFor(updater, reminder);
            // There need not be a window to ask from: the check and its message work without one.
            shell->checkForUpdates(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(shell->message(), 20000);
            QCOMPARE(shell->message()->text(), QStringLiteral("You're up to date!"));
            QCOMPARE(shell->message()->informativeText(),
                     QStringLiteral("Plinkwave Kinora 1.2.0 is the newest version available."));
        }
        Updater updater(configurationFor(server.url(QStringLiteral("/big.json"))), reminder);
        auto shell = shellFor(updater, reminder);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than")));
        shell->checkForUpdates(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(shell->message(), 20000);
        QCOMPARE(shell->message()->text(), QStringLiteral("Couldn't check for updates."));
        // A scheduled failure is only logged.
        delete shell->message();
        // An ignored message is used up by the first warning that matches, so the second failure
        // needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than")));
        // Waiting for the signal shows that the scheduled check really failed. Only then does the
        // absence of a box mean something.
        QSignalSpy failed(&updater, &Updater::checkFailed);
        updater.checkForUpdates(Updater::Initiation::scheduled);
        QVERIFY(failed.wait(20000));
        // The box from the user's check was deleted above, so one found here could only come from
        // the scheduled check.
        QVERIFY(!shell->message());
    }

    void scheduledDownloadIsOfferedFromThePill()
    {
        FeedServer server;
        serve(server, QStringLiteral("1.3.0"), m_package);
        UpdateReminder reminder;
        Updater updater(configurationFor(server.url(QStringLiteral("/feed.json"))), reminder);
        // Set before the check, so that the scheduled find goes straight on to the download
        // without asking.
        updater.setAutomaticallyDownloadsUpdates(true);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);
        // Waits for the verified file and not for the find, as the pill may lead to the file only
        // once it has passed verification.
        QSignalSpy verified(&updater, &Updater::downloadVerified);
        updater.checkForUpdates(Updater::Initiation::scheduled);
        QVERIFY(verified.wait(20000));
        QVERIFY(window->updatePillAction()->isVisible());
        QVERIFY(!shell->message());

        window->updatePill()->click();
        // No polling here: the file is already on disk, so the click shows the box at once without
        // asking the server.
        QVERIFY(shell->message());
        QCOMPARE(shell->message()->text(), QStringLiteral("Plinkwave Kinora 1.3.0 is ready to install."));
        // Opening the box counts as having seen the update, just as with the result of a check.
        QVERIFY(!window->updatePillAction()->isVisible());
        buttonOf(shell->message(), QStringLiteral("Show in Folder"))->click();
        QCOMPARE(m_revealed, QStringList{updater.verifiedFile()});

        // Where nothing can open the folder, the user is told where the file is.
        m_revealable = false;
        // The pill is hidden by now, but a click from code still runs its action, and the kept
        // file is offered again.
        window->updatePill()->click();
        QVERIFY(shell->message());
        buttonOf(shell->message(), QStringLiteral("Show in Folder"))->click();
        QTRY_VERIFY(shell->message() && shell->message()->text() == QStringLiteral("Couldn't open the folder."));
        QVERIFY(shell->message()->informativeText().contains(updater.verifiedFile()));
        // The second attempt was recorded although it failed, so the message above followed a real
        // try to open the folder.
        QCOMPARE(m_revealed.size(), 2);
        delete window;
    }

    void settingsAndAboutOpenOnce()
    {
        UpdateReminder reminder;
        Updater updater(configurationFor(QUrl()), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);

        // Watches the signal as well as the window, since the shell is connected to it and the
        // main window opens nothing itself.
        QSignalSpy settingsAsked(window.data(), &MainWindow::settingsRequested);
        window->settingsAction()->trigger();
        QCOMPARE(settingsAsked.count(), 1);
        SettingsWindow *settings = shell->showSettings();
        QVERIFY(settings->isVisible());
        QVERIFY(settings->findChild<QCheckBox *>(QStringLiteral("usageData")));
        // Without a feed the update switch cannot be used.
        QVERIFY(!settings->findChild<QCheckBox *>(QStringLiteral("automaticallyUpdate"))->isEnabled());
        // Asking again returns the same window, so there is never a second copy of the settings.
        // The same holds for About below.
        QCOMPARE(shell->showSettings(), settings);

        emit window->aboutRequested();
        AboutWindow *about = shell->showAbout();
        QVERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("About Plinkwave Kinora"));
        QCOMPARE(shell->showAbout(), about);
        delete window;
    }

    void escapeAndCtrlWCloseSettingsAndAbout_data()
    {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QKeyCombination>("keys");
        QTest::newRow("Settings, Escape") << false << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Settings, Ctrl+W") << false << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
        QTest::newRow("About, Escape") << true << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("About, Ctrl+W") << true << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
    }
    void escapeAndCtrlWCloseSettingsAndAbout()
    {
        QFETCH(bool, about);
        QFETCH(QKeyCombination, keys);
        UpdateReminder reminder;
        Updater updater(configurationFor(QUrl()), reminder);
        auto shell = shellFor(updater, reminder);
        // The cast gives both branches a common type: two unrelated window pointers would not
        // compile in one conditional expression.
        QWidget *window = about ? static_cast<QWidget *>(shell->showAbout()) : shell->showSettings();
        // Shortcuts are matched only in the active window, so without this the keys could go
        // unnoticed.
        QVERIFY(kinora::testing::makeActive(*window));
        QTest::keyClick(window, keys.key(), keys.keyboardModifiers());
        QTRY_VERIFY(!window->isVisible());
        // It opens again as it was.
        QCOMPARE(about ? static_cast<QWidget *>(shell->showAbout()) : shell->showSettings(), window);
        QVERIFY(window->isVisible());
    }

    void settingsOpenOverTheWindowThatAskedOnItsScreen_data()
    {
        QTest::addColumn<QRect>("mainWindow");
        // The first window ends at x = 740. The second reaches x = 1200, so on a narrower screen
        // it hangs over the edge, and Settings centred on it may have to be moved back.
        QTest::newRow("in the middle") << QRect(60, 40, 680, 520);
        QTest::newRow("partly off the right edge") << QRect(500, 100, 700, 450);
    }
    void settingsOpenOverTheWindowThatAskedOnItsScreen()
    {
        QFETCH(QRect, mainWindow);
        UpdateReminder reminder;
        Updater updater(configurationFor(QUrl()), reminder);
        auto shell = shellFor(updater, reminder);
        QPointer<MainWindow> window = makeWindow();
        shell->attach(window);
        // With its usual minimum size the window could grow beyond the rectangle of the row, which
        // would shift the centre being tested.
        window->setMinimumSize(0, 0);
        window->setGeometry(mainWindow);
        window->show();
        // The frame's final geometry is settled only once the window system has shown the window,
        // and the expected place is computed from it.
        QVERIFY(QTest::qWaitForWindowExposed(window));

        window->settingsAction()->trigger();
        // The action has already opened the window through the shell. This call returns it, so its
        // place can be read.
        SettingsWindow *settings = shell->showSettings(window);
        QVERIFY(settings->isVisible());
        const QRect available = window->screen()->availableGeometry();
        // Where it was put (pos() is its outer corner; the window manager's frame is not known
        // before it shows).
        const QRect placed(settings->pos(), settings->size());
        QVERIFY2(available.contains(placed), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())));
        // Centred on the window as far as the screen allows.
        const QRect expected = platform::placedOver(settings->size(), window->frameGeometry(), available);
        // Compares pos() and not geometry(), because placedOver() gives the outer corner, which is
        // what moving a window sets.
        QCOMPARE(settings->pos(), expected.topLeft());
        // Even where the screen's edge pushes it aside, it still overlaps the window that asked.
        QVERIFY(settings->geometry().intersects(window->frameGeometry()));
        delete window;
    }

    void placementOverAWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QPoint>("topLeft");
        // 100 + (1000 - 400) / 2 = 400 across and 100 + (700 - 300) / 2 = 300 down.
        QTest::newRow("centred") << QSize(400, 300) << QRect(100, 100, 1000, 700) << QPoint(400, 300);
        // Centring gives x = 1700, but the last position that fits is 1920 - 400 = 1520. The
        // height needs no change.
        QTest::newRow("kept off the right edge") << QSize(400, 300) << QRect(1700, 100, 400, 300) << QPoint(1520, 100);
        // Centring gives -300 + (200 - 400) / 2 = -400 and -200 + (100 - 300) / 2 = -300, both
        // raised to 0.
        QTest::newRow("kept off the top-left") << QSize(400, 300) << QRect(-300, -200, 200, 100) << QPoint(0, 0);
        // Too large to fit, the right limit would be 1920 - 2400 = -480. The top-left corner wins
        // over it, so the title and the first controls stay in reach.
        QTest::newRow("larger than the screen") << QSize(2400, 1300) << QRect(0, 0, 800, 600) << QPoint(0, 0);
    }
    void placementOverAWindow()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, over);
        QFETCH(QPoint, topLeft);
        const QRect placed = platform::placedOver(size, over, QRect(0, 0, 1920, 1080));
        QCOMPARE(placed.topLeft(), topLeft);
        // Placing only moves the window: a size larger than the screen is returned unchanged.
        QCOMPARE(placed.size(), size);
    }

    void pillRules()
    {
        QCOMPARE(updatePillHelp(QStringLiteral("1.4.0")),
                 QStringLiteral("Plinkwave Kinora 1.4.0 is available. Click to review and install"));
        // The flag tells whether the file still exists. A path alone is not enough: if the kept
        // file has been removed in the meantime, the pill checks again instead of offering a file
        // that is gone.
        QCOMPARE(pillAction(QString(), false), PillAction::checkForUpdates);
        QCOMPARE(pillAction(QStringLiteral("/gone/kinora.tar.xz"), false), PillAction::checkForUpdates);
        QCOMPARE(pillAction(QStringLiteral("/kept/kinora.tar.xz"), true), PillAction::showVerifiedFile);
    }
};

// These tests build real widgets, which need a full QApplication, unlike the rules tested without
// a window.
KINORA_TEST_MAIN(ShellWindowsTest)
#include "tst_shell_windows.moc"
