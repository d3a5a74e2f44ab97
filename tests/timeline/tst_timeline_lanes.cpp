// The timeline's derived views of a scene: the ruler's steps, labels and label anchors, the
// lane stack of fixture scenes, the snap candidates and the playhead's place, and where a
// scrub on the ruler lands.
#include "model/Project.h"
#include "model/VideoScene.h"
#include "support/TestMain.h"
#include "timeline/rules/LaneStack.h"
#include "timeline/rules/RulerScale.h"
#include "timeline/rules/TimelineMapping.h"

#include <QTest>

using namespace kinora;
using namespace kinora::timeline;

namespace {

// Calls the timeline's layout and time rules directly, with plain numbers or with a scene or
// project built inside the test, and compares their results; no widget is shown. laneElement makes
// the elements and stackWords turns a lane stack into short words, so whole stacks can be compared
// as string lists. The tests share no state and can run in any order. Several slots are named
// after the function they test and hide it inside the class, so those calls need the timeline::
// prefix.
SceneElement laneElement(SceneElement::Kind kind, const QString &name, std::optional<double> start = std::nullopt,
                         std::optional<double> end = std::nullopt)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.key = name;
    e.name = name;
    e.startTime = start;
    e.endTime = end;
    return e;
}

// The stack as short words: "add:Logo", "clips:text:2" (a row of two chips), "header:3D Object",
// "zoom", "callout", "popover:Media".
QStringList stackWords(const VideoScene &scene)
{
    QStringList words;
    for (const LaneRow &row : laneStack(scene)) {
        switch (row.type) {
        case LaneRow::Type::addRow: words << QStringLiteral("add:") + row.name; break;
        case LaneRow::Type::addPopover: words << QStringLiteral("popover:") + row.name; break;
        case LaneRow::Type::header: words << QStringLiteral("header:") + row.name; break;
        // Segment rows carry no add or header prefix: the lane name in lower case gives "zoom" or
        // "callout".
        case LaneRow::Type::segments: words << row.name.toLower(); break;
        case LaneRow::Type::clips: {
            // Indexed by the numeric value of row.kind, so the words must stand in the order of
            // the enum, and a new kind needs its word in the same place. A model3D element prints
            // as object3D.
            static const char *kinds[] = {"logo", "text", "object3D", "zoom", "callout", "media"};
            words << QStringLiteral("clips:%1:%2").arg(QLatin1String(kinds[int(row.kind)])).arg(row.lane.elements.size());
            break;
        }
        }
    }
    return words;
}

using SceneBuilder = std::function<void(VideoScene &)>;

} // namespace

class TimelineLanesTest : public QObject
{
    Q_OBJECT

private slots:
    void rulerSteps_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("major");
        QTest::addColumn<double>("minor");
        QTest::addColumn<QStringList>("labels");
        // Half-second steps would make 6 intervals of about 117 px, which is too dense; 1 s makes
        // 3 of about 233 px.
        QTest::newRow("3 s on 700 px") << 3.0 << 700.0 << 1.0 << 0.25 << QStringList{"0s", "1s", "2s", "3s"};
        // Steps of 1 s would leave 100 px each, so the step grows to 2 s. The next label would be
        // at 4 s, past the end, so the scene's end gets none.
        QTest::newRow("3 s on 300 px") << 3.0 << 300.0 << 2.0 << 0.5 << QStringList{"0s", "2s"};
        // The major step is longer than the scene, so only the tick at 0 has a label.
        QTest::newRow("0.4 s on 300 px") << 0.4 << 300.0 << 0.5 << 0.1 << QStringList{"0s"};
        // The step stays at 60 s even though that leaves just 28 px per label.
        QTest::newRow("600 s on 280 px") << 600.0 << 280.0 << 60.0 << 15.0
                                         << QStringList{"0s", "1:00", "2:00", "3:00", "4:00", "5:00", "6:00",
                                                        "7:00", "8:00", "9:00", "10:00"};
        // One interval is allowed however narrow the track: 1 s takes the full 90 px, while half a
        // second would need two intervals.
        QTest::newRow("narrow track keeps one slot") << 1.0 << 90.0 << 1.0 << 0.25 << QStringList{"0s", "1s"};
        // 10 s in steps of 5 gives 2 intervals of 140 px, which just fit; a comparison that
        // excluded equality would pick a larger step.
        QTest::newRow("equality fits") << 10.0 << 280.0 << 5.0 << 1.0 << QStringList{"0s", "5s", "10s"};
        // A scene without length gets the smallest steps and a single tick at 0.
        QTest::newRow("zero duration") << 0.0 << 500.0 << 0.5 << 0.1 << QStringList{"0s"};
    }
    void rulerSteps()
    {
        QFETCH(double, duration);
        QFETCH(double, width);
        QFETCH(double, major);
        QFETCH(double, minor);
        QFETCH(QStringList, labels);
        // The prefix is needed because this slot has the same name as the function and would be
        // found first.
        QCOMPARE(timeline::rulerSteps(duration, width), (RulerSteps{major, minor}));
        QStringList drawn;
        for (const RulerTick &tick : rulerTicks(duration, width)) {
            if (tick.major)
                drawn << rulerLabel(tick.time);
        }
        QCOMPARE(drawn, labels);
    }

    void minorTicksOfAShortScene()
    {
        const QList<RulerTick> ticks = rulerTicks(0.4, 300);
        // Ticks stand at 0, 0.1, 0.2, 0.3 and 0.4, so the one on the scene's end is included.
        QCOMPARE(ticks.size(), 5);
        for (int i = 0; i < ticks.size(); ++i) {
            // Compared with a tolerance, since repeated steps of 0.1 are not exact in binary and a
            // relative comparison does not work at 0.
            QVERIFY(qAbs(ticks.at(i).time - 0.1 * i) < 1e-9);
            QCOMPARE(ticks.at(i).major, i == 0);
            // The position is the tick's share of the duration times the width: 0.1 s lands at 300
            // * 0.1 / 0.4 = 75 px.
            QVERIFY(qAbs(ticks.at(i).x - 300 * ticks.at(i).time / 0.4) < 1e-9);
        }
    }

    void rulerLabels_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0.0 << "0s";
        // Times are rounded before the format is chosen, so 0.0004 reads as 0s and 2.9999999 as
        // 3s.
        QTest::newRow("below a millisecond") << 0.0004 << "0s";
        QTest::newRow("half") << 0.5 << "0.5s";
        QTest::newRow("whole") << 12.0 << "12s";
        QTest::newRow("seven and a half") << 7.5 << "7.5s";
        QTest::newRow("59") << 59.0 << "59s";
        // From 60 s on the label changes to minutes and two-digit seconds, so 90 becomes 1:30.
        QTest::newRow("whole minute") << 60.0 << "1:00";
        QTest::newRow("ninety") << 90.0 << "1:30";
        QTest::newRow("ten minutes") << 600.0 << "10:00";
        QTest::newRow("sum drift") << 2.9999999 << "3s";
    }
    void rulerLabels()
    {
        QFETCH(double, time);
        QFETCH(QString, label);
        QCOMPARE(rulerLabel(time), label);
    }

    void labelAnchors_data()
    {
        QTest::addColumn<double>("x");
        // The anchor travels as an int, so the enum needs no meta type of its own.
        QTest::addColumn<int>("anchor");
        QTest::newRow("start") << 0.0 << int(LabelAnchor::leading);
        QTest::newRow("just inside the start inset") << 7.9 << int(LabelAnchor::leading);
        // The inset is 8 px at both ends, and its edge already counts as centre: 8 at the start
        // and 700 - 8 = 692 at the end.
        QTest::newRow("at the start inset") << 8.0 << int(LabelAnchor::centre);
        QTest::newRow("middle") << 350.0 << int(LabelAnchor::centre);
        QTest::newRow("at the end inset") << 692.0 << int(LabelAnchor::centre);
        QTest::newRow("past the end inset") << 692.1 << int(LabelAnchor::trailing);
        QTest::newRow("end") << 700.0 << int(LabelAnchor::trailing);
    }
    void labelAnchors()
    {
        QFETCH(double, x);
        QFETCH(int, anchor);
        QCOMPARE(int(rulerLabelAnchor(x, 700)), anchor);
    }

    void laneStack_data()
    {
        // Each row stores a function that fills a scene, so the test can run it on a scene made
        // for that row.
        QTest::addColumn<SceneBuilder>("build");
        QTest::addColumn<QStringList>("words");
        using K = SceneElement::Kind;
        // An empty scene has no callout lane; it appears once there is media or a callout segment.
        QTest::newRow("empty scene") << SceneBuilder([](VideoScene &) {})
                                     << QStringList{"add:Logo", "add:Text", "zoom", "popover:Media"};
        QTest::newRow("a logo replaces its add row")
            << SceneBuilder([](VideoScene &s) { s.setElements({laneElement(K::logo, "logo")}); })
            << QStringList{"clips:logo:1", "add:Text", "zoom", "popover:Media"};
        // Unlike the logo, texts keep their add row, which moves below them, and each text has a
        // row of its own.
        QTest::newRow("two texts, add row below")
            << SceneBuilder([](VideoScene &s) { s.setElements({laneElement(K::text, "a"), laneElement(K::text, "b")}); })
            << QStringList{"add:Logo", "clips:text:1", "clips:text:1", "add:Text", "zoom", "popover:Media"};
        QTest::newRow("three slices in one row")
            << SceneBuilder([](VideoScene &s) {
                   const QUuid group = QUuid::createUuid();
                   // The shared group id puts the three pieces into one row. The media also brings
                   // in the callout lane and replaces the media popover.
                   QList<SceneElement> pieces{laneElement(K::media, "c", 2, 3), laneElement(K::media, "a", 0, 1),
                                              laneElement(K::media, "b", 1, 2)};
                   for (SceneElement &e : pieces)
                       e.sliceGroupID = group;
                   s.setElements(pieces);
               })
            << QStringList{"add:Logo", "add:Text", "zoom", "callout", "clips:media:3"};
        QTest::newRow("the 3D group between Text and Zoom")
            << SceneBuilder([](VideoScene &s) {
                   // The cube is listed first but its group still comes after the text: the order
                   // of the groups is fixed, not taken from the scene.
                   s.setElements({laneElement(K::model3D, "cube"), laneElement(K::text, "t")});
               })
            << QStringList{"add:Logo", "clips:text:1", "add:Text", "header:3D Object", "clips:object3D:1", "zoom",
                           "popover:Media"};
        // An existing callout segment is enough to keep its lane, so it stays reachable when the
        // scene has no media.
        QTest::newRow("callout lane kept without media")
            << SceneBuilder([](VideoScene &s) {
                   CalloutSegment callout;
                   callout.id = QUuid::createUuid();
                   callout.start = 0.5;
                   callout.end = 1;
                   s.setCalloutSegments({callout});
               })
            << QStringList{"add:Logo", "add:Text", "zoom", "callout", "popover:Media"};
    }
    void laneStack()
    {
        QFETCH(SceneBuilder, build);
        QFETCH(QStringList, words);
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        build(*scene);
        QCOMPARE(stackWords(*scene), words);
    }

    void slicesAreOrderedByStart()
    {
        const QUuid group = QUuid::createUuid();
        // "a" has no start and stands before "a2", which starts at 0, so the two tie and only a
        // stable sort keeps them in this order.
        QList<SceneElement> pieces{laneElement(SceneElement::Kind::media, "c", 2, 3),
                                   laneElement(SceneElement::Kind::media, "a", std::nullopt, 1),
                                   laneElement(SceneElement::Kind::media, "b", 1, 2),
                                   laneElement(SceneElement::Kind::media, "a2", 0, 0.5)};
        for (SceneElement &e : pieces)
            e.sliceGroupID = group;
        const QList<ClipLane> lanes = ClipLane::lanes(pieces);
        QCOMPARE(lanes.size(), 1);
        // A sliced lane takes its id from the slice group, not from one of its pieces.
        QCOMPARE(lanes.first().id, group);
        QStringList names;
        for (const SceneElement &e : lanes.first().elements)
            names << e.name;
        // A missing start counts as 0 and equal starts keep scene order.
        QCOMPARE(names, (QStringList{"a", "a2", "b", "c"}));
    }

    void rowsAreLaidOutInGroups()
    {
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 3);
        scene->setElements({laneElement(SceneElement::Kind::text, "a"), laneElement(SceneElement::Kind::text, "b")});
        QList<LaneRow> rows = timeline::laneStack(*scene);
        // Fills in the rect of each row in place and returns the total height. The width of 716
        // leaves rows of 700 with 8 px on either side.
        const double height = layoutLanes(rows, 716);
        // Logo | a, b, Text | Zoom | Media: padding 4 around the list and each group, 3 between rows.
        QCOMPARE(rows.at(0).rect, QRectF(8, 8, 700, 34));
        // The logo row ends at 8 + 34 = 42; 4 px close its group and 4 px open the next, so the
        // first text starts at 50.
        QCOMPARE(rows.at(1).rect.top(), 8 + 34 + 4 + 4.0);
        QCOMPARE(rows.at(2).rect.top(), rows.at(1).rect.bottom() + 3);
        QCOMPARE(rows.at(3).rect.top(), rows.at(2).rect.bottom() + 3);
        // Zoom begins a new group, so the distance is 4 + 4 = 8 instead of the 3 px between rows
        // of one group.
        QCOMPARE(rows.at(4).rect.top(), rows.at(3).rect.bottom() + 8);
        QCOMPARE(height, rows.last().rect.bottom() + 4 + 4);
    }

    void snapCandidatesInOrder()
    {
        const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("S"), 5);
        const SceneElement first = laneElement(SceneElement::Kind::text, "a", 0.5, 2);
        // Has neither start nor end, so its edges count as 0 and the scene's duration, 5.
        const SceneElement untimed = laneElement(SceneElement::Kind::text, "b");
        ZoomSegment zoom;
        zoom.id = QUuid::createUuid();
        zoom.start = 1;
        zoom.end = 1.5;
        CalloutSegment callout;
        callout.id = QUuid::createUuid();
        callout.start = 3;
        callout.end = 4;
        scene->setElements({first, untimed});
        scene->setZoomSegments({zoom});
        scene->setCalloutSegments({callout});
        // Candidates come as elements, then zooms, then callouts, start before end, and are not
        // sorted by time.
        const QList<SnapCandidate> expected{{first.id, 0.5},  {first.id, 2},    {untimed.id, 0}, {untimed.id, 5},
                                            {zoom.id, 1},     {zoom.id, 1.5},   {callout.id, 3}, {callout.id, 4}};
        const QList<SnapCandidate> candidates = snapCandidates(*scene);
        QCOMPARE(candidates, expected);
        // A chip leaves out its own edges only; equal times of others stay.
        QCOMPARE(snapTimesWithout(candidates, first.id), (QList<double>{0, 5, 1, 1.5, 3, 4}));
        QCOMPARE(snapTimesWithout({}, first.id), QList<double>());
    }

    void playheadMarker_data()
    {
        QTest::addColumn<double>("globalTime");
        QTest::addColumn<double>("left");
        // Scenes of 2 and 4 s, the second selected; track 400 px.
        QTest::newRow("scene start") << 2.0 << 8 + 0 - 7.0;
        QTest::newRow("halfway") << 4.0 << 8 + 200 - 7.0;
        QTest::newRow("at the scene's end") << 6.0 << 8 + 400 - 7.0;
        // The fraction (9 - 2) / 4 = 1.75 is capped at 1, so the marker stays at the end of the
        // track.
        QTest::newRow("past the scene's end") << 9.0 << 8 + 400 - 7.0;
        // Time 1 gives (1 - 2) / 4 = -0.25, that is -100 px, and is passed on uncapped.
        QTest::newRow("before the scene: no lower cap") << 1.0 << 8 - 100 - 7.0;
    }
    void playheadMarker()
    {
        QFETCH(double, globalTime);
        QFETCH(double, left);
        Project project;
        project.addScene(QStringLiteral("A"), 2);
        const ScenePtr second = project.addScene(QStringLiteral("B"), 4);
        project.setSelectedSceneID(second->id());
        project.setGlobalTime(globalTime);
        QCOMPARE(playheadMarkerLeft(playheadFraction(project), 400), left);
    }

    void scrubStopsOneFrameShort_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("fps");
        QTest::addColumn<double>("time");
        // Scenes of 2, 3 and 4 s, the middle one selected, track 300 px.
        QTest::newRow("left of the track") << -40.0 << 30 << 2.0;
        // A third of the track is 1 s of the 3 s scene, added to its start at 2.
        QTest::newRow("inside") << 100.0 << 30 << 3.0;
        // The scene ends at 5, where the next one begins, so the scrub stops one frame earlier to
        // stay on the selected scene.
        QTest::newRow("at the end") << 300.0 << 30 << 5.0 - 1.0 / 30;
        QTest::newRow("right of the track") << 900.0 << 60 << 5.0 - 1.0 / 60;
        // With fps taken as 1 a frame lasts one second, so the last position is 5 - 1 = 4, and
        // there is no division by zero.
        QTest::newRow("fps 0 counts as 1") << 900.0 << 0 << 4.0;
    }
    void scrubStopsOneFrameShort()
    {
        QFETCH(double, x);
        QFETCH(int, fps);
        QFETCH(double, time);
        Project project;
        project.addScene(QStringLiteral("A"), 2);
        const ScenePtr middle = project.addScene(QStringLiteral("B"), 3);
        project.addScene(QStringLiteral("C"), 4);
        project.setSelectedSceneID(middle->id());
        project.setFps(fps);
        QCOMPARE(scrubTime(project, x, 300), time);
    }

    void mappingFloorsItsDivisors()
    {
        // With no width and no duration the results must still be finite: 6 px give 0.06 s, and a
        // time maps to x = 0.
        const TrackMapping zero{0, 0};
        QCOMPARE(zero.seconds(6), 0.06);
        QCOMPARE(zero.x(0.5), 0.0);
        const TrackMapping panel = TrackMapping::ofPanel(10, 3);
        // Two insets of 8 px would make a 10 px panel's track negative, so the width stops at 0.
        QCOMPARE(panel.trackWidth, 0.0);
        QCOMPARE(TrackMapping::ofPanel(716, 7).trackWidth, 700.0);
        // The position is measured from the start of the track, not the panel: 350 of 700 px is
        // half of 7 s.
        QCOMPARE(TrackMapping::ofPanel(716, 7).time(350), 3.5);
    }
};

KINORA_TEST_MAIN(TimelineLanesTest)
#include "tst_timeline_lanes.moc"
