// Organizer items dragged over the timeline panel: the bands each scene offers, the hot band
// following the pointer's height, the refusal notice, the zone of the empty panel, leaving and
// coming back, and what a drop does; drags that are not the organizer's live drag, and items
// the controller cannot place, are refused. Offscreen, with drag events built from the
// organizer drag's own data.
#include "controller/EditFixture.h"

#include "document/FavoritesStore.h"
#include "editing/MediaPlacement.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "support/DragEvents.h"
#include "support/TestPictures.h"
#include "timeline/panel/DropOverlay.h"
#include "timeline/panel/TimelineDrops.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::timeline;
using namespace kinora::testing;

namespace {

// Sends synthetic drag events to a real TimelineView and compares three results: the answer to the
// event, the targeting held by the view's drop handler, and what the overlay shows. init makes a
// new fixture and empties the drag slot; showPanel then builds the view, so it has to run before
// overlay() or targeting() is used. A test puts a payload into the slot with start() and passes
// the returned mime data along with its events. The slot tells a live drag from other data, and a
// drop takes the payload out of it. nearestDestination needs no view, because it calls the band
// rule directly.
OrganizerItem timelineListedItem(const QString &mediaType, const QString &name = QStringLiteral("A1.bin"))
{
    OrganizerItem item;
    item.filename = name;
    item.originalName = QStringLiteral("thing");
    item.mediaType = mediaType;
    item.kind = organizerKindForMediaType(mediaType);
    return item;
}

// A payload of the other type a drag can carry: a catalogue track instead of an OrganizerItem.
// Nothing is stored in the document for it.
MediaCatalog::Track timelineCatalogTrack()
{
    MediaCatalog::Track track;
    track.id = QStringLiteral("calm");
    track.name = QStringLiteral("Calm");
    track.filename = QStringLiteral("calm.m4a");
    track.duration = 30;
    return track;
}

// Writes to the scene directly, not through the controller, so a test can prepare slices or
// existing media without making a drop first.
void appendTimelineElement(const ScenePtr &scene, SceneElement::Kind kind, double start, double end)
{
    // The key takes its number from the current element count, so appended elements get pw-x-0,
    // pw-x-1 and so on, and stay distinct while nothing is removed.
    SceneElement e = makeElement(kind, QStringLiteral("pw-x-%1").arg(scene->elements().size()));
    e.startTime = start;
    e.endTime = end;
    ScreenContent content;
    content.src = QStringLiteral("plinkwave-asset://shown.png");
    e.content = content;
    scene->updateElements([&e](QList<SceneElement> &list) { list.append(e); });
}

using Destination = std::optional<AssetDropDestination>;

} // namespace

// QTest keeps column values by meta type, so both types are declared for it. The macro specialises
// a Qt template, which is why it stands at global scope, after the anonymous namespace has closed.
Q_DECLARE_METATYPE(AssetDropOptions)
Q_DECLARE_METATYPE(Destination)

class TimelineDropsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fixture;
    // Null until showPanel runs, so overlay() and targeting() must not be called before it.
    std::unique_ptr<TimelineView> m_view;
    // Lives as long as the test object, not one test, so a payload left by one test would still be
    // held in the next if init did not clear it.
    OrganizerDragSlot m_slot;
    // Drags are started under the same window id that the view is given, so they count as coming
    // from the panel's own window.
    const QUuid m_window = QUuid::createUuid();
    QTemporaryDir m_favoritesFolder;
    std::unique_ptr<FavoritesStore> m_favorites;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    // Gives the fixture's scene A, even when the selection is cleared. A scene made by a drop
    // comes after it and is read with last().
    ScenePtr scene() { return project().scenes().first(); }
    TimelineDropOverlay *overlay() { return m_view->dropOverlay(); }
    // Returns a reference to the handler's own optional, so a later call sees the state after the
    // latest event. Empty means that no drag is being targeted.
    const std::optional<AssetDragTargeting> &targeting() { return m_view->assetDrops()->targeting(); }

    // Shows the panel over one scene of 6 seconds. With withScene false that scene still exists
    // and only its selection is cleared, which is enough to bring up the empty panel.
    void showPanel(bool withScene = true)
    {
        m_fixture->scenes({QStringLiteral("A")}, {6});
        if (!withScene)
            project().setSelectedSceneID(std::nullopt);
        m_view = std::make_unique<TimelineView>(controller(), [] {});
        m_view->setDropServices(m_slot, m_window, *m_favorites);
        // The size must contain the fixed points that some tests use, (500, 200) and (500, 300).
        m_view->resize(1016, 420);
        m_view->show();
        // Waiting runs the event loop, so the show is processed before a test asks for band frames
        // or visibility.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Stores a real 160 by 90 PNG in the document and returns its organizer item. Tests that
    // expect a drop to succeed use this; timelineListedItem only describes a file that was not
    // stored. A failure ends in qFatal because QVERIFY cannot be used in a function that returns a
    // value.
    OrganizerItem storedPicture()
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("P.png");
        entry.originalName = QStringLiteral("Shot.png");
        entry.mediaType = QStringLiteral("image/png");
        if (!m_fixture->document->addAsset(entry, AssetBytes(pngBytes(160, 90))))
            qFatal("cannot store a picture");
        return *organizerItem(*m_fixture->document, entry.filename);
    }

    // A missing frame gives (-1, -1), which lies outside the panel because widget coordinates
    // start at 0.
    QPointF inside(const std::optional<QRectF> &frame) { return frame ? frame->center() : QPointF(-1, -1); }

private slots:
    void init()
    {
        m_fixture = std::make_unique<EditFixture>();
        // The controller belongs to the fixture, which is new for this test, so media placement
        // has to be installed again.
        editing::installMediaPlacement(controller());
        m_favorites = std::make_unique<FavoritesStore>(m_favoritesFolder.path());
        m_slot.clear();
    }
    void cleanup()
    {
        // The view goes first because it was built on the fixture's controller and handed the
        // favorites store; both must outlive it.
        m_view.reset();
        m_favorites.reset();
        m_fixture.reset();
    }

    void nearestDestination_data()
    {
        QTest::addColumn<AssetDropOptions>("options");
        QTest::addColumn<bool>("hasScene");
        QTest::addColumn<bool>("withFrames");
        QTest::addColumn<double>("y");
        QTest::addColumn<Destination>("expected");
        // The logo group spans 10..40, the media group 100..160.
        const AssetDropOptions both{AssetDropVerb::replace, AssetDropVerb::add};
        // The first verb is for media and the second for the logo; an empty one means that this
        // band is not offered.
        const AssetDropOptions mediaOnly{AssetDropVerb::add, std::nullopt};
        const AssetDropOptions logoOnly{std::nullopt, AssetDropVerb::add};
        const Destination media = AssetDropDestination::media;
        const Destination logo = AssetDropDestination::logo;
        QTest::newRow("nothing offered") << AssetDropOptions{} << true << true << 20.0 << Destination{};
        // Without a scene the answer is media, although only a logo is offered here and y = 20
        // lies inside the logo group.
        QTest::newRow("no scene") << logoOnly << false << true << 20.0 << media;
        QTest::newRow("inside the logo group") << both << true << true << 20.0 << logo;
        QTest::newRow("inside the media group") << both << true << true << 130.0 << media;
        // Distance runs to the nearest edge of a group. At y = 60 the logo group ends 20 away and
        // the media group starts 40 away, so the logo wins; at y = 80 the gaps swap.
        QTest::newRow("nearer the logo group") << both << true << true << 60.0 << logo;
        QTest::newRow("nearer the media group") << both << true << true << 80.0 << media;
        // At y = 70 both gaps are 30, and a tie goes to media.
        QTest::newRow("equal gaps") << both << true << true << 70.0 << media;
        QTest::newRow("above every lane") << both << true << true << -5.0 << logo;
        QTest::newRow("below every lane") << both << true << true << 400.0 << media;
        // With a single band on offer the height no longer matters: that band is the answer even
        // when the pointer is inside the other group.
        QTest::newRow("only media offered, over the logo") << mediaOnly << true << true << 20.0 << media;
        QTest::newRow("only a logo offered, over the media") << logoOnly << true << true << 130.0 << logo;
        // Without frames there is nothing to measure, and the answer falls back to media even
        // though only a logo is offered.
        QTest::newRow("no frames") << logoOnly << true << false << 20.0 << media;
    }
    void nearestDestination()
    {
        QFETCH(AssetDropOptions, options);
        QFETCH(bool, hasScene);
        QFETCH(bool, withFrames);
        QFETCH(double, y);
        QFETCH(Destination, expected);
        // Both frames start empty, and the row without frames leaves them so.
        DropBandFrames frames;
        if (withFrames) {
            frames.logo = QRectF(0, 10, 500, 30);
            frames.media = QRectF(0, 100, 500, 60);
        }
        QCOMPARE(nearestDropDestination(y, options, frames, hasScene), expected);
    }

    // The bands a payload gets over a scene, and the hot one as the pointer moves.
    void bands_data()
    {
        QTest::addColumn<QString>("mediaType");
        QTest::addColumn<int>("mediaPieces"); // media elements in the scene: 2 = sliced
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("notice");
        QTest::newRow("a video, no media") << "video/mp4" << 0 << QStringList{"Add as Media"} << false;
        // One media element turns the media verb into a replacement, while the missing logo still
        // allows an add.
        QTest::newRow("a PNG, one media, no logo") << "image/png" << 1 << QStringList{"Replace Media", "Add as Logo"}
                                                   << false;
        QTest::newRow("a JPEG, no media") << "image/jpeg" << 0 << QStringList{"Add as Media", "Add as Logo"} << false;
        // A GIF is an image too, but unlike PNG and JPEG it gets no logo band.
        QTest::newRow("a GIF, no media") << "image/gif" << 0 << QStringList{"Add as Media"} << false;
        // Sliced media takes the media band away, and a video has no logo band to fall back on, so
        // the notice appears. The PNG in the next row still has its logo band and therefore gets
        // no notice.
        QTest::newRow("a video, sliced media") << "video/mp4" << 2 << QStringList{} << true;
        QTest::newRow("a PNG, sliced media") << "image/png" << 2 << QStringList{"Add as Logo"} << false;
    }
    void bands()
    {
        QFETCH(QString, mediaType);
        QFETCH(int, mediaPieces);
        QFETCH(QStringList, titles);
        QFETCH(bool, notice);
        showPanel();
        // Pieces last 3 seconds and follow one another: two of them cover 0..3 and 3..6, the whole
        // scene.
        for (int i = 0; i < mediaPieces; ++i)
            appendTimelineElement(scene(), SceneElement::Kind::media, i * 3.0, i * 3.0 + 3.0);
        const auto drag = m_slot.start(m_window, timelineListedItem(mediaType));
        const DropBandFrames frames = m_view->dropBandFrames();
        QVERIFY(frames.logo && frames.media);
        // The logo group lies above the media group with a gap between them. The test of the hot
        // band relies on that gap for its midpoint.
        QVERIFY(frames.logo->bottom() < frames.media->top());

        const QPointF at = inside(frames.media);
        // Entering is accepted even when no band is offered. Qt sends moves only to a widget that
        // accepted the enter, so the refusal has to come with the move for the notice to be seen.
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        const DragAnswer moved = sendDrag(m_view.get(), QEvent::DragMove, at, *drag.data);
        QCOMPARE(moved.accepted, !titles.isEmpty());
        if (moved.accepted)
            QCOMPARE(moved.action, Qt::CopyAction);
        QCOMPARE(overlay()->bandTitles(), titles);
        QCOMPARE(overlay()->showsNotice(), notice);
        QVERIFY(!overlay()->showsZone());
        QVERIFY(overlay()->isVisible());
    }

    void hotBandFollowsThePointer()
    {
        showPanel();
        // With one media element and no logo, a PNG offers both bands, so the pointer has a real
        // choice.
        appendTimelineElement(scene(), SceneElement::Kind::media, 0, 6);
        const auto drag = m_slot.start(m_window, timelineListedItem(QStringLiteral("image/png")));
        const DropBandFrames frames = m_view->dropBandFrames();
        const double between = (frames.logo->bottom() + frames.media->top()) / 2;
        const double x = frames.media->center().x();

        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, inside(frames.logo), *drag.data).accepted);
        QCOMPARE(targeting()->hot, Destination(AssetDropDestination::logo));
        QCOMPARE(overlay()->hotAmount(AssetDropDestination::logo), 1.0); // appears hot at once

        QVERIFY(sendDrag(m_view.get(), QEvent::DragMove, inside(frames.media), *drag.data).accepted);
        QCOMPARE(targeting()->hot, Destination(AssetDropDestination::media));
        // The amount moves to 1.0 over time, so the check polls. Once media is fully hot, the logo
        // must already be back at 0.
        QTRY_COMPARE(overlay()->hotAmount(AssetDropDestination::media), 1.0);
        QCOMPARE(overlay()->hotAmount(AssetDropDestination::logo), 0.0);

        // Exactly between the groups: media.
        sendDrag(m_view.get(), QEvent::DragMove, QPointF(x, between), *drag.data);
        QCOMPARE(targeting()->hot, Destination(AssetDropDestination::media));
        // Over the ruler, above every lane: the logo group is the nearer.
        sendDrag(m_view.get(), QEvent::DragMove, QPointF(x, 4), *drag.data);
        QCOMPARE(targeting()->hot, Destination(AssetDropDestination::logo));

        // Moving within the hot band writes nothing.
        QSignalSpy changes(m_view->assetDrops(), &TimelineAssetDrops::targetingChanged);
        // The move over the ruler left the logo hot, so these steps of 3 px, which stay between
        // its top and bottom, change no target and must emit no signal.
        for (double y = frames.logo->top() + 1; y < frames.logo->bottom(); y += 3)
            sendDrag(m_view.get(), QEvent::DragMove, QPointF(x, y), *drag.data);
        QCOMPARE(changes.count(), 0);
    }

    void pictureDropBecomesMediaOrLogo_data()
    {
        QTest::addColumn<bool>("onLogo");
        QTest::newRow("media band") << false;
        QTest::newRow("logo band") << true;
    }
    void pictureDropBecomesMediaOrLogo()
    {
        QFETCH(bool, onLogo);
        showPanel();
        // The picture has to exist in the document, because this drop goes through and becomes an
        // element.
        const auto drag = m_slot.start(m_window, storedPicture());
        const DropBandFrames frames = m_view->dropBandFrames();
        const QPointF at = inside(onLogo ? frames.logo : frames.media);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragMove, at, *drag.data).accepted);
        const DragAnswer dropped = sendDrag(m_view.get(), QEvent::Drop, at, *drag.data);
        QVERIFY(dropped.accepted);
        QCOMPARE(dropped.action, Qt::CopyAction);
        // Targeting is cleared by the time the drop event returns, whereas the new element may
        // arrive later, so its check polls.
        QVERIFY(!targeting());
        QTRY_COMPARE(scene()->elements().size(), qsizetype(1));
        QCOMPARE(scene()->elements().first().kind, onLogo ? SceneElement::Kind::logo : SceneElement::Kind::media);
        // A single undo must empty the scene again, so the whole drop has to be one undo step.
        QVERIFY(m_fixture->undo.undo());
        QVERIFY(scene()->elements().isEmpty());
        // The payload was taken: the same drag is no organizer drag any more.
        QVERIFY(!sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
    }

    // A scene whose media is sliced offers a video nothing: the notice, a forbidden move, and a
    // drop that answers false but still takes the payload.
    void refusedDropStillTakesThePayload()
    {
        showPanel();
        appendTimelineElement(scene(), SceneElement::Kind::media, 0, 3);
        appendTimelineElement(scene(), SceneElement::Kind::media, 3, 6);
        // QList shares its data only until one side changes, so this copy keeps the elements as
        // they were before the drop.
        const QList<SceneElement> before = scene()->elements();
        const auto drag = m_slot.start(m_window, timelineListedItem(QStringLiteral("video/mp4")));
        const QPointF at = inside(m_view->dropBandFrames().media);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        QVERIFY(!sendDrag(m_view.get(), QEvent::DragMove, at, *drag.data).accepted);
        QVERIFY(overlay()->showsNotice());
        // Calls the handler directly to read its own return value instead of the event's accepted
        // flag.
        QVERIFY(!m_view->assetDrops()->drop(*drag.data));
        // The slot no longer answers for this data, which shows that the refused drop used up the
        // payload.
        QVERIFY(!m_slot.peekAcrossWindows(*drag.data, m_window));
        QVERIFY(!targeting());
        ControllerRig::settle();
        QCOMPARE(scene()->elements(), before);
    }

    void emptyPanelMakesAScene()
    {
        showPanel(false);
        // A PNG could also be a logo, but over the empty panel it is expected to become media in
        // the new scene.
        const auto drag = m_slot.start(m_window, storedPicture());
        const QPointF at(500, 200);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragMove, at, *drag.data).accepted);
        QVERIFY(overlay()->showsZone());
        QVERIFY(overlay()->bandTitles().isEmpty());
        QVERIFY(!m_view->addSceneButton()->isVisible()); // the zone's hint stands in its place
        QVERIFY(sendDrag(m_view.get(), QEvent::Drop, at, *drag.data).accepted);
        // Scene A is still in the project, only unselected, so the new scene makes two.
        QTRY_COMPARE(project().scenes().size(), qsizetype(2));
        QCOMPARE(project().scenes().last()->elements().size(), qsizetype(1));
        QCOMPARE(project().scenes().last()->elements().first().kind, SceneElement::Kind::media);
    }

    void leavingAndComingBack()
    {
        showPanel();
        const auto drag = m_slot.start(m_window, timelineListedItem(QStringLiteral("video/mp4")));
        const QPointF at = inside(m_view->dropBandFrames().media);
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        // Waits for the bands to be fully opaque, so the fade after leaving starts from 1.0.
        QTRY_COMPARE(overlay()->opacity(), 1.0);
        sendDragLeave(m_view.get());
        QVERIFY(!targeting());
        // The bands fade out, then the overlay goes.
        QTRY_VERIFY(!overlay()->isVisible());
        QCOMPARE(overlay()->opacity(), 0.0);
        QVERIFY(!overlay()->shown());
        // Leaving keeps the payload: coming back shows the bands again.
        QVERIFY(m_slot.peekAcrossWindows(*drag.data, m_window));
        // The enter alone brings the bands back; no move is needed.
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        QVERIFY(overlay()->isVisible());
        QCOMPARE(overlay()->bandTitles(), QStringList{"Add as Media"});
        QTRY_COMPARE(overlay()->opacity(), 1.0);
    }

    // Only the organizer's live drag counts: plain text from elsewhere, and the data of an
    // organizer drag that has ended, are not taken for a payload still in the slot.
    void onlyTheLiveOrganizerDragCounts_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("plain text while a payload is held") << "text";
        QTest::newRow("an ended drag") << "ended";
        QTest::newRow("a drag replaced by a later one") << "replaced";
    }
    void onlyTheLiveOrganizerDragCounts()
    {
        QFETCH(QString, which);
        showPanel();
        auto drag = m_slot.start(m_window, timelineListedItem(QStringLiteral("video/mp4")));
        // The text equals the listed item's original name, so a matching name must not be enough
        // to pass as the payload.
        QMimeData text;
        text.setText(QStringLiteral("thing"));
        const QMimeData *data = drag.data.get();
        // Declared outside the branches so that the second drag's mime data lives until the last
        // check, which looks it up in the slot.
        std::optional<OrganizerDragSlot::Started> later;
        if (which == QLatin1String("text"))
            data = &text;
        else if (which == QLatin1String("ended"))
            m_slot.finish(drag.nonce);
        else
            later = m_slot.start(m_window, timelineListedItem(QStringLiteral("image/png")));
        const QPointF at = inside(m_view->dropBandFrames().media);
        // Here even the enter is refused. An organizer item that merely cannot be placed is let in
        // and refused on the move.
        QVERIFY(!sendDrag(m_view.get(), QEvent::DragEnter, at, *data).accepted);
        QVERIFY(!targeting());
        QVERIFY(!overlay()->isVisible());
        QVERIFY(!m_view->assetDrops()->drop(*data));
        ControllerRig::settle();
        QVERIFY(scene()->elements().isEmpty());
        if (later) // the live drag is left alone
            QVERIFY(m_slot.peekAcrossWindows(*later->data, m_window));
    }

    // Items the controller cannot place get no band, no notice and no zone, a forbidden move,
    // and a drop that answers false and changes nothing.
    void unplaceableItemsAreRefused_data()
    {
        // 0 is the catalogue track, 1 an audio file and 2 a PDF.
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("withScene");
        QTest::newRow("catalogue track over a scene") << 0 << true;
        QTest::newRow("catalogue track over the empty panel") << 0 << false;
        QTest::newRow("audio asset over a scene") << 1 << true;
        QTest::newRow("other file over the empty panel") << 2 << false;
    }
    void unplaceableItemsAreRefused()
    {
        QFETCH(int, item);
        QFETCH(bool, withScene);
        showPanel(withScene);
        OrganizerDragPayload payload = timelineCatalogTrack();
        if (item == 1)
            payload = timelineListedItem(QStringLiteral("audio/mpeg"));
        else if (item == 2)
            payload = timelineListedItem(QStringLiteral("application/pdf"));
        const auto drag = m_slot.start(m_window, payload);
        // The whole fixture state is compared afterwards, so a stray scene or selection change
        // would show as well as a new element.
        const QJsonObject before = m_fixture->state();
        const QPointF at(500, 300);
        // The enter is accepted because this is the organizer's live drag; whether the item can be
        // placed only decides the answer to the move and the drop.
        QVERIFY(sendDrag(m_view.get(), QEvent::DragEnter, at, *drag.data).accepted);
        QVERIFY(!sendDrag(m_view.get(), QEvent::DragMove, at, *drag.data).accepted);
        QVERIFY(!targeting());
        QVERIFY(!overlay()->isVisible());
        QVERIFY(!sendDrag(m_view.get(), QEvent::Drop, at, *drag.data).accepted);
        // A second drop, straight to the handler, must also answer false.
        QVERIFY(!m_view->assetDrops()->drop(*drag.data));
        ControllerRig::settle();
        QCOMPARE(m_fixture->state(), before);
        // Nothing may be left on the undo stack either, not even a step without effect.
        QCOMPARE(m_fixture->undo.undoCount(), 0);
    }
};

KINORA_TEST_MAIN(TimelineDropsTest)
#include "tst_timeline_drops.moc"
