/*
 * Pins down how keyframed properties are evaluated, written to and read from JSON, compared, and
 * generated for element entrances, and what object keys look like. Most tests build their input
 * with propertyWith, which turns short time, value and ease triples into an AnimatedProperty.
 * Where a slot has a partner ending in _data, Qt Test runs the partner first and then calls the
 * slot once per row, so the two must agree on column names and types. The entrance tests pass
 * start, visible end, speed and existing animation, and read back the generated keyframes.
 */
#include "model/ElementHelpers.h"
#include "model/Keyframes.h"

#include <QtTest>
#include "support/TestMain.h"
#include "support/NonFinite.h"

#include <cmath>
#include <limits>

using namespace kinora;

namespace {

struct Key
{
    // Field order matters: the tests fill this struct by position as time, value, ease.
    double time;
    double value;
    const char *ease;
};

// Keeps the keys in the order given and does not sort them, so tests can pass lists that are out
// of time order. Each call makes fresh ids, so a test that needs the same property twice must copy
// it.
AnimatedProperty propertyWith(std::initializer_list<Key> keys, double defaultValue = 0)
{
    AnimatedProperty property{QUuid::createUuid(), QStringLiteral("opacity"), defaultValue, {}};
    for (const Key &key : keys)
        property.keyframes.append(Keyframe{QUuid::createUuid(), key.time, key.value, QString::fromLatin1(key.ease)});
    return property;
}

using kinora::testing::kNaN;

} // namespace

// Lets the property travel through a QVariant, which the test table needs for its column and
// QFETCH. The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(AnimatedProperty)

class KeyframesTest : public QObject
{
    Q_OBJECT

private slots:
    void valueAt_data();
    void valueAt();
    void evaluationKeepsStoredOrder();
    void nanTimesStaySafe();
    void jsonRoundTrip();
    void decodingFailures_data();
    void decodingFailures();
    void equalityIsOrdered();
    void entranceKeyframes();
    void entranceKeepsRestingValues();
    void entranceEndLimits_data();
    void entranceEndLimits();
    void objectKeys();
};

void KeyframesTest::valueAt_data()
{
    QTest::addColumn<AnimatedProperty>("property");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");

    // The default value of 1 is the answer just because there are no keyframes to ask.
    const AnimatedProperty none = propertyWith({}, 1);
    QTest::newRow("no keyframes") << none << 42.0 << 1.0;
    // One keyframe holds its value of 7 on both sides, and the default of 0 is not used before it.
    const AnimatedProperty single = propertyWith({{2, 7, "linear"}});
    QTest::newRow("single before") << single << 0.0 << 7.0;
    QTest::newRow("single after") << single << 9.0 << 7.0;

    // Stored latest first, so evaluation has to order by time itself. At 1.0, halfway from 0 to
    // 10, the answer is 5; outside the range the nearest end holds.
    const AnimatedProperty unordered = propertyWith({{2, 10, "linear"}, {0, 0, "linear"}});
    QTest::newRow("before first") << unordered << -1.0 << 0.0;
    QTest::newRow("at first") << unordered << 0.0 << 0.0;
    QTest::newRow("between") << unordered << 1.0 << 5.0;
    QTest::newRow("at last") << unordered << 2.0 << 10.0;
    QTest::newRow("after last") << unordered << 3.0 << 10.0;

    // A segment is shaped by the ease of the keyframe it arrives at. The first key's "power2.in"
    // therefore has no effect here, and halfway gives a plain 50.
    const AnimatedProperty laterEase = propertyWith({{0, 0, "power2.in"}, {1, 100, "linear"}});
    QTest::newRow("later keyframe's ease") << laterEase << 0.5 << 50.0;
    // "power2.in" is cubic: 0.5 cubed is 0.125, and 0.125 of 100 is 12.5.
    const AnimatedProperty eased = propertyWith({{0, 0, "linear"}, {1, 100, "power2.in"}});
    QTest::newRow("eased") << eased << 0.5 << 12.5;

    // Two keys at time 1 make a jump. The segment before it runs from 0 to 5, so 0.5 gives 2.5;
    // time 1 itself gives the first key's 5; the segment after it runs from 7 to 9, so 1.5 gives
    // 8. Sorting must keep equal times in stored order for this to hold.
    const AnimatedProperty jump = propertyWith({{0, 0, "linear"}, {1, 5, "linear"}, {1, 7, "linear"}, {2, 9, "linear"}});
    QTest::newRow("jump approach") << jump << 0.5 << 2.5;
    QTest::newRow("jump arrives at first") << jump << 1.0 << 5.0;
    QTest::newRow("jump leaves from last") << jump << 1.5 << 8.0;
    QTest::newRow("nan time gives last") << jump << kNaN << 9.0;
}

void KeyframesTest::valueAt()
{
    QFETCH(AnimatedProperty, property);
    QFETCH(double, t);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a small relative error, which leaves no room at zero: rows expecting
    // 0.0 need exactly that.
    QCOMPARE(property.value(t), expected);
}

void KeyframesTest::evaluationKeepsStoredOrder()
{
    const AnimatedProperty property = propertyWith({{2, 10, "linear"}, {0, 0, "linear"}});
    // A copy taken before evaluating shows that ordering by time happens without rearranging the
    // stored list.
    const AnimatedProperty before = property;
    (void)property.value(1);
    QCOMPARE(property, before);
}

void KeyframesTest::nanTimesStaySafe()
{
    // A NaN time among the keyframes must not break the sort; it sorts last.
    const AnimatedProperty property = propertyWith({{kNaN, 3, "linear"}, {1, 10, "linear"}, {0, 0, "linear"}});
    // The usable keys are 0 and 1: a time before both gives 0, and halfway between them gives 5.
    QCOMPARE(property.value(-1), 0.0);
    QCOMPARE(property.value(0.5), 5.0);
}

void KeyframesTest::jsonRoundTrip()
{
    AnimationProps props;
    // A value with sixteen digits and an ease with parentheses and a dot are the parts most easily
    // damaged on the way through text.
    props.properties = {propertyWith({{0, 0, "power2.out"}, {1.25, 0.3333333333333333, "back.out(1.7)"}}, 1),
                        propertyWith({}, -2.5)};
    props.properties[1].name = QStringLiteral("position.x");
    const QJsonObject object = json::toJsonObject(props);
    const QJsonObject first = object[u"properties"].toArray()[0].toObject();
    // QJsonObject returns its keys sorted, hence the alphabetical lists. Comparing whole lists
    // makes an added field fail as well as a missing one.
    QCOMPARE(first.keys(), (QStringList{"defaultValue", "id", "keyframes", "name"}));
    QCOMPARE(first[u"keyframes"].toArray()[0].toObject().keys(), (QStringList{"ease", "id", "time", "value"}));
    // Decoding starts from the serialized text, so number formatting is part of the round trip.
    const auto decoded = json::fromJsonText<AnimationProps>(QJsonDocument(object).toJson());
    QVERIFY(decoded.ok());
    QCOMPARE(*decoded, props);
}

void KeyframesTest::decodingFailures_data()
{
    QTest::addColumn<QByteArray>("text");
    // Shared by the property and its keyframe, so that each row below differs from valid input in
    // one respect.
    const QByteArray id = "\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"";
    QTest::newRow("keyframe without ease")
        << QByteArray("{\"properties\":[{" + id + ",\"name\":\"y\",\"defaultValue\":0,\"keyframes\":[{" + id
                      + ",\"time\":0,\"value\":1}]}]}");
    QTest::newRow("property without defaultValue")
        << QByteArray("{\"properties\":[{" + id + ",\"name\":\"y\",\"keyframes\":[]}]}");
    QTest::newRow("time as string")
        << QByteArray("{\"properties\":[{" + id + ",\"name\":\"y\",\"defaultValue\":0,\"keyframes\":[{" + id
                      + ",\"time\":\"0\",\"value\":1,\"ease\":\"linear\"}]}]}");
    QTest::newRow("bad id") << QByteArray("{\"properties\":[{\"id\":\"x\",\"name\":\"y\",\"defaultValue\":0,\"keyframes\":[]}]}");
    // A missing list is an error and is not read as an empty one.
    QTest::newRow("no properties") << QByteArray("{}");
}

void KeyframesTest::decodingFailures()
{
    QFETCH(QByteArray, text);
    QVERIFY(!json::fromJsonText<AnimationProps>(text).ok());
}

void KeyframesTest::equalityIsOrdered()
{
    const AnimatedProperty a = propertyWith({{0, 0, "linear"}});
    AnimatedProperty b = propertyWith({{1, 1, "linear"}});
    b.name = QStringLiteral("scale");
    // The extra parentheses keep the preprocessor from splitting the braced lists at their commas.
    QVERIFY((AnimationProps{{a, b}} != AnimationProps{{b, a}}));
    QVERIFY((AnimationProps{{a, b}} == AnimationProps{{a, b}}));
}

void KeyframesTest::entranceKeyframes()
{
    // inkBleed: 1.5 s, "power2.out", blur 20, opacity 0, scale 0.9.
    const AnimationProps result =
        makeEntranceKeyframes(SceneElement::EntranceEffect::inkBleed, 1.0, 10.0, 1.0, AnimationProps{});
    // Checked first, because the loop below indexes three properties.
    QCOMPARE(result.properties.size(), 3);
    const struct
    {
        const char *name;
        double start;
        double rest;
    } expected[] = {{"blur", 20, 0}, {"opacity", 0, 1}, {"scale", 0.9, 1}};
    for (int i = 0; i < 3; ++i) {
        const AnimatedProperty &property = result.properties[i];
        QCOMPARE(property.name, QString::fromLatin1(expected[i].name));
        QCOMPARE(property.defaultValue, expected[i].rest);
        QCOMPARE(property.keyframes.size(), 2);
        QCOMPARE(property.keyframes[0].time, 1.0);
        QCOMPARE(property.keyframes[0].value, expected[i].start);
        // Start 1.0 plus 1.5 s at speed 1, well before the visible end at 10.
        QCOMPARE(property.keyframes[1].time, 2.5);
        QCOMPARE(property.keyframes[1].value, expected[i].rest);
        QCOMPARE(property.keyframes[0].ease, QStringLiteral("power2.out"));
        QCOMPARE(property.keyframes[1].ease, QStringLiteral("power2.out"));
        QVERIFY(property.keyframes[0].id != property.keyframes[1].id);
    }
}

void KeyframesTest::entranceKeepsRestingValues()
{
    AnimationProps props;
    // The resting value must come from time 3, not from the key stored last (99), and from the
    // first of the two keys there (12, not 14).
    AnimatedProperty y = propertyWith({{0, 5, "linear"}, {3, 12, "linear"}, {3, 14, "linear"}, {1, 99, "linear"}});
    y.name = QStringLiteral("y");
    AnimatedProperty other = propertyWith({{0, 1, "linear"}});
    other.name = QStringLiteral("blur");
    props.properties = {other, y};

    const AnimationProps result = makeEntranceKeyframes(SceneElement::EntranceEffect::fadeIn, 0, 5, 2, props);
    // fadeIn animates opacity (appended) and y (kept in place); blur is untouched.
    QCOMPARE(result.properties.size(), 3);
    QCOMPARE(result.properties[0], other);
    const AnimatedProperty &newY = result.properties[1];
    // The existing property keeps its id and place while its keyframes are replaced.
    QCOMPARE(newY.id, y.id);
    QCOMPARE(newY.defaultValue, 12.0); // the first of the keyframes at the latest time
    QCOMPARE(newY.keyframes[0].value, 30.0);
    QCOMPARE(newY.keyframes[1].time, 0.5); // 1.0 s at speed 2
    QCOMPARE(newY.keyframes[1].value, 12.0);
    QCOMPARE(result.properties[2].name, QStringLiteral("opacity"));
    QCOMPARE(result.properties[2].defaultValue, 1.0);
}

void KeyframesTest::entranceEndLimits_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("arrival");
    // zoomOut lasts 1.2 s at speed 1.
    QTest::newRow("speed 1") << 2.0 << 10.0 << 1.0 << 3.2;
    QTest::newRow("visible end first") << 2.0 << 2.6 << 1.0 << 2.6;
    // The minimum length wins over the visible end, so the arrival may lie after it.
    QTest::newRow("at least 0.05 s") << 2.0 << 2.0 << 1.0 << 2.05;
    // The speed is held at 0.1 or more: 1.2 / 0.1 is 12 s. Zero and NaN end up at the same floor,
    // which avoids a division by zero.
    QTest::newRow("slow speed floor") << 0.0 << 100.0 << 0.01 << 12.0;
    QTest::newRow("zero speed") << 0.0 << 100.0 << 0.0 << 12.0;
    QTest::newRow("nan speed") << 0.0 << 100.0 << kNaN << 12.0;
    // 1.2 / 12 is 0.1 s, still above the minimum length, so nothing is limited.
    QTest::newRow("fast") << 0.0 << 100.0 << 12.0 << 0.1;
}

void KeyframesTest::entranceEndLimits()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, speed);
    QFETCH(double, arrival);
    const AnimationProps result = makeEntranceKeyframes(SceneElement::EntranceEffect::zoomOut, start, end, speed, {});
    QCOMPARE(result.properties.size(), 2);
    QCOMPARE(result.properties[0].name, QStringLiteral("scale"));
    QCOMPARE(result.properties[0].keyframes[0].time, start);
    // Sums such as 2.0 + 1.2 need not equal the literal 3.2 bit for bit, hence the tolerance.
    QVERIFY(std::abs(result.properties[0].keyframes[1].time - arrival) < 1e-12);
}

void KeyframesTest::objectKeys()
{
    // Anchored at both ends, so nothing may follow the eight uppercase hex digits. The 3D kind is
    // written as "model".
    const QRegularExpression pattern(QStringLiteral("^pw-(text|model|media|logo)-[0-9A-F]{8}$"));
    const struct
    {
        SceneElement::Kind kind;
        const char *prefix;
    } cases[] = {{SceneElement::Kind::text, "pw-text-"},
                 {SceneElement::Kind::model3D, "pw-model-"},
                 {SceneElement::Kind::media, "pw-media-"},
                 {SceneElement::Kind::logo, "pw-logo-"}};
    for (const auto &item : cases) {
        const QString key = makeObjectKey(item.kind);
        QVERIFY2(key.startsWith(QLatin1String(item.prefix)) && pattern.match(key).hasMatch(), qPrintable(key));
    }
    QVERIFY(makeObjectKey(SceneElement::Kind::text) != makeObjectKey(SceneElement::Kind::text));
}

KINORA_TEST_GUILESS_MAIN(KeyframesTest)
#include "tst_keyframes.moc"
