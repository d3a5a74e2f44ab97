#pragma once

#include "document/DocumentError.h"
#include "document/ProjectDocument.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kinora::app {

// A folder by its device, its inode and its birth time: the inode number alone names it only
// while it exists, as the file system hands it out again at once to a folder made after it.
struct FolderIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornSeconds = 0;
    quint32 bornNanoseconds = 0;
    friend bool operator==(const FolderIdentity &, const FolderIdentity &) = default;
};

// The bytes of a file, by their count and their BLAKE2b-256 digest: a file holds the same bytes
// where it has both, whatever its name, folder, inode or disk.
struct FileBytes
{
    qint64 size = 0;
    QByteArray digest;
    friend bool operator==(const FileBytes &, const FileBytes &) = default;
};

// What a file at a path is, as a write sees it: a change of its bytes changes its change time,
// and another file at the path has another inode or other times.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// What a copy records of a file it left to the package: the file as the copy's write found it,
// which a file at the place is while it has that stamp, and its bytes once worked out in the
// background. Copies written before stamps were recorded have bytes alone.
struct LeftFile
{
    std::optional<FileStamp> stamp;
    std::optional<FileBytes> bytes;
    friend bool operator==(const LeftFile &, const LeftFile &) = default;
};

// Why a recovery did not take a file the copy left to the package.
enum class NotTakenReason {
    gone,        // nothing is at the place under its name (the package moved, or the file deleted)
    otherBytes,  // the file there holds other bytes than the project's
    notProven,   // the copy records no folder, nor the file as it is there
    otherFolder, // the folder at the place is not the one recorded, nor the file the one recorded
    unreadable,  // the file there can't be read
};

// What a recovery copy says about the document it keeps.
struct RecoveryInfo
{
    QString id;                         // the copy's folder name
    std::optional<QString> originalPath; // the package it was opened from or saved to
    QString displayName;                // the window's name for it
    QDateTime writtenAt;
    // The folder at `originalPath` that the document was read from or last saved to; nothing
    // where the file system keeps no birth time, and in copies written before it was recorded
    // with one.
    std::optional<FolderIdentity> originalFolder = std::nullopt;
    // The files the copy left to the package at `originalPath`, by name. Nothing in copies
    // written before they were recorded.
    std::optional<QHash<QString, LeftFile>> leftFiles = std::nullopt;
};

// How far a recovery has read the files it proves by their bytes, and the user's wish to stop:
// shared between the reading thread and the window that shows it.
class RecoveryReading
{
public:
    struct Progress
    {
        QString file; // the name the user knows it by; empty before the first
        qint64 done = 0;
        qint64 total = 0;
    };
    Progress progress() const;
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

    void setTotal(qint64 total);
    void startFile(const QString &shown);
    void addDone(qint64 bytes);

private:
    mutable std::mutex m_mutex;
    Progress m_progress;
    std::atomic<bool> m_cancelled{false};
};

// A recovery copy claimed by this process: nobody else will offer or write it.
struct ClaimedRecovery
{
    RecoveryInfo info;
    std::unique_ptr<QLockFile> lock;
};

// The folder of recovery copies: one sub-folder per open edited document, holding the
// package "copy.kinora" and "info.json", with a lock file "<id>.lock" beside it that the
// writing process holds while it lives. A copy whose lock nobody holds was left by a
// process that ended without closing its window: a crash.
class RecoveryStore
{
public:
    explicit RecoveryStore(QString rootDir);
    // "<application data>/Recovery".
    static QString defaultRoot();

    const QString &root() const { return m_root; }
    QString folderOf(const QString &id) const;
    QString packageOf(const QString &id) const;
    QString lockPathOf(const QString &id) const;

    // A lock for a new or existing copy, taken; nothing when another running process holds
    // it. A holder that has ended (a zombie too) is waited for until its lock is free.
    std::unique_ptr<QLockFile> lock(const QString &id) const;

    // The copies no running process holds, oldest first, each locked for this process.
    // A folder without a readable "info.json" is removed.
    std::vector<ClaimedRecovery> claimOrphans() const;

    // A file the copy left to the package that the recovery did not take, by the name the user
    // gave it, and why.
    struct NotTaken
    {
        QString shown;
        NotTakenReason reason = NotTakenReason::gone;
        friend bool operator==(const NotTaken &, const NotTaken &) = default;
    };

    struct Recovered
    {
        std::unique_ptr<ProjectDocument> document;
        // Files the copy left to the original package that the recovery did not take, by the
        // names the user gave them: the document no longer lists them, nor shows or plays them
        // anywhere. Those still at the place stay there through every save of the document.
        QStringList missingFiles;
        QList<NotTaken> notTaken; // the same, each with why
    };

    // What a copy keeps, read and not yet made into a document.
    struct RecoveredContents
    {
        ProjectDocument::PackageContents contents;
        QStringList missingFiles; // as in Recovered
        QList<NotTaken> notTaken;
    };

    // Rebuilds the document a copy keeps: readCopy() then the document, on the calling thread.
    Result<Recovered, DocumentError> openCopy(const RecoveryInfo &info) const;

    // Reads a copy. Assets it left out because they were unchanged files of the original
    // package are read from the package at the original path by the rules of opening it: none
    // through an "assets" that is a link. In the folder the copy records, if that is still at
    // the place, the file under each name is the project's whatever it holds. Elsewhere a file is
    // taken where it is the very file the copy recorded, unchanged, or where it holds the bytes
    // the copy records, which reads it whole (said to `reading`, whose cancel() stops it with an
    // error of kind `cancelled`); never where it holds other bytes. Files not taken are named
    // with why; those still at the place stay there through every save of the document
    // (PackageContents::leftAtThePlace), with their cursor files. In its own folder one that can't
    // be read is kept by a save over the package (see ProjectDocument::openNotes()). The document
    // counts the folder at the place as its own only where it is the one recorded: a save there
    // asks before replacing any other. Touches no QObject, so it may run on any thread.
    Result<RecoveredContents, DocumentError> readCopy(const RecoveryInfo &info) const;
    Result<RecoveredContents, DocumentError> readCopy(const RecoveryInfo &info, RecoveryReading &reading) const;

    // Deletes a copy's folder (its lock stays with whoever holds it).
    void removeCopy(const QString &id) const;

private:
    QString m_root;
};

// The recovery copy of one open document: written in the background a few seconds after
// the last edit, never blocking the window; removed when the document is saved or closed.
class RecoveryCopy : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{3000};

    // `id` names an existing copy taken over with `lock` (after a crash), or, empty, a new one.
    RecoveryCopy(RecoveryStore store, ProjectDocument *document, QString id = {},
                 std::unique_ptr<QLockFile> lock = {}, QObject *parent = nullptr);
    ~RecoveryCopy() override;

    void setDelay(std::chrono::milliseconds delay) { m_timer.setInterval(delay); }
    // What info.json records besides the time.
    void setDescription(std::optional<QString> originalPath, QString displayName);

    const QString &id() const { return m_id; }
    QString packagePath() const { return m_store.packageOf(m_id); }
    bool isWriting() const { return m_writing; }

    // An edit happened: (re)starts the wait before the next write.
    void noteEdited();
    // The document was saved or closed: cancels the wait and removes the copy, also one
    // being written now (as soon as that write ends).
    void discard();

    // Whether the copy has recorded the bytes of every file it leaves to the package, as far as
    // they can be worked out: false while they are being read.
    bool recordsEveryFilesBytes() const;

signals:
    // A write finished; `ok` false when it could not be written (logged).
    void written(bool ok);
    // The bytes of files left to the package were worked out and recorded in the copy.
    void filesBytesRecorded();
    // The first write of this copy that failed (a full disk, a folder that cannot be made),
    // with what went wrong; later failures are only logged.
    void cannotWrite(const QString &reason);

private:
    // Shared with the write threads: a discard and the end of a write are ordered by the
    // mutex, so the copy goes whichever of the two comes last.
    struct DiscardState
    {
        std::mutex mutex;
        bool discarded = false;
        int writes = 0; // running

        bool isDiscarded()
        {
            const std::lock_guard<std::mutex> lock(mutex);
            return discarded;
        }
        // A write has ended: the copy goes if it was discarded meanwhile.
        void endWrite(const RecoveryStore &store, const QString &id)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            --writes;
            if (discarded)
                store.removeCopy(id);
        }
    };
    // What a background reading of the left files' bytes found.
    struct DigestOutcome
    {
        QHash<QString, LeftFile> worked;
        QHash<QString, FileStamp> tried; // each file as it was to be read
        qint64 retryAfterNanoseconds = 0; // for files changed too recently to be read yet
    };

    void startWrite();
    void writeFailed(const QString &error);
    // Puts the record of the files left to the package into the copy, after any write running.
    void writeLeftFiles();
    // Works out in the background the bytes of the left files that have none recorded.
    void startDigests();
    void digestsDone(const DigestOutcome &outcome);
    void writeEnded(const QString &error);
    // Runs `write` on a worker as the copy's only write running, unless the copy is discarded
    // first; `ended` hears what went wrong (nothing when all went well) on this thread.
    void runWrite(std::function<QString()> write, std::function<void(const QString &)> ended);

    RecoveryStore m_store;
    ProjectDocument *m_document;
    QString m_id;
    std::unique_ptr<QLockFile> m_lock;
    std::optional<QString> m_originalPath;
    QString m_displayName;
    QTimer m_timer;
    bool m_writing = false;
    bool m_writeAgain = false;
    bool m_leftFilesAgain = false;
    bool m_failureReported = false;
    std::shared_ptr<DiscardState> m_discard;
    // The files the last write left to the package, as recorded, and the project's own handles
    // to them, through which their bytes are read: each read whole only once, and again when it
    // changes.
    QHash<QString, LeftFile> m_leftFiles;
    package::AssetMap m_leftHandles;
    bool m_digesting = false;
    // Retries the bytes of a file changed too recently to be told from a change in the same tick
    // of a coarse clock.
    QTimer m_digestRetry;
};

} // namespace kinora::app
