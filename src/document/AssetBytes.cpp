#include "document/AssetBytes.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora {

Q_LOGGING_CATEGORY(lcAssets, "kinora.assets")

struct AssetBytes::OpenFile
{
    UniqueFd fd;
    qint64 size = 0;
    FileIdentity identity;
    QString name; // the file's name when it was opened, for messages

    OpenFile(int descriptor, QString fileName) : fd(descriptor), name(std::move(fileName)) {}
};

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The size of the buffer through which a file is copied when the kernel cannot copy it itself.
constexpr qint64 kCopyChunk = qint64(1) << 20;

// Says how large the file is now, asked of the file itself: where a read stopped is not its size
// (a read may start beyond the new end).
QString shrankText(const QString &name, int fd, qint64 expected)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return QStringLiteral("\"%1\" was changed on disk: it no longer holds the %2 bytes it held when it was opened")
            .arg(name)
            .arg(expected);
    return QStringLiteral("\"%1\" was changed on disk: it holds %2 bytes, not the %3 it held when it was opened")
        .arg(name)
        .arg(qint64(info.st_size))
        .arg(expected);
}

// Every large asset keeps its file open; a project with many of them must not run out of
// descriptors at the default soft limit, so the process takes what its hard limit allows.
void allowManyOpenFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    });
}

bool isPlainArray(const QByteArray &bytes)
{
    // Arrays made by fromRawData have no header of their own: they merely point at the data.
    QByteArray handle = bytes; // data_ptr() is not const; the copy shares the same data
    return handle.isEmpty() || handle.data_ptr().d_ptr() != nullptr;
}

Status<QString> writeBuffer(int fd, const char *data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t wrote = ::write(fd, data + done, size_t(length - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return Err(errnoText(errno));
        done += wrote;
    }
    return Done{};
}

} // namespace

AssetBytes::AssetBytes(const QByteArray &bytes)
    : m_bytes(isPlainArray(bytes) ? bytes : QByteArray(bytes.constData(), bytes.size()))
{
}

Result<AssetBytes, QString> AssetBytes::fromFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader.
    const auto openIt = [&native] { return ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); };
    int descriptor = openIt();
    if (descriptor < 0 && errno == EMFILE) {
        allowManyOpenFiles();
        descriptor = openIt();
    }
    if (descriptor < 0)
        return Err(QStringLiteral("cannot open \"%1\": %2").arg(path, errnoText(errno)));
    return fromOpenFile(UniqueFd(descriptor), path);
}

Result<AssetBytes, QString> AssetBytes::fromOpenFile(UniqueFd opened, const QString &path)
{
    const int descriptor = opened.get();
    auto file = std::make_shared<OpenFile>(opened.release(), QFileInfo(path).fileName());

    struct stat info{};
    if (::fstat(descriptor, &info) != 0)
        return Err(QStringLiteral("cannot read \"%1\": %2").arg(path, errnoText(errno)));
    if (!S_ISREG(info.st_mode))
        return Err(QStringLiteral("\"%1\" is not a regular file").arg(path));
    if (info.st_size > qint64(std::numeric_limits<qsizetype>::max() / 2))
        return Err(QStringLiteral("\"%1\" is too large").arg(path));
    file->size = qint64(info.st_size);
    file->identity = FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};

    if (file->size >= kFileThreshold) {
        allowManyOpenFiles();
        AssetBytes asset;
        asset.m_file = std::move(file);
        return asset;
    }

    // Small: read it now, and let the file go.
    QByteArray bytes(qsizetype(file->size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Err(QStringLiteral("cannot read \"%1\": %2").arg(path, errnoText(errno)));
        if (got == 0)
            break; // the file shrank while it was read
        done += got;
    }
    bytes.truncate(qsizetype(done));
    return AssetBytes(bytes);
}

qint64 AssetBytes::size() const
{
    return m_file ? m_file->size : qint64(m_bytes.size());
}

std::optional<AssetBytes::FileIdentity> AssetBytes::backingFile() const
{
    if (!m_file)
        return std::nullopt;
    return m_file->identity;
}

qint64 AssetBytes::readFileAt(qint64 offset, char *into, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(m_file->fd.get(), into + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

Result<QByteArray, QString> AssetBytes::readAll() const
{
    if (!m_file)
        return m_bytes;
    QByteArray bytes(qsizetype(m_file->size), Qt::Uninitialized);
    const qint64 got = readFileAt(0, bytes.data(), m_file->size);
    if (got < 0)
        return Err(QStringLiteral("cannot read \"%1\": %2").arg(m_file->name, errnoText(errno)));
    if (got < m_file->size)
        return Err(shrankText(m_file->name, m_file->fd.get(), m_file->size));
    return bytes;
}

// The device of openDevice(): reads the held bytes or the file at the device's position. It
// holds a copy of the handle, so it stays readable whatever happens to the document.
class AssetDevice : public QIODevice
{
public:
    explicit AssetDevice(const AssetBytes &asset) : m_asset(asset)
    {
        // Unbuffered: reads go straight to the storage, with no second copy in between.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_asset.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 offset = pos();
        const qint64 length = std::clamp<qint64>(m_asset.size() - offset, 0, maxSize);
        if (length == 0)
            return 0;
        if (!m_asset.m_file) {
            std::memcpy(data, m_asset.m_bytes.constData() + offset, size_t(length));
            return length;
        }
        const qint64 got = m_asset.readFileAt(offset, data, length);
        if (got < 0) {
            setErrorString(QStringLiteral("cannot read \"%1\": %2").arg(m_asset.m_file->name, errnoText(errno)));
            return -1;
        }
        if (got < length) {
            // The file ends before the size it had when opened: no bytes are made up.
            setErrorString(shrankText(m_asset.m_file->name, m_asset.m_file->fd.get(), m_asset.size()));
            return got > 0 ? got : -1;
        }
        return got;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AssetBytes m_asset;
};

std::unique_ptr<QIODevice> AssetBytes::openDevice() const
{
    return std::make_unique<AssetDevice>(*this);
}

Status<QString> AssetBytes::writeTo(int fd) const
{
    if (!m_file)
        return writeBuffer(fd, m_bytes.constData(), m_bytes.size());

    const qint64 total = m_file->size;
    loff_t offset = 0;
    bool kernelCopy = true;
    QByteArray buffer;
    while (offset < total) {
        if (kernelCopy) {
            // Reads at its own offset: the shared descriptor's position is never used.
            const ssize_t copied =
                ::copy_file_range(m_file->fd.get(), &offset, fd, nullptr, size_t(total - offset), 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                break; // the file ends early
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return Err(errnoText(errno));
            kernelCopy = false; // not between these two files: copy through a buffer
            buffer.resize(qsizetype(kCopyChunk));
        }
        const qint64 got = readFileAt(offset, buffer.data(), std::min(kCopyChunk, total - offset));
        if (got < 0)
            return Err(errnoText(errno));
        if (got == 0)
            break;
        if (Status<QString> wrote = writeBuffer(fd, buffer.constData(), got); !wrote)
            return wrote;
        offset += got;
    }
    if (offset < total)
        qCWarning(lcAssets).noquote() << shrankText(m_file->name, m_file->fd.get(), total) + QStringLiteral("; copied as it is");
    return Done{};
}

} // namespace kinora
