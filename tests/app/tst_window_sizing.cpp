#include "app/WindowSizing.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>

using kinora::app::defaultDocumentWindowSize;

class WindowSizingTest : public QObject
{
    Q_OBJECT
private slots:
    void defaultSize_data()
    {
        QTest::addColumn<QSizeF>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("middle") << QSizeF(1600, 1000) << QSize(1360, 850);
        QTest::newRow("small screen takes the lower bounds") << QSizeF(1000, 700) << QSize(1280, 800);
        QTest::newRow("large screen takes the upper bounds") << QSizeF(2560, 1415) << QSize(1720, 1080);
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
};

KINORA_TEST_APPLESS_MAIN(WindowSizingTest)
#include "tst_window_sizing.moc"
