#pragma once

#include <QString>
#include <QStringView>

// Every value that goes into the preview page's text or into a script sent to the page
// is spelled by one of these, so a crafted name can never end a string, a script block
// or an attribute early.
namespace kinora::preview {

// A JavaScript number literal that reads back to the same double: the shortest
// round-trip text in the C locale, with ".0" on whole values ("0.0", "3.0", "0.35",
// "100000.0"); magnitudes below 0.0001 or above 2^53 in exponent form ("1e-05",
// "1e+21"). Non-finite values are made finite first (NaN is 0).
QString jsNumber(double value);

// A complete JavaScript string literal in double quotes. Backslash, quotes, line
// breaks, U+2028/U+2029 and other control characters are escaped, and "</" is written
// "<\/" (and "<!" as "<\u0021") so the literal can sit inside a <script> element.
QString jsString(QStringView text);

// Text for a double-quoted HTML attribute value (without the quotes): "&", "<", ">",
// '"' and "'" become character references.
QString htmlAttribute(QStringView text);

// A JSON text for a script: "</" is written "<\/" and "<!" as "<\u0021" (the same
// values once parsed), and U+2028/U+2029 are escaped.
QString scriptSafeJson(const QByteArray &utf8Json);

} // namespace kinora::preview
