#include "document/ProjectPackage.h"

#include "platform/UniqueFd.h"

#include "document/FileNames.h"
#include "document/ProjectManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora::package {
namespace {

Q_LOGGING_CATEGORY(lcPackage, "kinora.package")

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}


DocumentError corrupt(const QString &path, const QString &reason)
{
    return DocumentError{DocumentError::Kind::corruptFile,
                         QStringLiteral("\"%1\" is not a project package: %2.").arg(QFileInfo(path).fileName(), reason)};
}

DocumentError writeFailed(const QString &what, int error)
{
    return DocumentError{DocumentError::Kind::writeFailed,
                         QStringLiteral("The project could not be saved: %1 (%2).").arg(what, errnoText(error))};
}

Result<QByteArray, DocumentError> readManifest(const QString &packagePath)
{
    const QString path = packagePath + QLatin1Char('/') + kManifestFileName;
    // O_NONBLOCK: a FIFO in place of the manifest must not hang the open.
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ELOOP)
            return Err(corrupt(packagePath, QStringLiteral("its project.json is a link, not a file")));
        return Err(DocumentError{DocumentError::Kind::readFailed,
                                 QStringLiteral("The manifest of \"%1\" could not be read (%2).")
                                     .arg(QFileInfo(packagePath).fileName(), errnoText(errno))});
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return Err(corrupt(packagePath, QStringLiteral("its project.json is not a regular file")));
    if (info.st_size > ProjectManifest::kMaxManifestBytes) {
        return Err(DocumentError{DocumentError::Kind::unreadableManifest,
                                 QStringLiteral("The manifest of \"%1\" is too large (%2 bytes; at most %3 are read).")
                                     .arg(QFileInfo(packagePath).fileName())
                                     .arg(qint64(info.st_size))
                                     .arg(ProjectManifest::kMaxManifestBytes)});
    }

    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            return Err(DocumentError{DocumentError::Kind::readFailed,
                                     QStringLiteral("The manifest of \"%1\" could not be read (%2).")
                                         .arg(QFileInfo(packagePath).fileName(), errnoText(errno))});
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        if (bytes.size() > ProjectManifest::kMaxManifestBytes) // it grew while being read
            return Err(DocumentError{DocumentError::Kind::unreadableManifest,
                                     QStringLiteral("The manifest of \"%1\" is too large.")
                                         .arg(QFileInfo(packagePath).fileName())});
    }
    return bytes;
}

// Fills `read.assets` from the package's "assets" folder.
void readAssets(const QString &packagePath, PackageFiles &read)
{
    AssetMap &assets = read.assets;
    const QString folder = packagePath + QLatin1Char('/') + kAssetsFolderName;
    struct stat info{};
    // A link named "assets" is not the package's folder: it could point anywhere.
    if (::lstat(native(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        read.assetsFolderIsLink = S_ISLNK(info.st_mode);
        if (read.assetsFolderIsLink)
            qCWarning(lcPackage).noquote() << "skipped the assets folder: it is a link, not a folder";
        return;
    }
    if (const UniqueFd listing(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        listing.get() < 0) {
        const int error = errno;
        qCWarning(lcPackage).noquote() << "skipped the assets folder: it can't be read (" + errnoText(error) + ")";
        read.assetsFolderUnreadable = true;
        return;
    }
    // Listed but not entered (mode 0644): its names are there, but none of its files can be
    // looked at, let alone read. Asked with this thread's own rights (AT_EACCESS).
    if (::faccessat(AT_FDCWD, native(folder).constData(), X_OK, AT_EACCESS) != 0) {
        const int error = errno;
        qCWarning(lcPackage).noquote() << "skipped the assets folder: it can't be entered (" + errnoText(error) + ")";
        read.assetsFolderUnreadable = true;
        return;
    }

    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!files::isSingleFileName(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            qCDebug(lcPackage).noquote() << "skipped" << name << "in the assets folder: not a regular file";
            continue;
        }
        Result<AssetBytes, QString> bytes = AssetBytes::fromFile(path);
        if (!bytes) {
            qCWarning(lcPackage).noquote() << "skipped an unreadable asset:" << bytes.error();
            read.unreadableAssets.append(name);
            continue;
        }
        assets.insert(name, std::move(bytes).value());
    }
}

// The hidden name of a folder in which a package is being built: "." and the package's name
// (cut short, so that a long name still leaves room for the suffix), ".saving-" and six
// characters of mkdtemp.
QString stagingPrefix(const QString &baseName)
{
    return QStringLiteral(".") + baseName.left(48) + QStringLiteral(".saving-");
}
constexpr qsizetype kStagingSuffixLength = 6;

// Whether a regular file is at `path`; nothing when that can't be looked at.
std::optional<bool> holdsRegularFile(const QString &path)
{
    struct stat info{};
    if (::lstat(native(path).constData(), &info) == 0)
        return S_ISREG(info.st_mode);
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    return std::nullopt;
}

// The name of a folder in which a save builds a package (see stagingPrefix).
const QRegularExpression &stagingName()
{
    static const QRegularExpression name(
        QStringLiteral("^\\..+\\.saving-[A-Za-z0-9]{%1}$").arg(kStagingSuffixLength));
    return name;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readChunk(int fd, char *into, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// Whether the files at `a` and `b` hold the same bytes; false when either can't be read.
bool sameBytes(const QString &a, const QString &b)
{
    const UniqueFd first(::open(native(a).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    const UniqueFd second(::open(native(b).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (first.get() < 0 || second.get() < 0)
        return false;
    QByteArray one(64 * 1024, Qt::Uninitialized);
    QByteArray other(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = readChunk(first.get(), one.data(), size_t(one.size()));
        if (got < 0 || readChunk(second.get(), other.data(), size_t(other.size())) != got
            || std::memcmp(one.constData(), other.constData(), size_t(got)) != 0)
            return false;
        if (got < one.size())
            return true;
    }
}

// The files that the packages in one folder list and do not hold themselves, read once for
// every folder that saves left there: any of them may hold the only copy of such a file,
// whatever the packages are called now.
class ListedFilesBeside
{
public:
    explicit ListedFilesBeside(QString parent) : m_parent(std::move(parent)) {}

    // Whether the folder a save left at `leftover` may hold the only copy of a file that a
    // package beside it lists: the package's manifest names the file, the package's "assets"
    // folder does not hold it and the leftover's does, and no package beside holds that very
    // file or its bytes under that name. Where a manifest or a file can't be looked at, it may.
    bool mayHoldOnlyCopy(const QString &leftover)
    {
        const QString folder = leftover + QLatin1Char('/') + kAssetsFolderName;
        struct stat info{};
        if (::lstat(native(folder).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return false; // it holds no files
        readPackages();
        if (m_unknown)
            return true;
        if (m_wanted.isEmpty())
            return false;
        const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(native(folder).constData()), &::closedir);
        if (!listing)
            return true;
        while (const dirent *entry = ::readdir(listing.get())) {
            const QString name = QFile::decodeName(entry->d_name);
            if (!m_wanted.contains(name))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            const std::optional<bool> held = holdsRegularFile(path);
            if (held == false)
                continue;
            if (!held || !heldByAPackage(name, path))
                return true;
        }
        return false;
    }

private:
    void readPackages()
    {
        if (std::exchange(m_read, true))
            return;
        const QStringList names =
            QDir(m_parent).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!stagingName().match(name).hasMatch())
                readPackage(m_parent + QLatin1Char('/') + name);
        }
    }

    void readPackage(const QString &packagePath)
    {
        if (holdsRegularFile(packagePath + QLatin1Char('/') + kManifestFileName) == false)
            return; // no package there
        const Result<QByteArray, DocumentError> data = readManifest(packagePath);
        if (!data) {
            // One that can't be read may list anything; one that is not a manifest lists nothing.
            m_unknown = m_unknown || data.error().kind == DocumentError::Kind::readFailed;
            return;
        }
        const Result<ProjectManifest, QString> manifest = ProjectManifest::decode(*data);
        if (!manifest)
            return;
        const QString assets = packagePath + QLatin1Char('/') + kAssetsFolderName + QLatin1Char('/');
        for (const ProjectManifest::AssetEntry &entry : manifest->dependencies.assets) {
            if (!files::isSingleFileName(entry.filename))
                continue;
            if (holdsRegularFile(assets + entry.filename).value_or(false))
                m_held.insert(entry.filename, assets + entry.filename);
            else
                m_wanted.insert(entry.filename);
        }
    }

    // Whether a package beside holds the file at `path`, or one with its bytes, as `name`.
    bool heldByAPackage(const QString &name, const QString &path) const
    {
        struct stat file{};
        if (::lstat(native(path).constData(), &file) != 0)
            return false;
        for (auto it = m_held.constFind(name); it != m_held.cend() && it.key() == name; ++it) {
            struct stat held{};
            if (::lstat(native(it.value()).constData(), &held) != 0 || !S_ISREG(held.st_mode))
                continue;
            if ((held.st_dev == file.st_dev && held.st_ino == file.st_ino)
                || (held.st_size == file.st_size && sameBytes(it.value(), path)))
                return true;
        }
        return false;
    }

    QString m_parent;
    bool m_read = false;
    bool m_unknown = false;             // a package whose manifest can't be read: it may list anything
    QSet<QString> m_wanted;             // files listed by a package that does not hold them
    QMultiHash<QString, QString> m_held; // files listed by a package that holds them, by name
};

bool sameEntry(int fd, const QString &path)
{
    struct stat open{}, named{};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(native(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Opens the folder at `path` (never through a link) and takes its lock without waiting.
UniqueFd lockFolder(const QString &path)
{
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return UniqueFd();
    return fd;
}

// The folder in which a new package is built, beside the one it replaces. Removed again
// unless the save went through.
//
// The saving process holds a lock on the folder for as long as it lives; the kernel drops the
// lock when the process dies however it dies. A staging folder of a package that nobody holds
// is therefore left by a save that was killed, and the next save or open of that package
// removes it (removeStale).
class StagingFolder
{
public:
    StagingFolder() = default;
    ~StagingFolder()
    {
        if (!m_path.isEmpty())
            removeEntry(m_path);
    }
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool create(const QString &parent, const QString &baseName)
    {
        const QString pattern = parent + QLatin1Char('/') + stagingPrefix(baseName)
                                + QString(kStagingSuffixLength, QLatin1Char('X'));
        for (int attempt = 0; attempt < 8; ++attempt) {
            QByteArray name = native(pattern);
            if (::mkdtemp(name.data()) == nullptr)
                return false;
            const QString path = QFile::decodeName(name);
            // Between mkdtemp and the lock another process may take the unlocked folder for a
            // stale one and remove it: then the lock is refused or the folder is gone, and a
            // new one is made.
            UniqueFd lock = lockFolder(path);
            if (lock.valid() && sameEntry(lock.get(), path)) {
                m_lock = std::move(lock);
                m_path = path;
                return true;
            }
        }
        errno = EAGAIN;
        return false;
    }
    const QString &path() const { return m_path; }
    // After the exchange the folder holds the replaced package; it is deleted all the same.
    void forget() { m_path.clear(); }

    // Removes the staging folders in `parent` that no living save holds: those of the package
    // `baseName` (none when empty), and those of any package that hold nothing but what a save
    // writes (a hidden folder of the user's that merely looks like one stays). One that may
    // hold the only copy of a file a package lists stays; the packages are read once for all.
    // Errors are only logged: this is tidying up.
    static void removeStale(const QString &parent, const QString &baseName = {})
    {
        const QString prefix = baseName.isEmpty() ? QString() : stagingPrefix(baseName);
        const QStringList names = QDir(parent).entryList({QStringLiteral(".*.saving-*")},
                                                         QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        ListedFilesBeside listed(parent);
        qsizetype kept = 0;
        for (const QString &name : names) {
            const bool ours = !prefix.isEmpty() && name.size() == prefix.size() + kStagingSuffixLength
                              && name.startsWith(prefix);
            if (!ours && !stagingName().match(name).hasMatch())
                continue;
            const QString path = parent + QLatin1Char('/') + name;
            const UniqueFd lock = lockFolder(path);
            if (!lock.valid() || !sameEntry(lock.get(), path) || (!ours && !holdsOnlyPackageParts(path)))
                continue; // a save is using it, or it is not a folder of ours
            if (listed.mayHoldOnlyCopy(path))
                ++kept;
            else if (removeEntry(path))
                qCInfo(lcPackage).noquote() << "removed" << name << ", left by a save that did not finish";
            else
                qCWarning(lcPackage).noquote() << "could not remove" << path << ", left by a save that did not finish";
        }
        if (kept > 0)
            qCWarning(lcPackage).noquote() << "folders left by saves in" << parent << "kept:" << kept
                                           << "(each may hold the only copy of a file a package lists)";
    }

    // Deletes a file, a link (never what it points to) or a folder with everything in it.
    static bool removeEntry(const QString &path)
    {
        struct stat info{};
        if (::lstat(native(path).constData(), &info) != 0)
            return errno == ENOENT;
        if (S_ISDIR(info.st_mode))
            return QDir(path).removeRecursively();
        return ::unlink(native(path).constData()) == 0;
    }

private:
    // A save's folder holds the manifest and the two folders of the package, or a part of them.
    static bool holdsOnlyPackageParts(const QString &path)
    {
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return std::all_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
            return entry == kManifestFileName || entry == kAssetsFolderName || entry == kLibrariesFolderName;
        });
    }

    QString m_path;
    UniqueFd m_lock; // released after the folder is gone or has become the package
};

using FileKey = QPair<quint64, quint64>;

// The regular files of the package about to be replaced, by device and inode, so that an
// asset read from one of them can be moved over by a hard link.
QHash<FileKey, QString> filesOfReplacedPackage(const QString &target)
{
    QHash<FileKey, QString> files;
    struct stat info{};
    if (::lstat(native(target).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return files;
    const QString folder = target + QLatin1Char('/') + kAssetsFolderName;
    if (::lstat(native(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
            files.insert(FileKey(quint64(info.st_dev), quint64(info.st_ino)), path);
    }
    return files;
}

// Where a listed file the save does not write is found in one package: linked into the new
// package, not there, or there but not to be kept (errno says why).
enum class Carried { linked, absent, failed };

Carried carryFrom(const QString &package, const QString &name, const QString &assetsFolder)
{
    const QString folder = package + QLatin1Char('/') + kAssetsFolderName;
    const QString source = folder + QLatin1Char('/') + name;
    struct stat info{};
    if (::lstat(native(folder).constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return Carried::absent; // "assets" is a link or a file: not the package's files
    } else if (errno == ENOENT || errno == ENOTDIR) {
        return Carried::absent;
    } else {
        return Carried::failed;
    }
    if (::lstat(native(source).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Carried::absent : Carried::failed;
    if (!S_ISREG(info.st_mode))
        return Carried::absent;
    return ::link(native(source).constData(), native(assetsFolder + QLatin1Char('/') + name).constData()) == 0
               ? Carried::linked
               : Carried::failed;
}

// Every file the manifest lists that is not among `assets` goes into the new package as it is,
// by a hard link from the first of `sources` that holds it: a save never leaves out a file the
// user has, also one it could not read or did not know was back. One found in none is missing.
// One that is there but can't be linked, or can't even be looked at, fails the save, which
// names every such medium as the user knows it.
Status<DocumentError> carryOverListedFiles(const ProjectManifest &manifest, const AssetMap &assets,
                                           const QStringList &sources, const QString &assetsFolder)
{
    QSet<QString> done;
    QStringList notKept;
    int error = 0;
    for (const ProjectManifest::AssetEntry &entry : manifest.dependencies.assets) {
        const QString &name = entry.filename;
        if (assets.contains(name) || !files::isSingleFileName(name) || done.contains(name))
            continue;
        done.insert(name);
        for (const QString &package : sources) {
            const Carried carried = carryFrom(package, name, assetsFolder);
            if (carried == Carried::absent)
                continue;
            if (carried == Carried::failed) {
                if (notKept.isEmpty())
                    error = errno;
                notKept.append(QLatin1Char('"') + (entry.originalName.isEmpty() ? name : entry.originalName)
                               + QLatin1Char('"'));
            }
            break;
        }
    }
    if (notKept.isEmpty())
        return Done{};
    const QString names = notKept.size() == 1
                              ? notKept.first()
                              : notKept.mid(0, notKept.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
                                    + notKept.last();
    return Err(writeFailed(QStringLiteral("%1 can't be read, and the new package can't keep %2")
                               .arg(names, notKept.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")),
                           error));
}

// Creates `path` (which must not exist), fills it and flushes it to disk.
Status<DocumentError> writeNewFile(const QString &path, const QString &shownName,
                                   const std::function<Status<QString>(int)> &fill)
{
    UniqueFd fd(::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0)
        return Err(writeFailed(QStringLiteral("\"%1\" could not be created").arg(shownName), errno));
    if (Status<QString> filled = fill(fd.get()); !filled) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: \"%1\" could not be written (%2).")
                                     .arg(shownName, filled.error())});
    }
    if (::fsync(fd.get()) != 0 || fd.close() != 0)
        return Err(writeFailed(QStringLiteral("\"%1\" could not be written").arg(shownName), errno));
    return Done{};
}

Status<QString> writeAll(int fd, const QByteArray &bytes)
{
    return AssetBytes(bytes).writeTo(fd);
}

// Files and folders are made with the usual modes less the user's umask (or the folder's
// default ACL): the package is shared exactly as the user shares other files.
bool makeFolder(const QString &path)
{
    return ::mkdir(native(path).constData(), 0777) == 0;
}

// The permission bits the new package gets: those of the package it replaces, else those of a
// folder made just now by the usual rules (mkdtemp's staging folder is owner-only).
mode_t packageMode(const QString &target, const QString &freshFolder)
{
    struct stat info{};
    if (::lstat(native(target).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return info.st_mode & 07777;
    if (::lstat(native(freshFolder).constData(), &info) == 0)
        return info.st_mode & 07777;
    return 0755;
}

void syncFolder(const QString &path)
{
    // Makes the new names durable; a file system that cannot do this still gets the rename.
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

Status<DocumentError> placeAsset(const QString &name, const AssetBytes &bytes, const QString &assetsFolder,
                                 const QHash<FileKey, QString> &replacedFiles)
{
    const QString destination = assetsFolder + QLatin1Char('/') + name;
    if (const std::optional<AssetBytes::FileIdentity> file = bytes.backingFile()) {
        const QString source = replacedFiles.value(FileKey(file->device, file->inode));
        if (!source.isEmpty()) {
            if (::link(native(source).constData(), native(destination).constData()) == 0)
                return Done{};
            qCDebug(lcPackage).noquote() << "could not link" << name << "(" + errnoText(errno) + "); copying it";
        }
    }
    return writeNewFile(destination, QStringLiteral("assets/") + name,
                        [&bytes](int fd) { return bytes.writeTo(fd); });
}

// Puts the finished package at `target`. Afterwards the staging path holds whatever was at
// `target` before (or nothing).
Status<DocumentError> swapIntoPlace(const QString &staging, const QString &target)
{
    const QByteArray from = native(staging);
    const QByteArray to = native(target);
    struct stat info{};
    if (::lstat(to.constData(), &info) != 0) {
        if (errno != ENOENT)
            return Err(writeFailed(QStringLiteral("the package's place could not be checked"), errno));
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return Done{};
        if (errno != EINVAL && errno != ENOSYS)
            return Err(writeFailed(QStringLiteral("the new package could not be put in place"), errno));
        if (::rename(from.constData(), to.constData()) != 0)
            return Err(writeFailed(QStringLiteral("the new package could not be put in place"), errno));
        return Done{};
    }

    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
        return Done{};
    if (errno != EINVAL && errno != ENOSYS)
        return Err(writeFailed(QStringLiteral("the new package could not be put in place"), errno));

    // No atomic exchange on this file system: move the old package aside, the new one in, and
    // the old one back if that fails. The old package is whole at every step.
    const QString aside = staging + QStringLiteral(".replaced");
    if (::rename(to.constData(), native(aside).constData()) != 0)
        return Err(writeFailed(QStringLiteral("the previous package could not be moved aside"), errno));
    if (::rename(from.constData(), to.constData()) != 0) {
        const int error = errno;
        ::rename(native(aside).constData(), to.constData());
        return Err(writeFailed(QStringLiteral("the new package could not be put in place"), error));
    }
    ::rename(native(aside).constData(), from.constData());
    return Done{};
}

} // namespace

Result<PackageFiles, DocumentError> readPackage(const QString &path)
{
    struct stat info{};
    if (::stat(native(path).constData(), &info) != 0) {
        return Err(DocumentError{DocumentError::Kind::readFailed,
                                 QStringLiteral("\"%1\" could not be opened (%2).").arg(path, errnoText(errno))});
    }
    if (!S_ISDIR(info.st_mode))
        return Err(corrupt(path, QStringLiteral("it is not a folder")));

    QDir folder(path);
    if (!folder.isReadable())
        return Err(corrupt(path, QStringLiteral("its contents cannot be listed")));
    const QStringList children = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (children.isEmpty())
        return Err(corrupt(path, QStringLiteral("the folder is empty")));
    if (!children.contains(kManifestFileName))
        return Err(corrupt(path, QStringLiteral("it has no project.json")));

    const QFileInfo packageInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    StagingFolder::removeStale(packageInfo.absolutePath(), packageInfo.fileName());

    Result<QByteArray, DocumentError> manifest = readManifest(path);
    if (!manifest)
        return Err(manifest.error());
    PackageFiles read;
    read.manifestData = std::move(manifest).value();
    readAssets(path, read);
    return read;
}

bool assetsFolderIsLink(const QString &packagePath)
{
    struct stat info{};
    return ::lstat(native(packagePath + QLatin1Char('/') + kAssetsFolderName).constData(), &info) == 0
        && S_ISLNK(info.st_mode);
}

void removeStaleStagingFolders(const QString &folder)
{
    StagingFolder::removeStale(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

Status<DocumentError> writePackage(const QByteArray &manifestData, const AssetMap &assets,
                                   const QString &sourcePackage, const QString &path)
{
    const Result<ProjectManifest, QString> manifest = ProjectManifest::decode(manifestData);
    if (!manifest) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: its manifest is not valid (%1).")
                                     .arg(manifest.error())});
    }
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        if (const QString problem = files::fileNameProblem(it.key()); !problem.isEmpty()) {
            return Err(DocumentError{DocumentError::Kind::refusedName,
                                     QStringLiteral("The project was not saved: an asset name was refused (%1).")
                                         .arg(problem)});
        }
    }

    const QFileInfo targetInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString target = targetInfo.filePath();
    const QString baseName = targetInfo.fileName();
    const QString parent = targetInfo.absolutePath();
    if (!files::isSingleFileName(baseName) || target == parent) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: \"%1\" cannot be a package.").arg(path)});
    }

    StagingFolder::removeStale(parent, baseName);
    StagingFolder staging;
    if (!staging.create(parent, baseName))
        return Err(writeFailed(QStringLiteral("no new package could be started in \"%1\"").arg(parent), errno));

    const QString assetsFolder = staging.path() + QLatin1Char('/') + kAssetsFolderName;
    const QString librariesFolder = staging.path() + QLatin1Char('/') + kLibrariesFolderName;
    Status<DocumentError> written =
        writeNewFile(staging.path() + QLatin1Char('/') + kManifestFileName, kManifestFileName,
                     [&manifestData](int fd) { return writeAll(fd, manifestData); });
    if (!written)
        return written;
    if (!makeFolder(assetsFolder) || !makeFolder(librariesFolder))
        return Err(writeFailed(QStringLiteral("the package's folders could not be created"), errno));

    const QHash<FileKey, QString> replacedFiles = filesOfReplacedPackage(target);
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        if (Status<DocumentError> placed = placeAsset(it.key(), it.value(), assetsFolder, replacedFiles); !placed)
            return placed;
    }
    QStringList sources;
    if (!sourcePackage.isEmpty())
        sources.append(QDir::cleanPath(QFileInfo(sourcePackage).absoluteFilePath()));
    if (!sources.contains(target))
        sources.append(target);
    if (Status<DocumentError> carried = carryOverListedFiles(*manifest, assets, sources, assetsFolder); !carried)
        return carried;
    if (::chmod(native(staging.path()).constData(), packageMode(target, assetsFolder)) != 0)
        return Err(writeFailed(QStringLiteral("the new package's permissions could not be set"), errno));
    syncFolder(assetsFolder);
    syncFolder(librariesFolder);
    syncFolder(staging.path());

    if (Status<DocumentError> swapped = swapIntoPlace(staging.path(), target); !swapped)
        return swapped;
    syncFolder(parent);

    // The staging path now holds the previous package (or nothing): delete it. The save has
    // gone through either way; a leftover is only reported.
    const QString replaced = staging.path();
    staging.forget();
    if (ListedFilesBeside(parent).mayHoldOnlyCopy(replaced))
        qCWarning(lcPackage).noquote() << "the previous package may hold the only copy of a file a package lists; it "
                                          "remains at"
                                       << replaced;
    else if (!StagingFolder::removeEntry(replaced))
        qCWarning(lcPackage).noquote() << "the previous package could not be deleted; it remains at" << replaced;
    return Done{};
}

} // namespace kinora::package
