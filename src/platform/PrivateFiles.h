#pragma once

#include "platform/Result.h"

#include <QString>

// Files that must not be readable by, or guessable for, other users of the machine.
namespace kinora::files {

// Makes `path` a folder of this user only: created with mode 0700 when missing, refused when
// it is a link, not a folder or belongs to someone else, and narrowed to 0700 otherwise.
Status<QString> ensurePrivateFolder(const QString &path);

// The application's folder for short-lived files: "com.plinkwave.kinora" in the user's runtime
// folder (which the desktop keeps private), made private itself.
Result<QString> privateTempDir();

// A file in the private temporary folder, created exclusively (never an existing file or a
// link) and readable only by the user. The file is removed when the handle goes away unless
// it was released to a new owner.
class TemporaryFile
{
public:
    // "<prefix><new UUID>" followed by "." and `extension` when that is not empty.
    static Result<TemporaryFile> create(const QString &prefix, const QString &extension);

    TemporaryFile(TemporaryFile &&other) noexcept;
    TemporaryFile &operator=(TemporaryFile &&other) noexcept;
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile();

    const QString &path() const { return m_path; }
    // The open descriptor for writing; -1 once closed.
    int fd() const { return m_fd; }
    // Closes the descriptor; the error is strerror's text.
    Status<QString> close();
    // Hands the file to the caller: it is no longer removed here. Returns its path.
    QString release();

private:
    TemporaryFile(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    void discard();

    QString m_path;
    int m_fd = -1;
};

} // namespace kinora::files
