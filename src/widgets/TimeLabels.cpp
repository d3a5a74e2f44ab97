#include "widgets/TimeLabels.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kinora::widgets {
namespace {

// std::to_chars writes as printf does in the "C" locale. snprintf itself would follow
// LC_NUMERIC, which QApplication sets from the user's environment ("1,50" under de_DE).
constexpr QChar kTimesSign(0x00D7); // MULTIPLICATION SIGN

QString labelFixed2(double value)
{
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString labelGeneral6(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, 6);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

// The nearest whole number, halves away from zero, when it fits a signed 64-bit integer.
// 2^63 itself is the first double past the range.
bool labelRoundedInteger(double value, std::int64_t &rounded)
{
    const double whole = std::round(value);
    if (!std::isfinite(whole) || whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return false;
    rounded = static_cast<std::int64_t>(whole);
    return true;
}

} // namespace

QString formatSecondsLabel(double seconds)
{
    QString text = labelFixed2(seconds);
    // Only a number with a point has decimals to trim ("inf" and "nan" have none).
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text + u's';
}

QString formatMinutesSecondsLabel(double seconds)
{
    std::int64_t n = 0;
    // Beyond what a whole number can hold (the window never passes such a value), the
    // seconds are written as they are.
    if (!labelRoundedInteger(seconds, n))
        return labelGeneral6(seconds) + u's';
    if (n < 60)
        return QString::number(n) + u's';
    const std::int64_t minutes = n / 60;
    const std::int64_t rest = n % 60;
    if (rest == 0)
        return QString::number(minutes) + u'm';
    return QString::number(minutes) + QStringLiteral("m ") + QString::number(rest) + u's';
}

QString formatLengthLabel(double seconds)
{
    std::int64_t hundredths = 0;
    // Counted in hundredths, as written: 59.999 reads as a whole minute, not as "60s".
    if (!labelRoundedInteger(seconds * 100, hundredths) || hundredths < 6000)
        return formatSecondsLabel(seconds);
    const std::int64_t minutes = hundredths / 6000;
    const std::int64_t rest = hundredths % 6000;
    if (rest == 0)
        return QString::number(minutes) + u'm';
    return QString::number(minutes) + QStringLiteral("m ") + formatSecondsLabel(double(rest) / 100);
}

QString formatSpeedLabel(double rate)
{
    if (rate == 0.75)
        return QStringLiteral("3/4") + kTimesSign;
    if (rate > 0 && rate < 1) {
        const double reciprocal = 1 / rate;
        std::int64_t k = 0;
        if (labelRoundedInteger(reciprocal, k) && std::abs(double(k) - reciprocal) < 0.001)
            return QStringLiteral("1/") + QString::number(k) + kTimesSign;
    }
    std::int64_t whole = 0;
    // NaN differs from its own rounding, so it takes the general form too.
    if (rate != std::round(rate) || !labelRoundedInteger(rate, whole))
        return labelGeneral6(rate) + kTimesSign;
    return QString::number(whole) + kTimesSign;
}

QString formatFactorLabel(double factor)
{
    return labelGeneral6(factor) + kTimesSign;
}

} // namespace kinora::widgets
