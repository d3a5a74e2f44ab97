// A scrub on a real X server with two monitors side by side, driven with XTEST: the pointer
// really moves, the field warps it at the right edge of the left monitor, and the value follows
// the distance travelled without a jump while the pointer never enters the right monitor.
#include "platform/x11/X11TestKit.h"

#include "widgets/inputs/ScrubField.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

#include <cstdio>

using namespace kinora;
using namespace kinora::widgets;
using namespace kinora::testkit;

namespace {

const QRect kScrubLeftMonitor(0, 0, 960, 1080);
const QRect kScrubRightMonitor(960, 0, 960, 1080);

} // namespace

class ScrubFieldX11Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto conn = x11::Connection::open();
        if (!conn)
            QFAIL(qPrintable(conn.error()));
        m_conn = *conn;
        const QList<QScreen *> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0)->geometry(), kScrubLeftMonitor);
        QCOMPARE(screens.at(1)->geometry(), kScrubRightMonitor);
    }

    void scrubWrapsOnItsMonitor()
    {
        QWidget window;
        window.setGeometry(600, 400, 240, 60);
        auto *field = new ScrubField(ScrubFieldLabel::text(QStringLiteral("W")), &window);
        field->setGeometry(10, 10, 200, 24);
        field->setValue(100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy editing(field, &ScrubField::editingChanged);

        QWidget *handle = field->findChild<QWidget *>(QStringLiteral("scrubHandle"));
        const QPoint press = handle->mapToGlobal(handle->rect().center());
        fakeMotion(*m_conn, press);
        settle(*m_conn);
        QTRY_COMPARE(QCursor::pos(), press);
        fakeButton(*m_conn, 1, true);
        settle(*m_conn);

        // Steps of 3 pixels to the right, each awaited: the first one starts the scrub and
        // counts nothing; every later one adds 3.
        const int steps = 250;
        double expected = 100;
        int warps = 0;
        for (int step = 0; step < steps; ++step) {
            const QPoint from = QCursor::pos();
            fakeMotion(*m_conn, from + QPoint(3, 0));
            settle(*m_conn);
            if (step == 0) {
                QTRY_VERIFY(field->isScrubbing());
            } else {
                expected += 3;
                QTRY_COMPARE(field->value(), expected);
            }
            const QPoint now = QCursor::pos();
            if (now.x() < from.x())
                ++warps;
            QVERIFY2(kScrubLeftMonitor.contains(now), qPrintable(QStringLiteral("pointer at %1,%2").arg(now.x()).arg(now.y())));
            QCOMPARE(now.y(), press.y());
        }
        fakeButton(*m_conn, 1, false);
        settle(*m_conn);
        QTRY_VERIFY(!field->isScrubbing());
        QCOMPARE(editing.size(), 2);
        QCOMPARE(field->value(), 100.0 + 3 * (steps - 1));
        QVERIFY(warps >= 1);
    }

private:
    std::shared_ptr<x11::Connection> m_conn;
};

namespace {

int runScrubFieldX11(int argc, char **argv)
{
    // The monitors are laid out before the application reads the screens.
    {
        auto conn = kinora::x11::Connection::open();
        if (!conn) {
            std::fprintf(stderr, "no X display: %s\n", qPrintable(conn.error()));
            return 1;
        }
        if (!setMonitors(**conn, {{QStringLiteral("LEFT"), kScrubLeftMonitor}, {QStringLiteral("RIGHT"), kScrubRightMonitor}})) {
            std::fprintf(stderr, "the X server refused the two monitors\n");
            return 1;
        }
    }
    QApplication app(argc, argv);
    ScrubFieldX11Test test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

} // namespace

KINORA_TEST_ENTRY(runScrubFieldX11)

#include "tst_scrub_field_x11.moc"
