// Whether this session can be recorded, and the alert that explains when it cannot.
#include "app/ScreenRecordingPermission.h"
#include "platform/x11/ScreenCaptureAccess.h"

#include <QPushButton>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::app;
using namespace kinora::x11;

class ScreenPermissionTest : public QObject
{
    Q_OBJECT

private slots:
    // The session is judged in steps: Wayland first, then whether there is a display to connect
    // to, then whether its pixels can be read. The enums travel as ints, which spares declaring
    // them as meta-types.
    void access_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<int>("probe"); // what the X server answers
        QTest::addColumn<int>("expected");
        const int readable = int(ScreenProbe::readable);
        // The probe column says readable in all three Wayland rows, yet the answer is
        // waylandSession: a working X server under Wayland does not make the session recordable.
        QTest::newRow("wayland without X") << "" << "wayland-0" << "wayland" << readable << int(CaptureAccess::waylandSession);
        QTest::newRow("wayland with its X compatibility server")
            << ":0" << "wayland-0" << "wayland" << readable << int(CaptureAccess::waylandSession);
        // With no Wayland display set, the session type alone decides, and its capital letter
        // shows that case is ignored.
        QTest::newRow("wayland named only by the session type")
            << ":1" << "" << "Wayland" << readable << int(CaptureAccess::waylandSession);
        QTest::newRow("no display") << "" << "" << "tty" << readable << int(CaptureAccess::noDisplay);
        // A display that is named but can't be reached gives the same answer as none at all; only
        // a refused read, in the next row, gets an answer of its own.
        QTest::newRow("unreachable display") << ":9" << "" << "x11" << int(ScreenProbe::cannotConnect)
                                             << int(CaptureAccess::noDisplay);
        QTest::newRow("pixels refused") << ":0" << "" << "x11" << int(ScreenProbe::cannotRead)
                                        << int(CaptureAccess::captureRefused);
        QTest::newRow("x11") << ":0" << "" << "x11" << readable << int(CaptureAccess::granted);
        // A missing session type does not count against the session: a readable display is enough.
        QTest::newRow("x11 without a session type") << ":0" << "" << "" << readable << int(CaptureAccess::granted);
    }
    void access()
    {
        QFETCH(QString, display);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, sessionType);
        QFETCH(int, probe);
        QStringList probed;
        const CaptureServices environment{display, waylandDisplay, sessionType};
        // Stands in for the X server. It notes the name it was asked for and gives the row's
        // answer, so the test can tell whether a probe took place at all.
        const CaptureAccess access = checkCaptureAccess(environment, [&](const QString &name) {
            probed << name;
            return ScreenProbe(probe);
        });
        QFETCH(int, expected);
        QCOMPARE(int(access), expected);
        // The X server is asked only when the session could be recorded at all.
        QCOMPARE(probed.isEmpty(), access == CaptureAccess::waylandSession || display.isEmpty());
    }

    // Uses the real probe, with a display number high enough that no server is expected there. The
    // last call passes no probe of its own and so goes through the default one.
    void realProbeOfADisplayThatIsNotThere()
    {
        QCOMPARE(probeScreen(QString()), ScreenProbe::cannotConnect);
        QCOMPARE(probeScreen(QStringLiteral(":931")), ScreenProbe::cannotConnect);
        QCOMPARE(checkCaptureAccess({QStringLiteral(":931"), QString(), QStringLiteral("x11")}), CaptureAccess::noDisplay);
    }

    void settingsProgram()
    {
        // systemsettings comes first in this list, but the lookup only tests membership. The
        // unknown desktop below still gets gnome-control-center, so the order of preference is the
        // function's own.
        const QStringList installed{QStringLiteral("systemsettings"), QStringLiteral("gnome-control-center")};
        const auto find = [&installed](const QString &name) {
            return installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        QCOMPARE(desktopSettingsProgram(QStringLiteral("KDE"), find), QStringLiteral("/usr/bin/systemsettings"));
        // The desktop name can be a colon-separated list; one matching entry, here GNOME, is
        // enough.
        QCOMPARE(desktopSettingsProgram(QStringLiteral("ubuntu:GNOME"), find),
                 QStringLiteral("/usr/bin/gnome-control-center"));
        // An unknown desktop takes the first settings program installed.
        QCOMPARE(desktopSettingsProgram(QStringLiteral("Sway"), find), QStringLiteral("/usr/bin/gnome-control-center"));
        // Even for a known desktop the result is empty when the lookup finds no program.
        QCOMPARE(desktopSettingsProgram(QStringLiteral("GNOME"), [](const QString &) { return QString(); }), std::nullopt);
    }

    void alertTexts()
    {
        const PermissionAlertText wayland = permissionAlertText(CaptureAccess::waylandSession);
        QCOMPARE(wayland.message, QStringLiteral("Screen Recording Permission Needed"));
        QVERIFY(wayland.informative.startsWith(
            QLatin1String("Plinkwave records your screen to place the video on a 3D device in your project.\n\n")));
        QVERIFY(wayland.informative.contains(QLatin1String("Wayland")));
        // The three reasons for refusal share the advice to use X11 and the closing request to
        // relaunch, whatever the text between them says.
        for (CaptureAccess reason : {CaptureAccess::waylandSession, CaptureAccess::noDisplay, CaptureAccess::captureRefused}) {
            const QString text = permissionAlertText(reason).informative;
            QVERIFY(text.contains(QLatin1String("X11")));
            QVERIFY(text.endsWith(QLatin1String("then relaunch Plinkwave.")));
        }
    }

    // The alert acts through the two functions in PermissionServices. Here they only record calls,
    // so no settings program starts and the test is not relaunched. Both alerts share the records,
    // so the counts carry over from the first block to the second.
    void buttonsCarryOutTheirChoice()
    {
        QStringList opened;
        int relaunched = 0;
        PermissionServices actions;
        actions.openSettings = [&opened](const QString &program) { opened << program; };
        actions.relaunch = [&relaunched] { ++relaunched; };

        {
            ScreenRecordingPermissionAlert alert(CaptureAccess::noDisplay, QStringLiteral("/usr/bin/gnome-control-center"),
                                                 actions);
            QVERIFY(alert.openSettingsButton());
            QCOMPARE(alert.openSettingsButton()->text(), QStringLiteral("Open System Settings"));
            QCOMPARE(alert.defaultButton(), alert.openSettingsButton());
            QCOMPARE(alert.relaunchButton()->text(), QStringLiteral("Relaunch Plinkwave"));
            QCOMPARE(alert.cancelButton()->text(), QStringLiteral("Cancel"));
            // click() runs the connected handlers before it returns, and the alert does not have
            // to be shown for that.
            alert.openSettingsButton()->click();
            QCOMPARE(opened, QStringList{QStringLiteral("/usr/bin/gnome-control-center")});
            QCOMPARE(relaunched, 0);
        }
        {
            // No settings application: no button for it.
            ScreenRecordingPermissionAlert alert(CaptureAccess::waylandSession, std::nullopt, actions);
            // Without the settings button the default moves to Relaunch, so the alert still has
            // one.
            QVERIFY(!alert.openSettingsButton());
            QCOMPARE(alert.defaultButton(), alert.relaunchButton());
            alert.cancelButton()->click();
            QCOMPARE(relaunched, 0);
            alert.relaunchButton()->click();
            QCOMPARE(relaunched, 1);
            // The single entry is the one from the first alert: neither Cancel nor Relaunch opened
            // the settings.
            QCOMPARE(opened.size(), 1);
        }
    }
};

KINORA_TEST_MAIN(ScreenPermissionTest)
#include "tst_screen_permission.moc"
