/*
 * Pins down the rules of the JSON coding layer with small types made up for the purpose. Each type
 * lists its members once in a fields template, and json::fromJson and json::toJsonObject work from
 * that list, while EnumRaw gives the words of each enum. Most tests start from one minimal valid
 * object, change a key or two and check either the decoded value or the path at the start of the
 * error. Others build a Sample in code, write it and read it back.
 */
#include "model/JsonCoding.h"

#include <QtTest>
#include "support/TestMain.h"

#include <cmath>
#include <limits>

using namespace kinora;

namespace {

// The strict enum of the pair: a word outside its table is an error.
enum class Shape { round, square };
enum class Mood { calm, loud };

// Nested in Sample as an optional, as a list item and, on its own, in a top-level list, which lets
// the tests check error paths through each kind of nesting.
struct Inner
{
    bool flag = false;
    std::optional<Shape> shape;

    friend bool operator==(const Inner &, const Inner &) = default;

    // Self is a template parameter, so one list can serve a const object for writing and a mutable
    // one for reading. A member missing from the list would be neither written nor read.
    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("flag", self.flag);
        io.optional("shape", self.shape);
    }
};

// One member for each kind of field the coder handles. The defaulted comparison covers all members
// exactly, doubles included, so a round trip can't hide a lost digit.
struct Sample
{
    QUuid id;
    QString name;
    int count = 0;
    double level = 0;
    double volume = 1.0;
    Mood mood = Mood::calm;
    std::optional<double> opacity;
    std::optional<Inner> inner;
    QList<Inner> items;
    QMap<QString, double> parameters;

    friend bool operator==(const Sample &, const Sample &) = default;

    template <typename Io, typename Self>
    static void fields(Io &io, Self &self)
    {
        io.required("id", self.id);
        io.required("name", self.name);
        io.required("count", self.count);
        io.required("level", self.level);
        // Missing or null reads as 1.0, and unlike an optional field the value is always written.
        io.withDefault("volume", self.volume, 1.0);
        io.required("mood", self.mood);
        io.optional("opacity", self.opacity);
        io.optional("inner", self.inner);
        io.required("items", self.items);
        io.required("parameters", self.parameters);
    }
};

} // namespace

template <>
struct kinora::json::EnumRaw<Shape>
{
    // The specialisations stand outside the unnamed namespace because they belong to kinora::json.
    // They must come before the first decoding or encoding below, which is what instantiates the
    // fields templates above.
    static constexpr std::array values{std::pair{Shape::round, std::string_view("round")},
                                       std::pair{Shape::square, std::string_view("square")}};
};

// Every string reads: "loud" as loud, anything else as calm.
template <>
struct kinora::json::EnumRaw<Mood>
{
    static constexpr std::array values{std::pair{Mood::calm, std::string_view("calm")},
                                       std::pair{Mood::loud, std::string_view("loud")}};
    // Called for strings only; a mood of another type still fails.
    static Mood lenient(QStringView raw) { return raw == u"loud" ? Mood::loud : Mood::calm; }
};

namespace {

// Holds the seven required keys and leaves out volume, opacity and inner. 0.5 must appear just
// once, because the overflow check replaces that text. The id is in upper case, the form in which
// ids are written.
const char *const kMinimal = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"a","count":2,
    "level":0.5,"mood":"calm","items":[],"parameters":{}})";

QJsonObject minimalObject()
{
    return QJsonDocument::fromJson(kMinimal).object();
}

} // namespace

class JsonCodingTest : public QObject
{
    Q_OBJECT

private slots:
    void minimalDecodesWithDefaults();
    void fullRoundTrip();
    void optionalAbsentWritesNoKey();
    void failures_data();
    void failures();
    void nullReadsAsAbsentOrDefault();
    void lenientEnumReadsAnyString();
    void enumHelpers();
    void nonFiniteNeverWritten();
    void unknownKeysIgnored();
    void fromJsonTextReportsParseErrors();
    void compactTextOfScalar();
    void dates();
};

void JsonCodingTest::minimalDecodesWithDefaults()
{
    const auto decoded = json::fromJson<Sample>(minimalObject());
    // The conditional asks for the error text only when there is one.
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error()));
    // Letter case does not matter when an id is read: the literal is in lower case, the input in
    // upper case.
    QCOMPARE(decoded->id, QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")));
    QCOMPARE(decoded->count, 2);
    QCOMPARE(decoded->volume, 1.0);
    QVERIFY(!decoded->opacity);
    QVERIFY(!decoded->inner);
}

void JsonCodingTest::fullRoundTrip()
{
    Sample sample;
    sample.id = QUuid::createUuid();
    sample.name = QStringLiteral("ü \"quoted\"");
    sample.count = -7;
    // The sum is 0.30000000000000004, not 0.3, so the text needs 17 significant digits to bring
    // back the same double.
    sample.level = 0.1 + 0.2;
    sample.volume = 0.25;
    sample.mood = Mood::loud;
    // An opacity of 0 is a value and must not be taken for an absent one.
    sample.opacity = 0.0;
    sample.inner = Inner{true, Shape::square};
    sample.items = {Inner{false, std::nullopt}, Inner{true, Shape::round}};
    sample.parameters = {{QStringLiteral("strength"), 1.5}, {QStringLiteral("radius"), 0.0}};

    const QJsonObject object = json::toJsonObject(sample);
    QCOMPARE(object.value(QStringLiteral("id")).toString(), text::uuidText(sample.id));
    QCOMPARE(object.value(QStringLiteral("mood")).toString(), QStringLiteral("loud"));
    const QByteArray textForm = QJsonDocument(object).toJson();
    const auto decoded = json::fromJsonText<Sample>(textForm);
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, sample);
}

void JsonCodingTest::optionalAbsentWritesNoKey()
{
    const auto decoded = json::fromJson<Sample>(minimalObject());
    QVERIFY(decoded.ok());
    const QJsonObject written = json::toJsonObject(*decoded);
    QVERIFY(!written.contains(QStringLiteral("opacity")));
    QVERIFY(!written.contains(QStringLiteral("inner")));
    // A field with a named default is always written.
    QCOMPARE(written.value(QStringLiteral("volume")).toDouble(), 1.0);
    QJsonObject expected = minimalObject();
    expected.insert(QStringLiteral("volume"), 1.0);
    // The result is the seven keys of the input plus volume. As strings compare with regard to
    // case, this also fixes the upper case of the written id.
    QCOMPARE(written, expected);
}

void JsonCodingTest::failures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
    QTest::addColumn<QString>("path");
    QTest::newRow("missing required") << "name" << QJsonValue(QJsonValue::Undefined) << "name";
    QTest::newRow("null required") << "name" << QJsonValue(QJsonValue::Null) << "name";
    QTest::newRow("string for int") << "count" << QJsonValue("2") << "count";
    // A number with a fraction is refused for an int, not rounded.
    QTest::newRow("fraction for int") << "count" << QJsonValue(2.5) << "count";
    // 1e12 is a whole number but exceeds the int limit of 2147483647, so it must be refused before
    // a conversion could overflow.
    QTest::newRow("huge int") << "count" << QJsonValue(1e12) << "count";
    QTest::newRow("string for double") << "level" << QJsonValue("0.5") << "level";
    QTest::newRow("bool for double") << "level" << QJsonValue(true) << "level";
    // The default replaces a missing or null value, not one of the wrong type.
    QTest::newRow("wrong type with default") << "volume" << QJsonValue("loud") << "volume";
    QTest::newRow("bad uuid") << "id" << QJsonValue("not-a-uuid") << "id";
    QTest::newRow("number for lenient enum") << "mood" << QJsonValue(1) << "mood";
    QTest::newRow("optional wrong type") << "opacity" << QJsonValue("1") << "opacity";
    QTest::newRow("nested missing")
        << "inner" << QJsonValue(QJsonObject{{"shape", "round"}}) << "inner.flag";
    QTest::newRow("nested bad enum")
        << "inner" << QJsonValue(QJsonObject{{"flag", true}, {"shape", "oval"}}) << "inner.shape";
    // The path counts items from 0. The first item is valid, so the error must name the second one
    // as items[1].
    QTest::newRow("list item")
        << "items" << QJsonValue(QJsonArray{QJsonObject{{"flag", true}}, QJsonObject{}}) << "items[1].flag";
    QTest::newRow("list not array") << "items" << QJsonValue(QJsonObject{}) << "items";
    QTest::newRow("map value") << "parameters" << QJsonValue(QJsonObject{{"strength", "x"}}) << "parameters.strength";
}

void JsonCodingTest::failures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, path);
    QJsonObject object = minimalObject();
    // Undefined can't occur in JSON text, so it can mark removal while null remains available as a
    // value to test.
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    const auto decoded = json::fromJson<Sample>(object);
    QVERIFY(!decoded.ok());
    // The colon after the path makes the match exact: an error at inner.flag would not pass for
    // one at inner.
    QVERIFY2(decoded.error().startsWith(path + QStringLiteral(": ")), qPrintable(decoded.error()));
}

void JsonCodingTest::nullReadsAsAbsentOrDefault()
{
    QJsonObject object = minimalObject();
    object.insert(QStringLiteral("opacity"), QJsonValue::Null);
    object.insert(QStringLiteral("volume"), QJsonValue::Null);
    const auto decoded = json::fromJson<Sample>(object);
    QVERIFY(decoded.ok());
    QVERIFY(!decoded->opacity);
    QCOMPARE(decoded->volume, 1.0);
}

void JsonCodingTest::lenientEnumReadsAnyString()
{
    QJsonObject object = minimalObject();
    object.insert(QStringLiteral("mood"), QStringLiteral("furious"));
    const auto decoded = json::fromJson<Sample>(object);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->mood, Mood::calm);
}

void JsonCodingTest::enumHelpers()
{
    QCOMPARE(json::rawValue(Shape::square), QStringLiteral("square"));
    QCOMPARE(json::enumFromRaw<Shape>(u"round"), std::optional<Shape>(Shape::round));
    // A strict enum matches its words with regard to case.
    QCOMPARE(json::enumFromRaw<Shape>(u"Round"), std::optional<Shape>());
    // The cases come in the order of the EnumRaw table.
    QCOMPARE(json::allCases<Shape>(), (QList<Shape>{Shape::round, Shape::square}));
}

void JsonCodingTest::nonFiniteNeverWritten()
{
    Sample sample;
    sample.level = std::numeric_limits<double>::quiet_NaN();
    sample.volume = std::numeric_limits<double>::quiet_NaN();
    sample.opacity = std::numeric_limits<double>::infinity();
    sample.parameters.insert(QStringLiteral("x"), -std::numeric_limits<double>::infinity());
    const QJsonObject object = json::toJsonObject(sample);
    // A required number has no default to fall back on, so NaN becomes 0.
    QCOMPARE(object.value(QStringLiteral("level")).toDouble(), 0.0);
    QCOMPARE(object.value(QStringLiteral("volume")).toDouble(), 1.0); // the named default
    // Infinity becomes the largest finite double, and minus infinity the lowest one, as the map
    // value shows after the trip through text.
    QCOMPARE(object.value(QStringLiteral("opacity")).toDouble(), std::numeric_limits<double>::max());
    const QByteArray textForm = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // This searches the whole text, keys included, so a member whose name contains one of these
    // words would fail it.
    QVERIFY(!textForm.contains("nan") && !textForm.contains("inf") && !textForm.contains("null"));
    const auto decoded = json::fromJsonText<Sample>(textForm);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded->parameters.value(QStringLiteral("x")), std::numeric_limits<double>::lowest());

    // A non-finite number inside a value built in code is refused on reading.
    QJsonObject bad = minimalObject();
    bad.insert(QStringLiteral("level"), std::numeric_limits<double>::infinity());
    QVERIFY(!json::fromJson<Sample>(bad).ok());
    // JSON text with an overflowing number never decodes to infinity.
    const QByteArray huge = QByteArray(kMinimal).replace("0.5", "1e999");
    const auto hugeDecoded = json::fromJsonText<Sample>(huge);
    // 1e999 lies beyond the largest double, about 1.8e308. Both a refusal and a finite number are
    // accepted here; only a level that isn't finite fails.
    QVERIFY(!hugeDecoded.ok() || std::isfinite(hugeDecoded->level));
}

void JsonCodingTest::unknownKeysIgnored()
{
    QJsonObject object = minimalObject();
    // Data with fields this code doesn't know must still load.
    object.insert(QStringLiteral("futureField"), QJsonArray{1, 2});
    QVERIFY(json::fromJson<Sample>(object).ok());
}

void JsonCodingTest::fromJsonTextReportsParseErrors()
{
    QVERIFY(!json::fromJsonText<Sample>("{\"id\":").ok());
    // Valid JSON, but an array where Sample needs an object. The list below shows that an array is
    // accepted at the top when the type asks for one.
    QVERIFY(!json::fromJsonText<Sample>("[1,2]").ok());
    const auto list = json::fromJsonText<QList<Inner>>(R"([{"flag":true,"shape":"round"}])");
    QVERIFY(list.ok());
    QCOMPARE(list->size(), 1);
}

void JsonCodingTest::compactTextOfScalar()
{
    // QJsonDocument takes only an object or an array at its top level, so a single string needs
    // separate handling. The result keeps its quotes and escapes the inner one.
    QCOMPARE(json::compactText(QJsonValue(QStringLiteral("a\"b"))), QByteArray("\"a\\\"b\""));
    QCOMPARE(json::compactText(QJsonObject{{"k", 1}}), QByteArray("{\"k\":1}"));
}

void JsonCodingTest::dates()
{
    const QDateTime moment(QDate(2026, 12, 13), QTime(7, 22, 33), QTimeZone::utc());
    QCOMPARE(json::toJson(moment).toString(), QStringLiteral("2026-12-13T07:22:33Z"));
    QCOMPARE(*json::fromJson<QDateTime>(QStringLiteral("2026-12-13T07:22:33Z")), moment);
    // 08:22:33+01:00 is the same instant as the moment above, yet it is refused: only the UTC form
    // ending in Z is read.
    QVERIFY(!json::fromJson<QDateTime>(QStringLiteral("2026-12-13T08:22:33+01:00")).ok());
    QVERIFY(!json::fromJson<QDateTime>(QStringLiteral("yesterday")).ok());
    // A bare number is not taken as a timestamp.
    QVERIFY(!json::fromJson<QDateTime>(1765610553).ok());
}

KINORA_TEST_GUILESS_MAIN(JsonCodingTest)
#include "tst_json_coding.moc"
