// The edge warp of drags: which positions warp and where to, with screens side by side, off
// every screen, and on a display that refuses to move the pointer.
#include "FakePointerScreens.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora::ui;
using namespace kinora::testing;

namespace {

// A 1920 x 1080 screen with a 1280 x 1024 one to its right.
QList<QRect> twoScreensSideBySide()
{
    // The edges the rows below use are left + width, one past the last column: the first screen
    // has minX 0 and maxX 1920, the second minX 1920 and maxX 3200. The second ends at y = 1024,
    // which leaves a strip below it that belongs to no screen.
    return {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
}

} // namespace

// Each test hands the warp a fake set of screens with a pointer position, then checks the returned
// jump, the pointer afterwards and the list of moves asked for.
class PointerWarpTest : public QObject
{
    Q_OBJECT

private slots:
    void warpsAtTheEdges_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("after");

        QTest::newRow("maxX - 3 goes to minX + 5") << QPoint(1917, 300) << QPoint(5, 300);
        QTest::newRow("maxX - 4 goes to minX + 5") << QPoint(1916, 300) << QPoint(5, 300);
        // The landing columns, 5 and 1915, are themselves positions that stay. Otherwise a warped
        // pointer would be sent straight back on the next call.
        QTest::newRow("maxX - 5 stays") << QPoint(1915, 300) << QPoint(1915, 300);
        QTest::newRow("last column of the first screen") << QPoint(1919, 0) << QPoint(5, 0);
        QTest::newRow("minX + 4 goes to maxX - 5") << QPoint(4, 700) << QPoint(1915, 700);
        QTest::newRow("minX goes to maxX - 5") << QPoint(0, 700) << QPoint(1915, 700);
        QTest::newRow("minX + 5 stays") << QPoint(5, 700) << QPoint(5, 700);
        QTest::newRow("middle stays") << QPoint(960, 540) << QPoint(960, 540);
        // The warp works within the screen under the pointer: 1922 is 2 from that screen's left
        // edge and lands on 3200 - 5 = 3195, not on the neighbouring screen.
        QTest::newRow("second screen, its left edge") << QPoint(1922, 10) << QPoint(3195, 10);
        QTest::newRow("second screen, its right edge") << QPoint(3199, 1023) << QPoint(1925, 1023);
        QTest::newRow("below the shorter screen: on none") << QPoint(3197, 1050) << QPoint(3197, 1050);
    }

    void warpsAtTheEdges()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, after);

        FakePointerScreens screens(twoScreensSideBySide(), pointer);
        const int moved = warpPointerAtScreenEdge(screens);
        QCOMPARE(screens.pointer, after);
        // The result is the signed horizontal jump, so 1917 to 5 gives -1912 and a pointer that
        // stays gives 0.
        QCOMPARE(moved, after.x() - pointer.x());
        // A pointer that stays must cause no move request at all, not even one to its own
        // position.
        QCOMPARE(screens.moves.size(), after == pointer ? 0 : 1);
    }

    void screenWithOffsetOrigin()
    {
        // A screen left of the primary one has negative coordinates.
        FakePointerScreens screens({QRect(0, 0, 800, 600), QRect(-1024, 0, 1024, 768)}, QPoint(-1022, 50));
        // The second screen spans x from -1024 up to 0, so -1022 is 2 from its left edge and lands
        // on 0 - 5 = -5. The jump is -5 + 1022 = 1017.
        QCOMPARE(warpPointerAtScreenEdge(screens), 1017);
        QCOMPARE(screens.pointer, QPoint(-5, 50));
    }

    void refusedMoveReportsNoJump()
    {
        FakePointerScreens screens(twoScreensSideBySide(), QPoint(1918, 200));
        screens.ignoresMoves = true;
        QCOMPARE(warpPointerAtScreenEdge(screens), 0);
        // The move was asked for, yet the result is 0: the jump has to come from where the pointer
        // really is afterwards, not from the target.
        QCOMPARE(screens.moves, QList<QPoint>{QPoint(5, 200)});
        QCOMPARE(screens.pointer, QPoint(1918, 200));
    }

    void noScreensDoesNothing()
    {
        FakePointerScreens screens({}, QPoint(0, 0));
        QCOMPARE(warpPointerAtScreenEdge(screens), 0);
        QVERIFY(screens.moves.isEmpty());
    }
};

KINORA_TEST_GUILESS_MAIN(PointerWarpTest)
#include "tst_pointer_warp.moc"
