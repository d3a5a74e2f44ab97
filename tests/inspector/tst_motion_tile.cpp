// The preset tile: its fill, ring and ink for each state in both schemes, that a click runs the
// action without moving the mark, and that a disabled tile ignores clicks.
#include "support/TestMain.h"

#include "inspector/MotionTile.h"
#include "widgets/NamedColors.h"

#include <QSignalSpy>
#include <QTest>

using namespace kinora;
using namespace kinora::inspector;

class MotionTileTest : public QObject
{
    Q_OBJECT

private slots:
    void look_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("fillAlpha"); // of the accent when selected; < 0: the quaternary fill
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("accentInk");
        QTest::addColumn<double>("opacity");
        QTest::newRow("light") << false << false << true << -1.0 << false << false << 1.0;
        QTest::newRow("light selected") << false << true << true << 0.35 << true << false << 1.0;
        QTest::newRow("dark selected") << true << true << true << 0.18 << true << true << 1.0;
        QTest::newRow("dark") << true << false << true << -1.0 << false << false << 1.0;
        QTest::newRow("disabled") << false << false << false << -1.0 << false << false << 0.4;
        QTest::newRow("disabled selected") << true << true << false << 0.18 << true << true << 0.4;
    }
    void look()
    {
        QFETCH(bool, dark);
        QFETCH(bool, selected);
        QFETCH(bool, enabled);
        QFETCH(double, fillAlpha);
        QFETCH(bool, ring);
        QFETCH(bool, accentInk);
        QFETCH(double, opacity);
        const QPalette palette = widgets::paletteFor(dark ? widgets::ColorScheme::dark : widgets::ColorScheme::light);
        const QColor accent = palette.color(QPalette::Highlight);
        const MotionTile::Look look = MotionTile::look(selected, enabled, palette);
        if (fillAlpha >= 0) {
            QCOMPARE(look.fill.rgb(), accent.rgb());
            QVERIFY(qAbs(look.fill.alphaF() - fillAlpha) < 0.01);
        } else {
            QCOMPARE(look.fill.rgb(), palette.color(QPalette::WindowText).rgb());
            QVERIFY(look.fill.alphaF() < 0.1);
        }
        QCOMPARE(look.ring.alpha() > 0, ring);
        if (ring)
            QCOMPARE(look.ring, accent);
        QCOMPARE(look.ink, accentInk ? accent : palette.color(QPalette::WindowText));
        QCOMPARE(look.opacity, opacity);
    }

    // A click runs the action; the mark is the section's to set and stays as it was.
    void clickKeepsTheMark_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("not selected") << false;
        QTest::newRow("selected") << true;
    }
    void clickKeepsTheMark()
    {
        QFETCH(bool, selected);
        MotionTile tile(QStringLiteral("Slow Push"), MotionTilePreview::symbol(QStringLiteral("plus.magnifyingglass")));
        tile.resize(tile.sizeHint().expandedTo(QSize(92, 0)));
        tile.setSelectedTile(selected);
        QSignalSpy clicked(&tile, &MotionTile::clicked);
        QTest::mouseClick(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(tile.isSelectedTile(), selected);
        QCOMPARE(tile.accessibleName(), QStringLiteral("Slow Push"));
    }

    void disabledTileIgnoresClicks()
    {
        QWidget container;
        auto *tile = new MotionTile(QStringLiteral("None"), MotionTilePreview::symbol(QStringLiteral("slash.circle")),
                                    &container);
        tile->resize(92, tile->sizeHint().height());
        container.setEnabled(false);
        QSignalSpy clicked(tile, &MotionTile::clicked);
        QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, tile->rect().center());
        QCOMPARE(clicked.count(), 0);
    }
};

KINORA_TEST_MAIN(MotionTileTest)
#include "tst_motion_tile.moc"
