/*
 * Composes small frames from hand-made pixels and compares single output pixels byte for byte. A
 * page layer, given as RGBA bytes or as an image, goes at the bottom and the element snapshot over
 * it, both fitted to the output size. The composed frame is then followed into a ProRes movie,
 * while separate hand-built images check the stacked colour-and-matte layout and the PNG poster.
 * Expected values are premultiplied and in B, G, R, A order, whereas page bytes go in as R, G, B,
 * A, so a swapped channel shows up as a wrong colour.
 */
#include "MovieProbe.h"
#include "media/WriterDriver.h"

#include "export/FrameComposition.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora::exporting;
using namespace kinora::media;

namespace {

QByteArray rgba(int width, int height, uchar r, uchar g, uchar b, uchar a)
{
    // The width is widened before multiplying, so the product is not computed in int. The buffer
    // can start uninitialized because its size is a multiple of 4 and the loop writes each byte.
    QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        bytes[i] = char(r);
        bytes[i + 1] = char(g);
        bytes[i + 2] = char(b);
        bytes[i + 3] = char(a);
    }
    return bytes;
}

// A snapshot of a different pixel size with one opaque blue block in its top-left quarter.
QImage snapshot(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the part outside the block has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(0, 0, 255));
    return image;
}

// Memory order B, G, R, A of one pixel.
QByteArray bytesAt(const QImage &image, int x, int y)
{
    // Going through the scan line respects row padding. Neither x nor y is checked, so callers
    // must stay inside the image.
    return QByteArray(reinterpret_cast<const char *>(image.constScanLine(y)) + 4 * x, 4);
}

QByteArray bgra(uchar b, uchar g, uchar r, uchar a)
{
    // The length is passed explicitly because channel values are often 0, and a plain C string
    // would end at the first of them.
    const char bytes[] = {char(b), char(g), char(r), char(a)};
    return QByteArray(bytes, 4);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has added.
class TestFrameComposition : public QObject
{
    Q_OBJECT

private slots:
    void pageLayerIsScaledAndSnapshotStretchedOverIt();
    void sameSizeDrawsThePageAsIs();
    void transparentFrameWithoutPageHoldsOnlyTheElements();
    void shortPageFrameIsLeftOut();
    void decodedPageImageIsScaledToTheOutput();
    void emptyOutputFails();
    void stackedFrameLayout();
    void posterFrameIndex_data();
    void posterFrameIndex();
    void posterIsWrittenAsPng();
    void opaqueExportWritesFullAlpha_data();
    void opaqueExportWritesFullAlpha();
};

void TestFrameComposition::pageLayerIsScaledAndSnapshotStretchedOverIt()
{
    CompositionInput in;
    in.pageFrame = rgba(192, 108, 200, 60, 30, 255);
    in.projectSize = QSize(192, 108);
    // The shape differs from the output's on purpose: the 50 x 20 block must stretch by each axis
    // separately to 64 x 36, which covers (10, 10) but not (100, 60).
    in.snapshot = snapshot(100, 40);
    in.outputSize = QSize(128, 72);
    auto frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    QCOMPARE(frame->size(), QSize(128, 72));
    QCOMPARE(frame->format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(bytesAt(*frame, 10, 10), bgra(255, 0, 0, 255));  // the snapshot, stretched over the quarter
    QCOMPARE(bytesAt(*frame, 100, 60), bgra(30, 60, 200, 255)); // the page, scaled to the whole frame
    QCOMPARE(bytesAt(*frame, 127, 71), bgra(30, 60, 200, 255));
}

void TestFrameComposition::sameSizeDrawsThePageAsIs()
{
    CompositionInput in;
    QByteArray page = rgba(4, 2, 10, 20, 30, 255);
    page[4 * 5] = char(250); // pixel (1, 1): red 250
    in.pageFrame = page;
    in.projectSize = QSize(4, 2);
    in.outputSize = QSize(4, 2);
    auto frame = composeFrame(in, 3);
    QVERIFY(frame.ok());
    // Pixel (1, 1) is number 1 * 4 + 1 = 5 in rows of four. Its left neighbour keeping red 10
    // shows that nothing was smoothed or shifted.
    QCOMPARE(bytesAt(*frame, 1, 1), bgra(30, 20, 250, 255));
    QCOMPARE(bytesAt(*frame, 0, 1), bgra(30, 20, 10, 255));
}

void TestFrameComposition::transparentFrameWithoutPageHoldsOnlyTheElements()
{
    CompositionInput in;
    in.projectSize = QSize(64, 32);
    in.snapshot = snapshot(64, 32);
    in.outputSize = QSize(64, 32);
    in.background = Background::transparent;
    auto frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    QCOMPARE(bytesAt(*frame, 5, 5), bgra(255, 0, 0, 255));
    QCOMPARE(bytesAt(*frame, 50, 25), bgra(0, 0, 0, 0));

    // A premultiplied half-transparent page pixel stays premultiplied.
    in.pageFrame = rgba(64, 32, 64, 0, 0, 128);
    // The snapshot is still set, but (50, 25) lies outside its 32 x 16 block, so the page alone
    // decides that pixel.
    auto over = composeFrame(in, 0);
    QVERIFY(over.ok());
    QCOMPARE(bytesAt(*over, 50, 25), bgra(0, 0, 64, 128));
}

void TestFrameComposition::decodedPageImageIsScaledToTheOutput()
{
    CompositionInput in;
    QImage page(192, 108, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor(200, 60, 30));
    in.pageImage = page;
    in.projectSize = QSize(192, 108);
    in.outputSize = QSize(128, 72);
    auto frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    QCOMPARE(bytesAt(*frame, 64, 36), bgra(30, 60, 200, 255));

    // A half-transparent page keeps its premultiplied pixels in a transparent frame.
    QImage glass(128, 72, QImage::Format_ARGB32_Premultiplied);
    glass.fill(Qt::transparent);
    // For this format setPixel stores the value as given, so red 64 is already premultiplied by
    // alpha 128.
    glass.setPixel(3, 3, qRgba(64, 0, 0, 128));
    in.pageImage = glass;
    in.background = Background::transparent;
    frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    QCOMPARE(bytesAt(*frame, 3, 3), bgra(0, 0, 64, 128));
    QCOMPARE(bytesAt(*frame, 60, 30), bgra(0, 0, 0, 0));

    // Page bytes, when given, are drawn instead of the image.
    in.background = Background::opaque;
    in.pageFrame = rgba(192, 108, 0, 0, 255, 255);
    frame = composeFrame(in, 0);
    QCOMPARE(bytesAt(*frame, 64, 36), bgra(255, 0, 0, 255));
}

void TestFrameComposition::shortPageFrameIsLeftOut()
{
    CompositionInput in;
    // This gives 400 bytes where a 20 x 20 page needs 1600. Pixel (5, 5) would start at byte 4 *
    // (5 * 20 + 5) = 420, already past the end.
    in.pageFrame = rgba(10, 10, 255, 0, 0, 255);
    in.projectSize = QSize(20, 20);
    in.outputSize = QSize(20, 20);
    auto frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    // Not drawn, and never stray memory: an opaque frame without its page layer is black.
    QCOMPARE(bytesAt(*frame, 5, 5), bgra(0, 0, 0, 255));
}

void TestFrameComposition::opaqueExportWritesFullAlpha_data()
{
    QTest::addColumn<bool>("withPage");
    QTest::newRow("no page frame") << false;
    QTest::newRow("page with see-through pixels") << true;
}

// ProRes 4444 keeps the alpha channel: an opaque export must not carry holes in it.
void TestFrameComposition::opaqueExportWritesFullAlpha()
{
    QFETCH(bool, withPage);
    CompositionInput in;
    in.projectSize = QSize(64, 32);
    in.snapshot = snapshot(64, 32); // transparent outside its blue block
    in.outputSize = QSize(64, 32);
    if (withPage)
        in.pageFrame = rgba(64, 32, 200, 100, 50, 90);
    auto frame = composeFrame(in, 0);
    QVERIFY(frame.ok());
    // Each pixel is checked, since a hole could be anywhere. The cast matters where char is
    // signed: 255 would read as -1.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            QVERIFY2(uchar(bytesAt(*frame, x, y)[3]) == 255, qPrintable(QStringLiteral("alpha at %1,%2").arg(x).arg(y)));
    QCOMPARE(bytesAt(*frame, 5, 5), bgra(255, 0, 0, 255)); // the elements stay on top

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("opaque.mov"));
    VideoWriter writer({path, 64, 32, 10, VideoFormat::proRes4444, false});
    QVERIFY(writer.start().ok());
    QVERIFY(kinora::testing::appendWhenReady(writer, bgraView(*frame)).ok());
    QVERIFY(kinora::testing::finishAndWait(writer).ok());
    // The probe looks at (50, 25), outside the blue block, where the snapshot adds no alpha of its
    // own.
    const kinora::testing::MovieProbe probe = kinora::testing::probeMovie(path, 50, 25);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    QCOMPARE(probe.alphaAt.size(), 1);
    QCOMPARE(probe.alphaAt[0], 255);
}

void TestFrameComposition::emptyOutputFails()
{
    CompositionInput in;
    in.outputSize = QSize(0, 10);
    // The frame number is arbitrary; the error has to carry it back.
    auto frame = composeFrame(in, 41);
    QVERIFY(!frame.ok());
    QCOMPARE(frame.error().frame, 41);
}

void TestFrameComposition::stackedFrameLayout()
{
    QImage colour(4, 2, QImage::Format_ARGB32_Premultiplied);
    colour.fill(Qt::transparent);
    uchar *px = colour.scanLine(1) + 4 * 2; // (2, 1): premultiplied, alpha 128
    px[0] = 10;
    px[1] = 20;
    px[2] = 30;
    px[3] = 128;
    // The height is 2 colour rows, 8 empty rows and 2 matte rows, 12 in all.
    auto stacked = stackWithAlphaMatte(colour, 8, 7);
    QVERIFY(stacked.ok());
    QCOMPARE(stacked->size(), QSize(4, 12));
    QCOMPARE(bytesAt(*stacked, 2, 1), bgra(10, 20, 30, 128));
    for (int y = 2; y < 10; ++y)
        for (int x = 0; x < 4; ++x)
            QCOMPARE(bytesAt(*stacked, x, y), bgra(0, 0, 0, 0));
    // Row 1 of the colour has its matte at 1 + 2 + 8 = 11. Alpha 128 becomes an opaque grey of
    // 128, and alpha 0 opaque black.
    QCOMPARE(bytesAt(*stacked, 2, 11), bgra(128, 128, 128, 255));
    QCOMPARE(bytesAt(*stacked, 0, 11), bgra(0, 0, 0, 255));
    QCOMPARE(bytesAt(*stacked, 3, 10), bgra(0, 0, 0, 255));

    QCOMPARE(stackWithAlphaMatte(QImage(), 8, 9).error().frame, 9);
    // The writer reads the stacked frame in place.
    const BgraFrame view = bgraView(*stacked);
    QCOMPARE(view.width, 4);
    QCOMPARE(view.height, 12);
    QCOMPARE(view.stride, stacked->bytesPerLine());
    QCOMPARE(view.data, stacked->constBits());
}

void TestFrameComposition::posterFrameIndex_data()
{
    QTest::addColumn<double>("playhead");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("index");
    QTest::newRow("2.5 s at 30") << 2.5 << 30 << qint64(300) << qint64(75);
    // 0.0166 * 60 is 0.996: rounding gives frame 1, where truncating would give 0.
    QTest::newRow("0.0166 s at 60") << 0.0166 << 60 << qint64(300) << qint64(1);
    QTest::newRow("half a frame rounds up") << 1.0 / 120 << 60 << qint64(300) << qint64(1);
    // 10 * 30 is 300, one past the last index of a 300-frame budget.
    QTest::newRow("at the end") << 10.0 << 30 << qint64(300) << qint64(299);
    // The product is far beyond qint64, so it must be limited while still a double; converting it
    // first would be undefined.
    QTest::newRow("past the end") << 1e300 << 60 << qint64(300) << qint64(299);
    QTest::newRow("negative") << -3.0 << 30 << qint64(300) << qint64(0);
    // NaN compares false with every number, so an ordinary range check does not catch it.
    QTest::newRow("not a number") << std::nan("") << 30 << qint64(300) << qint64(0);
    // The last index would be -1 here; the result still has to be 0.
    QTest::newRow("empty budget") << 1.0 << 30 << qint64(0) << qint64(0);
}

void TestFrameComposition::posterFrameIndex()
{
    QFETCH(double, playhead);
    QFETCH(int, fps);
    QFETCH(qint64, budget);
    QFETCH(qint64, index);
    // The qualified name is needed because this slot has the same name and hides the function.
    QCOMPARE(kinora::exporting::posterFrameIndex(playhead, fps, budget), index);
}

void TestFrameComposition::posterIsWrittenAsPng()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set-poster.png"));
    // A file already at the path must be replaced, not make the write fail.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older poster");
    old.close();
    QImage colour(6, 4, QImage::Format_ARGB32_Premultiplied);
    colour.fill(QColor(0, 0, 200, 255));
    colour.setPixel(1, 1, qRgba(50, 0, 0, 128)); // premultiplied red 50 at alpha 128
    QVERIFY(writePoster(colour, path).ok());
    QImage png(path, "PNG");
    QCOMPARE(png.size(), QSize(6, 4));
    QCOMPARE(QColor(png.pixel(0, 0)), QColor(0, 0, 200));
    QCOMPARE(qAlpha(png.pixel(1, 1)), 128);
    // Undoing the premultiplication gives 50 * 255 / 128, about 99.6, so one step of rounding is
    // allowed.
    QVERIFY(std::abs(qRed(png.pixel(1, 1)) - 100) <= 1); // stored with straight alpha
    // The parent folders do not exist, and the write must report that as an error.
    QVERIFY(!writePoster(colour, dir.filePath(QStringLiteral("missing/folder/p.png"))).ok());
}

KINORA_TEST_GUILESS_MAIN(TestFrameComposition)
#include "tst_frame_composition.moc"
