/*
 * Checks the texts that the label formatters make from seconds, speeds and factors, under two
 * numeric locales. A comma-decimal locale is compiled once into a temporary folder, and LOCPATH
 * points the C library to it. The global data table then runs each test function once per locale:
 * init() switches LC_NUMERIC before a row and cleanup() puts "C" back after it. The expected texts
 * are the same in both runs, so a formatter that followed the locale would fail in the second one.
 */
#include "support/TestMain.h"
#include "widgets/TimeLabels.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using namespace kinora::widgets;

// Every table runs twice: in the "C" locale and in a locale whose decimal point is a comma.
// QApplication takes LC_NUMERIC from the user's environment, where snprintf would then write
// "1,50"; the labels must not follow it.
class TimeLabelsTest : public QObject
{
    Q_OBJECT

public:
    // The comma locale is built from the system's de_DE numeric definition into a folder of
    // the test's own (LOCPATH), so nothing depends on the locales installed on the machine.
    static constexpr const char *kCommaLocale = "comma_decimal";

private:
    // Holds the compiled locale and has to live as long as LOCPATH points into it; the folder is
    // deleted together with the test object.
    QTemporaryDir m_locales;

private slots:
    // Runs once before the other tests. The order matters: write the definition, compile it, check
    // the result, and only then set LOCPATH, because init() loads the locale by name through it.
    void initTestCase()
    {
        QVERIFY(m_locales.isValid());
        const QString source = m_locales.filePath(QStringLiteral("comma.def"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n");
        // Closing flushes the buffered text to disk, so that localedef reads a complete
        // definition.
        file.close();
        QProcess localedef;
        // Warnings and errors share one channel, so the readAll() below can show all of the tool's
        // output when the locale was not produced.
        localedef.setProcessChannelMode(QProcess::MergedChannels);
        // -c: the other categories are left out on purpose; localedef warns about them and
        // exits with 1, so the result is judged by the locale itself below.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"),
                         QStringLiteral("ANSI_X3.4-1968"), m_locales.filePath(QLatin1String(kCommaLocale))});
        QVERIFY2(localedef.waitForStarted(), "localedef is missing (libc-bin)");
        QVERIFY(localedef.waitForFinished(60000));
        QVERIFY2(QFile::exists(m_locales.filePath(QLatin1String(kCommaLocale) + QStringLiteral("/LC_NUMERIC"))),
                 localedef.readAll().constData());
        // The C library looks in this folder when setlocale is given a bare name such as
        // "comma_decimal".
        qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
    }

    void cleanupTestCase()
    {
        // The process leaves the temporary locale before the variable that leads to it is removed.
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
    }

    // This is the global table of Qt Test: its rows multiply with those of each function, so the
    // 16 rows of secondsLabel make 32 runs.
    void initTestCase_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("C") << QByteArray("C");
        QTest::newRow("comma decimal") << QByteArray(kCommaLocale);
    }

    void init()
    {
        QFETCH_GLOBAL(QByteArray, locale);
        // setlocale returns null when it cannot load a locale and leaves the old one in force.
        // Without this check the comma run would quietly repeat the "C" run.
        QVERIFY2(std::setlocale(LC_NUMERIC, locale.constData()), locale.constData());
    }

    // Runs after failed rows too, so a comma locale does not reach the framework's own work
    // between tests.
    void cleanup() { std::setlocale(LC_NUMERIC, "C"); }

    // The run is only worth something if the C library really writes commas there.
    void localeIsInEffect()
    {
        QFETCH_GLOBAL(QByteArray, locale);
        char buffer[32];
        // Covers both the fixed and the %g form, since a decimal point appears in either.
        std::snprintf(buffer, sizeof buffer, "%.2f %g", 1.5, 2.0 / 3.0);
        QCOMPARE(QByteArray(buffer), locale == "C" ? QByteArray("1.50 0.666667") : QByteArray("1,50 0,666667"));
    }

    void secondsLabel_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0s";
        QTest::newRow("0.25") << 0.25 << "0.25s";
        QTest::newRow("1.5") << 1.5 << "1.5s";
        QTest::newRow("3") << 3.0 << "3s";
        // With two decimals this is "10.00": removing zeros has to stop at the point, or the label
        // would become "1s".
        QTest::newRow("10 keeps the zero of its whole part") << 10.0 << "10s";
        QTest::newRow("100.5") << 100.5 << "100.5s";
        QTest::newRow("59.5") << 59.5 << "59.5s";
        QTest::newRow("60") << 60.0 << "60s";
        QTest::newRow("3600") << 3600.0 << "3600s";
        QTest::newRow("0.004 rounds to zero") << 0.004 << "0s";
        QTest::newRow("1.999 rounds up") << 1.999 << "2s";
        QTest::newRow("-1.5") << -1.5 << "-1.5s";
        // Two decimals give "-0.00", and removing the zeros and the point leaves "-0".
        QTest::newRow("-0.001 keeps its sign") << -0.001 << "-0s";
        // The stored double of 0.125 is exact, and printf rounds its half to even.
        QTest::newRow("0.125 half to even") << 0.125 << "0.12s";
        // 1.005 is stored as 1.00499999999999989..., so it rounds down.
        QTest::newRow("1.005 as stored") << 1.005 << "1s";
        QTest::newRow("large") << 1e15 << "1000000000000000s";
    }

    void secondsLabel()
    {
        QFETCH(double, seconds);
        // QTEST compares the result with the "text" column of the current row.
        QTEST(formatSecondsLabel(seconds), "text");
    }

    void minutesSecondsLabel_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0s";
        QTest::newRow("0.4") << 0.4 << "0s";
        QTest::newRow("0.5 rounds away from zero") << 0.5 << "1s";
        QTest::newRow("59.4") << 59.4 << "59s";
        // Rounding comes before the split into minutes: 59.5 becomes 60 whole seconds, hence "1m"
        // and not "60s". A remainder of zero seconds is left out.
        QTest::newRow("59.5") << 59.5 << "1m";
        QTest::newRow("60") << 60.0 << "1m";
        QTest::newRow("61") << 61.0 << "1m 1s";
        QTest::newRow("90") << 90.0 << "1m 30s";
        QTest::newRow("3600 has no hours") << 3600.0 << "60m";
        QTest::newRow("3661") << 3661.0 << "61m 1s";
        QTest::newRow("-0.4") << -0.4 << "0s";
        QTest::newRow("-0.5 rounds away from zero") << -0.5 << "-1s";
        QTest::newRow("-5") << -5.0 << "-5s";
        // The split applies to positive times only; -600 is not turned into "-10m".
        QTest::newRow("-600 keeps the seconds form") << -600.0 << "-600s";
        // Past the whole-number range the window never reaches: written as it is.
        QTest::newRow("1e19") << 1e19 << "1e+19s";
        // Infinity and NaN have no whole number of seconds, so they are written as printf writes
        // them, with the unit added.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "infs";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nans";
    }

    void minutesSecondsLabel()
    {
        QFETCH(double, seconds);
        QTEST(formatMinutesSecondsLabel(seconds), "text");
    }

    void lengthLabel_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0s";
        QTest::newRow("0.25") << 0.25 << "0.25s";
        QTest::newRow("10.25") << 10.25 << "10.25s";
        QTest::newRow("59.99") << 59.99 << "59.99s";
        // The two-decimal rounding happens before the minute test: 59.999 becomes 60.00 and turns
        // into a minute, while 59.99 stays in seconds.
        QTest::newRow("59.999 is a minute") << 59.999 << "1m";
        QTest::newRow("60") << 60.0 << "1m";
        QTest::newRow("61.5") << 61.5 << "1m 1.5s";
        QTest::newRow("90.25") << 90.25 << "1m 30.25s";
        QTest::newRow("3661") << 3661.0 << "61m 1s";
        QTest::newRow("-5.5 keeps the seconds form") << -5.5 << "-5.5s";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "infs";
    }

    void lengthLabel()
    {
        QFETCH(double, seconds);
        QTEST(formatLengthLabel(seconds), "text");
    }

    void speedLabel_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        // The twelve speed stops.
        QTest::newRow("1/16") << 0.0625 << "1/16×";
        // The fraction form comes from the reciprocal: 1 / 0.125 is 8, a whole number, so the
        // label is "1/8×".
        QTest::newRow("1/8") << 0.125 << "1/8×";
        QTest::newRow("1/4") << 0.25 << "1/4×";
        QTest::newRow("1/2") << 0.5 << "1/2×";
        QTest::newRow("3/4") << 0.75 << "3/4×";
        QTest::newRow("1") << 1.0 << "1×";
        QTest::newRow("1.5") << 1.5 << "1.5×";
        QTest::newRow("2") << 2.0 << "2×";
        QTest::newRow("3") << 3.0 << "3×";
        QTest::newRow("4") << 4.0 << "4×";
        QTest::newRow("8") << 8.0 << "8×";
        QTest::newRow("16") << 16.0 << "16×";
        // The edge cases.
        QTest::newRow("0") << 0.0 << "0×";
        QTest::newRow("0.3") << 0.3 << "0.3×";
        QTest::newRow("0.333: 1/q is 0.003 off 3") << 0.333 << "0.333×";
        QTest::newRow("0.3333: within 0.001 of 1/3") << 0.3333 << "1/3×";
        QTest::newRow("0.4: 2.5 is no whole number") << 0.4 << "0.4×";
        QTest::newRow("1.25") << 1.25 << "1.25×";
        // 1 / 0.9999 is about 1.0001, within 0.001 of 1, so the fraction form wins and gives
        // "1/1×". For 0.999 in the next row the reciprocal is about 1.001001, just outside, and
        // the plain number is written.
        QTest::newRow("0.9999: the fraction test comes first") << 0.9999 << "1/1×";
        QTest::newRow("0.999") << 0.999 << "0.999×";
        QTest::newRow("-0.5") << -0.5 << "-0.5×";
        QTest::newRow("-2") << -2.0 << "-2×";
        QTest::newRow("two thirds: six significant digits") << 2.0 / 3.0 << "0.666667×";
        QTest::newRow("1/7 exactly") << 1.0 / 7.0 << "1/7×";
        QTest::newRow("small: exponent form") << 0.00001234 << "1.234e-05×";
        QTest::newRow("large fraction: exponent form") << 1234567.5 << "1.23457e+06×";
        QTest::newRow("large whole: integer") << 1e12 << "1000000000000×";
        // The reciprocal is 1e300, too large for an integer type, so the fraction form has to be
        // ruled out before any conversion.
        QTest::newRow("tiny rate: reciprocal past the range") << 1e-300 << "1e-300×";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "inf×";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan×";
    }

    void speedLabel()
    {
        QFETCH(double, rate);
        QTEST(formatSpeedLabel(rate), "text");
    }

    void factorLabel_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.25") << 1.25 << "1.25×";
        QTest::newRow("1 without a point") << 1.0 << "1×";
        QTest::newRow("2") << 2.0 << "2×";
        QTest::newRow("0.95 no fraction form") << 0.95 << "0.95×";
        // Unlike the speed label, which writes 0.5 as "1/2×", a factor stays decimal.
        QTest::newRow("0.5 no fraction form") << 0.5 << "0.5×";
        // 0.05 has no exact double, so the product misses 1.2 slightly; six significant digits
        // hide the difference.
        QTest::newRow("step 24: a hair above 1.2") << 0.05 * 24 << "1.2×";
        QTest::newRow("step 23") << 0.05 * 23 << "1.15×";
        QTest::newRow("3") << 3.0 << "3×";
        QTest::newRow("six significant digits") << 1.2345678 << "1.23457×";
    }

    void factorLabel()
    {
        QFETCH(double, factor);
        QTEST(formatFactorLabel(factor), "text");
    }

    void timesSignIsU00D7()
    {
        // Comparing the UTF-8 bytes tells the multiplication sign from a letter x and does not
        // depend on how this source's own literals are read.
        QCOMPARE(formatSpeedLabel(2).toUtf8(), QByteArray("2\xC3\x97"));
    }
};

KINORA_TEST_MAIN(TimeLabelsTest)

#include "tst_time_labels.moc"
