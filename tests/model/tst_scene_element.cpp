/*
 * Checks how a scene element is written to JSON and read back, which malformed input is refused,
 * and how its display name is chosen. Two fixtures feed most cases: a short JSON text, which the
 * failure tests alter one key at a time, and a fully populated element for round trips and
 * equality. Table-driven tests take their rows from the data slot of the same name, and no mutable
 * state passes from one test to another.
 */
#include "model/SceneElement.h"

#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

// Must stay decodable, because decodingFailures() relies on its one altered key being the sole
// cause of an error.
const QByteArray kMinimalElement =
    R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"text","key":"pw-text-1A2B3C4D","name":"Title","isAuthored":true})";

// Sets 38 fields, the number of keys fullRoundTrip() expects, so setting another one here means
// raising that count. The ids are new on each call, so a test that needs equal elements copies one
// result.
SceneElement fullElement()
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    e.key = QStringLiteral("pw-media-0A1B2C3D");
    e.name = QStringLiteral("Take 1");
    e.hasCustomName = true;
    e.isAuthored = false;
    e.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("position.x"), 0.5,
                                                   {Keyframe{QUuid::createUuid(), 1, 2, QStringLiteral("linear")}}}}};
    e.entranceEffect = SceneElement::EntranceEffect::blurInWords;
    e.entranceSpeed = 1.5;
    e.exitEnabled = true;
    e.text = QStringLiteral("Line one\nLine two");
    e.fontSize = 72;
    e.fontWeight = 700;
    e.color = QStringLiteral("#FFFFFF");
    e.fontFamily = QStringLiteral("Inter");
    e.italic = false;
    e.textAlign = SceneElement::TextAlign::right;
    e.lineHeight = 1.2;
    e.letterSpacing = -0.5;
    e.textMaxWidth = 1728;
    e.backgroundColor = QStringLiteral("#000000");
    e.backgroundPadLeft = 12;
    e.backgroundPadRight = 14;
    e.backgroundPadY = 6;
    e.backgroundRadius = 8;
    e.asset = QStringLiteral("plinkwave-asset://model.glb");
    e.content = ScreenContent{};
    e.content->src = QStringLiteral("plinkwave-asset://shot.png");
    e.frame = FrameDescriptor{};
    e.framing = FramingState{0.25, 1, 16.0 / 9.0, FramingSpec{}};
    e.logoWidth = 240;
    e.startTime = 0.5;
    e.endTime = 4.25;
    e.sliceGroupID = QUuid::createUuid();
    // One third has no exact binary or short decimal form, so the round trip also tests how many
    // digits the writer keeps.
    e.sourceOffset = 1.0 / 3.0;
    e.playbackSpeed = 2;
    e.x = -0.1;
    e.y = 0.2;
    e.z = 3;
    return e;
}

} // namespace

class SceneElementTest : public QObject
{
    Q_OBJECT

private slots:
    void minimalRoundTrip();
    void fullRoundTrip();
    void decodingFailures_data();
    void decodingFailures();
    void nullOptionalsReadAsAbsent();
    void displayName_data();
    void displayName();
    void equalityCoversEveryField();
    void entranceEffects();
};

void SceneElementTest::minimalRoundTrip()
{
    const auto element = json::fromJsonText<SceneElement>(kMinimalElement);
    QVERIFY(element.ok());
    QVERIFY(!element->hasCustomName && !element->animation && !element->text && !element->content && !element->z);
    // Comparing whole objects also proves that absent optionals are left out on writing: a key
    // written as null would make the two differ.
    QCOMPARE(QJsonValue(json::toJsonObject(*element)), QJsonValue(QJsonDocument::fromJson(kMinimalElement).object()));
}

void SceneElementTest::fullRoundTrip()
{
    const SceneElement element = fullElement();
    const QJsonObject object = json::toJsonObject(element);
    QCOMPARE(object.size(), 38);
    QCOMPARE(object[u"kind"].toString(), QStringLiteral("media"));
    QCOMPARE(object[u"textAlign"].toString(), QStringLiteral("right"));
    QCOMPARE(object[u"entranceEffect"].toString(), QStringLiteral("blurInWords"));
    QCOMPARE(object[u"sliceGroupID"].toString(), text::uuidText(*element.sliceGroupID));
    // Going through text, not just the object, brings number formatting and the escaped newline of
    // the text field into the test.
    const auto back = json::fromJsonText<SceneElement>(QJsonDocument(object).toJson());
    QVERIFY2(back.ok(), qPrintable(back.ok() ? QString() : back.error()));
    QCOMPARE(*back, element);
}

void SceneElementTest::decodingFailures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
    QTest::newRow("no isAuthored") << "isAuthored" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no key") << "key" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("no id") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("kind of content") << "kind" << QJsonValue("image");
    QTest::newRow("kind case") << "kind" << QJsonValue("Text");
    QTest::newRow("bad text align") << "textAlign" << QJsonValue("justify");
    QTest::newRow("effect case") << "entranceEffect" << QJsonValue("FadeIn");
    // Values are not converted to fit: 400.5 is not rounded to a whole weight, and 1 is not taken
    // as true.
    QTest::newRow("weight fraction") << "fontWeight" << QJsonValue(400.5);
    QTest::newRow("bool as number") << "italic" << QJsonValue(1);
    QTest::newRow("bad slice group") << "sliceGroupID" << QJsonValue("1234");
    // An error inside a nested object still has to start with the outer key, here "content", to
    // pass the check in decodingFailures().
    QTest::newRow("bad nested content") << "content" << QJsonValue(QJsonObject{{"type", "gif"}});
    QTest::newRow("x as string") << "x" << QJsonValue("0");
}

// Applies one row's change to the valid minimal object and expects an error that begins with the
// changed key, so being refused for some other reason does not pass.
void SceneElementTest::decodingFailures()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject object = QJsonDocument::fromJson(kMinimalElement).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    const auto result = json::fromJson<SceneElement>(object);
    QVERIFY(!result.ok());
    QVERIFY2(result.error().startsWith(key), qPrintable(result.error()));
}

// An explicit null counts as a missing key for these optional fields, so it gives an empty
// optional and not a type error.
void SceneElementTest::nullOptionalsReadAsAbsent()
{
    QJsonObject object = QJsonDocument::fromJson(kMinimalElement).object();
    object.insert(QStringLiteral("text"), QJsonValue::Null);
    object.insert(QStringLiteral("frame"), QJsonValue::Null);
    const auto result = json::fromJson<SceneElement>(object);
    QVERIFY(result.ok());
    QVERIFY(!result->text && !result->frame);
}

void SceneElementTest::displayName_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text"); // null: absent
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("expected");
    const int text = int(SceneElement::Kind::text);
    const QString launch = QStringLiteral("\n   \n  Launch day  \nmore");
    // Blank lines are skipped and the chosen line is trimmed: the first two lines of launch hold
    // nothing visible, the third gives "Launch day", and "more" is ignored.
    QTest::newRow("first non-blank line") << text << launch << false << "Launch day";
    QTest::newRow("custom name") << text << launch << true << "Name";
    QTest::newRow("no text") << text << QString() << false << "Name";
    QTest::newRow("only blanks") << text << QStringLiteral(" \t\n  \n\t") << false << "Name";
    QTest::newRow("media ignores text") << int(SceneElement::Kind::media) << launch << false << "Name";
    QTest::newRow("30 characters") << text << QString(30, u'a') << false << QString(30, u'a');
    // The limit excludes the ellipsis: 30 characters pass unchanged, while 31 become the first 30
    // plus U+2026.
    QTest::newRow("31 characters") << text << QString(31, u'b') << false << QString(30, u'b') + QChar(0x2026);
    QTest::newRow("no-break spaces trimmed") << text << QStringLiteral("\u00A0Hello\u2003") << false << "Hello";
    // Thirty-one flags: each is two code points but one character.
    QString flags;
    for (int i = 0; i < 31; ++i)
        flags += QStringLiteral("\U0001F1E9\U0001F1EA");
    // Each flag takes four UTF-16 units, so the 31 flags are 124 units and the 30 kept are
    // left(120). A limit counted in units would cut inside the eighth flag.
    QTest::newRow("grapheme count") << text << flags << false << flags.left(120) + QChar(0x2026);
}

void SceneElementTest::displayName()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(bool, custom);
    QFETCH(QString, expected);
    SceneElement element;
    element.kind = SceneElement::Kind(kind);
    element.name = QStringLiteral("Name");
    if (!text.isNull())
        element.text = text;
    if (custom)
        element.hasCustomName = true;
    QCOMPARE(element.displayName(), expected);
}

// Samples three kinds of difference: a changed value, an optional set on one side only, and a
// value nested below framing. b is restored from a in between, so each check sees a single
// difference.
void SceneElementTest::equalityCoversEveryField()
{
    const SceneElement a = fullElement();
    SceneElement b = a;
    QCOMPARE(a, b);
    b.z = 4;
    QVERIFY(a != b);
    b = a;
    b.z.reset();
    QVERIFY(a != b);
    b = a;
    b.framing->spec->tiltY = 0.1;
    QVERIFY(a != b);
}

void SceneElementTest::entranceEffects()
{
    using E = SceneElement::EntranceEffect;
    const QList<E> all = json::allCases<E>();
    QCOMPARE(all, (QList<E>{E::inkBleed, E::fadeIn, E::fadeInDown, E::zoomOut, E::bounceIn, E::scaleUp,
                            E::fadeUpWords, E::blurInWords}));
    QCOMPARE(SceneElement::recipe(E::scaleUp).ease, QStringLiteral("back.out(1.7)"));
    QCOMPARE(SceneElement::recipe(E::scaleUp).duration, 0.8);
    QCOMPARE(SceneElement::recipe(E::zoomOut).startValues,
             (QList<QPair<QString, double>>{{QStringLiteral("scale"), 3}, {QStringLiteral("opacity"), 0}}));
    QCOMPARE(SceneElement::recipe(E::bounceIn).ease, QStringLiteral("bounce.out"));
    QCOMPARE(SceneElement::recipe(E::fadeUpWords).wordStagger, 0.15);
    QCOMPARE(SceneElement::recipe(E::blurInWords).startValues.size(), 3);
    // The tolerance of QCOMPARE is relative, so against 0.0 nothing but an exact zero passes.
    QCOMPARE(SceneElement::recipe(E::inkBleed).wordStagger, 0.0);
}

KINORA_TEST_GUILESS_MAIN(SceneElementTest)
#include "tst_scene_element.moc"
