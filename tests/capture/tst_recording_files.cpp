/*
 * Runs the recording file functions against a temporary cache home and checks the results with
 * stat, down to the permission bits. The first slot redirects the cache home before any path is
 * asked for. The later slots share the recordings folder beneath it, and the last one swaps that
 * folder for a link.
 */
#include "capture/RecordingFiles.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

#include <sys/stat.h>

using namespace kinora::capture;

class TestRecordingFiles : public QObject
{
    Q_OBJECT

private:
    // A cache home of this test's own: other tests running at the same time use theirs.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path()));
        // Proves the redirection took hold; without it the slots below would change and delete the
        // user's own folder.
        QVERIFY(kinora::paths::appCacheDir().startsWith(m_home.path()));
    }

    void nameFollowsTheDate()
    {
        const QDateTime when(QDate(2025, 3, 5), QTime(14, 7, 9));
        QCOMPARE(recordingFileName(when), QStringLiteral("Screen Recording 2025-03-05 at 14.07.09.mov"));
    }

    void filesArePrivateAndNeverReused()
    {
        const QDateTime when(QDate(2025, 3, 5), QTime(14, 7, 9));
        auto first = createRecordingFile(when);
        QVERIFY2(first.ok(), qPrintable(first.ok() ? QString() : first.error()));
        auto second = createRecordingFile(when);
        QVERIFY(second.ok());
        // The same second is asked for twice: the first file has the plain name, and the second
        // gets " 2" before the extension.
        QVERIFY(*first != *second);
        QCOMPARE(QFileInfo(*second).fileName(), QStringLiteral("Screen Recording 2025-03-05 at 14.07.09 2.mov"));

        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(*first).constData(), &st), 0);
        // The mask drops the file type bits that st_mode carries beside the permissions.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(st.st_size, 0);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(*first).absolutePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void loosenedFolderIsMadePrivateAgain()
    {
        auto folder = recordingsFolder();
        QVERIFY(folder.ok());
        QCOMPARE(::chmod(QFile::encodeName(*folder).constData(), 0755), 0);
        QVERIFY(recordingsFolder().ok());
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(*folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void linkedFolderIsRefused()
    {
        auto folder = recordingsFolder();
        QVERIFY(folder.ok());
        // The folder must go first, because a link can't be created over an existing path.
        QVERIFY(QDir(*folder).removeRecursively());
        const QString elsewhere = QDir(kinora::paths::appCacheDir()).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, *folder));
        QVERIFY(!recordingsFolder().ok());
        QVERIFY(!createRecordingFile().ok());
        QFile::remove(*folder);
    }
};

KINORA_TEST_GUILESS_MAIN(TestRecordingFiles)
#include "tst_recording_files.moc"
