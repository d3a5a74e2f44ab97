/*
 * Subscribes to the login manager's sleep signal on construction and passes on only the half that
 * follows a resume.
 */
#include "platform/desktop/SystemWake.h"

#include <QDBusConnection>

namespace kinora::platform {

LogindWakeMonitor::LogindWakeMonitor(QObject *parent) : LogindWakeMonitor(QDBusConnection::systemBus(), parent) {}

LogindWakeMonitor::LogindWakeMonitor(const QDBusConnection &connection, QObject *parent) : WakeSource(parent)
{
    QDBusConnection bus = connection;
    if (!bus.isConnected())
        return;
    // The slot is found by its text signature, so renaming it or changing its bool parameter
    // breaks the subscription at run time, not at compile time.
    m_listening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                              SLOT(prepareForSleep(bool)));
}

void LogindWakeMonitor::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit didWake();
}

} // namespace kinora::platform
