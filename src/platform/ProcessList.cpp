/*
 * Answers questions about processes by reading the kernel's text files under /proc.
 */
#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kinora::platform {

QList<qint64> processIdsNamed(const QString &name)
{
    QList<qint64> ids;
    // Cut after the conversion to UTF-8, as the limit is in bytes: "kinora-media-helper" is looked
    // for as "kinora-media-he".
    const QByteArray wanted = name.toUtf8().left(15);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // The process may have ended since the listing.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        if (comm.readAll().trimmed() == wanted)
            ids << pid;
    }
    return ids;
}

bool processIsRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // If this process's own entry exists, /proc works, and the one that failed to open counts as
    // gone.
    if (!stat.open(QIODevice::ReadOnly))
        return !QFileInfo::exists(QStringLiteral("/proc/self/stat"));
    // "pid (comm) state ...": the command name may itself hold ") ", so the state follows the last one.
    const QByteArray line = stat.readAll();
    // In "42 (a) b) S 1" this finds the bracket after b, and S stands two bytes further on.
    const qsizetype close = line.lastIndexOf(") ");
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace kinora::platform
