// The web engine's start switches: the GPU blocklist is ignored (the preview needs WebGL 2,
// which the engine refuses on software GL), the sandbox is off for root (the engine will not
// start otherwise), and whatever the user set is kept.
#include "preview/EngineSwitches.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora::preview;

// Runs engineSwitches over a table of engine starts and compares both the complete flag string and
// the root notice. Qt Test calls switches() once for each row of switches_data(), so a new rule is
// covered by adding a row. The rows agree on one order: our switches come first and the user's
// follow, with ours left out where the user already gives the same one.
class EngineSwitchesTest : public QObject
{
    Q_OBJECT
private slots:
    void switches_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<bool>("disableSandboxSet");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QByteArray>("flags");
        // True just where the function itself adds --no-sandbox for root. A user who already
        // turned the sandbox off expects false here.
        QTest::addColumn<bool>("told");

        QTest::newRow("user, nothing set") << QByteArray() << false << false
                                           << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling") << false;
        QTest::newRow("root, nothing set") << QByteArray() << false << true
                                           << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --no-sandbox") << true;
        QTest::newRow("root keeps the user's flags after ours")
            << QByteArray("--use-gl=swiftshader --lang=de") << false << true
            << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --no-sandbox --use-gl=swiftshader --lang=de") << true;
        QTest::newRow("root who turned the sandbox off by switch")
            << QByteArray("--no-sandbox") << false << true << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --no-sandbox")
            << false;
        // The variable alone is enough, so root gets no --no-sandbox on top of it.
        QTest::newRow("root who turned the sandbox off by variable")
            << QByteArray() << true << true << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling") << false;
        // Our copy is the one dropped, not the user's, so the switch stays in the user's part and
        // the timer switch moves to the front.
        QTest::newRow("blocklist already ignored")
            << QByteArray("--ignore-gpu-blocklist") << false << false << QByteArray("--disable-background-timer-throttling --ignore-gpu-blocklist") << false;
        QTest::newRow("older spelling of the blocklist switch")
            << QByteArray("--ignore-gpu-blacklist") << false << false << QByteArray("--disable-background-timer-throttling --ignore-gpu-blacklist")
            << false;
        QTest::newRow("the wrapper's flags as root")
            << QByteArray("--no-sandbox --ignore-gpu-blocklist") << false << true
            << QByteArray("--disable-background-timer-throttling --no-sandbox --ignore-gpu-blocklist") << false;
        // Switches are matched by the name before the equals sign; comparing whole words would add
        // a second --no-sandbox.
        QTest::newRow("a switch with a value is still that switch")
            << QByteArray("--no-sandbox=1") << false << true << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --no-sandbox=1")
            << false;
        // A bare prefix match would take this for --no-sandbox and leave root without the real
        // switch.
        QTest::newRow("a longer switch is another switch")
            << QByteArray("--no-sandbox-and-more") << false << true
            << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --no-sandbox --no-sandbox-and-more") << true;
        QTest::newRow("stray spaces are tidied")
            << QByteArray("  --lang=de \t ") << false << false << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling --lang=de") << false;
        QTest::newRow("timer throttling already off")
            << QByteArray("--disable-background-timer-throttling") << false << false << QByteArray("--ignore-gpu-blocklist --disable-background-timer-throttling") << false;
    }
    void switches()
    {
        QFETCH(QByteArray, user);
        QFETCH(bool, disableSandboxSet);
        QFETCH(bool, root);
        QFETCH(QByteArray, flags);
        QFETCH(bool, told);
        // The two bools are filled by position, so swapping them would still compile; keep the
        // order user, disableSandboxSet, root.
        const EngineSwitches switches = engineSwitches(EngineStart{user, disableSandboxSet, root});
        QCOMPARE(switches.flags, flags);
        QCOMPARE(switches.sandboxOffForRoot, told);
    }
};

KINORA_TEST_APPLESS_MAIN(EngineSwitchesTest)
#include "tst_engine_switches.moc"
