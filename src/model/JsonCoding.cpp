/*
 * Decodes and checks the scalar JSON values and builds the error paths for the codings in the
 * header. Each decoder writes its output only on success and reports a failure with an empty path;
 * the enclosing list, map or object readers then prepend their own key or index on the way out.
 */
#include "model/JsonCoding.h"

#include <cmath>
#include <limits>

namespace kinora::json {

namespace detail {

DecodeFailure wrongType(const char *expected)
{
    return DecodeFailure{{}, QStringLiteral("expected %1").arg(QLatin1StringView(expected))};
}

// Paths grow from the inside out: "type" under "content" gives "content.type", index 2 gives
// "[2].content.type", and "elements" gives "elements[2].content.type". An index attaches without a
// dot.
DecodeFailure nested(const QString &prefix, const DecodeFailure &inner)
{
    if (inner.path.isEmpty())
        return DecodeFailure{prefix, inner.message};
    const QString joiner = inner.path.startsWith(QLatin1Char('[')) ? QString() : QStringLiteral(".");
    return DecodeFailure{prefix + joiner + inner.path, inner.message};
}

QString indexPath(qsizetype index)
{
    return QStringLiteral("[%1]").arg(index);
}

// Map keys enter the path unescaped, so a key "a.b" looks like two steps.
QString keyPath(const QString &key)
{
    return key;
}

} // namespace detail

DecodeStatus Coding<bool>::decode(const QJsonValue &json, bool &out)
{
    if (!json.isBool())
        return Err(detail::wrongType("a boolean"));
    out = json.toBool();
    return Done{};
}

DecodeStatus Coding<int>::decode(const QJsonValue &json, int &out)
{
    if (!json.isDouble())
        return Err(detail::wrongType("an integer"));
    const double number = json.toDouble();
    // The range must be checked before the cast, since converting an out-of-range double to int is
    // undefined behaviour. 3.0 passes as 3; 3.5 fails.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return Err(detail::wrongType("an integer"));
    out = int(number);
    return Done{};
}

DecodeStatus Coding<qint64>::decode(const QJsonValue &json, qint64 &out)
{
    if (!json.isDouble())
        return Err(detail::wrongType("an integer"));
    // 2^63 is exactly representable; every whole double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    const double number = json.toDouble();
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kLimit || number < -kLimit)
        return Err(detail::wrongType("an integer"));
    // The double serves only for the checks. Above 2^53 it may be rounded, so the value is taken
    // from the integer the JSON holds: 9007199254740993 would otherwise become 9007199254740992.
    out = json.toInteger(qint64(number));
    return Done{};
}

DecodeStatus Coding<double>::decode(const QJsonValue &json, double &out)
{
    if (!json.isDouble())
        return Err(detail::wrongType("a number"));
    const double number = json.toDouble();
    if (!std::isfinite(number))
        return Err(DecodeFailure{{}, QStringLiteral("number is not finite")});
    out = number;
    return Done{};
}

DecodeStatus Coding<QString>::decode(const QJsonValue &json, QString &out)
{
    if (!json.isString())
        return Err(detail::wrongType("a string"));
    out = json.toString();
    return Done{};
}

DecodeStatus Coding<QUuid>::decode(const QJsonValue &json, QUuid &out)
{
    if (!json.isString())
        return Err(detail::wrongType("a UUID string"));
    // Parsing may refuse the text, and the error then quotes it.
    const std::optional<QUuid> uuid = text::parseUuid(json.toString());
    if (!uuid)
        return Err(DecodeFailure{{}, QStringLiteral("not a UUID: \"%1\"").arg(json.toString())});
    out = *uuid;
    return Done{};
}

DecodeStatus Coding<QDateTime>::decode(const QJsonValue &json, QDateTime &out)
{
    if (!json.isString())
        return Err(detail::wrongType("a date string"));
    const std::optional<QDateTime> date = text::parseIsoDate(json.toString());
    if (!date)
        return Err(DecodeFailure{{}, QStringLiteral("not an ISO-8601 date: \"%1\"").arg(json.toString())});
    out = *date;
    return Done{};
}

// QJsonDocument takes only an object or array at the top, so other values need a detour through an
// array.
QByteArray compactText(const QJsonValue &json)
{
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    if (json.isArray())
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
    // A lone scalar: wrap it and cut the brackets off again.
    QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // Drops the first and last byte: "[42]" becomes "42".
    return text.mid(1, text.size() - 2);
}

} // namespace kinora::json
