/*
 * Checks how ProjectManifest reads and writes its JSON: which inputs decode, what message a
 * refusal carries, and that encoded text stays stable. The helpers build a small valid manifest as
 * a QJsonObject, change it at a path, and turn it into bytes for decode(). A result is then
 * compared field by field, as text, or as a reparsed JSON tree. Two table tests cover named cases,
 * while two randomized tests damage manifests with fixed seeds. Where an input is accepted, the
 * usual check is that encoding, decoding and encoding again gives the same bytes.
 */
#include "document/ProjectManifest.h"

#include "PackageTestSupport.h"

#include <QRandomGenerator>
#include <QtTest>
#include "support/TestMain.h"
#include "support/CpuClock.h"

using namespace kinora;
using namespace kinora::test;

namespace {

// The upper-case spelling matters: the encoder test looks for exactly this text in the output, and
// the lower-case UUID case is derived from it.
const QString kSceneId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kElementId = QStringLiteral("00000001-AAAA-4BBB-8CCC-DDDDEEEEFFF1");

QJsonObject mediaElement()
{
    return QJsonObject{{"id", kElementId},   {"kind", "media"},   {"key", "pw-media-11111111"},
                       {"name", "Clip"},     {"isAuthored", false}};
}

// The scene's duration of 3 is relied on elsewhere: decodeCases_data() searches the compact text
// for "duration":3 to put bad number tokens there. With another duration those replacements would
// match nothing and the cases would feed a valid manifest.
QJsonObject oneSceneManifest(const QJsonObject &element = mediaElement())
{
    QJsonObject manifest = minimalManifest();
    manifest.insert("scenes", QJsonArray{sceneJson(kSceneId, "Intro", 3, QJsonArray{element})});
    return manifest;
}

// Compact form has no white space after colons, which the textual replacements in
// decodeCases_data() depend on.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Replaces the value at a path such as {"scenes", 0, "duration"}.
QJsonValue replaced(const QJsonValue &root, const QVariantList &path, const QJsonValue &value, int at = 0)
{
    // The path is used up, so the new value takes the place of whatever stood here. An empty path
    // therefore replaces the root itself.
    if (at == path.size())
        return value;
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const int index = path.at(at).toInt();
        // Qt's JSON containers are values, so the changed child has to be stored back at each
        // level on the way out. The index must already exist; arrays are never extended here.
        array[index] = replaced(array.at(index), path, value, at + 1);
        return array;
    }
    // A missing key is inserted, not refused. This is how a case can add "content" or
    // "backgroundImage" to an element or scene that lacks it.
    QJsonObject object = root.toObject();
    const QString key = path.at(at).toString();
    object.insert(key, replaced(object.value(key), path, value, at + 1));
    return object;
}

// Walks down to the parent, drops the key from a copy of it, then has replaced() rebuild the tree
// around that copy. An empty parentPath means a top-level key.
QJsonObject removed(QJsonObject root, const QVariantList &parentPath, const QString &key)
{
    QJsonValue parent = root;
    // The type of the step chooses between index and key, so indices in a path must be int and
    // keys must be strings.
    for (const QVariant &step : parentPath)
        parent = step.typeId() == QMetaType::Int ? parent.toArray().at(step.toInt()) : parent.toObject().value(step.toString());
    QJsonObject object = parent.toObject();
    object.remove(key);
    return replaced(root, parentPath, object).toObject();
}

// Every path in a JSON tree, as steps: a QString for a key, an int for an index.
void collectPaths(const QJsonValue &value, QVariantList prefix, QList<QVariantList> &out)
{
    // Containers are listed as well as leaves, each before its own children, and the root is left
    // out. For example {"a":[5]} gives the paths a and a[0].
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            QVariantList path = prefix;
            path.append(it.key());
            out.append(path);
            collectPaths(it.value(), path, out);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i) {
            QVariantList path = prefix;
            path.append(i);
            out.append(path);
            collectPaths(array.at(i), path, out);
        }
    }
}

// "scenes[0].elements[2].kind", as the decoder names a key.
QString pathText(const QVariantList &path)
{
    QString text;
    // A dot goes only between a key and what precedes it. The steps "scenes", 0, "id" grow as
    // scenes, scenes[0], scenes[0].id.
    for (const QVariant &step : path) {
        if (step.typeId() == QMetaType::Int)
            text += QStringLiteral("[%1]").arg(step.toInt());
        else
            text += (text.isEmpty() ? QString() : QStringLiteral(".")) + step.toString();
    }
    return text;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without that ending, which then runs once per row.
class TestProjectManifest : public QObject
{
    Q_OBJECT

private slots:
    void encodesSortedIndentedWithoutNulls();
    void roundTripsTheFixture();
    void formatVersionRule();
    void newerFormatVersion_data();
    void newerFormatVersion();
    void decodeCases_data();
    void decodeCases();
    void largeIntegersRoundTrip();
    void refusesHugeManifest();
    void mutatedManifestsFailCleanly();
    void mutatedValuesNameTheirKey();
};

// Builds a manifest in memory with most optional fields unset, then checks the exact text. Unset
// optionals must leave their key out instead of writing null.
void TestProjectManifest::encodesSortedIndentedWithoutNulls()
{
    ProjectManifest manifest;
    manifest.formatVersion = 1;
    manifest.name = QStringLiteral("Demo");
    manifest.fps = 60;
    manifest.width = 1920;
    manifest.height = 1080;
    ProjectManifest::SceneEntry scene;
    scene.id = QUuid::fromString(kSceneId);
    scene.label = QStringLiteral("Intro");
    scene.duration = 3;
    manifest.scenes.append(scene);
    ProjectManifest::AssetEntry asset{QStringLiteral("a.png"), QStringLiteral("A.png"), QStringLiteral("image/png"),
                                      std::nullopt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), QTimeZone::utc()),
                                      std::nullopt};
    manifest.dependencies.assets.append(asset);

    const QByteArray encoded = manifest.encode();
    // This searches the whole text, so none of the names or labels set above may contain the word
    // null.
    QVERIFY(!encoded.contains("null"));
    QVERIFY(!encoded.contains("musicTrack"));
    QVERIFY(!encoded.contains("zoomSegments"));
    QVERIFY(!encoded.contains("calloutSegments"));
    QVERIFY(!encoded.contains("cursorSrc"));
    QVERIFY(encoded.contains("\"addedAt\": \"2025-03-01T09:30:00Z\""));
    // The external list was never filled, yet its key must still be written, because decode()
    // refuses a manifest without it. Qt's indented output breaks the line after the bracket even
    // for an empty array.
    QVERIFY(encoded.contains("\"external\": [\n"));
    QVERIFY(encoded.contains("\"id\": \"" + kSceneId.toLatin1() + "\""));

    // One member per line, keys in sorted order at the top level.
    const QStringList topKeys{"dependencies", "formatVersion", "fps", "height", "name", "scenes", "width"};
    qsizetype last = -1;
    for (const QString &key : topKeys) {
        // A line break followed by exactly four spaces and a quote matches top-level keys only,
        // since nested keys are indented further. A missing key gives -1, which is never greater
        // than last, so it fails just like a key out of order.
        const qsizetype at = encoded.indexOf("\n    \"" + key.toLatin1() + "\": ");
        QVERIFY2(at > last, qPrintable(key));
        last = at;
    }

    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(encoded);
    // The message may be built even when the check passes, so error() is read only if ok() is
    // false.
    QVERIFY2(decoded, qPrintable(decoded.ok() ? QString() : decoded.error()));
    QCOMPARE(decoded->dependencies.assets, manifest.dependencies.assets);
    QCOMPARE(decoded->encode(), encoded);
}

// Compares JSON trees instead of bytes, so key order and spacing in the fixture do not matter. The
// expected tree is the fixture itself with the few known differences applied.
void TestProjectManifest::roundTripsTheFixture()
{
    const QByteArray original = readBytes(fixturePackage() + "/project.json");
    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(original);
    QVERIFY2(decoded, qPrintable(decoded.ok() ? QString() : decoded.error()));
    QCOMPARE(decoded->scenes.size(), 2);
    QCOMPARE(decoded->dependencies.external.size(), 1);

    // Written back: the same values, the external list emptied, unlisted keys gone.
    ProjectManifest written = *decoded;
    written.dependencies.external.clear();
    const QJsonObject reread = QJsonDocument::fromJson(written.encode()).object();
    QJsonObject expected = QJsonDocument::fromJson(original).object();
    expected.remove("unlistedTopLevelKey");
    expected = removed(expected, {"scenes", 0}, "unlistedSceneKey");
    expected = removed(expected, {"dependencies"}, "unlistedDependencyKey");
    // The index is tied to the fixture: the asset carrying the unlisted key has to stay seventh in
    // its list, or the key remains in the expected tree and the comparison fails.
    expected = removed(expected, {"dependencies", "assets", 6}, "unlistedAssetKey");
    expected = replaced(expected, {"dependencies", "external"}, QJsonArray{}).toObject();
    QCOMPARE(reread, expected);
}

// The version depends on the content of the scenes: 1 normally, 2 as soon as an element has a
// sourceOffset.
void TestProjectManifest::formatVersionRule()
{
    Result<ProjectManifest, QString> plain = ProjectManifest::decode(compact(oneSceneManifest()));
    QVERIFY(plain);
    QCOMPARE(ProjectManifest::formatVersionFor(plain->scenes), 1);

    QJsonObject withOffset = mediaElement();
    // Zero is chosen on purpose as a value: the presence of the offset raises the version, not its
    // size. Once the field is reset below, the version falls back to 1.
    withOffset.insert("sourceOffset", 0);
    Result<ProjectManifest, QString> offset = ProjectManifest::decode(compact(oneSceneManifest(withOffset)));
    QVERIFY(offset);
    QCOMPARE(ProjectManifest::formatVersionFor(offset->scenes), 2);

    offset->scenes[0].elements[0].sourceOffset.reset();
    QCOMPARE(ProjectManifest::formatVersionFor(offset->scenes), 1);
    QCOMPARE(ProjectManifest::formatVersionFor({}), 1);
}

void TestProjectManifest::newerFormatVersion_data()
{
    QTest::addColumn<qint64>("version");
    QTest::addColumn<qint64>("newer"); // 0: none

    QTest::newRow("negative") << qint64(-4) << qint64(0);
    QTest::newRow("zero") << qint64(0) << qint64(0);
    QTest::newRow("1") << qint64(1) << qint64(0);
    QTest::newRow("2") << qint64(2) << qint64(0);
    // 3 is the first version reported as newer; 2 and everything below it, negative numbers
    // included, are not.
    QTest::newRow("3") << qint64(3) << qint64(3);
    QTest::newRow("7") << qint64(7) << qint64(7);
    // Guards against narrowing: 5000000000 cut to 32 bits would become 705032704, and the reported
    // version would be wrong.
    QTest::newRow("beyond 32 bits") << qint64(5000000000) << qint64(5000000000);
}

void TestProjectManifest::newerFormatVersion()
{
    QFETCH(qint64, version);
    QFETCH(qint64, newer);
    QJsonObject manifest = minimalManifest();
    manifest.insert("formatVersion", version);
    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(compact(manifest));
    QVERIFY(decoded);
    // decode() does not refuse a manifest for its version. It hands over the number as written,
    // and newerFormatVersion() judges it separately.
    QCOMPARE(decoded->formatVersion, version);
    // value_or(0) turns "not newer" into the 0 used in the table.
    QCOMPARE(ProjectManifest::newerFormatVersion(decoded->formatVersion).value_or(0), newer);
}

void TestProjectManifest::decodeCases_data()
{
    QTest::addColumn<QByteArray>("json");
    // The text need only occur somewhere in the error, so a row may give just the part that
    // matters.
    QTest::addColumn<QString>("problem"); // empty: decodes

    const QJsonObject base = oneSceneManifest();
    // Both lambdas start from the untouched base each time, so rows do not affect one another.
    const auto with = [&](const QVariantList &path, const QJsonValue &value) {
        return compact(replaced(base, path, value).toObject());
    };
    const auto without = [&](const QVariantList &parent, const QString &key) { return compact(removed(base, parent, key)); };
    const QJsonObject asset = assetJson("clip.mov", "video/quicktime");
    // The list holds this single entry, which is why the expected messages name assets[0].
    const auto withAsset = [&](const QJsonObject &entry) { return compact(withAssets(base, QJsonArray{entry})); };

    QTest::newRow("valid") << compact(base) << QString();
    QTest::newRow("no music track") << without({}, "musicTrack") << QString();
    // Null counts as absent for an optional key. For a required one it is a value of the wrong
    // type, as the "null elements" and "required key null" rows show.
    QTest::newRow("null music track") << with({"musicTrack"}, QJsonValue::Null) << QString();
    QTest::newRow("no elements") << without({"scenes", 0}, "elements") << "scenes[0].elements: missing required key";
    QTest::newRow("empty elements") << with({"scenes", 0, "elements"}, QJsonArray{}) << QString();
    QTest::newRow("null elements") << with({"scenes", 0, "elements"}, QJsonValue::Null) << "scenes[0].elements: expected an array";
    QTest::newRow("external entries")
        << with({"dependencies", "external"}, QJsonArray{QJsonObject{{"url", "https://x"}, {"kind", "font"}}}) << QString();
    QTest::newRow("external without kind")
        << with({"dependencies", "external"}, QJsonArray{QJsonObject{{"url", "https://x"}}})
        << "dependencies.external[0].kind: missing required key";
    QTest::newRow("no external") << without({"dependencies"}, "external") << "dependencies.external: missing required key";
    QTest::newRow("asset without media type")
        << withAsset(QJsonObject{{"filename", "a.mov"}, {"originalName", "a.mov"}})
        << "dependencies.assets[0].mediaType: missing required key";
    QTest::newRow("asset with only required keys") << withAsset(asset) << QString();
    QJsonObject dated = asset;
    dated.insert("addedAt", "2025-03-01T09:30:00Z");
    QTest::newRow("whole-second date") << withAsset(dated) << QString();
    // Only whole seconds in UTC with upper-case T and Z are accepted. Even 10:30:00+01:00, the
    // same instant as 09:30:00Z, is refused.
    dated.insert("addedAt", "2025-03-01T09:30:00.250Z");
    QTest::newRow("fractional date") << withAsset(dated) << "dependencies.assets[0].addedAt: not an ISO-8601 date";
    dated.insert("addedAt", "2025-03-01T10:30:00+01:00");
    QTest::newRow("date with an offset") << withAsset(dated) << "dependencies.assets[0].addedAt: not an ISO-8601 date";
    dated.insert("addedAt", "2025-03-01t09:30:00z");
    QTest::newRow("lower-case date") << withAsset(dated) << "dependencies.assets[0].addedAt: not an ISO-8601 date";
    QTest::newRow("formatVersion missing") << without({}, "formatVersion") << "formatVersion: missing required key";
    // 2^63 is one more than the largest qint64 and is exactly representable as a double, so it
    // tests the upper edge of the integer check.
    QTest::newRow("formatVersion 2^63") << with({"formatVersion"}, 9223372036854775808.0) << "formatVersion: expected an integer";
    QTest::newRow("formatVersion fraction") << with({"formatVersion"}, 1.5) << "formatVersion: expected an integer";
    QTest::newRow("fps as string") << with({"fps"}, "60") << "fps: expected an integer";
    // width, height and fps must fit in 32 bits, and the error repeats the offending number. The
    // fps row uses 2^32, which would turn into 0 if it were simply cut to 32 bits.
    QTest::newRow("width beyond 32 bits") << with({"width"}, 1e12) << "width: 1000000000000 is out of range";
    QTest::newRow("fps beyond 32 bits") << with({"fps"}, 4294967296.0) << "fps: 4294967296 is out of range";
    QTest::newRow("height at the 32-bit limit") << with({"height"}, 2147483647.0) << QString();
    // Font weight, frame count and picture sizes have a wider range than the canvas size, so
    // values above 32 bits must decode here.
    QTest::newRow("font weight beyond 32 bits") << with({"scenes", 0, "elements", 0, "fontWeight"}, 5e9) << QString();
    QTest::newRow("frame count beyond 32 bits")
        << with({"scenes", 0, "elements", 0, "content"}, QJsonObject{{"type", "video"}, {"frameCount", 5e9}}) << QString();
    QTest::newRow("picture size beyond 32 bits")
        << with({"scenes", 0, "backgroundImage"}, QJsonObject{{"src", "x"}, {"fit", "cover"}, {"width", 5e9}, {"height", 6e9}})
        << QString();
    QTest::newRow("frame count with a fraction")
        << with({"scenes", 0, "elements", 0, "content"}, QJsonObject{{"type", "video"}, {"frameCount", 2.5}})
        << "scenes[0].elements[0].content.frameCount: expected an integer";
    QTest::newRow("scenes as object") << with({"scenes"}, QJsonObject{}) << "scenes: expected an array";
    QTest::newRow("scene id not a UUID") << with({"scenes", 0, "id"}, "scene-1") << "scenes[0].id: not a UUID";
    // Reading accepts either case of a UUID, although encode() writes upper case.
    QTest::newRow("lower-case UUID") << with({"scenes", 0, "id"}, kSceneId.toLower()) << QString();
    QTest::newRow("duration as string") << with({"scenes", 0, "duration"}, "3") << "scenes[0].duration: expected a number";
    QTest::newRow("unknown element kind")
        << with({"scenes", 0, "elements", 0, "kind"}, "sphere") << "scenes[0].elements[0].kind: unknown value \"sphere\"";
    QTest::newRow("unknown fit") << with({"scenes", 0, "backgroundImage"}, QJsonObject{{"src", "x"}, {"fit", "tile"}})
                                 << "scenes[0].backgroundImage.fit: unknown value \"tile\"";
    QTest::newRow("optional key null") << with({"scenes", 0, "cameraPreset"}, QJsonValue::Null) << QString();
    QTest::newRow("required key null") << with({"name"}, QJsonValue::Null) << "name: expected a string";
    QTest::newRow("top-level array") << QByteArray("[1, 2]") << "not a JSON object";
    QTest::newRow("empty") << QByteArray("") << "empty";
    QTest::newRow("white space") << QByteArray(" \n ") << "empty";
    QTest::newRow("truncated") << compact(base).left(40) << "not valid JSON";
    // The bad token is patched into the text because a QJsonObject cannot hold NaN or infinity; Qt
    // would write null for them.
    QTest::newRow("NaN token") << QByteArray(compact(base)).replace("\"duration\":3", "\"duration\":NaN") << "not valid JSON";
    QTest::newRow("Infinity token") << QByteArray(compact(base)).replace("\"duration\":3", "\"duration\":Infinity")
                                    << "not valid JSON";
    QTest::newRow("overflowing number") << QByteArray(compact(base)).replace("\"duration\":3", "\"duration\":1e999")
                                        << "illegal number";
    // The brackets are nested far deeper than Qt's parser allows, and are never closed either.
    QTest::newRow("deep nesting") << QByteArray(5000, '[') << "not valid JSON";
    // The length is given explicitly because the data starts with a zero byte; without it the
    // array would end there and the row would test empty input instead.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe{\"a\":", 8) << "not valid JSON";
}

void TestProjectManifest::decodeCases()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, problem);
    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(json);
    if (problem.isEmpty()) {
        QVERIFY2(decoded, qPrintable(decoded.ok() ? QString() : decoded.error()));
    } else {
        QVERIFY(!decoded);
        QVERIFY2(decoded.error().contains(problem), qPrintable(decoded.error()));
    }
}

// Counts and sizes beyond 32 bits are carried through a decode and an encode unchanged.
void TestProjectManifest::largeIntegersRoundTrip()
{
    QJsonObject element = mediaElement();
    // The six numbers differ from one another, so a failed search in the output tells which field
    // was lost or altered. All are far below 2^53, so they pass through a double exactly.
    element.insert("fontWeight", 5000000001.0);
    element.insert("content", QJsonObject{{"type", "video"}, {"frameCount", 5000000002.0}, {"width", 5000000003.0},
                                          {"height", 5000000004.0}});
    QJsonObject manifest = oneSceneManifest(element);
    QJsonObject scene = manifest.value("scenes").toArray().first().toObject();
    scene.insert("backgroundImage",
                 QJsonObject{{"src", "x"}, {"fit", "cover"}, {"width", 5000000005.0}, {"height", 5000000006.0}});
    manifest.insert("scenes", QJsonArray{scene});

    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(compact(manifest));
    QVERIFY2(decoded, qPrintable(decoded.ok() ? QString() : decoded.error()));
    QCOMPARE(decoded->scenes[0].elements[0].fontWeight, std::optional<qint64>(5000000001));
    QCOMPARE(decoded->scenes[0].elements[0].content->frameCount, std::optional<qint64>(5000000002));
    const QByteArray encoded = decoded->encode();
    for (const char *value : {"5000000001", "5000000002", "5000000003", "5000000004", "5000000005", "5000000006"})
        QVERIFY2(encoded.contains(value), value);
    Result<ProjectManifest, QString> again = ProjectManifest::decode(encoded);
    QVERIFY(again);
    QCOMPARE(again->encode(), encoded);
}

void TestProjectManifest::refusesHugeManifest()
{
    // Refused by its size before any parsing.
    QByteArray huge(ProjectManifest::kMaxManifestBytes + 1, ' ');
    // Processor time of this thread is measured instead of elapsed time, so that a busy machine
    // does not fail the test. The bound below is one second in nanoseconds.
    const qint64 start = testing::threadCpuNanos();
    Result<ProjectManifest, QString> decoded = ProjectManifest::decode(huge);
    const qint64 spent = testing::threadCpuNanos() - start;
    QVERIFY(!decoded);
    QVERIFY2(decoded.error().contains("too large"), qPrintable(decoded.error()));
    QVERIFY2(spent < 1'000'000'000, qPrintable(QStringLiteral("%1 ms of processor time").arg(double(spent) / 1e6)));
}

// Feeds many damaged versions of real manifests to the decoder: every one must decode or fail
// with a message, and whatever decodes must encode and decode again to the same text.
void TestProjectManifest::mutatedManifestsFailCleanly()
{
    const QList<QByteArray> seeds{readBytes(fixturePackage() + "/project.json"), compact(oneSceneManifest())};
    // An unreadable fixture would give an empty seed, and half of the rounds would then be refused
    // without testing anything.
    QVERIFY(!seeds.first().isEmpty());
    const QList<QByteArray> tokens{"null", "NaN", "-Infinity", "1e999", "-1e999", "-0", "true", "[]", "{}", "\"\"",
                                   "\"sphere\"", "1.5", "2147483648", "\"\\u0000\"", "\"../x\"", ",", ":", "\"", "]",
                                   "}"};
    // The fixed seed repeats the same sequence of edits on each run, so a failing round can be
    // reproduced. Adding a token or changing an order of draws changes all later rounds.
    QRandomGenerator random(20261213);
    int decodedCount = 0, failedCount = 0;
    constexpr int kRounds = 4000;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray json = seeds.at(round % seeds.size());
        const int edits = 1 + int(random.bounded(4));
        // A cut at position 0 leaves nothing, and then there is no valid position to draw for a
        // further edit, so the loop stops early.
        for (int e = 0; e < edits && !json.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random.bounded(quint32(json.size())));
            switch (random.bounded(6)) {
            case 0: // flip a byte
                json[at] = char(random.bounded(256));
                break;
            case 1: // cut the text short
                json.truncate(at);
                break;
            case 2: // drop a stretch
                json.remove(at, 1 + random.bounded(40));
                break;
            case 3: // insert a token
                json.insert(at, tokens.at(random.bounded(tokens.size())));
                break;
            case 4: { // replace a value after a colon with a token
                // The search is purely textual and the value is taken to end at the next comma or
                // closing bracket. For "a":{"b":1,"c":2} only {"b":1 is replaced, which leaves
                // unbalanced text, a useful kind of damage.
                const qsizetype colon = json.indexOf(':', at);
                // Leaves the switch, not the loop: with no colon after this position the edit is
                // spent without a change.
                if (colon < 0)
                    break;
                qsizetype end = colon + 1;
                while (end < json.size() && json[end] != ',' && json[end] != '}' && json[end] != ']')
                    ++end;
                json.replace(colon + 1, end - colon - 1, " " + tokens.at(random.bounded(tokens.size())));
                break;
            }
            default: // duplicate a stretch
                json.insert(at, json.mid(at, 1 + random.bounded(60)));
                break;
            }
        }

        Result<ProjectManifest, QString> decoded = ProjectManifest::decode(json);
        if (!decoded) {
            ++failedCount;
            // A refusal without any text is a failure here; the damaged input is printed to help
            // find the cause.
            QVERIFY2(!decoded.error().trimmed().isEmpty(), json.constData());
            continue;
        }
        ++decodedCount;
        const QByteArray encoded = decoded->encode();
        Result<ProjectManifest, QString> again = ProjectManifest::decode(encoded);
        QVERIFY2(again, qPrintable(again.ok() ? QString() : again.error()));
        QCOMPARE(again->encode(), encoded);
    }
    qInfo("%d mutated manifests: %d decoded, %d refused", kRounds, decodedCount, failedCount);
    QVERIFY(failedCount > kRounds / 2); // the mutations really damage the text
}

// Replaces one value of a valid manifest by a value of another type, an unknown enum value,
// a number that does not fit, or removes its key: a refusal must name that very key.
void TestProjectManifest::mutatedValuesNameTheirKey()
{
    const QJsonObject seed = QJsonDocument::fromJson(readBytes(fixturePackage() + "/project.json")).object();
    QList<QVariantList> paths;
    collectPaths(seed, {}, paths);
    // Guards against a fixture that could not be read: it would yield no paths, and the draw below
    // would have nothing to pick from.
    QVERIFY(paths.size() > 100);
    // The mix is meant to clash with most keys, but some values fit the key they land on, so a
    // round may also decode.
    const QList<QJsonValue> values{QJsonValue::Null, 0, -1, 1.5, 1e308, 2147483648.0, "", "sphere", "nan",
                                   QJsonArray{}, QJsonObject{}, true, "2025-03-01T09:30:00.5Z", "../x"};

    QRandomGenerator random(5);
    int refused = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round) {
        const QVariantList path = paths.at(random.bounded(paths.size()));
        QJsonObject mutated;
        // Only object keys are removed, in about one of four draws. Taking out an array entry
        // would shift the later ones, so a path ending in an index gets a replaced value.
        const bool removeKey = path.last().typeId() != QMetaType::Int && random.bounded(4) == 0;
        if (removeKey)
            mutated = removed(seed, path.mid(0, path.size() - 1), path.last().toString());
        else
            mutated = replaced(seed, path, values.at(random.bounded(values.size()))).toObject();

        Result<ProjectManifest, QString> decoded = ProjectManifest::decode(compact(mutated));
        // Acceptance is legitimate when the key is optional or unlisted, or when the value fits.
        // Such a manifest must still survive being written and read again.
        if (decoded) {
            const QByteArray encoded = decoded->encode();
            Result<ProjectManifest, QString> again = ProjectManifest::decode(encoded);
            QVERIFY(again);
            QCOMPARE(again->encode(), encoded);
            continue;
        }
        ++refused;
        // The error may name something deeper than the changed path. If scenes[0] becomes {}, a
        // complaint about a key inside it, such as scenes[0].elements, still contains scenes[0].
        QVERIFY2(decoded.error().contains(pathText(path)),
                 qPrintable(pathText(path) + QStringLiteral(" -> ") + decoded.error()));
    }
    // More than 1000 of the 3000 rounds must be refused, otherwise the check on key names would
    // have had little to work on.
    QVERIFY(refused > kRounds / 3);
}

// The .moc file has to be included after this because the Q_OBJECT class is declared in a source
// file, not in a header.
KINORA_TEST_GUILESS_MAIN(TestProjectManifest)
#include "tst_project_manifest.moc"
