/*
 * Checks how the organizer panel turns a project's assets and the user's favorites into one list
 * of keyed rows, and how that list follows the project. Two tests call the grouping and filtering
 * functions directly on hand-made items, while the others build a panel over a rig's controller,
 * favorites, slot and window id. Favorites stay hidden until the hashes of the project's content
 * are known, which happens asynchronously, so those tests compare by polling. Selection and the
 * clean-up menu are driven through the panel's own widgets.
 */
#include "OrganizerRig.h"

#include "library/AssetDeletion.h"
#include "organizer/OrganizerDialogs.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerPanel.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Only the filename and the kind are set. The kind is given directly, not worked out from a media
// type, so grouping is tested apart from that mapping.
library::OrganizerItem panelItem(const QString &filename, library::OrganizerItem::Kind kind)
{
    library::OrganizerItem item;
    item.filename = filename;
    item.kind = kind;
    return item;
}

// The hash doubles as the original name, which lets the expected lists be written as hashes. The
// id is random and so cannot appear in an expected value; the day alone sets the age.
FavoriteItem panelFavorite(const QString &hash, int day)
{
    FavoriteItem item;
    item.id = QUuid::createUuid();
    item.originalName = hash;
    item.contentHash = hash;
    item.addedAt = QDateTime(QDate(2026, 1, day), QTime(10, 0));
    return item;
}

QStringList names(const QList<FavoriteItem> &items)
{
    QStringList listed;
    for (const FavoriteItem &item : items)
        listed << item.originalName;
    return listed;
}

} // namespace

class TestOrganizerPanel : public QObject
{
    Q_OBJECT

private slots:
    void sectionsByKind();
    void favoritesOutsideTheProject_data();
    void favoritesOutsideTheProject();
    void emptyUntilTheFirstScan();
    void favoriteHeldByTheProjectReturnsAfterItsDeletion();
    void clickBelowTheRowsOrEscapeClearsTheSelection();
    void cleanUpFollowsTheProject();
};

void TestOrganizerPanel::sectionsByKind()
{
    using Kind = library::OrganizerItem::Kind;
    // The kinds are mixed on purpose of the comparison below: the sections come out in their own
    // fixed order, while inside a section the input order stays, so i1 still precedes i2.
    const QList<library::OrganizerItem> items{panelItem("i1", Kind::image), panelItem("o1", Kind::other),
                                              panelItem("v1", Kind::video), panelItem("i2", Kind::image),
                                              panelItem("a1", Kind::audio), panelItem("v2", Kind::video)};
    // Titles and filenames go into one flat list, so a single comparison covers the section order,
    // the headers and the rows under each.
    QStringList shown;
    for (const KindSection &section : kindSections(items)) {
        shown << section.title;
        for (const auto &item : section.items)
            shown << item.filename;
    }
    QCOMPARE(shown, (QStringList{"Videos", "v1", "v2", "Images", "i1", "i2", "Audio", "a1", "Other", "o1"}));
    // Only images and audio: no other headers.
    QCOMPARE(kindSections({panelItem("a", Kind::audio), panelItem("i", Kind::image)}).size(), 2);
    // The audio item is passed first and Images still leads, so the order does not follow the
    // first item seen.
    QCOMPARE(kindSections({panelItem("a", Kind::audio), panelItem("i", Kind::image)}).first().title,
             QStringLiteral("Images"));
    QVERIFY(kindSections({}).isEmpty());
}

void TestOrganizerPanel::favoritesOutsideTheProject_data()
{
    // The optional keeps two states apart: no value means the project has not been scanned yet,
    // while an empty set means it was scanned and holds nothing. The first lists no favorites, the
    // second lists all of them.
    QTest::addColumn<std::optional<QSet<QString>>>("hashes");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("before the first scan") << std::optional<QSet<QString>>() << QStringList();
    QTest::newRow("empty project keeps all, newest first")
        << std::optional(QSet<QString>()) << QStringList{"c", "b1", "b2", "a"};
    // Newest first, the store reads c (day 9), b1 and b2 (day 5), a (day 1). Taking out b1 and c
    // leaves b2 and a, so a shared date does not make b2 count as held.
    QTest::newRow("held content left out") << std::optional(QSet<QString>{"b1", "c"}) << QStringList{"b2", "a"};
}

void TestOrganizerPanel::favoritesOutsideTheProject()
{
    QFETCH(std::optional<QSet<QString>>, hashes);
    QFETCH(QStringList, listed);
    // b1 and b2 were added on the same day: they keep the store's order.
    const QList<FavoriteItem> store{panelFavorite("a", 1), panelFavorite("b1", 5), panelFavorite("b2", 5),
                                    panelFavorite("c", 9)};
    QCOMPARE(names(otherProjectFavorites(store, hashes)), listed);
}

void TestOrganizerPanel::emptyUntilTheFirstScan()
{
    OrganizerRig rig;
    // A recording's cursor sidecars are never listed.
    rig.assets.recording(QStringLiteral("take"));
    rig.favorite(QStringLiteral("Logo.png"), QStringLiteral("image/png"), QByteArray("logo"));
    OrganizerPanel panel({rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    panel.resize(320, 600);
    panel.show();
    // The recording's hash is worked out off the main thread: no favourites before that.
    QCOMPARE(panel.listedKeys(), (QStringList{"Videos", "asset:take.mov"}));
    // The four keys are the Videos header, the take, the Favorites header and the logo. The logo
    // appears because its bytes match nothing in the project.
    QTRY_COMPARE(panel.listedKeys().size(), 4);
    QCOMPARE(panel.listedKeys().at(2), QStringLiteral("Favorites"));
    // The rest of this key is the favorite's random id, so only the prefix can be compared.
    QVERIFY(panel.listedKeys().at(3).startsWith(QLatin1String("favorite:")));

    // A second rig with neither assets nor favorites, as the first one can no longer show the
    // empty state.
    OrganizerRig bare;
    OrganizerPanel empty({bare.assets.controller(), *bare.favorites, bare.slot, bare.windowId});
    empty.show();
    QVERIFY(empty.emptyState()->isVisible());
    QVERIFY(empty.listedKeys().isEmpty());
}

void TestOrganizerPanel::favoriteHeldByTheProjectReturnsAfterItsDeletion()
{
    OrganizerRig rig;
    // The asset and the favorite get the same bytes under differently written names, so it is the
    // content that makes the favorite count as held.
    const QByteArray bytes("the same picture");
    rig.assets.asset(QStringLiteral("held.png"), QStringLiteral("image/png"), bytes);
    const FavoriteItem favorite = rig.favorite(QStringLiteral("Held.png"), QStringLiteral("image/png"), bytes);
    OrganizerPanel panel({rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    panel.show();
    // Without this wait the next comparison would prove nothing, because before the first scan
    // favorites are hidden whether the project holds them or not.
    QTRY_VERIFY(panel.state().projectHashes());
    QCOMPARE(panel.listedKeys(), (QStringList{"Images", "asset:held.png"}));
    QVERIFY(library::deleteAsset(rig.assets.controller(), rig.item(QStringLiteral("held.png"))));
    const QString key = QStringLiteral("favorite:") + favorite.id.toString(QUuid::WithoutBraces);
    // Deleting the asset removes the last holder of that content. The list is polled, since the
    // favorite need not return within the deletion call itself.
    QTRY_COMPARE(panel.listedKeys(), (QStringList{"Favorites", key}));
}

void TestOrganizerPanel::clickBelowTheRowsOrEscapeClearsTheSelection()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    OrganizerPanel panel({rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    panel.resize(320, 600);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    OrganizerLazyList *list = panel.list();
    // Index 0 is the Images header, so the first asset row is at index 1. The cast gives null if
    // another kind of widget stands there, which the next check catches.
    auto *row = qobject_cast<OrganizerItemRow *>(list->widgetAt(1));
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QCOMPARE(panel.state().selection(), std::optional(OrganizerSelection::asset(QStringLiteral("a.png"))));
    // The click lands 10 pixels above the viewport's bottom edge. In a panel 600 high with one
    // header and one row, that point lies below the rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, list->viewport()->height() - 10));
    QVERIFY(!panel.state().selection());

    // The row is selected a second time because the click below the rows has just cleared it;
    // otherwise Escape would have nothing to clear.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QVERIFY(panel.state().selection());
    // The key goes to the panel itself and not to the row, so clearing must work without the row
    // having focus.
    QTest::keyClick(&panel, Qt::Key_Escape);
    QVERIFY(!panel.state().selection());
}

void TestOrganizerPanel::cleanUpFollowsTheProject()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    rig.assets.show(rig.assets.scene(0), QStringLiteral("a.png"));
    OrganizerPanel panel({rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    QMenu *menu = panel.moreButton()->menu();
    // The signal is emitted by hand in place of opening the menu. The enabled state is read only
    // after it, because that is the moment the menu is brought up to date.
    emit menu->aboutToShow();
    QVERIFY(!menu->actions().first()->isEnabled());
    // Scene 0 shows a.png, so until now nothing was unused. No scene shows b.png, which makes it
    // the one file to clean up.
    rig.assets.asset(QStringLiteral("b.png"), QStringLiteral("image/png"));
    emit menu->aboutToShow();
    QVERIFY(menu->actions().first()->isEnabled());
    menu->actions().first()->trigger();
    QVERIFY(panel.dialogs()->cleanUpBox());
    // Only b.png is counted, which also checks the singular form of the question.
    QCOMPARE(panel.dialogs()->cleanUpBox()->text(), QStringLiteral("Delete 1 unused file?"));
}

KINORA_TEST_MAIN(TestOrganizerPanel)
#include "tst_organizer_panel.moc"
