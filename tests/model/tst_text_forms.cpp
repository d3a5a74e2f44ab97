/*
 * Checks the text forms of UUIDs, dates and doubles by writing values, reading text back and
 * comparing the results. Each function ending in _data fills a table, and QtTest runs the slot of
 * the same name once for each row, so a new case is usually just a new row. The writers are held
 * to one exact spelling. The parsers return an optional, and the tests look at has_value() before
 * they touch the value.
 */
#include "model/TextForms.h"

#include <QtTest>
#include "support/TestMain.h"

#include <clocale>
#include <cmath>
#include <limits>

using namespace kinora;

class TextFormsTest : public QObject
{
    Q_OBJECT

private slots:
    void uuidIsUpperCase();
    void parseUuid_data();
    void parseUuid();
    void isoDate_data();
    void isoDate();
    void isoDateDropsFractions();
    void parseIsoDate_data();
    void parseIsoDate();
    void doubleText_data();
    void doubleText();
    void doubleTextRoundTrips();
    void doubleTextIgnoresProcessLocale();
    void parseDouble_data();
    void parseDouble();
};

void TextFormsTest::uuidIsUpperCase()
{
    // Lower-case input shows that the capitals come from uuidText() and not from the text the UUID
    // was made of.
    const QUuid uuid = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    QCOMPARE(text::uuidText(uuid), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    const QUuid fresh = QUuid::createUuid();
    // The expected side is wrapped in an optional, so a refused parse fails the comparison instead
    // of dereferencing an empty optional.
    QCOMPARE(text::parseUuid(text::uuidText(fresh)), std::optional<QUuid>(fresh));
}

void TextFormsTest::parseUuid_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << true;
    QTest::newRow("lower") << "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" << true;
    // The nil UUID is a valid value here. QUuid::fromString() also returns it for text it can't
    // read, so only the empty optional tells a refusal from a real nil.
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << true;
    // QUuid::fromString() takes braces, so parseUuid() has to be stricter than the Qt call.
    QTest::newRow("braces") << "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}" << false;
    QTest::newRow("no dashes") << "E621E1F8C36C495A93FC0C247A3E6E5F" << false;
    QTest::newRow("bad digit") << "G621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
    // Still 36 characters with four dashes and 32 digits: only the place of the first dash is
    // wrong, so counting characters would not catch it.
    QTest::newRow("dash moved") << "E621E1F-8C36C-495A-93FC-0C247A3E6E5F" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << " E621E1F8-C36C-495A-93FC-0C247A3E6E5F" << false;
}

void TextFormsTest::parseUuid()
{
    QFETCH(QString, input);
    QFETCH(bool, valid);
    const std::optional<QUuid> parsed = text::parseUuid(input);
    QCOMPARE(parsed.has_value(), valid);
    // Refused rows have nothing to dereference. Upper-casing the input lets the lower-case row
    // share the check, since uuidText() writes capitals.
    if (valid)
        QCOMPARE(text::uuidText(*parsed), input.toUpper());
}

void TextFormsTest::isoDate_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utc") << QDateTime(QDate(2026, 12, 13), QTime(7, 22, 33), QTimeZone::utc())
                         << "2026-12-13T07:22:33Z";
    // The zone is 3600 s east of UTC, so 00:30 on 1 January is 23:30 the evening before: the hour,
    // day, month and year all change.
    QTest::newRow("offset becomes utc")
        << QDateTime(QDate(2026, 1, 1), QTime(0, 30, 0), QTimeZone(3600))
        << "2025-12-31T23:30:00Z";
    // An invalid moment is written as empty text, which parseIsoDate() refuses in turn.
    QTest::newRow("invalid") << QDateTime() << "";
}

void TextFormsTest::isoDate()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, expected);
    QCOMPARE(text::isoDateText(moment), expected);
}

void TextFormsTest::isoDateDropsFractions()
{
    // With 999 ms, rounding would give second 34; the expected 33 shows that the fraction is cut
    // off.
    const QDateTime moment(QDate(2026, 12, 13), QTime(7, 22, 33, 999), QTimeZone::utc());
    QCOMPARE(text::isoDateText(moment), QStringLiteral("2026-12-13T07:22:33Z"));
}

void TextFormsTest::parseIsoDate_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: rejected
    QTest::newRow("z") << "2026-12-13T07:22:33Z" << "2026-12-13T07:22:33Z";
    QTest::newRow("end of a leap day") << "2024-02-29T23:59:59Z" << "2024-02-29T23:59:59Z";
    // This row and the next two name the same moment as the first row, 07:22:33 UTC. They are
    // refused for their form: only a capital Z is taken as the zone.
    QTest::newRow("plus offset") << "2026-12-13T08:22:33+01:00" << "";
    QTest::newRow("minus offset") << "2026-12-13T02:22:33-05:00" << "";
    QTest::newRow("zero offset") << "2026-12-13T07:22:33+00:00" << "";
    QTest::newRow("lower-case z") << "2026-12-13T07:22:33z" << "";
    QTest::newRow("lower-case t") << "2026-12-13t07:22:33Z" << "";
    QTest::newRow("fraction") << "2026-12-13T07:22:33.5Z" << "";
    QTest::newRow("no zone") << "2026-12-13T07:22:33" << "";
    QTest::newRow("bad month") << "2026-13-13T07:22:33Z" << "";
    // The digits fit the pattern, but February has no day 30, so the calendar is checked too.
    QTest::newRow("bad day") << "2026-02-30T07:22:33Z" << "";
    QTest::newRow("space") << "2026-12-13 07:22:33Z" << "";
    QTest::newRow("empty") << "" << "";
}

void TextFormsTest::parseIsoDate()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const std::optional<QDateTime> parsed = text::parseIsoDate(input);
    // An empty expected text doubles as the "refused" flag, which saves the table a separate
    // column.
    QCOMPARE(parsed.has_value(), !expected.isEmpty());
    if (parsed) {
        QCOMPARE(text::isoDateText(*parsed), expected);
        // Checked apart from the text, because isoDateText() converts to UTC and would print the
        // same for a moment held in another zone.
        QCOMPARE(parsed->timeSpec(), Qt::UTC);
    }
}

void TextFormsTest::doubleText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // The text uses as few digits as will still read back as the same double: one for 0.1, sixteen
    // for a third, seventeen for 0.1 + 0.2. A whole number gets no ".0".
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("integral") << 3.0 << "3";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("third") << 1.0 / 3.0 << "0.3333333333333333";
    QTest::newRow("sum") << 0.1 + 0.2 << "0.30000000000000004";
    QTest::newRow("big") << 1e21 << "1e+21";
    QTest::newRow("small") << 5e-324 << "5e-324";
    // Values that are not finite are replaced by finite ones: NaN by 0, the infinities by the
    // largest double of their sign. They do not survive a round trip, although parseDouble()
    // itself accepts "inf".
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "1.7976931348623157e+308";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-1.7976931348623157e+308";
}

void TextFormsTest::doubleText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(text::doubleText(value), expected);
}

void TextFormsTest::doubleTextRoundTrips()
{
    const double values[] = {0.1, 1.0 / 3.0, 123456.789, 6.02214076e23, -1e-300, 0.4602510460251046, 2.0 / 2.75};
    for (const double value : values) {
        const std::optional<double> back = text::parseDouble(text::doubleText(value));
        QVERIFY(back.has_value());
        QCOMPARE(*back, value);
    }
}

void TextFormsTest::doubleTextIgnoresProcessLocale()
{
    // A German process locale writes "0,5" with printf; the text forms must not.
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because the next setlocale() call may overwrite the text this pointer refers
    // to. A failed switch returns null and leaves the locale alone, so the skip below has nothing
    // to restore.
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        QSKIP("no de_DE locale on this machine");
    // Both results are taken first and compared after the locale is restored: a failing QCOMPARE
    // returns from the function and would leave the German locale to the tests that follow.
    const QString written = text::doubleText(0.5);
    // A reader bound to the German locale would stop at the dot and give 1; reading on to the
    // exponent overflows to infinity.
    const std::optional<double> read = text::parseDouble(QStringLiteral("1.5e999"));
    std::setlocale(LC_NUMERIC, saved.constData());
    QCOMPARE(written, QStringLiteral("0.5"));
    QVERIFY(read && std::isinf(*read));
}

void TextFormsTest::parseDouble_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("int") << "2" << true << 2.0;
    QTest::newRow("fraction") << "1.7" << true << 1.7;
    QTest::newRow("plus") << "+1.5" << true << 1.5;
    QTest::newRow("minus") << "-3" << true << -3.0;
    QTest::newRow("leading dot") << ".5" << true << 0.5;
    QTest::newRow("exponent") << "1e3" << true << 1000.0;
    QTest::newRow("inf") << "inf" << true << std::numeric_limits<double>::infinity();
    QTest::newRow("Infinity") << "-Infinity" << true << -std::numeric_limits<double>::infinity();
    // Out of range is not an error: too large becomes infinity and too small becomes 0, both with
    // a value.
    QTest::newRow("overflow") << "1e999" << true << std::numeric_limits<double>::infinity();
    QTest::newRow("underflow") << "1e-999" << true << 0.0;
    // Refused as a whole; the leading 1 is not returned. The last column is a filler in refused
    // rows, as parseDouble() compares it only for valid ones.
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("space") << " 1" << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    QTest::newRow("double sign") << "+-1" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TextFormsTest::parseDouble()
{
    QFETCH(QString, input);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    const std::optional<double> parsed = text::parseDouble(input);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, expected);
}

KINORA_TEST_GUILESS_MAIN(TextFormsTest)
#include "tst_text_forms.moc"
