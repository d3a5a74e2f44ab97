/*
 * Checks how measureOpaqueContent finds the opaque part of a picture, places it in a frame's
 * coordinates and estimates how far its corners reach. Synthetic boxes with a stepped left edge
 * feed a table of exact expectations, each row running through the same checks. A separate test
 * paints a smooth rounded rectangle and accepts a range, since anti-aliasing gives no exact row
 * count.
 */
#include "capture/WindowCornerProbe.h"

#include <QPainter>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::capture;

namespace {

// A transparent picture with an opaque box whose first `insetRows` rows start `inset`
// pixels right of the box's left edge (a stepped "rounded" corner).
QImage boxPicture(QSize size, QRect box, int insetRows = 0, int inset = 0)
{
    // A QImage of a given size starts with undefined pixels, so the fill is what makes everything
    // outside the box transparent.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // QRect's bottom and right are inclusive, hence <=. The box must lie inside the picture, and
    // only its left edge is stepped.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const int from = y - box.top() < insetRows ? box.left() + inset : box.left();
        for (int x = from; x <= box.right(); ++x)
            image.setPixel(x, y, qRgba(30, 60, 90, 255));
    }
    return image;
}

} // namespace

class TestWindowCornerProbe : public QObject
{
    Q_OBJECT

private slots:
    void measures_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("fraction");   // -1: none

        // At this size one pixel is one frame unit, so a box at (20, 30) is expected at (120, 80).
        const QRectF frame(100, 50, 200, 200);
        QImage clear(200, 200, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        QTest::newRow("fully transparent") << clear << frame << false << QRectF() << -1.0;
        // 99 x 100 is 9900 of 40000 pixels, just short of the 10000 that the next row reaches.
        QTest::newRow("less than a quarter")
            << boxPicture({200, 200}, QRect(0, 0, 99, 100)) << frame << false << QRectF() << -1.0;
        QTest::newRow("exactly a quarter")
            << boxPicture({200, 200}, QRect(0, 0, 100, 100)) << frame << true << QRectF(100, 50, 100, 100) << -1.0;
        QTest::newRow("sharp corners: no fraction, still the rectangle")
            << boxPicture({200, 200}, QRect(20, 30, 150, 120)) << frame << true << QRectF(120, 80, 150, 120)
            << -1.0;
        // The fraction is inset rows over the box's shorter side: 12 / 100, not 12 / 150.
        QTest::newRow("12 inset rows of a 100-wide box")
            << boxPicture({200, 200}, QRect(10, 10, 100, 150), 12, 2) << frame << true
            << QRectF(110, 60, 100, 150) << 0.12;
        QTest::newRow("inset of 1 does not count")
            << boxPicture({200, 200}, QRect(10, 10, 100, 150), 12, 1) << frame << true
            << QRectF(110, 60, 100, 150) << -1.0;
        // 60 rows of 100 would give 0.6.
        QTest::newRow("deep corner is capped at a half")
            << boxPicture({100, 100}, QRect(0, 0, 100, 100), 60, 3) << QRectF(0, 0, 100, 100) << true
            << QRectF(0, 0, 100, 100) << 0.5;
        // Positions and sizes halve before the frame's origin is added: x is 40 / 2 + 100 = 120.
        // The fraction is a ratio, so it stays in picture pixels.
        QTest::newRow("2x picture converts back to frame units")
            << boxPicture({400, 400}, QRect(40, 20, 300, 360), 26, 4) << frame << true
            << QRectF(120, 60, 150, 180) << 26.0 / 300.0;
        // The picture is fully opaque, so the zero-width frame alone causes the empty result.
        QTest::newRow("empty frame") << boxPicture({200, 200}, QRect(0, 0, 200, 200)) << QRectF(0, 0, 0, 10)
                                     << false << QRectF() << -1.0;
        QTest::newRow("nearly opaque counts, just below does not")
            << [] {
                   QImage image = boxPicture({100, 100}, QRect(0, 0, 100, 100));
                   for (int x = 0; x < 100; ++x)
                       image.setPixel(x, 0, qRgba(249, 249, 249, 249));   // a faint top row
                   // Alpha 250 keeps the bottom row, while 249 drops the top one: the rectangle
                   // starts at y 1 and is 99 high.
                   for (int x = 0; x < 100; ++x)
                       image.setPixel(x, 99, qRgba(250, 250, 250, 250));
                   return image;
               }()
            << QRectF(0, 0, 100, 100) << true << QRectF(0, 1, 100, 99) << -1.0;
    }

    void measures()
    {
        QFETCH(QImage, image);
        QFETCH(QRectF, frame);
        QFETCH(bool, found);
        QFETCH(QRectF, rect);
        QFETCH(double, fraction);

        const auto result = measureOpaqueContent(image, frame);
        QCOMPARE(result.has_value(), found);
        // An empty result has no rectangle or fraction to read.
        if (!found)
            return;
        QCOMPARE(result->rect, rect);
        if (fraction < 0) {
            QVERIFY(!result->cornerFraction.has_value());
        } else {
            QVERIFY(result->cornerFraction.has_value());
            QCOMPARE(*result->cornerFraction, fraction);
        }
    }

    void roundedCornerFromPainter()
    {
        // A real anti-aliased rounded rectangle: the fraction lands near radius / side.
        QImage image(300, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(10, 10, 280, 380), 40, 40);
        p.end();
        const auto result = measureOpaqueContent(image, QRectF(0, 0, 300, 400));
        QVERIFY(result.has_value());
        QCOMPARE(result->rect, QRectF(10, 10, 280, 380));
        QVERIFY(result->cornerFraction.has_value());
        // The radius gives the upper bound, 40 / 280. The measured value falls below it because
        // the arc's last rows are inset too little to count.
        QVERIFY2(*result->cornerFraction > 0.05 && *result->cornerFraction < 40.0 / 280.0,
                 qPrintable(QString::number(*result->cornerFraction)));
    }
};

KINORA_TEST_GUILESS_MAIN(TestWindowCornerProbe)
#include "tst_window_corner_probe.moc"
