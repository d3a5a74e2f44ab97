// The media and logo inspectors' rules: the thumbnail's asset key, the captions, the frame
// rows' colourway and shadow choices and the cursor mode rule.
#include "support/TestMain.h"

#include "inspector/MediaInspectorRules.h"

#include <QTest>

using namespace kinora;
using namespace kinora::inspector;

namespace {

// Feeds hand-built scene elements, frame descriptors and cursor states to the inspectors' rules
// and compares the answers, without a window or a controller. Each method ending in _data fills a
// table, and Qt Test runs the method of the same name once per row, so the values in a row must
// follow the order of the addColumn calls. The colourway and cursor mode clicks answer with an
// empty optional when nothing would change and with the new value otherwise, so the tests check
// both presence and content. The helpers in the unnamed namespace build a fresh value per call,
// which lets one test compare several variants.
SceneElement mediaRulesElement(std::optional<FrameDescriptor> frame)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    e.frame = std::move(frame);
    return e;
}

// Copies the catalogue's descriptor and overrides only the finish and the colourway. The lookup is
// dereferenced directly, so the id must be in the catalogue. Passing std::nullopt stores no
// choice, which is how the tests reach the default colourway.
FrameDescriptor mediaRulesPhone(std::optional<FrameDescriptor::Finish> finish, std::optional<QString> colorway)
{
    FrameDescriptor frame = *FrameCatalog::descriptor(QStringLiteral("iphone-17-pro-max"));
    frame.finish = finish;
    frame.colorwayID = std::move(colorway);
    return frame;
}

CursorViewState mediaRulesCursor(bool visible, CursorStyle style)
{
    CursorViewState state;
    state.visible = visible;
    state.style = style;
    return state;
}

} // namespace

class MediaInspectorRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailKey_data()
    {
        QTest::addColumn<QString>("src");
        QTest::addColumn<QString>("key"); // empty: none
        QTest::newRow("plain") << QStringLiteral("plinkwave-asset://logo.png") << QStringLiteral("logo.png");
        QTest::newRow("%20 is a space") << QStringLiteral("plinkwave-asset://my%20logo.png") << QStringLiteral("my logo.png");
        // C3 A9 is the two-byte UTF-8 form of é, so the escapes have to become bytes first and be
        // read as text together, not one by one.
        QTest::newRow("UTF-8 escapes") << QStringLiteral("plinkwave-asset://caf%C3%A9.png") << QStringLiteral("café.png");
        // The prefix is taken out wherever it occurs, not just at the start: dropping both copies
        // leaves "a" and "b.png".
        QTest::newRow("every prefix goes") << QStringLiteral("plinkwave-asset://aplinkwave-asset://b.png")
                                           << QStringLiteral("ab.png");
        // This row and the next two hold a % without two hex digits after it. Such a source gives
        // no key at all, rather than one with the bad escape left in.
        QTest::newRow("%zz") << QStringLiteral("plinkwave-asset://a%zz.png") << QString();
        QTest::newRow("lone % at the end") << QStringLiteral("plinkwave-asset://a.png%") << QString();
        QTest::newRow("half an escape") << QStringLiteral("plinkwave-asset://a.png%4") << QString();
        // The escape is well formed, but the byte FF can't occur in UTF-8, so there is still no
        // key.
        QTest::newRow("not UTF-8") << QStringLiteral("plinkwave-asset://%FF.png") << QString();
        QTest::newRow("only the prefix") << QStringLiteral("plinkwave-asset://") << QString();
    }
    void thumbnailKey()
    {
        QFETCH(QString, src);
        QFETCH(QString, key);
        // An empty key column stands for no result, so a rule that returned an optional holding an
        // empty string would fail here.
        QCOMPARE(thumbnailAssetKey(src), key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    }

    // The captions are computed while the table is being filled; the test body merely compares two
    // strings.
    void captions_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extraction 0") << extractionCaption(0) << QStringLiteral("Extracting…");
        QTest::newRow("extraction below 0") << extractionCaption(-1) << QStringLiteral("Extracting…");
        // The percentage is cut off, not rounded: 0.427 is 42.7% and reads 42%, and 0.999 reads
        // 99%, so 100% does not show early.
        QTest::newRow("extraction 0.427") << extractionCaption(0.427) << QStringLiteral("Extracting… 42%");
        QTest::newRow("extraction 0.999") << extractionCaption(0.999) << QStringLiteral("Extracting… 99%");
        // Unlike the extraction progress, the radius is rounded: 0.125 is 12.5% and reads 13%. The
        // logo height below is rounded too, 200.67 to 201.
        QTest::newRow("radius 0.125") << cornerRadiusCaption(0.125) << QStringLiteral("Corner Radius: 13%");
        QTest::newRow("radius 0.3") << cornerRadiusCaption(0.3) << QStringLiteral("Corner Radius: 30%");
        QTest::newRow("cursor 1") << cursorSizeCaption(1) << QStringLiteral("Size: 1.0×");
        QTest::newRow("cursor 2.4") << cursorSizeCaption(2.4) << QStringLiteral("Size: 2.4×");
        QTest::newRow("height 100") << logoHeightCaption(100) << QStringLiteral("Height 100px: follows the image's aspect");
        QTest::newRow("height 200.67") << logoHeightCaption(200.67) << QStringLiteral("Height 201px: follows the image's aspect");
    }
    void captions()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // Captions are written the same in every locale.
    void captionsIgnoreTheLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString caption = cursorSizeCaption(2.4);
        // The default locale is shared by the whole process. It is put back before the comparison
        // because a failing QCOMPARE returns at once and would leave German, with its decimal
        // comma, set for later tests.
        QLocale::setDefault(before);
        QCOMPARE(caption, QStringLiteral("Size: 2.4×"));
    }

    void logoHeight_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("pictureWidth"); // 0: absent
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<double>("height"); // NaN: none
        // The height is the width times the picture's height over its width: 300 × 400 / 1200 =
        // 100.
        QTest::newRow("1200×400 at 300") << 300.0 << 1200 << 400 << 100.0;
        // About 200.67: the rule returns the unrounded height, and rounding is left to the
        // caption.
        QTest::newRow("3×2 at 301") << 301.0 << 3 << 2 << 301.0 * 2 / 3;
        QTest::newRow("no width") << 300.0 << 0 << 400 << qQNaN();
        QTest::newRow("no height") << 300.0 << 1200 << 0 << qQNaN();
    }
    void logoHeight()
    {
        QFETCH(double, width);
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(double, height);
        ScreenContent content;
        // A 0 in the table skips the assignment, so the field keeps its default and the rule sees
        // a picture with that dimension absent.
        if (pictureWidth)
            content.width = pictureWidth;
        if (pictureHeight)
            content.height = pictureHeight;
        const std::optional<double> shown = logoAspectHeight(width, content);
        // NaN marks a row without a result. It compares unequal even to itself, so the presence of
        // a value is checked first and the number only when there is one.
        QCOMPARE(shown.has_value(), !std::isnan(height));
        if (shown)
            QCOMPARE(*shown, height);
        QCOMPARE(logoAspectHeight(width, std::nullopt), std::optional<double>());
    }

    void colorways()
    {
        const SceneElement flat = mediaRulesElement(std::nullopt);
        QCOMPARE(currentFrameID(flat), QStringLiteral("flat"));
        QVERIFY(availableColorways(flat).isEmpty());
        QCOMPARE(selectedColorwayID(flat), std::optional<QString>());
        QVERIFY(showsFlatFrameRows(flat));

        const SceneElement phone = mediaRulesElement(mediaRulesPhone(std::nullopt, std::nullopt));
        QVERIFY(!showsFlatFrameRows(phone));
        QCOMPARE(availableColorways(phone).first().id, QStringLiteral("black"));
        // With no id stored, the first colourway in the list counts as the selected one.
        QCOMPARE(selectedColorwayID(phone), std::optional<QString>(QStringLiteral("black")));
        // The ringed swatch does nothing; another stores its id.
        QCOMPARE(colorwayClick(phone, QStringLiteral("black")), std::optional<ColorwayChoice>());
        QCOMPARE(colorwayClick(phone, QStringLiteral("silver")), std::optional(ColorwayChoice{QStringLiteral("silver")}));
        // From the second, the first is the default: stored as no id.
        const SceneElement silver = mediaRulesElement(mediaRulesPhone(std::nullopt, QStringLiteral("silver")));
        // Two kinds of nothing must be kept apart: an empty optional means the click changes
        // nothing, while a ColorwayChoice without an id is a change that clears the stored one.
        QCOMPARE(colorwayClick(silver, QStringLiteral("black")), std::optional(ColorwayChoice{}));

        // The finish decides which list applies: clay has six colourways of its own and starts at
        // white instead of black.
        const SceneElement clay = mediaRulesElement(mediaRulesPhone(FrameDescriptor::Finish::clay, std::nullopt));
        QCOMPARE(availableColorways(clay).size(), qsizetype(6));
        QCOMPARE(selectedColorwayID(clay), std::optional<QString>(QStringLiteral("white")));

        // Only the catalogue id is replaced; an id that the catalogue doesn't hold gives an empty
        // list.
        FrameDescriptor unknown = mediaRulesPhone(std::nullopt, std::nullopt);
        unknown.catalogID = QStringLiteral("no-such-device");
        QVERIFY(availableColorways(mediaRulesElement(unknown)).isEmpty());
    }

    void shadows()
    {
        using S = FrameDescriptor::ShadowPreset;
        const SceneElement bare = mediaRulesElement(std::nullopt);
        // An element without a frame counts as having no shadow, so choosing none again is no
        // change.
        QVERIFY(!shadowClickChanges(bare, std::nullopt));
        QVERIFY(shadowClickChanges(bare, S::subtle));
        FrameDescriptor flat = *FrameCatalog::descriptor(QStringLiteral("flat"));
        flat.shadow = S::intense;
        flat.cornerRadius = 0.2;
        const SceneElement intense = mediaRulesElement(flat);
        QVERIFY(!shadowClickChanges(intense, S::intense));
        QVERIFY(shadowClickChanges(intense, std::nullopt));
        QCOMPARE(storedCornerRadius(intense), 0.2);
        QCOMPARE(storedCornerRadius(bare), 0.0);
    }

    void cursorSeed()
    {
        SceneElement media = mediaRulesElement(std::nullopt);
        // Neither an element without content nor content without cursor settings is an error: both
        // seed the default state.
        QCOMPARE(seedCursorViewState(media), CursorViewState{});
        media.content = ScreenContent{};
        QCOMPARE(seedCursorViewState(media), CursorViewState{});
        CursorSettings stored;
        stored.visible = false;
        stored.size = 2;
        stored.smoothing = 0.3;
        stored.style = CursorStyle::touch;
        media.content->cursor = stored;
        const CursorViewState seeded = seedCursorViewState(media);
        QCOMPARE(seeded, (CursorViewState{false, CursorStyle::touch, 2, 0.3}));
        // Seeding and storing are inverse for these settings, so opening and saving them unedited
        // loses nothing. Touch is kept as an explicit style, unlike the pointer below.
        QCOMPARE(editedCursorSettings(seeded), stored);
        // The pointer is stored as no style; the defaults as they are.
        const CursorSettings first = editedCursorSettings(CursorViewState{});
        QCOMPARE(first.style, std::optional<CursorStyle>());
        QCOMPARE(first.size, 1.0);
        QCOMPARE(first.smoothing, 0.65);
        QVERIFY(first.visible);
    }

    // Styles and modes travel as ints and are cast back in the test, which spares the enums a
    // metatype declaration. Where a click changes nothing, the "after" columns repeat the state
    // before it.
    void cursorModes_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<int>("styleAfter");
        const int pointer = int(CursorStyle::pointer);
        const int touch = int(CursorStyle::touch);
        // Hiding clears only the visibility; the style stays as it was.
        QTest::newRow("pointer → hidden") << true << pointer << int(CursorMode::hidden) << true << false << pointer;
        QTest::newRow("hidden → hidden") << false << pointer << int(CursorMode::hidden) << false << false << pointer;
        QTest::newRow("pointer → pointer") << true << pointer << int(CursorMode::pointer) << false << true << pointer;
        QTest::newRow("pointer → touch") << true << pointer << int(CursorMode::touch) << true << true << touch;
        QTest::newRow("hidden touch → pointer") << false << touch << int(CursorMode::pointer) << true << true << pointer;
        // The style already matches, but the cursor is hidden, so the click still counts as a
        // change: it makes the cursor visible.
        QTest::newRow("hidden pointer → pointer") << false << pointer << int(CursorMode::pointer) << true << true << pointer;
        QTest::newRow("hidden touch → touch") << false << touch << int(CursorMode::touch) << true << true << touch;
    }
    void cursorModes()
    {
        QFETCH(bool, visible);
        QFETCH(int, style);
        QFETCH(int, clicked);
        QFETCH(bool, changes);
        QFETCH(bool, visibleAfter);
        QFETCH(int, styleAfter);
        const CursorViewState before = mediaRulesCursor(visible, CursorStyle(style));
        const std::optional<CursorViewState> after = cursorModeClick(before, CursorMode(clicked));
        QCOMPARE(after.has_value(), changes);
        const CursorViewState shown = after.value_or(before);
        QCOMPARE(shown.visible, visibleAfter);
        QCOMPARE(int(shown.style), styleAfter);
        // The clicked mode must end up selected whether or not the click changed anything, which
        // ties the click rule to the rule that marks the buttons.
        QVERIFY(cursorModeSelected(shown, CursorMode(clicked)));
    }
};

KINORA_TEST_MAIN(MediaInspectorRulesTest)
#include "tst_media_inspector_rules.moc"
