// The rules of a scene's resize handle: the snap length, the dot, when the handle shows, and
// the length each pointer position gives while the handle is dragged.
#include "strip/SceneDrops.h"
#include "strip/SceneResize.h"

#include <QMimeData>
#include <QTest>
#include "support/TestMain.h"

using namespace kinora;
using namespace kinora::strip;

using Seconds = std::optional<double>;
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qsizetype>)

class SceneResizeTest : public QObject
{
    Q_OBJECT

    // Three scenes of 3 s on a 900 px lane, the one at `index` dragged.
    static SceneResizeContext threeScenes(int index, Seconds mediaTick = std::nullopt)
    {
        SceneResizeContext context;
        context.stripWidth = 900;
        context.priorDuration = 3.0 * index;
        context.laterDuration = 3.0 * (2 - index);
        context.totalAtStart = 9;
        context.mediaTick = mediaTick;
        return context;
    }

private slots:
    void mediaTick_data()
    {
        QTest::addColumn<Seconds>("longest");
        QTest::addColumn<Seconds>("tick");
        QTest::newRow("no video") << Seconds() << Seconds();
        QTest::newRow("3.1 s rounds up to 3.25") << Seconds(3.1) << Seconds(3.25);
        QTest::newRow("a quarter exactly stays") << Seconds(4.5) << Seconds(4.5);
        QTest::newRow("very short video: 0.25") << Seconds(0.01) << Seconds(0.25);
        QTest::newRow("longer than ten minutes: 600") << Seconds(700) << Seconds(600);
    }
    void mediaTick()
    {
        QFETCH(Seconds, longest);
        QFETCH(Seconds, tick);
        QCOMPARE(resizeMediaTick(longest), tick);
    }

    void mediaDot_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<Seconds>("longest");
        QTest::addColumn<bool>("dot");
        QTest::newRow("2.0 s scene, 2.2 s video") << 2.0 << Seconds(2.2) << false;
        QTest::newRow("2.0 s scene, 2.3 s video") << 2.0 << Seconds(2.3) << true;
        QTest::newRow("longer than its video") << 5.0 << Seconds(2.3) << false;
        QTest::newRow("no video") << 1.0 << Seconds() << false;
    }
    void mediaDot()
    {
        QFETCH(double, duration);
        QFETCH(Seconds, longest);
        QFETCH(bool, dot);
        QCOMPARE(showsMediaDot(duration, longest), dot);
    }

    void handlePresence()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QVERIFY(showsResizeHandle(a, a, std::nullopt, std::nullopt));
        QVERIFY(!showsResizeHandle(a, b, std::nullopt, std::nullopt));
        // Hidden on every tile while a tile is dragged to a new place...
        QVERIFY(!showsResizeHandle(a, a, b, std::nullopt));
        // ...but kept on the tile being resized, wherever the pointer is.
        QVERIFY(showsResizeHandle(a, std::nullopt, std::nullopt, ResizePreview{a, 4, false}));
        QVERIFY(!showsResizeHandle(b, std::nullopt, std::nullopt, ResizePreview{a, 4, false}));
    }

    void contextFromScenes()
    {
        Project project;
        for (double d : {2.0, 3.0, 4.0})
            project.addScene(QStringLiteral("S"), d);
        const SceneResizeContext context = SceneResizeContext::of(project.scenes(), 1, 800);
        QCOMPARE(context.stripWidth, 800.0);
        QCOMPARE(context.priorDuration, 2.0);
        QCOMPARE(context.laterDuration, 4.0);
        QCOMPARE(context.totalAtStart, 9.0);
        QCOMPARE(context.mediaTick, Seconds()); // no video
    }

    void dragLengths_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<Seconds>("mediaTick");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("snapped");
        // The middle scene ends at 600 px. To its right the strip narrows every tile, and the
        // length is the one that puts the scene's end under the pointer: 3 * 700 / 200 - 3.
        QTest::newRow("middle scene grows") << 1 << Seconds() << 700.0 << 7.5 << false;
        QTest::newRow("just past its end: tenths") << 1 << Seconds() << 603.0 << 3.1 << false;
        QTest::newRow("at or past the lane's end: large but finite") << 1 << Seconds() << 5000.0 << 600.0 << false;
        // To the left the committed scale holds: 450 px is 4.5 s, 1.5 s after the scene's start.
        QTest::newRow("middle scene shrinks") << 1 << Seconds() << 450.0 << 1.5 << false;
        QTest::newRow("within 0.05 s of the start length holds it") << 1 << Seconds() << 600.0 << 3.0
                                                                    << false;
        QTest::newRow("never shorter than 0.25 s") << 1 << Seconds() << 310.0 << 0.25 << false;
        // The last scene has nothing after it: T / W seconds per pixel, also past the lane.
        QTest::newRow("last scene past the lane's end") << 2 << Seconds() << 1000.0 << 4.0 << false;
        QTest::newRow("last scene never past 600 s") << 2 << Seconds() << 100000.0 << 600.0 << false;
        // Snap reach: eight pixels' worth of time, 0.08 s here.
        QTest::newRow("near the video's length snaps") << 2 << Seconds(3.25) << 920.0 << 3.25 << true;
        QTest::newRow("just out of reach steps") << 2 << Seconds(3.25) << 934.0 << 3.3 << false;
    }
    void dragLengths()
    {
        QFETCH(int, index);
        QFETCH(Seconds, mediaTick);
        QFETCH(double, x);
        QFETCH(double, duration);
        QFETCH(bool, snapped);
        SceneResizeDrag drag(threeScenes(index, mediaTick));
        const auto step = drag.move(x, 3.0);
        QVERIFY(step);
        QCOMPARE(step->duration, duration);
        QCOMPARE(step->snapped, snapped);
        const Seconds committed = drag.finish();
        QVERIFY(committed);
        QCOMPARE(*committed, duration);
    }

    void dragKeepsItsBaseAndEndsOnce()
    {
        SceneResizeDrag drag(threeScenes(2));
        QVERIFY(!drag.isActive());
        QCOMPARE(drag.finish(), Seconds()); // nothing previewed, nothing to commit
        QVERIFY(drag.move(1000, 3.0));
        QVERIFY(drag.isActive());
        // The base stays the length the drag began with, whatever the scene says meanwhile:
        // back near 3 s holds 3 s.
        const auto back = drag.move(902, 5.0);
        QCOMPARE(back->duration, 3.0);
        QCOMPARE(drag.finish(), Seconds(3.0));
        QVERIFY(!drag.isActive());
        QCOMPARE(drag.finish(), Seconds());
    }

    void tooNarrowAStripPreviewsNothing()
    {
        SceneResizeContext context = threeScenes(1);
        context.stripWidth = 2;
        SceneResizeDrag drag(context);
        QVERIFY(!drag.move(1, 3.0));
        QCOMPARE(drag.finish(), Seconds());
    }

    void reorderInsertion_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("target");
        QTest::addColumn<std::optional<qsizetype>>("insertion");
        QTest::newRow("A onto C: after C") << 0 << 2 << std::optional<qsizetype>(3);
        QTest::newRow("D onto B: before B") << 3 << 1 << std::optional<qsizetype>(1);
        QTest::newRow("C onto D: after the last") << 2 << 3 << std::optional<qsizetype>(4);
        QTest::newRow("B onto itself: nowhere") << 1 << 1 << std::optional<qsizetype>();
    }
    void reorderInsertion()
    {
        QFETCH(int, from);
        QFETCH(int, target);
        QFETCH(std::optional<qsizetype>, insertion);
        QCOMPARE(strip::reorderInsertion(from, target), insertion);
    }

    void sceneDragDataRoundTrip()
    {
        const QUuid window = QUuid::createUuid();
        const QUuid scene = QUuid::createUuid();
        const auto data = sceneDragMimeData(window, scene);
        // Other programs get the scene's id in upper case.
        QCOMPARE(data->text(), scene.toString(QUuid::WithoutBraces).toUpper());
        const auto read = sceneDragData(*data);
        QVERIFY(read);
        QCOMPARE(read->window, window);
        QCOMPARE(read->scene, scene);
        QMimeData plain;
        plain.setText(data->text());
        QVERIFY(!sceneDragData(plain));
        QMimeData broken;
        broken.setData(sceneDragMimeType(), "not two ids");
        QVERIFY(!sceneDragData(broken));
    }
};

KINORA_TEST_GUILESS_MAIN(SceneResizeTest)
#include "tst_scene_resize.moc"
