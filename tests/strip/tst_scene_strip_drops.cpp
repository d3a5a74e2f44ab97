// Scene tiles dragged into a new order, organizer items dropped on tiles and on the add-scene
// button, and the resize handle driven by the mouse: offscreen, on a fake page, with drag
// events built from the drag's own data and sent to the strip as a user's drag sends them.
#include "controller/EditFixture.h"

#include "document/FavoritesStore.h"
#include "editing/MediaPlacement.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "platform/ui/Haptics.h"
#include "strip/SceneDrops.h"
#include "strip/SceneLaneArea.h"
#include "strip/SceneStripView.h"
#include "strip/StripButtons.h"
#include "support/TestPictures.h"
#include "support/DragEvents.h"
#include "library/LibraryMetaTypes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::library;
using namespace kinora::strip;
using namespace kinora::testing;

namespace {

using Answer = DragAnswer;

using Verb = std::optional<AssetDropVerb>;

} // namespace

// Drives a live strip with synthetic mouse and drag events and checks what it accepts, shows and
// commits. A mouse move on a tile makes the strip call the injected execDrag, which runs the
// test's m_whileDragging; that closure sends the enter, move and drop events back to the lane
// while the drag is still in progress. Organizer drags skip the mouse: the test starts them in the
// slot it shares with the strip and sends their data to the lane or the add-scene button. Resizes
// are plain press, move and release, with a preview until the release. Results are read from the
// project's scene order, the scenes' durations and elements, the undo history and the haptic
// counter.
class SceneStripDropsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fixture;
    std::unique_ptr<SceneStripView> m_strip;
    // Shared with the strip through its drag services. A test starts an organizer drag here, and
    // the strip judges the resulting mime data by what the slot holds, so data from an earlier
    // start stops being wanted once its payload is taken.
    OrganizerDragSlot m_slot;
    // The window id given to the strip. A tile's drag data carries a window id as well as a scene
    // id, and data with a different one is refused.
    const QUuid m_window = QUuid::createUuid();
    QTemporaryDir m_favoritesFolder;
    std::unique_ptr<FavoritesStore> m_favorites;
    // The strip keeps working with this object's address, so init() resets it by assignment
    // instead of making a new one.
    ui::CountingHapticPerformer m_haptics;
    // What the user does while a tile's drag runs; answers the drop's action.
    std::function<Qt::DropAction(QDrag &)> m_whileDragging;
    int m_dragsRun = 0;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    SceneLaneArea *lane() { return m_strip->laneArea(); }
    // Reads the order as it is now, so after a reorder the same index can mean another scene. The
    // index must be in range, since at() does no recovery.
    ScenePtr scene(int i) { return project().scenes().at(i); }
    // In the lane's own coordinates, which is also where the mouse and drag events are sent. The
    // layout is read anew on every call, so a centre taken before a resize or reorder may no
    // longer fit its tile.
    QPointF tileCentre(int index) { return lane()->tileRect(index).center(); }

    QStringList order()
    {
        QStringList labels;
        for (const ScenePtr &s : project().scenes())
            labels << s->label();
        return labels;
    }

    // Must run before anything that uses lane() or m_strip, because init() leaves the strip unset.
    // A failed check in here returns from this helper alone; the calling test goes on.
    void showStrip(const QStringList &labels, const QList<double> &durations)
    {
        m_fixture->scenes(labels, durations);
        m_strip = std::make_unique<SceneStripView>(controller(), [] {});
        // execDrag stands in for the platform's drag loop, which would wait for a real pointer. It
        // runs m_whileDragging and hands its answer to the strip as the drag's result. With no
        // closure set it answers Qt::IgnoreAction, as for a tile let go where nothing takes it.
        m_strip->setDragServices({.slot = &m_slot, .window = m_window, .favorites = m_favorites.get(),
                                  .haptics = &m_haptics, .execDrag = [this](QDrag &drag) {
                                      ++m_dragsRun;
                                      return m_whileDragging ? m_whileDragging(drag) : Qt::IgnoreAction;
                                  }});
        m_strip->resize(1000, m_strip->sizeHint().height());
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }

    // A press on the tile and a move far enough to start its drag, then the release.
    void dragTile(int index, QPointF to)
    {
        const QPointF from = tileCentre(index);
        sendMouse(lane(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Two pixels beyond the platform's drag distance, so the move counts as a drag and not as
        // a shaky click: with a distance of 10 the pointer travels 12. The button is still held,
        // which the strip needs to tell this from hovering.
        sendMouse(lane(), QEvent::MouseMove, from + QPointF(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
        // A release reports the buttons still down afterwards, hence Qt::NoButton. The drag
        // closure has already finished by the time dragTile() returns, so callers can check its
        // effects at once.
        sendMouse(lane(), QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // A picture stored in the document, as the organizer lists it.
    OrganizerItem storedPicture()
    {
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("P.png");
        entry.originalName = QStringLiteral("Shot.png");
        entry.mediaType = QStringLiteral("image/png");
        // qFatal and not QVERIFY, because QVERIFY returns without a value and this helper has to
        // return an item.
        if (!m_fixture->document->addAsset(entry, AssetBytes(pngBytes(160, 90))))
            qFatal("cannot store a picture");
        return *organizerItem(*m_fixture->document, entry.filename);
    }

    // An item that exists as a description alone; nothing is stored in the document. That is
    // enough for hovering and refusing, while tests that complete a drop use storedPicture(). The
    // kind follows from the media type, so the type string decides whether the item acts as
    // picture, video or sound.
    static OrganizerItem listedItem(const QString &mediaType)
    {
        OrganizerItem item;
        item.filename = QStringLiteral("A1.bin");
        item.originalName = QStringLiteral("thing");
        item.mediaType = mediaType;
        item.kind = organizerKindForMediaType(mediaType);
        return item;
    }

    // A media element appended to the scene; a video `seconds` long when given.
    static void addMedia(const ScenePtr &scene, std::optional<double> seconds = std::nullopt)
    {
        // The element count makes the id unique within the scene: pw-media-0 for the first
        // element, pw-media-1 for the next.
        SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-%1").arg(scene->elements().size()));
        ScreenContent content;
        content.src = QStringLiteral("plinkwave-asset://shown.png");
        if (seconds) {
            content.type = ScreenContent::Kind::video;
            // The length is given as frames at 30 a second: 3.1 s becomes 93 frames, which read
            // back as 3.1 s. The cast drops any fraction, so 3.15 s would give 94 frames and not
            // 94.5.
            content.frameCount = qint64(*seconds * 30);
            content.extractFps = 30;
        }
        e.content = content;
        scene->updateElements([&e](QList<SceneElement> &list) { list.append(e); });
    }

private slots:
    // Qt Test runs this before each test function and again for each data row, so every row gets a
    // fresh fixture and undo history. The window id and the favorites folder are shared by the
    // whole run.
    void init()
    {
        m_fixture = std::make_unique<EditFixture>();
        editing::installMediaPlacement(controller());
        m_favorites = std::make_unique<FavoritesStore>(m_favoritesFolder.path());
        m_slot.clear();
        m_haptics = ui::CountingHapticPerformer();
        // The closures capture a test's locals by reference, so one left over from an earlier test
        // would read variables that are gone.
        m_whileDragging = {};
        m_dragsRun = 0;
    }

    void cleanup()
    {
        // The strip goes first because it was built on the fixture's controller and given a
        // pointer to the favorites; both must outlive it.
        m_strip.reset();
        m_favorites.reset();
        m_fixture.reset();
    }

    // ---- Reordering

    void reorder_data()
    {
        // The marker is an insertion index in the order before the move, from 0 to 4 for four
        // scenes. Dragging right inserts after the target and dragging left inserts before it. A
        // onto C gives marker 3, but taking A out shifts the rest left, so A ends at index 2.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<qsizetype>("marker");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("A onto C") << 0 << 2 << qsizetype(3) << QStringList{"B", "C", "A", "D"};
        QTest::newRow("D onto B") << 3 << 1 << qsizetype(1) << QStringList{"A", "D", "B", "C"};
        QTest::newRow("C onto D") << 2 << 3 << qsizetype(4) << QStringList{"A", "B", "D", "C"};
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(qsizetype, marker);
        QFETCH(QStringList, result);
        showStrip({"A", "B", "C", "D"}, {2, 2, 2, 2});
        const QStringList before = order();
        const int steps = m_fixture->undo.undoCount();
        m_whileDragging = [&](QDrag &drag) {
            const QMimeData &data = *drag.mimeData();
            // Other programs get the scene's id as text.
            [&] { QCOMPARE(data.text(), scene(from)->id().toString(QUuid::WithoutBraces).toUpper()); }();
            // Checks inside the closure sit in small lambdas because QVERIFY and QCOMPARE return
            // nothing, while the closure must return a drop action. A failure is recorded and the
            // rest of the drag still runs.
            [&] { QVERIFY(!drag.pixmap().isNull()); }();
            [&] { QCOMPARE(m_strip->drops().draggingSceneID(), std::optional(scene(from)->id())); }();
            // While a tile is dragged no tile offers its resize handle.
            m_strip->setHoveredSceneID(scene(onto)->id());
            [&] { QVERIFY(lane()->resizeHandleRect(onto).isEmpty()); }();
            const Answer entered = sendDrag(lane(), QEvent::DragEnter, tileCentre(onto), data);
            [&] { QVERIFY(entered.accepted); QCOMPARE(entered.action, Qt::MoveAction); }();
            [&] { QCOMPARE(m_strip->drops().dropInsertionIndex(), std::optional(marker)); }();
            // The marker appearing on entry gives the first haptic cue; the count stays at 1 until
            // the marker moves to another place.
            [&] { QCOMPARE(m_haptics.alignmentCount(), 1); }();
            // Moving within the same tile moves no marker: no second cue.
            sendDrag(lane(), QEvent::DragMove, tileCentre(onto) + QPointF(3, 0), data);
            [&] { QCOMPARE(m_haptics.alignmentCount(), 1); }();
            const Answer dropped = sendDrag(lane(), QEvent::Drop, tileCentre(onto), data);
            [&] { QVERIFY(dropped.accepted); QCOMPARE(dropped.action, Qt::MoveAction); }();
            return Qt::MoveAction;
        };
        dragTile(from, tileCentre(onto));
        QCoreApplication::processEvents(); // the step's group closes with the event
        QCOMPARE(m_dragsRun, 1);
        QCOMPARE(order(), result);
        QVERIFY(!m_strip->drops().draggingSceneID());
        QVERIFY(!m_strip->drops().dropInsertionIndex());
        // One step, undone and redone.
        QCOMPARE(m_fixture->undo.undoCount(), steps + 1);
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Move Scene"));
        QVERIFY(m_fixture->undo.undo());
        QCOMPARE(order(), before);
        QVERIFY(m_fixture->undo.redo());
        QCOMPARE(order(), result);
    }

    // Dragging B, the marker goes to 3 over C, 4 over D, nowhere in the gap and 0 over A. No drop
    // event is sent, so the order must stay as it was even though markers were shown.
    void markerFollowsThePointerAcrossTiles()
    {
        showStrip({"A", "B", "C", "D"}, {2, 2, 2, 2});
        m_whileDragging = [&](QDrag &drag) {
            const QMimeData &data = *drag.mimeData();
            sendDrag(lane(), QEvent::DragEnter, tileCentre(2), data);
            sendDrag(lane(), QEvent::DragMove, tileCentre(3), data);
            [&] { QCOMPARE(m_strip->drops().dropInsertionIndex(), std::optional<qsizetype>(4)); }();
            // A gap is no target: the marker goes, without a cue, and comes back on the next tile.
            const QRectF gap(lane()->tileRect(0).right(), tileCentre(0).y(), 2, 1);
            // The probe point is 1 px to the right of the first tile's edge, so this relies on the
            // space between tiles being wider than that.
            const Answer inGap = sendDrag(lane(), QEvent::DragMove, gap.center(), data);
            [&] { QVERIFY(!inGap.accepted); QVERIFY(!m_strip->drops().dropInsertionIndex()); }();
            sendDrag(lane(), QEvent::DragMove, tileCentre(0), data);
            [&] { QCOMPARE(m_strip->drops().dropInsertionIndex(), std::optional<qsizetype>(0)); }();
            sendDragLeave(lane());
            [&] { QVERIFY(!m_strip->drops().dropInsertionIndex()); }();
            return Qt::IgnoreAction;
        };
        dragTile(1, tileCentre(1));
        // Shown on C, moved to D, shown again on A.
        QCOMPARE(m_haptics.alignmentCount(), 3);
        QCOMPARE(order(), (QStringList{"A", "B", "C", "D"}));
    }

    // A tile over itself has no insertion place, so no marker shows and no cue sounds. The drag is
    // accepted all the same, and the drop succeeds without adding an undo step.
    void dropOnItsOwnTileChangesNothing()
    {
        showStrip({"A", "B", "C"}, {2, 2, 2});
        const int steps = m_fixture->undo.undoCount();
        m_whileDragging = [&](QDrag &drag) {
            const Answer entered = sendDrag(lane(), QEvent::DragEnter, tileCentre(1), *drag.mimeData());
            [&] { QVERIFY(entered.accepted); QVERIFY(!m_strip->drops().dropInsertionIndex()); }();
            const Answer dropped = sendDrag(lane(), QEvent::Drop, tileCentre(1), *drag.mimeData());
            [&] { QVERIFY(dropped.accepted); }();
            return Qt::MoveAction;
        };
        dragTile(1, tileCentre(1));
        QCOMPARE(order(), (QStringList{"A", "B", "C"}));
        QCOMPARE(m_fixture->undo.undoCount(), steps);
        QCOMPARE(m_haptics.alignmentCount(), 0);
    }

    // A tile let go outside the strip leaves nothing behind: a text that merely looks like a
    // scene's drag reorders nothing, and the resize handle shows again.
    void cancelledDragLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the scene's id as plain text") << "text";
        QTest::newRow("a tile of another window") << "other window";
    }
    void cancelledDragLeavesNothingBehind()
    {
        QFETCH(QString, kind);
        showStrip({"A", "B", "C"}, {2, 2, 2});
        // No closure is set, so execDrag reports Qt::IgnoreAction and no drop reaches the lane.
        // The strip has to clear its dragging state from the end of the drag itself, not from a
        // drop event.
        dragTile(0, QPointF(-50, -50)); // let go nowhere
        QCOMPARE(m_dragsRun, 1);
        QVERIFY(!m_strip->drops().draggingSceneID());
        // The handle shows on a hovered tile when no tile is being dragged, so a leftover dragging
        // id would keep it hidden here.
        m_strip->setHoveredSceneID(scene(2)->id());
        QVERIFY(!lane()->resizeHandleRect(2).isEmpty());

        std::unique_ptr<QMimeData> outside;
        if (kind == QLatin1String("text")) {
            outside = std::make_unique<QMimeData>();
            outside->setText(scene(0)->id().toString(QUuid::WithoutBraces).toUpper());
        } else {
            // Same format and same scene id as a real tile's drag; the window id is the one
            // difference, so it alone must cause the refusal.
            outside = sceneDragMimeData(QUuid::createUuid(), scene(0)->id());
        }
        QVERIFY(!sendDrag(lane(), QEvent::DragEnter, tileCentre(2), *outside).accepted);
        QVERIFY(!m_strip->drops().wantsDrag(*outside));
        // Were it dropped all the same, it would be refused.
        QVERIFY(!m_strip->drops().dropOnTile(2, *outside));
        QVERIFY(!m_strip->drops().dropInsertionIndex());
        QCOMPARE(order(), (QStringList{"A", "B", "C"}));
    }

    // Starting a tile's drag ends the organizer drag before it: the strip wants the stale data
    // beforehand and refuses it once the tile moves. The tile's own drag still works, and A
    // dropped on B gives B, A.
    void tileDragEndsAStaleOrganizerDrag()
    {
        showStrip({"A", "B"}, {2, 2});
        // An organizer drag that ended nowhere without telling the slot.
        const auto stale = m_slot.start(m_window, listedItem(QStringLiteral("image/png")));
        QVERIFY(m_strip->drops().wantsDrag(*stale.data));
        m_whileDragging = [&](QDrag &drag) {
            [&] { QVERIFY(!sendDrag(lane(), QEvent::DragEnter, tileCentre(1), *stale.data).accepted); }();
            [&] { QVERIFY(!m_strip->drops().assetDropSceneID()); }();
            [&] { QVERIFY(sendDrag(lane(), QEvent::DragEnter, tileCentre(1), *drag.mimeData()).accepted); }();
            [&] { QVERIFY(sendDrag(lane(), QEvent::Drop, tileCentre(1), *drag.mimeData()).accepted); }();
            return Qt::MoveAction;
        };
        dragTile(0, tileCentre(1));
        QCOMPARE(order(), (QStringList{"B", "A"}));
    }

    // ---- Organizer drops

    void organizerBadges_data()
    {
        // An empty badge means the tile refuses the drag. The plus column is separate, because the
        // add-scene button can accept what a tile refuses.
        QTest::addColumn<OrganizerDragPayload>("payload");
        QTest::addColumn<int>("media");
        QTest::addColumn<Verb>("badge");
        QTest::addColumn<bool>("plus");
        const OrganizerDragPayload picture = listedItem(QStringLiteral("image/png"));
        QTest::newRow("picture, scene without media") << picture << 0 << Verb(AssetDropVerb::add) << true;
        QTest::newRow("video, scene with one media")
            << OrganizerDragPayload(listedItem(QStringLiteral("video/mp4"))) << 1 << Verb(AssetDropVerb::replace)
            << true;
        // With two media elements the tile neither adds nor replaces. The add-scene button still
        // takes the picture, as it makes a new scene and leaves this one alone.
        QTest::newRow("picture, sliced media: forbidden") << picture << 2 << Verb() << true;
        QTest::newRow("sound: refused everywhere")
            << OrganizerDragPayload(listedItem(QStringLiteral("audio/mpeg"))) << 0 << Verb() << false;
        MediaCatalog::Track track;
        track.id = QStringLiteral("calm-01");
        track.name = QStringLiteral("Morning Light");
        track.filename = QStringLiteral("morning-light.mp3");
        QTest::newRow("catalogue track: refused everywhere") << OrganizerDragPayload(track) << 0 << Verb() << false;
    }
    void organizerBadges()
    {
        QFETCH(OrganizerDragPayload, payload);
        QFETCH(int, media);
        QFETCH(Verb, badge);
        QFETCH(bool, plus);
        showStrip({"A", "B"}, {2, 2});
        for (int i = 0; i < media; ++i)
            addMedia(scene(1));
        const auto drag = m_slot.start(m_window, payload);

        const Answer over = sendDrag(lane(), QEvent::DragEnter, tileCentre(1), *drag.data);
        QCOMPARE(over.accepted, badge.has_value());
        if (badge)
            QCOMPARE(over.action, Qt::CopyAction);
        QCOMPARE(m_strip->drops().assetDropVerb(), badge);
        // The target scene and the verb are set together or not at all, so a refused drag must not
        // leave a highlighted tile.
        QCOMPARE(m_strip->drops().assetDropSceneID(), badge ? std::optional(scene(1)->id()) : std::nullopt);
        sendDragLeave(lane());
        QVERIFY(!m_strip->drops().assetDropSceneID());

        // The cast gives access to isDropTargeted(). It is unchecked, so addSceneButton() has to
        // return an AddSceneButton.
        auto *button = static_cast<AddSceneButton *>(m_strip->addSceneButton());
        QCOMPARE(sendDrag(button, QEvent::DragEnter, QPointF(button->rect().center()), *drag.data).accepted, plus);
        QCOMPARE(button->isDropTargeted(), plus);
        sendDragLeave(button);
        QVERIFY(!button->isDropTargeted());

        // What cannot be added is refused when dropped, and nothing changes.
        if (!plus) {
            const int scenes = project().scenes().size();
            QVERIFY(!m_strip->drops().dropOnPlus(*drag.data));
            QVERIFY(!m_strip->drops().dropOnTile(0, *drag.data));
            QCOMPARE(project().scenes().size(), scenes);
            QVERIFY(scene(0)->elements().isEmpty());
        }
    }

    void pictureOnATileBecomesItsMedia()
    {
        showStrip({"A", "B"}, {2, 2});
        // Puts the playhead inside scene A, so that finding it at B's start later proves the drop
        // moved it.
        project().setGlobalTime(0.5);
        const auto drag = m_slot.start(m_window, storedPicture());
        QVERIFY(sendDrag(lane(), QEvent::DragEnter, tileCentre(1), *drag.data).accepted);
        const Answer dropped = sendDrag(lane(), QEvent::Drop, tileCentre(1), *drag.data);
        QVERIFY(dropped.accepted);
        QCOMPARE(dropped.action, Qt::CopyAction);
        QVERIFY(!m_strip->drops().assetDropSceneID());
        // The scene is selected and the playhead at its start; the picture is its media.
        QCOMPARE(project().selectedSceneID(), std::optional(scene(1)->id()));
        // B starts where A's 2 s end. The tolerance of a sixtieth of a second allows for the time
        // being rounded to a frame.
        QVERIFY2(std::abs(project().globalTime() - 2.0) < 1.0 / 60, qPrintable(QString::number(project().globalTime())));
        // The element may arrive after the drop event has returned, so this keeps the event loop
        // running until it does or the wait times out.
        QTRY_COMPARE(scene(1)->elements().size(), qsizetype(1));
        QCOMPARE(scene(1)->elements().first().kind, SceneElement::Kind::media);
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Add Media"));
        QVERIFY(m_fixture->undo.undo());
        QVERIFY(scene(1)->elements().isEmpty());
        // The payload was taken: the same drag cannot drop twice.
        QVERIFY(!m_strip->drops().wantsDrag(*drag.data));
        QVERIFY(!m_strip->drops().dropOnTile(0, *drag.data));
    }

    void pictureOnPlusMakesAScene()
    {
        showStrip({"A"}, {2});
        const auto drag = m_slot.start(m_window, storedPicture());
        auto *button = static_cast<AddSceneButton *>(m_strip->addSceneButton());
        QVERIFY(sendDrag(button, QEvent::DragEnter, QPointF(button->rect().center()), *drag.data).accepted);
        QVERIFY(button->isDropTargeted());
        QVERIFY(sendDrag(button, QEvent::Drop, QPointF(button->rect().center()), *drag.data).accepted);
        QVERIFY(!button->isDropTargeted());
        QTRY_COMPARE(project().scenes().size(), qsizetype(2));
        QCOMPARE(scene(1)->elements().size(), qsizetype(1));
        // One undo takes away the scene together with its picture; the drop must not split into
        // two steps.
        QVERIFY(m_fixture->undo.undo());
        QCOMPARE(project().scenes().size(), qsizetype(1));
    }

    // ---- Resizing

    void resizeWithTheMouse_data()
    {
        // toX is a fraction of the lane's width, and the release point can lie far outside the
        // lane. A committed value of 0 means no fixed length: the test then works out the expected
        // one with a SceneResizeDrag of its own.
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("toX");
        QTest::addColumn<double>("committed");
        // Scenes of 2, 3 and 4 s on a lane 9 s wide. The middle one grows: the strip narrows
        // every tile and keeps the scene's end under the pointer.
        QTest::newRow("middle scene grows") << 1 << 0.8 << 0.0;
        // The scene ends at 5 s and the pointer goes to the lane's start, about 5 s back. 3 s less
        // 5 s is below zero, so the length stops at 0.25 s.
        QTest::newRow("middle scene shrinks to the floor") << 1 << 0.0 << 0.25;
        // 400 lane widths of 9 s are 3600 s, far beyond the limit, so the result is 600 s whatever
        // the lane's width in pixels.
        QTest::newRow("last scene never past 600 s") << 2 << 400.0 << 600.0;
    }
    void resizeWithTheMouse()
    {
        QFETCH(int, index);
        QFETCH(double, toX);
        QFETCH(double, committed);
        showStrip({"A", "B", "C"}, {2, 3, 4});
        const double width = m_strip->laneLayout().width();
        const QRectF tile = lane()->tileRect(index);
        // The handle belongs to the hovered tile, so without this move its rectangle would be
        // empty and there would be nothing to press.
        sendMouse(lane(), QEvent::MouseMove, tile.center(), Qt::NoButton);
        const QRectF handle = lane()->resizeHandleRect(index);
        QVERIFY(!handle.isEmpty());
        QCOMPARE(handle.right(), tile.right());
        sendMouse(lane(), QEvent::MouseMove, handle.center(), Qt::NoButton);
        QCOMPARE(lane()->cursor().shape(), Qt::SplitHCursor);
        const double x = toX * width;
        const SceneResizeContext context = m_strip->resizeContext(index);
        // Applies the same rules to the same context without the mouse. Its first move sets the
        // base, so it must get the press position before the position of the drag.
        SceneResizeDrag expected(context);
        // The drag counts the pointer's travel from the press on the handle.
        expected.move(handle.center().x(), scene(index)->duration());
        const double wanted = committed > 0 ? committed : expected.move(x, scene(index)->duration())->duration;
        sendMouse(lane(), QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseMove, QPointF(x, handle.center().y()), Qt::LeftButton);
        QVERIFY(m_strip->resizePreview());
        QCOMPARE(m_strip->resizePreview()->duration, wanted);
        // The project changes only at the release.
        QCOMPARE(scene(index)->duration(), index == 1 ? 3.0 : 4.0);
        // The readout follows the preview.
        QVERIFY(m_strip->laneLayout().previewedTotal() != m_strip->laneLayout().committedTotal());
        sendMouse(lane(), QEvent::MouseButtonRelease, QPointF(x, handle.center().y()), Qt::NoButton);
        QVERIFY(!m_strip->resizePreview());
        QCOMPARE(scene(index)->duration(), wanted);
        QCOMPARE(m_fixture->undo.undoActionName(), QStringLiteral("Change Scene Duration"));
        QVERIFY(m_fixture->undo.undo());
        QCOMPARE(scene(index)->duration(), index == 1 ? 3.0 : 4.0);
        QVERIFY(m_fixture->undo.redo());
        QCOMPARE(scene(index)->duration(), wanted);
    }

    // The cue marks entry into the snap range, not each move within it. The 3.1 s video snaps at
    // 3.25 s, which puts the scene's end at 6.25 s. At 150 px a second the reach of eight pixels
    // is about 0.05 s, so 6.24 and 6.26 are inside and 6.7 is outside: one cue on entry and one on
    // return.
    void snapToTheVideoCuesOncePerEntry()
    {
        showStrip({"A", "B"}, {3, 3});
        addMedia(scene(1), 3.1); // snaps at 3.25 s
        const double width = m_strip->laneLayout().width();
        const double perSecond = width / 6;
        const QRectF handle = [&] {
            sendMouse(lane(), QEvent::MouseMove, tileCentre(1), Qt::NoButton);
            return lane()->resizeHandleRect(1);
        }();
        QVERIFY(!handle.isEmpty());
        const double y = handle.center().y();
        sendMouse(lane(), QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
        QCOMPARE(m_haptics.alignmentCount(), 0);
        // The drag counts the pointer's travel from the press, which is on the scene's end at 6 s.
        const auto atEnd = [&](double seconds) { return QPointF(handle.center().x() + (seconds - 6) * perSecond, y); };
        for (double seconds : {6.24, 6.26, 6.7, 6.25}) // in, still in, out, in again
            sendMouse(lane(), QEvent::MouseMove, atEnd(seconds), Qt::LeftButton);
        QCOMPARE(m_haptics.alignmentCount(), 2);
        QVERIFY(m_strip->resizePreview()->snapped);
        sendMouse(lane(), QEvent::MouseButtonRelease, atEnd(6.25), Qt::NoButton);
        // 3.25 is not a whole tenth, so this length can come from the snap but not from the
        // ordinary steps.
        QCOMPARE(scene(1)->duration(), 3.25);
    }

    void releaseNearTheStartLengthMakesNoStep()
    {
        showStrip({"A", "B"}, {3, 3});
        const int steps = m_fixture->undo.undoCount();
        sendMouse(lane(), QEvent::MouseMove, tileCentre(1), Qt::NoButton);
        const QRectF handle = lane()->resizeHandleRect(1);
        const double perSecond = m_strip->laneLayout().width() / 6;
        // The drag counts the pointer's travel from the press, which is on the scene's end at 6 s.
        const auto atEnd = [&](double seconds) {
            return QPointF(handle.center().x() + (seconds - 6) * perSecond, handle.center().y());
        };
        sendMouse(lane(), QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseMove, atEnd(7), Qt::LeftButton);
        QVERIFY(m_strip->resizePreview());
        // The pointer returns to 0.03 s past the start length, within the 0.05 s that holds it, so
        // the preview reads 3.0 and not 3.03. An unchanged length at release must add no undo
        // step.
        sendMouse(lane(), QEvent::MouseMove, atEnd(6.03), Qt::LeftButton);
        QCOMPARE(m_strip->resizePreview()->duration, 3.0);
        sendMouse(lane(), QEvent::MouseButtonRelease, atEnd(6.03), Qt::NoButton);
        QCOMPARE(scene(1)->duration(), 3.0);
        QCOMPARE(m_fixture->undo.undoCount(), steps);
    }

    // A release that never arrives (a popup or another window took it) leaves no preview
    // behind and changes nothing.
    void lostReleaseLeavesNoPreview_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a move with the button up") << "move";
        QTest::newRow("the window is deactivated") << "deactivate";
        QTest::newRow("the strip is hidden") << "hide";
    }
    void lostReleaseLeavesNoPreview()
    {
        QFETCH(QString, how);
        showStrip({"A", "B"}, {3, 3});
        const int steps = m_fixture->undo.undoCount();
        sendMouse(lane(), QEvent::MouseMove, tileCentre(1), Qt::NoButton);
        const QRectF handle = lane()->resizeHandleRect(1);
        const double perSecond = m_strip->laneLayout().width() / 6;
        // The lane holds 6 s, so this point lies 2 s past its right end. The preview is clearly
        // longer than 3 s, and an accidental commit would show in the duration.
        const QPointF to(8 * perSecond, handle.center().y());
        sendMouse(lane(), QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
        sendMouse(lane(), QEvent::MouseMove, to, Qt::LeftButton);
        QVERIFY(m_strip->resizePreview());
        if (how == QLatin1String("move")) {
            // A move with no button held is the lane's sign that the release went elsewhere, so it
            // ends the resize instead of continuing it.
            sendMouse(lane(), QEvent::MouseMove, to, Qt::NoButton);
        } else if (how == QLatin1String("deactivate")) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(lane(), &deactivate);
        } else {
            m_strip->hide();
        }
        QVERIFY(!m_strip->resizePreview());
        QVERIFY(!lane()->isResizing());
        QCOMPARE(scene(1)->duration(), 3.0);
        QCOMPARE(m_fixture->undo.undoCount(), steps);
        // A late release commits nothing either.
        sendMouse(lane(), QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCOMPARE(scene(1)->duration(), 3.0);
    }
};

// The strip is a widget and needs a full QApplication. The moc include has to follow the class,
// because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
KINORA_TEST_MAIN(SceneStripDropsTest)
#include "tst_scene_strip_drops.moc"
