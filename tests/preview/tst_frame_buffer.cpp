// Captured frames: strict Base64, the page's answer, exact byte counts, row strides, one
// alpha convention (premultiplied) on every path, reduction of supersampled frames and the
// stacked colour-over-matte frame.
#include "preview/FrameBuffer.h"
#include "preview/support/PageTestKit.h"

#include <QTest>
#include "support/TestMain.h"
#include <QVariantMap>

using namespace kinora;
using namespace kinora::preview;

namespace {

using testkit::uniform;

// Packs a pixel with blue in the lowest byte, the layout of QImage's 32-bit ARGB formats: bgra(25,
// 50, 100, 128) is 0x80643219. Each channel is widened before its shift, because an alpha of 128
// or more shifted by 24 would not fit a signed int.
quint32 bgra(quint8 b, quint8 g, quint8 r, quint8 a)
{
    return quint32(b) | quint32(g) << 8 | quint32(r) << 16 | quint32(a) << 24;
}

// Pixels are compared as eight hex digits so that a failure prints two digits per channel instead
// of one decimal number. The zero padding keeps the channels in place when the alpha is small.
QString hex(quint32 value)
{
    return QString::number(value, 16).rightJustified(8, QLatin1Char('0'));
}

} // namespace

// Lets the enums travel through QVariant, which is how test data columns and QFETCH carry them.
Q_DECLARE_METATYPE(CaptureError::Kind)
Q_DECLARE_METATYPE(RowOrder)

class FrameBufferTest : public QObject
{
    Q_OBJECT

private slots:
    void base64IsStrict_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        // The byte array is given its length explicitly here and below, so its content never
        // depends on a terminating zero.
        QTest::newRow("padded") << "AQID/w==" << true << QByteArray("\x01\x02\x03\xff", 4);
        QTest::newRow("no padding needed") << "AQID" << true << QByteArray("\x01\x02\x03", 3);
        // Empty text is a valid encoding of no bytes, not an error; refusing an empty frame is
        // left to the size checks.
        QTest::newRow("empty") << "" << true << QByteArray();
        QTest::newRow("missing padding") << "AQID/w" << false << QByteArray();
        QTest::newRow("line break inside") << "AQID\n/w==" << false << QByteArray();
        QTest::newRow("space") << "AQ ID/w==" << false << QByteArray();
        // Eight characters, so a check of the length alone would let this through; padding may
        // stand only at the end.
        QTest::newRow("padding in the middle") << "AQ==AQID" << false << QByteArray();
        QTest::newRow("url alphabet") << "AQID-w==" << false << QByteArray();
        // Four characters again, so the length is right and only the check against the alphabet
        // can refuse it.
        QTest::newRow("non-latin") << QString::fromUtf8("AQI\xc3\xa9") << false << QByteArray();
    }

    void base64IsStrict()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        const auto decoded = decodeBase64Strict(text);
        QCOMPARE(decoded.ok(), ok);
        if (ok)
            QCOMPARE(decoded.value(), bytes);
        else
            QCOMPARE(decoded.error().kind, CaptureError::Kind::malformed);
    }

    void pageAnswerIsRead_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("needOut");
        QTest::addColumn<bool>("ok");
        // Read only for refused answers; rows that succeed carry a filler value.
        QTest::addColumn<CaptureError::Kind>("kind");
        // A complete answer for a 1 x 1 frame: the text decodes to four zero bytes, one RGBA
        // pixel. The sizes are doubles, as JavaScript numbers are.
        const QVariantMap good{{"data", "AAAAAA=="}, {"srcWidth", 1.0}, {"srcHeight", 1.0},
                               {"outWidth", 1.0}, {"outHeight", 1.0}};
        // Works on a copy, so each row differs from the good answer in one key and a refusal can
        // be traced to it.
        auto without = [&good](const char *key) {
            QVariantMap map = good;
            map.remove(QLatin1String(key));
            return QVariant(map);
        };
        auto with = [&good](const char *key, const QVariant &value) {
            QVariantMap map = good;
            map.insert(QLatin1String(key), value);
            return QVariant(map);
        };
        QTest::newRow("complete") << QVariant(good) << true << true << CaptureError::Kind::malformed;
        // A null answer has its own kind, so a caller can tell that the page had no frame from an
        // answer that is broken.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << true << false << CaptureError::Kind::noFrame;
        QTest::newRow("not an object") << QVariant(QStringLiteral("x")) << true << false << CaptureError::Kind::malformed;
        QTest::newRow("no data") << without("data") << true << false << CaptureError::Kind::malformed;
        // QVariant would readily turn 12 into the text "12", so the type itself has to be checked,
        // not whether a conversion works. The width given as "1" in the next row is the same trap
        // the other way round.
        QTest::newRow("data not a string") << with("data", 12) << true << false << CaptureError::Kind::malformed;
        QTest::newRow("width a string") << with("srcWidth", "1") << true << false << CaptureError::Kind::malformed;
        QTest::newRow("no out size, needed") << without("outWidth") << true << false << CaptureError::Kind::malformed;
        // The same answer as the row above; only the caller's need for an output size decides
        // whether the missing key is an error.
        QTest::newRow("no out size, not needed") << without("outWidth") << false << true << CaptureError::Kind::malformed;
        QTest::newRow("bad base64") << with("data", "AAAA\nAA==") << true << false << CaptureError::Kind::malformed;
    }

    void pageAnswerIsRead()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, needOut);
        QFETCH(bool, ok);
        QFETCH(CaptureError::Kind, kind);
        const auto frame = readFrameAnswer(answer, needOut ? OutSize::required : OutSize::ignored);
        QCOMPARE(frame.ok(), ok);
        if (!ok)
            QCOMPARE(frame.error().kind, kind);
        else
            QCOMPARE(frame->rgba.size(), 4);
    }

    // Sizes are truncated, not rounded. The data holds 2 x 3 x 4 = 24 bytes, so rounding 2.9 up to
    // 3 would ask for 36 and the frame would be refused at the end.
    void sizesDropTheirFraction()
    {
        const QVariantMap answer{{"data", QString::fromLatin1(uniform(2, 3, 1, 2, 3, 4).toBase64())},
                                 {"srcWidth", 2.9}, {"srcHeight", 3.2}};
        const auto frame = readFrameAnswer(answer, OutSize::ignored);
        QVERIFY(frame.ok());
        QCOMPARE(frame->srcWidth, 2);
        QCOMPARE(frame->srcHeight, 3);
        // With the output size ignored, the source size stands in for it, so the frame can go on
        // to frameFromPage without being resized.
        QCOMPARE(frame->outWidth, 2);
        QVERIFY(frameFromPage(*frame).ok());
    }

    // A byte count other than width x height x 4 is refused on every path, never read past.
    void lengthMustMatch_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("srcW");
        QTest::addColumn<int>("srcH");
        QTest::addColumn<int>("outW");
        QTest::addColumn<int>("outH");
        QTest::addColumn<CaptureError::Kind>("kind");
        // A 4 x 3 frame needs 48 bytes; these two rows give 47 and 49.
        QTest::newRow("one short") << 4 * 4 * 3 - 1 << 4 << 3 << 4 << 3 << CaptureError::Kind::lengthMismatch;
        QTest::newRow("one long") << 4 * 4 * 3 + 1 << 4 << 3 << 4 << 3 << CaptureError::Kind::lengthMismatch;
        // 4 to 2 is a whole factor and 5 to 2 in the next row is not, so the two rows reach the
        // block reduction and the general scaling. They need 64 and 100 bytes and get 60 and 99.
        QTest::newRow("short, reduced") << 4 * 4 * 4 - 4 << 4 << 4 << 2 << 2 << CaptureError::Kind::lengthMismatch;
        QTest::newRow("short, scaled") << 99 << 5 << 5 << 2 << 2 << CaptureError::Kind::lengthMismatch;
        // Zero bytes is exactly what 0 x 3 x 4 gives, so the length check alone would accept this;
        // the size has to be checked for itself.
        QTest::newRow("zero width") << 0 << 0 << 3 << 0 << 3 << CaptureError::Kind::badSize;
        // The signs cancel: -2 x -2 x 4 is 16, the very count supplied.
        QTest::newRow("negative") << 16 << -2 << -2 << 1 << 1 << CaptureError::Kind::badSize;
        QTest::newRow("out zero") << 16 << 2 << 2 << 0 << 1 << CaptureError::Kind::badSize;
        // 100000 x 100000 x 4 is 40 000 000 000 bytes, past 32 bits. The size must be refused as
        // such, before a wrapped product is compared with the byte count.
        QTest::newRow("huge") << 16 << 100000 << 100000 << 1 << 1 << CaptureError::Kind::badSize;
    }

    void lengthMustMatch()
    {
        QFETCH(int, bytes);
        QFETCH(int, srcW);
        QFETCH(int, srcH);
        QFETCH(int, outW);
        QFETCH(int, outH);
        QFETCH(CaptureError::Kind, kind);
        const PageFrame frame{QByteArray(bytes, char(7)), srcW, srcH, outW, outH};
        const auto buffer = frameFromPage(frame);
        QVERIFY(!buffer.ok());
        QCOMPARE(buffer.error().kind, kind);
        // A still keeps the source size, so only a bad source refuses it.
        if (outW > 0)
            QVERIFY(!imageFromPage(frame).ok());
    }

    void rowsFollowTheStride()
    {
        // 3 x 2, every pixel its own colour: rows land at stride offsets, not packed.
        QByteArray rgba;
        // Pixel i is (10i, 10i + 1, 10i + 2), so a wrong row, column or channel shows up as a
        // different number. Opaque alpha keeps premultiplying from changing the values.
        for (int i = 0; i < 6; ++i)
            rgba.append(char(10 * i)).append(char(10 * i + 1)).append(char(10 * i + 2)).append(char(255));
        const auto frame = frameFromRGBA(rgba, 3, 2);
        QVERIFY(frame.ok());
        QCOMPARE(frame->stride(), FrameBuffer::rowAlignment);
        // Three pixels take 12 bytes. Without padding after them, a packed copy would pass the
        // checks below as well.
        QVERIFY(frame->stride() > 3 * 4);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int i = y * 3 + x;
                QCOMPARE(hex(frame->pixel(x, y)), hex(bgra(10 * i + 2, 10 * i + 1, 10 * i, 255)));
                QCOMPARE(frame->row(y)[x * 4], quint8(10 * i + 2)); // blue first in memory
            }
        }
        // The view has to carry the same stride; with a packed one its second row would begin
        // inside the padding. Pixel (2, 1) is i = 5, hence 50, 51, 52.
        const QImage view = frame->view();
        QCOMPARE(view.bytesPerLine(), frame->stride());
        QCOMPARE(view.pixel(2, 1), qRgba(50, 51, 52, 255));
    }

    // One straight pixel (200, 100, 50, 128) comes out premultiplied on every path.
    void alphaIsPremultipliedEverywhere()
    {
        // Each colour is scaled by 128 / 255 and rounded: 200 gives 100, 100 gives 50 and 50 gives
        // 25. The arguments run blue, green, red.
        const quint32 expected = bgra(25, 50, 100, 128);
        const QByteArray one = uniform(4, 4, 200, 100, 50, 128);

        const auto same = frameFromPage({one, 4, 4, 4, 4});
        QVERIFY(same.ok());
        QCOMPARE(hex(same->pixel(3, 3)), hex(expected));

        const auto halved = frameFromPage({one, 4, 4, 2, 2});
        QVERIFY(halved.ok());
        QCOMPARE(halved->width(), 2);
        QCOMPARE(hex(halved->pixel(1, 1)), hex(expected));

        // 3 to 2 is no whole factor, so this takes the scaling path, where filtering may round
        // differently; red and alpha may be one level off.
        const auto scaled = frameFromPage({uniform(3, 3, 200, 100, 50, 128), 3, 3, 2, 2});
        QVERIFY(scaled.ok());
        const quint32 p = scaled->pixel(1, 1);
        QVERIFY2(qAbs(int(p >> 16 & 0xff) - 100) <= 1 && qAbs(int(p >> 24) - 128) <= 1, qPrintable(hex(p)));

        const auto image = imageFromPage({one, 4, 4, 4, 4});
        QVERIFY(image.ok());
        QCOMPARE(image->format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(hex(reinterpret_cast<const quint32 *>(image->constScanLine(0))[0]), hex(expected));

        // PNG stores straight alpha: the colour comes back (within rounding).
        QImage png;
        QVERIFY(png.loadFromData(same->toPng(), "PNG"));
        // Undoing the premultiplication cannot restore every value: 100 x 255 / 128 is about 199,
        // not 200. Alpha is stored as it is and has to match exactly.
        const QRgb straight = png.pixel(0, 0);
        QVERIFY2(qAbs(qRed(straight) - 200) <= 2 && qAbs(qGreen(straight) - 100) <= 2 && qAlpha(straight) == 128,
                 qPrintable(hex(straight)));
    }

    void reductionWeighsColourByAlpha()
    {
        // A 2 x 2 block: one opaque red pixel, three transparent green ones. The green adds
        // no colour; the result is a quarter-covered red.
        QByteArray block;
        // The lengths are passed because the pixels contain zero bytes, at which a plain string
        // append would stop.
        block.append("\xff\x00\x00\xff", 4).append("\x00\xff\x00\x00", 4);
        block.append("\x00\xff\x00\x00", 4).append("\x00\xff\x00\x00", 4);
        const auto frame = frameFromPage({block, 2, 2, 1, 1});
        QVERIFY(frame.ok());
        // Red and alpha are both 255 / 4, rounded to 64. Averaging the straight colours first
        // would let in green of about 191 from pixels that cannot be seen.
        QCOMPARE(hex(frame->pixel(0, 0)), hex(bgra(0, 0, 64, 64)));
    }

    void reductionKeepsEachBlockApart()
    {
        // 4 x 2 source reduced to 2 x 1: left block white, right block black.
        QByteArray rgba;
        // Each source row is two white pixels, then two black. Blocks that read past their own
        // columns would come out grey.
        for (int y = 0; y < 2; ++y)
            rgba.append(uniform(2, 1, 255, 255, 255, 255)).append(uniform(2, 1, 0, 0, 0, 255));
        const auto frame = frameFromPage({rgba, 4, 2, 2, 1});
        QVERIFY(frame.ok());
        QCOMPARE(hex(frame->pixel(0, 0)), hex(bgra(255, 255, 255, 255)));
        QCOMPARE(hex(frame->pixel(1, 0)), hex(bgra(0, 0, 0, 255)));
    }

    void largeBlocksDoNotOverflow_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("2, white") << 2 << QColor(255, 255, 255);
        QTest::newRow("16, orange") << 16 << QColor(250, 140, 10);
        // 300 x 300 white pixels sum to 5.9e9 per channel: past 32 bits.
        QTest::newRow("300, white") << 300 << QColor(255, 255, 255);
        // 300 x 300 x 128 x 255 is about 2.9e9, which fits 32 bits unsigned but not signed, so
        // this row catches a signed sum.
        QTest::newRow("300, grey") << 300 << QColor(128, 128, 128);
        QTest::newRow("520, teal") << 520 << QColor(0, 200, 190);
    }

    void largeBlocksDoNotOverflow()
    {
        QFETCH(int, factor);
        QFETCH(QColor, colour);
        const auto frame = frameFromPage({uniform(factor, factor, colour.red(), colour.green(), colour.blue(), 255),
                                          factor, factor, 1, 1});
        QVERIFY(frame.ok());
        // The average of equal opaque pixels is that colour exactly, so no tolerance is given,
        // whatever the factor.
        QCOMPARE(hex(frame->pixel(0, 0)), hex(bgra(colour.blue(), colour.green(), colour.red(), 255)));
    }

    // One row for each way to the output size: a plain copy, a whole factor of 2, and 4 to 3,
    // which has to be scaled.
    void bottomFirstRowsComeOutUpright_data()
    {
        QTest::addColumn<QSize>("out");
        QTest::newRow("same size") << QSize(4, 4);
        QTest::newRow("halved") << QSize(2, 2);
        QTest::newRow("scaled") << QSize(3, 3);
    }

    void bottomFirstRowsComeOutUpright()
    {
        // A 4 x 4 source whose top half is red and bottom half blue, sent bottom row first.
        QFETCH(QSize, out);
        const QByteArray red = uniform(4, 2, 255, 0, 0, 255);
        const QByteArray blue = uniform(4, 2, 0, 0, 255, 255);
        const QByteArray topFirst = red + blue;
        const QByteArray bottomFirst = blue + red;
        const auto upright = frameFromPage({topFirst, 4, 4, out.width(), out.height(), RowOrder::topFirst});
        const auto flipped = frameFromPage({bottomFirst, 4, 4, out.width(), out.height(), RowOrder::bottomFirst});
        QVERIFY(upright.ok() && flipped.ok());
        // Only the first and last rows are compared with pure colours, since at 3 x 3 the middle
        // row may mix red and blue. The comparison of whole views below covers that row against
        // the upright frame.
        QCOMPARE(hex(flipped->pixel(0, 0)), hex(bgra(0, 0, 255, 255)));
        QCOMPARE(hex(flipped->pixel(0, out.height() - 1)), hex(bgra(255, 0, 0, 255)));
        QVERIFY(flipped->view() == upright->view());

        const auto image = imageFromPage({bottomFirst, 4, 4, 4, 4, RowOrder::bottomFirst});
        QVERIFY(image.ok());
        // The still has a path of its own through imageFromPage, so its row order is checked
        // separately.
        QCOMPARE(hex(image->pixel(0, 0)), hex(0xffff0000u));
        QCOMPARE(hex(image->pixel(0, 3)), hex(0xff0000ffu));
    }

    void answerSaysItsRowOrder_data()
    {
        QTest::addColumn<QVariant>("bottomUp");
        QTest::addColumn<RowOrder>("rows");
        QTest::newRow("absent") << QVariant() << RowOrder::topFirst;
        QTest::newRow("false") << QVariant(false) << RowOrder::topFirst;
        QTest::newRow("true") << QVariant(true) << RowOrder::bottomFirst;
        // QVariant converts the text "yes" to true, so only a real boolean may switch the order;
        // anything else keeps the top row first.
        QTest::newRow("not a boolean") << QVariant(QStringLiteral("yes")) << RowOrder::topFirst;
    }

    void answerSaysItsRowOrder()
    {
        QFETCH(QVariant, bottomUp);
        QFETCH(RowOrder, rows);
        QVariantMap answer{{"data", QString::fromLatin1(uniform(2, 2, 1, 2, 3, 4).toBase64())},
                           {"srcWidth", 2}, {"srcHeight", 2}, {"outWidth", 2}, {"outHeight", 2}};
        // An invalid variant stands for the absent key. Inserting it would test a key with an
        // empty value instead.
        if (bottomUp.isValid())
            answer.insert(QStringLiteral("bottomUp"), bottomUp);
        const auto frame = readFrameAnswer(answer, OutSize::required);
        QVERIFY(frame.ok());
        QCOMPARE(frame->rows, rows);
    }

    void stackedMatteLiesBelowTheColour()
    {
        // 2 x 1 with alphas 0 and 200, gap 1: 2 x 3, source row, zero row, matte row.
        QByteArray rgba;
        // The second pixel has alpha 200 (0xc8), the first is fully transparent; the matte must
        // show them as 200 and 0.
        rgba.append("\x00\x00\x00\x00", 4).append("\xff\x80\x00\xc8", 4);
        const auto source = frameFromRGBA(rgba, 2, 1);
        QVERIFY(source.ok());
        const auto stacked = makeStackedAlpha(*source, 1);
        QVERIFY(stacked);
        QCOMPARE(stacked->width(), 2);
        // The height is twice the source's plus the gap: 2 x 1 + 1 = 3.
        QCOMPARE(stacked->height(), 3);
        QCOMPARE(hex(stacked->pixel(0, 0)), hex(source->pixel(0, 0)));
        QCOMPARE(hex(stacked->pixel(1, 0)), hex(source->pixel(1, 0)));
        QCOMPARE(hex(stacked->pixel(0, 1)), hex(0));
        QCOMPARE(hex(stacked->pixel(1, 1)), hex(0));
        // The matte is opaque everywhere, with the alpha as a grey level. Alpha 0 becomes opaque
        // black, unlike the gap row, which is zero in every channel.
        QCOMPARE(hex(stacked->pixel(0, 2)), hex(bgra(0, 0, 0, 255)));
        QCOMPARE(hex(stacked->pixel(1, 2)), hex(bgra(200, 200, 200, 255)));

        // Without a gap the matte starts straight after the colour, here in row 1.
        const auto direct = makeStackedAlpha(*source, 0);
        QVERIFY(direct);
        QCOMPARE(direct->height(), 2);
        QCOMPARE(hex(direct->pixel(1, 1)), hex(bgra(200, 200, 200, 255)));

        // A negative gap and an empty source give no frame, so callers have to test the result
        // before using it.
        QVERIFY(!makeStackedAlpha(*source, -1));
        QVERIFY(!makeStackedAlpha(FrameBuffer(), 1));
    }

    void stackedFrameOfAWideSource()
    {
        // More pixels than a vector step, with a padded stride: every matte pixel matches.
        QByteArray rgba;
        // The alpha steps by 7 and wraps at 256, so neighbouring pixels differ and a matte shifted
        // by one column is noticed.
        for (int i = 0; i < 37 * 3; ++i)
            rgba.append(char(i)).append(char(2 * i)).append(char(3 * i)).append(char((i * 7) % 256));
        // 37 is no multiple of 4, 8 or 16, so a loop working in such steps has pixels left over at
        // the end of each row.
        const auto source = frameFromRGBA(rgba, 37, 3);
        QVERIFY(source.ok());
        const auto stacked = makeStackedAlpha(*source, 2);
        QVERIFY(stacked);
        QCOMPARE(stacked->height(), 8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) {
                const quint32 a = source->pixel(x, y) >> 24;
                QCOMPARE(stacked->pixel(x, y), source->pixel(x, y));
                // The matte starts at row 3 + 2 = 5. Pixel (10, 0) has alpha 70, so (10, 5) has to
                // be 0xff464646.
                QCOMPARE(hex(stacked->pixel(x, 5 + y)), hex(0xff000000u | a << 16 | a << 8 | a));
            }
        // The last pixel of the second gap row, where a colour row or a matte row written too far
        // would show.
        QCOMPARE(stacked->pixel(36, 4), 0u);
    }
};

KINORA_TEST_GUILESS_MAIN(FrameBufferTest)
#include "tst_frame_buffer.moc"
