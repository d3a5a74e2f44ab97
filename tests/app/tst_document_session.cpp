// One open document's session: edits, background saves, recovery copies after a crash.
#include "app/DocumentPaths.h"
#include "platform/AppPaths.h"
#include "app/DocumentSession.h"
#include "app/RecoveryStore.h"
#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "model/Project.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"
#include "support/UnreadableFile.h"
#include <QThreadPool>

#include <memory>
#include <optional>
#include <vector>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::app;

namespace {

// The pid of a process that has ended, as a crashed writer would leave it.
qint64 endedPid()
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished(10000);
    return shell.readAllStandardOutput().trimmed().toLongLong();
}

// A child that has ended and that this process has not reaped yet (a zombie), as a crashed
// window can stay for a while; reaped when this goes.
class UnreapedChild
{
public:
    UnreapedChild() : m_pid(::fork())
    {
        if (m_pid == 0)
            ::_exit(0);
        siginfo_t info{};
        if (m_pid > 0)
            ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT); // waits for its end, leaving it unreaped
    }
    ~UnreapedChild()
    {
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    UnreapedChild(const UnreapedChild &) = delete;
    UnreapedChild &operator=(const UnreapedChild &) = delete;
    qint64 pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// The lock of a holder that has ended while its process is still torn down: the file names
// the holder and stays locked until a claimer has found it locked once (its try to remove the
// lock as stale, which opens the file for writing), then is let go, as the last thread of a
// crashed window lets its files go.
class LockHeldThroughTeardown
{
public:
    LockHeldThroughTeardown(const QString &path, const QByteArray &info)
        : m_lock(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)),
          m_watch(::inotify_init1(IN_CLOEXEC))
    {
        if (m_lock.get() < 0 || m_watch.get() < 0 || ::write(m_lock.get(), info.constData(), size_t(info.size())) != info.size()
            || ::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        m_watched = ::inotify_add_watch(m_watch.get(), QFile::encodeName(path).constData(), IN_CLOSE_WRITE);
        if (m_watched < 0)
            return;
        m_held = true;
        m_release = std::thread([this] {
            pollfd tried{m_watch.get(), POLLIN, 0};
            ::poll(&tried, 1, -1);
            m_lock.close();
        });
    }
    ~LockHeldThroughTeardown()
    {
        if (!m_release.joinable())
            return;
        ::inotify_rm_watch(m_watch.get(), m_watched); // wakes the release when nobody tried
        m_release.join();
    }
    bool isHeld() const { return m_held; }

private:
    UniqueFd m_lock;
    UniqueFd m_watch;
    int m_watched = -1;
    bool m_held = false;
    std::thread m_release;
};

// Holds the shared thread pool with one task of its own on its only thread, so that work
// started meanwhile waits; runToTheEnd() lets it all run and waits for it without handling
// an event of this thread.
class SessionPoolHold
{
public:
    SessionPoolHold() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_release.acquire(); });
    }
    ~SessionPoolHold() { runToTheEnd(); }
    void runToTheEnd()
    {
        if (m_done)
            return;
        m_done = true;
        m_release.release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    int m_threads;
    QSemaphore m_release;
    bool m_done = false;
};

} // namespace

class DocumentSessionTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString root() const { return m_dir.filePath(QStringLiteral("Recovery")); }

    std::unique_ptr<DocumentSession> newSession(std::optional<QString> path = std::nullopt,
                                                std::unique_ptr<ProjectDocument> document = nullptr)
    {
        if (!document)
            document = ProjectDocument::createNew();
        auto session = std::make_unique<DocumentSession>(std::move(document), std::move(path), QStringLiteral("Untitled"),
                                                         RecoveryStore(root()));
        session->recoveryCopy().setDelay(std::chrono::milliseconds(20));
        return session;
    }

    static bool waitWritten(DocumentSession &session)
    {
        QSignalSpy written(&session.recoveryCopy(), &RecoveryCopy::written);
        return written.wait(10000) && written.first().first().toBool();
    }

    // The description of the session's copy as the next start reads it after a crash: the
    // copy as it was written, claimed under another name.
    std::optional<RecoveryInfo> infoAfterACrash(DocumentSession &session) const
    {
        const RecoveryStore store(root());
        const QString crashed = QStringLiteral("crashed");
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), store.folderOf(session.recoveryCopy().id()),
                                                     store.folderOf(crashed)})
            != 0)
            return std::nullopt;
        for (const ClaimedRecovery &claimed : store.claimOrphans()) {
            if (claimed.info.id == crashed)
                return claimed.info;
        }
        return std::nullopt;
    }

    static Status<DocumentError> saveAndWait(DocumentSession &session, const QString &path)
    {
        std::optional<Status<DocumentError>> outcome;
        session.saveTo(path, [&outcome](const Status<DocumentError> &result) { outcome = result; });
        if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 15000))
            return Err(DocumentError{DocumentError::Kind::writeFailed, QStringLiteral("the save never finished")});
        return *outcome;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
        QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
        QCoreApplication::setApplicationName(QStringLiteral("document-session"));
    }

    void cleanup() { QDir(root()).removeRecursively(); }

    void anEditMarksTheSessionAndLeavesARecoveryCopy()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        QVERIFY(!session->isEdited());
        QSignalSpy edited(session.get(), &DocumentSession::editedChanged);
        session->document()->project()->setFps(24);
        QVERIFY(session->isEdited());
        QCOMPARE(edited.count(), 1);

        QVERIFY(waitWritten(*session));
        const RecoveryStore store(root());
        QVERIFY(QFileInfo(store.packageOf(session->recoveryCopy().id()) + QStringLiteral("/project.json")).isFile());
        // A running window's copy is never offered.
        QVERIFY(store.claimOrphans().empty());

        // What the copy holds is the edited project.
        const RecoveryInfo info{session->recoveryCopy().id(), std::nullopt, QStringLiteral("Untitled"), {}};
        Result<RecoveryStore::Recovered, DocumentError> copy = store.openCopy(info);
        QVERIFY2(copy, copy ? "" : qPrintable(copy.error().message));
        QCOMPARE(copy->document->project()->fps(), 24);
        QCOMPARE(copy->document->project()->scenes().size(), 1);
    }

    void moreEditsRewriteTheCopy()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        session->document()->project()->setWidth(1080);
        QVERIFY(waitWritten(*session));
        const RecoveryInfo info{session->recoveryCopy().id(), std::nullopt, QStringLiteral("Untitled"), {}};
        Result<RecoveryStore::Recovered, DocumentError> copy = RecoveryStore(root()).openCopy(info);
        QVERIFY(copy);
        QCOMPARE(copy->document->project()->width(), 1080);
    }

    void aCopyLeftByAnEndedProcessIsOfferedOnce_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("gone") << QStringLiteral("gone");
        QTest::newRow("ended, not yet reaped") << QStringLiteral("unreaped");
        QTest::newRow("ended, not yet reaped, its lock let go later") << QStringLiteral("torn down");
    }
    void aCopyLeftByAnEndedProcessIsOfferedOnce()
    {
        QFETCH(QString, holder);
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const RecoveryStore store(root());

        // The same copy as a crashed process leaves it: its lock names a process that has ended.
        std::optional<UnreapedChild> unreaped;
        qint64 holderPid = 0;
        if (holder == QLatin1String("gone")) {
            holderPid = endedPid();
        } else {
            unreaped.emplace();
            holderPid = unreaped->pid();
            QVERIFY(holderPid > 0);
            QVERIFY(QFileInfo::exists(QStringLiteral("/proc/%1").arg(holderPid))); // its id is still taken
        }
        const QString crashedId = QStringLiteral("crashed");
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), store.folderOf(session->recoveryCopy().id()),
                                                         store.folderOf(crashedId)}) == 0);
        const QByteArray lockInfo =
            QByteArray::number(holderPid) + "\nplinkwave-kinora\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        std::optional<LockHeldThroughTeardown> teardown;
        if (holder == QLatin1String("torn down")) {
            teardown.emplace(store.lockPathOf(crashedId), lockInfo);
            QVERIFY(teardown->isHeld());
        } else {
            QFile lock(store.lockPathOf(crashedId));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(lockInfo);
        }
        // And a folder that never got its description.
        QVERIFY(QDir().mkpath(store.folderOf(QStringLiteral("half-written"))));

        std::vector<ClaimedRecovery> claimed = store.claimOrphans();
        QCOMPARE(claimed.size(), size_t(1));
        QCOMPARE(claimed.front().info.id, crashedId);
        QCOMPARE(claimed.front().info.displayName, QStringLiteral("Untitled"));
        QVERIFY(!QFileInfo::exists(store.folderOf(QStringLiteral("half-written"))));
        // Claimed: a second look (another window, another start) does not offer it again.
        QVERIFY(store.claimOrphans().empty());

        // Taken over by a session: edited from the start, and it keeps that copy.
        Result<RecoveryStore::Recovered, DocumentError> document = store.openCopy(claimed.front().info);
        QVERIFY(document);
        DocumentSession recovered(std::move(document->document), std::move(claimed.front()), store);
        QVERIFY(recovered.isEdited());
        QCOMPARE(recovered.recoveryCopy().id(), crashedId);
        QCOMPARE(recovered.document()->project()->fps(), 24);
    }

    void savingRemovesTheCopyAndCleansTheSession()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const QString copyFolder = RecoveryStore(root()).folderOf(session->recoveryCopy().id());
        QVERIFY(QFileInfo(copyFolder).isDir());

        const QString path = m_dir.filePath(QStringLiteral("Demo.kinora"));
        QSignalSpy renamed(session.get(), &DocumentSession::displayNameChanged);
        const Status<DocumentError> saved = saveAndWait(*session, path);
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));
        QVERIFY(!session->isEdited());
        QCOMPARE(renamed.count(), 1);
        QCOMPARE(session->displayName(), QStringLiteral("Demo"));
        QCOMPARE(session->packagePath(), std::optional<QString>(path));
        // Naming the project after its package is an edit too, and its copy may still be
        // on its way: the copy goes once that write has ended.
        QTRY_VERIFY(!QFileInfo::exists(copyFolder));
        QCOMPARE(RecentDocuments::paths().value(0), path);

        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(path);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->project()->fps(), 24);
        // The project is named after its package, in memory and in the file.
        QCOMPARE(session->document()->project()->name(), QStringLiteral("Demo"));
        QCOMPARE((*reopened)->project()->name(), QStringLiteral("Demo"));
    }

    // Save As to another name renames the project with it; saving again to the same package
    // keeps the name the project has.
    void saveAsRenamesTheProject()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        QVERIFY(saveAndWait(*session, m_dir.filePath(QStringLiteral("Long name.kinora"))));
        QVERIFY(!session->isEdited());
        // The rename is part of the save, not an edit: a saved session stays clean throughout,
        // so no recovery copy is started for it.
        QSignalSpy edited(session.get(), &DocumentSession::editedChanged);
        const QString path = m_dir.filePath(QStringLiteral("short.kinora"));
        QVERIFY(saveAndWait(*session, path));
        QCOMPARE(session->document()->project()->name(), QStringLiteral("short"));
        QVERIFY(!session->isEdited());
        QCOMPARE(edited.count(), 0);
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(path);
        QVERIFY(reopened);
        QCOMPARE((*reopened)->project()->name(), QStringLiteral("short"));

        session->document()->project()->setName(QStringLiteral("Renamed inside"));
        QVERIFY(saveAndWait(*session, path));
        QCOMPARE(session->document()->project()->name(), QStringLiteral("Renamed inside"));
    }

    // A package opened through a symbolic link (here a link to a link) is saved into the
    // folder the links lead to; the links stay links, and the window keeps the name it opened.
    void savingThroughALinkWritesTheTarget()
    {
        const QString target = m_dir.filePath(QStringLiteral("Real.kinora"));
        {
            std::unique_ptr<DocumentSession> first = newSession();
            QVERIFY(saveAndWait(*first, target));
        }
        const QString link = m_dir.filePath(QStringLiteral("Linked.kinora"));
        const QString outer = m_dir.filePath(QStringLiteral("Outer.kinora"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(QFile::link(link, outer));
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(outer);
        QVERIFY(opened);
        std::unique_ptr<DocumentSession> session = newSession(outer, std::move(opened).value());
        session->document()->project()->setFps(30);
        const Status<DocumentError> saved = saveAndWait(*session, outer);
        QVERIFY2(saved, saved ? "" : qPrintable(saved.error().message));
        QVERIFY(QFileInfo(outer).isSymLink());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(session->packagePath(), std::optional<QString>(outer));
        QCOMPARE(session->displayName(), QStringLiteral("Outer"));
        Result<std::unique_ptr<ProjectDocument>, DocumentError> reread = ProjectDocument::open(target);
        QVERIFY(reread);
        QCOMPARE((*reread)->project()->fps(), 30);
        QCOMPARE(packageWriteTarget(outer), QFileInfo(target).canonicalFilePath());
        QCOMPARE(packageWriteTarget(target), target);
    }

    // Undoing back to where the document was saved clears the edited mark, leaving that place
    // sets it again; an edit no undo takes back keeps it until the next save.
    void theEditedMarkFollowsTheUndoHistory()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        Project &project = *session->document()->project();
        UndoManager undo;
        session->followUndoHistory(undo);
        QObject target;
        std::function<void(int)> setFps = [&](int fps) {
            const int previous = project.fps();
            project.setFps(fps);
            undo.registerUndo(&target, QStringLiteral("Frame Rate"), [&setFps, previous] { setFps(previous); });
        };
        const auto edit = [&](int fps) {
            undo.beginGroup();
            setFps(fps);
            undo.endGroup();
            QCoreApplication::processEvents(); // the turn in which the edit was made ends
        };
        const int firstFps = project.fps();
        QVERIFY(firstFps != 24 && firstFps != 30);
        edit(24);
        QVERIFY(session->isEdited());
        QVERIFY(saveAndWait(*session, m_dir.filePath(QStringLiteral("History.kinora"))));
        QVERIFY(!session->isEdited());

        edit(30);
        QVERIFY(session->isEdited());
        QVERIFY(undo.undo());
        QCOMPARE(project.fps(), 24);
        QVERIFY(!session->isEdited());
        QCoreApplication::processEvents();
        QVERIFY(!session->isEdited());
        QVERIFY(undo.redo());
        QVERIFY(session->isEdited());
        QVERIFY(undo.undo());
        QVERIFY(!session->isEdited());
        QVERIFY(undo.undo()); // past the saved place
        QCOMPARE(project.fps(), firstFps);
        QVERIFY(session->isEdited());
        QVERIFY(undo.redo());
        QVERIFY(!session->isEdited());

        // Changed without a step, in a turn of its own: undoing an edit made after it does not
        // take it back.
        QCoreApplication::processEvents();
        project.setWidth(project.width() / 2);
        QCoreApplication::processEvents();
        edit(25);
        QVERIFY(undo.undo());
        QCOMPARE(project.fps(), 24);
        QVERIFY(session->isEdited());
        QVERIFY(saveAndWait(*session, m_dir.filePath(QStringLiteral("History.kinora"))));
        QVERIFY(!session->isEdited());
        QVERIFY(undo.redo());
        QVERIFY(session->isEdited());
        QVERIFY(undo.undo());
        QVERIFY(!session->isEdited());
    }

    void anEditDuringASaveKeepsTheSessionEdited()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        std::optional<Status<DocumentError>> outcome;
        session->saveTo(m_dir.filePath(QStringLiteral("During.kinora")),
                        [&outcome](const Status<DocumentError> &result) { outcome = result; });
        QVERIFY(session->isSaving());
        session->document()->project()->setFps(30);

        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 15000);
        QVERIFY(*outcome);
        QVERIFY(session->isEdited());
        // The newer edit keeps (or gets) its recovery copy: the save removed nothing.
        const RecoveryStore store(root());
        const RecoveryInfo info{session->recoveryCopy().id(), std::nullopt, QStringLiteral("Untitled"), {}};
        const auto copyFps = [&] {
            if (session->recoveryCopy().isWriting())
                return -1;
            Result<RecoveryStore::Recovered, DocumentError> copy = store.openCopy(info);
            return copy ? copy->document->project()->fps() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(copyFps(), 30, 10000);
    }

    // A save asked for while one runs (Ctrl+S pressed twice, Save As during a save) is no
    // error: it waits, then writes what the document holds by then, and the saves end in the
    // order they were asked for.
    void aSaveAskedForDuringASaveRunsAfterIt()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        const QString path = m_dir.filePath(QStringLiteral("Twice.kinora"));
        const QString other = m_dir.filePath(QStringLiteral("Other.kinora"));
        std::vector<QString> finished;
        std::vector<Status<DocumentError>> outcomes;
        const auto record = [&](const QString &which) {
            return [&finished, &outcomes, which](const Status<DocumentError> &result) {
                finished.push_back(which);
                outcomes.push_back(result);
            };
        };
        {
            SessionPoolHold hold;
            session->document()->project()->setFps(24);
            session->saveTo(path, record(QStringLiteral("first")));
            QVERIFY(session->isSaving());
            session->document()->project()->setFps(30);
            session->saveTo(path, record(QStringLiteral("second")));
            session->saveTo(other, record(QStringLiteral("third")));
            QVERIFY(finished.empty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), size_t(3), 15000);
        QCOMPARE(finished, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        for (const Status<DocumentError> &outcome : outcomes)
            QVERIFY2(outcome, outcome ? "" : qPrintable(outcome.error().message));
        QVERIFY(!session->isSaving());
        QVERIFY(!session->isEdited());
        QCOMPARE(session->packagePath(), std::optional<QString>(other));
        for (const QString &written : {path, other}) {
            Result<std::unique_ptr<ProjectDocument>, DocumentError> reopened = ProjectDocument::open(written);
            QVERIFY(reopened);
            QCOMPARE((*reopened)->project()->fps(), 30);
        }
    }

    void aFailedSaveKeepsEverything()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const Status<DocumentError> saved = saveAndWait(*session, QStringLiteral("/proc/forbidden/Demo.kinora"));
        QVERIFY(!saved);
        QVERIFY(session->isEdited());
        QCOMPARE(session->document()->project()->name(), QStringLiteral("Untitled"));
        QVERIFY(!session->packagePath());
        QVERIFY(QFileInfo(RecoveryStore(root()).folderOf(session->recoveryCopy().id())).isDir());
    }

    void closingRemovesTheCopy()
    {
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const QString copyFolder = RecoveryStore(root()).folderOf(session->recoveryCopy().id());
        session.reset();
        QVERIFY(!QFileInfo::exists(copyFolder));
    }

    void closingDuringAWriteRemovesTheCopyWhenItEnds()
    {
        // The write is still waiting to run when the window closes.
        SessionPoolHold hold;
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QTRY_VERIFY(session->recoveryCopy().isWriting());
        const QString copyFolder = RecoveryStore(root()).folderOf(session->recoveryCopy().id());
        session.reset();

        hold.runToTheEnd();
        QVERIFY(!QFileInfo::exists(copyFolder));
    }

    // The save (or close) lands after the write has run but before its end was handled:
    // the copy still goes.
    void aDiscardRightAfterAWriteRemovesTheCopy()
    {
        // The write is still waiting to run when it is seen running.
        SessionPoolHold hold;
        std::unique_ptr<DocumentSession> session = newSession();
        session->document()->project()->setFps(24);
        QTRY_VERIFY(session->recoveryCopy().isWriting());
        // The write runs to its end while this thread handles no event.
        hold.runToTheEnd();
        const QString copyFolder = RecoveryStore(root()).folderOf(session->recoveryCopy().id());
        QVERIFY(QFileInfo(copyFolder).isDir());
        QVERIFY(session->recoveryCopy().isWriting());
        session->recoveryCopy().discard();
        QTRY_VERIFY(!session->recoveryCopy().isWriting());
        QVERIFY(!QFileInfo::exists(copyFolder));
        QVERIFY(RecoveryStore(root()).claimOrphans().empty());
    }

    // A copy that cannot be written is reported once, with the reason; later failures are
    // only logged.
    void aCopyThatCannotBeWrittenIsReportedOnce()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto session = std::make_unique<DocumentSession>(ProjectDocument::createNew(), std::nullopt,
                                                         QStringLiteral("Untitled"),
                                                         RecoveryStore(blocker.fileName() + QStringLiteral("/Recovery")));
        session->recoveryCopy().setDelay(std::chrono::milliseconds(20));
        QSignalSpy reported(&session->recoveryCopy(), &RecoveryCopy::cannotWrite);
        QSignalSpy written(&session->recoveryCopy(), &RecoveryCopy::written);
        session->document()->project()->setFps(24);
        QTRY_COMPARE(written.count(), 1);
        session->document()->project()->setFps(30);
        QTRY_COMPARE(written.count(), 2);
        QCOMPARE(written.at(0).first().toBool(), false);
        QCOMPARE(written.at(1).first().toBool(), false);
        QCOMPARE(reported.count(), 1);
        QVERIFY(!reported.first().first().toString().isEmpty());
    }

    // The original package lost an asset the copy left to it: the recovered document says
    // so and no longer lists it, and a save writes no record of it.
    void anAssetLostBeforeRecoveryIsNamedAndNotListed()
    {
        const QString original = m_dir.filePath(QStringLiteral("Lost.kinora"));
        {
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            QVERIFY(document->setAsset(QStringLiteral("music.mp3"), QByteArray(3 * 1024 * 1024, 'm')));
            QVERIFY(document->appendAssetEntry({QStringLiteral("music.mp3"), QStringLiteral("music.mp3"),
                                                QStringLiteral("audio/mpeg"), {}, {}, {}}));
            QVERIFY(document->save(original));
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        QVERIFY(opened);
        std::unique_ptr<DocumentSession> session = newSession(original, std::move(opened).value());
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const std::optional<RecoveryInfo> info = infoAfterACrash(*session);
        QVERIFY(info);
        QVERIFY(QFile::remove(original + QStringLiteral("/assets/music.mp3")));

        Result<RecoveryStore::Recovered, DocumentError> copy = RecoveryStore(root()).openCopy(*info);
        QVERIFY(copy);
        QCOMPARE(copy->missingFiles, QStringList{QStringLiteral("music.mp3")});
        QCOMPARE(copy->document->project()->fps(), 24);
        QVERIFY(!copy->document->assets().contains(QStringLiteral("music.mp3")));
        const QString resaved = m_dir.filePath(QStringLiteral("Resaved.kinora"));
        QVERIFY(copy->document->save(resaved));
        QFile manifest(resaved + QStringLiteral("/project.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        QVERIFY(!manifest.readAll().contains("music.mp3"));
    }

    // Whatever showed or played a lost file lets go of it: the alert names the file as the user
    // knows it, and neither the recovered project nor its save points at the internal name.
    void aLostAssetLeavesNoRecordBehind_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QString>("shownAs");
        QTest::newRow("music") << QStringLiteral("1FA6503B-7A41-4C5E-9A0E-2D3C4B5A6978.wav") << QStringLiteral("tone.wav");
        QTest::newRow("picture") << QStringLiteral("5E2B9C10-3D4F-4A6B-8C7D-9E0F1A2B3C4D.png") << QStringLiteral("Logo.png");
        QTest::newRow("cursor track") << QStringLiteral("REC.cursor.json") << QStringLiteral("REC.cursor.json");
    }
    void aLostAssetLeavesNoRecordBehind()
    {
        QFETCH(QString, lost);
        QFETCH(QString, shownAs);
        const QString music = QStringLiteral("1FA6503B-7A41-4C5E-9A0E-2D3C4B5A6978.wav");
        const QString picture = QStringLiteral("5E2B9C10-3D4F-4A6B-8C7D-9E0F1A2B3C4D.png");
        const QString video = QStringLiteral("REC.mov");
        const QString track = QStringLiteral("REC.cursor.json");
        const auto url = [](const QString &name) { return QStringLiteral("plinkwave-asset://") + name; };
        const QString original = m_dir.filePath(QStringLiteral("Lost.kinora"));
        {
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            const QList<std::pair<QString, QString>> files{
                {music, QStringLiteral("tone.wav")}, {picture, QStringLiteral("Logo.png")},
                {video, QStringLiteral("Take.mov")}, {track, track}};
            for (const auto &[name, shown] : files) {
                QVERIFY(document->setAsset(name, QByteArray(3 * 1024 * 1024, 'a')));
                QVERIFY(document->appendAssetEntry({name, shown, QStringLiteral("application/octet-stream"),
                                                    name == video ? std::optional(url(track)) : std::nullopt, {}, {}}));
            }
            MusicTrack tone;
            tone.assetFilename = music;
            tone.originalName = QStringLiteral("tone.wav");
            tone.sourceDuration = tone.duration = 3;
            document->project()->setMusicTrack(tone);
            VideoScene *scene = document->project()->scenes().first().get();
            SceneElement logo;
            logo.kind = SceneElement::Kind::logo;
            logo.key = QStringLiteral("pw-logo-1");
            logo.content = ScreenContent{};
            logo.content->src = url(picture);
            SceneElement recording;
            recording.kind = SceneElement::Kind::media;
            recording.key = QStringLiteral("pw-media-1");
            recording.content = ScreenContent{};
            recording.content->type = ScreenContent::Kind::video;
            recording.content->src = url(video);
            recording.content->cursorSrc = url(track);
            scene->setElements({logo, recording});
            SceneBackgroundImage background;
            background.src = url(picture);
            scene->setBackgroundImage(background);
            QVERIFY(document->save(original));
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        QVERIFY(opened);
        std::unique_ptr<DocumentSession> session = newSession(original, std::move(opened).value());
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const std::optional<RecoveryInfo> info = infoAfterACrash(*session);
        QVERIFY(info);
        QVERIFY(QFile::remove(original + QStringLiteral("/assets/") + lost));

        Result<RecoveryStore::Recovered, DocumentError> copy = RecoveryStore(root()).openCopy(*info);
        QVERIFY(copy);
        QCOMPARE(copy->missingFiles, QStringList{shownAs});
        const Project &project = *copy->document->project();
        const VideoScene &scene = *project.scenes().first();
        QCOMPARE(project.musicTrack().has_value(), lost != music);
        QCOMPARE(scene.backgroundImage().has_value(), lost != picture);
        QCOMPARE(scene.elements().size(), lost == picture ? 1 : 2);
        const SceneElement &recording = scene.elements().last();
        QCOMPARE(recording.content->src, std::optional(url(video)));
        QCOMPARE(recording.content->cursorSrc.has_value(), lost != track);
        for (const ProjectDocument::AssetEntry &entry : copy->document->assetEntries()) {
            QVERIFY(entry.filename != lost);
            QVERIFY(entry.cursorSrc != std::optional(url(lost)));
        }

        const QString resaved = m_dir.filePath(QStringLiteral("Resaved.kinora"));
        QVERIFY(copy->document->save(resaved));
        QFile manifest(resaved + QStringLiteral("/project.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QByteArray text = manifest.readAll();
        QVERIFY2(!text.contains(lost.toUtf8()), text.constData());
        for (const QString &kept : {music, picture, video, track}) {
            if (kept != lost)
                QVERIFY2(text.contains(kept.toUtf8()), qPrintable(kept));
        }
    }

    // A recovered project names a medium as missing only when it is left without its file,
    // never one whose file the recovery took from the project's own package.
    void aRecoveredProjectNamesOnlyTheMediaItLacks_data()
    {
        QTest::addColumn<QString>("original"); // what becomes of the file in the project's package
        QTest::addColumn<QString>("said");     // what the opening note that names it says; none: no note
        QTest::addColumn<bool>("lost");        // the recovery names it as lost
        QTest::newRow("the original holds it") << QStringLiteral("kept") << QString() << false;
        // The recovered project no longer uses it, and the recovery says so.
        QTest::newRow("neither holds it") << QStringLiteral("deleted") << QString() << true;
        // An interrupted copy or a full disk left the file empty: taken, and said to show empty.
        QTest::newRow("the original's file emptied") << QStringLiteral("emptied") << QStringLiteral("hold nothing")
                                                     << false;
        // The package's "assets" moved out and linked back: left out as opening leaves it out.
        QTest::newRow("the original's assets folder linked") << QStringLiteral("linked") << QStringLiteral("a link")
                                                             << false;
        // Still the package's file: said, and kept by a save over the package.
        QTest::newRow("the original's file unreadable") << QStringLiteral("unreadable")
                                                        << QStringLiteral("can't be read") << false;
        // Whether the file is there can't even be looked at: that is no proof that it is gone.
        QTest::newRow("the original's assets folder unreadable") << QStringLiteral("folder unreadable")
                                                                 << QStringLiteral("can't be read") << false;
    }
    void aRecoveredProjectNamesOnlyTheMediaItLacks()
    {
        QFETCH(QString, original);
        QFETCH(QString, said);
        QFETCH(bool, lost);
        const bool noted = !said.isEmpty();
        const QString music = QStringLiteral("1FA6503B-7A41-4C5E-9A0E-2D3C4B5A6978.wav");
        const QString package = m_dir.filePath(QStringLiteral("Tone.kinora"));
        const QString movedAssets = m_dir.filePath(QStringLiteral("Tone assets"));
        QVERIFY(QDir(package).removeRecursively());
        QVERIFY(QDir(movedAssets).removeRecursively());
        {
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            QVERIFY(document->addAsset({music, QStringLiteral("tone.wav"), QStringLiteral("audio/wav"), {}, {}, {}},
                                       QByteArray(3 * 1024 * 1024, 't')));
            MusicTrack tone;
            tone.assetFilename = music;
            tone.originalName = QStringLiteral("tone.wav");
            tone.sourceDuration = tone.duration = 3;
            document->project()->setMusicTrack(tone);
            QVERIFY(document->save(package));
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
        QVERIFY(opened);
        QVERIFY((*opened)->openNotes().isEmpty());
        std::unique_ptr<DocumentSession> session = newSession(package, std::move(opened).value());
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const RecoveryStore store(root());
        // The copy leaves the file to the package it was opened from.
        QVERIFY(!QFileInfo::exists(store.packageOf(session->recoveryCopy().id()) + QStringLiteral("/assets/") + music));
        const std::optional<RecoveryInfo> info = infoAfterACrash(*session);
        QVERIFY(info);
        const QString file = package + QStringLiteral("/assets/") + music;
        std::optional<testing::UnreadableFile> unreadable;
        if (original == QStringLiteral("deleted")) {
            QVERIFY(QFile::remove(file));
        } else if (original == QStringLiteral("emptied")) {
            QVERIFY(QFile::resize(file, 0));
        } else if (original == QStringLiteral("linked")) {
            QVERIFY(QDir().rename(package + QStringLiteral("/assets"), movedAssets));
            QVERIFY(QFile::link(movedAssets, package + QStringLiteral("/assets")));
        } else if (original == QStringLiteral("unreadable")) {
            unreadable.emplace(file);
            QVERIFY(unreadable->holds());
        } else if (original == QStringLiteral("folder unreadable")) {
            unreadable.emplace(package + QStringLiteral("/assets"), QFileDevice::Permissions());
            QVERIFY(unreadable->holds());
        }

        Result<RecoveryStore::Recovered, DocumentError> copy = store.openCopy(*info);
        QVERIFY(copy);
        QCOMPARE(copy->document->project()->fps(), 24);
        QStringList texts;
        for (const OpenNote &note : copy->document->openNotes())
            texts.append(note.text());
        const QString notes = texts.join(QLatin1Char('\n'));
        QVERIFY2(notes.contains(QStringLiteral("tone.wav")) == noted, qPrintable(notes));
        QVERIFY2(noted ? notes.contains(said) : notes.isEmpty(), qPrintable(notes));
        QCOMPARE(copy->missingFiles, lost ? QStringList{QStringLiteral("tone.wav")} : QStringList{});
        QCOMPARE(copy->document->project()->musicTrack().has_value(), !lost);
        QCOMPARE(copy->document->holdsFileOf(music), original == QStringLiteral("kept"));
        if (original == QStringLiteral("kept"))
            QCOMPARE(copy->document->assets().value(music).size(), qint64(3 * 1024 * 1024));
        if (unreadable) {
            // Kept by a save over the package, or, where the folder can't be entered, the save
            // fails naming it.
            const Status<DocumentError> saved = copy->document->save(package);
            QCOMPARE(saved.ok(), original == QStringLiteral("unreadable"));
            if (!saved)
                QVERIFY2(saved.error().message.contains(QStringLiteral("\"tone.wav\" can't be read")),
                         qPrintable(saved.error().message));
            unreadable.reset();
            QVERIFY(QFileInfo(file).isFile());
            QCOMPARE(QFileInfo(file).size(), qint64(3 * 1024 * 1024));
        }
    }

    void unchangedPackageFilesStayOutOfTheCopy()
    {
        // A package with a large asset: opened, it is read from its file.
        const QString original = m_dir.filePath(QStringLiteral("Big.kinora"));
        {
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            const QByteArray big(3 * 1024 * 1024, 'x');
            QVERIFY(document->setAsset(QStringLiteral("big.bin"), big));
            QVERIFY(document->appendAssetEntry({QStringLiteral("big.bin"), QStringLiteral("big.bin"),
                                                QStringLiteral("application/octet-stream"), {}, {}, {}}));
            QVERIFY(document->save(original));
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        QVERIFY(opened);
        QVERIFY((*opened)->assets().value(QStringLiteral("big.bin")).isFileBacked());

        std::unique_ptr<DocumentSession> session = newSession(original, std::move(opened).value());
        QVERIFY(session->document()->setAsset(QStringLiteral("new.bin"), QByteArray("imported")));
        QVERIFY(session->document()->appendAssetEntry({QStringLiteral("new.bin"), QStringLiteral("new.bin"),
                                                       QStringLiteral("application/octet-stream"), {}, {}, {}}));
        QVERIFY(waitWritten(*session));

        const RecoveryStore store(root());
        const QString assets = store.packageOf(session->recoveryCopy().id()) + QStringLiteral("/assets/");
        QVERIFY(!QFileInfo::exists(assets + QStringLiteral("big.bin")));
        QVERIFY(QFileInfo(assets + QStringLiteral("new.bin")).isFile());

        const std::optional<RecoveryInfo> info = infoAfterACrash(*session);
        QVERIFY(info);
        Result<RecoveryStore::Recovered, DocumentError> copy = store.openCopy(*info);
        QVERIFY(copy);
        QCOMPARE(copy->document->assets().value(QStringLiteral("big.bin")).size(), qint64(3 * 1024 * 1024));
        QCOMPARE(copy->document->assets().value(QStringLiteral("new.bin")).readAll().valueOr(QByteArray()), QByteArray("imported"));
    }

    // The copy records the bytes of a file it leaves to the package as the file holds them at
    // each write: one rewritten in place since the last write (which the project then reads) is
    // read again, and a recovery that can't identify the folder takes it by those bytes.
    void aFileRewrittenInPlaceIsRecoveredByItsNewBytes()
    {
        const QString original = m_dir.filePath(QStringLiteral("Rewritten.kinora"));
        const QString file = original + QStringLiteral("/assets/big.bin");
        {
            std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
            QVERIFY(document->setAsset(QStringLiteral("big.bin"), QByteArray(3 * 1024 * 1024, 'x')));
            QVERIFY(document->appendAssetEntry({QStringLiteral("big.bin"), QStringLiteral("big.bin"),
                                                QStringLiteral("application/octet-stream"), {}, {}, {}}));
            QVERIFY(document->save(original));
        }
        Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(original);
        QVERIFY(opened);
        std::unique_ptr<DocumentSession> session = newSession(original, std::move(opened).value());
        session->document()->project()->setFps(24);
        QVERIFY(waitWritten(*session));
        const QByteArray rewritten(3 * 1024 * 1024, 'y');
        QFile inPlace(file);
        QVERIFY(inPlace.open(QIODevice::ReadWrite) && inPlace.write(rewritten) == rewritten.size());
        inPlace.close();
        QCOMPARE(session->document()->assets().value(QStringLiteral("big.bin")).readAll().valueOr(QByteArray()),
                 rewritten);
        session->document()->project()->setFps(30);
        QVERIFY(waitWritten(*session));

        std::optional<RecoveryInfo> info = infoAfterACrash(*session);
        QVERIFY(info && info->originalFolder);
        info->originalFolder.reset(); // as a file system without birth times leaves the record
        Result<RecoveryStore::Recovered, DocumentError> copy = RecoveryStore(root()).openCopy(*info);
        QVERIFY(copy);
        QCOMPARE(copy->missingFiles, QStringList());
        QCOMPARE(copy->document->project()->fps(), 30);
        QCOMPARE(copy->document->assets().value(QStringLiteral("big.bin")).readAll().valueOr(QByteArray()), rewritten);
    }

    void packagePaths()
    {
        const QString package = m_dir.filePath(QStringLiteral("Paths.kinora"));
        QVERIFY(QDir().mkpath(package));
        QFile manifest(package + QStringLiteral("/project.json"));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.close();
        QCOMPARE(packagePathFor(package), std::optional<QString>(package));
        QCOMPARE(packagePathFor(package + QStringLiteral("/")), std::optional<QString>(package));
        QCOMPARE(packagePathFor(package + QStringLiteral("/project.json")), std::optional<QString>(package));
        QCOMPARE(packagePathFor(m_dir.path()), std::nullopt);
        QCOMPARE(packagePathFor(m_dir.filePath(QStringLiteral("Missing.kinora"))), std::nullopt);
        QCOMPARE(packagePathFor(QString()), std::nullopt);
        QCOMPARE(withPackageExtension(QStringLiteral("/a/Demo")), QStringLiteral("/a/Demo.kinora"));
        QCOMPARE(withPackageExtension(QStringLiteral("/a/Demo.kinora")), QStringLiteral("/a/Demo.kinora"));
        QCOMPARE(packageDisplayName(QStringLiteral("/a/My Film.kinora")), QStringLiteral("My Film"));
        // Anything in the way counts as there: a package, a file, a link to nothing.
        QVERIFY(packageExists(package));
        QVERIFY(!packageExists(m_dir.filePath(QStringLiteral("Missing.kinora"))));
        const QString dangling = m_dir.filePath(QStringLiteral("Dangling.kinora"));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("Nowhere.kinora")), dangling));
        QVERIFY(packageExists(dangling));
        QCOMPARE(packageWriteTarget(dangling), m_dir.filePath(QStringLiteral("Nowhere.kinora")));
    }

    // A new account may have no Documents folder: a dialog starting there would open in
    // whatever folder the toolkit falls back to. Once the user saved or exported somewhere,
    // dialogs start there, while that folder exists.
    void dialogsStartInAFolderThatExists_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("saved"); // the last file saved or exported, if any
        QTest::addColumn<QString>("start");
        QTest::newRow("no Documents folder") << QStringList{QStringLiteral("home")} << QString() << "home";
        QTest::newRow("Documents folder") << QStringList{QStringLiteral("home/Documents")} << QString()
                                          << "home/Documents";
        QTest::newRow("no home folder either") << QStringList{} << QString() << "/";
        QTest::newRow("after an export elsewhere")
            << QStringList{QStringLiteral("home/Documents"), QStringLiteral("exports")}
            << QStringLiteral("exports/Demo.mp4") << "exports";
        QTest::newRow("after a save elsewhere")
            << QStringList{QStringLiteral("home/Documents"), QStringLiteral("work/Demo.kinora")}
            << QStringLiteral("work/Demo.kinora") << "work";
        QTest::newRow("the folder saved to is gone")
            << QStringList{QStringLiteral("home/Documents")} << QStringLiteral("gone/Demo.mp4") << "home/Documents";
    }
    void dialogsStartInAFolderThatExists()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, saved);
        QFETCH(QString, start);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        for (const QString &folder : folders)
            QVERIFY(QDir(base.path()).mkpath(folder));
        QSettings().remove(QStringLiteral("lastSaveFolder"));
        const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("lastSaveFolder")); });
        if (!saved.isEmpty())
            paths::rememberSaveFolder(base.filePath(saved));
        const QByteArray home = qgetenv("HOME");
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            qputenv("XDG_CONFIG_HOME", config);
        });
        qputenv("HOME", QFile::encodeName(base.filePath(QStringLiteral("home"))));
        // No user-dirs file: Documents is the home folder's "Documents".
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base.filePath(QStringLiteral("config"))));
        const QString expected = start.startsWith(QLatin1Char('/')) ? start : base.filePath(start);
        QCOMPARE(dialogStartFolder(QStandardPaths::DocumentsLocation), expected);
    }

    // A project saved by the user makes its folder the one dialogs start in.
    void aSaveIsWhereDialogsStart()
    {
        QSettings().remove(QStringLiteral("lastSaveFolder"));
        const auto forget = qScopeGuard([] { QSettings().remove(QStringLiteral("lastSaveFolder")); });
        const QString folder = m_dir.filePath(QStringLiteral("Saved Here"));
        QVERIFY(QDir().mkpath(folder));
        std::unique_ptr<DocumentSession> session = newSession();
        QVERIFY(saveAndWait(*session, folder + QStringLiteral("/Demo.kinora")));
        QCOMPARE(dialogStartFolder(QStandardPaths::DocumentsLocation), folder);
    }

    void recentDocuments()
    {
        RecentDocuments::clear();
        QStringList made;
        for (int i = 0; i < RecentDocuments::kMaximum + 2; ++i) {
            made.append(m_dir.filePath(QStringLiteral("R%1.kinora").arg(i)));
            QVERIFY(QDir().mkpath(made.last()));
            RecentDocuments::add(made.last());
        }
        QStringList paths = RecentDocuments::paths();
        QCOMPARE(paths.size(), RecentDocuments::kMaximum);
        QCOMPARE(paths.first(), made.last());
        RecentDocuments::add(made.at(5)); // again: moves first, not twice
        paths = RecentDocuments::paths();
        QCOMPARE(paths.first(), made.at(5));
        QCOMPARE(paths.count(made.at(5)), 1);
        QVERIFY(QDir(made.last()).removeRecursively()); // gone from disk: not listed
        QVERIFY(!RecentDocuments::paths().contains(made.last()));
    }

    // At start the folders of recent packages lose what killed saves left there; a save
    // that is still running keeps its folder.
    void startRemovesStaleSavesNearRecentDocuments()
    {
        QTemporaryDir other;
        RecentDocuments::clear();
        const QString recent = other.filePath(QStringLiteral("Recent.kinora"));
        QVERIFY(QDir().mkpath(recent));
        RecentDocuments::add(recent);
        const QString stale = other.filePath(QStringLiteral(".short.kinora.saving-Ab12Cd"));
        const QString busy = other.filePath(QStringLiteral(".busy.kinora.saving-Ef34Gh"));
        for (const QString &folder : {stale, busy})
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/assets")));
        UniqueFd owner(::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(owner.valid());
        QCOMPARE(::flock(owner.get(), LOCK_EX | LOCK_NB), 0);

        removeStaleSavesNearRecentDocuments();
        QTRY_VERIFY(!QFileInfo::exists(stale));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
        QVERIFY(QFileInfo::exists(busy));
        QVERIFY(QFileInfo::exists(recent));
    }
};

KINORA_TEST_GUILESS_MAIN(DocumentSessionTest)
#include "tst_document_session.moc"
