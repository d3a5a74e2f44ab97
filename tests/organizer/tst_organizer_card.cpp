/*
 * Checks the floating card that lists a project's media bucket by bucket, and the two widgets
 * around it. Cards are built from references into an OrganizerRig, so the rig is declared first
 * and outlives them. Changes to the project or the favourites may reach an open card only through
 * the event loop, which is why their results are waited for. The sidebar and the host report what
 * the user asks for through signals and are told the presented bucket by a call. The last test
 * compares pixels to see that the panel is opaque.
 */
#include "OrganizerRig.h"

#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerHost.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerButtons.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::library::OrganizerBucket;
using kinora::testing::OrganizerRig;


namespace {

// Stands in for the window: fitInto() gets 800 as the height of the content area, and show() is
// needed because the tests ask isVisible() of the card's children. The caller owns the card and
// must drop it before the rig.
std::unique_ptr<FloatingOrganizerCard> makeCard(OrganizerRig &rig, OrganizerBucket bucket)
{
    auto card = std::make_unique<FloatingOrganizerCard>(
        bucket, FloatingOrganizerCard::Services{rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    card->fitInto(800);
    card->show();
    return card;
}

template <typename Entry>
QList<Entry *> liveEntries(OrganizerLazyList &list)
{
    // Walks all entries in list order but keeps those that have a widget just now and are of the
    // asked type: widgetAt() gives null for an entry out of view, and qobject_cast drops other
    // kinds, such as section headers.
    QList<Entry *> found;
    for (int i = 0; i < list.entryCount(); ++i) {
        if (auto *entry = qobject_cast<Entry *>(list.widgetAt(i)))
            found << entry;
    }
    return found;
}

} // namespace

class TestOrganizerCard : public QObject
{
    Q_OBJECT

private slots:
    void headerAndBottomBarPerBucket_data();
    void headerAndBottomBarPerBucket();
    void listsFollowTheProject();
    void onlyEntriesInViewHaveWidgets();
    void cardFitsItsContentAndSettles_data();
    void cardFitsItsContentAndSettles();
    void bucketSwitchKeepsStateAndRebuildsRows();
    void favoritesInTheProjectOnceScanned();
    void sidebarAndPresentedBucketBothWays();
    void hostShowsAndRemovesTheCard();
    void cardHidesWhatItFloatsOver();
};

void TestOrganizerCard::headerAndBottomBarPerBucket_data()
{
    QTest::addColumn<OrganizerBucket>("bucket");
    QTest::addColumn<bool>("menu");
    // The bottom button's text; an empty one means that the bucket has no bottom button, and the
    // test then neither compares nor clicks it.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("width");
    QTest::newRow("videos") << OrganizerBucket::videos << true << "Import Media\u2026" << 400;
    QTest::newRow("recordings") << OrganizerBucket::screenRecordings << true << "New Screen Recording" << 400;
    QTest::newRow("images") << OrganizerBucket::images << true << "Import Media\u2026" << 340;
    QTest::newRow("audio") << OrganizerBucket::audio << true << "Import Media\u2026" << 320;
    QTest::newRow("favorites") << OrganizerBucket::favorites << false << "" << 340;
    QTest::newRow("music") << OrganizerBucket::music << false << "" << 320;
    QTest::newRow("backgrounds") << OrganizerBucket::backgrounds << false << "" << 356;
}

void TestOrganizerCard::headerAndBottomBarPerBucket()
{
    QFETCH(OrganizerBucket, bucket);
    QFETCH(bool, menu);
    QFETCH(QString, button);
    QFETCH(int, width);
    OrganizerRig rig;
    auto card = makeCard(rig, bucket);
    QCOMPARE(card->titleLabel()->text(), library::organizerBucketTitle(bucket));
    QCOMPARE(card->moreButton()->isVisible(), menu);
    QCOMPARE(card->bottomButton()->isVisible(), !button.isEmpty());
    if (!button.isEmpty())
        QCOMPARE(card->bottomButton()->text(), button);
    QCOMPARE(card->panelWidth(), width);
    QCOMPARE(card->closeButton()->accessibleName(), QStringLiteral("Close ") + library::organizerBucketTitle(bucket));

    QSignalSpy record(card.get(), &FloatingOrganizerCard::newScreenRecordingRequested);
    QSignalSpy import(card.get(), &FloatingOrganizerCard::importMediaRequested);
    QSignalSpy close(card.get(), &FloatingOrganizerCard::closeRequested);
    if (!button.isEmpty())
        QTest::mouseClick(card->bottomButton(), Qt::LeftButton);
    // One click has to raise the right signal and not the other: Screen Recordings gives record 1
    // and import 0, Images gives 0 and 1, and Music, with no button to click, 0 and 0.
    QCOMPARE(record.size(), bucket == OrganizerBucket::screenRecordings ? 1 : 0);
    QCOMPARE(import.size(), button == QStringLiteral("Import Media\u2026") ? 1 : 0);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    QCOMPARE(close.size(), 1);
}

void TestOrganizerCard::listsFollowTheProject()
{
    OrganizerRig rig;
    auto card = makeCard(rig, OrganizerBucket::images);
    QVERIFY(card->emptyState()->isVisible());
    QCOMPARE(card->emptyState()->findChildren<QLabel *>().at(1)->text(), QStringLiteral("No Images Yet"));
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("picture"));
    // Not for the Images list, which stays at one entry, but the scan below covers it too: two
    // different contents make two hashes.
    rig.assets.asset(QStringLiteral("b.mov"), QStringLiteral("video/mp4"), QByteArray("movie"));
    QTRY_VERIFY(card->list()->isVisible());
    QCOMPARE(card->list()->entryCount(), 1);
    auto rows = liveEntries<OrganizerItemRow>(*card->list());
    QCOMPARE(rows.size(), qsizetype(1));
    QCOMPARE(rows.first()->item().filename, QStringLiteral("a.png"));
    // The scan of the project's files found both.
    QTRY_COMPARE(card->state().projectHashes().value_or(QSet<QString>()).size(), qsizetype(2));
}

void TestOrganizerCard::onlyEntriesInViewHaveWidgets()
{
    OrganizerRig rig;
    for (int i = 0; i < 300; ++i)
        rig.assets.asset(QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("image/png"),
                         QByteArray::number(i));
    auto card = makeCard(rig, OrganizerBucket::images);
    OrganizerLazyList &list = *card->list();
    QCOMPARE(list.entryCount(), 300);
    // The whole rows that fit, plus one cut off at the top and one at the bottom. A viewport of
    // 400 with rows of 50 would allow 400 / 50 + 2 = 10 widgets for the 300 entries.
    const int inView = list.viewport()->height() / OrganizerItemRow::kHeight + 2;
    QVERIFY2(list.liveWidgetCount() <= inView, qPrintable(QString::number(list.liveWidgetCount())));
    QVERIFY(list.liveWidgetCount() > 0);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    // Read straight after the scroll, with no events run: the list makes and drops its widgets
    // within setValue().
    QVERIFY(list.widgetAt(299));
    QVERIFY(!list.widgetAt(0));
    QVERIFY(list.liveWidgetCount() <= inView);
    // Newest first: the last entry is the first asset added.
    QCOMPARE(qobject_cast<OrganizerItemRow *>(list.widgetAt(299))->item().filename, QStringLiteral("p000.png"));

    // The tile grid: two columns.
    card->setBucket(OrganizerBucket::videos);
    // All 300 assets are images, so the Videos bucket has nothing to list.
    QVERIFY(card->emptyState()->isVisible());
}

void TestOrganizerCard::cardFitsItsContentAndSettles_data()
{
    QTest::addColumn<OrganizerBucket>("bucket");
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("one tile") << OrganizerBucket::videos << 1 << false;
    QTest::newRow("three tiles") << OrganizerBucket::videos << 3 << false;
    QTest::newRow("many tiles") << OrganizerBucket::videos << 9 << true;
    QTest::newRow("three rows") << OrganizerBucket::images << 3 << false;
    QTest::newRow("favourites") << OrganizerBucket::favorites << 3 << false;
}

void TestOrganizerCard::cardFitsItsContentAndSettles()
{
    QFETCH(OrganizerBucket, bucket);
    QFETCH(int, items);
    QFETCH(bool, scrolls);
    OrganizerRig rig;
    for (int i = 0; i < items; ++i) {
        const QByteArray bytes = QByteArray::number(i);
        if (bucket == OrganizerBucket::favorites)
            rig.favorite(QStringLiteral("f%1.png").arg(i), QStringLiteral("image/png"), bytes);
        else
            rig.assets.asset(QStringLiteral("m%1").arg(i) + (bucket == OrganizerBucket::videos ? ".mov" : ".png"),
                             bucket == OrganizerBucket::videos ? "video/mp4" : "image/png", bytes);
    }
    // Over a content area, as in the window: the card sizes itself.
    QWidget content;
    content.resize(900, 700);
    // A child of content, which deletes it. As rig is declared before content, the card is gone
    // before the services it refers to.
    auto *card = new FloatingOrganizerCard(
        bucket, FloatingOrganizerCard::Services{rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId},
        &content);
    card->fitInto(content.height());
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QScrollBar *bar = card->list()->verticalScrollBar();
    QTRY_COMPARE(bar->maximum() > 0, scrolls);
    // The widget is larger than the panel it draws: the shadow takes kShadowMargin above and
    // below, hence twice the margin on top of the panel's limit.
    QVERIFY(card->height() <= FloatingOrganizerCard::kMaxPanelHeight + 2 * FloatingOrganizerCard::kShadowMargin);
    // Laid out once, it stays so: the scroll bar's coming and going does not lay it out again.
    QSignalSpy relaid(card->list(), &OrganizerLazyList::contentHeightChanged);
    // One layout can post the request for the next, so a single round of events might miss a loop.
    // The spy was attached after the card had settled, so a signal from here on is a new layout.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(relaid.size(), 0);
    QCOMPARE(bar->maximum() > 0, scrolls);
}

void TestOrganizerCard::bucketSwitchKeepsStateAndRebuildsRows()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"));
    rig.assets.asset(QStringLiteral("v.mov"), QStringLiteral("video/mp4"));
    rig.assets.asset(QStringLiteral("s.m4a"), QStringLiteral("audio/mp4"));
    auto card = makeCard(rig, OrganizerBucket::videos);
    auto tiles = liveEntries<OrganizerMediaTile>(*card->list());
    QCOMPARE(tiles.size(), qsizetype(1));
    QTest::mouseClick(tiles.first(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    const auto selected = card->state().selection();
    QCOMPARE(selected, OrganizerSelection::asset(QStringLiteral("v.mov")));

    card->setBucket(OrganizerBucket::images);
    // value(0) gives null instead of failing on an empty list, and the QPointer turns null by
    // itself once the row is deleted.
    QPointer<OrganizerItemRow> imageRow = liveEntries<OrganizerItemRow>(*card->list()).value(0);
    QVERIFY(imageRow);
    card->setBucket(OrganizerBucket::audio);
    // Checked without running events, so the old rows must be deleted within setBucket(); a
    // deleteLater() would still be pending here.
    QVERIFY(!imageRow); // a fresh list: no row carries over
    QCOMPARE(liveEntries<OrganizerItemRow>(*card->list()).first()->item().filename, QStringLiteral("s.m4a"));
    // The selected video is in neither of the two later buckets, yet stays selected: the selection
    // belongs to the card's state, not to its rows.
    QCOMPARE(card->state().selection(), selected);
    // Waited for, unlike the width of a newly made card, which is right from the start.
    QTRY_COMPARE(card->panelWidth(), 320); // the width springs to the bucket's
}

void TestOrganizerCard::favoritesInTheProjectOnceScanned()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("shared"));
    // The same bytes as a.png under another name: a favourite counts as in the project by its
    // content's hash, not by its file name.
    const FavoriteItem inside = rig.favorite(QStringLiteral("Shared.png"), QStringLiteral("image/png"), "shared");
    const FavoriteItem outside = rig.favorite(QStringLiteral("Other.wav"), QStringLiteral("audio/wav"), "other");
    rig.favorite(QStringLiteral("Notes.pdf"), QStringLiteral("application/pdf"), "pdf");
    auto card = makeCard(rig, OrganizerBucket::favorites);
    // Two sections (Images, Audio), each with its row; the PDF is nowhere.
    QCOMPARE(card->list()->entryCount(), 4);
    QTRY_VERIFY(card->state().projectHashes().has_value());
    const auto rows = liveEntries<FavoriteItemRow>(*card->list());
    QCOMPARE(rows.size(), qsizetype(2));
    // True for the favourite with the bytes "shared" and false for the other one.
    for (FavoriteItemRow *row : rows)
        QCOMPARE(row->isAdded(), row->item().id == inside.id);
    // Removing the favourite empties the bucket.
    rig.favorites->remove(inside);
    // The PDF favourite is still in the store, but as the bucket does not list it, the empty state
    // has to appear.
    rig.favorites->remove(outside);
    QTRY_VERIFY(card->emptyState()->isVisible());
    QCOMPARE(card->emptyState()->findChildren<QLabel *>().at(1)->text(), QStringLiteral("No Favorites Yet"));
}

void TestOrganizerCard::sidebarAndPresentedBucketBothWays()
{
    FloatingOrganizerSidebar sidebar;
    sidebar.show();
    QStringList rows;
    for (int i = 0; i < sidebar.list()->count(); ++i)
        rows << sidebar.list()->item(i)->text();
    QCOMPARE(rows, (QStringList{"Library", "Videos", "Screen Recordings", "Images", "Audio", "Favorites",
                                "Plinkwave Recipes", "Music"}));
    QVERIFY(!sidebar.selection());
    QSignalSpy requested(&sidebar, &FloatingOrganizerSidebar::presentedBucketRequested);

    // A click on a row presents its bucket.
    const QRect imagesRow = sidebar.list()->visualItemRect(sidebar.rowOf(OrganizerBucket::images));
    // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list widget.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::NoModifier, imagesRow.center());
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.last().first().value<std::optional<OrganizerBucket>>(), OrganizerBucket::images);
    // The same row again changes nothing.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::NoModifier, imagesRow.center());
    QCOMPARE(requested.size(), 1);
    // A section header is no row.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      sidebar.list()->visualItemRect(sidebar.list()->item(0)).center());
    QCOMPARE(sidebar.selection(), OrganizerBucket::images);

    // The strip presents Music: its row is selected, Images no more, and nothing is asked back.
    sidebar.setPresentedBucket(OrganizerBucket::music);
    QCOMPARE(sidebar.selection(), OrganizerBucket::music);
    QVERIFY(!sidebar.rowOf(OrganizerBucket::images)->isSelected());
    // Still the one request from the click on Images. A bucket set from outside must not be
    // announced again, or the sidebar and whoever presents the bucket could keep answering each
    // other.
    QCOMPARE(requested.size(), 1);
    // The card closed: no row stays selected.
    sidebar.setPresentedBucket(std::nullopt);
    QVERIFY(!sidebar.selection());
    QCOMPARE(requested.size(), 1);
    // choose() acts like a click and does send a request, which makes two.
    sidebar.choose(OrganizerBucket::music);
    QCOMPARE(requested.size(), 2);
    QCOMPARE(requested.last().first().value<std::optional<OrganizerBucket>>(), OrganizerBucket::music);
}

void TestOrganizerCard::hostShowsAndRemovesTheCard()
{
    OrganizerRig rig;
    QWidget content;
    content.resize(900, 700);
    content.show();
    FloatingOrganizerHost host(content, {rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    host.present(OrganizerBucket::audio, 0.3);
    // A QPointer, as the host deletes the card in its own time and the test watches for that.
    QPointer<FloatingOrganizerCard> card = host.card();
    QVERIFY(card);
    QVERIFY(host.isAnimating());
    QTRY_VERIFY(!host.isAnimating());
    QVERIFY(card->isVisible());
    // Its panel 12 px from the content's corner.
    QCOMPARE(card->pos() + QPoint(FloatingOrganizerCard::kShadowMargin, FloatingOrganizerCard::kShadowMargin),
             QPoint(12, 12));
    host.present(OrganizerBucket::images, 0.3);
    QCOMPARE(host.card(), card.data()); // the same card on another bucket
    QCOMPARE(card->bucket(), OrganizerBucket::images);
    QVERIFY(card->height() <= 700);

    QSignalSpy close(&host, &FloatingOrganizerHost::closeRequested);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    // The click only passes on a request through the host; the card goes when present() is called
    // with no bucket.
    QCOMPARE(close.size(), 1);
    host.present(std::nullopt, 0.25);
    // The host lets go of the card at once, while the widget itself may live on for a while; its
    // deletion is therefore waited for separately.
    QVERIFY(!host.card());
    QTRY_VERIFY(!card);
    QTRY_VERIFY(!host.isAnimating());
}

// The card floats over the preview: inside its panel nothing of what lies beneath shows, whatever
// colour that is.
void TestOrganizerCard::cardHidesWhatItFloatsOver()
{
    OrganizerRig rig;
    QWidget content;
    content.resize(900, 700);
    // Made before the card, so it lies below it among the children of content, and it covers the
    // whole area.
    auto *beneath = new QWidget(&content);
    beneath->setAutoFillBackground(true);
    beneath->setGeometry(content.rect());
    content.show();
    FloatingOrganizerHost host(content, {rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
    host.present(OrganizerBucket::images, 0.3);
    QPointer<FloatingOrganizerCard> card = host.card();
    QVERIFY(card);
    QTRY_VERIFY(!host.isAnimating());
    QVERIFY(card->isVisible());
    // The panel without its rounded corners, where the shadow and the edge's smoothing blend.
    const int inset = FloatingOrganizerCard::kShadowMargin + FloatingOrganizerCard::kCornerRadius;
    const QRect inside = card->geometry().adjusted(inset, inset, -inset, -inset);
    // An empty or tiny rectangle would let the pixel comparison pass without showing anything.
    QVERIFY(inside.width() > 100 && inside.height() > 30);
    // Recolours the widget beneath and renders content with its children into an image. The
    // palette works because beneath fills its own background; Format_RGB32 leaves colours without
    // alpha to compare.
    const auto under = [&](const QColor &colour) {
        QPalette palette = beneath->palette();
        palette.setColor(QPalette::Window, colour);
        beneath->setPalette(palette);
        return content.grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage overRed = under(Qt::red);
    const QImage overBlue = under(Qt::blue);
    // The grab is in device pixels: an area 300 wide gives 600 at a ratio of 2. The loops below
    // therefore run over the image's size, not over inside.
    QCOMPARE(overRed.size(), inside.size() * content.devicePixelRatio());
    int differing = 0;
    for (int y = 0; y < overRed.height(); ++y) {
        for (int x = 0; x < overRed.width(); ++x)
            differing += overRed.pixel(x, y) != overBlue.pixel(x, y) ? 1 : 0;
    }
    // No tolerance: a panel letting just 2 % through would differ by about 5 of 255 in red and in
    // blue, and each such pixel would be counted.
    QCOMPARE(differing, 0);
}

KINORA_TEST_MAIN(TestOrganizerCard)
#include "tst_organizer_card.moc"
