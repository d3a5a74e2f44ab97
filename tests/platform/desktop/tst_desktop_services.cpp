// The desktop services on a private session bus of their own: the launcher-entry progress
// signal, the login manager's wake signal, and revealing a file through the file manager's
// service or, without it, by opening its folder.
#include "platform/desktop/DesktopProgress.h"
#include "platform/desktop/FileReveal.h"
#include "platform/desktop/SystemWake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::platform;

// Receives what the services send.
class Listener : public QObject
{
    Q_OBJECT
public:
    QList<std::pair<QString, QVariantMap>> updates;
    QStringList shown;
    QList<QUrl> opened;

public slots:
    void update(const QString &app, const QVariantMap &properties) { updates.append({app, properties}); }
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
    void openUrl(const QUrl &url) { opened << url; }
};

// Stands in for the file manager's service object.
class FileManagerObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManagerObject(Listener &listener) : m_listener(listener) {}
public slots:
    void ShowItems(const QStringList &uris, const QString &startup) { m_listener.ShowItems(uris, startup); }

private:
    Listener &m_listener;
};

class DesktopServicesTest : public QObject
{
    Q_OBJECT

    QProcess m_bus;

private slots:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 10000);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void launcherProgressSignals()
    {
        LauncherEntryProgress progress(QStringLiteral("plinkwave-kinora.desktop"));
        Listener listener;
        // The launcher listens on a connection of its own, as the dock does: signals that come
        // back to the connection that sent them are not delivered in the order they were sent.
        QDBusConnection launcher = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                                 QStringLiteral("launcher"));
        QVERIFY(launcher.isConnected());
        QVERIFY(launcher.connect(QString(), progress.objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
        // The bus learns of the match rule asynchronously: a round trip behind it makes sure
        // the first update is not sent before the bus would route it here.
        QVERIFY(launcher.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
        progress.setProgress(0.25);
        progress.setProgress(1.5); // clamped
        progress.reset();
        QTRY_COMPARE(listener.updates.size(), 3);
        for (const auto &[app, properties] : listener.updates)
            QCOMPARE(app, QStringLiteral("application://plinkwave-kinora.desktop"));
        QCOMPARE(listener.updates.at(0).second.value("progress").toDouble(), 0.25);
        QCOMPARE(listener.updates.at(0).second.value("progress-visible").toBool(), true);
        QCOMPARE(listener.updates.at(1).second.value("progress").toDouble(), 1.0);
        QCOMPARE(listener.updates.at(2).second.value("progress").toDouble(), 0.0);
        QCOMPARE(listener.updates.at(2).second.value("progress-visible").toBool(), false);
        QDBusConnection::disconnectFromBus(QStringLiteral("launcher"));
    }

    void wakeFollowsTheLoginManager()
    {
        // A login manager of our own on the private bus.
        QDBusConnection manager = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                                QStringLiteral("login-manager"));
        QVERIFY(manager.isConnected());
        QVERIFY(manager.registerService(QStringLiteral("org.freedesktop.login1")));
        LogindWakeMonitor monitor(QDBusConnection::sessionBus());
        QVERIFY(monitor.isListening());
        QSignalSpy woke(&monitor, &WakeSource::didWake);
        const auto send = [&manager](bool sleeping) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                                             QStringLiteral("PrepareForSleep"));
            signal << sleeping;
            QVERIFY(manager.send(signal));
        };
        send(true); // going to sleep: nothing yet
        send(false);
        QVERIFY(woke.wait(5000));
        QCOMPARE(woke.size(), 1);
        // The same signal from someone who is not the login manager is not a wake.
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        forged << false;
        QVERIFY(QDBusConnection::sessionBus().send(forged));
        send(false);
        QVERIFY(woke.wait(5000));
        QCOMPARE(woke.size(), 2); // the forged one counted for nothing
        QDBusConnection::disconnectFromBus(QStringLiteral("login-manager"));
    }

    void revealGoesToTheFileManager()
    {
        Listener listener;
        FileManagerObject object(listener);
        QDBusConnection service = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                                QStringLiteral("file-manager"));
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &object,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &listener, "openUrl");

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("export one.mov"));
        QVERIFY(revealInFileManager(file));
        QTRY_COMPARE(listener.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        QVERIFY(listener.opened.isEmpty());

        // Without the service the folder is opened instead.
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1")).value());
        QVERIFY(revealInFileManager(file));
        QCOMPARE(listener.opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
        QCOMPARE(listener.shown.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }
};

KINORA_TEST_MAIN(DesktopServicesTest)
#include "tst_desktop_services.moc"
