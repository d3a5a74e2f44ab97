#include "document/AssetBytes.h"

#include "platform/UniqueFd.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora {

struct AssetBytes::Mapping
{
    void *address = nullptr;
    size_t length = 0;
    FileIdentity file;

    Mapping(void *a, size_t l, FileIdentity f) : address(a), length(l), file(f) {}
    ~Mapping() { ::munmap(address, length); }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
};

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}


// Chunks in which a mapping is written out and then released; a multiple of any page size.
constexpr size_t kWriteChunk = size_t(8) << 20;

} // namespace

AssetBytes::AssetBytes(const QByteArray &bytes) : m_bytes(bytes) {}

Result<AssetBytes, QString> AssetBytes::fromFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader.
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0)
        return Err(QStringLiteral("cannot open \"%1\": %2").arg(path, errnoText(errno)));

    struct stat info{};
    if (::fstat(fd.get(), &info) != 0)
        return Err(QStringLiteral("cannot read \"%1\": %2").arg(path, errnoText(errno)));
    if (!S_ISREG(info.st_mode))
        return Err(QStringLiteral("\"%1\" is not a regular file").arg(path));
    if (info.st_size > qint64(std::numeric_limits<qsizetype>::max() / 2))
        return Err(QStringLiteral("\"%1\" is too large").arg(path));

    const qint64 size = info.st_size;
    if (size < kMapThreshold) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        qint64 done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(size - done));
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

    void *address = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (address == MAP_FAILED)
        return Err(QStringLiteral("cannot map \"%1\": %2").arg(path, errnoText(errno)));

    AssetBytes asset;
    asset.m_mapping = std::make_shared<const Mapping>(
        address, size_t(size), FileIdentity{quint64(info.st_dev), quint64(info.st_ino)});
    asset.m_bytes = QByteArray::fromRawData(static_cast<const char *>(address), qsizetype(size));
    return asset;
}

namespace {

// A buffer that owns the storage it reads: members go before the QBuffer base, which
// never reads its data while being destroyed.
class AssetDevice : public QBuffer
{
public:
    explicit AssetDevice(const AssetBytes &asset) : m_asset(asset)
    {
        setData(m_asset.bytes());
        open(QIODevice::ReadOnly);
    }

private:
    AssetBytes m_asset;
};

} // namespace

std::unique_ptr<QIODevice> AssetBytes::openDevice() const
{
    return std::make_unique<AssetDevice>(*this);
}

std::optional<AssetBytes::FileIdentity> AssetBytes::mappedFile() const
{
    if (!m_mapping)
        return std::nullopt;
    return m_mapping->file;
}

Status<QString> AssetBytes::writeTo(int fd) const
{
    const char *data = m_bytes.constData();
    const size_t total = size_t(m_bytes.size());
    size_t done = 0;
    while (done < total) {
        const size_t chunkEnd = std::min(total, done + kWriteChunk);
        while (done < chunkEnd) {
            const ssize_t wrote = ::write(fd, data + done, chunkEnd - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote < 0)
                return Err(errnoText(errno));
            done += size_t(wrote);
        }
        if (m_mapping && done % kWriteChunk == 0) {
            // The pages are clean copies of the file: dropping them only means that a later
            // read fetches them again from the page cache.
            ::madvise(const_cast<char *>(data) + done - kWriteChunk, kWriteChunk, MADV_DONTNEED);
        }
    }
    return Done{};
}

} // namespace kinora
