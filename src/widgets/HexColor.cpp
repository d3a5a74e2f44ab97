#include "widgets/HexColor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kinora::widgets {

namespace {

int hexColorDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a hexadecimal number the way the stored texts have always been read: white space
// skipped, an optional 0x, then digits until the first other character. Saturates on overflow.
std::uint64_t scanHexColorNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')
        && hexColorDigitValue(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t number = 0;
    bool overflowed = false;
    for (; i < text.size(); ++i) {
        const int digit = hexColorDigitValue(text[i]);
        if (digit < 0)
            break;
        if (number > (std::numeric_limits<std::uint64_t>::max() >> 4))
            overflowed = true;
        number = (number << 4) | std::uint64_t(digit);
    }
    return overflowed ? std::numeric_limits<std::uint64_t>::max() : number;
}

int hexColorByte(float component)
{
    // NaN fails both comparisons and ends at 0.
    const double clamped = component >= 1 ? 1.0 : component > 0 ? double(component) : 0.0;
    return int(std::lround(clamped * 255.0));
}

} // namespace

QColor colorFromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'#')
        ++begin;
    while (end > begin && text[end - 1] == u'#')
        --end;
    const std::uint64_t number = scanHexColorNumber(text.sliced(begin, end - begin));
    return QColor::fromRgb(int((number >> 16) & 0xff), int((number >> 8) & 0xff), int(number & 0xff));
}

QString hexString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    // Extended RGB may hold components outside 0...1; they are clamped, so every component
    // gives exactly two digits. Other specs convert to 16-bit RGB, which keeps codes exact.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const char *digits = "0123456789abcdef";
    QString text(7, u'#');
    const int bytes[3] = {hexColorByte(rgb.redF()), hexColorByte(rgb.greenF()), hexColorByte(rgb.blueF())};
    for (int i = 0; i < 3; ++i) {
        text[1 + 2 * i] = QLatin1Char(digits[bytes[i] >> 4]);
        text[2 + 2 * i] = QLatin1Char(digits[bytes[i] & 0xf]);
    }
    return text;
}

} // namespace kinora::widgets
