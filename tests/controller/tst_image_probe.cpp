// Picture probes: sizes as shown upright, frame counts of animated pictures, and fitting a
// picture within a side limit.
#include "controller/ImageProbe.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include "support/TestMain.h"
#include "support/TestPictures.h"

using namespace kinora;

namespace {

// One colour and no alpha channel, so the pictures encode to few bytes even at the large sizes
// used below and can be written as JPEG as well as PNG.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    return image;
}

} // namespace

// The data tables carry optional sizes, and test columns go through Qt's meta types, which need to
// know the type.
Q_DECLARE_METATYPE(std::optional<QSize>)

class ImageProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void pixelSizeIsTheUprightSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QSize>>("size");
        QTest::newRow("png") << kinora::testing::encodedImage(filled(40, 30), "png") << std::optional(QSize(40, 30));
        QTest::newRow("jpeg") << kinora::testing::encodedImage(filled(40, 30), "jpeg") << std::optional(QSize(40, 30));
        // Stored 40 x 30 and shown turned by a quarter (EXIF orientation 6).
        QTest::newRow("jpeg turned a quarter")
            << kinora::testing::encodedImage(filled(40, 30), "jpeg", QImageIOHandler::TransformationRotate90) << std::optional(QSize(30, 40));
        // A half turn leaves width and height as stored. Swapping the sides for every turned
        // picture would fail here.
        QTest::newRow("jpeg turned upside down")
            << kinora::testing::encodedImage(filled(40, 30), "jpeg", QImageIOHandler::TransformationRotate180)
            << std::optional(QSize(40, 30));
        // Bytes that are no picture give no size at all, and not a size of 0 x 0.
        QTest::newRow("not a picture") << QByteArray("hello") << std::optional<QSize>();
        QTest::newRow("empty") << QByteArray() << std::optional<QSize>();
    }
    void pixelSizeIsTheUprightSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QSize>, size);
        QCOMPARE(imagePixelSize(bytes), size);
    }

    void frameCounts()
    {
        QCOMPARE(imageFrameCount(kinora::testing::encodedImage(filled(8, 8), "png")), 1);
        QCOMPARE(imageFrameCount(kinora::testing::encodedImage(filled(8, 8), "jpeg")), 1);
        // Zero frames stands for bytes that are no picture; a still counts as one.
        QCOMPARE(imageFrameCount(QByteArray("hello")), 0);
    }

    void fittingWithinALimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("storedExtension");
        QTest::addColumn<bool>("unchanged");
        const QByteArray jpeg = kinora::testing::encodedImage(filled(1000, 800), "jpeg");
        QTest::newRow("fits") << jpeg << 3840 << "jpeg" << QSize(1000, 800) << "jpeg" << true;
        QTest::newRow("fits, no extension") << jpeg << 3840 << "" << QSize(1000, 800) << "png" << true;
        // The limit itself is allowed: the longer side is exactly 1000, so the bytes must come
        // back untouched.
        QTest::newRow("exactly the limit") << jpeg << 1000 << "jpeg" << QSize(1000, 800) << "jpeg" << true;
        // The longer side sets the scale: 3840 / 6000 = 0.64 and 4000 * 0.64 = 2560. A picture
        // that is encoded anew gets the extension "jpg", while one that fits keeps its "jpeg".
        QTest::newRow("jpeg scaled") << kinora::testing::encodedImage(filled(6000, 4000), "jpeg") << 3840 << "jpeg" << QSize(3840, 2560)
                                     << "jpg" << false;
        QTest::newRow("png scaled") << kinora::testing::encodedImage(filled(6000, 4000), "png") << 3840 << "png" << QSize(3840, 2560)
                                    << "png" << false;
        QTest::newRow("other formats become jpeg")
            << kinora::testing::encodedImage(filled(600, 300), "bmp") << 300 << "bmp" << QSize(300, 150) << "jpg" << false;
        // Stored as 400 x 200 and shown as 200 x 400, so the limit applies to the upright height:
        // 400 becomes 100 and 200 becomes 50. Scaling the stored sides would give 100 x 50.
        QTest::newRow("turned picture scaled upright")
            << kinora::testing::encodedImage(filled(400, 200), "jpeg", QImageIOHandler::TransformationRotate90) << 100 << "jpg"
            << QSize(50, 100) << "jpg" << false;
        // Above Qt's own decoding limit of 128 MiB (about 33 megapixels), within ours.
        const QImage large = filled(8000, 4500);
        QTest::newRow("36 megapixels, jpeg scaled") << kinora::testing::encodedImage(large, "jpeg") << 3840 << "jpeg"
                                                   << QSize(3840, 2160) << "jpg" << false;
        QTest::newRow("36 megapixels, png scaled") << kinora::testing::encodedImage(large, "png") << 3840 << "png"
                                                  << QSize(3840, 2160) << "png" << false;
        QTest::newRow("36 megapixels, fits") << kinora::testing::encodedImage(large, "png") << 16384 << "png"
                                            << QSize(8000, 4500) << "png" << true;
    }
    void fittingWithinALimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, extension);
        QFETCH(QSize, size);
        QFETCH(QString, storedExtension);
        QFETCH(bool, unchanged);
        const std::optional<DownscaledImage> fitted = downscaledImageData(bytes, limit, extension);
        QVERIFY(fitted);
        QCOMPARE(QSize(fitted->width, fitted->height), size);
        QCOMPARE(fitted->extension, storedExtension);
        // Equal bytes mean the picture was passed through. Encoding it again at the same size
        // would lose quality in a JPEG and fail here.
        QCOMPARE(fitted->bytes == bytes, unchanged);
        // Measures the result from its own bytes, so the reported width and height cannot differ
        // from what is stored, and no leftover turn may change them.
        QCOMPARE(imagePixelSize(fitted->bytes), std::optional(size));
        if (!unchanged) {
            QByteArray stored = fitted->bytes;
            QBuffer buffer(&stored);
            buffer.open(QIODevice::ReadOnly);
            // The format is read from the content. Qt calls it "jpeg" where the extension is
            // "jpg", hence the translation.
            QCOMPARE(QImageReader::imageFormat(&buffer),
                     storedExtension == QLatin1String("jpg") ? QByteArray("jpeg") : storedExtension.toLatin1());
        }
    }

    // Bytes that do not decode whole are refused, also when they would be kept as they are.
    void undecodableBytesAreRefused()
    {
        // Varied pixels compress badly, so half of the file really lacks picture data. A picture
        // of one colour would give a very short file, a poor test of a cut.
        QImage noisy(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < noisy.height(); ++y)
            for (int x = 0; x < noisy.width(); ++x)
                noisy.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
        const QByteArray png = kinora::testing::encodedImage(noisy, "png");
        const QByteArray half = png.left(png.size() / 2);
        QCOMPARE(imagePixelSize(half), std::optional(QSize(300, 200))); // the header reads
        // At 300 x 200 the picture is well within 3840 and needs no scaling. It is refused all the
        // same, so a readable header is not enough to keep the bytes.
        QVERIFY(!downscaledImageData(half, 3840, QStringLiteral("png")));
        QVERIFY(!downscaledImageData(QByteArray("hello"), 3840, QStringLiteral("png")));
    }
};

KINORA_TEST_MAIN(ImageProbeTest)
#include "tst_image_probe.moc"
