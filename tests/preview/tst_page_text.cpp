// The page-text spellings: number literals and escaped strings that go into page scripts.
#include "preview/PageText.h"

#include <QTest>
#include "support/TestMain.h"

#include <cmath>
#include <limits>

using namespace kinora::preview;

// Pins the exact text that jsNumber, jsString, htmlAttribute and scriptSafeJson produce for values
// placed in page scripts and markup. Number and string cases come from tables: Qt Test runs each
// _data slot first, then calls the slot of the same name once per row, which fetches its columns
// by name. A further table parses jsNumber's text back into a double. The attribute and JSON cases
// are compared directly.
class PageTextTest : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 3.0 << "3.0";
        QTest::newRow("negative whole") << -2.0 << "-2.0";
        QTest::newRow("fraction") << 0.35 << "0.35";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("start") << 3.5 << "3.5";
        QTest::newRow("large") << 1e21 << "1e+21";
        QTest::newRow("small") << 1e-7 << "1e-07";
        QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
        QTest::newRow("smallest plain") << 0.0001 << "0.0001";
        QTest::newRow("below plain") << 0.00005 << "5e-05";
        QTest::newRow("hundred-thousandth") << 0.00001 << "1e-05";
        QTest::newRow("negative small") << -0.0002 << "-0.0002";
        QTest::newRow("round thousands stay plain") << 100000.0 << "100000.0";
        // Whole values stay plain up to 2^53 = 9007199254740992; the next double, two higher,
        // switches to exponent form.
        QTest::newRow("two to the 53 stays plain") << 9007199254740992.0 << "9007199254740992.0";
        QTest::newRow("above two to the 53") << 9007199254740994.0 << "9.007199254740994e+15";
        // In doubles 2.45 - 1.6 is not exactly 0.85, and the trailing digit must survive rather
        // than be tidied away.
        QTest::newRow("computed difference kept unrounded") << 2.45 - 1.6 << "0.8500000000000001";
        // Comparing text catches a lost sign here; as numbers, -0.0 and 0.0 are equal.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("nan is zero") << std::numeric_limits<double>::quiet_NaN() << "0.0";
        QTest::newRow("infinity is the largest finite")
            << std::numeric_limits<double>::infinity() << "1.7976931348623157e+308";
    }

    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(jsNumber(value), text);
    }

    void numbersReadBack_data()
    {
        QTest::addColumn<double>("value");
        for (double v : {0.1 + 0.2, 1920.0, 123456789.125, 5e-324, 2.5e15, -0.000123})
            QTest::newRow(qPrintable(QString::number(v, 'g', 17))) << v;
    }

    void numbersReadBack()
    {
        QFETCH(double, value);
        bool ok = false;
        QCOMPARE(jsNumber(value).toDouble(&ok), value);
        QVERIFY(ok);
    }

    void strings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain id") << "scene-0" << "\"scene-0\"";
        QTest::newRow("quotes") << "a\"b'c" << "\"a\\\"b\\'c\"";
        QTest::newRow("backslash") << "a\\b" << "\"a\\\\b\"";
        QTest::newRow("line breaks") << "a\nb\rc\td" << "\"a\\nb\\rc\\td\"";
        QTest::newRow("line separators") << QString::fromUtf16(u"a\u2028b\u2029c") << "\"a\\u2028b\\u2029c\"";
        QTest::newRow("script end") << "</script><b>" << "\"<\\/script><b>\"";
        // Inside a script element, an HTML parser that meets <!-- and then <script> no longer ends
        // the element at the next </script>. Escaping the ! breaks that sequence, while the
        // string's value in JavaScript is unchanged.
        QTest::newRow("comment start") << "<!--<script>" << "\"<\\u0021--<script>\"";
        QTest::newRow("bang alone") << "a!" << "\"a!\"";
        QTest::newRow("slash alone") << "a/b" << "\"a/b\"";
        // Built from a QChar because a C string literal would end at the nul and give empty text.
        QTest::newRow("nul") << QString(QChar(0)) << "\"\\u0000\"";
        QTest::newRow("non-ascii kept") << QString::fromUtf16(u"caf\u00e9 \U0001F4CB") << QString::fromUtf16(u"\"caf\u00e9 \U0001F4CB\"");
    }

    void strings()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(jsString(text), literal);
    }

    void attributes()
    {
        QCOMPARE(htmlAttribute(u"scene-1"), QStringLiteral("scene-1"));
        QCOMPARE(htmlAttribute(u"\"><script>x</script>"),
                 QStringLiteral("&quot;&gt;&lt;script&gt;x&lt;/script&gt;"));
        QCOMPARE(htmlAttribute(u"a&b'c"), QStringLiteral("a&amp;b&#39;c"));
    }

    void jsonForScripts()
    {
        // JSON allows \/ for a slash, so the parsed text is still </script>.
        QCOMPARE(scriptSafeJson(R"({"text":"</script>"})"), QStringLiteral(R"({"text":"<\/script>"})"));
        QCOMPARE(scriptSafeJson(QString::fromUtf16(u"{\"a\":\"\u2028\"}").toUtf8()),
                 QStringLiteral("{\"a\":\"\\u2028\"}"));
    }
};

KINORA_TEST_GUILESS_MAIN(PageTextTest)
#include "tst_page_text.moc"
