/*
 * Asks the file manager over D-Bus to show the file, and otherwise opens its folder through the
 * desktop's URL handler. Relative paths are resolved against the current directory on both routes.
 */
#include "platform/desktop/FileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace kinora::platform {

QUrl containingFolderUrl(const QString &filePath)
{
    return QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
}

bool revealInFileManager(const QString &filePath)
{
    if (filePath.isEmpty())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name must have an owner at this moment; otherwise the folder is opened instead.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString()} << QString();
        // Not waited for: the file manager may take its time to come up.
        if (bus.send(call))
            return true;
    }
    return QDesktopServices::openUrl(containingFolderUrl(filePath));
}

} // namespace kinora::platform
