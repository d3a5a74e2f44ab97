#pragma once

#include "model/JsonCoding.h"

// JSON coding of 64-bit counts (file sizes), which the document's files hold beyond the
// model's value kinds.
namespace kinora::json {

template <>
struct Coding<qint64>
{
    static QJsonValue encode(qint64 value) { return QJsonValue(value); }
    static DecodeStatus decode(const QJsonValue &json, qint64 &out);
};

} // namespace kinora::json
