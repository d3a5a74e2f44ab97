#include "platform/ProcessList.h"

#include <QDir>
#include <QFile>

namespace kinora::platform {

QList<qint64> processIdsNamed(const QString &name)
{
    QList<qint64> ids;
    const QByteArray wanted = name.toUtf8().left(15);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        if (comm.readAll().trimmed() == wanted)
            ids << pid;
    }
    return ids;
}

} // namespace kinora::platform
