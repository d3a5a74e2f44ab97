// The preset grids' layout: how many columns fit a width, how wide they are, where each child
// goes (x positions rounded, the columns ending at the grid's edge) and how tall the grid is.
#include "support/TestMain.h"

#include "inspector/AdaptiveGrid.h"

#include <QTest>
#include <QWidget>

#include <limits>

using namespace kinora::inspector;

namespace {

// A child that is as tall as it is told, whatever its width.
class GridProbe : public QWidget
{
public:
    GridProbe(int height, QWidget *parent) : QWidget(parent), m_height(height) {}
    QSize sizeHint() const override { return QSize(10, m_height); }

private:
    int m_height;
};

} // namespace

class AdaptiveGridTest : public QObject
{
    Q_OBJECT

private slots:
    void columns_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("columnWidth");
        QTest::newRow("292: three of 92") << 292.0 << 3 << 92.0;
        QTest::newRow("291: two of 141.5") << 291.0 << 2 << 141.5;
        QTest::newRow("300: three of 94.67") << 300.0 << 3 << (300.0 - 16) / 3;
        QTest::newRow("0: one of 0") << 0.0 << 1 << 0.0;
        QTest::newRow("narrower than a column") << 50.0 << 1 << 50.0;
        QTest::newRow("negative") << -20.0 << 1 << 0.0;
        QTest::newRow("unspecified (infinite)") << std::numeric_limits<double>::infinity() << 1 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1 << 0.0;
    }
    void columns()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, columnWidth);
        const AdaptiveGridMetrics grid{92, 8};
        QCOMPARE(grid.columns(width), columns);
        QCOMPARE(grid.columnWidth(width), columnWidth);
    }

    // Outside what the inspector uses, but it must not end the program.
    void minimumAndSpacingOfNothing()
    {
        QCOMPARE((AdaptiveGridMetrics{0, 0}).columns(300), 1);
        QCOMPARE((AdaptiveGridMetrics{-8, 8}).columns(300), 1);
        QCOMPARE((AdaptiveGridMetrics{-8, 8}).columnWidth(300), 300.0);
    }

    void naturalWidth()
    {
        const AdaptiveGridMetrics grid{92, 8};
        QCOMPARE(grid.naturalWidth(5), 492.0);
        QCOMPARE(grid.naturalWidth(1), 92.0);
        QCOMPARE(grid.naturalWidth(0), 0.0);
    }

    // Seven children of three heights in each width of the table: rows of the column count,
    // the last one short and leading, every child as wide as its column and as tall as its row.
    void placesSevenChildren_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("placed");
        QTest::addColumn<int>("height");
        // Heights 30, 40, 50, 30, 40, 50, 30.
        QTest::newRow("292") << 292
                             << QList<QRect>{{0, 0, 92, 50},   {100, 0, 92, 50},   {200, 0, 92, 50},
                                             {0, 58, 92, 50},  {100, 58, 92, 50},  {200, 58, 92, 50},
                                             {0, 116, 92, 30}}
                             << 146;
        QTest::newRow("291") << 291
                             << QList<QRect>{{0, 0, 142, 40},   {150, 0, 141, 40},  {0, 48, 142, 50},
                                             {150, 48, 141, 50}, {0, 106, 142, 50}, {150, 106, 141, 50},
                                             {0, 164, 142, 30}}
                             << 194;
        // Columns at 0, 102.67 and 205.33: the lefts are rounded, the widths follow from them.
        QTest::newRow("300") << 300
                             << QList<QRect>{{0, 0, 95, 50},   {103, 0, 94, 50},   {205, 0, 95, 50},
                                             {0, 58, 95, 50},  {103, 58, 94, 50},  {205, 58, 95, 50},
                                             {0, 116, 95, 30}}
                             << 146;
        QTest::newRow("0") << 0
                           << QList<QRect>{{0, 0, 0, 30},   {0, 38, 0, 40},   {0, 86, 0, 50},  {0, 144, 0, 30},
                                           {0, 182, 0, 40}, {0, 230, 0, 50}, {0, 288, 0, 30}}
                           << 318;
    }
    void placesSevenChildren()
    {
        QFETCH(int, width);
        QFETCH(QList<QRect>, placed);
        QFETCH(int, height);
        QWidget host;
        auto *grid = new AdaptiveGrid(&host, AdaptiveGridMetrics{92, 8});
        QList<QWidget *> children;
        for (int i = 0; i < 7; ++i) {
            children << new GridProbe(30 + (i % 3) * 10, &host);
            grid->addWidget(children.last());
        }
        QCOMPARE(grid->heightForWidth(width), height);
        grid->setGeometry(QRect(0, 0, width, height));
        QList<QRect> shown;
        for (QWidget *child : children)
            shown << child->geometry();
        QCOMPARE(shown, placed);
    }

    // Without a width the grid asks for all children side by side at the minimum width.
    void unspecifiedWidthAsksForOneRow_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<QSize>("size");
        QTest::newRow("5 children") << 5 << QSize(492, 24);
        QTest::newRow("7 children") << 7 << QSize(692, 26);
    }
    void unspecifiedWidthAsksForOneRow()
    {
        QFETCH(int, children);
        QFETCH(QSize, size);
        QWidget host;
        auto *grid = new AdaptiveGrid(&host, AdaptiveGridMetrics{92, 8});
        for (int i = 0; i < children; ++i)
            grid->addWidget(new GridProbe(20 + i, &host));
        QCOMPARE(grid->sizeHint(), size);
    }

    void noChildren()
    {
        QWidget host;
        auto *grid = new AdaptiveGrid(&host, AdaptiveGridMetrics{92, 8});
        QCOMPARE(grid->heightForWidth(300), 0);
        QCOMPARE(grid->sizeHint(), QSize(0, 0));
        grid->setGeometry(QRect(0, 0, 300, 0));
    }
};

KINORA_TEST_MAIN(AdaptiveGridTest)
#include "tst_adaptive_grid.moc"
