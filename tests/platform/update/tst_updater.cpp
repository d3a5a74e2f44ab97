#include "platform/update/UpdateFeedServer.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

#include <sodium.h>

using namespace kinora::update;


class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newestVersion_data();
    void newestVersion();
    void configurationDecidesWhatMayRun();

    void scheduledCheckLeavesAReminder();
    void userCheckReportsWhatItFound();
    void oversizedFeedIsRefused();
    void silentFeedTimesOut();
    void verifiedDownloadIsKeptNotExecutable();
    void badSignatureDeletesTheDownload();
    void packageLargerThanAnnouncedIsRefused();
    void noKeyRefusesDownloads();

private:
    UpdaterConfiguration configurationFor(const QUrl &feed) const;

    QTemporaryDir m_settingsDir;
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    KeyPair m_keys;
    QByteArray m_package = QByteArray(200'000, 'k') + "end of package";
};

void TestUpdater::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    QVERIFY(m_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_updater"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestUpdater::init()
{
    QSettings().clear();
    m_cacheDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cacheDir->isValid());
}

UpdaterConfiguration TestUpdater::configurationFor(const QUrl &feed) const
{
    UpdaterConfiguration configuration;
    configuration.feedUrl = feed;
    configuration.publicKey = m_keys.publicKey;
    configuration.currentVersion = QStringLiteral("1.2.0");
    configuration.downloadDir = m_cacheDir->path() + QStringLiteral("/updates");
    return configuration;
}

void TestUpdater::newestVersion_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("malformed");

    const QByteArray sig = QByteArray(crypto_sign_BYTES, 's');
    const QUrl url(QStringLiteral("https://updates.example.org/kinora-x.tar.xz"));
    QTest::newRow("highest newer wins") << feedOf({feedEntry("1.3.0", url, sig), feedEntry("1.10.0", url, sig),
                                                   feedEntry("1.4", url, sig)})
                                        << "1.10.0" << false;
    QTest::newRow("same version is not newer") << feedOf({feedEntry("1.2.0", url, sig)}) << "" << false;
    QTest::newRow("older is ignored") << feedOf({feedEntry("1.1.9", url, sig)}) << "" << false;
    QTest::newRow("pre-release text is not offered") << feedOf({feedEntry("2.0-beta", url, sig)}) << "" << false;
    QTest::newRow("short signature is skipped") << feedOf({feedEntry("2.0", url, "short")}) << "" << false;
    QTest::newRow("plain http elsewhere is skipped")
        << feedOf({feedEntry("2.0", QUrl("http://updates.example.org/k.tar.xz"), sig)}) << "" << false;
    QTest::newRow("a path as file name is skipped")
        << feedOf({feedEntry("2.0", QUrl("https://updates.example.org/"), sig)}) << "" << false;
    QTest::newRow("not json") << QByteArray("<html>") << "" << true;
    QTest::newRow("no version list") << QByteArray("{\"items\":[]}") << "" << true;
}

void TestUpdater::newestVersion()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, expected);
    QFETCH(bool, malformed);
    const FeedResult result = newestUpdate(feed, QStringLiteral("1.2.0"));
    QCOMPARE(result.newest.version, expected);
    QCOMPARE(!result.error.isEmpty(), malformed);
}

void TestUpdater::configurationDecidesWhatMayRun()
{
    UpdateReminder reminder;
    UpdaterConfiguration empty;
    Updater unconfigured(empty, reminder);
    QVERIFY(!unconfigured.canCheckForUpdates());

    UpdaterConfiguration remoteHttp = configurationFor(QUrl(QStringLiteral("http://updates.example.org/feed.json")));
    QVERIFY(!remoteHttp.canCheck());
    UpdaterConfiguration https = configurationFor(QUrl(QStringLiteral("https://updates.example.org/feed.json")));
    QVERIFY(https.canCheck());
    QVERIFY(https.canDownload());
    https.publicKey.chop(1);
    QVERIFY(!https.canDownload());

    // The build's defaults are empty: nothing runs until the settings name a feed.
    QVERIFY(!UpdaterConfiguration::fromSettings(QStringLiteral("1.0")).canCheck());
    QSettings().setValue(QStringLiteral("updates/feedUrl"), QStringLiteral("https://updates.example.org/feed.json"));
    QSettings().setValue(QStringLiteral("updates/publicKey"), QString::fromLatin1(m_keys.publicKey.toBase64()));
    const UpdaterConfiguration fromSettings = UpdaterConfiguration::fromSettings(QStringLiteral("1.0"));
    QVERIFY(fromSettings.canDownload());
    QCOMPARE(fromSettings.publicKey, m_keys.publicKey);
}

void TestUpdater::scheduledCheckLeavesAReminder()
{
    FeedServer server;
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_keys.sign(m_package))}));
    UpdateReminder reminder;
    QSignalSpy reminded(&reminder, &UpdateReminder::pendingVersionChanged);
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy found(&updater, &Updater::updateFound);
    QSignalSpy canCheck(&updater, &Updater::canCheckForUpdatesChanged);

    updater.startAutomaticChecks();
    QVERIFY(!updater.canCheckForUpdates());
    QTRY_COMPARE(reminder.pendingVersion(), QStringLiteral("1.3.0"));
    QTRY_VERIFY(updater.canCheckForUpdates());
    QCOMPARE(canCheck.count(), 2);
    QCOMPARE(found.count(), 0);  // no window over the user's work
    QVERIFY(server.requested == QStringList{"/feed.json"});  // automatic download is off

    // The same version found again notifies once.
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QTRY_COMPARE(server.requested.size(), 2);
    QTRY_VERIFY(updater.canCheckForUpdates());
    QCOMPARE(reminded.count(), 1);

    // The user attended to it: the pill goes; clearing again says nothing.
    reminder.clear();
    QVERIFY(!reminder.hasPendingVersion());
    reminder.clear();
    QCOMPARE(reminded.count(), 2);

    // A check less than a day after the last one is not repeated at start.
    Updater later(configurationFor(server.url("/feed.json")), reminder);
    later.startAutomaticChecks();
    QVERIFY(later.canCheckForUpdates());
}

void TestUpdater::userCheckReportsWhatItFound()
{
    FeedServer server;
    server.files.insert("/feed.json", feedOf({feedEntry("1.2.0", server.url("/kinora-1.2.0.tar.xz"), m_keys.sign(m_package))}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy none(&updater, &Updater::noUpdateFound);
    updater.checkForUpdates();
    QTRY_COMPARE(none.count(), 1);

    server.files.insert("/feed.json", feedOf({feedEntry("2.0.1", server.url("/kinora-2.0.1.tar.xz"), m_keys.sign(m_package))}));
    QSignalSpy found(&updater, &Updater::updateFound);
    updater.checkForUpdates();
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.first().first().value<UpdateItem>().version, QStringLiteral("2.0.1"));
    QVERIFY(!reminder.hasPendingVersion());
}

void TestUpdater::oversizedFeedIsRefused()
{
    FeedServer server;
    const QByteArray padding(300 * 1024, ' ');
    server.files.insert("/feed.json", feedOf({feedEntry("9.0", server.url("/k.tar.xz"), m_keys.sign(m_package))}) + padding);
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("larger than"));
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(QLatin1String("larger than")));
    QVERIFY(!reminder.hasPendingVersion());
    QVERIFY(updater.canCheckForUpdates());
}

void TestUpdater::silentFeedTimesOut()
{
    FeedServer server;
    server.silent.append("/feed.json");
    UpdateReminder reminder;
    UpdaterConfiguration configuration = configurationFor(server.url("/feed.json"));
    configuration.transferTimeout = std::chrono::milliseconds(300);
    Updater updater(configuration, reminder);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read"));
    updater.checkForUpdates();
    QVERIFY(failed.wait(20'000));
    QVERIFY(updater.canCheckForUpdates());
}

void TestUpdater::verifiedDownloadIsKeptNotExecutable()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", server.url("/kinora-1.3.0.tar.xz"),
                                                        m_keys.sign(m_package), m_package.size())}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy verified(&updater, &Updater::downloadVerified);
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QVERIFY(verified.wait(20'000));

    const QString path = verified.first().first().toString();
    QCOMPARE(path, updater.configuration().downloadDir + "/kinora-1.3.0.tar.xz");
    QCOMPARE(updater.verifiedFile(), path);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), m_package);
    QCOMPARE(kept.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList{"kinora-1.3.0.tar.xz"});
    QCOMPARE(reminder.pendingVersion(), QStringLiteral("1.3.0"));
}

void TestUpdater::badSignatureDeletesTheDownload()
{
    FeedServer server;
    QByteArray tampered = m_package;
    tampered[10] = 'X';
    server.files.insert("/kinora-1.3.0.tar.xz", tampered);
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_keys.sign(m_package))}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    QSignalSpy verified(&updater, &Updater::downloadVerified);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed its signature check"));
    updater.checkForUpdates();
    QVERIFY(failed.wait(20'000));
    QCOMPARE(verified.count(), 0);
    QVERIFY(server.requested.contains("/kinora-1.3.0.tar.xz"));
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList());
    QVERIFY(updater.verifiedFile().isEmpty());
    QVERIFY(updater.canCheckForUpdates());
}

void TestUpdater::packageLargerThanAnnouncedIsRefused()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", server.url("/kinora-1.3.0.tar.xz"),
                                                        m_keys.sign(m_package), 1000)}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("larger than allowed"));
    updater.checkForUpdates();
    QVERIFY(failed.wait(20'000));
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList());
}

void TestUpdater::noKeyRefusesDownloads()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_keys.sign(m_package))}));
    UpdateReminder reminder;
    UpdaterConfiguration configuration = configurationFor(server.url("/feed.json"));
    configuration.publicKey.clear();
    Updater updater(configuration, reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no update signing key"));
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QTRY_COMPARE(failed.count(), 1);
    // The check itself still works and reminds; only the download is refused.
    QCOMPARE(reminder.pendingVersion(), QStringLiteral("1.3.0"));
    QVERIFY(!server.requested.contains("/kinora-1.3.0.tar.xz"));
    QVERIFY(!QDir(configuration.downloadDir).exists() || QDir(configuration.downloadDir).isEmpty());
}

KINORA_TEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
