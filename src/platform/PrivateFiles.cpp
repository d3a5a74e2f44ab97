/*
 * Creates folders and temporary files meant for the current user alone. TemporaryFile::create gets
 * its folder from privateTempDir, which has ensurePrivateFolder make or check it on each call, and
 * opens a new file there. The handle owns a descriptor and a path; -1 and an empty path mean there
 * is nothing left to close or remove.
 */
#include "platform/PrivateFiles.h"

#include "platform/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora::files {
namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

Status<QString> ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no failure yet; the checks below decide whether it is acceptable. Only
    // the last part of the path is created.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Err(QStringLiteral("Couldn't create the folder %1: %2").arg(path, errnoText(errno)));
    struct stat st{};
    // lstat does not follow links, so a link to a folder fails S_ISDIR.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Err(QStringLiteral("The folder %1 is not a private folder of this user.").arg(path));
    // Narrows an existing 0755 folder, and gives a new one back any owner bits the umask took
    // away.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return Err(QStringLiteral("Couldn't make the folder %1 private: %2").arg(path, errnoText(errno)));
    return Done{};
}

Result<QString> privateTempDir()
{
    // Qt checks the runtime folder's owner and mode, and makes a private one when the session
    // has none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return Err(QStringLiteral("There is no private runtime folder for this user."));
    const QString folder = QDir(runtime).filePath(QString(kBundleIdentifier));
    auto made = ensurePrivateFolder(folder);
    if (!made)
        return Err(made.error());
    return folder;
}

Result<TemporaryFile> TemporaryFile::create(const QString &prefix, const QString &extension)
{
    auto folder = privateTempDir();
    if (!folder)
        return Err(folder.error());
    QString name = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    if (name.contains(QLatin1Char('/')))
        return Err(QStringLiteral("A temporary file name must not contain \"/\"."));
    const QString path = QDir(*folder).filePath(name);
    // O_EXCL makes the call fail if the name is already taken, and O_CLOEXEC keeps the descriptor
    // out of programs started with exec.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Err(QStringLiteral("Couldn't create %1: %2").arg(path, errnoText(errno)));
    return TemporaryFile(path, fd);
}

TemporaryFile::TemporaryFile(TemporaryFile &&other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_fd(std::exchange(other.m_fd, -1))
{
}

TemporaryFile &TemporaryFile::operator=(TemporaryFile &&other) noexcept
{
    if (this != &other) {
        discard();
        m_path = std::exchange(other.m_path, QString());
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

Status<QString> TemporaryFile::close()
{
    if (m_fd < 0)
        return Done{};
    // Cleared first, so a failed close is not tried again on a number that may already belong to
    // another file.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        return Err(errnoText(errno));
    return Done{};
}

QString TemporaryFile::release()
{
    (void)close();
    // With the path empty, discard has nothing to unlink. The close error is dropped above, so a
    // caller who needs it calls close first.
    return std::exchange(m_path, QString());
}

void TemporaryFile::discard()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(m_path, QString())).constData());
}

} // namespace kinora::files
