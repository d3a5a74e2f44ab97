/*
 * Checks that the screen content, frame descriptor and framing models survive JSON decoding and
 * encoding, and that the frame catalogue, the placement presets and the free band calculation give
 * fixed answers. Table tests come in pairs: Qt Test runs the function ending in _data first, then
 * calls its partner once per row, which fetches the columns by name. Decoding tests feed literal
 * JSON to the json functions, while round trips build a value, write it, read it back and compare.
 * The test object holds no state, so no test relies on another having run.
 */
#include "model/FrameCatalog.h"
#include "model/FrameDescriptor.h"
#include "model/Framing.h"
#include "model/ScreenContent.h"

#include <QtTest>
#include "support/TestMain.h"
#include "support/NonFinite.h"

#include <cmath>
#include <limits>

using namespace kinora;

namespace {

// Malformed text, or a top level that is not an object, comes out as an empty object. A typing
// slip in a literal therefore shows up later, as a missing field or a failed comparison.
QJsonObject objectOf(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// For texts that have to decode. T can't be deduced from the argument, so the caller names it. A
// failure ends the whole test program through qFatal, since the QVERIFY macros return without a
// value and can't be used in a function that returns one. Tests that expect failures call the json
// functions directly.
template <typename T>
T decoded(const char *text)
{
    const auto result = json::fromJson<T>(objectOf(text));
    if (!result.ok())
        qFatal("decoding failed: %s", qPrintable(result.error()));
    return *result;
}

using kinora::testing::kNaN;

} // namespace

// Qt Test finds its tests among the private slots, so a function declared outside that section is
// not run. A _data slot must keep its partner's name plus the suffix, or the partner runs without
// rows.
class FramingTest : public QObject
{
    Q_OBJECT

private slots:
    // Screen content and cursor settings
    void contentMinimal();
    void contentFullRoundTrip();
    void videoDuration_data();
    void videoDuration();
    void contentDecoding_data();
    void contentDecoding();
    void contentEquality();

    // Frame descriptor
    void descriptorDecoding_data();
    void descriptorDecoding();
    void descriptorFullRoundTrip();
    void descriptorEquality();

    // Catalogue
    void catalogueEntries();
    void entryLookup();
    void aspectMatch_data();
    void aspectMatch();
    void descriptorForId();

    // Framing and placement
    void freeBand_data();
    void freeBand();
    void presets();
    void framingDecoding_data();
    void framingDecoding();
    void framingRoundTrip();
};

void FramingTest::contentMinimal()
{
    // Only the type is given. The other fields must stay unset instead of taking defaults, and
    // writing must give back the same single key.
    const ScreenContent content = decoded<ScreenContent>(R"({"type":"video"})");
    QCOMPARE(content.type, ScreenContent::Kind::video);
    QVERIFY(!content.src && !content.frameCount && !content.cursor && !content.videoDuration());
    QCOMPARE(json::toJsonObject(content), objectOf(R"({"type":"video"})"));
}

void FramingTest::contentFullRoundTrip()
{
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://Take 1.mov");
    content.framesKey = QStringLiteral("ABC123");
    content.frameCount = 90;
    content.extractFps = 29.97;
    content.width = 2880;
    content.height = 1800;
    content.originalName = QStringLiteral("Take 1");
    content.extractLongEdge = 1750;
    content.cursorSrc = QStringLiteral("plinkwave-asset://Take 1.cursor.json");
    content.cursor = CursorSettings{false, 1.5, 0.25, CursorStyle::touch};
    const QJsonObject object = json::toJsonObject(content);
    // Eleven fields are set above, the cursor counting as one, so eleven keys are expected. A
    // field added to this test needs the count raised.
    QCOMPARE(object.size(), 11);
    QCOMPARE(object[u"cursor"].toObject()[u"style"].toString(), QStringLiteral("touch"));
    // Going through text also checks that a number like 29.97 is printed with enough digits to
    // read back equal.
    const auto back = json::fromJsonText<ScreenContent>(QJsonDocument(object).toJson());
    QVERIFY(back.ok());
    QCOMPARE(*back, content);
}

void FramingTest::videoDuration_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected"); // -1: absent
    // 90 frames at 30 per second last 90 / 30 = 3 seconds.
    QTest::newRow("90 at 30") << QByteArray(R"({"type":"video","frameCount":90,"extractFps":30})") << 3.0;
    // Without frames there is no duration at all, which is not the same as a duration of 0. The
    // next row keeps a zero rate away from the division.
    QTest::newRow("no frames") << QByteArray(R"({"type":"video","frameCount":0,"extractFps":30})") << -1.0;
    QTest::newRow("zero rate") << QByteArray(R"({"type":"video","frameCount":90,"extractFps":0})") << -1.0;
    QTest::newRow("no rate") << QByteArray(R"({"type":"video","frameCount":90})") << -1.0;
    // Both numbers are present, so the type alone rules out a duration.
    QTest::newRow("image") << QByteArray(R"({"type":"image","frameCount":90,"extractFps":30})") << -1.0;
}

void FramingTest::videoDuration()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    const std::optional<double> duration = decoded<ScreenContent>(text.constData()).videoDuration();
    // The comparison turns the -1 marker into a yes or no: for -1 there must be no value, for 3.0
    // there must be one.
    QCOMPARE(duration.has_value(), expected >= 0);
    if (duration)
        QCOMPARE(*duration, expected);
}

void FramingTest::contentDecoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("no type") << QByteArray(R"({"src":"x"})") << false;
    QTest::newRow("unknown type") << QByteArray(R"({"type":"gif"})") << false;
    // An explicit null reads like a key that isn't there.
    QTest::newRow("null fields absent") << QByteArray(R"({"type":"image","src":null,"cursor":null})") << true;
    QTest::newRow("fractional frame count") << QByteArray(R"({"type":"video","frameCount":2.5})") << false;
    QTest::newRow("string width") << QByteArray(R"({"type":"video","width":"10"})") << false;
    // A cursor may leave out its style, but not its smoothing, as the next row shows.
    QTest::newRow("cursor minimal") << QByteArray(R"({"type":"video","cursor":{"visible":true,"size":1,"smoothing":0.5}})")
                                    << true;
    QTest::newRow("cursor without smoothing") << QByteArray(R"({"type":"video","cursor":{"visible":true,"size":1}})")
                                              << false;
    // One unknown word inside the cursor fails the whole content; the cursor is not quietly
    // dropped.
    QTest::newRow("unknown cursor style")
        << QByteArray(R"({"type":"video","cursor":{"visible":true,"size":1,"smoothing":0,"style":"arrow"}})") << false;
}

void FramingTest::contentDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QCOMPARE(json::fromJsonText<ScreenContent>(text).ok(), ok);
}

void FramingTest::contentEquality()
{
    ScreenContent a;
    ScreenContent b = a;
    // A cursor holding nothing but defaults must still differ from no cursor. The same goes for a
    // style that is set against one that isn't.
    b.cursor = CursorSettings{};
    QVERIFY(a != b);
    CursorSettings c{true, 1, 0.5, std::nullopt};
    CursorSettings d = c;
    d.style = CursorStyle::pointer;
    QVERIFY(c != d);
}

// Two ways of treating unknown words meet in this table. An unknown shadow or finish falls back to
// a fixed value, while an unknown style fails the decoding. The re-encoded text shows which value
// was chosen.
void FramingTest::descriptorDecoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("reencoded");
    // QJsonObject keeps its keys sorted, so the expected text is in alphabetical order, not in the
    // order of the input.
    QTest::newRow("device minimal") << QByteArray(R"({"style":"device","catalogID":"iphone-17-pro-max"})") << true
                                    << QByteArray(R"({"catalogID":"iphone-17-pro-max","style":"device"})");
    // This word has a mapping of its own: if it were treated as unknown, the result would be
    // subtle. It is not written back, so the text changes on the first save.
    QTest::newRow("darkCentered is intense") << QByteArray(R"({"style":"flat","shadow":"darkCentered"})") << true
                                             << QByteArray(R"({"shadow":"intense","style":"flat"})");
    QTest::newRow("unknown shadow is subtle") << QByteArray(R"({"style":"flat","shadow":"soft"})") << true
                                              << QByteArray(R"({"shadow":"subtle","style":"flat"})");
    QTest::newRow("unknown finish is realistic") << QByteArray(R"({"style":"device","finish":"matte"})") << true
                                                 << QByteArray(R"({"finish":"realistic","style":"device"})");
    QTest::newRow("clay") << QByteArray(R"({"style":"device","finish":"clay"})") << true
                          << QByteArray(R"({"finish":"clay","style":"device"})");
    // A catalogID can't stand in for the missing style.
    QTest::newRow("no style") << QByteArray(R"({"catalogID":"flat"})") << false << QByteArray();
    QTest::newRow("unknown style") << QByteArray(R"({"style":"tablet"})") << false << QByteArray();
    // The fallback covers unknown strings only; a shadow of another type is an error.
    QTest::newRow("number shadow") << QByteArray(R"({"style":"flat","shadow":1})") << false << QByteArray();
    QTest::newRow("string corner radius") << QByteArray(R"({"style":"flat","cornerRadius":"0.1"})") << false
                                          << QByteArray();
}

void FramingTest::descriptorDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, reencoded);
    const auto result = json::fromJsonText<FrameDescriptor>(text);
    QCOMPARE(result.ok(), ok);
    // Failing rows have no value to encode, so their third column goes unread.
    if (ok)
        QCOMPARE(json::compactText(json::toJson(*result)), reencoded);
}

void FramingTest::descriptorFullRoundTrip()
{
    // The members are filled by position, in declaration order. Each of the eight gets a value, so
    // one that is lost in writing or reading breaks the key count or the comparison.
    const FrameDescriptor descriptor{FrameDescriptor::Style::device,
                                     QStringLiteral("iphone-17-pro-max"),
                                     QStringLiteral("plinkwave-asset://iPhone17ProMax-optimized.glb"),
                                     FrameDescriptor::ShadowPreset::intense,
                                     true,
                                     FrameDescriptor::Finish::clay,
                                     QStringLiteral("mint"),
                                     0.125};
    const QJsonObject object = json::toJsonObject(descriptor);
    QCOMPARE(object.size(), 8);
    const auto back = json::fromJson<FrameDescriptor>(object);
    QVERIFY(back.ok());
    QCOMPARE(*back, descriptor);
}

void FramingTest::descriptorEquality()
{
    FrameDescriptor a;
    FrameDescriptor b;
    // A corner radius of 0 is a given value and must differ from one that isn't given.
    b.cornerRadius = 0.0;
    QVERIFY(a != b);
}

// Spot checks on the built-in data. Entries, colourways and assignments are picked by index, so
// reordering them fails the test even when their content stays the same.
void FramingTest::catalogueEntries()
{
    const QList<FrameCatalog::Entry> &entries = FrameCatalog::entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].id, QStringLiteral("flat"));
    const FrameCatalog::Entry &phone = entries[1];
    QCOMPARE(phone.metrics->uprightRotationX, 1.5707963267948966);
    // This equals 1320 / 2868, the aspect that the exact row of the aspect table uses.
    QCOMPARE(*phone.screenAspect, 0.4602510460251046);
    QCOMPARE(*phone.screenHeight, 0.155);
    QCOMPARE(phone.colorways.size(), 6);
    QCOMPARE(phone.clayColors.size(), 6);
    // The extra parentheses stop the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    QCOMPARE(phone.colorways[1].assignments[0],
             (FrameCatalog::MaterialAssignment{"17ProMax_color", "#d8d9dd", std::nullopt, std::nullopt}));
    QCOMPARE(phone.colorways[5].assignments[2].color, QStringLiteral("#b5713f"));
    // The first colourway has no assignments, so code that reads them can't count on an element at
    // index 0.
    QVERIFY(phone.colorways[0].assignments.isEmpty());
    QCOMPARE(phone.clayColors[5].swatch, QStringLiteral("#b8dcc4"));
    QCOMPARE(phone.cameraHardwareCutout->maxZ, -0.0625);
}

void FramingTest::entryLookup()
{
    QCOMPARE(FrameCatalog::entry(QStringLiteral("iphone-17-pro-max"))->style, FrameDescriptor::Style::device);
    QCOMPARE(FrameCatalog::entry(QStringLiteral("flat"))->style, FrameDescriptor::Style::flat);
    // An unknown id and an id that isn't given both yield no entry, so a caller can pass on an
    // optional id without testing it first.
    QVERIFY(!FrameCatalog::entry(QStringLiteral("ipad")));
    QVERIFY(!FrameCatalog::entry(std::optional<QString>()));
}

void FramingTest::aspectMatch_data()
{
    QTest::addColumn<double>("aspect");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<QString>("expected"); // empty: none
    QTest::newRow("exact") << 1320.0 / 2868.0 << 0.02 << "iphone-17-pro-max";
    QTest::newRow("landscape") << 16.0 / 9.0 << 0.02 << "";
    // A tolerance of 100 would let almost any ratio through, so these three rows show that zero,
    // negative and NaN aspects are refused whatever the tolerance.
    QTest::newRow("zero") << 0.0 << 100.0 << "";
    QTest::newRow("negative") << -0.46 << 100.0 << "";
    QTest::newRow("nan") << kNaN << 100.0 << "";
    // The limit applies to the ratio of the two aspects. Against the phone's 0.46025, 0.4512 gives
    // about 0.9803 and passes with a tolerance of 0.02, while 0.4510 gives about 0.9799 and fails.
    // A plain distance of 0.02 would accept both.
    QTest::newRow("inside low edge") << 0.4512 << 0.02 << "iphone-17-pro-max";
    QTest::newRow("below low edge") << 0.4510 << 0.02 << "";
    // Above the phone's aspect the ratio is turned round: 0.46025 / 0.4695 is about 0.9803 and
    // passes, 0.46025 / 0.4697 is about 0.9799 and fails. Dividing by the phone's aspect here
    // would give 1.0201 for 0.4695 and wrongly refuse it.
    QTest::newRow("inside high edge") << 0.4695 << 0.02 << "iphone-17-pro-max";
    QTest::newRow("above high edge") << 0.4697 << 0.02 << "";
    // With so wide a tolerance the phone matches even a square. The answer must be the phone
    // although flat comes first in the catalogue.
    QTest::newRow("flat never matches") << 1.0 << 1000.0 << "iphone-17-pro-max";
    // Comparisons with NaN are false, so the match has to depend on a comparison being true, not
    // on one being false.
    QTest::newRow("nan tolerance") << 0.46 << kNaN << "";
}

void FramingTest::aspectMatch()
{
    QFETCH(double, aspect);
    QFETCH(double, tolerance);
    QFETCH(QString, expected);
    const std::optional<FrameCatalog::Entry> match = FrameCatalog::deviceEntry(aspect, tolerance);
    QCOMPARE(match ? match->id : QString(), expected);
}

void FramingTest::descriptorForId()
{
    const std::optional<FrameDescriptor> flat = FrameCatalog::descriptor(QStringLiteral("flat"));
    QVERIFY(flat);
    // Of the eight members only the style, the catalogID and the subtle shadow are filled; a
    // default added to any other member would show up here.
    QCOMPARE(*flat, (FrameDescriptor{FrameDescriptor::Style::flat, QStringLiteral("flat"), std::nullopt,
                                     FrameDescriptor::ShadowPreset::subtle, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt}));
    const std::optional<FrameDescriptor> phone = FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max"));
    QVERIFY(phone);
    QCOMPARE(phone->style, FrameDescriptor::Style::device);
    QCOMPARE(*phone->asset, QStringLiteral("plinkwave-asset://iPhone17ProMax-optimized.glb"));
    // Unlike flat, the phone's descriptor leaves the shadow open.
    QVERIFY(!phone->shadow);
    QVERIFY(!FrameCatalog::descriptor(QStringLiteral("tablet")));
}

// The band is the largest strip of the unit square that the region leaves free. Along x the
// candidates are regionX on the left and 1 - (regionX + regionW) on the right; y works the same
// way.
void FramingTest::freeBand_data()
{
    QTest::addColumn<QList<double>>("region"); // x, y, w, h
    QTest::addColumn<QList<double>>("band");   // extent, centerU, centerV, isSide; empty: none
    QTest::newRow("default") << QList<double>{0, 0, 1, 1} << QList<double>{};
    // The left gap is 0.25 and the right gap 1 - 0.75 = 0.25. The tie goes to the left strip,
    // whose centre is 0.125.
    QTest::newRow("equal sides: left wins") << QList<double>{0.25, 0, 0.5, 1} << QList<double>{0.25, 0.125, 0.5, 1};
    // The right gap is only 1 - 0.9999995 = 0.0000005, too thin to count as a band.
    QTest::newRow("below threshold") << QList<double>{0, 0, 0.9999995, 1} << QList<double>{};
    QTest::newRow("right-panel") << QList<double>{0.5, 0, 1, 1} << QList<double>{0.5, 0.25, 0.5, 1};
    // The region runs from -0.5 to 0.5, which leaves 0.5 to 1 free, centred at 0.75.
    QTest::newRow("left-panel") << QList<double>{-0.5, 0, 1, 1} << QList<double>{0.5, 0.75, 0.5, 1};
    // The region covers y from 0.5 to 1.5, which leaves 0 to 0.5 free, centred at 0.25. The last
    // number is 0 because the strip lies along y.
    QTest::newRow("bottom-panel") << QList<double>{0, 0.5, 1, 1} << QList<double>{0.5, 0.5, 0.25, 0};
    QTest::newRow("top-panel") << QList<double>{0, -0.5, 1, 1} << QList<double>{0.5, 0.5, 0.75, 0};
    // The left gap is 0.1, but y leaves 1 - 0.6 = 0.4 free, centred at 0.8. Size decides before
    // direction does.
    QTest::newRow("larger bottom beats side") << QList<double>{0.1, 0, 0.9, 0.6} << QList<double>{0.4, 0.5, 0.8, 0};
    QTest::newRow("nan region") << QList<double>{kNaN, kNaN, 1, 1} << QList<double>{};
}

void FramingTest::freeBand()
{
    QFETCH(QList<double>, region);
    QFETCH(QList<double>, band);
    FramingSpec spec;
    spec.regionX = region[0];
    spec.regionY = region[1];
    spec.regionW = region[2];
    spec.regionH = region[3];
    const std::optional<FramingSpec::FreeBand> found = spec.freeBand();
    QCOMPARE(found.has_value(), !band.isEmpty());
    if (found) {
        // The absolute tolerance takes up the rounding in differences such as 1 - 0.6.
        QVERIFY(std::abs(found->extent - band[0]) < 1e-12);
        QVERIFY(std::abs(found->centerU - band[1]) < 1e-12);
        QVERIFY(std::abs(found->centerV - band[2]) < 1e-12);
        QCOMPARE(found->isSide, band[3] != 0);
    }
}

void FramingTest::presets()
{
    // Both the number of presets and their order are fixed by this list.
    const QStringList ids{"centered", "right-panel", "left-panel", "bottom-panel", "top-panel", "fill"};
    QCOMPARE(PlacementPreset::all().size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        QCOMPARE(PlacementPreset::all()[i].id, ids[i]);
    const PlacementPreset centered = *PlacementPreset::preset(QStringLiteral("centered"));
    QCOMPARE(centered.spec.coverage, 0.95);
    QVERIFY(!centered.spec.freeBand());
    const PlacementPreset fill = *PlacementPreset::preset(QStringLiteral("fill"));
    QCOMPARE(fill.spec.fit, FramingSpec::Fit::cover);
    QCOMPARE(fill.spec.margin, 0.0);
    // The display name has nothing in common with the id, so a preset must be looked up by its id.
    QCOMPARE(fill.displayName, QStringLiteral("Overlay"));
    QVERIFY(!fill.spec.freeBand());
    // The region starts at 0.5, so the left half is free and its centre is 0.25, as in the free
    // band table.
    QCOMPARE(PlacementPreset::preset(QStringLiteral("right-panel"))->spec.freeBand()->centerU, 0.25);
    // Ids are compared with regard to case.
    QVERIFY(!PlacementPreset::preset(QStringLiteral("Centered")));
    QVERIFY(!PlacementPreset::preset(std::optional<QString>()));
}

void FramingTest::framingDecoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    // Nine spec fields without their braces, so that each row can add tiltY or leave it out.
    const QByteArray spec = R"("fit":"contain","regionX":0,"regionY":0,"regionW":1,"regionH":1,"coverage":0.85,)"
                            R"("anchorU":0.5,"anchorV":0.5,"margin":0.05)";
    QTest::newRow("spec without tiltY") << QByteArray("{\"spec\":{" + spec + "},\"solvedAspect\":1.5}") << false;
    QTest::newRow("spec without presetID")
        << QByteArray("{\"spec\":{" + spec + ",\"tiltY\":0},\"solvedAspect\":1.5}") << true;
    // The word fill is the id of a preset but not a value of fit, so it is refused. The text is
    // copied first because replace changes the array it is called on.
    QTest::newRow("bad fit") << QByteArray("{\"spec\":{" + QByteArray(spec).replace("contain", "fill")
                                           + ",\"tiltY\":0},\"solvedAspect\":1.5}")
                             << false;
    // A state needs nothing but solvedAspect. The next row gives only planeHeight and fails.
    QTest::newRow("only aspect") << QByteArray(R"({"solvedAspect":1.7777777777777777})") << true;
    QTest::newRow("no aspect") << QByteArray(R"({"planeHeight":0.25})") << false;
}

void FramingTest::framingDecoding()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    const auto result = json::fromJsonText<FramingState>(text);
    QCOMPARE(result.ok(), ok);
}

void FramingTest::framingRoundTrip()
{
    const FramingState minimal = decoded<FramingState>(R"({"solvedAspect":1.7777777777777777})");
    QVERIFY(!minimal.planeHeight && !minimal.wrapperScale && !minimal.spec);
    QCOMPARE(json::toJsonObject(minimal).keys(), QStringList{"solvedAspect"});

    FramingState full{0.3, 1.25, 16.0 / 9.0, PlacementPreset::preset(QStringLiteral("left-panel"))->spec};
    full.spec->presetID = QStringLiteral("left-panel");
    full.spec->tiltY = -0.2;
    const QJsonObject object = json::toJsonObject(full);
    // The nine fields of the decoding rows, tiltY and presetID make eleven keys.
    QCOMPARE(object[u"spec"].toObject().size(), 11);
    QCOMPARE(object[u"spec"].toObject()[u"fit"].toString(), QStringLiteral("contain"));
    const auto back = json::fromJsonText<FramingState>(QJsonDocument(object).toJson());
    QVERIFY(back.ok());
    QCOMPARE(*back, full);
}

// The .moc include below is needed because the class with Q_OBJECT is declared in a source file,
// not in a header.
KINORA_TEST_GUILESS_MAIN(FramingTest)
#include "tst_framing.moc"
