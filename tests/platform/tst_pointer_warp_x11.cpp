// The edge warp on a real X server (1920 x 1080): the application's screens, QCursor, and the
// read-back that tells a move the server made from one it ignored.
#include "platform/ui/PointerWarp.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::ui;

// These tests move the real pointer, so each one depends on the screen that initTestCase checks
// first.
class PointerWarpX11Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected positions below hold only for this platform and screen size. When a check
        // in initTestCase fails, Qt Test runs none of the test functions, so a wrong setup shows
        // up here once.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    }

    void warpsThePointer_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("after");
        QTest::newRow("right edge") << QPoint(1917, 400) << QPoint(5, 400);
        QTest::newRow("left edge") << QPoint(2, 300) << QPoint(1915, 300);
        QTest::newRow("middle") << QPoint(960, 540) << QPoint(960, 540);
    }

    void warpsThePointer()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, after);

        QCursor::setPos(start);
        // The server handles the move in its own time, so this polls until the pointer has
        // arrived. Warping earlier could start from the old position.
        QTRY_COMPARE(QCursor::pos(), start);
        SystemPointerScreens screens;
        QCOMPARE(screens.screenGeometryAt(start), std::optional(QRect(0, 0, 1920, 1080)));
        QCOMPARE(warpPointerAtScreenEdge(screens), after.x() - start.x());
        // A plain compare without polling: the pointer must already be at its new place when the
        // warp returns.
        QCOMPARE(QCursor::pos(), after);
    }

    void pointOffEveryScreen()
    {
        SystemPointerScreens screens;
        // x = 2500 lies right of the single 1920 wide screen, and the answer is an empty optional
        // rather than the nearest screen.
        QCOMPARE(screens.screenGeometryAt(QPoint(2500, 10)), std::nullopt);
    }
};

KINORA_TEST_MAIN(PointerWarpX11Test)
#include "tst_pointer_warp_x11.moc"
