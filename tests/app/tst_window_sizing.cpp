/*
 * Checks how a document window gets its default size from the free screen area, and where it is
 * then placed given its frame margins and the previous window's frame. Qt Test runs each slot
 * ending in _data first, then calls the slot of the same name once per row. The placement rows
 * take their usual size from the sizing function, so a change to its proportions or bounds fails
 * them too.
 */
#include "app/WindowSizing.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>
#include <optional>

using kinora::app::defaultDocumentWindowSize;
using kinora::app::documentWindowGeometry;

class WindowSizingTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultSize_data()
    {
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QSize>("expected");
        // Between the bounds the size is 85 percent of the area: 1600 gives 1360 and 1000 gives
        // 850.
        QTest::newRow("middle") << QSizeF(1600, 1000) << QSize(1360, 850);
        QTest::newRow("small screen takes the lower bounds") << QSizeF(1000, 700) << QSize(1280, 800);
        QTest::newRow("large screen takes the upper bounds") << QSizeF(2560, 1415) << QSize(1720, 1080);
        // The infinite height must also fall to 800, not to the upper bound of 1080.
        QTest::newRow("not a number takes the lower bounds")
            << QSizeF(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity())
            << QSize(1280, 800);
    }
    void defaultSize()
    {
        QFETCH(QSizeF, available);
        QFETCH(QSize, expected);
        QCOMPARE(defaultDocumentWindowSize(available), expected);
    }

    void withoutScreen() { QCOMPARE(defaultDocumentWindowSize(std::nullopt), QSize(1280, 800)); }

    // A 1920 x 1080 display with a 40-pixel panel at the top and a frame of 4 pixels with a
    // 30-pixel title bar: the window and its frame stay within the free area.
    void placement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::optional<QRect>>("previousFrame");
        QTest::addColumn<QRect>("expected");
        const QSize usual = defaultDocumentWindowSize(QSizeF(1920, 1040)); // 1632 x 884
        // With its frame the window is 1640 x 918, so the frame's corner is at (140, 101); adding
        // the left and top margins gives (144, 131).
        QTest::newRow("first, centred") << usual << std::optional<QRect>() << QRect(QPoint(144, 131), usual);
        // The frame moves 28 pixels each way, from (100, 60) to (128, 88).
        QTest::newRow("after another, one step on")
            << usual << std::optional(QRect(100, 60, 1640, 918)) << QRect(QPoint(132, 118), usual);
        // 280 + 28 + 1640 is 1948, past 1920, and both coordinates reset, not just x.
        QTest::newRow("step past the right edge starts at the corner")
            << usual << std::optional(QRect(280, 60, 1640, 918)) << QRect(QPoint(4, 70), usual);
        QTest::newRow("step past the bottom starts at the corner")
            << usual << std::optional(QRect(100, 160, 1640, 918)) << QRect(QPoint(4, 70), usual);
        // The height left is 1040 - 30 - 4 = 1006.
        QTest::newRow("taller than the area shrinks")
            << QSize(1600, 1200) << std::optional<QRect>() << QRect(160, 70, 1600, 1006);
        QTest::newRow("never below the minimum")
            << QSize(600, 400) << std::optional<QRect>() << QRect(QPoint(510, 273), QSize(900, 600));
    }
    void placement()
    {
        QFETCH(QSize, size);
        QFETCH(std::optional<QRect>, previousFrame);
        QFETCH(QRect, expected);
        const QRect available(0, 40, 1920, 1040);
        const QMargins frame(4, 30, 4, 4);
        const QRect placed = documentWindowGeometry(size, available, frame, previousFrame);
        QCOMPARE(placed, expected);
        // Expected values are client geometry, so the margins are added back before testing
        // containment.
        QVERIFY(available.contains(placed.marginsAdded(frame)));
    }

    // On a screen smaller than the minimum the title bar stays reachable.
    void tinyScreenKeepsTheTitleBar()
    {
        const QRect available(0, 0, 800, 500);
        // The 900 x 600 minimum wins over fitting, so the window overflows right and bottom.
        const QRect placed = documentWindowGeometry(QSize(1280, 800), available, QMargins(0, 30, 0, 0), std::nullopt);
        QCOMPARE(placed, QRect(0, 30, 900, 600));
    }
};

KINORA_TEST_APPLESS_MAIN(WindowSizingTest)
#include "tst_window_sizing.moc"
