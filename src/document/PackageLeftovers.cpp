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
#include <climits>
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

// Whether the files open at `first` and `second` hold the same bytes; false when either can't
// be read.
bool sameBytes(const UniqueFd &first, const UniqueFd &second)
{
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

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

bool sameBytes(const QString &a, const QString &b)
{
    return sameBytes(UniqueFd(::open(native(a).constData(), kReadFlags)), UniqueFd(::open(native(b).constData(), kReadFlags)));
}

// Whether `name` in `folder` is a folder, not a link to one.
bool isFolderAt(int folder, const QByteArray &name)
{
    struct stat info{};
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Opens the folder `name` in `folder` for listing, never through a link.
UniqueFd openFolderAt(int folder, const QByteArray &name)
{
    return UniqueFd(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Deletes `name` in `folder`: a file, a link (never what it points to) or a folder with
// everything in it.
bool removeEntryAt(int folder, const QByteArray &name)
{
    struct stat info{};
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(folder, name.constData(), 0) == 0;
    // A folder of the user's that they can't list or empty (one of mode 0500 that a save kept as
    // they had it) is theirs to delete all the same.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(folder, name.constData(), (info.st_mode & 07777) | S_IRWXU, 0);
    bool removed = true;
    const UniqueFd inside = openFolderAt(folder, name);
    const std::optional<QList<QByteArray>> names = inside.valid() ? namesIn(inside.get()) : std::nullopt;
    for (const QByteArray &child : names.value_or(QList<QByteArray>()))
        removed = removeEntryAt(inside.get(), child) && removed;
    return removed && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0;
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

EntryAt entryAt(const QString &root, const QByteArray &relative)
{
    const QList<QByteArray> parts = relative.split('/');
    UniqueFd folder(::open(native(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype part = 0; folder.valid() && part + 1 < parts.size(); ++part)
        folder = UniqueFd(::openat(folder.get(), parts.at(part).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return {};
    return {std::move(folder), parts.last()};
}

std::optional<QList<QByteArray>> namesIn(int folder)
{
    // A listing of its own: fdopendir takes the descriptor it is given.
    UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own.valid())
        return std::nullopt;
    const std::unique_ptr<DIR, int (*)(DIR *)> listing(::fdopendir(own.get()), &::closedir);
    if (!listing)
        return std::nullopt;
    own.release();
    ::rewinddir(listing.get()); // the copy shares its place in the folder with `folder`
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(listing.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    return names;
}

std::optional<QByteArray> linkText(int folder, const QByteArray &name)
{
    QByteArray text(PATH_MAX, Qt::Uninitialized);
    const ssize_t got = ::readlinkat(folder, name.constData(), text.data(), size_t(text.size()));
    if (got < 0 || got >= text.size())
        return std::nullopt;
    text.truncate(got);
    return text;
}

void ProjectFiles::addNamedBy(const ProjectManifest &manifest)
{
    for (const ProjectManifest::AssetEntry &entry : manifest.dependencies.assets)
        add(entry.filename);
    m_cursorStems.unite(ProjectManifest::cursorTrackStems(manifest.scenes, manifest.dependencies.assets));
}

void ProjectFiles::add(const QString &fileName)
{
    m_files.insert(native(fileName));
}

bool ProjectFiles::contains(const QByteArray &name) const
{
    if (m_files.contains(name))
        return true;
    const QString decoded = QFile::decodeName(name);
    if (native(decoded) != name)
        return false; // no manifest can name it
    const std::optional<QString> stem = ProjectManifest::cursorFileStem(decoded);
    return stem && m_cursorStems.contains(*stem);
}

bool ListedFilesBeside::mayHoldOnlyCopy(const QString &leftover)
{
    const QString folder = leftover + QLatin1Char('/') + kAssetsFolderName;
    struct stat info{};
    readPackages();
    if (holdsUnheldEntryOfTheUser(leftover))
        return true;
    if (::lstat(native(folder).constData(), &info) != 0 ? files::nothingThere(errno) : !S_ISDIR(info.st_mode))
        return false; // it holds no files of a project: an "assets" that is no folder is the user's, judged above
    if (!m_unknown && m_listed.isEmpty())
        return false;
    QStringList names;
    if (const UniqueFd listing(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const std::optional<QList<QByteArray>> listed = listing.valid() ? namesIn(listing.get()) : std::nullopt) {
        for (const QByteArray &name : *listed) {
            // A name that is not UTF-8 is no listed file's: the user's, judged above.
            if (const QString decoded = QFile::decodeName(name); native(decoded) == name)
                names.append(decoded);
        }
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

QList<QByteArray> usersEntries(const QString &package, const ProjectFiles &alsoTheProjects)
{
    QList<QByteArray> entries;
    const UniqueFd top(::open(native(package).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const std::optional<QList<QByteArray>> names = top.valid() ? namesIn(top.get()) : std::nullopt;
    if (!names)
        return entries;
    ProjectFiles projects = alsoTheProjects;
    if (const Result<QByteArray, DocumentError> data = readManifest(package); data) {
        if (const Result<ProjectManifest, QString> manifest = ProjectManifest::decode(*data); manifest)
            projects.addNamedBy(*manifest);
    }
    for (const QByteArray &name : *names) {
        const QLatin1StringView named(name);
        if (named == kManifestFileName)
            continue;
        if ((named != kAssetsFolderName && named != kLibrariesFolderName) || !isFolderAt(top.get(), name)) {
            entries.append(name);
            continue;
        }
        const UniqueFd inside = openFolderAt(top.get(), name);
        const std::optional<QList<QByteArray>> within = inside.valid() ? namesIn(inside.get()) : std::nullopt;
        if (!within) {
            // One that can't be listed may hold anything of the user's: it is theirs, whole.
            if (!files::nothingThere(errno))
                entries.append(name);
            continue;
        }
        for (const QByteArray &child : *within) {
            // A file of "assets" that the project names is the project's, and so is what can't
            // be looked at under such a name: the rule for listed files judges them.
            struct stat info{};
            if (named == kAssetsFolderName && projects.contains(child)
                && (::fstatat(inside.get(), child.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                        ? S_ISREG(info.st_mode)
                        : !files::nothingThere(errno)))
                continue;
            entries.append(name + '/' + child);
        }
    }
    return entries;
}

bool ListedFilesBeside::holdsUnheldEntryOfTheUser(const QString &leftover) const
{
    const QList<QByteArray> entries = usersEntries(leftover);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QByteArray &relative) { return !heldEntryOfTheUser(leftover, relative); });
}

bool ListedFilesBeside::heldEntryOfTheUser(const QString &leftover, const QByteArray &relative) const
{
    const EntryAt here = entryAt(leftover, relative);
    struct stat entry{};
    if (!here.folder.valid() || ::fstatat(here.folder.get(), here.name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return files::nothingThere(errno);
    if (S_ISDIR(entry.st_mode)) {
        const UniqueFd folder = openFolderAt(here.folder.get(), here.name);
        const std::optional<QList<QByteArray>> names = folder.valid() ? namesIn(folder.get()) : std::nullopt;
        return names && std::all_of(names->cbegin(), names->cend(), [&](const QByteArray &name) {
                   return heldEntryOfTheUser(leftover, relative + '/' + name);
               });
    }
    return std::any_of(m_packages.cbegin(), m_packages.cend(), [&](const QString &package) {
        const EntryAt there = entryAt(package, relative);
        struct stat held{};
        if (!there.folder.valid()
            || ::fstatat(there.folder.get(), there.name.constData(), &held, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (held.st_dev == entry.st_dev && held.st_ino == entry.st_ino)
            return true;
        if (S_ISREG(held.st_mode) && S_ISREG(entry.st_mode))
            return held.st_size == entry.st_size
                && sameBytes(UniqueFd(::openat(there.folder.get(), there.name.constData(), kReadFlags)),
                             UniqueFd(::openat(here.folder.get(), here.name.constData(), kReadFlags)));
        if (!S_ISLNK(held.st_mode) || !S_ISLNK(entry.st_mode))
            return false;
        const std::optional<QByteArray> target = linkText(here.folder.get(), here.name);
        return target && linkText(there.folder.get(), there.name) == target;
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
    const QString folder = packagePath + QLatin1Char('/') + kAssetsFolderName;
    const QString assets = folder + QLatin1Char('/');
    // An "assets" that is a link holds none of the package's files: nothing is looked for behind it.
    struct stat info{};
    const bool holdsFiles = ::lstat(native(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
    for (const ProjectManifest::AssetEntry &entry : manifest->dependencies.assets) {
        if (!files::isSingleFileName(entry.filename))
            continue;
        m_listed.insert(entry.filename);
        if (holdsFiles && holdsRegularFile(assets + entry.filename).value_or(false))
            m_held.insert(entry.filename, assets + entry.filename);
    }
}

bool ListedFilesBeside::heldByAPackage(const QString &name, const QString &path) const
{
    struct stat file{};
    if (::lstat(native(path).constData(), &file) != 0)
        return false;
    // Where a package lists it, and also where one keeps it as the user's under the same name (a
    // file a recovery did not take, which a package beside may list).
    QStringList holding = m_held.values(name);
    for (const QString &package : m_packages) {
        // Never behind an "assets" that is a link.
        struct stat assets{};
        const QString folder = package + QLatin1Char('/') + kAssetsFolderName;
        if (::lstat(native(folder).constData(), &assets) == 0 && S_ISDIR(assets.st_mode))
            holding.append(folder + QLatin1Char('/') + name);
    }
    for (const QString &candidate : std::as_const(holding)) {
        struct stat held{};
        if (::lstat(native(candidate).constData(), &held) != 0 || !S_ISREG(held.st_mode))
            continue;
        if ((held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            || (held.st_size == file.st_size && sameBytes(candidate, path)))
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
    return removeEntryAt(AT_FDCWD, native(path));
}

} // namespace kinora::package
