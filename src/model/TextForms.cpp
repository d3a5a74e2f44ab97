/*
 * Converts UUIDs, dates and doubles to and from their stored text. The UUID and date readers check
 * the shape character by character before handing over to Qt, so looser spellings that Qt might
 * take are refused. Doubles go through to_chars and from_chars, which ignore the process locale. A
 * reader reports bad input as an empty optional.
 */
#include "model/TextForms.h"

#include <QTimeZone>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <locale.h>
#include <stdlib.h>

namespace kinora::text {

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    // fromString signals failure just by a null UUID, which is why the shape is checked above.
    return QUuid::fromString(text);
}

QString isoDateText(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    QDateTime utc = moment.toUTC();
    // Rebuilding the time from hour, minute and second sets the milliseconds to zero.
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

namespace {

// Reads `count` decimal digits at `pos`; -1 when any is not a digit.
int digitsAt(QStringView text, qsizetype pos, int count)
{
    // The caller must make sure that pos + count lies within the text. With at most four digits,
    // as used here, the value cannot overflow: "07" goes 0, then 0 * 10 + 7 = 7.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseIsoDate(QStringView text)
{
    // 2026-12-13T07:22:33Z, exactly: the one form the files hold.
    if (text.size() != 20)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':'
        || text[19] != u'Z')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    // Digits alone do not make a date: 2026-02-30 or a 24th hour gets this far and is refused by
    // isValid().
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

double clampToFinite(double value)
{
    if (std::isnan(value))
        return 0.0;
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    return value;
}

QString doubleText(double value)
{
    // The longest shortest-form double, such as "-2.2250738585072014e-308", has 24 characters, so
    // to_chars always has room. It writes no terminating zero; the length comes from result.ptr.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), clampToFinite(value));
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

std::optional<double> parseDouble(QStringView text)
{
    if (text.isEmpty() || text.size() > 400)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        // Checked before narrowing: U+0131 cut down to one byte would be 0x31, the digit "1".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        bytes.append(char(c.unicode()));
    }
    const char *first = bytes.constData();
    const char *last = first + bytes.size();
    bool negative = false;
    // from_chars refuses a leading plus, so the sign is taken off here and put back at the end.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
        // from_chars takes no sign of its own after ours.
        if (first == last || *first == '+' || *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // The whole text must be used up: "1.5x" stops at the "x" and is refused.
    if (result.ptr != last)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range: overflow to infinity, underflow to zero, as strtod reads it (in the
        // C locale, whatever the process locale is).
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // from_chars leaves value untouched when out of range, so the text is read again: "1e999"
        // gives infinity. The QByteArray copy supplies the terminating zero strtod_l needs.
        value = strtod_l(QByteArray(first, last - first).constData(), nullptr, cLocale);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    // Negating, unlike subtracting from zero, keeps the sign of "-0".
    return negative ? -value : value;
}

} // namespace kinora::text
