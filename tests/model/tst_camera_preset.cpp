/*
 * Checks how camera presets are loaded, validated and filtered. Presets come from JSON, either
 * through loadPresets, which answers with the built-in list when a file is unusable, or through
 * json::fromJsonText followed by validate, which shows the reason for a refusal. The JSON inputs
 * sit in the test data folder, while the filter tests build presets and scene elements in memory.
 * The bundled list is read once per process, so the test that points the resources folder
 * elsewhere has to be the first code here that asks for it.
 */
#include "model/CameraPreset.h"
#include "model/FrameCatalog.h"
#include "model/VideoScene.h"
#include "platform/AppPaths.h"

#include <QtTest>
#include "support/TestMain.h"

using namespace kinora;

namespace {

// The folder and the suffix are joined by the compiler, so KINORA_TEST_DATA_DIR has to be a string
// literal. The name is appended after a slash and needs none of its own.
QString fixture(const QString &name)
{
    return QStringLiteral(KINORA_TEST_DATA_DIR "/presets/") + name;
}

// Order and duplicates are kept, so comparing two id lists also checks the sequence and the number
// of presets.
QStringList idsOf(const QList<CameraPreset> &presets)
{
    QStringList ids;
    for (const CameraPreset &preset : presets)
        ids << preset.id;
    return ids;
}

// The order is part of the expectation: builtInList reads entry 1 as pull-back and entry 3 as
// push-drift.
const QStringList kBuiltInIds{QStringLiteral("slow-push"), QStringLiteral("pull-back"),
                              QStringLiteral("orbit-drift"), QStringLiteral("push-drift")};

// Passing std::nullopt gives media without a frame, a case the filter has to handle differently
// from a text element.
SceneElement media(std::optional<FrameDescriptor> frame)
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    element.frame = frame;
    return element;
}

FrameDescriptor frameOf(FrameDescriptor::Style style, std::optional<QString> catalogID)
{
    FrameDescriptor frame;
    frame.style = style;
    frame.catalogID = catalogID;
    return frame;
}

// Sets only what the filter tests need and adds no tracks. For frames, std::nullopt means no
// restriction, while an empty list matches nothing, as the "never" preset in available() shows.
CameraPreset offered(const char *id, std::optional<CameraPreset::Availability> availability,
                     std::optional<QList<QString>> frames)
{
    CameraPreset preset;
    preset.id = QString::fromLatin1(id);
    preset.availability = availability;
    preset.frames = frames;
    return preset;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds each test from the slot of the
// same name ending in _data. Keep bundledListIsReadOnceFromResources last, because it fixes the
// process-wide list from a test folder.
class TestCameraPreset : public QObject
{
    Q_OBJECT

private slots:
    void builtInList();
    void loadPresets_data();
    void loadPresets();
    void loadKeepsFileOrderAndFields();
    void shippedFileIsValid();
    void validateMessages();
    void isValidEase_data();
    void isValidEase();
    void available_data();
    void available();
    void bundledListIsReadOnceFromResources();
};

// The fallback list has to pass the same validation as a file, since it is what callers get when a
// file fails. A few fields are spot-checked, among them a negative start value.
void TestCameraPreset::builtInList()
{
    const QList<CameraPreset> &presets = CameraPreset::fallbackPresets();
    QCOMPARE(idsOf(presets), kBuiltInIds);
    QVERIFY(CameraPreset::validate(presets).isEmpty());
    const CameraPreset &pushDrift = presets.at(3);
    QCOMPARE(pushDrift.displayName, QStringLiteral("Push + Drift"));
    QCOMPARE(pushDrift.symbolName, QStringLiteral("move.3d"));
    QCOMPARE(pushDrift.tracks.size(), 2);
    QCOMPARE(pushDrift.tracks[1].property, QStringLiteral("orbitY"));
    QCOMPARE(pushDrift.tracks[1].from, -0.03);
    QCOMPARE(presets.at(1).tracks[0].ease, QStringLiteral("power2.out"));
    // With neither limit set, a built-in preset stays on offer whatever media the scene holds,
    // like the "always" preset in available().
    for (const CameraPreset &preset : presets)
        QVERIFY(!preset.availability && !preset.frames);
}

// One fault discards the whole file: the result is then exactly the four built-in presets, never
// the good entries alone or a mixture of both.
void TestCameraPreset::loadPresets_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("missing file") << QStringLiteral("nothing-here.json") << kBuiltInIds;
    QTest::newRow("empty file") << QStringLiteral("empty.json") << kBuiltInIds;
    QTest::newRow("cut short") << QStringLiteral("truncated.json") << kBuiltInIds;
    QTest::newRow("no presets key") << QStringLiteral("no-presets.json") << kBuiltInIds;
    QTest::newRow("array at top") << QStringLiteral("top-level-array.json") << kBuiltInIds;
    QTest::newRow("unknown rig property") << QStringLiteral("zoom-property.json") << kBuiltInIds;
    QTest::newRow("duplicate id") << QStringLiteral("duplicate.json") << kBuiltInIds;
    QTest::newRow("unknown availability") << QStringLiteral("bad-availability.json") << kBuiltInIds;
    QTest::newRow("number as text") << QStringLiteral("wrong-type.json") << kBuiltInIds;
    QTest::newRow("track without ease") << QStringLiteral("missing-ease.json") << kBuiltInIds;
    // A well-formed file with an empty list is a valid answer and stays empty. Only a file that
    // can't be read, decoded or validated brings the built-in list back.
    QTest::newRow("empty list") << QStringLiteral("empty-presets.json") << QStringList();
    QTest::newRow("valid") << QStringLiteral("valid.json")
                           << QStringList{QStringLiteral("glide"), QStringLiteral("phone-turn")};
}

void TestCameraPreset::loadPresets()
{
    QFETCH(QString, file);
    QFETCH(QStringList, ids);
    QCOMPARE(idsOf(CameraPreset::loadPresets(fixture(file))), ids);
}

// Checks the values behind the ids, including that a missing availability stays unset instead of
// turning into "all".
void TestCameraPreset::loadKeepsFileOrderAndFields()
{
    const QList<CameraPreset> presets = CameraPreset::loadPresets(fixture(QStringLiteral("valid.json")));
    QCOMPARE(presets.size(), 2);
    QCOMPARE(presets[0].tracks.size(), 1);
    QCOMPARE(presets[0].tracks[0], (CameraPreset::Track{QStringLiteral("targetX"), -1, 1, QStringLiteral("sine.inOut")}));
    QVERIFY(!presets[0].availability);
    QCOMPARE(presets[1].availability, std::optional(CameraPreset::Availability::device));
    QCOMPARE(presets[1].frames, std::optional(QList<QString>{QStringLiteral("iphone-17-pro-max")}));

    // The file with one bad track decodes; the check is what turns it down.
    QFile file(fixture(QStringLiteral("zoom-property.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Decoding succeeds because the property is plain text at this stage. Only validate compares
    // it with the known rig properties, so code that decodes a file directly must also call
    // validate.
    const auto decoded = json::fromJsonText<CameraPresetFile>(file.readAll());
    QVERIFY(decoded.ok());
    QCOMPARE(CameraPreset::validate(decoded->presets), QStringList{QStringLiteral("bad: unknown rig property \"zoom\"")});
}

// Reads the real resource, so it relies on the resources folder not having been redirected yet.
void TestCameraPreset::shippedFileIsValid()
{
    QFile file(paths::resourcePath(QStringLiteral("CameraPresets.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decoded = json::fromJsonText<CameraPresetFile>(file.readAll());
    // The message may be evaluated even when the check passes, so error() is asked for only after
    // a failed decode.
    QVERIFY2(decoded.ok(), qPrintable(decoded.ok() ? QString() : decoded.error()));
    QCOMPARE(CameraPreset::validate(decoded->presets), QStringList());
    QVERIFY(decoded->presets.size() >= 4);
    // Whole presets are compared, not just ids. A change to one of the first four entries in the
    // JSON must be made in the built-in list too, and the other way round; further presets may
    // follow them.
    QCOMPARE(decoded->presets.mid(0, 4), CameraPreset::fallbackPresets());
}

// Validation doesn't stop at the first problem. Messages are compared in sequence, so their order
// matters as well as their wording: an empty id that occurs twice is reported as empty both times
// and then also as a duplicate.
void TestCameraPreset::validateMessages()
{
    QFile file(fixture(QStringLiteral("messages.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const auto decoded = json::fromJsonText<CameraPresetFile>(file.readAll());
    QVERIFY(decoded.ok());
    const QStringList expected{
        QStringLiteral("a preset has an empty id"),
        QStringLiteral("a preset has an empty id"),
        QStringLiteral("duplicate id \"\""),
        QStringLiteral("mixed: unknown rig property \"zoom\""),
        QStringLiteral("mixed: unknown ease \"quad\""),
        QStringLiteral("mixed: unknown ease \"power2.inout\""),
        QStringLiteral("mixed: unknown rig property \"roll\""),
        QStringLiteral("mixed: unknown frame id \"tablet\""),
        QStringLiteral("mixed: unknown frame id \"watch\""),
        QStringLiteral("duplicate id \"mixed\""),
    };
    QCOMPARE(CameraPreset::validate(decoded->presets), expected);
    // Any message at all makes loadPresets turn the file down.
    QCOMPARE(CameraPreset::loadPresets(fixture(QStringLiteral("messages.json"))), CameraPreset::fallbackPresets());
}

// This check is stricter than parseEase, which tst_ease.cpp covers. Here case matters, outer
// spaces are refused and a parenthesis must be closed, whereas parseEase takes "POWER2.INOUT" and
// "back.in(2".
void TestCameraPreset::isValidEase_data()
{
    QTest::addColumn<QString>("ease");
    QTest::addColumn<bool>("valid");

    const char *accepted[] = {"power2.inOut", "none", "linear", "back(1.7)", "back.out(2)", "steps(5)", "expo.in",
                              "elastic.out(1, 0.3)", "power0", "bounce.inOut"};
    const char *rejected[] = {"power2.inout", "sine.in.out", "quad", "power5", "power1.", "steps(5", "",
                              " sine", "Sine", ".in", "sine.(2)", "back(1.7)x", "power1.inOut)"};
    for (const char *ease : accepted)
        QTest::newRow(ease) << QString::fromLatin1(ease) << true;
    // The empty input gets a visible row name so that a failure can be told apart in the log; the
    // value under test is still empty.
    for (const char *ease : rejected)
        QTest::newRow(*ease ? ease : "(empty)") << QString::fromLatin1(ease) << false;
}

void TestCameraPreset::isValidEase()
{
    QFETCH(QString, ease);
    QFETCH(bool, valid);
    QCOMPARE(CameraPreset::isValidEase(ease), valid);
}

// Expected ids must follow the order of the presets built in available(), because filtering keeps
// that order.
void TestCameraPreset::available_data()
{
    QTest::addColumn<QList<SceneElement>>("elements");
    QTest::addColumn<QStringList>("ids");

    SceneElement text;
    text.kind = SceneElement::Kind::text;
    const SceneElement unframed = media(std::nullopt);
    const SceneElement phone =
        media(frameOf(FrameDescriptor::Style::device, QStringLiteral("iphone-17-pro-max")));
    // A device frame without a catalogue id is matched by frame lists as "flat", although its
    // style still counts as device. It therefore gets flat-frames and device-flat-id, but not
    // phone-only.
    const SceneElement anonymousDevice = media(frameOf(FrameDescriptor::Style::device, std::nullopt));
    const SceneElement flatFramed = media(frameOf(FrameDescriptor::Style::flat, QStringLiteral("flat")));

    // Text adds neither a style nor a frame id, so just the presets without a real restriction
    // remain.
    QTest::newRow("no media") << QList<SceneElement>{text}
                              << QStringList{QStringLiteral("always"), QStringLiteral("all")};
    QTest::newRow("unframed media counts as flat")
        << QList<SceneElement>{unframed}
        << QStringList{QStringLiteral("always"), QStringLiteral("all"), QStringLiteral("flat-only"),
                       QStringLiteral("flat-frames")};
    QTest::newRow("phone") << QList<SceneElement>{phone}
                           << QStringList{QStringLiteral("always"), QStringLiteral("all"),
                                          QStringLiteral("device-only"), QStringLiteral("phone-only")};
    QTest::newRow("device without catalogue id")
        << QList<SceneElement>{anonymousDevice}
        << QStringList{QStringLiteral("always"), QStringLiteral("all"), QStringLiteral("device-only"),
                       QStringLiteral("flat-frames"), QStringLiteral("device-flat-id")};
    // The two limits are checked separately over the whole scene. No single element is both a
    // device and "flat", yet device-flat-id is offered: the phone supplies the device style and
    // the other media supplies the frame id.
    QTest::newRow("flat frame and phone")
        << QList<SceneElement>{flatFramed, text, phone}
        << QStringList{QStringLiteral("always"), QStringLiteral("all"), QStringLiteral("flat-only"),
                       QStringLiteral("device-only"), QStringLiteral("flat-frames"), QStringLiteral("phone-only"),
                       QStringLiteral("device-flat-id")};
}

void TestCameraPreset::available()
{
    QFETCH(QList<SceneElement>, elements);
    QFETCH(QStringList, ids);

    using A = CameraPreset::Availability;
    const QString flat = QStringLiteral("flat");
    const QString phone = QStringLiteral("iphone-17-pro-max");
    // Each entry isolates one limit or one pairing of the two. Adding or moving an entry means
    // updating the expected lists in available_data.
    const QList<CameraPreset> presets{
        offered("always", std::nullopt, std::nullopt),
        offered("all", A::all, std::nullopt),
        offered("flat-only", A::flat, std::nullopt),
        offered("device-only", A::device, std::nullopt),
        offered("flat-frames", std::nullopt, QList<QString>{flat}),
        offered("phone-only", A::device, QList<QString>{phone}),
        offered("never", std::nullopt, QList<QString>{}),
        offered("device-flat-id", A::device, QList<QString>{flat}),
    };
    QCOMPARE(idsOf(CameraPreset::available(presets, elements)), ids);
}

void TestCameraPreset::bundledListIsReadOnceFromResources()
{
    // Looking up no id must not load the list. If it did, the list would be fixed before the
    // folder changes and the id check below would fail.
    QVERIFY(!CameraPreset::preset(std::nullopt));

    paths::setResourcesDir(fixture(QStringLiteral("bundle")));
    const QList<CameraPreset> &first = CameraPreset::bundledPresets();
    QCOMPARE(idsOf(first), (QStringList{QStringLiteral("from-test-folder"), QStringLiteral("pull-back")}));
    QVERIFY(!CameraPreset::bundledPresetsAreBuiltIn());
    const std::optional<CameraPreset> pullBack = CameraPreset::preset(QStringLiteral("pull-back"));
    QVERIFY(pullBack);
    // The built-in list also has a pull-back, so the different display name proves that the file's
    // version was found.
    QCOMPARE(pullBack->displayName, QStringLiteral("Pull Back Here"));
    // A built-in id that the file leaves out is not found: a good file replaces the built-in list
    // and isn't merged with it.
    QVERIFY(!CameraPreset::preset(QStringLiteral("slow-push")));

    // This overload takes no preset list and draws on the bundled one.
    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    QCOMPARE(idsOf(CameraPreset::available(scene)), idsOf(first));

    // Fixed for the life of the process.
    paths::setResourcesDir(QStringLiteral(KINORA_TEST_DATA_DIR "/nowhere"));
    // A second read would look in the new folder; the same ids show that the earlier result was
    // kept.
    QCOMPARE(idsOf(CameraPreset::bundledPresets()), idsOf(first));
    QVERIFY(!CameraPreset::bundledPresetsAreBuiltIn());
    paths::setResourcesDir(QString());
}

// The moc output is included below because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
KINORA_TEST_GUILESS_MAIN(TestCameraPreset)
#include "tst_camera_preset.moc"
