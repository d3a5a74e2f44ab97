// The zoom target picker: the geometry between the still, the hero media and the zoom's
// window; opening it through a fake page (playback, playhead, rig poses, the still); the
// commit with its level snapping; and the sheet driven offscreen (pin, level, keys, scroll).
#include "RigFixtures.h"
#include "StripSnapshots.h"
#include "controller/EditFixture.h"

#include "controller/PreviewSync.h"
#include "editing/CameraCommits.h"
#include "editing/ElementAnimation.h"
#include "editing/ZoomTargetPicker.h"
#include "editing/ZoomTargetPickerSheet.h"
#include "editing/ZoomTargetSheetState.h"
#include "editing/ZoomEdits.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include "support/TestMain.h"
#include <QWheelEvent>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// A still 1.0 x 0.5 world units around (0, 0); the media 0.4 x 0.2 centred at (0.1, 0.05).
ZoomTargetPickerContext context(ZoomTargetPickerContext::Region region = {})
{
    // In still fractions, with y counted downwards, the media covers x 0.4 to 0.8 and y 0.2 to
    // 0.6. Its world left edge is 0.1 - 0.2 = -0.1, and (-0.1 + 0.5) / 1.0 = 0.4; its world top is
    // 0.15, and (0.25 - 0.15) / 0.5 = 0.2. The expected numbers in the geometry tests follow from
    // this.
    ZoomTargetPickerContext c;
    // Random ids belong to no scene or zoom. Tests that commit put in the real ones.
    c.segmentID = QUuid::createUuid();
    c.sceneID = QUuid::createUuid();
    c.level = 1.5;
    c.image = QImage(160, 90, QImage::Format_ARGB32_Premultiplied);
    c.image.fill(Qt::darkGray);
    c.visibleWidth = 1.0;
    c.visibleHeight = 0.5;
    c.planeX = 0.1;
    c.planeY = 0.05;
    // Half extents, so the media is 0.4 wide and 0.2 high.
    c.halfW = 0.2;
    c.halfH = 0.1;
    // The default region touches all frame edges and so puts no limit on the zoom's window.
    c.region = region;
    return c;
}

// Fractions go through several divisions on their way, so exact equality would be too strict.
bool targetNear(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9;
}

// Comparing two opposite corners covers position and size at once.
bool targetNear(QRectF a, QRectF b)
{
    return targetNear(a.topLeft(), b.topLeft()) && targetNear(a.bottomRight(), b.bottomRight());
}

} // namespace

// The rig's page is wrapped so that it also answers frame captures, later and through the event
// loop. A test can thus look at the state between opening the picker and the arrival of the still.
class ZoomTargetPickerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }
    // Counts capture requests, whether they are answered with a picture or an error.
    int captures = 0;
    // Makes the next captures answer with an error. It is read when the request arrives, not when
    // the answer goes out.
    bool captureFails = false;

    // The camera poses sent to the page. During one opening two are expected: rest for the still,
    // then the scene's own pose again.
    QStringList pokes() const { return f->rig->ranWith(QStringLiteral("o.distance=")); }

    // The fake page answers frame captures with a small picture.
    void answerCaptures()
    {
        // The rig's own handler is kept and called for any other script, so only captures behave
        // differently.
        auto page = f->rig->port->page;
        f->rig->port->page = [this, page](const QString &script) -> QVariant {
            // Asynchronous page calls carry an id in their script, and the answer has to quote the
            // same id to reach its caller.
            static const QRegularExpression asyncId(QStringLiteral("var id=\"(call-\\d+)\""));
            const auto match = asyncId.match(script);
            if (!match.hasMatch() || !script.contains(QLatin1String("__captureFrameBase64")))
                return page(script);
            ++captures;
            // A marker in the script log, so a test can tell which poses came before the capture
            // and which after it.
            f->rig->scripts << QStringLiteral("capture");
            const QString id = match.captured(1);
            const bool fails = captureFails;
            // Queued, so the answer arrives only after the page call has returned, as with a real
            // asynchronous page. The controller is the context object, so Qt drops the answer if
            // the controller is destroyed first.
            QMetaObject::invokeMethod(
                &controller(),
                [this, id, fails] {
                    // 32 by 18 pixels with four bytes each, the size reported along with the data.
                    QByteArray rgba(32 * 18 * 4, char(200));
                    const QJsonObject answer = fails ? QJsonObject{{"ok", false}, {"error", "no frame"}}
                                                     : QJsonObject{{"ok", true},
                                                                   {"value", QJsonObject{{"data", QString::fromLatin1(rgba.toBase64())},
                                                                                         {"srcWidth", 32},
                                                                                         {"srcHeight", 18}}}};
                    // The result travels this way. The direct return value below only says that
                    // the script ran.
                    f->rig->port->listener->pageCallAnswered(id, answer);
                },
                Qt::QueuedConnection);
            return true;
        };
    }

    // Opens the picker and spins the event loop until the end callback runs. Tests that look at
    // the time in between call openZoomTargetPicker themselves.
    void open(const ZoomSegment &segment, int sceneIndex = 1)
    {
        bool ended = false;
        openZoomTargetPicker(controller(), scene(sceneIndex), segment, [&ended] { ended = true; });
        QTRY_VERIFY(ended);
    }

private slots:
    void init()
    {
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {4, 10});
        // The picker needs hero media to aim at; without any, opening ends at once.
        scene(1)->setElements({heroMedia(0.02, 0.08, 0.2)});
        project().setSelectedSceneID(scene(1)->id());
        // Checked here because a scene that is not in the page cannot be posed or captured, and
        // the tests would then fail in less obvious ways.
        QVERIFY(scene(1)->compositionID());
        // Wraps the page of the fixture just built, so it has to come after the fixture and be
        // repeated for each test.
        answerCaptures();
        f->rig->scripts.clear();
        // The test object lives through all tests, so plain members must be reset by hand.
        captures = 0;
        captureFails = false;
    }
    void cleanup() { f.reset(); }

    // ---- Geometry ----

    void mediaAndStillPoints_data()
    {
        QTest::addColumn<QPointF>("media");
        QTest::addColumn<QPointF>("still");
        // The media's centre is at world (0.1, 0.05): x is 0.1 + 0.5 = 0.6, and y is (0.25 - 0.05)
        // / 0.5 = 0.4.
        QTest::newRow("centre") << QPointF(0.5, 0.5) << QPointF(0.6, 0.4);
        QTest::newRow("top left") << QPointF(0, 0) << QPointF(0.4, 0.2);
        QTest::newRow("bottom right") << QPointF(1, 1) << QPointF(0.8, 0.6);
    }

    void mediaAndStillPoints()
    {
        QFETCH(QPointF, media);
        QFETCH(QPointF, still);
        const ZoomTargetPickerContext c = context();
        // Both directions are checked with the same pair, so the two mappings have to be inverses
        // on the media.
        QVERIFY(targetNear(c.imagePoint(media), still));
        QVERIFY(targetNear(c.mediaTarget(still), media));
    }

    void pinsOutsideTheMediaGoToItsEdge()
    {
        const ZoomTargetPickerContext c = context();
        // x 0.0 is left of the media, which begins at 0.4, and y 0.9 is below its end at 0.6, so
        // each coordinate goes to the nearer edge by itself.
        QVERIFY(targetNear(c.mediaTarget({0.0, 0.9}), QPointF(0, 1)));
        // The other direction does not clamp: x is 0.4 + 1.5 * 0.4 = 1.0 and y is 0.2 - 1 * 0.4 =
        // -0.2.
        QVERIFY(targetNear(c.imagePoint({1.5, -1}), QPointF(1.0, -0.2)));
        ZoomTargetPickerContext flat = c;
        // A height of zero leaves nothing to divide by. The answer is then the media's centre for
        // both coordinates, although the width is still usable.
        flat.halfH = 0;
        QVERIFY(targetNear(flat.mediaTarget({0.1, 0.1}), QPointF(0.5, 0.5)));
    }

    void windows_data()
    {
        using Region = ZoomTargetPickerContext::Region;
        QTest::addColumn<Region>("region");
        QTest::addColumn<QPointF>("pin");
        QTest::addColumn<double>("level");
        QTest::addColumn<QRectF>("window");
        // Touching every frame edge: no bound, centred on the pin's media point.
        QTest::newRow("full, level 1") << Region{} << QPointF(0.8, 0.6) << 1.0 << QRectF(0.3, 0.1, 1, 1);
        // The window is 1 / level of the still, here 0.5, so centring on (0.6, 0.4) puts its
        // corner at (0.35, 0.15).
        QTest::newRow("full, level 2") << Region{} << QPointF(0.6, 0.4) << 2.0 << QRectF(0.35, 0.15, 0.5, 0.5);
        // The pin is first brought to the media's edge at x 0.4, and 0.4 - 0.25 gives 0.15. The
        // window is not centred on the pin itself.
        QTest::newRow("pin beside the media") << Region{} << QPointF(0.1, 0.4) << 2.0 << QRectF(0.15, 0.15, 0.5, 0.5);
        // A region inside the frame that the zoomed media overflows: halfway between the bounds.
        QTest::newRow("overflowing") << Region{0.3, 0.2, 0.6, 0.6, 0} << QPointF(0.45, 0.25) << 2.0
                                     << QRectF(0.3, 0.15, 0.5, 0.5);
        // At level 2 the media fills 0.8 of the frame, more than the region's 0.6. Its left edge
        // on the region's left gives x 0.25, its right edge on the region's right gives 0.35, and
        // the middle is 0.3. In y the bounds are 0.1 and 0.2, so 0.15. The pin no longer matters,
        // as both rows show.
        QTest::newRow("overflowing, other pin") << Region{0.3, 0.2, 0.6, 0.6, 0} << QPointF(0.75, 0.55) << 2.0
                                                << QRectF(0.3, 0.15, 0.5, 0.5);
    }

    void windows()
    {
        using Region = ZoomTargetPickerContext::Region;
        QFETCH(Region, region);
        QFETCH(QPointF, pin);
        QFETCH(double, level);
        QFETCH(QRectF, window);
        const QRectF got = context(region).zoomWindow(pin, level);
        // The message prints the window that came out, since a failed QVERIFY alone would show no
        // numbers.
        QVERIFY2(targetNear(got, window), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    void sideRegionBoundsOnlyItsInnerEdge()
    {
        // The right half of the frame with a margin: the window stops where the media's left
        // edge sits at the region's inner edge, whatever pin lies further left.
        const ZoomTargetPickerContext c = context({0.5, 0, 0.5, 1, 0.05});
        // The two pins lie on opposite edges of the media. Centred freely, their windows would
        // start at 0.15 and 0.55; the bound brings both to 0.1375.
        const QRectF left = c.zoomWindow(c.imagePoint({0, 0.5}), 2);
        const QRectF right = c.zoomWindow(c.imagePoint({1, 0.25}), 2);
        // The media's left edge (still x 0.4) seen through the window, as a frame fraction.
        const double edge = (0.4 - left.x()) / left.width();
        // Half the margin of 0.05 is added to the region's inner edge at 0.5, which makes 0.525 of
        // the frame.
        QVERIFY(std::abs(edge - (0.5 + 0.05 / 2)) < 1e-9);
        // Equal starts show that the bound, not the pin, decided the horizontal position.
        QVERIFY(std::abs(right.x() - left.x()) < 1e-9);
        // Top and bottom touch the frame's edges: the window follows the pin up and down.
        QVERIFY(std::abs(right.center().y() - c.imagePoint({1, 0.25}).y()) < 1e-9);
    }

    void picturePinsStayOnTheShownMedia()
    {
        const ZoomTargetPickerContext c = context();
        // Pixels become fractions of the 400 by 200 picture first: 10 / 400 = 0.025 is raised to
        // the media's edge at 0.4, and 50 / 200 = 0.25 already lies on the media.
        QVERIFY(targetNear(c.clampedPin({10, 50}, {400, 200}), QPointF(0.4, 0.25)));
        // 500 / 400 = 1.25 comes down to 0.8, and the negative y goes up to 0.2.
        QVERIFY(targetNear(c.clampedPin({500, -5}, {400, 200}), QPointF(0.8, 0.2)));
        QVERIFY(targetNear(c.clampedPin({240, 80}, {400, 200}), QPointF(0.6, 0.4)));
        ZoomTargetPickerContext none = c;
        // Without a media width there is no area to keep the pin on, so it is held within the
        // picture itself: -10 becomes 0 and 300 / 200 becomes 1.
        none.halfW = 0;
        QVERIFY(targetNear(none.clampedPin({-10, 300}, {400, 200}), QPointF(0, 1)));
    }

    // ---- Opening ----

    void openingMovesThePlayheadAndTakesAStill()
    {
        // Its middle is local 5, global 9. The playhead starts before the zoom, so opening has to
        // move it there.
        ZoomSegment z = zoom(4, 6, 2, std::nullopt, 0.25, 0.75);
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(4 + 2); // 2 s before the zoom
        project().setPlaybackState(Project::PlaybackState::playing);
        open(z);
        // Playback has to stop, or the playhead would leave the moment that the still shows.
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(project().globalTime(), 4 + 5.0);
        QCOMPARE(captures, 1);
        // The rest pose before the still, the scene's own pose at the playhead after it.
        const QStringList ran = f->rig->scripts;
        const qsizetype still = ran.indexOf(QStringLiteral("capture"));
        // Strictly above 0: if the capture came first in the log, no rest pose could have preceded
        // it.
        QVERIFY(still > 0);
        // Waits, because putting the page back may still be on its way when opening reports its
        // end.
        QTRY_COMPARE(pokes().size(), 2);
        QVERIFY(ran.mid(0, still).join('\n').contains(QStringLiteral("o.distance=1.0;o.targetX=0.0;o.targetY=0.0;")));
        // Reads the live log again instead of the copy, which may have been taken before the
        // second pose arrived.
        QVERIFY(f->rig->scripts.lastIndexOf(pokes().last()) > still);

        const std::shared_ptr<const ZoomTargetPickerContext> c = controller().zoomTargetPicker();
        QVERIFY(c);
        QCOMPARE(c->segmentID, z.id);
        QCOMPARE(c->sceneID, scene(1)->id());
        QCOMPARE(c->level, 2.0);
        // The size of the fake answer, so the picture really came from the capture.
        QCOMPARE(c->image.size(), QSize(32, 18));
        // Offered as the first pin because the zoom has both coordinates, even though it has no
        // explicit target setting.
        QCOMPARE(c->initialMediaTarget, QPointF(0.25, 0.75));
        // The expected geometry is computed without a camera animation, matching the rest pose in
        // which the still is taken. A plane for the zoomed camera would put the pin in the wrong
        // place.
        const VisiblePlane plane = visiblePlaneSize(std::nullopt, OutputSize{project().width(), project().height()});
        const HeroPanGeometry hero = heroPanGeometry(scene(1)->elements(), plane.camera);
        QCOMPARE(c->visibleWidth, plane.visibleWidth);
        QCOMPARE(c->lookAtY, plane.camera.lookAtY);
        QCOMPARE(c->planeX, hero.planeX);
        QCOMPARE(c->halfH, hero.halfH);
    }

    // While the opening poses the page at rest for the still, the view shows the playhead's time
    // unzoomed: a strip tile asked for before or during the opening never takes that picture,
    // and the tile under the playhead gets its own once the page is put back.
    void aTileNeverTakesTheRestPose_data()
    {
        QTest::addColumn<bool>("askedFirst");
        QTest::newRow("asked before the sheet opens") << true;
        QTest::newRow("asked while it opens") << false;
    }
    void aTileNeverTakesTheRestPose()
    {
        QFETCH(bool, askedFirst);
        // The target setting is off and targetV is absent, which is enough here, since only the
        // pictures matter.
        ZoomSegment z = zoom(4, 6, 2, false, 0.25);
        scene(1)->setZoomSegments({z});
        // Already at the middle of the zoom, so opening does not move the playhead and the tile
        // asked for stays the one under it.
        project().setGlobalTime(4 + 5.0);
        // The view: a snapshot shows what the page shows when it is answered; the first rig
        // pose is the rest pose of the still.
        const testing::StripSnapshots snapshots(controller());
        // Set by the first pose, so only the rest pose triggers the red answer and the later one
        // does not.
        bool posed = false;
        auto page = f->rig->port->page;
        // Wraps the handler that already answers captures, so the still works as usual while poses
        // are watched.
        f->rig->port->page = [this, &posed, page, snapshots](const QString &script) -> QVariant {
            if (!posed && script.contains(QLatin1String("o.distance="))) {
                posed = true;
                // Queued, so red is delivered after the page has taken the rest pose. Red stands
                // for the picture that must not reach the filmstrip.
                QMetaObject::invokeMethod(this, [snapshots] { snapshots.answer(Qt::red); }, Qt::QueuedConnection);
            }
            return page(script);
        };
        preview::ThumbnailGenerator &thumbs = controller().thumbnailGenerator();
        const int slot = testing::StripSnapshots::freshSlot(controller(), scene(1), 5.0);
        if (askedFirst)
            thumbs.captureFilmstripFrameIfNeeded(scene(1), 5.0);
        bool ended = false;
        // Opening returns before it has finished, which leaves room for the request below to fall
        // in the middle of it.
        openZoomTargetPicker(controller(), scene(1), z, [&ended] { ended = true; });
        if (!askedFirst)
            thumbs.captureFilmstripFrameIfNeeded(scene(1), 5.0);
        QTRY_VERIFY(ended);
        // Without this the test could pass just because the page was never posed.
        QVERIFY(posed);
        // The red picture was refused and the slot is still empty, instead of holding an unzoomed
        // frame.
        QVERIFY(!scene(1)->filmstrip().at(slot));
        // Put back at the playhead, the view's picture goes into the tile.
        QTRY_COMPARE(snapshots.waiting(), size_t(1));
        // A new snapshot was asked for once the page was put back. Gray stands for the proper
        // picture, so the pixel check below tells the two apart.
        snapshots.answer(Qt::gray);
        const FilmstripImage tile = scene(1)->filmstrip().at(slot);
        QVERIFY(tile);
        QCOMPARE(tile->pixelColor(0, 0), QColor(Qt::gray));
    }

    void openingInsideTheZoomLeavesThePlayhead()
    {
        ZoomSegment z = zoom(4, 6, 2, false, 0.25);
        scene(1)->setZoomSegments({z});
        // 1e-10 past the zoom's end, which the tolerance still counts as inside.
        project().setGlobalTime(4 + 6 + 1e-10);
        open(z);
        // QCOMPARE's slack at 10 is about 1e-11, so moving the playhead even to the exact end
        // would be noticed.
        QCOMPARE(project().globalTime(), 4 + 6 + 1e-10);
        QVERIFY(controller().zoomTargetPicker());
        // targetV absent: no initial target.
        QCOMPARE(controller().zoomTargetPicker()->initialMediaTarget, std::nullopt);
    }

    void openingEndsSilently_data()
    {
        QTest::addColumn<int>("why");
        QTest::newRow("another scene") << 0;
        QTest::newRow("no hero") << 1;
        QTest::newRow("not in the page") << 2;
    }

    // Each reason not to open must be found before anything is touched, so playback, playhead,
    // page and picker all stay as they were. The end callback still runs, or the helper would time
    // out.
    void openingEndsSilently()
    {
        QFETCH(int, why);
        const ZoomSegment z = zoom(4, 6, 2);
        scene(1)->setZoomSegments({z});
        if (why == 0)
            project().setSelectedSceneID(scene(0)->id());
        if (why == 1)
            scene(1)->setElements({});
        if (why == 2)
            scene(1)->setCompositionID(std::nullopt);
        // Set after the selection has changed, so the expected time does not depend on what
        // selecting a scene does to the playhead.
        project().setGlobalTime(4.5);
        project().setPlaybackState(Project::PlaybackState::playing);
        open(z);
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
        QCOMPARE(project().globalTime(), 4.5);
        QCOMPARE(captures, 0);
        QVERIFY(!controller().zoomTargetPicker());
    }

    // The sheet shows at once, before the page has made the still; the still follows.
    void theSheetOpensBeforeTheStill()
    {
        const ZoomSegment z = zoom(1, 3, 2);
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(4 + 2);
        // Created before the opening, so it counts the very first publication as well.
        QSignalSpy published(&controller(), &ProjectController::zoomTargetPickerChanged);
        bool ended = false;
        openZoomTargetPicker(controller(), scene(1), z, [&ended] { ended = true; });
        // No event loop has run yet, so the picker was published within the call itself.
        QCOMPARE(published.size(), 1);
        const std::shared_ptr<const ZoomTargetPickerContext> first = controller().zoomTargetPicker();
        QVERIFY(first);
        QVERIFY(first->image.isNull());
        // An empty picture alone is ambiguous. This flag tells a still that is on its way from one
        // that failed.
        QVERIFY(!first->stillMissing);
        QCOMPARE(first->frameSize, QSize(project().width(), project().height()));
        // Until the picture is there the project's frame size stands in for it, so the sheet can
        // be laid out at its final proportions.
        QCOMPARE(first->stillSize(), QSizeF(project().width(), project().height()));
        QTRY_VERIFY(ended);
        QCOMPARE(published.size(), 2); // opened, then the still
        QCOMPARE(controller().zoomTargetPicker()->image.size(), QSize(32, 18));
        // Closed before the still came, the sheet is not opened again by it.
        published.clear();
        ended = false;
        openZoomTargetPicker(controller(), scene(1), z, [&ended] { ended = true; });
        // Closes the picker before the queued capture answer can be delivered.
        controller().setZoomTargetPicker(nullptr);
        QTRY_VERIFY(ended);
        QVERIFY(!controller().zoomTargetPicker());
        // One publication for opening and one for closing. The late still must not add a third.
        QCOMPARE(published.size(), 2);
    }

    void aFailedStillLeavesTheSheetWithoutAPicture()
    {
        captureFails = true;
        const ZoomSegment z = zoom(1, 3, 2);
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(4 + 2);
        project().setPlaybackState(Project::PlaybackState::playing);
        // A failed capture still ends the opening, and the sheet stays usable without a picture.
        open(z);
        QCOMPARE(captures, 1);
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QVERIFY(controller().zoomTargetPicker());
        QVERIFY(controller().zoomTargetPicker()->image.isNull());
        // Now the missing picture is final, so the sheet need not go on waiting for it.
        QVERIFY(controller().zoomTargetPicker()->stillMissing);
        QTRY_COMPARE(pokes().size(), 2); // posed, and put back
    }

    // A level stored while the sheet opens (the inspector's field commits as the sheet takes
    // the focus) is the sheet's level; "Set Target" keeps it, Cancel writes nothing.
    void theSheetEditsTheZoomAsItIsNow_data()
    {
        // Stored as an int, a type Qt Test columns know without registration, and cast back when
        // the key is sent.
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("stillFirst");
        QTest::newRow("Return while the still loads") << int(Qt::Key_Return) << false;
        QTest::newRow("Return after the still") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape while the still loads") << int(Qt::Key_Escape) << false;
        QTest::newRow("Escape after the still") << int(Qt::Key_Escape) << true;
    }
    void theSheetEditsTheZoomAsItIsNow()
    {
        QFETCH(int, key);
        QFETCH(bool, stillFirst);
        // Following is already off and the point is set, so "Set Target" with an untouched pin
        // writes back exactly what is stored.
        ZoomSegment z = zoom(1, 3, 3, false, 0.25, 0.75);
        scene(1)->setZoomSegments({z});
        project().setGlobalTime(4 + 2);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window must be listening before the picker opens, since the sheet is looked up right
        // after the call.
        presentZoomTargetPickers(controller(), &window);
        // The caller's copy is older than what is stored.
        ZoomSegment seen = z;
        // Differs from the stored 3 on purpose: the sheet has to look the zoom up by its id and
        // not trust the copy it was handed.
        seen.level = 0.5;
        bool ended = false;
        openZoomTargetPicker(controller(), scene(1), seen, [&ended] { ended = true; });
        auto *sheet = window.findChild<ZoomTargetPickerSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->state().level(), 3.0);
        // Changes the stored level while the sheet is open and its own level has not been touched,
        // so the sheet follows.
        setZoomLevel(controller(), scene(1), z.id, 1.5);
        QCOMPARE(sheet->state().level(), 1.5);
        if (stillFirst)
            QTRY_VERIFY(ended);
        // Counted after the level change, so that step is not taken for one made by the sheet.
        const int steps = f->undo.undoCount();
        QTest::keyClick(sheet, Qt::Key(key));
        QVERIFY(!controller().zoomTargetPicker());
        const ZoomSegment now = scene(1)->zoomSegments().first();
        QCOMPARE(now.level, 1.5);
        QCOMPARE(now.targetU, std::optional<double>(0.25));
        QCOMPARE(now.targetV, std::optional<double>(0.75));
        // Return commits the same point and level, which is no change, and Escape commits nothing.
        // Neither key adds a step.
        QCOMPARE(f->undo.undoCount(), steps);
        QTRY_VERIFY(ended);
        // In the rows where the key came first, the still arrives after the sheet was closed. It
        // must not write to the zoom either.
        QCOMPARE(scene(1)->zoomSegments().first(), now);
        // The sheet is not necessarily gone at the moment it closes, so its removal is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<ZoomTargetPickerSheet *>(), 60000);
    }

    // The sheet's own level is the one stored, whatever is stored meanwhile.
    void aLevelSetInTheSheetWins()
    {
        const ZoomSegment z = zoom(1, 3, 3, false, 0.25, 0.75);
        scene(1)->setZoomSegments({z});
        ZoomTargetPickerContext c = context();
        c.sceneID = scene(1)->id();
        c.segmentID = z.id;
        c.level = 3;
        // The same context is published and given to the sheet, because here the test builds the
        // sheet itself instead of leaving that to a window.
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(c));
        ZoomTargetPickerSheet sheet(c, controller());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The slider counts in hundredths, so 200 is level 2.
        sheet.findChild<QSlider *>()->setValue(200);
        setZoomLevel(controller(), scene(1), z.id, 1.5);
        // Once the user has set a level in the sheet, later changes to the stored zoom no longer
        // replace it.
        QCOMPARE(sheet.state().level(), 2.0);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(scene(1)->zoomSegments().first().level, 2.0);
    }

    // ---- The commit ----

    void commitSnapsTheLevel_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("stored");
        // Levels go in steps of 0.05: 1.234 / 0.05 = 24.68 rounds to 25, which is 1.25.
        QTest::newRow("1.234") << 1.234 << 1.25;
        // Values outside the range end at its limits, 0.5 and 3.
        QTest::newRow("0.3") << 0.3 << 0.5;
        QTest::newRow("3.4") << 3.4 << 3.0;
        QTest::newRow("2") << 2.0 << 2.0;
    }

    void commitSnapsTheLevel()
    {
        QFETCH(double, level);
        QFETCH(double, stored);
        QCOMPARE(snappedPickerLevel(level), stored);
    }

    void commitAimsTheZoom()
    {
        const ZoomSegment z = zoom(1, 3, 2, std::nullopt);
        scene(1)->setZoomSegments({z});
        ZoomTargetPickerContext c = context();
        c.sceneID = scene(1)->id();
        c.segmentID = z.id;
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(c));
        // The pin is given in still fractions, so the commit has to turn it back into the media
        // point (0.25, 0.75).
        f->roundTrip([&] { setZoomTarget(controller(), c, c.imagePoint({0.25, 0.75}), 1.234); },
                     QStringLiteral("Set Zoom Target"));
        QVERIFY(!controller().zoomTargetPicker());
        const ZoomSegment now = scene(1)->zoomSegments().first();
        // Aiming by hand switches following off explicitly, where the zoom had no setting before.
        QCOMPARE(now.autoTarget, false);
        QVERIFY(std::abs(*now.targetU - 0.25) < 1e-12);
        QVERIFY(std::abs(*now.targetV - 0.75) < 1e-12);
        QCOMPARE(now.level, 1.25);
        QCOMPARE(now.start, 1.0);
        // The same point and level again: no step.
        const int steps = f->undo.undoCount();
        // 1.25 is what 1.234 was stored as, so nothing differs now and no step may be added.
        setZoomTarget(controller(), c, c.imagePoint({0.25, 0.75}), 1.25);
        QCOMPARE(f->undo.undoCount(), steps);
        // A zoom that is gone: the sheet closes, nothing else.
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(c));
        // Removes the zoom behind the open sheet. The commit finds no zoom with that id and only
        // closes the picker.
        scene(1)->setZoomSegments({});
        setZoomTarget(controller(), c, {0.5, 0.5}, 2);
        QVERIFY(!controller().zoomTargetPicker());
        QCOMPARE(f->undo.undoCount(), steps);
    }

    // ---- The sheet's rules ----

    void pictureSizes_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("shown");
        // The picture is fitted into 640 by 400. For 1920 by 1080 the width is the tighter limit:
        // 640 / 1920 = 1/3 gives 640 by 360.
        QTest::newRow("16:9") << QSizeF(1920, 1080) << QSizeF(640, 360);
        // Here the height limits: 400 / 1920 * 1080 = 225.
        QTest::newRow("9:16") << QSizeF(1080, 1920) << QSizeF(225, 400);
        QTest::newRow("square") << QSizeF(500, 500) << QSizeF(400, 400);
        // A size of zero has no proportions to keep. It is shown as a square, which avoids a
        // division by zero.
        QTest::newRow("empty") << QSizeF(0, 0) << QSizeF(400, 400);
    }

    void pictureSizes()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, shown);
        const QSizeF got = ZoomTargetSheetState::pictureSize(image);
        QVERIFY(std::abs(got.width() - shown.width()) < 1e-9 && std::abs(got.height() - shown.height()) < 1e-9);
    }

    void sheetLevelSteps()
    {
        ZoomTargetPickerContext c = context();
        c.level = 1.0;
        ZoomTargetSheetState state(c);
        // There is no pin before the sheet is shown, so there is nothing to commit and no window
        // to draw.
        QVERIFY(!state.canCommit());
        QCOMPARE(state.window(), std::nullopt);
        state.shown();
        // Without a target on the zoom the pin starts at the media's centre, which is not the
        // centre of the still.
        QVERIFY(targetNear(*state.pin(), c.imagePoint({0.5, 0.5})));
        // Trackpad: 5 points twice.
        state.scroll(5, true);
        // A trackpad point adds 0.004, so five points give 0.02. That is too little for a step,
        // and the visible level stays at 1.0.
        QVERIFY(std::abs(state.rawLevel() - 1.02) < 1e-12);
        QCOMPARE(state.level(), 1.0);
        state.scroll(5, true);
        // The raw level adds up between events. If it were rounded each time, slow scrolling would
        // never leave 1.0. Now 1.04 is nearer to 1.05.
        QVERIFY(std::abs(state.rawLevel() - 1.04) < 1e-12);
        QCOMPARE(state.level(), 1.05);
        // A wheel: 5 lines.
        state.scroll(5, false);
        // A wheel line adds 0.05: 1.04 + 0.25 = 1.29, which is shown as 1.3.
        QVERIFY(std::abs(state.level() - 1.3) < 1e-12);
        state.scroll(1000, false);
        // The raw level is clamped as well, so scrolling back takes effect at once instead of
        // first using up the excess.
        QCOMPARE(state.rawLevel(), 3.0);
        QCOMPARE(state.levelText(), QStringLiteral("3×"));
        state.scroll(-1000, true);
        QCOMPARE(state.rawLevel(), 0.5);
        // Below level 1 the picture gets smaller, so the magnifier changes its sign.
        QCOMPARE(state.magnifier(), ZoomTargetSheetState::Magnifier::zoomOut);
        state.slide(1.234);
        QCOMPARE(state.level(), 1.25);
        // The slider sets the raw level to the rounded value too, so later scrolling goes on from
        // what is shown.
        QCOMPARE(state.rawLevel(), 1.25);
        QCOMPARE(state.levelText(), QStringLiteral("1.25×"));
        QCOMPARE(state.magnifier(), ZoomTargetSheetState::Magnifier::zoomIn);
        // The window follows the snapped level, the pin stays where it was put.
        state.aimAt({0, 0}, {400, 200});
        // The picture's corner is off the media, so the pin goes to the media's top left corner.
        QVERIFY(targetNear(*state.pin(), QPointF(0.4, 0.2)));
        // 1 / 1.25 = 0.8 of the still.
        QVERIFY(std::abs(state.window()->width() - 0.8) < 1e-12);
        state.resetToCenter();
        QVERIFY(targetNear(*state.pin(), c.imagePoint({0.5, 0.5})));
    }

    void sheetStartsOnTheZoomsTarget()
    {
        ZoomTargetPickerContext c = context();
        // Set in the context, this point takes the place of the media's centre as the first pin.
        c.initialMediaTarget = QPointF(0.25, 0.75);
        ZoomTargetSheetState state(c);
        state.shown();
        QVERIFY(targetNear(*state.pin(), c.imagePoint({0.25, 0.75})));
    }

    // ---- The sheet itself ----

    void clickAndReturnSetTheTarget()
    {
        const ZoomSegment z = zoom(1, 3, 2, std::nullopt);
        scene(1)->setZoomSegments({z});
        ZoomTargetPickerContext c = context();
        c.sceneID = scene(1)->id();
        c.segmentID = z.id;
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(c));
        ZoomTargetPickerSheet sheet(c, controller());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The 160 by 90 still has the proportions 16:9, so it fills the full width of 640.
        QCOMPARE(sheet.picture()->size(), QSize(640, 360));
        // The hint wraps within the picture's width and shows all its lines.
        auto *hint = sheet.findChild<QLabel *>(QStringLiteral("zoomTargetHint"));
        QVERIFY(hint);
        QCOMPARE(hint->width(), 640);
        // A wrapped label can be squeezed below the height that its text needs. That would cut off
        // the last line without any error.
        QVERIFY(hint->height() >= hint->heightForWidth(640));
        // A click at the media's top-left quarter point.
        const QPointF at = c.imagePoint({0.25, 0.25});
        // The media point lies at (0.5, 0.3) of the still, about pixel (320, 108) of the picture.
        QTest::mouseClick(sheet.picture(), Qt::LeftButton, {}, QPoint(int(at.x() * 640), int(at.y() * 360)));
        // Mouse positions are whole pixels, so the pin may be off by a pixel or so.
        QVERIFY(std::abs(sheet.state().pin()->x() - at.x()) < 2.0 / 640);
        // A wheel step over the sheet (not the picture) raises the level.
        QWheelEvent wheel(QPointF(5, 5), sheet.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the sheet itself. One notch of 120 units raises the level from 1.5 by one step
        // of 0.05.
        QApplication::sendEvent(&sheet, &wheel);
        QCOMPARE(sheet.state().level(), 1.55);
        QTest::keyClick(&sheet, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), 60000);
        QVERIFY(!controller().zoomTargetPicker());
        const ZoomSegment now = scene(1)->zoomSegments().first();
        QCOMPARE(now.autoTarget, false);
        // One pixel in height is 1 / (360 * 0.4) of the media, about 0.007, so 0.01 allows for the
        // rounding of the click.
        QVERIFY(std::abs(*now.targetU - 0.25) < 0.01);
        QVERIFY(std::abs(*now.targetV - 0.25) < 0.01);
        QCOMPARE(now.level, 1.55);
        QCOMPARE(f->undo.undoActionName(), QStringLiteral("Set Zoom Target"));
    }

    void escapeLeavesTheZoomAlone()
    {
        const ZoomSegment z = zoom(1, 3, 2, std::nullopt);
        scene(1)->setZoomSegments({z});
        ZoomTargetPickerContext c = context();
        c.sceneID = scene(1)->id();
        c.segmentID = z.id;
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(c));
        ZoomTargetPickerSheet sheet(c, controller());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Moves the pin first, so that there is a change in the sheet for Escape to discard.
        QTest::mouseClick(sheet.picture(), Qt::LeftButton, {}, QPoint(10, 10));
        const int steps = f->undo.undoCount();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isVisible(), 60000);
        QVERIFY(!controller().zoomTargetPicker());
        // The whole segment is compared, so its absent target setting must not have turned into an
        // explicit one.
        QCOMPARE(scene(1)->zoomSegments().first(), z);
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void wheelsElsewhereAreLeftAlone()
    {
        ZoomTargetPickerSheet sheet(context(), controller());
        // Keeps modality out of the test: whether the other window gets its wheel event should
        // depend only on how the sheet handles wheels.
        sheet.setWindowModality(Qt::NonModal);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QSlider other;
        other.setRange(0, 100);
        // In the middle of its range, so a wheel step in either direction changes it.
        other.setValue(50);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QWheelEvent wheel(QPointF(5, 5), other.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&other, &wheel);
        // The slider moved, so the sheet did not swallow a wheel event meant for another widget.
        QVERIFY(other.value() != 50);
        // The level from the context, untouched by the wheel over the slider.
        QCOMPARE(sheet.state().level(), 1.5);
    }

    void theWindowPresentsAndClosesSheets()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        presentZoomTargetPickers(controller(), &window);
        // Publishing a context is enough to bring up a sheet. Its ids belong to no scene, and
        // showing and closing it must work all the same.
        controller().setZoomTargetPicker(std::make_shared<ZoomTargetPickerContext>(context()));
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<ZoomTargetPickerSheet *>() && window.findChild<ZoomTargetPickerSheet *>()->isVisible(), 60000);
        ZoomTargetPickerSheet *sheet = window.findChild<ZoomTargetPickerSheet *>();
        QTest::keyClick(sheet, Qt::Key_Escape);
        // Closing by key also clears the picker on the controller, so the same zoom can be opened
        // again.
        QVERIFY(!controller().zoomTargetPicker());
        // Checks that the closed sheet is really removed from the window, as otherwise a new child
        // would be left behind by each opening.
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<ZoomTargetPickerSheet *>(), 60000);
    }
};

KINORA_TEST_MAIN(ZoomTargetPickerTest)
#include "tst_zoom_target_picker.moc"
