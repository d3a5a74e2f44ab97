#include "platform/update/UpdateReminder.h"

namespace kinora::update {

UpdateReminder::UpdateReminder(QObject *parent) : QObject(parent) {}

UpdateReminder &UpdateReminder::shared()
{
    static UpdateReminder *reminder = new UpdateReminder;
    return *reminder;
}

void UpdateReminder::setPendingVersion(const QString &version)
{
    // Only a null string means "none waits"; absent and present always differ.
    if (version.isNull() == m_pendingVersion.isNull() && version == m_pendingVersion)
        return;
    m_pendingVersion = version;
    emit pendingVersionChanged(m_pendingVersion);
}

void UpdateReminder::clear()
{
    setPendingVersion(QString());
}

} // namespace kinora::update
