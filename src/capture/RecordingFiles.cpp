/*
 * Reserves the path a take is written to. createRecordingFile gets the folder from
 * recordingsFolder and a name from recordingFileName, then makes an empty file there, so the
 * returned path already exists on disk and belongs to the caller. An error at any step comes back
 * as text in the Result.
 */
#include "capture/RecordingFiles.h"

#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinora::capture {

kinora::Result<QString> recordingsFolder()
{
    const QString base = kinora::paths::appCacheDir();
    if (base.isEmpty() || !QDir().mkpath(base))
        return Err(QStringLiteral("Couldn't create the application's cache folder."));
    const QString folder = QDir(base).filePath(QStringLiteral("Recordings"));
    auto made = kinora::files::ensurePrivateFolder(folder);
    if (!made)
        return Err(made.error());
    return folder;
}

QString recordingFileName(const QDateTime &when)
{
    return QStringLiteral("Screen Recording ")
        + when.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + QStringLiteral(".mov");
}

kinora::Result<QString> createRecordingFile(const QDateTime &when)
{
    auto folder = recordingsFolder();
    if (!folder)
        return Err(folder.error());
    const QString name = recordingFileName(when);
    // Drops the four characters of ".mov", so that a number can go before the extension: "... at
    // 10.15.30.mov" becomes "... at 10.15.30 2.mov".
    const QString stem = name.chopped(4);
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = QDir(*folder).filePath(
            n == 1 ? name : QStringLiteral("%1 %2.mov").arg(stem).arg(n));
        // O_EXCL tests for the name and creates the file in one step, so two callers can't be
        // given the same path.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return Err(QStringLiteral("Couldn't create the recording file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    return Err(QStringLiteral("Couldn't find a free name for the recording file."));
}

} // namespace kinora::capture
