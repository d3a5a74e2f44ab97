// The code a snapshot waits for in the view's corner: told apart from every other code and
// from pictures without one, at whole and fractional cell sizes; the corner it covered is
// filled from the pixels beside it.
#include "preview/PaintStamp.h"

#include <QPainter>
#include <QTest>
#include "support/TestMain.h"

#include <cmath>

using namespace kinora::preview;

namespace paint_stamp {

QColor cellColour(int bits)
{
    return QColor(bits & 4 ? 255 : 0, bits & 2 ? 255 : 0, bits & 1 ? 255 : 0);
}

// A view of `size` in `background` with `code` painted as the page paints it: four cells of
// side `cell` from the top-left corner, edges that cut a pixel blended as a rasteriser does.
QImage pictureWith(int code, double cell, const QColor &background, QSize size = QSize(64, 24))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int bits[4] = {code & 7, (code >> 3) & 7, 7 - (code & 7), 7 - ((code >> 3) & 7)};
    for (int k = 0; k < 4; ++k)
        painter.fillRect(QRectF(k * cell, 0, cell, cell), cellColour(bits[k]));
    return image;
}

} // namespace paint_stamp

using namespace paint_stamp;

class PaintStampTest : public QObject
{
    Q_OBJECT

private slots:
    void eachCodeIsReadAsItselfOnly_data()
    {
        QTest::addColumn<double>("cell");
        QTest::addColumn<QColor>("background");
        QTest::newRow("2 px cells over white") << 2.0 << QColor(Qt::white);
        QTest::newRow("2.5 px cells (zoomed view) over navy") << 2.5 << QColor(0x1E, 0x3A, 0x8A);
        QTest::newRow("4 px cells over transparency") << 4.0 << QColor(Qt::transparent);
        QTest::newRow("3.2 px cells over black") << 3.2 << QColor(Qt::black);
    }

    void eachCodeIsReadAsItselfOnly()
    {
        QFETCH(double, cell);
        QFETCH(QColor, background);
        for (int code = 0; code < paintstamp::codes; ++code) {
            const QImage picture = pictureWith(code, cell, background);
            for (int other = 0; other < paintstamp::codes; ++other)
                QVERIFY2(paintstamp::carries(picture, other, cell) == (other == code),
                         qPrintable(QStringLiteral("code %1 read as %2").arg(code).arg(other)));
        }
        // Codes are counted on past their range: the same code comes round again.
        QVERIFY(paintstamp::carries(pictureWith(5, cell, background), 5 + paintstamp::codes, cell));
    }

    void picturesWithoutTheCodeDoNotCarryIt_data()
    {
        QTest::addColumn<QImage>("picture");
        QImage flat(64, 24, QImage::Format_ARGB32_Premultiplied);
        flat.fill(QColor(0xF9, 0xD5, 0x4B));
        QTest::newRow("a flat colour") << flat;
        QImage clear(64, 24, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QTest::newRow("transparency") << clear;
        // The code's cells, half see-through: the view has not drawn it opaque.
        QImage faded = pictureWith(9, 2.0, Qt::transparent);
        for (int y = 0; y < faded.height(); ++y)
            for (int x = 0; x < faded.width(); ++x) {
                const QRgb p = faded.pixel(x, y);
                faded.setPixel(x, y, qPremultiply(qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) / 2)));
            }
        QTest::newRow("a half see-through code") << faded;
        QTest::newRow("a view too small for the code") << pictureWith(9, 2.0, Qt::white, QSize(6, 24));
        QTest::newRow("no picture") << QImage();
    }

    void picturesWithoutTheCodeDoNotCarryIt()
    {
        QFETCH(QImage, picture);
        for (int code = 0; code < paintstamp::codes; ++code)
            QVERIFY2(!paintstamp::carries(picture, code, 2.0), qPrintable(QString::number(code)));
        QVERIFY(!paintstamp::carries(pictureWith(9, 2.0, Qt::white), 9, 0.5)); // cells under a pixel
    }

    void cornerIsFilledFromBesideIt()
    {
        const double cell = 2.5;
        QImage picture = pictureWith(41, cell, Qt::transparent);
        // A page element reaching into the corner: each row's colour lies right of the code.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 10; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(0, y * 10, 200, 255));
        const QRect corner = paintstamp::corner(cell);
        QCOMPARE(corner, QRect(0, 0, 10, 3)); // 4 cells of 2.5: the partly covered pixels too
        paintstamp::erase(picture, cell);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < 10; ++x) {
                const QRgb expected = y < 3 ? qRgba(0, y * 10, 200, 255) : qRgba(0, 0, 0, 0);
                QVERIFY2(picture.pixel(x, y) == expected,
                         qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(picture.pixel(x, y), 8, 16)));
            }
        QVERIFY(!paintstamp::carries(picture, 41, cell));
    }

    void clearCellIsReadFromBesideTheCode()
    {
        // The fifth cell: see-through, or the opaque black of a view that drew no transparency.
        QImage seeThrough = pictureWith(3, 2.0, Qt::transparent);
        QVERIFY(paintstamp::carries(seeThrough, 3, 2.0));
        QVERIFY(paintstamp::clearCellSeeThrough(seeThrough, 2.0));
        QImage opaque = pictureWith(3, 2.0, Qt::black);
        QVERIFY(paintstamp::carries(opaque, 3, 2.0));
        QVERIFY(!paintstamp::clearCellSeeThrough(opaque, 2.0));
    }
};

KINORA_TEST_GUILESS_MAIN(PaintStampTest)
#include "tst_paint_stamp.moc"
