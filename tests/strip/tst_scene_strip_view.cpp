// The scene strip offscreen on a fake page: the transport, scrubbing with the mouse, tile
// clicks, the tiles' context menu with undo and redo, the readout, the playhead and what the
// strip reports to the window.
#include "controller/EditFixture.h"

#include "controller/Selection.h"
#include "strip/PlaybackClock.h"
#include "strip/SceneLaneArea.h"
#include "strip/SceneStripView.h"
#include "strip/StripButtons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include "support/PaintWatch.h"
#include "support/TestMain.h"

#include <cmath>

using namespace kinora;
using namespace kinora::strip;
using namespace kinora::testing;

namespace {

// A press, moves and a release, each carrying the held button as a user's drag does.
void stripDrag(QWidget *widget, QPointF from, const QList<QPointF> &through)
{
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (const QPointF &at : through)
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::LeftButton, Qt::NoButton);
}

} // namespace

class SceneStripViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> m_fixture;
    std::unique_ptr<SceneStripView> m_strip;

    Project &project() { return m_fixture->project(); }
    ProjectController &controller() { return m_fixture->controller(); }
    SceneLaneArea *lane() { return m_strip->laneArea(); }
    ScenePtr scene(int i) { return project().scenes().at(i); }

    // Scenes of 2, 3 and 4 s on a loaded page, the strip 1000 px wide and shown.
    void showStrip(const QList<double> &durations = {2, 3, 4})
    {
        QStringList labels;
        for (qsizetype i = 0; i < durations.size(); ++i)
            labels << QStringLiteral("Scene %1").arg(i + 1);
        m_fixture->scenes(labels, durations);
        m_strip = std::make_unique<SceneStripView>(controller(), [] {});
        // A tile dragged here is let go nowhere: drops are the drop tests' business.
        StripDragServices services;
        services.execDrag = [](QDrag &) { return Qt::IgnoreAction; };
        m_strip->setDragServices(services);
        m_strip->resize(1000, m_strip->sizeHint().height());
        m_strip->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    }

    QPointF tileCentre(int index) { return lane()->tileRect(index).center(); }

    // The tile's context menu as a right click opens it.
    QMenu *openTileMenu(int index)
    {
        const QPoint at = tileCentre(index).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, lane()->mapToGlobal(at));
        QApplication::sendEvent(lane(), &event);
        QMenu *menu = nullptr;
        [&] { QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))); }();
        return menu;
    }

    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

private slots:
    void init() { m_fixture = std::make_unique<EditFixture>(); }

    void cleanup()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        m_strip.reset();
        m_fixture.reset();
    }

    void showsNothingWithoutScenes()
    {
        project().setScenes({});
        QWidget window;
        auto *strip = new SceneStripView(controller(), [] {}, &window);
        window.show();
        QVERIFY(!strip->isVisible());
        QVERIFY(!strip->clock().isActive());
        // A first scene added by any means shows the whole strip, clock and all.
        project().addScene(QStringLiteral("A"), 3);
        QVERIFY(strip->isVisible());
        QVERIFY(strip->clock().isActive());
        QVERIFY(strip->playButton()->isVisible());
        project().setScenes({});
        QVERIFY(!strip->isVisible());
        QVERIFY(!strip->clock().isActive());
        // Nor does a hidden window's strip run a clock.
        project().addScene(QStringLiteral("B"), 3);
        QVERIFY(strip->clock().isActive());
        window.hide();
        QVERIFY(!strip->clock().isActive());
    }

    void playAtTheEndRewinds()
    {
        showStrip();
        project().setGlobalTime(9.0);
        project().setSelectedSceneID(scene(2)->id());
        QTest::mouseClick(m_strip->playButton(), Qt::LeftButton);
        QCOMPARE(project().playbackState(), Project::PlaybackState::playing);
        QCOMPARE(project().globalTime(), 0.0);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(0)->id()));
        QCOMPARE(m_strip->playButton()->accessibleName(), QStringLiteral("Pause"));
        // The clock runs while the strip shows: the playhead moves on its own.
        QTRY_VERIFY(project().globalTime() > 0);
        QTest::mouseClick(m_strip->playButton(), Qt::LeftButton);
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
        QCOMPARE(m_strip->playButton()->accessibleName(), QStringLiteral("Play"));
    }

    void playDoesNothingDuringAnExport()
    {
        showStrip();
        controller().setIsExporting(true);
        QTest::mouseClick(m_strip->playButton(), Qt::LeftButton);
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
    }

    // x in lane coordinates; below 0 and past the lane's width the drag left the lanes.
    void scrubSeeksAlongTheLane_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<double>("time");
        QTest::newRow("left past the start") << QList<double>{500, -80} << 0.0;
        QTest::newRow("right past the end") << QList<double>{500, 5000} << 9.0;
        QTest::newRow("inside") << QList<double>{100} << -1.0; // -1: the lane's own scale
    }
    void scrubSeeksAlongTheLane()
    {
        QFETCH(QList<double>, xs);
        QFETCH(double, time);
        showStrip();
        const double headroom = 5; // above the tiles
        QList<QPointF> moves;
        for (double x : xs)
            moves << QPointF(x, headroom);
        QSignalSpy scrubbing(m_strip.get(), &SceneStripView::scrubbingChanged);
        stripDrag(lane(), QPointF(300, headroom), moves);
        const double expected = time >= 0 ? time : 9.0 * xs.last() / lane()->width();
        QCOMPARE(project().globalTime(), expected);
        QCOMPARE(scrubbing.size(), 2);
        QVERIFY(!m_strip->isScrubbing());
        QCOMPARE(project().playbackState(), Project::PlaybackState::stopped);
    }

    // The seek of a scrub step or a tile click moves the playhead itself; the stopped-playhead
    // follower has nothing to add, and the page is sought once per step.
    void eachStepSeeksThePageOnce()
    {
        showStrip();
        QVERIFY(m_strip->clock().isActive());
        const auto pageSeeks = [this] { return m_fixture->rig->ranWith(QStringLiteral("__seekProject")).size(); };
        const qsizetype before = pageSeeks();
        stripDrag(lane(), QPointF(100, 5), {QPointF(200, 5), QPointF(300, 5)});
        QCOMPARE(pageSeeks(), before + 3);
        QTest::mouseClick(lane(), Qt::LeftButton, Qt::NoModifier, tileCentre(2).toPoint());
        QCOMPARE(pageSeeks(), before + 4);
        // A time set by other code is still brought to the page, once.
        project().setGlobalTime(1.25);
        QCOMPARE(pageSeeks(), before + 5);
    }

    // With minimum distance 0, the press itself seeks: in the headroom or in a gap.
    void pressOutsideTheTilesSeeksAtOnce()
    {
        showStrip();
        const QRectF first = lane()->tileRect(0);
        const QPointF gap(first.right() + 1.5, first.center().y());
        QTest::mousePress(lane(), Qt::LeftButton, Qt::NoModifier, gap.toPoint());
        QVERIFY(m_strip->isScrubbing());
        QCOMPARE(project().globalTime(), 9.0 * gap.toPoint().x() / lane()->width());
        QTest::mouseRelease(lane(), Qt::LeftButton, Qt::NoModifier, gap.toPoint());
        QVERIFY(!m_strip->isScrubbing());
    }

    void clickOnATileJumpsToItsStart_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<double>("time");
        QTest::newRow("first") << 0 << 0.0;
        QTest::newRow("second") << 1 << 2.0;
        QTest::newRow("third") << 2 << 5.0;
    }
    void clickOnATileJumpsToItsStart()
    {
        QFETCH(int, tile);
        QFETCH(double, time);
        showStrip();
        project().setGlobalTime(8.5);
        const SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-a"));
        scene(2)->setElements({text});
        project().setSelectedSceneID(scene(2)->id());
        controller().setSelection(SelectedItem::element(text.id));
        QTest::mouseClick(lane(), Qt::LeftButton, Qt::NoModifier, tileCentre(tile).toPoint());
        QCOMPARE(project().globalTime(), time);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(tile)->id()));
        QVERIFY(!controller().selectedElementID());
        QVERIFY(!m_strip->isScrubbing());
    }

    // A press that ends on another tile is no click.
    void pressAndReleaseOnDifferentTilesIsNoClick()
    {
        showStrip();
        project().setGlobalTime(8.5);
        stripDrag(lane(), tileCentre(0), {tileCentre(2)});
        QCOMPARE(project().globalTime(), 8.5);
    }

    // The menu of the tile at `tile`, its entry `entry`: one undoable step; afterwards the
    // scene labels read `labels`.
    void tileMenuEditsScenes_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("Duplicate") << 1 << "Duplicate" << "Duplicate Scene"
                                   << QStringList{"Scene 1", "Scene 2", "Scene 2 Copy", "Scene 3"};
        QTest::newRow("Delete") << 0 << "Delete" << "Delete Scene" << QStringList{"Scene 2", "Scene 3"};
    }
    void tileMenuEditsScenes()
    {
        QFETCH(int, tile);
        QFETCH(QString, entry);
        QFETCH(QString, step);
        QFETCH(QStringList, labels);
        showStrip();
        m_fixture->roundTrip(
            [&] {
                QMenu *menu = openTileMenu(tile);
                QVERIFY(menu);
                QAction *action = SceneStripViewTest::entry(menu, entry);
                QVERIFY(action);
                action->trigger();
                menu->close();
            },
            step);
        QStringList shown;
        for (const TileSpan &span : m_strip->laneLayout().tiles())
            shown << span.scene->label();
        QCOMPARE(shown, labels);
    }

    void deletingTheOnlySceneEmptiesTheStrip()
    {
        showStrip({3});
        QMenu *menu = openTileMenu(0);
        QVERIFY(menu);
        entry(menu, QStringLiteral("Delete"))->trigger();
        menu->close();
        QVERIFY(project().scenes().isEmpty());
        QVERIFY(!m_strip->isVisible());
        QVERIFY(m_fixture->undo.undo());
        QCOMPARE(project().scenes().size(), 1);
        QVERIFY(m_strip->isVisible());
    }

    void noMenuOutsideTheTiles()
    {
        showStrip();
        const QPoint headroom(100, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, headroom, lane()->mapToGlobal(headroom));
        QApplication::sendEvent(lane(), &event);
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activePopupWidget());
    }

    void playheadFollowsTheTime_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("fraction"); // of the lane's width
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("middle") << 4.5 << 0.5;
        QTest::newRow("past the end") << 20.0 << 1.0;
    }
    void playheadFollowsTheTime()
    {
        QFETCH(double, time);
        QFETCH(double, fraction);
        showStrip();
        project().setGlobalTime(time);
        auto *playhead = m_strip->playhead();
        const double centre = playhead->x() + playhead->width() / 2.0;
        QVERIFY2(std::abs(centre - (lane()->x() + fraction * lane()->width())) <= 1,
                 qPrintable(QString::number(centre)));
        QVERIFY(playhead->testAttribute(Qt::WA_TransparentForMouseEvents));
        // It spans the headroom, the tiles, the gap and the music lane.
        QVERIFY(playhead->height() >= 104);
    }

    // Clock ticks that keep the playhead on its pixel repaint nothing of it; a tick that moves
    // it repaints only the strips it leaves and covers (and the readout, whose text changed).
    void playheadRepaintsOnlyWhatChanged()
    {
        showStrip();
        QWidget *playhead = m_strip->playhead();
        auto *timecode = m_strip->findChild<QLabel *>(QStringLiteral("timecode"));
        QVERIFY(timecode);
        PaintWatch counter(m_strip.get());
        const auto flush = [&] { QVERIFY(counter.flush()); };
        project().setGlobalTime(1.0);
        flush();

        // 9 s over the lane: about a tenth of a pixel per millisecond.
        const double secondsPerPixel = 9.0 / lane()->width();
        counter.reset();
        for (int tick = 1; tick <= 10; ++tick) {
            project().setGlobalTime(1.0 + tick * secondsPerPixel / 20);
            flush();
            if (QTest::currentTestFailed())
                return;
        }
        // At most one pixel boundary crossed in half a pixel.
        QVERIFY2(counter.paintsOf(playhead) <= 1, qPrintable(QString::number(counter.paintsOf(playhead))));

        const QRect before = playhead->geometry();
        counter.reset();
        project().setGlobalTime(1.0 + 12 * secondsPerPixel);
        flush();
        const QRect after = playhead->geometry();
        QVERIFY(after.x() > before.x() + 8);
        QCOMPARE(counter.paintsOf(playhead), 1);
        const QRegion allowed = QRegion(before) + after + counter.sentinelRect()
                                + QRect(timecode->mapTo(m_strip.get(), QPoint(0, 0)), timecode->size());
        const QRegion stray = counter.painted - allowed;
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("painted outside: %1,%2 %3x%4")
                                                 .arg(stray.boundingRect().x()).arg(stray.boundingRect().y())
                                                 .arg(stray.boundingRect().width()).arg(stray.boundingRect().height())));
    }

    // Short scenes keep tiles at their minimum width; time still lands on the tiles: a scrub
    // at a tile's left edge seeks its scene's start, and the playhead at a scene's start
    // stands on its tile's edge.
    void timeFollowsTheTiles_data()
    {
        QTest::addColumn<QList<double>>("durations");
        QTest::newRow("0.1 s and 10 s") << QList<double>{0.1, 10};
        QTest::newRow("0.5, 0.5 and 20 s") << QList<double>{0.5, 0.5, 20};
    }
    void timeFollowsTheTiles()
    {
        QFETCH(QList<double>, durations);
        showStrip(durations);
        QCOMPARE(lane()->tileRect(0).width(), StripMetrics::minimumTileWidth);
        double start = 0;
        for (qsizetype i = 0; i < durations.size(); ++i) {
            const double edge = lane()->tileRect(i).left();
            stripDrag(lane(), QPointF(lane()->width() / 2.0, 5), {QPointF(edge, 5)});
            QVERIFY2(qAbs(project().globalTime() - start) < 1e-9, qPrintable(QString::number(project().globalTime())));
            project().setGlobalTime(start);
            auto *playhead = m_strip->playhead();
            const double centre = playhead->x() + playhead->width() / 2.0;
            QVERIFY2(qAbs(centre - (lane()->x() + edge)) <= 1, qPrintable(QString::number(centre)));
            start += durations.at(i);
        }
        const QRectF last = lane()->tileRect(durations.size() - 1);
        QVERIFY(last.right() <= lane()->width());
    }

    // Dragging a 3 s tile's trailing edge 64 px adds 64 px of time at the strip's scale, and
    // the longer strip still shows every tile whole.
    void resizeFollowsThePointer()
    {
        showStrip({3, 3, 3, 26});
        const double scale = m_strip->laneLayout().scale();
        const QRectF third = lane()->tileRect(2);
        const QPointF edge(third.right() - 3, third.center().y());
        QMouseEvent hover(QEvent::MouseMove, edge, lane()->mapToGlobal(edge), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(lane(), &hover);
        QVERIFY(lane()->resizeHandleRect(2).contains(edge));
        const QPointF to = edge + QPointF(64, 0);
        stripDrag(lane(), edge, {edge + QPointF(20, 0), to});
        const double expected = std::round((3 + 64 / scale) * 10) / 10;
        QCOMPARE(scene(2)->duration(), expected);
        QVERIFY(expected < 6);
        const QRectF last = lane()->tileRect(3);
        QVERIFY(last.right() <= lane()->width());
        QVERIFY(!m_strip->resizePreview());
    }

    void readoutShowsTimeAndTotal()
    {
        showStrip();
        project().setFps(60);
        project().setGlobalTime(75.5);
        QCOMPARE(m_strip->timecodeLabel()->text(), QStringLiteral("01:15:30"));
        QCOMPARE(m_strip->totalLabel()->text(), QStringLiteral("9s"));
        scene(2)->setDuration(55);
        QCOMPARE(m_strip->totalLabel()->text(), QStringLiteral("1m"));
        // While a scene is previewed at another length the total follows the preview.
        m_strip->setResizePreview(ResizePreview{scene(0)->id(), 3, false});
        QCOMPARE(m_strip->totalLabel()->text(), QStringLiteral("1m 1s"));
    }

    // The total keeps its fraction, as the window's other lengths do.
    void totalShowsItsFraction_data()
    {
        QTest::addColumn<QList<double>>("durations");
        QTest::addColumn<QString>("text");
        QTest::newRow("a quarter second") << QList<double>{0.25} << QStringLiteral("0.25s");
        QTest::newRow("ten and a quarter") << QList<double>{4, 6.25} << QStringLiteral("10.25s");
        QTest::newRow("a minute and a half second") << QList<double>{30, 31.5} << QStringLiteral("1m 1.5s");
        QTest::newRow("whole seconds") << QList<double>{2, 3, 4} << QStringLiteral("9s");
        QTest::newRow("whole minutes") << QList<double>{60, 60} << QStringLiteral("2m");
    }
    void totalShowsItsFraction()
    {
        QFETCH(QList<double>, durations);
        QFETCH(QString, text);
        showStrip(durations);
        QCOMPARE(m_strip->totalLabel()->text(), text);
    }

    void selectedTileCentreIsReported()
    {
        showStrip();
        QSignalSpy centre(m_strip.get(), &SceneStripView::selectedTileCentreChanged);
        project().setSelectedSceneID(scene(1)->id());
        QCOMPARE(centre.size(), 1);
        const double expected = lane()->x() + lane()->tileRect(1).center().x();
        QCOMPARE(centre.last().at(0).value<std::optional<double>>(), std::optional<double>(expected));
        project().setSelectedSceneID(std::nullopt);
        QCOMPARE(centre.last().at(0).value<std::optional<double>>(), std::optional<double>());
    }

    void hoverShowsTheTileLabel()
    {
        showStrip();
        QTest::mouseMove(lane(), tileCentre(1).toPoint());
        QCOMPARE(m_strip->hoveredSceneID(), std::optional<QUuid>(scene(1)->id()));
        QTRY_COMPARE(lane()->labelOpacity(scene(1)->id()), 1.0);
        QTest::mouseMove(lane(), QPoint(int(lane()->tileRect(1).right() + 1.5), 40)); // the gap
        QCOMPARE(m_strip->hoveredSceneID(), std::optional<QUuid>());
        QTRY_COMPARE(lane()->labelOpacity(scene(1)->id()), 0.0);
    }

    // Each entry lights the plate and bounces the plus once; a press shrinks the plate to 94 %
    // on a spring and the release brings it back.
    void addSceneButtonAnswersThePointer()
    {
        showStrip();
        auto *button = qobject_cast<AddSceneButton *>(m_strip->addSceneButton());
        QVERIFY(button);
        for (int entry = 1; entry <= 2; ++entry) {
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), button->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(button, &enter);
            QVERIFY(button->isHovered());
            QCOMPARE(button->arrivals(), entry);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            QVERIFY(!button->isHovered());
        }
        QTest::mousePress(button, Qt::LeftButton);
        QTRY_VERIFY(std::abs(button->pressScale() - 0.94) < 1e-6);
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_VERIFY(std::abs(button->pressScale() - 1.0) < 1e-6);
        QCOMPARE(project().scenes().size(), 4); // and the click added a scene
    }

    // A strip nobody sees shows a hovered tile's label at once, without animating it.
    void hoverOnAHiddenStripNeedsNoAnimation()
    {
        m_fixture->scenes({QStringLiteral("A"), QStringLiteral("B")}, {2, 3});
        SceneStripView strip(controller(), [] {});
        QVERIFY(!strip.isVisible()); // made without a parent, it waits to be shown
        strip.resize(800, strip.sizeHint().height());
        strip.setHoveredSceneID(scene(1)->id());
        QCOMPARE(strip.laneArea()->labelOpacity(scene(1)->id()), 1.0);
        const QImage shot = strip.grab().toImage();
        const QRectF tile = strip.laneArea()->tileRect(1).translated(strip.laneArea()->pos());
        // The label's dark plate in the tile's bottom-left corner.
        QVERIFY2(qGray(shot.pixel(int(tile.left()) + 6, int(tile.bottom()) - 8)) < 128,
                 qPrintable(QColor(shot.pixel(int(tile.left()) + 6, int(tile.bottom()) - 8)).name()));
    }
};

KINORA_TEST_MAIN(SceneStripViewTest)
#include "tst_scene_strip_view.moc"
