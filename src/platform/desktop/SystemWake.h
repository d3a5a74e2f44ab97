#pragma once

#include <QDBusConnection>
#include <QObject>

namespace kinora::platform {

// Tells when the computer has woken from sleep. Main thread.
class WakeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void didWake();
};

// The login manager's "PrepareForSleep" signal (org.freedesktop.login1) on the system
// bus: its `false` form, sent after resuming, becomes didWake(). Silent when there is no
// system bus or no login manager.
class LogindWakeMonitor final : public WakeSource
{
    Q_OBJECT
public:
    explicit LogindWakeMonitor(QObject *parent = nullptr);
    // Listens on another bus (tests use a private one).
    LogindWakeMonitor(const QDBusConnection &bus, QObject *parent = nullptr);
    bool isListening() const { return m_listening; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};

} // namespace kinora::platform
