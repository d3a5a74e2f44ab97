#pragma once

#include <QList>
#include <QString>

namespace kinora::platform {

// The ids of the running processes of this machine whose command name (/proc/<pid>/comm,
// the program's file name cut to 15 bytes) is `name`. Empty when /proc cannot be read.
QList<qint64> processIdsNamed(const QString &name);

// Whether process `pid` of this machine is still running: false once it is gone, and also
// once it has ended but its parent has not yet reaped it (a zombie, which still has its id).
// True when /proc cannot be read, since nothing then says it has ended.
bool processIsRunning(qint64 pid);

} // namespace kinora::platform
