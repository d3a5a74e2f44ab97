// The preview's recognition of a media drag: the 2-pixel threshold, a claimed drag that
// reports every move and its release, a declined one that stays the page's until the next
// press, and a press the page takes itself.
#include "preview/LayoutDragGesture.h"

#include <QTest>
#include "support/TestMain.h"

using kinora::preview::LayoutDragGesture;

// Drives LayoutDragGesture with presses, moves and releases and compares a log of what it calls
// back. makeGesture wires the handlers to the fixture: calls takes a line for each begin, update
// and end, accept is the answer begin gives, and springBacks counts the hook set to run before a
// begin. The three fields are shared by the tests, so init resets them before each test and data
// row.
class LayoutDragGestureTest : public QObject
{
    Q_OBJECT

    QStringList calls;
    bool accept = true;
    int springBacks = 0;

    // The handlers capture the fixture, not the local gesture, so returning it by value leaves
    // them valid. accept is read when begin is called, so a test can change it after making the
    // gesture.
    LayoutDragGesture makeGesture()
    {
        LayoutDragGesture gesture;
        gesture.setHandlers({[this](QPointF p) {
                                 calls << QStringLiteral("begin %1,%2").arg(p.x()).arg(p.y());
                                 return accept;
                             },
                             [this](QPointF p) { calls << QStringLiteral("update %1,%2").arg(p.x()).arg(p.y()); },
                             [this] { calls << QStringLiteral("end"); }});
        gesture.setBeforeBegin([this] { ++springBacks; });
        return gesture;
    }

private slots:
    void init()
    {
        calls.clear();
        accept = true;
        springBacks = 0;
    }

    void threshold_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("starts");
        QTest::newRow("2 px right") << QPointF(102, 100) << false;
        // The threshold applies to each axis by itself: this point is about 2.8 px away in a
        // straight line, yet neither axis exceeds 2.
        QTest::newRow("2 px on both axes") << QPointF(98, 102) << false;
        QTest::newRow("2.5 px down") << QPointF(100, 102.5) << true;
        QTest::newRow("3 px left") << QPointF(97, 100) << true;
    }
    void threshold()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, starts);
        LayoutDragGesture gesture = makeGesture();
        gesture.press({100, 100});
        gesture.move(to);
        gesture.release();
        // The move that crosses the threshold yields two calls, begin with the place of the press
        // and update with the pointer's place: for 3 px left, begin 100,100 and update 97,100.
        const QStringList expected = starts ? QStringList{"begin 100,100", QStringLiteral("update %1,%2").arg(to.x()).arg(to.y()), "end"}
                                            : QStringList{};
        QCOMPARE(calls, expected);
        QCOMPARE(springBacks, starts ? 1 : 0);
    }

    void claimedDragReportsEveryMove()
    {
        LayoutDragGesture gesture = makeGesture();
        gesture.press({10, 10});
        gesture.move({11, 11});
        gesture.move({20, 10});
        QVERIFY(gesture.isClaimed());
        // Just 1 px from the previous point: once the drag is claimed, the threshold no longer
        // matters.
        gesture.move({21, 10});
        gesture.release();
        QCOMPARE(calls, (QStringList{"begin 10,10", "update 20,10", "update 21,10", "end"}));
        QVERIFY(!gesture.isPressed() && !gesture.isClaimed());
        // Moves without a press do nothing.
        gesture.move({50, 50});
        gesture.release();
        QCOMPARE(calls.size(), 4);
    }

    void declinedUntilTheNextPress()
    {
        LayoutDragGesture gesture = makeGesture();
        accept = false;
        gesture.press({10, 10});
        gesture.move({20, 10});
        gesture.move({30, 10});
        gesture.release();
        QCOMPARE(calls, (QStringList{"begin 10,10"}));
        accept = true;
        gesture.press({10, 10});
        gesture.move({20, 10});
        gesture.release();
        QCOMPARE(calls, (QStringList{"begin 10,10", "begin 10,10", "update 20,10", "end"}));
    }

    void pageTakesThePress()
    {
        LayoutDragGesture gesture = makeGesture();
        gesture.press({10, 10});
        gesture.move({20, 10});
        // Declining a claimed drag drops it without an end, so the log stays at two lines.
        gesture.decline();
        QVERIFY(gesture.isDeclined() && !gesture.isClaimed());
        gesture.move({30, 10});
        gesture.release();
        QCOMPARE(calls, (QStringList{"begin 10,10", "update 20,10"}));
        // Before any move: the drag never starts.
        gesture.press({10, 10});
        gesture.decline();
        gesture.move({40, 10});
        gesture.release();
        QCOMPARE(calls.size(), 2);
    }
};

KINORA_TEST_GUILESS_MAIN(LayoutDragGestureTest)
#include "tst_layout_drag_gesture.moc"
