/*
 * Checks how loosely typed descriptions of page elements, given as a JSON object or a QVariantMap,
 * turn into ElementStyles and InspectedElement values, and how elements and log entries compare.
 * Reading has no error result: a field that is missing or of the wrong type takes a fallback, so
 * the tables pair odd inputs with the fallback they must give. Styles are tested alone and again
 * as part of a whole description. The other tests cover the text label, identity and the words for
 * log severities.
 */
#include "model/InspectionTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

// Malformed text gives an empty object without any message. Here that looks just like a
// description with no fields, so a new row that yields nothing but fallbacks may have a slip in
// its literal.
QJsonObject objectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Test columns are stored and fetched through QMetaType, which learns the type here. The macro has
// to stand outside any namespace and before the type's first use as a column.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestInspectionTypes : public QObject
{
    Q_OBJECT

private slots:
    void styles_data();
    void styles();
    void stylesFromVariantMap();
    void descriptionLabel_data();
    void descriptionLabel();
    void elementFromDescription();
    void elementFallbacks_data();
    void elementFallbacks();
    void identityAndEquality();
    void severityRawValues();
};

void TestInspectionTypes::styles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("background");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<QString>("weight");

    const QString white = QStringLiteral("rgb(255, 255, 255)");
    const QString clear = QStringLiteral("rgba(0, 0, 0, 0)");
    const QString w400 = QStringLiteral("400");
    // With no input the five columns show the fallbacks. The rows after it repeat them for the
    // fields they don't touch, which shows that one bad field does not disturb the others.
    QTest::newRow("empty") << QByteArray("{}") << 1.0 << white << clear << 16.0 << w400;
    QTest::newRow("opacity text") << QByteArray(R"({"opacity":"0.5"})") << 0.5 << white << clear << 16.0 << w400;
    // Opacity is read from a string only. The number 0.5 is the wrong type and gives the fallback
    // 1, while the text in the row above gives 0.5.
    QTest::newRow("opacity number") << QByteArray(R"({"opacity":0.5})") << 1.0 << white << clear << 16.0 << w400;
    // The text is not trimmed before it is parsed, so one leading space is enough for the
    // fallback.
    QTest::newRow("opacity leading space") << QByteArray(R"({"opacity":" 0.5"})") << 1.0 << white << clear << 16.0
                                           << w400;
    QTest::newRow("opacity word") << QByteArray(R"({"opacity":"half"})") << 1.0 << white << clear << 16.0 << w400;
    // Qt's number parsing accepts inf, so a successful parse is not enough; the result must be
    // finite too.
    QTest::newRow("opacity not finite") << QByteArray(R"({"opacity":"inf"})") << 1.0 << white << clear << 16.0
                                        << w400;
    QTest::newRow("font size px") << QByteArray(R"({"fontSize":"24px"})") << 1.0 << white << clear << 24.0 << w400;
    QTest::newRow("font size fraction") << QByteArray(R"({"fontSize":"24.5px"})") << 1.0 << white << clear << 24.5
                                        << w400;
    // Only px sizes are understood. 2em is not worked out against a base size of 16, which would
    // give 32, but falls back to 16.
    QTest::newRow("font size em") << QByteArray(R"({"fontSize":"2em"})") << 1.0 << white << clear << 16.0 << w400;
    QTest::newRow("font size number") << QByteArray(R"({"fontSize":24})") << 1.0 << white << clear << 16.0 << w400;
    // The named delimiter is needed because the colours contain a closing parenthesis followed by
    // a quote, which would end a plain raw string.
    QTest::newRow("all given")
        << QByteArray(R"json({"opacity":"0.25","color":"rgb(1, 2, 3)","backgroundColor":"rgb(4, 5, 6)",
                         "fontSize":"12px","fontWeight":"700"})json")
        << 0.25 << QStringLiteral("rgb(1, 2, 3)") << QStringLiteral("rgb(4, 5, 6)") << 12.0 << QStringLiteral("700");
    // A number is not converted to text, so a weight of 700 gives 400 here, while the string in
    // the row above is kept.
    QTest::newRow("colours of other types") << QByteArray(R"({"color":7,"backgroundColor":null,"fontWeight":700})")
                                            << 1.0 << white << clear << 16.0 << w400;
}

void TestInspectionTypes::styles()
{
    QFETCH(QByteArray, json);
    QFETCH(double, opacity);
    QFETCH(QString, color);
    QFETCH(QString, background);
    QFETCH(double, fontSize);
    QFETCH(QString, weight);

    const ElementStyles styles = ElementStyles::fromDictionary(objectOf(json));
    QCOMPARE(styles.opacity, opacity);
    QCOMPARE(styles.color, color);
    QCOMPARE(styles.backgroundColor, background);
    QCOMPARE(styles.fontSize, fontSize);
    QCOMPARE(styles.fontWeight, weight);
}

void TestInspectionTypes::stylesFromVariantMap()
{
    QVariantMap map;
    map.insert(QStringLiteral("opacity"), 0.5); // a number, not a string
    map.insert(QStringLiteral("fontSize"), QStringLiteral("20px"));
    const ElementStyles styles = ElementStyles::fromDictionary(map);
    QCOMPARE(styles.opacity, 1.0);
    QCOMPARE(styles.fontSize, 20.0);
}

void TestInspectionTypes::descriptionLabel_data()
{
    QTest::addColumn<std::optional<QString>>("elementID");
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("label");

    using O = std::optional<QString>;
    // The optional is spelled out because Qt Test compares the type of a streamed value with that
    // of its column; a bare string would not fit.
    QTest::newRow("id and classes") << O(QStringLiteral("hero"))
                                    << QStringList{QStringLiteral("title"), QStringLiteral("big")}
                                    << QStringLiteral("<div #hero.title.big>");
    QTest::newRow("id only") << O(QStringLiteral("hero")) << QStringList() << QStringLiteral("<div #hero>");
    // The space belongs to the id part, so without an id the classes follow the tag directly.
    QTest::newRow("classes only") << O() << QStringList{QStringLiteral("a"), QStringLiteral("b")}
                                  << QStringLiteral("<div.a.b>");
    QTest::newRow("bare") << O() << QStringList() << QStringLiteral("<div>");
}

void TestInspectionTypes::descriptionLabel()
{
    QFETCH(std::optional<QString>, elementID);
    QFETCH(QStringList, classes);
    QFETCH(QString, label);

    InspectedElement element;
    // The fields are set by hand, which tests the label apart from the decoding.
    element.tag = QStringLiteral("div");
    element.elementID = elementID;
    element.classes = classes;
    QCOMPARE(element.description(), label);
}

void TestInspectionTypes::elementFromDescription()
{
    // In a raw string the backslashes reach the JSON parser, which turns them into the plain
    // quotes expected in the snippet further down.
    const QByteArray json = R"({"tag":"h1","id":"headline","classes":["title","big"],"textContent":"Hello",
        "outerHTML":"<h1 id=\"headline\">Hello</h1>","compositionID":"scene-0","isText":true,"pwKey":"pw-text-1A2B3C4D",
        "rect":{"x":10,"y":20.5,"width":300,"height":40},"styles":{"opacity":"0.8","fontSize":"48px","fontWeight":"700"}})";
    const InspectedElement element = InspectedElement::fromDescription(objectOf(json));
    // This id is made while decoding and is not the "id" of the description, which ends up in
    // elementID.
    QVERIFY(!element.id.isNull());
    QCOMPARE(element.tag, QStringLiteral("h1"));
    QCOMPARE(element.elementID, std::optional<QString>(QStringLiteral("headline")));
    QCOMPARE(element.classes, (QStringList{QStringLiteral("title"), QStringLiteral("big")}));
    QCOMPARE(element.textContent, std::optional<QString>(QStringLiteral("Hello")));
    QCOMPARE(element.outerHTMLSnippet, QStringLiteral("<h1 id=\"headline\">Hello</h1>"));
    QCOMPARE(element.compositionID, std::optional<QString>(QStringLiteral("scene-0")));
    QVERIFY(element.isText);
    // Some keys change their name on the way in: pwKey becomes addedKey, outerHTML becomes
    // outerHTMLSnippet and rect becomes boundingRect.
    QCOMPARE(element.addedKey, std::optional<QString>(QStringLiteral("pw-text-1A2B3C4D")));
    QCOMPARE(element.boundingRect, QRectF(10, 20.5, 300, 40));
    QCOMPARE(element.styles.opacity, 0.8);
    QCOMPARE(element.styles.fontSize, 48.0);
    QCOMPARE(element.styles.fontWeight, QStringLiteral("700"));
    QCOMPARE(element.description(), QStringLiteral("<h1 #headline.title.big>"));

    QVariantMap map;
    map.insert(QStringLiteral("tag"), QStringLiteral("img"));
    // Whole numbers are accepted in a map as well. The missing y and height count as 0.
    map.insert(QStringLiteral("rect"), QVariantMap{{QStringLiteral("x"), 1}, {QStringLiteral("width"), 2}});
    const InspectedElement fromMap = InspectedElement::fromDescription(map);
    QCOMPARE(fromMap.tag, QStringLiteral("img"));
    QCOMPARE(fromMap.boundingRect, QRectF(1, 0, 2, 0));
}

void TestInspectionTypes::elementFallbacks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("classCount");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("isText");

    QTest::newRow("empty") << QByteArray("{}") << QStringLiteral("unknown") << 0 << QRectF() << false;
    // Null gives the same result as a key that isn't there, for the optional fields too.
    QTest::newRow("nulls") << QByteArray(R"({"tag":null,"id":null,"textContent":null,"pwKey":null,"rect":null})")
                           << QStringLiteral("unknown") << 0 << QRectF() << false;
    // A missing member of the rectangle becomes 0 and the others are kept.
    QTest::newRow("rect without height") << QByteArray(R"({"tag":"p","rect":{"x":1,"y":2,"width":3}})")
                                         << QStringLiteral("p") << 0 << QRectF(1, 2, 3, 0) << false;
    // A member of the wrong type discards the whole rectangle: x, width and height are valid here,
    // yet the result is empty.
    QTest::newRow("rect member not a number") << QByteArray(R"({"rect":{"x":1,"y":"2","width":3,"height":4}})")
                                              << QStringLiteral("unknown") << 0 << QRectF() << false;
    // One item that isn't a string discards the whole list, so the count is 0 and not 1.
    QTest::newRow("classes not all strings") << QByteArray(R"({"classes":["a",2]})") << QStringLiteral("unknown") << 0
                                             << QRectF() << false;
    // The text "true" is not a boolean and leaves the flag false, while the valid class list next
    // to it is still read.
    QTest::newRow("isText as text") << QByteArray(R"({"isText":"true","classes":["a"]})")
                                    << QStringLiteral("unknown") << 1 << QRectF() << false;
}

void TestInspectionTypes::elementFallbacks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, tag);
    QFETCH(int, classCount);
    QFETCH(QRectF, rect);
    QFETCH(bool, isText);

    const InspectedElement element = InspectedElement::fromDescription(objectOf(json));
    QCOMPARE(element.tag, tag);
    QCOMPARE(element.classes.size(), classCount);
    QCOMPARE(element.boundingRect, rect);
    QCOMPARE(element.isText, isText);
    // These checks are the same for each row, because no row gives a usable id, text, key, HTML or
    // style. A row that does would need a column of its own.
    QVERIFY(!element.elementID);
    QVERIFY(!element.textContent);
    QVERIFY(!element.addedKey);
    QVERIFY(element.outerHTMLSnippet.isEmpty());
    QCOMPARE(element.styles, ElementStyles{});
}

void TestInspectionTypes::identityAndEquality()
{
    const QJsonObject description = objectOf(R"({"tag":"div","id":"hero"})");
    const InspectedElement a = InspectedElement::fromDescription(description);
    const InspectedElement b = InspectedElement::fromDescription(description);
    // Each decoding makes a new id, so two elements read from the same description are different.
    QVERIFY(a != b);
    QVERIFY(a == a);
    // The copy keeps the id, so the changed flag alone must make it unequal. Element equality
    // looks further than the id.
    InspectedElement c = a;
    c.isText = true;
    QVERIFY(a != c);

    JSLogEntry first{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), JSLogSeverity::error,
                     QStringLiteral("seek"), QStringLiteral("__seek(1)"), QStringLiteral("ReferenceError")};
    // Log entries compare by id only: a changed message and severity leave them equal, and a new
    // id alone makes them differ.
    JSLogEntry same = first;
    same.errorMessage = QStringLiteral("something else");
    same.severity = JSLogSeverity::debug;
    QVERIFY(first == same);
    same.id = QUuid::createUuid();
    QVERIFY(first != same);
}

void TestInspectionTypes::severityRawValues()
{
    QCOMPARE(jsLogSeverityText(JSLogSeverity::error), QStringLiteral("error"));
    QCOMPARE(jsLogSeverityText(JSLogSeverity::warning), QStringLiteral("warning"));
    QCOMPARE(jsLogSeverityText(JSLogSeverity::debug), QStringLiteral("debug"));
    QCOMPARE(json::enumFromRaw<JSLogSeverity>(u"warning"), std::optional(JSLogSeverity::warning));
    // The words are matched with regard to case, and an unknown one gives no value instead of a
    // fallback.
    QVERIFY(!json::enumFromRaw<JSLogSeverity>(u"Warning"));
}

// As the class is declared in this source file, its generated moc code has to be included below.
KINORA_TEST_GUILESS_MAIN(TestInspectionTypes)
#include "tst_inspection_types.moc"
