// Stored colour texts to colours and back: the reading rules of the text (runs of "#", the
// scanner's white space, prefix and trailing junk), the rounding of components, and the round
// trip every stored code relies on.
#include "widgets/HexColor.h"

#include <QTest>
#include "support/TestMain.h"

#include <array>

using namespace kinora::widgets;

// Reading and writing are checked apart by tables first, then together over the full 24-bit range,
// so a broken rule shows up under a named row before the long loop reports it.
class HexColorTest : public QObject
{
    Q_OBJECT

private slots:
    void readsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rgb"); // the colour read, as #rrggbb

        QTest::newRow("upper case") << "#F9D54B" << "#f9d54b";
        QTest::newRow("lower case, no #") << "f9d54b" << "#f9d54b";
        QTest::newRow("runs of # at both ends") << "##f9d54b#" << "#f9d54b";
        // The text is read as the number 0xfff, which fills only the low 12 bits: red 00, green
        // 0f, blue ff.
        QTest::newRow("three digits are a number, not a shorthand") << "#fff" << "#000fff";
        QTest::newRow("eight digits keep the low 24 bits") << "#ff0000ff" << "#0000ff";
        QTest::newRow("empty") << "" << "#000000";
        QTest::newRow("lone #") << "#" << "#000000";
        QTest::newRow("only #") << "####" << "#000000";
        QTest::newRow("no digit first") << "zzzzzz" << "#000000";
        QTest::newRow("no digit after #") << "#zz0000" << "#000000";
        QTest::newRow("trailing letters ignored") << "12ab34zz" << "#12ab34";
        QTest::newRow("0x prefix") << "0x00ff00" << "#00ff00";
        QTest::newRow("0X prefix") << "0X00FF00" << "#00ff00";
        // The "#" is stripped only at the very ends of the text. Here a space comes first, so the
        // "#" remains, and the scan skips the space and stops there with no digits read.
        QTest::newRow("space before # stops the scan") << " #ffffff" << "#000000";
        QTest::newRow("white space skipped") << "#\t ffffff" << "#ffffff";
        QTest::newRow("trailing space after digits") << "#123456 " << "#123456";
        // Only the digits before the inner "#" are read, giving 0x12, which lands in blue.
        QTest::newRow("inner # stays and stops") << "#12#34" << "#000012";
        QTest::newRow("sign is no digit") << "-ffffff" << "#000000";
        QTest::newRow("0x without digits") << "0xzz" << "#000000";
        QTest::newRow("full-width digits are no digits") << QStringLiteral("\uff11\uff12") << "#000000";
        // Sixteen digits just fill 64 bits, so nothing overflows and the low 24 bits are kept.
        QTest::newRow("sixteen digits") << "ffffffffff123456" << "#123456";
        // One digit more no longer fits in 64 bits. The result is all ones, hence white; merely
        // dropping the high bits would have given black.
        QTest::newRow("overflow counts as all ones") << "10000000000000000" << "#ffffff";
    }

    void readsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, rgb);

        const QColor color = colorFromHex(text);
        // Unreadable text also gives a valid, opaque colour, black, so validity cannot tell a
        // caller that the text was bad.
        QVERIFY(color.isValid());
        QCOMPARE(color.alpha(), 255);
        QCOMPARE(color.spec(), QColor::Rgb);
        QCOMPARE(color.name(QColor::HexRgb), rgb);
    }

    void componentsAreBytesOver255()
    {
        const QColor color = colorFromHex(u"#fff");
        // The bytes of 0x000fff are 0, 15 and 255, and each component must be its byte divided by
        // 255.
        QCOMPARE(color.redF(), 0.0f);
        QCOMPARE(color.greenF(), 15.0f / 255.0f);
        QCOMPARE(color.blueF(), 1.0f);
    }

    void writesText_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("text");

        // 0.5 * 255 = 127.5 goes up to 128, which is 0x80; cutting the fraction off would give 7f.
        QTest::newRow("grey 0.5 rounds up") << QColor::fromRgbF(0.5f, 0.5f, 0.5f) << "#808080";
        QTest::newRow("opaque white") << QColor(Qt::white) << "#ffffff";
        QTest::newRow("half-transparent white") << QColor::fromRgbF(1, 1, 1, 0.5f) << "#ffffff";
        QTest::newRow("lower-case digits") << QColor(0xf9, 0xd5, 0x4b) << "#f9d54b";
        QTest::newRow("zero-padded") << QColor(1, 2, 3) << "#010203";
        QTest::newRow("from HSV") << QColor::fromHsv(0, 255, 255) << "#ff0000";
        QTest::newRow("from CMYK") << QColor::fromCmykF(0, 1, 0, 0) << "#ff00ff";
        // Extended RGB can hold components outside 0 to 1, so they are clamped before becoming
        // bytes: 1.5 gives ff and -0.25 gives 00.
        QTest::newRow("extended, clamped") << QColor::fromRgbF(1.5f, -0.25f, 0.5f).toExtendedRgb()
                                           << "#ff0080";
        QTest::newRow("invalid") << QColor() << "#000000";
    }

    void writesText()
    {
        QFETCH(QColor, color);
        QFETCH(QString, text);
        QCOMPARE(hexString(color), text);
    }

    // Callers tell a picked colour from a loaded one by comparing texts: every code, in both
    // letter cases, must come back as itself in lower case.
    void everyCodeRoundTrips()
    {
        static constexpr char lower[] = "0123456789abcdef";
        static constexpr char upper[] = "0123456789ABCDEF";
        // Only the leading "#" is set here; the loop overwrites the other six places for each
        // code. Neither array ends in a null, so the views below must be given their size.
        std::array<QChar, 7> typed{u'#'};
        std::array<char, 7> expected{'#'};
        // Failures are counted and checked once after the loop, so the message can give the total
        // as well as the first bad code.
        int failures = 0;
        QString firstFailure;
        for (int code = 0; code <= 0xffffff; ++code) {
            // Odd codes are typed in upper case, even ones in lower case.
            const char *digits = (code & 1) ? upper : lower;
            for (int i = 0; i < 6; ++i) {
                // Takes the digits from the highest down, with shifts 20, 16 and so on to 0: for
                // 0x12ab34 and i = 2 the shift is 12, which gives a.
                const int nibble = (code >> (20 - 4 * i)) & 0xf;
                typed[1 + i] = QLatin1Char(digits[nibble]);
                expected[1 + i] = lower[nibble];
            }
            const QString back = hexString(colorFromHex(QStringView(typed.data(), typed.size())));
            if (back != QLatin1StringView(expected.data(), expected.size())) {
                if (failures++ == 0)
                    firstFailure = QString(typed.data(), typed.size()) + QStringLiteral(" -> ") + back;
            }
        }
        QVERIFY2(failures == 0, qPrintable(QString::number(failures) + QStringLiteral(" codes, first ") + firstFailure));
    }
};

KINORA_TEST_GUILESS_MAIN(HexColorTest)
#include "tst_hex_color.moc"
