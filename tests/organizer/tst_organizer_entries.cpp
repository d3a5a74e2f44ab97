/*
 * Drives the organizer's tiles, rows and their two buttons with synthetic mouse input and checks
 * what reaches the selection, the favourites store, the project and the drag slot. A test seeds
 * its OrganizerRig with assets or favourites, then builds widgets on rig.env; the button test
 * needs no rig. Where a widget would ask the user or start a real drag, the env callback is
 * replaced by a lambda that records what it was handed. Results that come through the event loop,
 * such as hashes and imports, are awaited with the QTRY macros; the others are compared at once.
 */
#include "OrganizerRig.h"

#include "organizer/OrganizerButtons.h"
#include "organizer/OrganizerEntries.h"

#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using kinora::testing::OrganizerRig;

namespace {

// Presses at `from` and moves past the drag distance with the button held.
void dragEntry(QWidget &entry, QPoint from)
{
    QTest::mousePress(&entry, Qt::LeftButton, Qt::NoModifier, from);
    // Thirty pixels sideways: a press at (40, 40) ends at (70, 40). The step has to stay above the
    // distance at which a widget starts a drag, or runDrag is not called.
    const QPointF to = from + QPointF(30, 0);
    // A move has no button that caused it, hence NoButton; the held button goes in the next
    // argument, where a handler that looks at buttons() finds it.
    QMouseEvent move(QEvent::MouseMove, to, entry.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers synchronously, so a drag started by this move has run to its end before
    // the release below is sent.
    QApplication::sendEvent(&entry, &move);
    QTest::mouseRelease(&entry, Qt::LeftButton, Qt::NoModifier, to.toPoint());
}

} // namespace

class TestOrganizerEntries : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs a slot once per row of the function that has its name plus _data; the _data
    // function is not run as a test itself.
    void clicksAnywhereSelect_data();
    void clicksAnywhereSelect();
    void heartSavesAndRemovesThroughTheStore();
    void favoriteRemovalAsksWhenTheProjectLacksIt_data();
    void favoriteRemovalAsksWhenTheProjectLacksIt();
    void addButtonChecksOnlyOnSuccess();
    void buttonsBounceOnlyOnChangesToTrue();
    void dragCarriesThePayloadUntilItEnds();
    void favoriteDragAndItsLimits();
    void lateAnswersForAnotherItemAreDropped();
    void subtitlesFollowTheProject();
};

void TestOrganizerEntries::clicksAnywhereSelect_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QPoint>("at");
    // The points belong to the sizes set in the test, a tile 200 wide and rows 320 wide. Changing
    // those sizes or the layout can move a point off the padding, caption or gap it is meant to
    // hit.
    QTest::newRow("tile padding") << "tile" << QPoint(2, 2);
    QTest::newRow("tile caption") << "tile" << QPoint(20, 140);
    QTest::newRow("row gap") << "row" << QPoint(3, 24);
    QTest::newRow("favourite row gap") << "favorite" << QPoint(3, 3);
}

void TestOrganizerEntries::clicksAnywhereSelect()
{
    QFETCH(QString, entry);
    QFETCH(QPoint, at);
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.mov"), QStringLiteral("video/mp4"));
    const FavoriteItem favorite = rig.favorite(QStringLiteral("f.png"), QStringLiteral("image/png"), "fav");
    // Starting from another asset makes the click prove something: the widget begins unselected,
    // and a click that did nothing would leave "other" in the state.
    rig.state.setSelection(OrganizerSelection::asset(QStringLiteral("other")));
    std::unique_ptr<OrganizerEntry> widget;
    OrganizerSelection expected = OrganizerSelection::asset(QStringLiteral("a.mov"));
    if (entry == QLatin1String("tile")) {
        widget = std::make_unique<OrganizerMediaTile>(rig.item(QStringLiteral("a.mov")), rig.env);
        widget->resize(200, OrganizerMediaTile::heightForTileWidth(200));
    } else if (entry == QLatin1String("row")) {
        widget = std::make_unique<OrganizerItemRow>(rig.item(QStringLiteral("a.mov")), rig.env);
        widget->resize(320, OrganizerItemRow::kHeight);
    } else {
        widget = std::make_unique<FavoriteItemRow>(favorite, false, rig.env);
        widget->resize(320, FavoriteItemRow::kHeight);
        expected = OrganizerSelection::favorite(favorite.id);
    }
    widget->show();
    QVERIFY(!widget->isSelected());
    QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, at);
    // Compared without waiting: the selection has to change, and the widget has to follow it,
    // while the click is still being handled.
    QCOMPARE(rig.state.selection(), expected);
    QVERIFY(widget->isSelected());
    // Clicking it again keeps it selected.
    QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(rig.state.selection(), expected);
}

void TestOrganizerEntries::heartSavesAndRemovesThroughTheStore()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray("picture bytes"));
    // A row and, beside it, a tile of the same content.
    QWidget host;
    host.resize(540, 160);
    // The host owns the row and the tile. It is declared after the rig, so it is destroyed first
    // and takes both widgets down while the rig still exists.
    auto &row = *new OrganizerItemRow(rig.item(QStringLiteral("a.png")), rig.env, &host);
    row.setGeometry(0, 0, 320, OrganizerItemRow::kHeight);
    auto &tile = *new OrganizerMediaTile(rig.item(QStringLiteral("a.png")), rig.env, &host);
    tile.setGeometry(330, 0, 200, 150);
    host.show();
    // The hash may arrive after the row is built, so it is awaited before the row is asked whether
    // it is starred.
    QTRY_COMPARE(row.contentHash(), std::optional<QString>(OrganizerRig::sha256("picture bytes")));
    QVERIFY(!row.isStarred());
    QCOMPARE(row.favoriteButton()->look().help, QStringLiteral("Save to Favorites for use in any project"));
    // isHidden reads the button's own flag, where isVisible would also depend on the tile and the
    // host being shown.
    QVERIFY(tile.favoriteButton()->isHidden()); // not hovered, not starred

    QTest::mouseClick(row.favoriteButton(), Qt::LeftButton);
    QTRY_COMPARE(rig.favorites->items().size(), qsizetype(1));
    // A copy, because the store's list is empty by the time the path is needed again at the end.
    const FavoriteItem saved = rig.favorites->items().first();
    QVERIFY(QFile::exists(rig.favoritePath(saved)));
    QVERIFY(row.isStarred());
    QVERIFY(row.favoriteButton()->isStarred());
    QCOMPARE(row.favoriteButton()->look().help, QStringLiteral("Remove from Favorites"));
    // The clicked row is checked at once, but the tile gets a wait: just the row's hash was
    // awaited above, so the tile's may still be on its way.
    QTRY_VERIFY(tile.isStarred());
    QVERIFY(!tile.favoriteButton()->isHidden());

    // The project keeps the asset: removing the favourite asks nothing.
    QTest::mouseClick(row.favoriteButton(), Qt::LeftButton);
    QTRY_VERIFY(rig.favorites->items().isEmpty());
    QVERIFY(!QFile::exists(rig.favoritePath(saved)));
    QVERIFY(!row.favoriteButton()->isStarred());
    QVERIFY(tile.favoriteButton()->isHidden());
}

void TestOrganizerEntries::favoriteRemovalAsksWhenTheProjectLacksIt_data()
{
    QTest::addColumn<bool>("inProject");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("removed");
    QTest::newRow("outside the project, Cancel") << false << false << true << false;
    QTest::newRow("outside the project, Remove") << false << true << true << true;
    // The answer is false here and the favourite goes all the same: no question is put, so the
    // answer cannot count.
    QTest::newRow("in the project") << true << false << false << true;
}

void TestOrganizerEntries::favoriteRemovalAsksWhenTheProjectLacksIt()
{
    QFETCH(bool, inProject);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, removed);
    OrganizerRig rig;
    const FavoriteItem favorite = rig.favorite(QStringLiteral("Only copy.png"), QStringLiteral("image/png"), "only");
    QStringList questions;
    rig.env.confirmFavoriteRemoval = [&](QWidget *, const FavoriteItem &item) {
        questions << item.originalName;
        return answer;
    };
    FavoriteItemRow row(favorite, inProject, rig.env);
    row.resize(320, FavoriteItemRow::kHeight);
    row.show();
    QVERIFY(row.favoriteButton()->isStarred());
    QTest::mouseClick(row.favoriteButton(), Qt::LeftButton);
    QCOMPARE(questions, asked ? QStringList{QStringLiteral("Only copy.png")} : QStringList{});
    QCOMPARE(rig.favorites->items().isEmpty(), removed);
    // Entry and file go together: Cancel keeps both, a removal takes both.
    QCOMPARE(QFile::exists(rig.favoritePath(favorite)), !removed);
}

void TestOrganizerEntries::addButtonChecksOnlyOnSuccess()
{
    OrganizerRig rig;
    // The store lists this favourite but has no file for it, so its import has to fail, while the
    // one below can succeed.
    const FavoriteItem missing =
        rig.favorite(QStringLiteral("Gone.png"), QStringLiteral("image/png"), "gone", /*withFile=*/false);
    const FavoriteItem present = rig.favorite(QStringLiteral("Here.png"), QStringLiteral("image/png"), "here");
    FavoriteItemRow gone(missing, false, rig.env);
    FavoriteItemRow here(present, false, rig.env);
    for (FavoriteItemRow *row : {&gone, &here}) {
        row->resize(320, FavoriteItemRow::kHeight);
        row->show();
        QCOMPARE(row->addButton()->look().symbol, QStringLiteral("plus.circle"));
    }

    // The spy is in place before the click, so it also catches a signal sent while the click is
    // handled.
    QSignalSpy goneDone(&gone, &FavoriteItemRow::addFinished);
    QTest::mouseClick(gone.addButton(), Qt::LeftButton);
    QTRY_COMPARE(goneDone.size(), 1);
    QCOMPARE(goneDone.first().first().toBool(), false);
    QVERIFY(!gone.isAdded());
    QCOMPARE(gone.addButton()->look().symbol, QStringLiteral("plus.circle"));
    QCOMPARE(gone.addButton()->bounceCount(), 0);

    QSignalSpy hereDone(&here, &FavoriteItemRow::addFinished);
    QTest::mouseClick(here.addButton(), Qt::LeftButton);
    QTRY_COMPARE(hereDone.size(), 1);
    QVERIFY(here.isAdded());
    QCOMPARE(here.addButton()->look().symbol, QStringLiteral("checkmark.circle.fill"));
    QVERIFY(!here.addButton()->isEnabled());
    QCOMPARE(here.addButton()->bounceCount(), 1);
    // One item after two clicks: the failed import left nothing in the project.
    QCOMPARE(library::organizerItems(rig.assets.controller()).size(), qsizetype(1));
    QCOMPARE(library::organizerItems(rig.assets.controller()).first().originalName, QStringLiteral("Here.png"));

    // The host then reports it in the project: still added; out of it again: the plus is back.
    here.setInProject(true);
    QVERIFY(here.isAdded());
    // Leaving the project also clears the mark set by the row's own successful import. A row that
    // showed "added" whenever either of the two had been true would fail here.
    here.setInProject(false);
    QVERIFY(!here.isAdded());
    QVERIFY(here.addButton()->isEnabled());
}

void TestOrganizerEntries::buttonsBounceOnlyOnChangesToTrue()
{
    OrganizerFavoriteButton heart;
    heart.setStarred(true, favoriteHelp(true)); // starred before it is first shown
    heart.show();
    QCOMPARE(heart.bounceCount(), 0);
    heart.setStarred(false, favoriteHelp(false));
    QCOMPARE(heart.bounceCount(), 0);
    QCOMPARE(heart.look().symbol, QStringLiteral("heart"));
    heart.setStarred(true, favoriteHelp(true));
    heart.setStarred(false, favoriteHelp(false));
    heart.setStarred(true, favoriteHelp(true));
    // Since the button was shown it has gone false, true, false, true. The two changes to true
    // count, the two to false do not, and neither does the star set before showing.
    QCOMPARE(heart.bounceCount(), 2);
    QCOMPARE(heart.look().symbol, QStringLiteral("heart.fill"));
    QCOMPARE(heart.accessibleName(), QStringLiteral("Remove from Favorites"));
    QCOMPARE(heart.toolTip(), QStringLiteral("Remove from Favorites"));

    // Pressed, the label shrinks towards 0.8; the scale settles back once released.
    // The bounce is one pulse: the label grows and comes back to its size.
    QVERIFY(heart.isBouncing());
    // The wait matters for the next step too: a resting scale read during the pulse would be too
    // large to compare with.
    QTRY_VERIFY(!heart.isBouncing());
    // Pressed, the label shrinks to 0.8 of its size at rest (hovered or not); released, it
    // springs back.
    const double rest = heart.currentScale();
    QVERIFY(rest >= 1.0);
    QTest::mousePress(&heart, Qt::LeftButton);
    // The limit leaves room above the 0.8 the label aims for: at a resting scale of 1.0 the wait
    // ends below 0.85, without the animation having to settle.
    QTRY_VERIFY(heart.currentScale() < rest * 0.85);
    QTest::mouseRelease(&heart, Qt::LeftButton);
    QTRY_VERIFY(std::abs(heart.currentScale() - rest) < 0.01);

    OrganizerAddToProjectButton add;
    add.show();
    add.setAdded(true);
    QCOMPARE(add.bounceCount(), 1);
    QVERIFY(!add.isEnabled());
    QCOMPARE(add.toolTip(), QStringLiteral("In this project"));
}

void TestOrganizerEntries::dragCarriesThePayloadUntilItEnds()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("clip.mov"), QStringLiteral("video/mp4"), QByteArray("movie bytes"));
    std::unique_ptr<QMimeData> kept;
    QString droppedName;
    QString droppedText;
    // A drop target in the same window takes the payload while the drag runs.
    rig.env.runDrag = [&](QWidget *, std::unique_ptr<QMimeData> data) {
        // Text and payload are read before data is moved into kept, after which the pointer is
        // empty.
        droppedText = data->text();
        auto taken = rig.slot.take(*data, rig.windowId);
        QVERIFY(taken);
        droppedName = std::get<library::OrganizerItem>(taken.value()).filename;
        kept = std::move(data);
    };
    OrganizerMediaTile tile(rig.item(QStringLiteral("clip.mov")), rig.env);
    tile.resize(200, OrganizerMediaTile::heightForTileWidth(200));
    tile.show();
    dragEntry(tile, QPoint(40, 40));
    QCOMPARE(droppedName, QStringLiteral("clip.mov"));
    QCOMPARE(droppedText, QStringLiteral("Name of clip.mov"));
    QCOMPARE(rig.state.selection(), OrganizerSelection::asset(QStringLiteral("clip.mov")));

    // A drag that was not dropped: once it ended, its data finds nothing.
    rig.env.runDrag = [&](QWidget *, std::unique_ptr<QMimeData> data) {
        QVERIFY(rig.slot.peek(*data, rig.windowId)); // in flight: a target would get it
        kept = std::move(data);
    };
    // The same tile drags again with the new callback, which works only if it looks up runDrag in
    // the rig's env at that moment and has not kept a copy from its construction.
    dragEntry(tile, QPoint(40, 40));
    QVERIFY(kept);
    // The drag is over once dragEntry returns. The mime data itself is still alive in kept, so the
    // refusal comes from the slot, not from lost data.
    const auto later = rig.slot.peek(*kept, rig.windowId);
    QVERIFY(!later);
    QCOMPARE(later.error(), library::DragRefusal::stale);
}

void TestOrganizerEntries::favoriteDragAndItsLimits()
{
    OrganizerRig rig;
    const FavoriteItem sound = rig.favorite(QStringLiteral("Loop.wav"), QStringLiteral("audio/wav"), "loop");
    const FavoriteItem ogg = rig.favorite(QStringLiteral("Loop.ogg"), QStringLiteral("audio/ogg"), "ogg");
    int drags = 0;
    std::optional<library::OrganizerDragPayload> payload;
    rig.env.runDrag = [&](QWidget *, std::unique_ptr<QMimeData> data) {
        // Counted before the slot is asked, so a drag whose payload is refused would still show
        // up.
        ++drags;
        if (auto taken = rig.slot.take(*data, rig.windowId))
            payload = taken.value();
    };
    FavoriteItemRow row(sound, false, rig.env);
    row.resize(320, FavoriteItemRow::kHeight);
    row.show();
    dragEntry(row, QPoint(60, 20));
    QCOMPARE(drags, 1);
    QVERIFY(payload && std::get<FavoriteItem>(*payload).id == sound.id);

    FavoriteItemRow oggRow(ogg, false, rig.env);
    oggRow.resize(320, FavoriteItemRow::kHeight);
    oggRow.show();
    dragEntry(oggRow, QPoint(60, 20));
    QCOMPARE(drags, 1); // no drag for a sound that cannot play
    // Already in the project: it drags all the same (a drop uses the project's copy).
    row.setInProject(true);
    // Without the reset, the payload of the first drag would satisfy the last check.
    payload.reset();
    dragEntry(row, QPoint(60, 20));
    QCOMPARE(drags, 2);
    QVERIFY(payload && std::get<FavoriteItem>(*payload).id == sound.id);
}

void TestOrganizerEntries::lateAnswersForAnotherItemAreDropped()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray(200'000, 'a'));
    rig.assets.asset(QStringLiteral("b.png"), QStringLiteral("image/png"), QByteArray("b"));
    // b's hash is known at once; a's is worked out in the background and arrives later.
    rig.assets.controller().organizerHashCache().insert(QStringLiteral("b.png"), OrganizerRig::sha256("b"));
    OrganizerItemRow row(rig.item(QStringLiteral("a.png")), rig.env);
    // The question about a.png may still be open when the row moves on to b.png. An answer stored
    // without checking the item would overwrite b's hash.
    row.setItem(rig.item(QStringLiteral("b.png")));
    QCOMPARE(row.contentHash(), std::optional<QString>(OrganizerRig::sha256("b")));
    // The cache entry shows that a's hash is ready. processEvents then delivers what is still
    // queued, so the last comparison comes after the late answer had its chance.
    QTRY_VERIFY(rig.assets.controller().organizerHashCache().contains(QStringLiteral("a.png")));
    QCoreApplication::processEvents();
    QCOMPARE(row.contentHash(), std::optional<QString>(OrganizerRig::sha256("b")));
}

void TestOrganizerEntries::subtitlesFollowTheProject()
{
    OrganizerRig rig;
    rig.assets.asset(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArray(2000, 'x'));
    OrganizerItemRow row(rig.item(QStringLiteral("a.png")), rig.env);
    QVERIFY(row.subtitle().endsWith(QStringLiteral(" \u2022 Unused")));
    // The start and the end are compared separately because the date between them changes from run
    // to run.
    QVERIFY(row.subtitle().startsWith(QStringLiteral("2 KB \u2022 Added ")));
    rig.assets.scenes(1);
    rig.assets.show(rig.assets.scene(0), QStringLiteral("a.png"));
    // Nobody calls the row between the two checks; putting the asset in a scene is enough to
    // change its subtitle.
    QVERIFY(row.subtitle().endsWith(QStringLiteral(" \u2022 In this project")));
    OrganizerMediaTile tile(rig.item(QStringLiteral("a.png")), rig.env);
    QVERIFY(tile.isInProject());
}

KINORA_TEST_MAIN(TestOrganizerEntries)
#include "tst_organizer_entries.moc"
