// Page loads wait while the X server has a pointer button down: a press made through XTEST
// holds a load back, its release lets the load start; the button state comes from the
// server's pointer query, modifiers aside.
#include "FakeEnginePorts.h"
#include "preview/MouseIdleWait.h"
#include "preview/PreviewEngine.h"

#include "platform/x11/X11PointerButtons.h"
#include "platform/x11/X11TestKit.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;

// Tests the button check at three levels: the mask test on plain numbers, the probe that asks the
// X server, and the wait installed on a PreviewEngine with that probe as its check. Presses go out
// over the test's own connection, while the probe is built without it, so its answer has to come
// from the server's state. The connection is opened once, in initTestCase.
class MouseIdleX11Test : public QObject
{
    Q_OBJECT

    std::shared_ptr<x11::Connection> m_conn;

private slots:
    void initTestCase()
    {
        auto conn = x11::Connection::open();
        // A failure in initTestCase makes Qt Test skip the test functions, so they dereference
        // m_conn without a check.
        QVERIFY2(conn.ok(), "needs an X display");
        m_conn = *conn;
    }

    void buttonMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<bool>("held");
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("shift and control") << int(XCB_KEY_BUT_MASK_SHIFT | XCB_KEY_BUT_MASK_CONTROL) << false;
        // The low eight bits are the modifiers, Shift to Mod5. The button bits start above them at
        // 0x100, so a full 0xff still means no button.
        QTest::newRow("every modifier") << 0xff << false;
        QTest::newRow("left") << int(XCB_KEY_BUT_MASK_BUTTON_1) << true;
        QTest::newRow("right with shift") << int(XCB_KEY_BUT_MASK_BUTTON_3 | XCB_KEY_BUT_MASK_SHIFT) << true;
        QTest::newRow("fifth") << int(XCB_KEY_BUT_MASK_BUTTON_5) << true;
    }

    void buttonMask()
    {
        QFETCH(int, mask);
        QFETCH(bool, held);
        QCOMPARE(x11::holdsPointerButton(uint16_t(mask)), held);
    }

    void theServerTellsWhenAButtonIsHeld_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("left") << 1;
        QTest::newRow("right") << 3;
    }

    void theServerTellsWhenAButtonIsHeld()
    {
        QFETCH(int, button);
        x11::PointerButtonProbe probe;
        QVERIFY(!probe.buttonHeld());
        kinora::testkit::fakeButton(*m_conn, button, true);
        QVERIFY(probe.buttonHeld());
        // The server's button state outlasts the data row, and the next one starts by expecting no
        // button.
        kinora::testkit::fakeButton(*m_conn, button, false);
        QVERIFY(!probe.buttonHeld());
    }

    void anUnreachableServerHoldsNothing()
    {
        x11::PointerButtonProbe probe(QByteArrayLiteral(":4093"));
        // Without a server the answer is "not held", so a wait built on this probe lets loads go
        // on.
        QVERIFY(!probe.buttonHeld());
    }

    void aHeldButtonHoldsTheLoadBack()
    {
        auto port = std::make_unique<FakeWebViewPort>();
        // The engine takes over the port; this pointer is kept to read the recorded loads and is
        // valid while the engine lives.
        FakeWebViewPort *view = port.get();
        preview::PreviewEngine engine(std::move(port), std::make_unique<FakeClock>());
        x11::PointerButtonProbe probe;
        int looks = 0;
        preview::installMouseIdleWait(engine, [&probe, &looks] {
            ++looks;
            return probe.buttonHeld();
        });

        kinora::testkit::fakeButton(*m_conn, 1, true);
        bool finished = false;
        engine.loadPage(QStringLiteral("<html></html>"), [&finished](const preview::LoadResult &) { finished = true; });
        // The wait keeps looking while the button is down, and nothing loads meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(looks >= 5, 20000);
        QVERIFY(view->loads.empty());
        // A load that is held back does not count as loading yet.
        QVERIFY(!engine.isLoading());

        kinora::testkit::fakeButton(*m_conn, 1, false);
        QTRY_VERIFY_WITH_TIMEOUT(!view->loads.empty(), 20000);
        QVERIFY(engine.isLoading());
        QVERIFY(!finished);
    }
};

KINORA_TEST_MAIN(MouseIdleX11Test)
#include "tst_mouse_idle_x11.moc"
