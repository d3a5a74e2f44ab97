#pragma once

// What the user does to a package's place while the program is down after a crash, in the
// rows of the save table that say so, the recovery record as the next start finds it then, and
// what the recovered project holds.
#include "app/RecoveryStore.h"
#include "document/PackageTestSupport.h"
#include "document/ProjectDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <utility>

namespace kinora::test {

class PlaceTakenAfterACrash
{
public:
    // The package renamed, and a copy of it put under the old name whose recording, of the same
    // name, holds other bytes.
    static constexpr QLatin1StringView kAnotherCopy{
        "renamed, another copy of the project whose recording over 1 MiB has other bytes put under the old name, "
        "cancelled"};
    // The package deleted and another project copied to its place, which got the deleted folder's
    // inode number (as ext4 hands it out again at once): the record as that leaves it.
    static constexpr QLatin1StringView kReusedInode{
        "the package deleted and another project copied to its place under the same device and inode, cancelled"};

    // As kAnotherCopy, on a file system that keeps no birth times: the copy records no folder.
    static constexpr QLatin1StringView kAnotherCopyNoFolder{
        "renamed, another project whose recording of the same name and size has other bytes put at the place, "
        "with no folder recorded, cancelled"};

    // As kAnotherCopyNoFolder, the question about replacing it answered Replace.
    static constexpr QLatin1StringView kAnotherCopyNoFolderReplaced{
        "renamed, another project whose recording of the same name and size has other bytes put at the place, "
        "with no folder recorded, replaced"};

    static bool isOneOf(const QString &state)
    {
        return state == kAnotherCopy || state == kReusedInode || state == kAnotherCopyNoFolder
            || state == kAnotherCopyNoFolderReplaced;
    }

    // `original` is the package's place, `moved` where a rename takes it, `recording` the name of
    // its recording in "assets".
    PlaceTakenAfterACrash(QString state, QString original, QString moved, QString recording)
        : m_state(std::move(state)), m_original(std::move(original)), m_moved(std::move(moved)),
          m_recording(std::move(recording))
    {
    }

    // Whether the project the row started with is gone from the place and from anywhere else.
    bool deletesTheOriginal() const { return m_state == kReusedInode; }

    // Does it: the other project is a copy of the original whose recording holds other bytes of
    // the same size, made beside it first. Whether the place then holds it, the original moved
    // or deleted, and a folder born later where the file system keeps birth times.
    bool take()
    {
        const QString assets = QStringLiteral("/assets/");
        const QString beside = m_original + QStringLiteral(".other");
        const QByteArray ours = readBytes(m_original + assets + m_recording);
        const QByteArray theirs(ours.size(), 'o');
        if (ours.size() <= 1024 * 1024 || !copyFolder(m_original, beside)
            || !writeBytes(beside + assets + m_recording, theirs))
            return false;
        const std::optional<statx_timestamp> bornBefore = birthOf(m_original);
        const bool away =
            deletesTheOriginal() ? QDir(m_original).removeRecursively() : QDir().rename(m_original, m_moved);
        if (!away || !copyFolder(beside, m_original) || !QDir(beside).removeRecursively())
            return false;
        const std::optional<statx_timestamp> bornNow = birthOf(m_original);
        const bool bornLater = !bornBefore || !bornNow || bornBefore->tv_sec != bornNow->tv_sec
            || bornBefore->tv_nsec != bornNow->tv_nsec;
        return bornLater && readBytes(m_original + assets + m_recording) == theirs
            && QFileInfo::exists(m_moved) != deletesTheOriginal()
            && (deletesTheOriginal() || readBytes(m_moved + assets + m_recording) == ours);
    }

    // Edits the recovery record at `infoPath` as an inode number handed out again leaves it: the
    // device and inode it records are those of the folder now at the place; nothing else changes.
    bool recordAsAReusedInodeLeavesIt(const QString &infoPath) const
    {
        struct stat there{};
        if (m_state != kReusedInode)
            return true;
        QJsonObject info = QJsonDocument::fromJson(readBytes(infoPath)).object();
        QJsonObject folder = info.value(QStringLiteral("originalFolder")).toObject();
        if (folder.isEmpty() || ::stat(QFile::encodeName(m_original).constData(), &there) != 0)
            return false;
        folder.insert(QStringLiteral("device"), QString::number(there.st_dev));
        folder.insert(QStringLiteral("inode"), QString::number(there.st_ino));
        info.insert(QStringLiteral("originalFolder"), folder);
        return writeBytes(infoPath, QJsonDocument(info).toJson());
    }

    // Whether the record, as read, names the folder now at the place by its device and inode,
    // in the row that says so.
    bool recordHolds(const app::RecoveryInfo &info) const
    {
        struct stat there{};
        if (m_state != kReusedInode)
            return true;
        return info.originalFolder && ::stat(QFile::encodeName(m_original).constData(), &there) == 0
            && info.originalFolder->device == quint64(there.st_dev)
            && info.originalFolder->inode == quint64(there.st_ino);
    }

private:
    static std::optional<statx_timestamp> birthOf(const QString &path)
    {
        struct statx status{};
        if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0
            || !(status.stx_mask & STATX_BTIME))
            return std::nullopt;
        return status.stx_btime;
    }

    QString m_state;
    QString m_original;
    QString m_moved;
    QString m_recording;
};

// The package left at its place, and the recovery record as the next start finds it where the
// file system keeps no birth times, or where the disk came back under another device number; or
// the recording changed in place after the copy's last write, or the program killed before the
// recording's bytes could be read.
struct RecordAfterARestart
{
    static constexpr QLatin1StringView kNoBirthTimes{
        "a copy that records no folder, as a file system without birth times leaves it"};
    static constexpr QLatin1StringView kOtherDevice{"the folder's device recorded under another number"};
    // 16 bytes of the recording rewritten in place, as a program that changes a file in place does.
    static constexpr QLatin1StringView kRewrittenInPlace{
        "the recording rewritten in place after the copy's last write, its folder recorded"};
    // The same within the second of the copy, on a file system whose times are of whole seconds and
    // that keeps no birth times: the file's stamp as recorded, its bytes worked out before the change.
    static constexpr QLatin1StringView kRewrittenWithinTheSecond{
        "the recording rewritten in place within the second of the copy, on a file system with one-second "
        "times, no folder recorded"};
    static constexpr QLatin1StringView kBeforeTheBytes{
        "a crash seconds after the first edit once the project is opened, before a large recording could be "
        "read whole, no folder recorded"};

    static QList<QLatin1StringView> states()
    {
        return {kNoBirthTimes, kOtherDevice, kRewrittenInPlace, kRewrittenWithinTheSecond, kBeforeTheBytes};
    }
    static bool isOneOf(const QString &state) { return states().contains(state); }
    // Whether the copy's record can't tell the folder at the place for the project's own.
    static bool recordsNoOwnFolder(const QString &state) { return isOneOf(state) && state != kRewrittenInPlace; }
    static bool rewritesTheRecording(const QString &state)
    {
        return state == kRewrittenInPlace || state == kRewrittenWithinTheSecond;
    }
    // The killed program wrote one copy, after the first edit, and no more.
    static bool killedAfterTheFirstCopy(const QString &state) { return state == kBeforeTheBytes; }

    // What the program that changes a file in place writes into the recording.
    static QByteArray rewritten(QByteArray bytes)
    {
        return bytes.replace(1'000'000, 16, QByteArrayLiteral("USER-REWROTE-IT!"));
    }
    static bool rewrite(const QString &recording)
    {
        QFile file(recording);
        return file.open(QIODevice::ReadWrite) && file.seek(1'000'000) && file.write("USER-REWROTE-IT!") == 16;
    }
};

inline QJsonObject recordedStamp(const struct stat &file)
{
    const auto nanoseconds = [](const timespec &time) {
        return QString::number(qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec);
    };
    return QJsonObject{{QStringLiteral("device"), QString::number(file.st_dev)},
                       {QStringLiteral("inode"), QString::number(file.st_ino)},
                       {QStringLiteral("modified"), nanoseconds(file.st_mtim)},
                       {QStringLiteral("changed"), nanoseconds(file.st_ctim)}};
}

// Edits the recovery record at `infoPath`, and the record of the files left to the package
// beside it, as the row's state leaves them: no folder recorded where the file system keeps no
// birth times; the folder's and the files' device under another number; the recording's stamp
// as a one-second clock leaves it after a change within its second; no bytes recorded yet. Nothing
// else changes. `recording` is the path of the recording at the place.
inline bool writeAsTheRestartFindsIt(const QString &state, const QString &infoPath, const QString &recording)
{
    const bool noFolder =
        RecordAfterARestart::recordsNoOwnFolder(state) && state != RecordAfterARestart::kOtherDevice;
    const bool anotherCopy = state == PlaceTakenAfterACrash::kAnotherCopyNoFolder
        || state == PlaceTakenAfterACrash::kAnotherCopyNoFolderReplaced;
    if (!noFolder && !anotherCopy && state != RecordAfterARestart::kOtherDevice)
        return true;
    QJsonObject info = QJsonDocument::fromJson(readBytes(infoPath)).object();
    QJsonObject folder = info.take(QStringLiteral("originalFolder")).toObject();
    bool read = false;
    const quint64 device = folder.value(QStringLiteral("device")).toString().toULongLong(&read);
    if (!read)
        return false;
    folder.insert(QStringLiteral("device"), QString::number(device ^ 0x1000));
    if (state == RecordAfterARestart::kOtherDevice)
        info.insert(QStringLiteral("originalFolder"), folder);
    if (!writeBytes(infoPath, QJsonDocument(info).toJson()))
        return false;

    const QString leftPath = QFileInfo(infoPath).dir().filePath(QStringLiteral("leftFiles.json"));
    QJsonObject left = QJsonDocument::fromJson(readBytes(leftPath)).object();
    QJsonObject files = left.value(QStringLiteral("files")).toObject();
    const QString name = QFileInfo(recording).fileName();
    QJsonObject file = files.value(name).toObject();
    QJsonObject stamp = file.value(QStringLiteral("stamp")).toObject();
    struct stat now{};
    if (stamp.isEmpty() || ::stat(QFile::encodeName(recording).constData(), &now) != 0)
        return false;
    if (state == RecordAfterARestart::kOtherDevice) {
        const quint64 fileDevice = stamp.value(QStringLiteral("device")).toString().toULongLong(&read);
        stamp.insert(QStringLiteral("device"), QString::number(fileDevice ^ 0x1000));
    } else if (state == RecordAfterARestart::kRewrittenWithinTheSecond) {
        if (!file.contains(QStringLiteral("blake2b256")))
            return false; // the bytes as they were before the change
        stamp = recordedStamp(now);
    } else if (state == RecordAfterARestart::kBeforeTheBytes) {
        file.remove(QStringLiteral("blake2b256"));
    }
    file.insert(QStringLiteral("stamp"), stamp);
    files.insert(name, file);
    left.insert(QStringLiteral("files"), files);
    return read && writeBytes(leftPath, QJsonDocument(left).toJson());
}

// The forms of recovery records written before the present one.
enum class OlderRecord {
    withoutFolder,        // before the folder the project was read from was recorded
    byDeviceAndInodeOnly, // before its birth time was
};

// Leaves in the folder of the recovery record at `infoPath` only the record and the package, as
// copies were written before the bytes of the files they leave to the package were recorded.
inline bool keepOnlyTheRecord(const QString &infoPath)
{
    const QFileInfo record(infoPath);
    for (const QFileInfo &entry : record.dir().entryInfoList(QDir::Files | QDir::Hidden)) {
        if (entry.fileName() != record.fileName() && !QFile::remove(entry.filePath()))
            return false;
    }
    return true;
}

// Rewrites the recovery record at `infoPath` in an older form.
inline bool writeAsAnOlderRecord(const QString &infoPath, OlderRecord form)
{
    if (!keepOnlyTheRecord(infoPath))
        return false;
    QJsonObject info = QJsonDocument::fromJson(readBytes(infoPath)).object();
    const QJsonObject folder = info.take(QStringLiteral("originalFolder")).toObject();
    if (folder.isEmpty())
        return false;
    if (form == OlderRecord::byDeviceAndInodeOnly) {
        info.insert(QStringLiteral("originalFolder"),
                    QJsonObject{{QStringLiteral("device"), folder.value(QStringLiteral("device"))},
                                {QStringLiteral("inode"), folder.value(QStringLiteral("inode"))}});
    }
    return writeBytes(infoPath, QJsonDocument(info).toJson());
}

// The names, as the user knows them, of the `files` (each with a name, the name shown and its
// bytes) that `document` holds with other bytes than theirs.
template <typename Files>
QStringList heldWithOtherBytes(const ProjectDocument &document, const Files &files)
{
    QStringList names;
    for (const auto &file : files) {
        const auto held = document.assets().constFind(file.name);
        if (held != document.assets().cend() && contentOf(*held) != file.bytes)
            names.append(file.shown);
    }
    return names;
}

} // namespace kinora::test
