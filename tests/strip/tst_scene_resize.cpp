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

    // Three scenes of 3 s on a 900 px lane: 100 px a second.
    static SceneResizeContext threeScenes(Seconds mediaTick = std::nullopt)
    {
        SceneResizeContext context;
        context.stripWidth = 900;
        context.pixelsPerSecond = 100;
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
        const SceneResizeContext context = SceneResizeContext::of(project.scenes(), 1, 810);
        QCOMPARE(context.stripWidth, 810.0);
        QCOMPARE(context.pixelsPerSecond, 90.0);
        QCOMPARE(context.mediaTick, Seconds()); // no video
        // A tile held at its minimum width leaves the others the rest of the lane.
        project.addScene(QStringLiteral("S"), 0.1);
        QCOMPARE(SceneResizeContext::of(project.scenes(), 1, 833).pixelsPerSecond, 90.0);
    }

    // The length follows the pointer's travel from the press at the strip's scale, wherever
    // the scene lies and whatever comes after it.
    void dragLengths_data()
    {
        QTest::addColumn<double>("press");
        QTest::addColumn<Seconds>("mediaTick");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("snapped");
        QTest::newRow("a middle scene grows 100 px: 1 s") << 598.0 << Seconds() << 698.0 << 4.0 << false;
        QTest::newRow("64 px is 0.64 s, not a runaway") << 600.0 << Seconds() << 664.0 << 3.6 << false;
        QTest::newRow("just past its end: tenths") << 600.0 << Seconds() << 608.0 << 3.1 << false;
        QTest::newRow("within 0.05 s of the start length holds it") << 600.0 << Seconds() << 604.0 << 3.0
                                                                    << false;
        QTest::newRow("shrinks") << 600.0 << Seconds() << 450.0 << 1.5 << false;
        QTest::newRow("never shorter than 0.25 s") << 600.0 << Seconds() << 310.0 << 0.25 << false;
        QTest::newRow("past the lane's end keeps the scale") << 900.0 << Seconds() << 1000.0 << 4.0 << false;
        QTest::newRow("never past 600 s") << 900.0 << Seconds() << 100000.0 << 600.0 << false;
        // Snap reach: eight pixels' worth of time, 0.08 s here.
        QTest::newRow("near the video's length snaps") << 900.0 << Seconds(3.25) << 920.0 << 3.25 << true;
        QTest::newRow("just out of reach steps") << 900.0 << Seconds(3.25) << 934.0 << 3.3 << false;
    }
    void dragLengths()
    {
        QFETCH(double, press);
        QFETCH(Seconds, mediaTick);
        QFETCH(double, x);
        QFETCH(double, duration);
        QFETCH(bool, snapped);
        SceneResizeDrag drag(threeScenes(mediaTick));
        const auto pressed = drag.move(press, 3.0);
        QVERIFY(pressed);
        QCOMPARE(pressed->duration, 3.0);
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
        SceneResizeDrag drag(threeScenes());
        QVERIFY(!drag.isActive());
        QCOMPARE(drag.finish(), Seconds()); // nothing previewed, nothing to commit
        QVERIFY(drag.move(900, 3.0));
        QVERIFY(drag.isActive());
        QCOMPARE(drag.move(1000, 3.0)->duration, 4.0);
        // The base stays the length and place the drag began with, whatever the scene says
        // meanwhile: back near the press holds 3 s.
        const auto back = drag.move(902, 4.0);
        QCOMPARE(back->duration, 3.0);
        QCOMPARE(drag.finish(), Seconds(3.0));
        QVERIFY(!drag.isActive());
        QCOMPARE(drag.finish(), Seconds());
    }

    void tooNarrowAStripPreviewsNothing()
    {
        SceneResizeContext context = threeScenes();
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
