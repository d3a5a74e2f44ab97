#include "document/PackageLeftovers.h"

#include "document/FileNames.h"
#include "document/ProjectManifest.h"
#include "document/ProjectPackage.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    if (files::nothingThere(errno))
        return false;
    return std::nullopt;
}

// The name of a folder in which a save builds a package (see stagingPrefix), whatever
// characters the package's name holds: a newline too.
const QRegularExpression &stagingName()
{
    static const QRegularExpression name(
        QStringLiteral("^\\..+\\.saving-[A-Za-z0-9]{%1}\\z").arg(kStagingSuffixLength),
        QRegularExpression::DotMatchesEverythingOption);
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

// A save's folder holds the manifest and the two folders of the package, or a part of them.
bool holdsOnlyPackageParts(const QString &path)
{
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.cbegin(), entries.cend(), [](const QString &entry) {
        return entry == kManifestFileName || entry == kAssetsFolderName || entry == kLibrariesFolderName;
    });
}

} // namespace

bool ListedFilesBeside::mayHoldOnlyCopy(const QString &leftover)
{
    const QString folder = leftover + QLatin1Char('/') + kAssetsFolderName;
    struct stat info{};
    readPackages();
    if (holdsUnheldEntryOfTheUser(leftover))
        return true;
    if (::lstat(native(folder).constData(), &info) != 0 && files::nothingThere(errno))
        return false; // it holds no files
    if (!m_unknown && m_listed.isEmpty())
        return false;
    QStringList names;
    if (const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(native(folder).constData()), &::closedir);
        listing) {
        while (const dirent *entry = ::readdir(listing.get()))
            names.append(QFile::decodeName(entry->d_name));
    } else if (m_unknown) {
        return true;
    } else {
        names = m_listed.values(); // entered by name, as a folder of mode 0300 is
    }
    for (const QString &name : std::as_const(names)) {
        if (!m_unknown && !m_listed.contains(name))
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

QStringList usersEntries(const QString &package)
{
    const auto entriesOf = [](const QString &folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    QStringList entries;
    for (const QString &name : entriesOf(package)) {
        if (name == kManifestFileName)
            continue;
        if (name != kAssetsFolderName && name != kLibrariesFolderName) {
            entries.append(name);
            continue;
        }
        for (const QString &inside : entriesOf(package + QLatin1Char('/') + name)) {
            const QString relative = name + QLatin1Char('/') + inside;
            // The files of "assets" are the project's: the rule for listed files judges them.
            if (name == kAssetsFolderName && holdsRegularFile(package + QLatin1Char('/') + relative) != false)
                continue;
            entries.append(relative);
        }
    }
    return entries;
}

bool ListedFilesBeside::holdsUnheldEntryOfTheUser(const QString &leftover) const
{
    const QStringList entries = usersEntries(leftover);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &relative) { return !heldEntryOfTheUser(leftover, relative); });
}

bool ListedFilesBeside::heldEntryOfTheUser(const QString &leftover, const QString &relative) const
{
    const QString path = leftover + QLatin1Char('/') + relative;
    struct stat entry{};
    if (::lstat(native(path).constData(), &entry) != 0)
        return files::nothingThere(errno);
    if (S_ISDIR(entry.st_mode)) {
        const std::unique_ptr<DIR, int (*)(DIR *)> listing(::opendir(native(path).constData()), &::closedir);
        if (!listing)
            return false;
        while (const dirent *child = ::readdir(listing.get())) {
            const QString name = QFile::decodeName(child->d_name);
            if (name != QLatin1String(".") && name != QLatin1String("..")
                && !heldEntryOfTheUser(leftover, relative + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }
    return std::any_of(m_packages.cbegin(), m_packages.cend(), [&](const QString &package) {
        const QString there = package + QLatin1Char('/') + relative;
        struct stat held{};
        if (::lstat(native(there).constData(), &held) != 0)
            return false;
        if (held.st_dev == entry.st_dev && held.st_ino == entry.st_ino)
            return true;
        if (S_ISREG(held.st_mode) && S_ISREG(entry.st_mode))
            return held.st_size == entry.st_size && sameBytes(there, path);
        return S_ISLNK(held.st_mode) && S_ISLNK(entry.st_mode)
            && QFile::symLinkTarget(there) == QFile::symLinkTarget(path);
    });
}

void ListedFilesBeside::readPackages()
{
    if (std::exchange(m_read, true))
        return;
    const QStringList names = QDir(m_parent).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (!stagingName().match(name).hasMatch())
            readPackage(m_parent + QLatin1Char('/') + name);
    }
}

void ListedFilesBeside::readPackage(const QString &packagePath)
{
    // No package there; nor in a folder that can't be looked into and is not named as a
    // package (the disk's lost+found, another user's folder): it lists nothing.
    const std::optional<bool> manifestThere = holdsRegularFile(packagePath + QLatin1Char('/') + kManifestFileName);
    if (manifestThere == false || (!manifestThere && !packagePath.endsWith(kExtension)))
        return;
    m_packages.append(packagePath);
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
        m_listed.insert(entry.filename);
        if (holdsRegularFile(assets + entry.filename).value_or(false))
            m_held.insert(entry.filename, assets + entry.filename);
    }
}

bool ListedFilesBeside::heldByAPackage(const QString &name, const QString &path) const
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

StagingFolder::~StagingFolder()
{
    if (!m_path.isEmpty())
        removeEntry(m_path);
}

bool StagingFolder::create(const QString &parent, const QString &baseName)
{
    const QString pattern =
        parent + QLatin1Char('/') + stagingPrefix(baseName) + QString(kStagingSuffixLength, QLatin1Char('X'));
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

void StagingFolder::removeStale(const QString &parent, const QString &baseName)
{
    const QString prefix = baseName.isEmpty() ? QString() : stagingPrefix(baseName);
    const QStringList names = QDir(parent).entryList({QStringLiteral(".*.saving-*")},
                                                     QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    ListedFilesBeside listed(parent);
    qsizetype kept = 0;
    for (const QString &name : names) {
        const bool ours =
            !prefix.isEmpty() && name.size() == prefix.size() + kStagingSuffixLength && name.startsWith(prefix);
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

bool StagingFolder::removeEntry(const QString &path)
{
    struct stat info{};
    if (::lstat(native(path).constData(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(native(path).constData()) == 0;
    // A folder of the user's that they can't list or empty (the "assets" of mode 0300 of a
    // package a save replaced) is theirs to delete all the same.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(native(path).constData(), (info.st_mode & 07777) | S_IRWXU);
    bool removed = true;
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        removed = removeEntry(path + QLatin1Char('/') + entry) && removed;
    return removed && ::rmdir(native(path).constData()) == 0;
}

} // namespace kinora::package
