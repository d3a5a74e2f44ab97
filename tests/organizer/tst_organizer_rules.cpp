/*
 * Checks the organizer's rules that need no widget: which bucket an item belongs to, the order and
 * grouping of favorites, the texts and symbols shown, and the look of the buttons. Most tests are
 * tables whose _data function lists inputs with expected results and whose test of the same name
 * compares them. Items and favorites are built by small helpers, and the current time and the
 * locale are passed in as arguments, so the expected texts depend neither on the clock nor on the
 * machine's language.
 */
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerButtonRules.h"
#include "organizer/OrganizerTexts.h"
#include "platform/ui/Symbols.h"

#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using library::OrganizerItem;

namespace {

// The origin and the cursor source are the two marks by which the bucket filter tells a recording
// from other footage, so both can be set or left out independently.
OrganizerItem rulesItem(const QString &name, const QString &mediaType, std::optional<QString> origin = std::nullopt,
                        std::optional<QString> cursor = std::nullopt)
{
    OrganizerItem item;
    item.filename = name;
    item.originalName = name;
    item.mediaType = mediaType;
    // The kind comes from the same mapping the library uses, so the bucket tests below also depend
    // on how media types are sorted into kinds.
    item.kind = library::organizerKindForMediaType(mediaType);
    item.origin = std::move(origin);
    item.cursorSrc = std::move(cursor);
    return item;
}

// A favorite is given no kind here, so its section has to follow from the media type and, for
// recordings, from the cursor source.
FavoriteItem rulesFavorite(const QString &name, const QString &mediaType, const QDateTime &added,
                           std::optional<QString> cursor = std::nullopt)
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.filename = name;
    item.originalName = name;
    item.mediaType = mediaType;
    item.addedAt = added;
    item.cursorSrc = std::move(cursor);
    return item;
}

QStringList rulesNames(const QList<OrganizerItem> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item.filename;
    return names;
}

} // namespace

// The test tables have columns of these types, and QTest stores column values by metatype. The
// macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(kinora::library::OrganizerBucket)
Q_DECLARE_METATYPE(kinora::organizer::ButtonLook)

class TestOrganizerRules : public QObject
{
    Q_OBJECT

private slots:
    void bucketsFromText_data();
    void bucketsFromText();
    void everyBucketHasItsTexts();
    void sidebarSectionsAndCardWidths();
    void bucketFilter_data();
    void bucketFilter();
    void receivingBucket_data();
    void receivingBucket();
    void favoriteGroups();
    void favoritesOfNoListedKind();
    void byteCounts_data();
    void byteCounts();
    void subtitles_data();
    void subtitles();
    void favoriteSubtitleAndQuestion();
    void buttonLooks_data();
    void buttonLooks();
    void bounceOnlyOnChangeToTrue();
};

void TestOrganizerRules::bucketsFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<library::OrganizerBucket>("bucket");
    QTest::newRow("exact") << "Screen Recordings" << true << library::OrganizerBucket::screenRecordings;
    QTest::newRow("music") << "Music" << true << library::OrganizerBucket::music;
    // In the rows that are not found, the bucket is only a filler: the test compares it solely
    // when a bucket was parsed. These rows show that the match is exact, with no change of case,
    // no singular form and no trimming.
    QTest::newRow("lower case") << "screen recordings" << false << library::OrganizerBucket::videos;
    QTest::newRow("singular") << "Image" << false << library::OrganizerBucket::videos;
    QTest::newRow("empty") << "" << false << library::OrganizerBucket::videos;
    QTest::newRow("trailing space") << "Audio " << false << library::OrganizerBucket::videos;
}

void TestOrganizerRules::bucketsFromText()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QFETCH(library::OrganizerBucket, bucket);
    const auto parsed = bucketFromText(text);
    QCOMPARE(parsed.has_value(), found);
    if (found)
        QCOMPARE(*parsed, bucket);
}

void TestOrganizerRules::everyBucketHasItsTexts()
{
    // A new bucket changes this count, and the loop below then demands its text, subtitle and
    // symbols too.
    QCOMPARE(allBuckets().size(), 8);
    for (auto bucket : allBuckets()) {
        // The round trip fails if two buckets share one text, since the text can parse back to
        // only one of them.
        QCOMPARE(bucketFromText(bucketText(bucket)), bucket);
        QVERIFY(!bucketSubtitle(bucket).isEmpty());
        // Every symbol the organizer names is drawn by the table.
        QVERIFY2(ui::symbolNamed(bucketSymbol(bucket)).has_value(), qPrintable(bucketSymbol(bucket)));
        // An empty state and a bottom button are optional. Only the symbols of the buckets that
        // have them are looked up.
        if (const auto empty = bucketEmptyState(bucket))
            QVERIFY(ui::symbolNamed(empty->symbol).has_value());
        if (const auto button = bucketBottomButton(bucket))
            QVERIFY(ui::symbolNamed(button->symbol).has_value());
    }
    for (auto kind : {OrganizerItem::Kind::image, OrganizerItem::Kind::video, OrganizerItem::Kind::audio,
                      OrganizerItem::Kind::other})
        QVERIFY(ui::symbolNamed(kindSymbol(kind)).has_value());
    // These are the symbols the buttons and menus name as plain strings. A misspelt name would
    // compile, so only a lookup like this one finds it.
    for (const QString &symbol : {QStringLiteral("heart"), QStringLiteral("heart.fill"), QStringLiteral("plus.circle"),
                                  QStringLiteral("checkmark.circle.fill"), QStringLiteral("xmark"),
                                  QStringLiteral("ellipsis.circle")})
        QVERIFY2(ui::symbolNamed(symbol).has_value(), qPrintable(symbol));

    // These four buckets have no empty state of their own, so a caller must test the optional
    // before reading it. The texts for an empty Favorites come from favoritesEmptyState() instead.
    QVERIFY(!bucketEmptyState(library::OrganizerBucket::favorites));
    QVERIFY(!bucketEmptyState(library::OrganizerBucket::scenes));
    QVERIFY(!bucketEmptyState(library::OrganizerBucket::music));
    QVERIFY(!bucketEmptyState(library::OrganizerBucket::backgrounds));
    QCOMPARE(bucketEmptyState(library::OrganizerBucket::images)->title, QStringLiteral("No Images Yet"));
    QCOMPARE(bucketSubtitle(library::OrganizerBucket::videos),
             QStringLiteral("Imported footage, ready to drop into any scene."));

    // Menu and bottom bar per bucket.
    QStringList menus, buttons;
    // The texts are gathered in the order of allBuckets(), so the comparisons below fix both which
    // buckets have a menu or a button and their order.
    for (auto bucket : allBuckets()) {
        if (bucketHasMoreActions(bucket))
            menus << bucketText(bucket);
        if (const auto button = bucketBottomButton(bucket))
            buttons << bucketText(bucket) + ": " + button->title;
    }
    // The same four buckets have a menu and a button: those that list the project's own files.
    // Scenes, Favorites, Music and Backgrounds have neither.
    QCOMPARE(menus, (QStringList{"Videos", "Screen Recordings", "Images", "Audio"}));
    QCOMPARE(buttons, (QStringList{"Videos: Import Media\u2026", "Screen Recordings: New Screen Recording",
                                   "Images: Import Media\u2026", "Audio: Import Media\u2026"}));
}

void TestOrganizerRules::sidebarSectionsAndCardWidths()
{
    const auto sections = sidebarSections();
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections[0].title, QStringLiteral("Library"));
    // Five buckets here and one in the next section make six entries, so the sidebar does not
    // offer all eight buckets.
    QCOMPARE(sections[0].buckets.size(), 5);
    QCOMPARE(sections[1].title, QStringLiteral("Plinkwave Recipes"));
    QCOMPARE(sections[1].buckets, QList<library::OrganizerBucket>{library::OrganizerBucket::music});
    QCOMPARE(cardWidth(library::OrganizerBucket::videos), 400);
    QCOMPARE(cardWidth(library::OrganizerBucket::audio), 320);
    QCOMPARE(cardWidth(library::OrganizerBucket::backgrounds), 356);
    QCOMPARE(cardWidth(library::OrganizerBucket::images), 340);
}

void TestOrganizerRules::bucketFilter_data()
{
    QTest::addColumn<library::OrganizerBucket>("bucket");
    QTest::addColumn<QStringList>("listed");
    // The catalog clip stays among the videos: an origin other than the recorder's does not move
    // an item out, and it has no cursor source.
    QTest::newRow("videos") << library::OrganizerBucket::videos << QStringList{"plain.mov", "catalog.mov"};
    QTest::newRow("recordings") << library::OrganizerBucket::screenRecordings
                                << QStringList{"take.mov", "cursor.mov", "both.mov"};
    QTest::newRow("images") << library::OrganizerBucket::images << QStringList{"still.png"};
    QTest::newRow("audio") << library::OrganizerBucket::audio << QStringList{"voice.m4a"};
    // Favorites and Music get nothing from the project's items, even though the project holds a
    // sound. That file is listed under Audio only.
    QTest::newRow("favorites") << library::OrganizerBucket::favorites << QStringList{};
    QTest::newRow("music") << library::OrganizerBucket::music << QStringList{};
}

void TestOrganizerRules::bucketFilter()
{
    QFETCH(library::OrganizerBucket, bucket);
    QFETCH(QStringList, listed);
    // One item stands for each combination of marks: origin only, cursor only, both, and neither.
    // The one with both must be listed once. The PDF carries the recorder's origin as well, so the
    // kind has to be tested along with the origin. Within a bucket the order of this list is kept.
    const QList<OrganizerItem> items{
        rulesItem("plain.mov", "video/quicktime"),
        // A take of the recorder without a cursor track is still a recording.
        rulesItem("take.mov", "video/quicktime", QStringLiteral("record")),
        rulesItem("cursor.mov", "video/mp4", std::nullopt, QStringLiteral("plinkwave-asset://c.cursor.json")),
        rulesItem("both.mov", "video/mp4", QStringLiteral("record"), QStringLiteral("plinkwave-asset://b.cursor.json")),
        rulesItem("catalog.mov", "video/mp4", QStringLiteral("catalog")),
        rulesItem("still.png", "image/png"),
        rulesItem("voice.m4a", "audio/mp4"),
        // Of kind other: in no bucket.
        rulesItem("notes.pdf", "application/pdf", QStringLiteral("record")),
    };
    QCOMPARE(rulesNames(bucketItems(items, bucket)), listed);
}

// The bucket that receives newly added files is chosen by majority, and an empty optional means
// that there is no bucket to show them in.
void TestOrganizerRules::receivingBucket_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<std::optional<library::OrganizerBucket>>("bucket");
    using B = library::OrganizerBucket;
    QTest::newRow("one sound") << QStringList{"audio/mp4"} << std::optional(B::audio);
    QTest::newRow("one picture") << QStringList{"image/png"} << std::optional(B::images);
    QTest::newRow("one movie") << QStringList{"video/mp4"} << std::optional(B::videos);
    // The PNG and the JPEG count together as two images against one video, so Images wins although
    // the video came first.
    QTest::newRow("most are pictures") << QStringList{"video/mp4", "image/png", "image/jpeg"} << std::optional(B::images);
    // One sound against one image is a tie, and the sound was added first. The result must not
    // depend on the order of the buckets.
    QTest::newRow("a tie goes to the first") << QStringList{"audio/mpeg", "image/png"} << std::optional(B::audio);
    QTest::newRow("nothing listable") << QStringList{"application/pdf"} << std::optional<B>();
    QTest::newRow("nothing") << QStringList{} << std::optional<B>();
}

void TestOrganizerRules::receivingBucket()
{
    QFETCH(QStringList, types);
    QFETCH(std::optional<library::OrganizerBucket>, bucket);
    QList<OrganizerItem> added;
    // The number is the list's size before the item is added, which gives file0, file1 and so on.
    for (const QString &type : types)
        added << rulesItem(QStringLiteral("file%1").arg(added.size()), type);
    // The qualified name is needed because this test method has the same name and would hide the
    // function inside the class. The same holds for favoriteGroups below.
    QCOMPARE(kinora::organizer::receivingBucket(added), bucket);
}

void TestOrganizerRules::favoriteGroups()
{
    // All dates are set as whole days from one fixed moment in UTC, so changes to summer time
    // cannot shift their order.
    const QDateTime t(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    // Sorted by age, the images run new.png (2 days after), same-a.png and same-b.png (same
    // moment), then old.png (3 days before). The file new.png has the type image/jpeg, so the
    // media type decides and not the extension. The movie has a cursor source, which puts it under
    // Screen Recordings.
    const QList<FavoriteItem> library{
        rulesFavorite("old.png", "image/png", t.addDays(-3)),
        rulesFavorite("same-a.png", "image/png", t),
        rulesFavorite("song.mp3", "audio/mpeg", t),
        rulesFavorite("same-b.png", "image/png", t),
        rulesFavorite("take.mov", "video/quicktime", t.addDays(-1), QStringLiteral("plinkwave-asset://t.cursor.json")),
        rulesFavorite("doc.pdf", "application/pdf", t.addDays(1)),
        rulesFavorite("new.png", "image/jpeg", t.addDays(2)),
    };
    const QList<FavoriteGroup> groups = kinora::organizer::favoriteGroups(library);
    QStringList shown;
    // Each group becomes one string of its title and filenames, so a missing, extra or misplaced
    // group shows up in a single comparison.
    for (const FavoriteGroup &group : groups) {
        QStringList names;
        for (const auto &item : group.items)
            names << item.filename;
        shown << favoriteSectionTitle(group.section) + ": " + names.join(',');
    }
    // No videos section (none without a cursor track); equal dates keep the library's order;
    // the PDF is nowhere.
    QCOMPARE(shown, (QStringList{"Screen Recordings: take.mov", "Images: new.png,same-a.png,same-b.png,old.png",
                                 "Audio: song.mp3"}));
}

void TestOrganizerRules::favoritesOfNoListedKind()
{
    const QDateTime t(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);
    QVERIFY(kinora::organizer::favoriteGroups({}).isEmpty());
    // A library that is not empty can still give no groups, here a PDF and a file with an empty
    // media type. A caller that decides on the empty state must look at the groups and not at the
    // library's size.
    QVERIFY(kinora::organizer::favoriteGroups({rulesFavorite("a.pdf", "application/pdf", t),
                                               rulesFavorite("b.bin", "", t)})
                .isEmpty());
    QCOMPARE(favoritesEmptyState().title, QStringLiteral("No Favorites Yet"));
    QCOMPARE(favoritesEmptyState().symbol, QStringLiteral("heart"));
}

void TestOrganizerRules::byteCounts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Zero has a wording of its own, and a single byte takes the singular.
    QTest::newRow("zero") << qint64(0) << "Zero KB";
    QTest::newRow("one byte") << qint64(1) << "1 byte";
    QTest::newRow("bytes") << qint64(999) << "999 bytes";
    QTest::newRow("1 KB") << qint64(1000) << "1 KB";
    // 12,499 bytes are 12.499 KB, and kilobytes are shown without decimals, hence 12 KB.
    QTest::newRow("KB rounded") << qint64(12'499) << "12 KB";
    // 999,999 bytes would round to 1000 KB. The text moves on to the next unit instead, so
    // rounding has to be considered when the unit is chosen.
    QTest::newRow("almost 1 MB") << qint64(999'999) << "1 MB";
    // 1.55 MB is shown with one decimal as 1.6 MB. In the next row that decimal would be zero and
    // is dropped.
    QTest::newRow("MB one decimal") << qint64(1'550'000) << "1.6 MB";
    QTest::newRow("MB whole") << qint64(2'000'000) << "2 MB";
    // Gigabytes keep two decimals: 1.254 becomes 1.25. In the next row 1.20 loses its last zero
    // and reads 1.2.
    QTest::newRow("GB two decimals") << qint64(1'254'000'000) << "1.25 GB";
    QTest::newRow("GB trailing zero dropped") << qint64(1'200'000'000) << "1.2 GB";
    QTest::newRow("base 1000, not 1024") << qint64(1'048'576) << "1 MB";
}

void TestOrganizerRules::byteCounts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The locale is passed explicitly because the decimal separator depends on it; a German one,
    // for example, would write a comma.
    QCOMPARE(byteCountText(bytes, QLocale(QLocale::English, QLocale::UnitedStates)), text);
}

// The tile and the row show the same parts in different ways. The tile starts with the date and
// never tells whether the item is in use, while the row puts length and size first, writes the
// date after the word Added and ends with the use.
void TestOrganizerRules::subtitles_data()
{
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<bool>("inUse");
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("row");
    // A part that is missing takes its bullet with it, so no separator is left at the start or
    // doubled. The row still has its second part, since use or lack of it is stated either way.
    QTest::newRow("size only") << false << false << false << "2 KB" << "2 KB \u2022 Unused";
    // A length of 12.34 seconds is cut to one decimal, 20 seconds ago reads as just now, and 2000
    // bytes are 2 KB.
    QTest::newRow("all parts") << true << true << true << "just now \u2022 12.3s \u2022 2 KB"
                               << "12.3s \u2022 2 KB \u2022 Added just now \u2022 In this project";
    QTest::newRow("date, used") << true << false << true << "just now \u2022 2 KB"
                                << "2 KB \u2022 Added just now \u2022 In this project";
}

void TestOrganizerRules::subtitles()
{
    QFETCH(bool, withDate);
    QFETCH(bool, withLength);
    QFETCH(bool, inUse);
    QFETCH(QString, tile);
    QFETCH(QString, row);
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    OrganizerItem item = rulesItem("a.mov", "video/mp4");
    item.byteCount = 2000;
    // Without this the date stays at its default, which the subtitles must treat as no date and
    // leave out.
    if (withDate)
        item.addedAt = now.addSecs(-20);
    const std::optional<double> length = withLength ? std::optional<double>(12.34) : std::nullopt;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QCOMPARE(tileSubtitle(item, length, now, english), tile);
    QCOMPARE(assetRowSubtitle(item, length, inUse, now, english), row);
}

void TestOrganizerRules::favoriteSubtitleAndQuestion()
{
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    FavoriteItem item = rulesFavorite("clip.mov", "video/mp4", now.addDays(-1));
    // The original name is made to differ from the filename, so the question below shows that the
    // user is asked about the original name.
    item.originalName = QStringLiteral("My clip.mov");
    item.byteCount = 3'400'000;
    // Added exactly one day before the given time, the favorite reads as yesterday, and 3,400,000
    // bytes give 3.4 MB.
    QCOMPARE(favoriteRowSubtitle(item, now, QLocale(QLocale::English, QLocale::UnitedStates)),
             QStringLiteral("3.4 MB \u2022 Added yesterday"));
    QCOMPARE(removeFavoriteQuestion(item), QStringLiteral("Remove \u201CMy clip.mov\u201D from Favorites?"));
}

// The looks are computed while the table is built, and buttonLooks() only compares them. Both
// columns hold a whole ButtonLook: symbol, tint, scale, help text, accessible name and whether it
// can be pressed.
void TestOrganizerRules::buttonLooks_data()
{
    QTest::addColumn<ButtonLook>("look");
    QTest::addColumn<ButtonLook>("expected");
    const QString save = favoriteHelp(false);
    // A failing comparison here returns from the data function before a row is added, so the help
    // text used by the rows has to be right first.
    QCOMPARE(save, QStringLiteral("Save to Favorites for use in any project"));
    QTest::newRow("heart at rest") << favoriteButtonLook(false, false, save)
                                   << ButtonLook{"heart", ButtonTint::secondary, 1.0, save, "Save to Favorites", true};
    // Hovering changes two things at once, the tint from secondary to primary and the scale from
    // 1.0 to 1.15. The symbol and the texts stay.
    QTest::newRow("heart hovered") << favoriteButtonLook(false, true, save)
                                   << ButtonLook{"heart", ButtonTint::primary, 1.15, save, "Save to Favorites", true};
    // Once starred, the heart is filled and red even while hovered, so the star outranks the hover
    // tint, but it still grows. The texts switch to the action that a press would now perform.
    QTest::newRow("starred hovered")
        << favoriteButtonLook(true, true, favoriteHelp(true))
        << ButtonLook{"heart.fill", ButtonTint::red, 1.15, "Remove from Favorites", "Remove from Favorites", true};
    QTest::newRow("plus hovered") << addButtonLook(false, true)
                                  << ButtonLook{"plus.circle", ButtonTint::primary, 1.15, "Add to Project",
                                                "Add to Project", true};
    // Added: neither grows nor brightens on hover, and cannot be pressed.
    QTest::newRow("added hovered") << addButtonLook(true, true)
                                   << ButtonLook{"checkmark.circle.fill", ButtonTint::secondary, 1.0,
                                                 "In this project", "In this project", false};
}

void TestOrganizerRules::buttonLooks()
{
    QFETCH(ButtonLook, look);
    QFETCH(ButtonLook, expected);
    // The fields are compared one by one, so a failure names the field that differs. A field added
    // to ButtonLook needs its own line here, or it goes unchecked.
    QCOMPARE(look.symbol, expected.symbol);
    QCOMPARE(look.tint, expected.tint);
    QCOMPARE(look.scale, expected.scale);
    QCOMPARE(look.help, expected.help);
    QCOMPARE(look.accessibleName, expected.accessibleName);
    QCOMPARE(look.enabled, expected.enabled);
}

// The bounce depends on the previous value, so one object must be kept per button and given each
// new value in turn.
void TestOrganizerRules::bounceOnlyOnChangeToTrue()
{
    BounceOnTrue shownStarred;
    QVERIFY(!shownStarred.update(true)); // first shown already starred: no bounce
    QVERIFY(!shownStarred.update(true));
    QVERIFY(!shownStarred.update(false)); // un-starring never bounces

    BounceOnTrue flag;
    int bounces = 0;
    // Of the four values only the second and the fourth change from false to true, which gives two
    // bounces. The first value merely sets the starting state.
    for (bool value : {false, true, false, true})
        bounces += flag.update(value) ? 1 : 0;
    QCOMPARE(bounces, 2);
}

// Everything tested here is plain functions and values, so a main function without a GUI is
// enough.
KINORA_TEST_GUILESS_MAIN(TestOrganizerRules)
#include "tst_organizer_rules.moc"
