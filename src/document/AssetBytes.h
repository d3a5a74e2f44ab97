#pragma once

#include "platform/Result.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

class QIODevice;

#include <memory>
#include <optional>

namespace kinora {

// The bytes of one asset file: held in memory (an imported file, a small file of a package)
// or read when needed from the open file in the package, so that opening a project with a
// long recording costs neither the time nor the memory of reading it.
//
// A handle owns what it reads, and so does everything that comes out of it: readAll() gives
// an array that owns its bytes, openDevice() a device that holds its own copy of the handle,
// and writeTo() is done when it returns. Nothing taken from a handle depends on the handle,
// the document or the package still being there, so it may be kept, and read on any thread,
// for as long as the reader likes. Copies of a handle are cheap and share the storage.
//
// A file is read through a descriptor kept open from fromFile() on: it stays readable when the
// file is renamed or deleted (the package writer never changes a file in place). A file that
// something else shortens on disk gives a read error, never a crash.
class AssetBytes
{
public:
    // Files at least this large are read from the file when needed; smaller ones are read
    // into memory by fromFile().
    static constexpr qint64 kFileThreshold = qint64(1) << 20;

    // The device and inode of the file a handle reads, by which the writer recognises it on disk.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
    };

    AssetBytes() = default;
    // Bytes held in memory. An array that does not own its data (QByteArray::fromRawData) is
    // copied, so the handle never depends on memory it does not own.
    AssetBytes(const QByteArray &bytes); // NOLINT: a byte array is an asset's bytes

    // The regular file at `path` (a link is refused): read from the file from kFileThreshold
    // bytes on, read into memory below it. The error names the file and the reason.
    static Result<AssetBytes, QString> fromFile(const QString &path);
    // The same for a file already open for reading, which the handle takes over; `path` names
    // it in messages.
    static Result<AssetBytes, QString> fromOpenFile(UniqueFd file, const QString &path);

    // The size when the handle was made.
    qint64 size() const;
    bool isEmpty() const { return size() == 0; }

    // Every byte, in an array that owns them: shared with the handle when it holds them in
    // memory, read from the file otherwise (one allocation of the whole size). Fails, naming
    // the file, when the file no longer holds size() bytes or cannot be read.
    Result<QByteArray, QString> readAll() const;

    // A read-only, random-access device over the bytes that keeps its own copy of the handle:
    // for readers that may outlive this handle and the document, on any thread (a web request
    // streaming a recording). A read of bytes that the file no longer holds fails: read()
    // returns -1 and errorString() says why.
    std::unique_ptr<QIODevice> openDevice() const;

    // Whether the bytes are read from a file rather than held in memory.
    bool isFileBacked() const { return m_file != nullptr; }
    // The file a file-backed handle reads; nothing for bytes held in memory.
    std::optional<FileIdentity> backingFile() const;

    // Writes the bytes to an open file descriptor, handling short writes; a file is copied
    // inside the kernel, without passing through this process's memory. When the file has
    // been shortened on disk since the handle was made, what it still holds is written and a
    // warning logged: the copy then matches the file. The error is strerror's text.
    Status<QString> writeTo(int fd) const;

    // Whether both handles read the very same storage (not merely equal bytes).
    bool sharesStorageWith(const AssetBytes &other) const
    {
        return m_file == other.m_file && m_bytes.constData() == other.m_bytes.constData()
            && m_bytes.size() == other.m_bytes.size();
    }

private:
    struct OpenFile;
    friend class AssetDevice;

    // Reads up to `length` bytes at `offset` of a file-backed handle into `into`; the count
    // read (short only at the file's current end), or -1 with errno set.
    qint64 readFileAt(qint64 offset, char *into, qint64 length) const;

    std::shared_ptr<const OpenFile> m_file;
    QByteArray m_bytes; // the held bytes; empty for a file-backed handle
};

} // namespace kinora
