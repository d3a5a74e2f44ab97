/*
 * Checks the menus of assets and favourites: which entries they offer for a media type and a
 * selected scene, and what an entry's action does. The menus are built as plain lists, so most
 * tests compare labels through shown and run actions through entryNamed; the last one opens a real
 * QMenu. Entries reflect the scene at the time they are built and are built again after it
 * changes. The music test also counts analytics events at a local endpoint, which initTestCase
 * sets up once for the whole run.
 */
#include "OrganizerRig.h"

#include "library/ToneFile.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerMenus.h"
#include "platform/analytics/LocalEndpoint.h"
#include "platform/analytics/UsageAnalytics.h"
#include "support/TestPictures.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Milliseconds, so one minute at most; the wait ends as soon as its condition holds.
constexpr int kEventWait = 60000;

// The selected scene's contents a menu is built against.
enum class SceneSetup { noSelection, empty, oneMedia, slicedMedia, oneMediaOneLogo, twoLogos };

// "label", "label (off)" for a disabled entry, "-" for a divider.
QStringList shown(const OrganizerMenuEntries &entries)
{
    QStringList labels;
    for (const OrganizerMenuEntry &entry : entries) {
        if (entry.role == OrganizerMenuEntry::Role::separator)
            labels << QStringLiteral("-");
        else
            labels << entry.label + (entry.enabled ? QString() : QStringLiteral(" (off)"));
    }
    return labels;
}

// The result points into the caller's list and lasts no longer than that list does, so the tests
// look an entry up again after rebuilding the menu. Null means that no entry has this label.
const OrganizerMenuEntry *entryNamed(const OrganizerMenuEntries &entries, const QString &label)
{
    for (const OrganizerMenuEntry &entry : entries) {
        if (entry.label == label)
            return &entry;
    }
    return nullptr;
}

void setUpScene(OrganizerRig &rig, SceneSetup setup)
{
    auto &f = rig.assets;
    const ScenePtr scene = f.scene(0);
    switch (setup) {
    // Returns early because the last line of this function would select the scene again.
    case SceneSetup::noSelection: f.project().setSelectedSceneID(std::nullopt); return;
    case SceneSetup::empty: break;
    // The menu tests add no asset named shown.png: what counts for the labels is that the scene
    // has a media element.
    case SceneSetup::oneMedia: f.show(scene, QStringLiteral("shown.png")); break;
    case SceneSetup::slicedMedia: {
        // Two pieces of one clip.
        const QUuid group = QUuid::createUuid();
        f.show(scene, QStringLiteral("shown.png"));
        f.show(scene, QStringLiteral("shown.png"));
        // Showing the picture twice gives two separate elements; the shared group id is what marks
        // them as pieces of one clip.
        scene->updateElements([&](QList<SceneElement> &elements) {
            for (SceneElement &element : elements)
                element.sliceGroupID = group;
        });
        break;
    }
    case SceneSetup::oneMediaOneLogo:
        f.show(scene, QStringLiteral("shown.png"));
        f.show(scene, QStringLiteral("logo.png"), SceneElement::Kind::logo);
        break;
    case SceneSetup::twoLogos:
        // No group id is shared here, yet the table expects the "sliced" wording for this setup: a
        // second logo is enough to turn replacing off.
        f.show(scene, QStringLiteral("logo.png"), SceneElement::Kind::logo);
        f.show(scene, QStringLiteral("logo.png"), SceneElement::Kind::logo);
        break;
    }
    f.project().setSelectedSceneID(scene->id());
}

} // namespace

// Lets QtTest carry a SceneSetup as a table column. The macro has to stand at global scope, after
// the enum and before the column is added.
Q_DECLARE_METATYPE(SceneSetup)

class TestOrganizerMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void assetMenus_data();
    void assetMenus();
    void requestsOnlyRaiseTheHostsDialogs();
    void musicAddedOnlyOnSuccess_data();
    void musicAddedOnlyOnSuccess();
    void logoEntryAddsThePicture();
    void favoriteMenuImportsOnlyWhenChosen();
    void contextMenuShowsTheEntries();

private:
    // Kept out of the slots, or QtTest would run it as a test.
    int musicAddedAfterMarker();

    QTemporaryDir m_files;
    LocalEndpoint *m_endpoint = nullptr;
    // Markers sent in the whole run, not per test, because the endpoint keeps the earlier ones.
    int m_markers = 0;
};

// QtTest calls this once before the first test and skips the tests if a check here fails.
void TestOrganizerMenus::initTestCase()
{
    QVERIFY(m_files.isValid());
    m_endpoint = LocalEndpoint::receivingAnalytics(this);
}

// Events go out in order: once a marker sent now has arrived, everything sent before has too.
int TestOrganizerMenus::musicAddedAfterMarker()
{
    const QString marker = QStringLiteral("menu_test_marker");
    analytics::trackEvent(marker);
    ++m_markers;
    // The first call waits for one marker, the second for two, and so on. A timeout just warns;
    // the count returned is then whatever has arrived so far.
    if (!QTest::qWaitFor([&] { return m_endpoint->eventsNamed(marker).size() == m_markers; }, kEventWait))
        qWarning("the marker event did not arrive");
    return int(m_endpoint->eventsNamed(QStringLiteral("music_added")).size());
}

void TestOrganizerMenus::assetMenus_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<SceneSetup>("setup");
    QTest::addColumn<QStringList>("expected");
    // Images alone get "Replace File" in their tail; the other types share the short one.
    const QStringList assetTail{"-", "Rename\u2026", "Delete\u2026"};
    const QStringList imageTail{"-", "Rename\u2026", "Replace File\u2026", "Delete\u2026"};

    // A type with no use in a scene or as music has nothing above the divider, so its list starts
    // with it.
    QTest::newRow("other") << "application/pdf" << SceneSetup::empty << assetTail;
    // An audio type that cannot be played keeps its entry, switched off, instead of losing it.
    QTest::newRow("audio/ogg") << "audio/ogg" << SceneSetup::empty
                               << QStringList{"Use as Project Music (off)"} + assetTail;
    QTest::newRow("audio/mpeg") << "audio/mpeg" << SceneSetup::empty << QStringList{"Use as Project Music"} + assetTail;
    QTest::newRow("video, empty scene") << "video/quicktime" << SceneSetup::empty
                                        << QStringList{"Add to Current Scene", "Add as New Scene"} + assetTail;
    QTest::newRow("video, scene with media")
        << "video/mp4" << SceneSetup::oneMedia << QStringList{"Replace in Current Scene", "Add as New Scene"} + assetTail;
    // Without a selected scene the logo entry is left out, while the media entry stays.
    QTest::newRow("PNG, no scene") << "image/png" << SceneSetup::noSelection
                                   << QStringList{"Add to Scene as Media", "Add as New Scene"} + imageTail;
    QTest::newRow("PNG, scene") << "image/png" << SceneSetup::empty
                                << QStringList{"Add to Scene as Media", "Add to Scene as Logo", "Add as New Scene"}
            + imageTail;
    // GIF and HEIC count as images and so get the image tail, but they are not offered as logos.
    QTest::newRow("GIF, scene") << "image/gif" << SceneSetup::empty
                                << QStringList{"Add to Scene as Media", "Add as New Scene"} + imageTail;
    QTest::newRow("HEIC, scene") << "image/heic" << SceneSetup::empty
                                 << QStringList{"Add to Scene as Media", "Add as New Scene"} + imageTail;
    QTest::newRow("JPEG, scene") << "image/jpeg" << SceneSetup::empty
                                 << QStringList{"Add to Scene as Media", "Add to Scene as Logo", "Add as New Scene"}
            + imageTail;
    // The two checks differ: "image/PNG" still passes as an image and keeps the image tail, but
    // misses the exact match the logo entry asks for.
    QTest::newRow("PNG type is case-sensitive") << "image/PNG" << SceneSetup::empty
                                                << QStringList{"Add to Scene as Media", "Add as New Scene"} + imageTail;
    // The switched-off line takes the place of the media entry; the logo entry beside it is
    // decided on its own and stays usable.
    QTest::newRow("sliced media")
        << "image/png" << SceneSetup::slicedMedia
        << QStringList{"Scene media is sliced: replace from the timeline (off)", "Add to Scene as Logo",
                       "Add as New Scene"}
            + imageTail;
    QTest::newRow("sliced media, video")
        << "video/quicktime" << SceneSetup::slicedMedia
        << QStringList{"Scene media is sliced: replace from the timeline (off)", "Add as New Scene"} + assetTail;
    // The reverse case: the logo entry is switched off and the media entry stays usable.
    QTest::newRow("two logos") << "image/png" << SceneSetup::twoLogos
                               << QStringList{"Add to Scene as Media",
                                              "Scene logo is sliced: replace from the timeline (off)",
                                              "Add as New Scene"}
            + imageTail;
    QTest::newRow("one media, one logo")
        << "image/jpeg" << SceneSetup::oneMediaOneLogo
        << QStringList{"Replace Media in Scene", "Replace Logo in Scene", "Add as New Scene"} + imageTail;
}

void TestOrganizerMenus::assetMenus()
{
    QFETCH(QString, mediaType);
    QFETCH(SceneSetup, setup);
    QFETCH(QStringList, expected);
    OrganizerRig rig;
    // The name is the same for each row, so a difference between two menus has to come from the
    // media type or the scene.
    rig.assets.asset(QStringLiteral("item.bin"), mediaType);
    setUpScene(rig, setup);
    const OrganizerMenuEntries entries = assetMenuEntries(rig.item(QStringLiteral("item.bin")), rig.env);
    QCOMPARE(shown(entries), expected);
    // Every enabled entry acts; disabled ones and dividers have nothing to run.
    for (const OrganizerMenuEntry &entry : entries)
        QCOMPARE(bool(entry.action), entry.enabled && entry.role != OrganizerMenuEntry::Role::separator);
    const OrganizerMenuEntry *remove = entryNamed(entries, QStringLiteral("Delete\u2026"));
    QVERIFY(remove);
    QCOMPARE(remove->role, OrganizerMenuEntry::Role::destructive);
}

void TestOrganizerMenus::requestsOnlyRaiseTheHostsDialogs()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    const library::OrganizerItem item = rig.item(QStringLiteral("a.png"));
    std::optional<library::OrganizerItem> replaced;
    rig.env.chooseReplacementFile = [&](const library::OrganizerItem &chosen) { replaced = chosen; };
    const OrganizerMenuEntries entries = assetMenuEntries(item, rig.env);

    entryNamed(entries, QStringLiteral("Delete\u2026"))->action();
    QCOMPARE(rig.state.pendingDelete(), std::optional(item));
    // The asset is still there: "Delete" has merely asked the host to confirm.
    QCOMPARE(rig.assets.entryNames(), QStringList{"a.png"});

    entryNamed(entries, QStringLiteral("Rename\u2026"))->action();
    QVERIFY(rig.state.pendingRename());
    QCOMPARE(std::get<library::OrganizerItem>(*rig.state.pendingRename()), item);
    QCOMPARE(rig.state.renameText(), item.originalName);

    entryNamed(entries, QStringLiteral("Replace File\u2026"))->action();
    QCOMPARE(replaced, std::optional(item));
}

void TestOrganizerMenus::musicAddedOnlyOnSuccess_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("MP3 that plays") << "audio/mpeg" << true;
    QTest::newRow("MP3 that does not decode") << "audio/mpeg" << false;
}

void TestOrganizerMenus::musicAddedOnlyOnSuccess()
{
    QFETCH(QString, mediaType);
    QFETCH(bool, decodes);
    // 520 bytes of text under an MP3 type. The type alone enables the menu entry, so the refusal
    // has to come from decoding the file.
    QByteArray bytes = QByteArray("no sound here").repeated(40);
    if (decodes) {
        const QString path = m_files.filePath(QStringLiteral("tone.mp3"));
        QCOMPARE(testing::writeTone(path, testing::ToneFormat::mp3, 2, [](double t) { return std::sin(t * 2000); }),
                 QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("song.mp3"), mediaType, bytes);
    // Taken as a starting value because the endpoint lives on from row to row and may already hold
    // earlier music events.
    const int before = musicAddedAfterMarker();
    const OrganizerMenuEntries entries = assetMenuEntries(rig.item(QStringLiteral("song.mp3")), rig.env);
    entryNamed(entries, QStringLiteral("Use as Project Music"))->action();
    // Compared without waiting, so the action has to have set or refused the track by the time it
    // returns.
    QCOMPARE(rig.assets.project().musicTrack().has_value(), decodes);
    // A refusal is said as an import from the open panel says it.
    const std::optional<QString> said = decodes ? std::nullopt
        : std::optional<QString>(QStringLiteral("\u201CName of song.mp3\u201D can\u2019t be played. The file may be damaged."));
    QCOMPARE(rig.assets.controller().mediaImportError(), said);
    // With one event counted before, the row that decodes expects two and the refused one still
    // expects one. The marker sent by this call makes sure that a wrongly sent event would have
    // arrived.
    QCOMPARE(musicAddedAfterMarker(), before + (decodes ? 1 : 0));
    if (decodes) {
        // The list may hold events from earlier rows; the last one belongs to this action.
        const QJsonObject properties = m_endpoint->eventsNamed(QStringLiteral("music_added")).last();
        QCOMPARE(properties.value(QStringLiteral("source")).toString(), QStringLiteral("menu"));
    }
}

void TestOrganizerMenus::logoEntryAddsThePicture()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("mark.png"), QStringLiteral("image/png"), testing::encodedPicture(40, 20, "png"));
    setUpScene(rig, SceneSetup::empty);
    const ScenePtr scene = rig.assets.scene(0);
    OrganizerMenuEntries entries = assetMenuEntries(rig.item(QStringLiteral("mark.png")), rig.env);
    entryNamed(entries, QStringLiteral("Add to Scene as Logo"))->action();
    QCOMPARE(scene->elementCount(SceneElement::Kind::logo), 1);

    // With a logo there, the entry replaces its picture.
    rig.assets.asset(QStringLiteral("other.jpg"), QStringLiteral("image/jpeg"), testing::encodedPicture(30, 30, "jpeg"));
    // Built again because the first list dates from before the scene had a logo and still says
    // "Add to Scene as Logo".
    entries = assetMenuEntries(rig.item(QStringLiteral("other.jpg")), rig.env);
    entryNamed(entries, QStringLiteral("Replace Logo in Scene"))->action();
    // Still one logo: the element stays single and its picture changes, as the source compared
    // below shows.
    QCOMPARE(scene->elementCount(SceneElement::Kind::logo), 1);
    const auto logo = library::selectedSceneLogoElement(rig.assets.project());
    QVERIFY(logo && logo->content);
    QCOMPARE(logo->content->src, std::optional(library::assetUrl(QStringLiteral("other.jpg"))));
}

void TestOrganizerMenus::favoriteMenuImportsOnlyWhenChosen()
{
    OrganizerRig rig;
    const FavoriteItem favorite = rig.favorite(QStringLiteral("Shot.png"), QStringLiteral("image/png"),
                                               testing::encodedPicture(64, 36, "png"));
    bool removed = false;
    // What removal means is left to the callback. Here it sets a flag, so the favourite stays in
    // the store for the rest of the test.
    OrganizerMenuEntries entries = favoriteMenuEntries(favorite, false, rig.env, [&] { removed = true; });
    QCOMPARE(shown(entries), (QStringList{"Add to Project", "Add to Scene as Media", "Add to Scene as Logo",
                                          "Add as New Scene", "-", "Rename\u2026", "Remove from Favorites"}));
    // Building the menu copied nothing.
    QVERIFY(rig.assets.entryNames().isEmpty());

    const int scenes = int(rig.assets.project().scenes().size());
    entryNamed(entries, QStringLiteral("Add as New Scene"))->action();
    // The import finishes later, so both the copied file and the new scene are awaited.
    QTRY_COMPARE(rig.assets.entryNames().size(), 1);
    QTRY_COMPARE(int(rig.assets.project().scenes().size()), scenes + 1);
    QVERIFY(!removed);

    // Held by the project: the destinations (the new scene holds media now), on the
    // project's copy (nothing is copied again), and no "Add to Project".
    entries = favoriteMenuEntries(favorite, true, rig.env, [&] { removed = true; });
    QCOMPARE(shown(entries), (QStringList{"Replace Media in Scene", "Add to Scene as Logo", "Add as New Scene", "-",
                                          "Rename\u2026", "Remove from Favorites"}));
    entryNamed(entries, QStringLiteral("Add as New Scene"))->action();
    QTRY_COMPARE(int(rig.assets.project().scenes().size()), scenes + 2);
    // Two scenes were added from one file: the second used the copy the project already had.
    QCOMPARE(rig.assets.entryNames().size(), 1);
    entryNamed(entries, QStringLiteral("Remove from Favorites"))->action();
    QVERIFY(removed);
    entryNamed(entries, QStringLiteral("Rename\u2026"))->action();
    QVERIFY(rig.state.pendingRename() && std::holds_alternative<FavoriteItem>(*rig.state.pendingRename()));

    // An audio favourite of a type the player refuses.
    const FavoriteItem ogg = rig.favorite(QStringLiteral("Loop.ogg"), QStringLiteral("audio/ogg"), QByteArray("ogg"));
    // "Add to Project" stays enabled for it; the refusal concerns its use as music alone.
    QCOMPARE(shown(favoriteMenuEntries(ogg, false, rig.env, [] {})),
             (QStringList{"Add to Project", "Use as Project Music (off)", "-", "Rename\u2026", "Remove from Favorites"}));
}

void TestOrganizerMenus::contextMenuShowsTheEntries()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("doc.pdf"), QStringLiteral("application/pdf"));
    OrganizerItemRow row(rig.item(QStringLiteral("doc.pdf")), rig.env);
    row.resize(300, OrganizerItemRow::kHeight);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), row.mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(&row, &event);
    // The menu is found by object name among the row's children. sendEvent has returned while it
    // is open, so the row must open it without blocking; an exec() would have held the test at the
    // line above.
    auto *menu = row.findChild<QMenu *>(QStringLiteral("organizerItemMenu"));
    QVERIFY(menu);
    QStringList labels;
    for (QAction *action : menu->actions())
        labels << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(labels, (QStringList{"-", "Rename\u2026", "Delete\u2026"}));
    // Triggering the real action shows that the QMenu is wired to the entry's own action and not
    // just to its label.
    menu->actions().last()->trigger();
    QCOMPARE(rig.state.pendingDelete()->filename, QStringLiteral("doc.pdf"));
    menu->close();
}

KINORA_TEST_MAIN(TestOrganizerMenus)
#include "tst_organizer_menus.moc"
