#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

class QIODevice;

#include <memory>
#include <optional>

namespace kinora {

// The bytes of one asset file: either an ordinary byte array (an imported file) or a
// read-only mapping of the file in the package, so that opening a project with a long
// recording costs address space rather than memory.
//
// A handle is cheap to copy and shares its storage. bytes() of a mapped file is a view into
// the mapping: it stays valid as long as this handle or a copy of it lives, so keep the handle
// (not only the QByteArray) for as long as the bytes are read. A mapping stays valid when its
// file is renamed or deleted; the package writer never changes a file in place.
class AssetBytes
{
public:
    // Files at least this large are mapped when read from a package; smaller ones are copied.
    static constexpr qint64 kMapThreshold = qint64(1) << 20;

    // The device and inode of a mapped file, by which the writer recognises it on disk.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    };

    AssetBytes() = default;
    AssetBytes(const QByteArray &bytes); // NOLINT: a byte array is an asset's bytes

    // The regular file at `path` (a link is refused): mapped from kMapThreshold bytes on,
    // read into memory below it. The error names the file and the reason.
    static Result<AssetBytes, QString> fromFile(const QString &path);

    QByteArray bytes() const { return m_bytes; }
    const char *constData() const { return m_bytes.constData(); }
    qint64 size() const { return m_bytes.size(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    // A read-only device over the bytes that keeps its own handle: for readers that may
    // outlive this handle and the document (a web request still streaming a recording).
    std::unique_ptr<QIODevice> openDevice() const;

    bool isMapped() const { return m_mapping != nullptr; }
    // The file a mapping reads; nothing for bytes held in memory.
    std::optional<FileIdentity> mappedFile() const;

    // Writes every byte to an open file descriptor, handling short writes. For a mapping the
    // pages already written are dropped from this process's memory as it goes, so copying a
    // large file does not make the process hold the whole file. The error is strerror's text.
    Status<QString> writeTo(int fd) const;

    // Whether both handles read the very same storage (not merely equal bytes).
    bool sharesStorageWith(const AssetBytes &other) const
    {
        return m_mapping == other.m_mapping && m_bytes.constData() == other.m_bytes.constData()
            && m_bytes.size() == other.m_bytes.size();
    }

    // Content equality.
    friend bool operator==(const AssetBytes &a, const AssetBytes &b) { return a.m_bytes == b.m_bytes; }

private:
    struct Mapping;

    std::shared_ptr<const Mapping> m_mapping;
    QByteArray m_bytes; // held bytes, or a raw view of m_mapping
};

} // namespace kinora
