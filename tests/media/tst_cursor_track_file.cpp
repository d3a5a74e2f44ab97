/*
 * Checks the cursor track's JSON form and the sidecar files made from it: the exact text that is
 * encoded, what decoding accepts and refuses, and the names and bytes of the files. Several tests
 * start from sample(), encode it, and either decode it back or alter the JSON first. Qt Test calls
 * a slot with the `_data` suffix before the test of the same name, which fetches its columns by
 * name, so the names must agree in both. The tests share no state and can run in any order.
 */
#include "media/CursorTrackFile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include "support/TestMain.h"

using namespace kinora::media;

namespace {

// The numbers have at most four decimals, so the encoder's rounding leaves them alone and
// roundTrips can compare whole values. t, x and y hold three entries each because decoding refuses
// arrays of different lengths. Two shape changes share time 0, so their order can't be recovered
// from the times.
CursorTrackFile sample()
{
    CursorTrackFile file;
    file.capW = 1512;
    file.capH = 982;
    file.t = {0, 0.0083, 1.0167};
    file.x = {0.5, -0.0123, 1.25};
    file.y = {0.25, 0.3333, 0.9999};
    file.shapes = {{0, QStringLiteral("c0a1b2c3d")}, {0, QStringLiteral("c11223344")}, {0.5, QStringLiteral("c0a1b2c3d")}};
    file.clicks = {{0.1, 1, true}, {0.2, 1, false}, {0.3, 2, true}};
    file.cursors.insert(QStringLiteral("c0a1b2c3d"), {QString(), 0.1667, 0.0833, 17.5, 24});
    return file;
}

} // namespace

class TestCursorTrackFile : public QObject
{
    Q_OBJECT

private slots:
    void encodesMembersInOrderCompactly()
    {
        CursorTrackFile file;
        file.capW = 100;
        file.capH = 50.5;
        file.t = {0, 1};
        file.x = {0.1, 0.2};
        file.y = {0.3, 0.4};
        file.shapes = {{0, QStringLiteral("c00000000")}};
        auto json = file.encode();
        QVERIFY(json.ok());
        // Bytes are compared rather than parsed JSON because QJsonObject sorts its keys and would
        // hide a change of order. The version and the rate come from the struct's defaults, and
        // the empty clicks and cursors are still written.
        QCOMPARE(*json, QByteArray("{\"v\":1,\"rate\":120,\"capW\":100,\"capH\":50.5,\"t\":[0,1],\"x\":[0.1,0.2],"
                                   "\"y\":[0.3,0.4],\"shapes\":[{\"t\":0,\"id\":\"c00000000\"}],\"clicks\":[],"
                                   "\"cursors\":{}}"));
    }

    void roundTrips()
    {
        const CursorTrackFile file = sample();
        auto json = file.encode();
        QVERIFY(json.ok());
        auto back = CursorTrackFile::decode(*json);
        QVERIFY2(back.ok(), qPrintable(back.ok() ? QString() : back.error()));
        QVERIFY(*back == file);
        QCOMPARE(back->shapes.last().id, QStringLiteral("c0a1b2c3d")); // order of shape changes kept
    }

    void roundsToFourDecimalsHalvesAwayFromZero_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("down") << 0.12344 << 0.1234;
        QTest::newRow("up") << 0.12346 << 0.1235;
        QTest::newRow("half up") << 0.00125 << 0.0013; // 12.5 exactly after scaling
        // Scaled by 10000 this is -12.5, which goes to -13 and so to -0.0013. Rounding by adding a
        // half and taking the floor would give -12, which the positive row alone would not reveal.
        QTest::newRow("negative half") << -0.00125 << -0.0013;
        QTest::newRow("negative") << -1.23456 << -1.2346;
        QTest::newRow("whole") << 1512.0 << 1512.0;
        QTest::newRow("tiny") << 0.00004 << 0.0;
    }

    void roundsToFourDecimalsHalvesAwayFromZero()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(roundTo4Decimals(value), expected);
        // The encoder applies the rounding to positions, but not to the rate.
        CursorTrackFile file;
        file.rate = 120.00004;
        file.t = {value};
        file.x = {value};
        file.y = {value};
        auto back = CursorTrackFile::decode(*file.encode());
        QVERIFY(back.ok());
        QCOMPARE(back->x.first(), expected);
        // Rounded to four decimals the rate would be 120. QCOMPARE allows doubles a relative
        // difference of about one part in 10^12, far less than this one, so it tells the two
        // apart.
        QCOMPARE(back->rate, 120.00004);
    }

    void refusesNonFiniteNumbers()
    {
        CursorTrackFile file;
        // JSON has no way to write infinity, so encoding has to fail rather than produce text that
        // can't be read back.
        file.t = {0, qInf()};
        file.x = {0, 0};
        file.y = {0, 0};
        QVERIFY(!file.encode().ok());
    }

    void decodesStrictly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("complaint");

        // The rows begin with a valid document, and the two helpers below alter a copy of it, so
        // each row made with them changes a single member and its complaint can be traced to that
        // member.
        QJsonObject good = QJsonDocument::fromJson(*sample().encode()).object();
        const auto without = [&](const char *key) {
            QJsonObject o = good;
            o.remove(QLatin1String(key));
            return QJsonDocument(o).toJson();
        };
        const auto with = [&](const char *key, const QJsonValue &value) {
            QJsonObject o = good;
            o.insert(QLatin1String(key), value);
            return QJsonDocument(o).toJson();
        };
        for (const char *key : {"v", "rate", "capW", "capH", "t", "x", "y", "shapes", "clicks", "cursors"})
            QTest::addRow("missing %s", key) << without(key) << QStringLiteral("\"%1\" is missing").arg(key);

        QTest::newRow("v fractional") << with("v", 1.5) << "\"v\" is not an integer";
        QTest::newRow("v as text") << with("v", "1") << "\"v\" is not an integer";
        // A default QJsonValue is null, and inserting it keeps the key. The complaint is therefore
        // about the type, not that the member is missing.
        QTest::newRow("rate null") << with("rate", QJsonValue()) << "\"rate\" is not a number";
        QTest::newRow("t not array") << with("t", 3) << "\"t\" is not an array";
        // Three entries, as many as the sample's t, so that the text is the only fault; the next
        // row gives two to test the lengths.
        QTest::newRow("x holds text") << with("x", QJsonArray{0.1, "a", 0.3}) << "\"x[1]\" is not a number";
        QTest::newRow("y shorter") << with("y", QJsonArray{0.1, 0.2}) << "differ in length";
        QTest::newRow("cursors as array") << with("cursors", QJsonArray{}) << "\"cursors\" is not an object";
        QTest::newRow("shape without id")
            << with("shapes", QJsonArray{QJsonObject{{"t", 0}}}) << "\"shapes[0].id\" is missing";
        QTest::newRow("shape not object") << with("shapes", QJsonArray{1}) << "\"shapes[0]\" is not an object";
        QTest::newRow("click d as number")
            << with("clicks", QJsonArray{QJsonObject{{"t", 0}, {"b", 1}, {"d", 1}}}) << "\"clicks[0].d\" is not a Boolean";
        QTest::newRow("click b fractional")
            << with("clicks", QJsonArray{QJsonObject{{"t", 0}, {"b", 1.5}, {"d", true}}})
            << "\"clicks[0].b\" is not an integer";
        QTest::newRow("image without h")
            << with("cursors", QJsonObject{{"c1", QJsonObject{{"file", ""}, {"hx", 0}, {"hy", 0}, {"w", 1}}}})
            << "\"cursors.c1.h\" is missing";
        QTest::newRow("image file not text")
            << with("cursors",
                    QJsonObject{{"c1", QJsonObject{{"file", 3}, {"hx", 0}, {"hy", 0}, {"w", 1}, {"h", 1}}}})
            << "\"cursors.c1.file\" is not a string";
        QTest::newRow("not an object") << QByteArray("[1,2]") << "not a JSON object";
        QTest::newRow("not JSON") << QByteArray("{\"v\":1,") << "not JSON";
    }

    void decodesStrictly()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, complaint);
        auto result = CursorTrackFile::decode(json);
        QVERIFY(!result.ok());
        // The complaint is matched as a part of the message, so the wording around it may change
        // but the member's path, such as clicks[0].b, may not.
        QVERIFY2(result.error().contains(complaint), qPrintable(result.error()));
    }

    void ignoresUnknownMembersAndAcceptsIntegralNumbers()
    {
        QJsonObject o = QJsonDocument::fromJson(*sample().encode()).object();
        o.insert(QStringLiteral("extra"), QStringLiteral("ignored"));
        o.insert(QStringLiteral("v"), 1.0);
        // The click's own "x" is unknown as well, which tests that extra members are passed over
        // inside entries and not just at the top level.
        o.insert(QStringLiteral("clicks"), QJsonArray{QJsonObject{{"t", 0.5}, {"b", 2}, {"d", false}, {"x", 1}}});
        auto result = CursorTrackFile::decode(QJsonDocument(o).toJson());
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error()));
        QCOMPARE(result->v, 1);
        QCOMPARE(result->clicks, (QList<CursorTrackFile::Click>{{0.5, 2, false}}));
    }

    void sidecarsNameEveryImageInTheDocument()
    {
        CursorTrack track;
        track.file = sample();
        track.images.insert(QStringLiteral("c0a1b2c3d"), QByteArray("png bytes"));
        auto files = track.sidecars(QStringLiteral("Take 2"));
        QVERIFY(files.ok());
        QCOMPARE(files->size(), 2);
        // The images come before the document in the list, and the checks below rely on that
        // order. The document has to name the image exactly as the list does, or a reader could
        // not find the file.
        QCOMPARE(files->at(0).name, QStringLiteral("Take 2.cursor-c0a1b2c3d.png"));
        QCOMPARE(files->at(0).bytes, QByteArray("png bytes"));
        QCOMPARE(files->at(1).name, QStringLiteral("Take 2.cursor.json"));
        auto document = CursorTrackFile::decode(files->at(1).bytes);
        QVERIFY(document.ok());
        QCOMPARE(document->cursors.value(QStringLiteral("c0a1b2c3d")).file, QStringLiteral("Take 2.cursor-c0a1b2c3d.png"));
        QVERIFY(track.file.cursors.value(QStringLiteral("c0a1b2c3d")).file.isEmpty()); // the value itself is left alone

        QTemporaryDir dir;
        auto written = track.writeSidecars(dir.path(), QStringLiteral("Take 2"));
        QVERIFY(written.ok());
        QFile json(dir.filePath(QStringLiteral("Take 2.cursor.json")));
        QVERIFY(json.open(QIODevice::ReadOnly));
        QCOMPARE(json.readAll(), files->at(1).bytes);
    }

    void sidecarsRefuseNamesOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("imageId");
        // Both strings become part of file names. A stem of "../x" would give "../x.cursor.json",
        // which lies in the parent folder, and a slash in an image's id could lead elsewhere in
        // the same way.
        QTest::newRow("stem with slash") << "../x" << "c00000000";
        QTest::newRow("empty stem") << "" << "c00000000";
        QTest::newRow("id with slash") << "Take 1" << "c/../../x";
        QTest::newRow("id with dots") << "Take 1" << "..";
    }

    void sidecarsRefuseNamesOutsideTheFolder()
    {
        QFETCH(QString, stem);
        QFETCH(QString, imageId);
        CursorTrack track;
        track.file = sample();
        track.images.insert(imageId, QByteArray("png"));
        QVERIFY(!track.sidecars(stem).ok());
    }

    void stemNames()
    {
        // The sidecar test expects the same patterns, so a change to either name has to be made in
        // both tests.
        QCOMPARE(CursorTrackFile::documentName(QStringLiteral("Take 1")), QStringLiteral("Take 1.cursor.json"));
        QCOMPARE(CursorTrackFile::imageName(QStringLiteral("Take 1"), QStringLiteral("c0a1b2c3d")),
                 QStringLiteral("Take 1.cursor-c0a1b2c3d.png"));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so moc's output is included below, after the
// class it refers to.
KINORA_TEST_GUILESS_MAIN(TestCursorTrackFile)
#include "tst_cursor_track_file.moc"
