#pragma once

#include "model/TextForms.h"
#include "platform/Result.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <array>
#include <concepts>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

// JSON coding of the persisted value types from one field table per type.
//
// A type states its fields once, as a static member template that both the writer and the
// reader walk:
//
//     template <typename Io, typename Self>
//     static void fields(Io &io, Self &self)
//     {
//         io.required("visible", self.visible);          // always written; missing fails
//         io.withDefault("volume", self.volume, 1.0);    // always written; missing or null reads 1.0
//         io.optional("style", self.style);              // std::optional: written when present;
//     }                                                  // missing or null reads as absent
//
// Keys are the field names. Values of the wrong JSON type fail decoding; so do numbers that
// are not finite and integers with a fraction. Keys a type does not name are ignored.
// Enumerations are coded by raw value through a specialisation of EnumRaw (below).
//
// Non-finite doubles never reach the JSON: the writer stores NaN as the field's named default
// (0 when it has none) and infinities as the largest finite double of their sign.
namespace kinora::json {

// Where and why decoding failed: "elements[2].content.type: missing required key".
struct DecodeFailure
{
    QString path;
    QString message;
    QString text() const { return path.isEmpty() ? message : path + QStringLiteral(": ") + message; }
};

using DecodeStatus = Status<DecodeFailure>;

// Raw values of an enumeration, specialised next to the enum:
//     template <> struct EnumRaw<Fit> {
//         static constexpr std::array values{std::pair{Fit::cover, std::string_view("cover")}, ...};
//     };
// The order of `values` is the enum's list of all cases. A specialisation may also define
//     static Fit lenient(QStringView raw);
// which then reads every string (no failure) in place of the exact raw-value match.
template <typename E>
struct EnumRaw;

template <typename E>
concept RawEnum = std::is_enum_v<E> && requires { EnumRaw<E>::values; };

template <typename E>
concept LenientEnum = RawEnum<E> && requires(QStringView raw) {
    { EnumRaw<E>::lenient(raw) } -> std::same_as<E>;
};

// The raw value of a case.
template <RawEnum E>
QString rawValue(E value)
{
    for (const auto &[item, raw] : EnumRaw<E>::values) {
        if (item == value)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    return {};
}

// The case with exactly this raw value (case-sensitive), or nothing.
template <RawEnum E>
std::optional<E> enumFromRaw(QStringView raw)
{
    for (const auto &[item, text] : EnumRaw<E>::values) {
        if (raw == QLatin1StringView(text.data(), qsizetype(text.size())))
            return item;
    }
    return std::nullopt;
}

// Every case, in declaration order.
template <RawEnum E>
QList<E> allCases()
{
    QList<E> cases;
    for (const auto &entry : EnumRaw<E>::values)
        cases.append(entry.first);
    return cases;
}

class ObjectWriter;
class ObjectReader;

template <typename T>
concept FieldTable = std::is_default_constructible_v<T> && requires(ObjectWriter &w, const T &value) {
    T::fields(w, value);
};

// How one value maps to a JSON value. Specialised below for the scalar types, UUIDs, lists,
// string-keyed maps, raw-value enums and field-table types.
template <typename T>
struct Coding;

template <>
struct Coding<bool>
{
    static QJsonValue encode(bool value) { return value; }
    static DecodeStatus decode(const QJsonValue &json, bool &out);
};

template <>
struct Coding<int>
{
    static QJsonValue encode(int value) { return value; }
    static DecodeStatus decode(const QJsonValue &json, int &out);
};

// 64-bit integers: counts and sizes from files, read whole whatever their magnitude (up to
// 2^63, as far as JSON numbers hold them exactly). Fields that need a smaller range check it.
template <>
struct Coding<qint64>
{
    static QJsonValue encode(qint64 value) { return QJsonValue(value); }
    static DecodeStatus decode(const QJsonValue &json, qint64 &out);
};

template <>
struct Coding<double>
{
    static QJsonValue encode(double value) { return text::clampToFinite(value); }
    static DecodeStatus decode(const QJsonValue &json, double &out);
};

template <>
struct Coding<QString>
{
    static QJsonValue encode(const QString &value) { return value; }
    static DecodeStatus decode(const QJsonValue &json, QString &out);
};

// UUIDs as their upper-case 36-character text.
template <>
struct Coding<QUuid>
{
    static QJsonValue encode(const QUuid &value) { return text::uuidText(value); }
    static DecodeStatus decode(const QJsonValue &json, QUuid &out);
};

// Dates as ISO-8601 text in UTC and whole seconds, "2026-12-13T07:22:33Z"; reading accepts
// that form only.
template <>
struct Coding<QDateTime>
{
    static QJsonValue encode(const QDateTime &value) { return text::isoDateText(value); }
    static DecodeStatus decode(const QJsonValue &json, QDateTime &out);
};

namespace detail {
DecodeFailure wrongType(const char *expected);
DecodeFailure nested(const QString &prefix, const DecodeFailure &inner);
QString indexPath(qsizetype index);
QString keyPath(const QString &key);
} // namespace detail

template <RawEnum E>
struct Coding<E>
{
    static QJsonValue encode(E value) { return rawValue(value); }
    static DecodeStatus decode(const QJsonValue &json, E &out)
    {
        if (!json.isString())
            return Err(detail::wrongType("a string"));
        if constexpr (LenientEnum<E>) {
            out = EnumRaw<E>::lenient(json.toString());
        } else {
            const std::optional<E> found = enumFromRaw<E>(json.toString());
            if (!found)
                return Err(DecodeFailure{{}, QStringLiteral("unknown value \"%1\"").arg(json.toString())});
            out = *found;
        }
        return Done{};
    }
};

template <typename T>
struct Coding<QList<T>>
{
    static QJsonValue encode(const QList<T> &list)
    {
        QJsonArray array;
        for (const T &item : list)
            array.append(Coding<T>::encode(item));
        return array;
    }
    static DecodeStatus decode(const QJsonValue &json, QList<T> &out)
    {
        if (!json.isArray())
            return Err(detail::wrongType("an array"));
        const QJsonArray array = json.toArray();
        QList<T> items;
        items.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            T item{};
            if (DecodeStatus status = Coding<T>::decode(array.at(i), item); !status)
                return Err(detail::nested(detail::indexPath(i), status.error()));
            items.append(std::move(item));
        }
        out = std::move(items);
        return Done{};
    }
};

template <typename T>
struct Coding<QMap<QString, T>>
{
    static QJsonValue encode(const QMap<QString, T> &map)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), Coding<T>::encode(it.value()));
        return object;
    }
    static DecodeStatus decode(const QJsonValue &json, QMap<QString, T> &out)
    {
        if (!json.isObject())
            return Err(detail::wrongType("an object"));
        const QJsonObject object = json.toObject();
        QMap<QString, T> map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            T item{};
            if (DecodeStatus status = Coding<T>::decode(it.value(), item); !status)
                return Err(detail::nested(detail::keyPath(it.key()), status.error()));
            map.insert(it.key(), std::move(item));
        }
        out = std::move(map);
        return Done{};
    }
};

// Walks a field table to build a JSON object.
class ObjectWriter
{
public:
    template <typename T>
    void required(const char *key, const T &value)
    {
        m_object.insert(QLatin1StringView(key), Coding<T>::encode(value));
    }

    template <typename T, typename D>
    void withDefault(const char *key, const T &value, const D &fallback)
    {
        if constexpr (std::is_same_v<T, double>) {
            if (value != value) { // NaN: the named default stands in
                required(key, static_cast<double>(fallback));
                return;
            }
        }
        required(key, value);
    }

    template <typename T>
    void optional(const char *key, const std::optional<T> &value)
    {
        if (value)
            required(key, *value);
    }

    QJsonObject take() { return std::move(m_object); }

private:
    QJsonObject m_object;
};

// Walks a field table to fill a value from a JSON object; stops at the first failure.
class ObjectReader
{
public:
    explicit ObjectReader(const QJsonObject &object) : m_object(object) {}

    template <typename T>
    void required(const char *key, T &out)
    {
        if (m_failure)
            return;
        const auto it = m_object.constFind(QLatin1StringView(key));
        if (it == m_object.constEnd()) {
            m_failure = DecodeFailure{QString::fromLatin1(key), QStringLiteral("missing required key")};
            return;
        }
        read(key, it.value(), out);
    }

    template <typename T, typename D>
    void withDefault(const char *key, T &out, const D &fallback)
    {
        if (m_failure)
            return;
        const auto it = m_object.constFind(QLatin1StringView(key));
        if (it == m_object.constEnd() || it.value().isNull()) {
            out = static_cast<T>(fallback);
            return;
        }
        read(key, it.value(), out);
    }

    template <typename T>
    void optional(const char *key, std::optional<T> &out)
    {
        if (m_failure)
            return;
        const auto it = m_object.constFind(QLatin1StringView(key));
        if (it == m_object.constEnd() || it.value().isNull()) {
            out.reset();
            return;
        }
        T value{};
        if (read(key, it.value(), value))
            out = std::move(value);
    }

    const std::optional<DecodeFailure> &failure() const { return m_failure; }

private:
    template <typename T>
    bool read(const char *key, const QJsonValue &json, T &out)
    {
        DecodeStatus status = Coding<T>::decode(json, out);
        if (!status)
            m_failure = detail::nested(QString::fromLatin1(key), status.error());
        return status.ok();
    }

    const QJsonObject &m_object;
    std::optional<DecodeFailure> m_failure;
};

template <FieldTable T>
struct Coding<T>
{
    static QJsonValue encode(const T &value)
    {
        ObjectWriter writer;
        T::fields(writer, value);
        return writer.take();
    }
    static DecodeStatus decode(const QJsonValue &json, T &out)
    {
        if (!json.isObject())
            return Err(detail::wrongType("an object"));
        const QJsonObject object = json.toObject();
        ObjectReader reader(object);
        T value{};
        T::fields(reader, value);
        if (reader.failure())
            return Err(*reader.failure());
        out = std::move(value);
        return Done{};
    }
};

// Public entry points.

// The JSON form of any codable value (an object for field-table types).
template <typename T>
QJsonValue toJson(const T &value)
{
    return Coding<T>::encode(value);
}

// The JSON object of a field-table type.
template <FieldTable T>
QJsonObject toJsonObject(const T &value)
{
    return Coding<T>::encode(value).toObject();
}

// Decodes a value; the error text names the failing key path.
template <typename T>
Result<T, QString> fromJson(const QJsonValue &json)
{
    T value{};
    DecodeStatus status = Coding<T>::decode(json, value);
    if (!status)
        return Err(status.error().text());
    return value;
}

// Decodes a value from JSON text (an object or array at the top); parse errors included.
template <typename T>
Result<T, QString> fromJsonText(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return Err(error.errorString());
    return fromJson<T>(document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object()));
}

// Compact JSON text of an object (used by tests and page payloads).
QByteArray compactText(const QJsonValue &json);

} // namespace kinora::json
