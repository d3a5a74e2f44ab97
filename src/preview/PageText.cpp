/*
 * Spells C++ values as text for JavaScript, HTML attributes and JSON inside scripts. jsNumber()
 * picks a number form by magnitude, jsString() and htmlAttribute() build their output in one pass
 * over the input, and scriptSafeJson() rewrites finished JSON. Each function suits one place only,
 * so their results are not interchangeable.
 */
#include "preview/PageText.h"

#include "model/TextForms.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kinora::preview {

QString jsNumber(double value)
{
    // Plain decimals from 0.0001 up to 2^53 (every whole number there is exact), exponent form
    // outside that range, as the page's other writers spell numbers; both shortest round-trip.
    const double finite = kinora::text::clampToFinite(value);
    const double magnitude = std::fabs(finite);
    // Zero is kept out of the exponent form and gives "0.0". Both limits themselves stay plain:
    // 0.0001 gives "0.0001" and 2^53 gives "9007199254740992.0".
    const bool exponent = magnitude != 0 && (magnitude < 1e-4 || magnitude > 9007199254740992.0);
    // Plain form is used only within those limits, so the text stays far shorter than the buffer.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), finite,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // The shortest text of 3 is "3", which becomes "3.0". Exponent texts such as "1e+21" must not
    // get the suffix, as "1e+21.0" is no number.
    if (!exponent && !text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

namespace {

void appendUnicodeEscape(QString &out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    // Writes four hex digits from the highest down, as the escape requires: 0x2028 gives 2, 0, 2,
    // 8.
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(hex[(unit >> shift) & 0xf]);
}

} // namespace

QString jsString(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // Works on UTF-16 units, so both halves of a surrogate pair pass through unchanged. The checks
    // for "<" look back at the input, where it was copied as it is: "</b" becomes "<\/b", while
    // "a/b" stays the same.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'\'': out += QLatin1String("\\'"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'/':
            // "</script" must never appear inside a script element.
            if (i > 0 && text[i - 1] == QLatin1Char('<'))
                out += QLatin1String("\\/");
            else
                out += QLatin1Char('/');
            break;
        case u'!':
            // "<!--" would switch the HTML parser into a state where "</script>" no
            // longer ends the script.
            if (i > 0 && text[i - 1] == QLatin1Char('<'))
                out += QLatin1String("\\u0021");
            else
                out += QLatin1Char('!');
            break;
        default:
            if (c < 0x20 || c == 0x7f || c == 0x2028 || c == 0x2029)
                appendUnicodeEscape(out, c);
            else
                out += QChar(c);
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString htmlAttribute(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // One pass keeps the "&" of a new reference from being escaped again: "a<b" gives "a&lt;b".
    // Escaping a finished result a second time would change it, so do it once.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString scriptSafeJson(const QByteArray &utf8Json)
{
    // Invalid UTF-8 becomes replacement characters without an error, so a caller that must refuse
    // it has to check first, as elementSpecJson() does.
    QString text = QString::fromUtf8(utf8Json);
    text.replace(QLatin1String("</"), QLatin1String("<\\/"));
    text.replace(QLatin1String("<!"), QLatin1String("<\\u0021"));
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

} // namespace kinora::preview
