#include "document/ProjectPackage.h"

#include "platform/UniqueFd.h"

#include "document/FileNames.h"
#include "document/PackageLeftovers.h"
#include "document/ProjectManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora::package {

Q_LOGGING_CATEGORY(lcPackage, "kinora.package")

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

} // namespace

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

namespace {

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

// Creates `name` in `folder` (it must not exist), fills it and flushes it to disk.
Status<DocumentError> writeNewFile(int folder, const QByteArray &name, const QString &shownName,
                                   const std::function<Status<QString>(int)> &fill)
{
    UniqueFd fd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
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

Status<DocumentError> writeNewFile(const QString &path, const QString &shownName,
                                   const std::function<Status<QString>(int)> &fill)
{
    return writeNewFile(AT_FDCWD, native(path), shownName, fill);
}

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

// A package in which a save looks for a listed file it does not write: its names are
// `prefix` and "assets/<file>" in the folder `folder` refers to (an open package folder,
// wherever it is now, with no prefix; AT_FDCWD with the package's path and "/").
struct Source
{
    int folder = AT_FDCWD;
    QString prefix;
};

// Where a listed file the save does not write is found in one package: kept in the new package
// (linked, or copied to another file system), not there, or there but not to be kept (errno
// says why). A copy that can't be written fails the save.
enum class Carried { kept, absent, failed };

Result<Carried, DocumentError> carryFrom(const Source &package, const QString &name, const QString &assetsFolder)
{
    const QByteArray folder = native(package.prefix + kAssetsFolderName);
    const QByteArray source = native(package.prefix + kAssetsFolderName + QLatin1Char('/') + name);
    const QString destination = assetsFolder + QLatin1Char('/') + name;
    struct stat info{};
    if (::fstatat(package.folder, folder.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return files::nothingThere(errno) ? Carried::absent : Carried::failed;
    if (!S_ISDIR(info.st_mode))
        return Carried::absent; // "assets" is a link or a file: not the package's files
    if (::fstatat(package.folder, source.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return files::nothingThere(errno) ? Carried::absent : Carried::failed;
    if (!S_ISREG(info.st_mode))
        return Carried::absent;
    if (::linkat(package.folder, source.constData(), AT_FDCWD, native(destination).constData(), 0) == 0)
        return Carried::kept;
    if (errno != EXDEV)
        return Carried::failed;
    // The package is on another file system: a file that can be read is copied instead.
    UniqueFd file(::openat(package.folder, source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return Carried::failed;
    Result<AssetBytes, QString> bytes = AssetBytes::fromOpenFile(std::move(file), name);
    if (!bytes) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: %1.").arg(bytes.error())});
    }
    Status<DocumentError> copied = writeNewFile(destination, QStringLiteral("assets/") + name,
                                                [&bytes](int fd) { return bytes->writeTo(fd); });
    if (!copied)
        return Err(copied.error());
    return Carried::kept;
}

// Every file the manifest lists that is not among `assets` goes into the new package as it is,
// by a hard link from the first of `sources` that holds it (a copy where it is on another file
// system): a save never leaves out a file the user has, also one it could not read or did not
// know was back. One found in none is missing. One that is there but can't be kept, or can't
// even be looked at, fails the save, which names every such medium as the user knows it.
Status<DocumentError> carryOverListedFiles(const ProjectManifest &manifest, const AssetMap &assets,
                                           const QList<Source> &sources, const QString &assetsFolder)
{
    QSet<QString> done;
    QStringList notKept;
    int error = 0;
    for (const ProjectManifest::AssetEntry &entry : manifest.dependencies.assets) {
        const QString &name = entry.filename;
        if (assets.contains(name) || !files::isSingleFileName(name) || done.contains(name))
            continue;
        done.insert(name);
        for (const Source &package : sources) {
            const Result<Carried, DocumentError> carried = carryFrom(package, name, assetsFolder);
            if (!carried)
                return Err(carried.error());
            if (*carried == Carried::absent)
                continue;
            if (*carried == Carried::failed) {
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

DocumentError usersEntryNotKept(const QString &shown, int error)
{
    return writeFailed(QStringLiteral("\"%1\", which the user put in the package, can't be kept in the new package")
                           .arg(shown),
                       error);
}

// Puts the entry `name` of the folder `from` (any kind: a folder with all it holds, a file, a
// link, a FIFO) under the same name in the folder `to` of the new package, each file
// hard-linked, copied where a link can't be made; a link is kept as that link, never followed.
// `shown` names it in the package. Fails naming what can't be kept.
Status<DocumentError> keepEntry(int from, const QByteArray &name, int to, const QString &shown)
{
    const auto notKept = [&shown](int error) -> Status<DocumentError> { return Err(usersEntryNotKept(shown, error)); };
    struct stat info{};
    if (::fstatat(from, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return files::nothingThere(errno) ? Done{} : notKept(errno);
    if (S_ISDIR(info.st_mode)) {
        if (::mkdirat(to, name.constData(), 0700) != 0)
            return notKept(errno);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        const UniqueFd source(::openat(from, name.constData(), flags));
        const UniqueFd kept(source.valid() ? ::openat(to, name.constData(), flags) : -1);
        const std::optional<QList<QByteArray>> names = kept.valid() ? namesIn(source.get()) : std::nullopt;
        if (!names)
            return notKept(errno);
        for (const QByteArray &child : *names) {
            Status<DocumentError> keptChild =
                keepEntry(source.get(), child, kept.get(), shown + QLatin1Char('/') + QFile::decodeName(child));
            if (!keptChild)
                return keptChild;
        }
        if (::fchmod(kept.get(), info.st_mode & 07777) != 0)
            return notKept(errno);
        return Done{};
    }
    if (::linkat(from, name.constData(), to, name.constData(), 0) == 0)
        return Done{};
    const int error = errno;
    if (error != EXDEV && error != EPERM && error != EMLINK)
        return notKept(error);
    if (S_ISLNK(info.st_mode)) {
        const std::optional<QByteArray> text = linkText(from, name);
        if (!text)
            return notKept(errno);
        return ::symlinkat(text->constData(), to, name.constData()) == 0 ? Done{} : notKept(errno);
    }
    if (!S_ISREG(info.st_mode))
        return notKept(error);
    UniqueFd file(::openat(from, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid())
        return notKept(errno);
    Result<AssetBytes, QString> bytes = AssetBytes::fromOpenFile(std::move(file), shown);
    if (!bytes) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: %1.").arg(bytes.error())});
    }
    return writeNewFile(to, name, shown, [&bytes](int fd) { return bytes->writeTo(fd); });
}

// Keeps in the new package at `staging` the entries `usersOwn` of the package at `target`
// (usersEntries), where they were.
Status<DocumentError> carryOverForeignEntries(const QString &target, const QString &staging,
                                              const QList<QByteArray> &usersOwn)
{
    for (const QByteArray &relative : usersOwn) {
        const QString shown = QFile::decodeName(relative);
        const EntryAt from = entryAt(target, relative);
        const EntryAt to = from.folder.valid() ? entryAt(staging, relative) : EntryAt{};
        if (!to.folder.valid()) {
            if (!from.folder.valid() && files::nothingThere(errno))
                continue; // gone since it was listed
            return Err(usersEntryNotKept(shown, errno));
        }
        if (Status<DocumentError> kept = keepEntry(from.folder.get(), from.name, to.folder.get(), shown); !kept)
            return kept;
    }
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

// The permission bits a folder of the new package gets: those of the folder at `target` that it
// replaces, else those of a folder made just now by the usual rules (mkdtemp's staging folder is
// owner-only).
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

// Whether the folder at `folder` is a package: it holds a "project.json", and is named as a
// package or that file is a project's manifest (another program's folder may hold a file of
// that name, and the application's own data folder is named like a package).
bool isPackageFolder(const QString &folder)
{
    struct stat info{};
    if (::lstat(native(folder + QLatin1Char('/') + kManifestFileName).constData(), &info) != 0)
        return false;
    if (folder.endsWith(kExtension))
        return true;
    const Result<QByteArray, DocumentError> manifest = readManifest(folder);
    return manifest && ProjectManifest::decode(*manifest);
}

// The package whose folder holds `target`, directly or in a folder below it, as the path is
// written or as it really leads, links followed; none when no folder above it is a package.
std::optional<QString> enclosingPackage(const QString &target)
{
    const auto packageAbove = [](QString folder) -> std::optional<QString> {
        while (folder.lastIndexOf(QLatin1Char('/')) > 0) {
            folder.truncate(folder.lastIndexOf(QLatin1Char('/')));
            if (isPackageFolder(folder))
                return folder;
        }
        return std::nullopt;
    };
    // The folder the path reaches, named as it really is: the deepest one that exists, links
    // followed, and the rest of the path below it.
    QString existing = QFileInfo(target).absolutePath();
    QString rest = QLatin1Char('/') + QFileInfo(target).fileName();
    while (QFileInfo(existing).canonicalFilePath().isEmpty() && existing.lastIndexOf(QLatin1Char('/')) > 0) {
        rest.prepend(existing.mid(existing.lastIndexOf(QLatin1Char('/'))));
        existing.truncate(existing.lastIndexOf(QLatin1Char('/')));
    }
    const QString reached = QFileInfo(existing).canonicalFilePath();
    if (!reached.isEmpty() && reached + rest != target) {
        if (std::optional<QString> package = packageAbove(reached == QLatin1String("/") ? rest : reached + rest))
            return package;
    }
    return packageAbove(target);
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
    PackageFolder opened = openPackageFolder(path);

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
    read.folder = std::move(opened);
    read.manifestData = std::move(manifest).value();
    readAssets(path, read);
    return read;
}

PackageFolder openPackageFolder(const QString &path)
{
    UniqueFd folder(::open(native(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return nullptr;
    return std::make_shared<const UniqueFd>(std::move(folder));
}

bool holdsAnotherThan(const QString &path, const QList<PackageFolder> &own)
{
    struct stat there{};
    if (::lstat(native(path).constData(), &there) != 0)
        return !files::nothingThere(errno);
    return std::none_of(own.cbegin(), own.cend(), [&there](const PackageFolder &folder) {
        struct stat held{};
        return folder && folder->valid() && ::fstat(folder->get(), &held) == 0 && held.st_dev == there.st_dev
            && held.st_ino == there.st_ino;
    });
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
                                   const QList<PackageFolder> &sourcePackages, const QString &path,
                                   const QStringList &usersFiles)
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

    // The next save of a package replaces its folder with all it holds: a project saved in there
    // would go with it.
    if (const std::optional<QString> package = enclosingPackage(target)) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: \"%1\" would be inside the project "
                                                "package \"%2\", and the next save of that project would delete it. "
                                                "Choose a place outside any project package.")
                                     .arg(baseName, QFileInfo(*package).fileName())});
    }

    // What the user put in the package being replaced stays where it was: a "libraries" that is
    // not a folder takes the place of the empty one; an "assets" that is not a folder can't be
    // kept beside the project's own, nor can one that can't be listed, which may hold files of
    // the user's that nothing names (said once the listed files are kept, which are named first).
    QList<QByteArray> usersOwn;
    if (struct stat info{}; ::lstat(native(target).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        ProjectFiles saved;
        saved.addNamedBy(*manifest);
        for (auto it = assets.cbegin(); it != assets.cend(); ++it)
            saved.add(it.key());
        usersOwn = usersEntries(target, saved);
        for (const QString &name : usersFiles) {
            const QByteArray entry = native(kAssetsFolderName) + '/' + native(name);
            struct stat file{};
            if (!files::isSingleFileName(name) || saved.contains(native(name)) || usersOwn.contains(entry)
                || usersOwn.contains(native(kAssetsFolderName)))
                continue;
            // One that can't even be looked at may be there: kept, or the save fails naming it.
            if (::lstat(native(target + QLatin1Char('/') + kAssetsFolderName + QLatin1Char('/') + name).constData(),
                        &file)
                    == 0
                || !files::nothingThere(errno))
                usersOwn.append(entry);
        }
    }
    const bool usersAssets = usersOwn.removeAll(native(kAssetsFolderName)) > 0;
    struct stat assetsInfo{};
    const bool assetsUnlisted =
        usersAssets && ::lstat(native(target + QLatin1Char('/') + kAssetsFolderName).constData(), &assetsInfo) == 0
        && S_ISDIR(assetsInfo.st_mode);
    if (usersAssets && !assetsUnlisted) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: \"%1\" in the package is a link or "
                                                "a file, not a folder, and the new package can't keep it as it is and "
                                                "hold the project's media there.")
                                     .arg(kAssetsFolderName)});
    }
    const bool usersLibraries = usersOwn.contains(native(kLibrariesFolderName));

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
    if (!makeFolder(assetsFolder) || (!usersLibraries && !makeFolder(librariesFolder)))
        return Err(writeFailed(QStringLiteral("the package's folders could not be created"), errno));

    if (Status<DocumentError> kept = carryOverForeignEntries(target, staging.path(), usersOwn); !kept)
        return kept;
    const QHash<FileKey, QString> replacedFiles = filesOfReplacedPackage(target);
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        if (Status<DocumentError> placed = placeAsset(it.key(), it.value(), assetsFolder, replacedFiles); !placed)
            return placed;
    }
    QList<Source> sources;
    for (const PackageFolder &folder : sourcePackages) {
        if (folder && folder->valid())
            sources.append({folder->get(), QString()});
    }
    sources.append({AT_FDCWD, target + QLatin1Char('/')});
    if (Status<DocumentError> carried = carryOverListedFiles(*manifest, assets, sources, assetsFolder); !carried)
        return carried;
    if (assetsUnlisted) {
        return Err(DocumentError{DocumentError::Kind::writeFailed,
                                 QStringLiteral("The project could not be saved: \"%1\" in the package can't be "
                                                "listed, and the new package can't keep what the user may have put "
                                                "there beside the project's media.")
                                     .arg(kAssetsFolderName)});
    }
    // Set once the folders are filled: one of mode 0500 takes no files. A link at `target` is
    // replaced, not the package it leads to.
    const auto keepBits = [&target](const QString &folder, QLatin1StringView name) {
        struct stat info{};
        const bool replacesFolder = ::lstat(native(target).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        const QString replaced = replacesFolder ? target + QLatin1Char('/') + name : folder;
        return ::chmod(native(folder).constData(), packageMode(replaced, folder)) == 0;
    };
    if (!keepBits(assetsFolder, kAssetsFolderName)
        || (!usersLibraries && !keepBits(librariesFolder, kLibrariesFolderName)))
        return Err(writeFailed(QStringLiteral("the permissions of the package's folders could not be set"), errno));
    if (::chmod(native(staging.path()).constData(), packageMode(target, assetsFolder)) != 0)
        return Err(writeFailed(QStringLiteral("the new package's permissions could not be set"), errno));
    syncFolder(assetsFolder);
    if (!usersLibraries)
        syncFolder(librariesFolder);
    syncFolder(staging.path());

    if (Status<DocumentError> swapped = swapIntoPlace(staging.path(), target); !swapped)
        return swapped;
    syncFolder(parent);

    // The staging path now holds the previous package (or nothing): delete it, unless it may
    // hold the only copy of a file a package lists. The save has gone through either way; a
    // leftover is only reported.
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
