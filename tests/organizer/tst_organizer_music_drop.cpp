// A catalogue track dragged from the floating card's Music bucket, as a user drags it, and
// dropped on the scene strip's music lane: both over the same real controller and document.
#include "OrganizerRig.h"
#include "support/DragEvents.h"

#include "library/MusicSession.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerLazyList.h"
#include "platform/ui/Haptics.h"
#include "strip/MusicLaneView.h"
#include "strip/SceneStripView.h"

#include <QSignalSpy>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::organizer;
using namespace kinora::testing;

namespace {

// The Music bucket's row of `track`, once the card's list shows it.
CatalogMusicRow *musicRow(FloatingOrganizerCard &card, const MediaCatalog::Track &track)
{
    // The search covers the card's whole child tree, so the result depends on which row widgets
    // exist at the moment of the call. Rows that exist but are not visible are skipped. The null
    // result is an ordinary answer that the test polls on until the row appears.
    for (CatalogMusicRow *row : card.findChildren<CatalogMusicRow *>()) {
        if (row->track() == track && row->isVisible())
            return row;
    }
    return nullptr;
}

// The asset entry of the project's music.
std::optional<ProjectDocument::AssetEntry> musicEntry(OrganizerRig &rig)
{
    // The music track names its asset only by filename, so the entry has to be looked up. Nothing
    // comes back both when the project has no music and when no entry carries that filename.
    const std::optional<MusicTrack> music = rig.assets.project().musicTrack();
    if (!music)
        return std::nullopt;
    for (const ProjectDocument::AssetEntry &entry : rig.assets.document->assetEntries()) {
        if (entry.filename == music->assetFilename)
            return entry;
    }
    return std::nullopt;
}

} // namespace

// The drag is made of real mouse events on the card's row, and the drop of drag events sent to the
// lane, so the row, the mime data and the lane are tested together. The drag loop alone is
// replaced by a lambda.
class TestOrganizerMusicDrop : public QObject
{
    Q_OBJECT

private slots:
    void catalogueTrackDroppedOnTheMusicLane_data()
    {
        QTest::addColumn<bool>("withMusic");
        QTest::addColumn<QString>("step");
        // The expected undo action name depends on whether the lane already holds music when the
        // drop lands.
        QTest::newRow("on the empty lane") << false << "Add Music";
        QTest::newRow("over another track") << true << "Replace Music";
    }

    void catalogueTrackDroppedOnTheMusicLane()
    {
        QFETCH(bool, withMusic);
        QFETCH(QString, step);
        OrganizerRig rig;
        rig.assets.scenes(2);
        library::MusicSession::of(rig.assets.controller());
        const QList<MediaCatalog::Track> &tracks = MediaCatalog::shared().music;
        // Track 0 is the one dragged and track 1 is the earlier music of the second data row, so
        // fewer than two tracks would put at() out of range.
        QVERIFY(tracks.size() >= 2);
        const MediaCatalog::Track &track = tracks.at(0);

        // The strip and the card of one window.
        ui::CountingHapticPerformer haptics;
        strip::SceneStripView strip(rig.assets.controller(), [] {});
        // The strip gets the same slot, window id and favorites as the card below. The haptics
        // object is passed by pointer and is declared before the strip, so it is destroyed after
        // it.
        strip.setDragServices(
            {.slot = &rig.slot, .window = rig.windowId, .favorites = rig.favorites.get(), .haptics = &haptics, .execDrag = {}});
        strip.resize(1000, strip.sizeHint().height());
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        FloatingOrganizerCard card(library::OrganizerBucket::music,
                                   {rig.assets.controller(), *rig.favorites, rig.slot, rig.windowId});
        card.resize(480, 560);
        card.show();
        // The row is polled for because it need not be there right after show(). The later calls
        // of musicRow() in this test use the pointer without a null check and rely on this wait.
        QTRY_VERIFY(musicRow(card, track));
        if (withMusic) {
            useCatalogTrackAsMusic(rig.assets.controller(), tracks.at(1));
            // An absent track is compared as a default MusicTrack, so the poll goes on instead of
            // reading an empty optional.
            QTRY_COMPARE(rig.assets.project().musicTrack().value_or(MusicTrack()).originalName,
                         expectedOriginalName(tracks.at(1)));
            // The setup's change is closed off here, before the steps are counted, so that the
            // drop can be expected to add exactly one step of its own.
            rig.assets.endEvent();
        }
        // On the empty lane this is an empty optional, so the later undo has to take the music
        // away completely and not just restore some earlier track.
        const std::optional<MusicTrack> before = rig.assets.project().musicTrack();
        const int steps = rig.assets.undo->undoCount();

        // The drop lands while the drag runs, as under the drag system's own loop.
        strip::MusicLaneView *lane = strip.musicLane();
        // The spy must be connected before the drag starts, since a signal emitted earlier would
        // not be counted.
        QSignalSpy added(lane, &strip::MusicLaneView::musicAddedByDrop);
        const QPointF at(300, lane->height() / 2.0);
        QString draggedText;
        DragAnswer entered;
        DragAnswer dropped;
        // The lambda runs inside the mouse move sent below. It owns the mime data, which is
        // destroyed when it returns, so enter, move and drop are all sent from within it.
        card.environment().runDrag = [&](QWidget *, std::unique_ptr<QMimeData> data) {
            draggedText = data->text();
            entered = sendDrag(lane, QEvent::DragEnter, at, *data);
            sendDrag(lane, QEvent::DragMove, at + QPointF(4, 0), *data);
            dropped = sendDrag(lane, QEvent::Drop, at + QPointF(4, 0), *data);
        };
        CatalogMusicRow *row = musicRow(card, track);
        const QPoint grab(row->width() / 2, row->height() / 2);
        sendMouse(row, QEvent::MouseButtonPress, grab, Qt::LeftButton);
        // The pointer moves by the start distance plus 4 across and 2 down. With a start distance
        // of 10 that is (14, 2), 16 in Manhattan length, so one move is enough to begin the drag.
        // No release follows.
        sendMouse(row, QEvent::MouseMove, grab + QPoint(QApplication::startDragDistance() + 4, 2), Qt::LeftButton);
        // This also shows that the drag began at all: had runDrag not been called, the text would
        // still be empty.
        QCOMPARE(draggedText, track.name);
        QVERIFY(entered.accepted);
        QVERIFY(dropped.accepted);
        // The drop has to end the lane's highlight as well, as no leave event is sent after it.
        QVERIFY(!lane->isDropTargeted());

        // The track becomes the music, from a catalogue asset of its expected name.
        QTRY_COMPARE(added.count(), 1);
        QVERIFY(rig.assets.project().musicTrack());
        QCOMPARE(rig.assets.project().musicTrack()->originalName, expectedOriginalName(track));
        const std::optional<ProjectDocument::AssetEntry> entry = musicEntry(rig);
        QVERIFY(entry);
        QCOMPARE(entry->origin, std::optional<QString>(QStringLiteral("catalog")));
        QVERIFY(isCurrentCatalogTrack(rig.assets.controller(), track));
        // A track that is already the project's music cannot be used again from its row. The row
        // is looked up afresh rather than taken from the pointer held since the drag.
        QVERIFY(!musicRow(card, track)->useButton()->isEnabled());
        QVERIFY(rig.assets.controller().isMusicTrackSelected());

        // One step, undone and redone whole.
        rig.assets.endEvent();
        // Adding the asset and setting the music must share one step, otherwise a single undo
        // would leave half of the drop behind.
        QCOMPARE(rig.assets.undo->undoCount(), steps + 1);
        QCOMPARE(rig.assets.undo->undoActionName(), step);
        QVERIFY(rig.assets.undo->undo());
        QCOMPARE(rig.assets.project().musicTrack(), before);
        QVERIFY(rig.assets.undo->redo());
        QCOMPARE(rig.assets.project().musicTrack().value_or(MusicTrack()).originalName, expectedOriginalName(track));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in this source file and
// not in a header.
KINORA_TEST_MAIN(TestOrganizerMusicDrop)
#include "tst_organizer_music_drop.moc"
