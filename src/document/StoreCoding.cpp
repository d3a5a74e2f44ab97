#include "document/StoreCoding.h"

#include <cmath>

namespace kinora::json {

DecodeStatus Coding<qint64>::decode(const QJsonValue &json, qint64 &out)
{
    if (!json.isDouble())
        return Err(detail::wrongType("an integer"));
    // 2^63 is exactly representable; every whole double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    const double number = json.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kLimit || number < -kLimit)
        return Err(detail::wrongType("an integer"));
    out = json.toInteger(qint64(number));
    return Done{};
}

} // namespace kinora::json
