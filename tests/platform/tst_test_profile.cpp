// Every test runs as a user seen for the first time: its home and XDG folders are private,
// empty when it starts, and not the real user's. A test that read the real profile passed on a
// used machine and failed on a new one (an event sent "once per user" was already marked sent).
#include "platform/AppPaths.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// Asks the user database rather than HOME, because HOME is one of the variables under test and
// comparing it with itself would prove nothing. The path is canonical so that it can be compared
// with the other canonical folders; it is empty when there is no entry or the folder does not
// exist.
QString profileRealHome()
{
    const passwd *entry = getpwuid(getuid());
    return entry && entry->pw_dir ? QDir(QString::fromLocal8Bit(entry->pw_dir)).canonicalPath()
                                  : QString();
}

// An unset variable and one that names a missing folder both give an empty string, since
// canonicalFilePath() is empty for a path that does not exist.
QString profileCanonicalEnv(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : QFileInfo(value).canonicalFilePath();
}

// Expects a folder that is already canonical, and an empty one holds nothing. The path is only
// made absolute, because a store's file may not exist yet and would have no canonical path. The
// added slash keeps /tmp/ab from counting as inside /tmp/a.
bool profileIsInside(const QString &path, const QString &folder)
{
    const QString canonical = QFileInfo(path).absoluteFilePath();
    return !folder.isEmpty()
        && (canonical == folder || canonical.startsWith(folder + QLatin1Char('/')));
}

} // namespace

// Checks the environment the test main has set up: first the folders themselves, then that the
// paths the application and Qt derive from them end up inside.
class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void foldersArePrivate_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::newRow("home") << QByteArray("HOME");
        QTest::newRow("config") << QByteArray("XDG_CONFIG_HOME");
        QTest::newRow("data") << QByteArray("XDG_DATA_HOME");
        QTest::newRow("cache") << QByteArray("XDG_CACHE_HOME");
        QTest::newRow("state") << QByteArray("XDG_STATE_HOME");
        QTest::newRow("runtime") << QByteArray("XDG_RUNTIME_DIR");
    }

    void foldersArePrivate()
    {
        QFETCH(QByteArray, variable);
        const QString folder = profileCanonicalEnv(variable.constData());
        QVERIFY2(!folder.isEmpty(), variable + " is not set to a folder that exists");
        const QString home = profileRealHome();
        QVERIFY2(!profileIsInside(folder, home), qPrintable(folder + " lies in the real home " + home));
        // The opposite direction matters too: a folder such as /home does not lie in the real home
        // but contains it.
        QVERIFY2(!profileIsInside(home, folder), qPrintable(folder + " holds the real home " + home));
        // Nothing but what this test made itself: a new user's folder is empty.
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The home and runtime folders may hold entries; the config, data, cache and state folders
        // may not, hidden files included.
        QVERIFY2(entries.isEmpty() || variable == "HOME" || variable == "XDG_RUNTIME_DIR",
                 qPrintable(folder + " already holds " + entries.join(QStringLiteral(", "))));
    }

    void runtimeFolderIsTheUsersAlone()
    {
        struct stat info {};
        QCOMPARE(::stat(qgetenv("XDG_RUNTIME_DIR").constData(), &info), 0);
        // st_mode also carries the file type, so a private directory reads 040700 and the mask
        // leaves 0700: full access for the owner, none for group and others.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(info.st_uid, getuid());
    }

    void everyStoreLandsInTheProfile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("profileVariable");
        // QSettings builds its file name from these two names, so they must be set before the rows
        // ask for the paths.
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_test_profile"));
        QTest::newRow("settings") << QSettings().fileName() << QByteArray("XDG_CONFIG_HOME");
        QTest::newRow("application support") << kinora::paths::appSupportDir() << QByteArray("XDG_DATA_HOME");
        QTest::newRow("application cache") << kinora::paths::appCacheDir() << QByteArray("XDG_CACHE_HOME");
        // Documents and movies have no XDG base folder of their own, so they are checked against
        // HOME.
        QTest::newRow("documents")
            << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) << QByteArray("HOME");
        QTest::newRow("movies")
            << QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) << QByteArray("HOME");
    }

    void everyStoreLandsInTheProfile()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, profileVariable);
        const QString folder = profileCanonicalEnv(profileVariable.constData());
        QVERIFY(!folder.isEmpty());
        QVERIFY2(profileIsInside(path, folder), qPrintable(path + " is not in " + folder));
    }
};

KINORA_TEST_GUILESS_MAIN(TestProfile)
#include "tst_test_profile.moc"
