#pragma once

#include <QList>
#include <QString>

namespace kinora::platform {

// The ids of the running processes of this machine whose command name (/proc/<pid>/comm,
// the program's file name cut to 15 bytes) is `name`. Empty when /proc cannot be read.
QList<qint64> processIdsNamed(const QString &name);

} // namespace kinora::platform
