/*
 * Tests the updater from reading a feed to the package left on disk. The network cases serve feeds
 * or packages from a local FeedServer, point a new Updater at it through configurationFor() and
 * then wait for its signals. The key pair and the package bytes are shared by the whole run, while
 * the settings and the download folder are renewed before each case, so no case may lean on what
 * another left behind. Log warnings a case expects are registered before the call that causes
 * them. Feed entries are judged against a running version of 1.2.0, which is why 1.3.0 is an
 * update and 1.1.9 is not.
 */
#include "platform/update/UpdateFeedServer.h"
#include "platform/update/UpdateReminder.h"
#include "platform/update/Updater.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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


// One object serves the whole run. Qt Test calls the test slots in the order they are declared
// here, feeds a slot from its _data twin where there is one, and runs init() before each data row
// too.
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
    void undecodableFeedSaysWhatFailed_data();
    void undecodableFeedSaysWhatFailed();
    void silentFeedTimesOut();
    void tricklingFeedEndsAtTheDeadline();
    void redirects_data();
    void redirects();
    void verifiedDownloadIsKeptNotExecutable();
    void downloadFolderIsMadeWithItsParents();
    void badSignatureDeletesTheDownload();
    void packageLargerThanAnnouncedIsRefused();
    void onlySignedNewerVersionsAreDownloaded_data();
    void onlySignedNewerVersionsAreDownloaded();
    void noKeyNoChecks();

private:
    UpdaterConfiguration configurationFor(const QUrl &feed) const;

    // Kept for the whole run: init() empties the settings, but the folder holding them stays.
    QTemporaryDir m_settingsDir;
    // Replaced by init(). Assigning the new folder destroys the old one, and a QTemporaryDir
    // removes its contents when it goes.
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    // Signs the feed entries; its public half goes into each configuration made by
    // configurationFor().
    KeyPair m_keys;
    // 200,014 bytes, with a tail unlike the rest, so a package that lost its end would not compare
    // equal.
    QByteArray m_package = QByteArray(200'000, 'k') + "end of package";
};

void TestUpdater::initTestCase()
{
    // sodium_init() returns 1 when the library was initialised already, so only a negative result
    // counts as failure.
    QVERIFY(sodium_init() >= 0);
    QVERIFY(m_settingsDir.isValid());
    // A default-constructed QSettings finds its storage by these two names, so they have to be set
    // before init() first uses one.
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_updater"));
    // On Unix this sends user settings into the temporary folder, so a run does not change the
    // settings of whoever starts it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
}

void TestUpdater::init()
{
    // The feed address and key stored by configurationDecidesWhatMayRun() would otherwise still be
    // there for the cases after it.
    QSettings().clear();
    m_cacheDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_cacheDir->isValid());
}

// Builds a configuration with a whole key and a running version of 1.2.0, so only the feed address
// decides whether it may check. Cases that need shorter time limits, another folder or no key
// change the returned copy before they hand it to an Updater. The updates folder is only named
// here, not created.
UpdaterConfiguration TestUpdater::configurationFor(const QUrl &feed) const
{
    UpdaterConfiguration configuration;
    configuration.feedUrl = feed;
    configuration.publicKey = m_keys.publicKey;
    configuration.currentVersion = QStringLiteral("1.2.0");
    configuration.downloadDir = m_cacheDir->path() + QStringLiteral("/updates");
    return configuration;
}

// Each row holds a feed, the version it should offer to a program at 1.2.0, and whether the feed
// as a whole is malformed. An empty version without an error means the feed was readable but had
// nothing to offer, which is a different result from a feed that could not be read.
void TestUpdater::newestVersion_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("malformed");

    const QUrl url(QStringLiteral("https://updates.example.org/kinora-x.tar.xz"));
    const QByteArray hash = sha256Hex(m_package);
    const qint64 size = m_package.size();
    // Signs the given values, so that a row can sign one set and announce another.
    const auto signedFor = [&](const QString &version, const QString &file, qint64 bytes, const QByteArray &sha) {
        return m_keys.sign(signedEntryText(version, file, bytes, sha));
    };
    // A second key pair, whose public key is never passed to newestUpdate().
    const KeyPair stranger;
    // Version parts compare as numbers, not as text: 10 is above 4 and 3, so 1.10.0 wins, although
    // 1.4 would sort last as text. The winner stands in the middle, so taking simply the first or
    // the last entry would not pass.
    QTest::newRow("highest newer wins")
        << feedOf({signedEntry(m_keys, "1.3.0", url, m_package), signedEntry(m_keys, "1.10.0", url, m_package),
                   signedEntry(m_keys, "1.4", url, m_package)})
        << "1.10.0" << false;
    QTest::newRow("same version is not newer") << feedOf({signedEntry(m_keys, "1.2.0", url, m_package)}) << "" << false;
    QTest::newRow("older is ignored") << feedOf({signedEntry(m_keys, "1.1.9", url, m_package)}) << "" << false;
    // By its numbers 2.0 is above 1.2.0, so it is the suffix that rules this entry out.
    QTest::newRow("pre-release text is not offered") << feedOf({signedEntry(m_keys, "2.0-beta", url, m_package)}) << ""
                                                     << false;
    // Whoever serves the feed cannot turn an old signed package into a new version, nor
    // change what an entry says about its file.
    QTest::newRow("old package announced as new")
        << feedOf({feedEntry("2.0", url, size, hash, signedFor("1.1.0", url.fileName(), size, hash))}) << "" << false;
    // The signature is genuine but covers kinora-y.tar.xz, while the file name in the address is
    // kinora-x.tar.xz.
    QTest::newRow("other file name")
        << feedOf({feedEntry("2.0", url, size, hash, signedFor("2.0", "kinora-y.tar.xz", size, hash))}) << "" << false;
    QTest::newRow("other size")
        << feedOf({feedEntry("2.0", url, size + 1, hash, signedFor("2.0", url.fileName(), size, hash))}) << "" << false;
    QTest::newRow("other hash")
        << feedOf({feedEntry("2.0", url, size, sha256Hex("other"), signedFor("2.0", url.fileName(), size, hash))})
        << "" << false;
    QTest::newRow("signed by another key") << feedOf({signedEntry(stranger, "2.0", url, m_package)}) << "" << false;
    // The repeated bytes do not verify as a signature, so 9.0 drops out. The lower, signed 1.3.0
    // must still be offered: one bad entry does not spoil the rest of the feed.
    QTest::newRow("unsigned newer beside a signed one")
        << feedOf({signedEntry(m_keys, "1.3.0", url, m_package), feedEntry("9.0", url, size, hash, QByteArray(64, 's'))})
        << "1.3.0" << false;
    // The entry is properly signed for this address, so only the scheme can rule it out.
    QTest::newRow("plain http elsewhere is skipped")
        << feedOf({signedEntry(m_keys, "2.0", QUrl("http://updates.example.org/k.tar.xz"), m_package)}) << "" << false;
    // An address that ends in a slash has an empty file name, which leaves nothing to call the
    // stored package.
    QTest::newRow("a path as file name is skipped")
        << feedOf({signedEntry(m_keys, "2.0", QUrl("https://updates.example.org/"), m_package)}) << "" << false;
    // Only this row and the next expect an error. This one is not JSON at all; the next parses but
    // lacks the list of versions.
    QTest::newRow("not json") << QByteArray("<html>") << "" << true;
    QTest::newRow("no version list") << QByteArray("{\"items\":[]}") << "" << true;
}

void TestUpdater::newestVersion()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, expected);
    QFETCH(bool, malformed);
    // Calls the parser directly, with the running version and the key as arguments, so neither an
    // Updater nor a server takes part.
    const FeedResult result = newestUpdate(feed, QStringLiteral("1.2.0"), m_keys.publicKey);
    QCOMPARE(result.newest.version, expected);
    // An error text must be there exactly when the row is malformed; entries that are merely
    // skipped leave it empty.
    QCOMPARE(!result.error.isEmpty(), malformed);
    // A row that offers nothing has no hash or size to compare.
    if (!expected.isEmpty()) {
        QCOMPARE(result.newest.sha256, sha256Hex(m_package));
        QCOMPARE(result.newest.size, qint64(m_package.size()));
    }
}

// Goes through the conditions for a check one at a time: no feed, a remote http feed, a complete
// configuration, and the same one with a damaged key. Each refusal is tied to the reason given for
// it. No check is started, so nothing goes over the network.
void TestUpdater::configurationDecidesWhatMayRun()
{
    UpdateReminder reminder;
    UpdaterConfiguration empty;
    Updater unconfigured(empty, reminder);
    QVERIFY(!unconfigured.canCheckForUpdates());

    QCOMPARE(empty.whyChecksCannotRun(), QStringLiteral("No update feed is configured."));
    UpdaterConfiguration remoteHttp = configurationFor(QUrl(QStringLiteral("http://updates.example.org/feed.json")));
    QVERIFY(!remoteHttp.canCheck());
    QVERIFY(remoteHttp.whyChecksCannotRun().contains(QLatin1String("not an https address")));
    UpdaterConfiguration https = configurationFor(QUrl(QStringLiteral("https://updates.example.org/feed.json")));
    QVERIFY(https.canCheck());
    QVERIFY(https.canDownload());
    QVERIFY(https.whyChecksCannotRun().isEmpty());
    // Without the key no entry can be verified, so there is nothing to check for.
    https.publicKey.chop(1);
    // One byte short is treated like a missing key, so a key must have the right length and not
    // merely be present.
    QVERIFY(!https.canCheck());
    QVERIFY(!https.canDownload());
    QCOMPARE(https.whyChecksCannotRun(), QStringLiteral("No key to verify updates with is configured."));

    // The build's defaults are empty: nothing runs until the settings name a feed.
    QVERIFY(!UpdaterConfiguration::fromSettings(QStringLiteral("1.0")).canCheck());
    QSettings().setValue(QStringLiteral("updates/feedUrl"), QStringLiteral("https://updates.example.org/feed.json"));
    // The settings hold the key as base64 text, and fromSettings() must turn it back into the same
    // raw bytes.
    QSettings().setValue(QStringLiteral("updates/publicKey"), QString::fromLatin1(m_keys.publicKey.toBase64()));
    const UpdaterConfiguration fromSettings = UpdaterConfiguration::fromSettings(QStringLiteral("1.0"));
    QVERIFY(fromSettings.canDownload());
    QCOMPARE(fromSettings.publicKey, m_keys.publicKey);
}

// A scheduled check reports a find through the reminder alone, while updateFound stays silent. The
// spies add up over the whole case, so the later counts include the earlier signals.
void TestUpdater::scheduledCheckLeavesAReminder()
{
    FeedServer server;
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    QSignalSpy reminded(&reminder, &UpdateReminder::pendingVersionChanged);
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy found(&updater, &Updater::updateFound);
    QSignalSpy canCheck(&updater, &Updater::canCheckForUpdatesChanged);

    updater.startAutomaticChecks();
    // The answer can only arrive once the event loop runs, so the check is still under way here.
    QVERIFY(!updater.canCheckForUpdates());
    QTRY_COMPARE(reminder.pendingVersion(), QStringLiteral("1.3.0"));
    QTRY_VERIFY(updater.canCheckForUpdates());
    // Two changes: off when the check began, on again when it ended.
    QCOMPARE(canCheck.count(), 2);
    QCOMPARE(found.count(), 0);  // no window over the user's work
    QVERIFY(server.requested == QStringList{"/feed.json"});  // automatic download is off

    // The same version found again notifies once.
    updater.checkForUpdates(Updater::Initiation::scheduled);
    // Both waits are needed. The server sees the request before the updater has dealt with the
    // answer, so counting reminders after the first wait alone could miss a second one.
    QTRY_COMPARE(server.requested.size(), 2);
    QTRY_VERIFY(updater.canCheckForUpdates());
    QCOMPARE(reminded.count(), 1);

    // The user attended to it: the pill goes; clearing again says nothing.
    reminder.clear();
    QVERIFY(!reminder.hasPendingVersion());
    reminder.clear();
    // One signal for 1.3.0 appearing and one for it being cleared; the second clear() adds none.
    QCOMPARE(reminded.count(), 2);

    // A check less than a day after the last one is not repeated at start.
    Updater later(configurationFor(server.url("/feed.json")), reminder);
    later.startAutomaticChecks();
    // Had a check started, this would be false, as it was right after the first start above. The
    // object is new, so the time of the last check must outlive the Updater that made it.
    QVERIFY(later.canCheckForUpdates());
}

// Called without an argument, checkForUpdates() acts as a check by the user: both outcomes are
// signalled, and the reminder is left alone. The feed changes from 1.2.0 to 2.0.1 under the same
// Updater, which therefore has to fetch it again.
void TestUpdater::userCheckReportsWhatItFound()
{
    FeedServer server;
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.2.0", server.url("/kinora-1.2.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy none(&updater, &Updater::noUpdateFound);
    updater.checkForUpdates();
    QTRY_COMPARE(none.count(), 1);

    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "2.0.1", server.url("/kinora-2.0.1.tar.xz"), m_package)}));
    QSignalSpy found(&updater, &Updater::updateFound);
    updater.checkForUpdates();
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.first().first().value<UpdateItem>().version, QStringLiteral("2.0.1"));
    QVERIFY(!reminder.hasPendingVersion());
}

// Spaces after a JSON document are allowed, so this feed would be valid and would offer 9.0; its
// size alone must make the check fail. The check is a scheduled one, which shows that checkFailed
// is sent for those too.
void TestUpdater::oversizedFeedIsRefused()
{
    FeedServer server;
    // 300 * 1024 is 307,200 bytes, on top of the feed itself.
    const QByteArray padding(300 * 1024, ' ');
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "9.0", server.url("/k.tar.xz"), m_package)}) + padding);
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    // Must come before the check. Qt Test swallows the matching warning and fails the case if it
    // never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("larger than"));
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed.first().first().toString().contains(QLatin1String("larger than")));
    QVERIFY(!reminder.hasPendingVersion());
    QVERIFY(updater.canCheckForUpdates());
}

// Both bodies are labelled as compressed: one cannot be unpacked, the other unpacks to far more
// than a feed needs. qCompress() puts a four-byte length before its zlib data, and mid(4) removes
// it so that a plain deflate body is left.
void TestUpdater::undecodableFeedSaysWhatFailed_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    // The length is passed because the literal has a zero byte inside it, where a plain C string
    // would end.
    QTest::newRow("damaged gzip") << QByteArray("gzip") << QByteArray("\x1f\x8b\x08\x00", 4) + QByteArray("damaged").repeated(100);
    // 20 MiB of spaces in about 20 KB.
    QTest::newRow("unpacks to far more") << QByteArray("deflate") << qCompress(QByteArray(20 * 1024 * 1024, ' ')).mid(4);
}

void TestUpdater::undecodableFeedSaysWhatFailed()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    FeedServer server;
    server.files.insert("/feed.json", body);
    server.encodings.insert("/feed.json", encoding);
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read"));
    updater.checkForUpdates(Updater::Initiation::user);
    QTRY_COMPARE(failed.count(), 1);
    const QString error = failed.first().first().toString();
    QVERIFY2(error.contains(QLatin1String("could not be unpacked")), qPrintable(error));
    // A colon at the end would mean that the message announced a reason and then gave none.
    QVERIFY2(!error.trimmed().endsWith(u':'), qPrintable(error));
    QVERIFY(!reminder.hasPendingVersion());
    QVERIFY(updater.canCheckForUpdates());
}

// The server sends nothing for an address listed as silent, so a time limit has to end the check.
// It is cut to 300 ms to keep the case short, while the wait of 20 s leaves room for a busy
// machine.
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

// Follows an automatic download all the way: a scheduled check finds 1.3.0, fetches the package
// because automatic download is on, verifies it, and only then announces where it is kept.
void TestUpdater::verifiedDownloadIsKeptNotExecutable()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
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
    // The mask picks out the three execute bits and reading by others, each of which must be off.
    // Other permissions are not looked at.
    QCOMPARE(kept.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // Exactly one file may remain, so a partial download left under another visible name would be
    // noticed here.
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList{"kinora-1.3.0.tar.xz"});
    QCOMPARE(reminder.pendingVersion(), QStringLiteral("1.3.0"));
}

// The entry is genuine, since it is signed for the untouched package. Changing one byte keeps the
// size the same, so the limit on size cannot catch it and the check of the contents has to.
void TestUpdater::badSignatureDeletesTheDownload()
{
    FeedServer server;
    QByteArray tampered = m_package;
    tampered[10] = 'X';
    server.files.insert("/kinora-1.3.0.tar.xz", tampered);
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    QSignalSpy verified(&updater, &Updater::downloadVerified);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("failed its signature check"));
    updater.checkForUpdates();
    QVERIFY(failed.wait(20'000));
    QCOMPARE(verified.count(), 0);
    // Shows that the package was really fetched, and that the failure is not an entry refused
    // beforehand.
    QVERIFY(server.requested.contains("/kinora-1.3.0.tar.xz"));
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList());
    QVERIFY(updater.verifiedFile().isEmpty());
    QVERIFY(updater.canCheckForUpdates());
}

void TestUpdater::packageLargerThanAnnouncedIsRefused()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    // The entry says 1000 bytes, and says so signed: a longer answer is cut off.
    const QUrl url = server.url("/kinora-1.3.0.tar.xz");
    const QByteArray hash = sha256Hex(m_package);
    // The signature covers the figure of 1000 as well, so the entry itself is accepted. The limit
    // then has to act on the answer, which is 200,014 bytes long.
    server.files.insert("/feed.json", feedOf({feedEntry("1.3.0", url, 1000, hash,
                                                        m_keys.sign(signedEntryText("1.3.0", url.fileName(), 1000, hash)))}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("larger than allowed"));
    updater.checkForUpdates();
    QVERIFY(failed.wait(20'000));
    QCOMPARE(QDir(updater.configuration().downloadDir).entryList(QDir::Files), QStringList());
}

// A feed that sends a byte every 50 ms is never idle for the transfer time-out, but the check
// still ends at its deadline and the menu item comes back.
void TestUpdater::tricklingFeedEndsAtTheDeadline()
{
    FeedServer server;
    server.trickling.append("/feed.json");
    UpdateReminder reminder;
    UpdaterConfiguration configuration = configurationFor(server.url("/feed.json"));
    // At one byte every 50 ms, about eight bytes arrive within 400 ms, so this limit starts over
    // long before it runs out.
    configuration.transferTimeout = std::chrono::milliseconds(400);
    configuration.checkDeadline = std::chrono::milliseconds(1500);
    Updater updater(configuration, reminder);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("took longer than 1.5 s"));
    QElapsedTimer clock;
    // Started before the check, so the measured time cannot come out shorter than the deadline.
    clock.start();
    updater.checkForUpdates();
    QVERIFY(!updater.canCheckForUpdates());
    QVERIFY(failed.wait(20'000));
    // Ended by the deadline, not by the idle time-out, which the trickle never lets run out.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(failed.first().first().toString().contains(QLatin1String("took longer than 1.5 s")));
    QVERIFY(updater.canCheckForUpdates());
}

// Every hop of a redirect is held to the https rule, not only the configured address.
void TestUpdater::redirects_data()
{
    QTest::addColumn<QString>("target"); // a path on the test server, or a full URL
    QTest::addColumn<bool>("followed");
    QTest::newRow("to this machine") << "/moved.json" << true;
    QTest::newRow("to plain http elsewhere") << "http://updates.example.org/feed.json" << false;
}

void TestUpdater::redirects()
{
    QFETCH(QString, target);
    QFETCH(bool, followed);
    FeedServer server;
    // A path is completed only here, because the server and its address do not exist yet when the
    // rows are built.
    server.redirects.insert("/feed.json", target.startsWith('/') ? server.url(target) : QUrl(target));
    server.files.insert("/moved.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy found(&updater, &Updater::updateFound);
    QSignalSpy failed(&updater, &Updater::checkFailed);
    if (!followed)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("redirected to http://updates.example.org"));
    updater.checkForUpdates();
    // Waiting for the sum of both signals ends the wait whichever way the check goes, so a wrong
    // outcome shows at once and not after 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(found.size() + failed.size(), 1, 20'000);
    QCOMPARE(found.size(), followed ? 1 : 0);
    if (!followed)
        QVERIFY(failed.first().first().toString().contains(QLatin1String("neither https nor this machine")));
    // Order counts: the configured address comes first, then the one it moved to.
    QCOMPARE(server.requested, followed ? QStringList({"/feed.json", "/moved.json"}) : QStringList({"/feed.json"}));
    QTRY_VERIFY(updater.canCheckForUpdates());
}

// On a fresh profile the cache folder does not exist yet: the download makes the whole path.
void TestUpdater::downloadFolderIsMadeWithItsParents()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    UpdaterConfiguration configuration = configurationFor(server.url("/feed.json"));
    // Neither of the two parent folders exists, so making only the last one would fail.
    configuration.downloadDir = m_cacheDir->path() + QStringLiteral("/never/made/updates");
    Updater updater(configuration, reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QSignalSpy verified(&updater, &Updater::downloadVerified);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    updater.checkForUpdates(Updater::Initiation::scheduled);
    QTRY_COMPARE_WITH_TIMEOUT(verified.size() + failed.size(), 1, 20'000);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(verified.first().first().toString(), configuration.downloadDir + "/kinora-1.3.0.tar.xz");
    // Looks at the folder, not at the package: group and others must not be able to list it.
    QCOMPARE(QFileInfo(configuration.downloadDir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

// download() takes only what the publisher signed, and never a version that is not newer
// than the running one, whoever hands it the item.
void TestUpdater::onlySignedNewerVersionsAreDownloaded_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("signedVersion");
    QTest::addColumn<bool>("downloaded");
    QTest::newRow("signed newer") << "1.3.0" << "1.3.0" << true;
    QTest::newRow("signed, the running version") << "1.2.0" << "1.2.0" << false;
    QTest::newRow("signed, older") << "1.0.0" << "1.0.0" << false;
    // The item claims 1.3.0 but carries a signature made for 1.0.0, so being newer is not enough.
    QTest::newRow("old signature, new version") << "1.3.0" << "1.0.0" << false;
}

// Hands the item straight to download() with no feed check before it, so download() has to verify
// the item itself. The feed address only completes the configuration; no file is served there.
void TestUpdater::onlySignedNewerVersionsAreDownloaded()
{
    QFETCH(QString, version);
    QFETCH(QString, signedVersion);
    QFETCH(bool, downloaded);
    FeedServer server;
    server.files.insert("/kinora.tar.xz", m_package);
    UpdateItem item;
    item.version = version;
    item.url = server.url("/kinora.tar.xz");
    item.size = m_package.size();
    item.sha256 = sha256Hex(m_package);
    item.signature = m_keys.sign(signedEntryText(signedVersion, "kinora.tar.xz", item.size, item.sha256));
    UpdateReminder reminder;
    Updater updater(configurationFor(server.url("/feed.json")), reminder);
    QSignalSpy verified(&updater, &Updater::downloadVerified);
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    if (!downloaded)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a signed newer version"));
    updater.download(item);
    QTRY_COMPARE_WITH_TIMEOUT(verified.size() + failed.size(), 1, 20'000);
    QCOMPARE(verified.size(), downloaded ? 1 : 0);
    // A refused item must be stopped before the request goes out, not after the package has
    // arrived.
    QCOMPARE(server.requested.contains("/kinora.tar.xz"), downloaded);
}

// Without the key nothing the feed says can be trusted: the check does not run at all, and
// the menu item stays disabled.
void TestUpdater::noKeyNoChecks()
{
    FeedServer server;
    server.files.insert("/kinora-1.3.0.tar.xz", m_package);
    server.files.insert("/feed.json", feedOf({signedEntry(m_keys, "1.3.0", server.url("/kinora-1.3.0.tar.xz"), m_package)}));
    UpdateReminder reminder;
    UpdaterConfiguration configuration = configurationFor(server.url("/feed.json"));
    configuration.publicKey.clear();
    Updater updater(configuration, reminder);
    updater.setAutomaticallyDownloadsUpdates(true);
    QVERIFY(!updater.canCheckForUpdates());
    QSignalSpy failed(&updater, &Updater::downloadFailed);
    updater.startAutomaticChecks();
    updater.checkForUpdates();
    // Registered after the two check calls, so that the warning has to come from download() below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No key to verify updates"));
    UpdateItem item;
    item.version = QStringLiteral("1.3.0");
    item.url = server.url("/kinora-1.3.0.tar.xz");
    updater.download(item);
    // There is no wait before this, so the failure has to be signalled from within download().
    QCOMPARE(failed.size(), 1);
    QVERIFY(!reminder.hasPendingVersion());
    QVERIFY(server.requested.isEmpty());
    // The refusal must also come before the download folder is made.
    QVERIFY(!QDir(configuration.downloadDir).exists());
}

KINORA_TEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
