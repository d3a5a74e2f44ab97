/*
 * Publishes progress as a broadcast D-Bus signal, so no reply is awaited and no receiver has to
 * exist. Both public operations go through send(), which puts the value and its visibility in the
 * same message.
 */
#include "platform/desktop/DesktopProgress.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace kinora::platform {

LauncherEntryProgress::LauncherEntryProgress(QString desktopFileId) : m_desktopFileId(std::move(desktopFileId)) {}

QString LauncherEntryProgress::objectPath() const
{
    // Any valid path will do; one derived from the id keeps two applications apart.
    const QByteArray hash = QCryptographicHash::hash(m_desktopFileId.toUtf8(), QCryptographicHash::Md5).toHex();
    // The hexadecimal digest uses only characters allowed in a D-Bus object path, unlike the dots
    // and hyphens a desktop file id may contain.
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

void LauncherEntryProgress::reset()
{
    send(0, false);
}

void LauncherEntryProgress::setProgress(double fraction)
{
    // NaN would pass through std::clamp unchanged, so non-finite input becomes 0; 1.7 becomes 1.
    const double value = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    send(value, true);
}

void LauncherEntryProgress::send(double progress, bool visible)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), progress},
                                 {QStringLiteral("progress-visible"), visible}};
    signal << appUri() << properties;
    bus.send(signal);
}

} // namespace kinora::platform
