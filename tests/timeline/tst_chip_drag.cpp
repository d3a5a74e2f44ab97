// The clip chip's rules: how far a press travels before a drag starts, where a chip stands,
// every move and trim against its neighbours, snap times, keyframes and the scene's end, the
// haptic cue on entering a snap, what a release reports and what a rename reports.
// The scene lasts 8 s on a 1024 px track: 1 px is 1/128 s and the snap distance 6 px is
// 0.046875 s, all exact in binary so distances of exactly 6 px can be tested.
#include "support/TestMain.h"
#include "timeline/rules/ChipDrag.h"

#include <QTest>

using namespace kinora;
using namespace kinora::timeline;

namespace {

// Checks the chip's timeline rules mostly through tables: a slot ending in _data adds rows, and Qt
// Test runs the slot of the same name once per row. A ChipCase describes one chip in seconds, and
// inputs() places it on the fixed scene and track in the form the rule functions take. A drag row
// goes through ChipDragEngine's update() and then finish(), and resultText() turns the release
// into short text to compare. The engine remembers its last step, so a fresh one is built for each
// run; slots without a table feed one engine several updates or unusual inputs.
constexpr double kScene = 8;
constexpr double kTrack = 1024;
// Seconds per pixel, 0.0078125. Rows give travel in pixels and results in seconds, so 64 px reads
// as 0.5 s.
constexpr double kPx = kScene / kTrack;

struct ChipCase
{
    // Every argument has a default because Qt's metatype system needs a default constructor, and
    // ChipCase{} then stands for an untimed chip. Arguments are positional: rows pass {} to skip
    // one, so inserting a parameter would shift the meaning of the existing rows.
    ChipCase(std::optional<double> s = {}, std::optional<double> e = {}, std::optional<double> l = {},
             std::optional<double> r = {}, QList<double> times = {}, std::optional<double> k = {},
             std::optional<double> n = {}, bool isMedia = false)
        : start(s), end(e), left(l), right(r), snaps(std::move(times)), keyframe(k), natural(n), media(isMedia)
    {
    }

    std::optional<double> start;
    std::optional<double> end;
    std::optional<double> left;
    std::optional<double> right;
    QList<double> snaps;
    std::optional<double> keyframe;
    std::optional<double> natural;
    bool media = false;
    // Not a constructor argument; a row that wants it sets it after construction.
    bool neighbourSnap = false;

    ChipInputs inputs() const
    {
        ChipInputs in;
        in.startTime = start;
        in.endTime = end;
        in.sceneDuration = kScene;
        in.trackWidth = kTrack;
        in.leftNeighborEnd = left;
        in.rightNeighborStart = right;
        in.snapTimes = snaps;
        in.earliestKeyframe = keyframe;
        in.naturalEnd = natural;
        in.policy = ChipPolicy::forElement(media ? SceneElement::Kind::media : SceneElement::Kind::text);
        // Must follow the line above, which replaces the whole policy. It overrides whatever
        // forElement() chose for this flag, so rows see neighbour snapping on a resize only when
        // they ask for it.
        in.policy.neighbourSnapOnResize = neighbourSnap;
        return in;
    }
};

QString optionalText(const std::optional<double> &value)
{
    // A dash marks an edge the release reports as absent, which differs from an edge at 0. Numbers
    // carry six significant digits, so tiny rounding errors, as in 4 - 0.1, do not fail a row.
    return value ? QString::number(*value) : QStringLiteral("-");
}

// The first word names the kind of result, so a row fails when the right time arrives as the wrong
// kind, such as a trim to 10 instead of a wall resize to 10.
QString resultText(const ChipDragResult &result)
{
    if (const auto *move = std::get_if<ChipMove>(&result))
        return QStringLiteral("move %1").arg(move->shift);
    if (const auto *trim = std::get_if<ChipTrim>(&result))
        return QStringLiteral("trim %1 %2").arg(optionalText(trim->start), optionalText(trim->end));
    if (const auto *wall = std::get_if<ChipWallResize>(&result))
        return QStringLiteral("wall %1").arg(wall->end);
    return QStringLiteral("none");
}

// 300 frames at 30 fps make 10 s of source. Offset and speed stay optional so that rows can also
// test them unset, where the whole 10 s play at normal speed.
SceneElement videoClip(std::optional<double> offset, std::optional<double> speed)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = SceneElement::Kind::media;
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.frameCount = 300;
    content.extractFps = 30;
    e.content = content;
    e.sourceOffset = offset;
    e.playbackSpeed = speed;
    return e;
}

} // namespace

Q_DECLARE_METATYPE(ChipCase)

class ChipDragTest : public QObject
{
    Q_OBJECT

private slots:
    void dragStartDistances_data()
    {
        QTest::addColumn<int>("gesture");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("starts");
        // Both thresholds are inclusive: exactly 3 px starts a move and exactly 1 px starts a
        // trim. The two trim rows use different handles, so both are covered.
        QTest::newRow("move below 3 px") << int(ChipGesture::move) << 2.9 << false;
        QTest::newRow("move at 3 px") << int(ChipGesture::move) << 3.0 << true;
        QTest::newRow("handle below 1 px") << int(ChipGesture::trailingTrim) << 0.9 << false;
        QTest::newRow("handle at 1 px") << int(ChipGesture::leadingTrim) << 1.0 << true;
    }
    void dragStartDistances()
    {
        QFETCH(int, gesture);
        QFETCH(double, distance);
        QFETCH(bool, starts);
        QCOMPARE(chipDragStarts(ChipGesture(gesture), distance), starts);
    }

    void drags_data()
    {
        // The gesture column holds an int that drags() casts back to ChipGesture.
        QTest::addColumn<ChipCase>("chip");
        QTest::addColumn<int>("gesture");
        QTest::addColumn<double>("px");
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<bool>("onTarget");
        QTest::addColumn<QString>("result");
        const int move = int(ChipGesture::move);
        const int lead = int(ChipGesture::leadingTrim);
        const int trail = int(ChipGesture::trailingTrim);
        const ChipCase text{2, 4};
        ChipCase snapAt5 = text;
        snapAt5.snaps = {5};
        QTest::newRow("free move") << text << move << 64.0 << false << false << "move 0.5";
        // 123 px moves the end to 4.9609375, 5 px short of 5, and the snap stretches the shift to
        // a full second.
        QTest::newRow("move 5 px from a snap snaps") << snapAt5 << move << 123.0 << false << true << "move 1";
        // 122 px leaves the end exactly 6 px short of 5. The snap distance is exclusive, so the
        // shift stays unrounded at 0.953125.
        QTest::newRow("move exactly 6 px away does not")
            << snapAt5 << move << 122.0 << false << false << QStringLiteral("move %1").arg(122 * kPx);
        // After 0.5 s of travel the start is at 2.5 and the end at 4.5, each 4 px from one of the
        // times. The winner is the time listed first, not the smaller one, as the swapped list
        // below shows.
        ChipCase tie = text;
        tie.snaps = {2.53125, 4.46875}; // 4 px either side of a 0.5 s move
        QTest::newRow("tie goes to the earlier time") << tie << move << 64.0 << false << true << "move 0.53125";
        tie.snaps = {4.46875, 2.53125};
        QTest::newRow("tie, other order") << tie << move << 64.0 << false << true << "move 0.46875";
        // The chip is 8 px long and lands at 2.5 to 2.5625, with 2.53125 midway between its edges.
        // Snapping the end instead would give a shift of 0.46875.
        const ChipCase shortChip{2, 2.0625, {}, {}, {2.53125}};
        QTest::newRow("one time: start edge first") << shortChip << move << 64.0 << false << true << "move 0.53125";
        // The start lands at 1.03125, 4 px from the neighbour's end at 1 but only 1 px from the
        // snap time. The neighbour still wins, so distance decides only among snap times.
        const ChipCase neighbour{2, 4, 1.0, {}, {1.0390625}};
        QTest::newRow("neighbour before a nearer snap time") << neighbour << move << -124.0 << false << true
                                                             << "move -1";
        // The drag asks for -3.125 s. The chip itself could go back 2 s, but its earliest keyframe
        // is at 0.5 and may not pass time 0, so the shift stops at -0.5.
        const ChipCase keyframed{2, 4, {}, {}, {}, 0.5};
        QTest::newRow("keyframe floor") << keyframed << move << -400.0 << false << false << "move -0.5";
        // A drag without room still reports a move, of 0, and not "none".
        QTest::newRow("no room moves 0") << ChipCase{0, 8} << move << 50.0 << false << false << "move 0";
        QTest::newRow("kept before the scene's end") << ChipCase{6, 7} << move << 300.0 << false << false << "move 1";
        ChipCase snapAt15 = text;
        snapAt15.snaps = {1.5};
        QTest::newRow("leading trim snaps") << snapAt15 << lead << -60.0 << false << true << "trim 1.5 4";
        // The start lands 4 px from the neighbour's end, close enough to snap, yet stays at
        // 1.53125 because the flag is off.
        QTest::newRow("leading trim: a neighbour only limits")
            << ChipCase{2, 4, 1.5} << lead << -60.0 << false << false << QStringLiteral("trim %1 4").arg(2 - 60 * kPx);
        // Being stopped by a limit is not a snap here, so onTarget stays false and no cue is due.
        QTest::newRow("leading trim stops at the neighbour") << ChipCase{2, 4, 1.5} << lead << -200.0 << false << false
                                                             << "trim 1.5 4";
        ChipCase neighbourPolicy{2, 4, 1.5};
        neighbourPolicy.neighbourSnap = true;
        QTest::newRow("leading trim snaps to a neighbour by policy")
            << neighbourPolicy << lead << -60.0 << false << true << "trim 1.5 4";
        // The start would pass the end; it is held 0.1 s before it, at 3.9.
        QTest::newRow("leading trim leaves the minimum window") << text << lead << 1000.0 << false << false
                                                                << "trim 3.9 4";
        // The end stops at 8 and is reported as absent, since an end at the scene's end needs no
        // stored time.
        QTest::newRow("trailing text trim stops at the scene's end") << text << trail << 1000.0 << false << false
                                                                     << "trim 2 -";
        // With no end time the chip reaches to the scene's end, so a trailing drag begins at 8 and
        // 256 px takes it to 10.
        const ChipCase image{0, {}, {}, {}, {}, {}, {}, true};
        QTest::newRow("wall past the scene's end") << image << trail << 256.0 << false << false << "wall 10";
        QTest::newRow("wall with Alt stops at the scene's end") << image << trail << 256.0 << true << false
                                                                << "trim - -";
        // 4 px past the scene's end falls back onto 8. The release is then a plain trim with both
        // edges absent, not a wall resize.
        QTest::newRow("wall snaps to the scene's end") << image << trail << 4.0 << false << true << "trim - -";
        QTest::newRow("image wall runs to 600 s") << image << trail << 1e6 << false << false << "wall 600";
        const ChipCase video{0, {}, {}, {}, {}, {}, 9.0, true};
        // 124 px puts the end at 8.96875, 4 px short of the natural end at 9. The next row
        // overshoots it and is clamped there, which counts as on target too.
        QTest::newRow("wall snaps to the natural end") << video << trail << 124.0 << false << true << "wall 9";
        QTest::newRow("wall stops at the natural end") << video << trail << 1000.0 << false << true << "wall 9";
        // The source runs out at 5, before the chip's own end at 6. The limit becomes the scene's
        // end at 8 rather than 5, so the drag does not pull the chip shorter.
        const ChipCase shortVideo{0, 6, {}, {}, {}, {}, 5.0, true};
        QTest::newRow("a natural end before the scene's end limits to it")
            << shortVideo << trail << 1000.0 << false << true << "trim - -";
        // The drag asks for an end at 0.03125. An untimed chip pulled inwards still reports a wall
        // resize, while the timed one in the next row reports a trim.
        QTest::newRow("untimed media pulled in keeps 0.25 s") << image << trail << -1020.0 << false << false
                                                              << "wall 0.25";
        QTest::newRow("timed media pulled in trims") << ChipCase{0, 6, {}, {}, {}, {}, {}, true} << trail << -128.0
                                                     << false << false << "trim - 5";
        // The neighbour at 6 is the limit, and the end is reported as a trim even though the chip
        // is media.
        QTest::newRow("media with a right neighbour has no wall")
            << ChipCase{0, 4, {}, 6.0, {}, {}, {}, true} << trail << 1000.0 << false << false << "trim - 6";
        // Edges very near the scene's bounds count as lying on them: 0.015 and 7.99 are dropped
        // here, while 0.03 and 7.97 in the next row are kept.
        QTest::newRow("edges absent at 0.015 s and d - 0.01 s") << ChipCase{0.015, 7} << trail << 0.99 / kPx << false
                                                                 << false << "trim - -";
        QTest::newRow("edges kept at 0.03 s and d - 0.03 s") << ChipCase{0.03, 7} << trail << 0.97 / kPx << false
                                                             << false << "trim 0.03 7.97";
    }
    void drags()
    {
        QFETCH(ChipCase, chip);
        QFETCH(int, gesture);
        QFETCH(double, px);
        QFETCH(bool, alternate);
        QFETCH(bool, onTarget);
        QFETCH(QString, result);
        ChipDragEngine engine(chip.inputs(), ChipGesture(gesture));
        const ChipDragStep step = engine.update(px, alternate);
        QCOMPARE(step.onTarget, onTarget);
        // This is the engine's first update, so landing on a target is always an entry and the cue
        // must match onTarget.
        QCOMPARE(step.cueDue, onTarget);
        QCOMPARE(resultText(engine.finish()), result);
        // The release reports once; the engine is idle afterwards.
        QCOMPARE(resultText(engine.finish()), QStringLiteral("none"));
        QVERIFY(!engine.preview());
    }

    void previewAndWallMode()
    {
        const ChipCase image{0, {}, {}, {}, {}, {}, {}, true};
        ChipDragEngine engine(image.inputs(), ChipGesture::trailingTrim);
        ChipDragStep step = engine.update(256);
        QCOMPARE(step.preview, (ChipWindow{0, 10}));
        // wallMode has three states: true while the wall rule applies, false while Alt suspends
        // it, and unset for a chip without that rule, as with the text chip below.
        QCOMPARE(step.wallMode, std::optional<bool>(true));
        // The travel is unchanged, so the preview falling from 10 to 8 comes from Alt alone: the
        // engine reads it on each update, not just at the press.
        step = engine.update(256, true); // Alt pressed mid-drag
        QCOMPARE(step.preview, (ChipWindow{0, 8}));
        QCOMPARE(step.wallMode, std::optional<bool>(false));
        ChipDragEngine text(ChipCase{2, 4}.inputs(), ChipGesture::trailingTrim);
        QCOMPARE(text.update(10).wallMode, std::optional<bool>());
    }

    // One cue as a drag enters a snap, none while it stays or leaves, one on entering again.
    void oneCuePerSnapEntry()
    {
        ChipCase chip{2, 4};
        chip.snaps = {5};
        ChipDragEngine engine(chip.inputs(), ChipGesture::move);
        QList<bool> cues;
        // The end meets the snap at 128 px. 126, 128 and 130 all lie within 6 px, so only 126
        // cues; 160 leaves, which lets 127 cue again.
        for (double px : {100.0, 126.0, 128.0, 130.0, 160.0, 127.0})
            cues << engine.update(px).cueDue;
        QCOMPARE(cues, (QList<bool>{false, true, false, false, false, true}));
    }

    void geometry_data()
    {
        QTest::addColumn<ChipCase>("chip");
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<double>("previewEnd");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::newRow("true length") << ChipCase{1, 2} << false << 0.0 << 128.0 << 128.0;
        // 0.05 s is 6.4 px, widened to 22. A neighbour at 1.1 leaves room for 12.8 px, and one at
        // the chip's own start cannot shrink it below 6.4.
        QTest::newRow("short chip drawn 22 px") << ChipCase{1, 1.05} << false << 0.0 << 128.0 << 22.0;
        QTest::newRow("unless the next chip is closer") << ChipCase{1, 1.05, {}, 1.1} << false << 0.0 << 128.0
                                                        << 128 * 0.1;
        QTest::newRow("never below its length") << ChipCase{1, 1.05, {}, 1.0} << false << 0.0 << 128.0 << 128 * 0.05;
        QTest::newRow("end past the scene drawn at its end") << ChipCase{6, 10} << false << 0.0 << 768.0 << 256.0;
        // previewEnd matters only when previewed is true. The preview replaces the stored end and
        // is not cut at the scene's end: 4 s from 6 give 512 px.
        QTest::newRow("a drag shows it past the end") << ChipCase{6, 8} << true << 10.0 << 768.0 << 512.0;
        QTest::newRow("untimed fills the track") << ChipCase{} << false << 0.0 << 0.0 << 1024.0;
    }
    void geometry()
    {
        QFETCH(ChipCase, chip);
        QFETCH(bool, previewed);
        QFETCH(double, previewEnd);
        QFETCH(double, x);
        QFETCH(double, width);
        const ChipInputs in = chip.inputs();
        // Dereferences the start, so a previewed row must give its chip one.
        const std::optional<ChipWindow> preview =
            previewed ? std::optional<ChipWindow>(ChipWindow{*in.startTime, previewEnd}) : std::nullopt;
        const ChipGeometry g = chipGeometry(in, preview);
        QCOMPARE(g.x, x);
        QVERIFY2(qAbs(g.width - width) < 1e-9, qPrintable(QString::number(g.width)));
    }

    void zeroDurationAndNarrowTrack()
    {
        ChipInputs in = ChipCase{}.inputs();
        in.sceneDuration = 0;
        in.trackWidth = 0.5;
        // 0 s counts as 0.01 s and the track as 1 px: 1 px of travel is 0.01 s.
        ChipDragEngine engine(in, ChipGesture::trailingTrim);
        // The scene's end leaves less room than the minimum window: the end stops there.
        QCOMPARE(engine.update(1).preview.end, 0.01);
        // The drawn minimum holds even though the track counts as only 1 px wide.
        QCOMPARE(chipGeometry(in, std::nullopt).width, 22.0);
    }

    void canMove_data()
    {
        QTest::addColumn<ChipCase>("chip");
        QTest::addColumn<bool>("canMove");
        // An untimed chip fills the scene and has nowhere to go. The engine does not refuse such a
        // move by itself; it reports a shift of 0, as in drags_data().
        QTest::newRow("whole scene") << ChipCase{} << false;
        QTest::newRow("room before") << ChipCase{1, 8} << true;
        QTest::newRow("room after") << ChipCase{0, 7} << true;
        // Both neighbours touch the chip, so free time elsewhere in the scene does not help.
        // Opening a gap on one side, as in the next row, is enough.
        QTest::newRow("between touching neighbours") << ChipCase{2, 4, 2.0, 4.0} << false;
        QTest::newRow("gap after the left neighbour") << ChipCase{2, 4, 1.5, 4.0} << true;
    }
    void canMove()
    {
        QFETCH(ChipCase, chip);
        QFETCH(bool, canMove);
        QCOMPARE(chipCanMove(chip.inputs()), canMove);
    }

    void naturalEnds_data()
    {
        QTest::addColumn<SceneElement>("element");
        QTest::addColumn<bool>("neighbour");
        QTest::addColumn<std::optional<double>>("end");
        QTest::newRow("10 s video") << videoClip({}, {}) << false << std::optional<double>(10);
        // Skipping 2 s leaves 8 s of source, which last 4 s at double speed.
        QTest::newRow("offset and speed") << videoClip(2, 2) << false << std::optional<double>(4);
        // The offset lies past the 10 s of source, so the end is held at 0 instead of going
        // negative. Speed 0 in the next row gives no end at all.
        QTest::newRow("offset past the end") << videoClip(12, {}) << false << std::optional<double>(0);
        QTest::newRow("speed 0") << videoClip({}, 0) << false << std::optional<double>();
        QTest::newRow("right neighbour") << videoClip({}, {}) << true << std::optional<double>();
        SceneElement image = videoClip({}, {});
        image.content->type = ScreenContent::Kind::image;
        QTest::newRow("image") << image << false << std::optional<double>();
        // Keeps the video content and changes only the kind, so the kind alone must rule out a
        // natural end.
        SceneElement text = videoClip({}, {});
        text.kind = SceneElement::Kind::text;
        QTest::newRow("not media") << text << false << std::optional<double>();
    }
    void naturalEnds()
    {
        QFETCH(SceneElement, element);
        QFETCH(bool, neighbour);
        QFETCH(std::optional<double>, end);
        QCOMPARE(naturalEnd(element, neighbour), end);
    }

    void renames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("custom");
        // An unset value means there is nothing to report. A set but empty string is a report of
        // its own: it drops the custom name.
        QTest::addColumn<std::optional<QString>>("reported");
        QTest::newRow("new name trimmed") << " \tIntro  " << false << std::optional<QString>("Intro");
        QTest::newRow("spaces inside stay") << "Big  intro" << false << std::optional<QString>("Big  intro");
        // Trimming comes before the comparison with the current name, so a trailing space alone is
        // no rename.
        QTest::newRow("unchanged") << "Clip " << false << std::optional<QString>();
        QTest::newRow("empty, no custom name") << "  " << false << std::optional<QString>();
        QTest::newRow("empty drops a custom name") << "" << true << std::optional<QString>(QString());
        QTest::newRow("line breaks are not trimmed") << "Intro\n" << false << std::optional<QString>("Intro\n");
        // A no-break space and an em space are trimmed, so the rule covers more than ASCII blanks
        // while still sparing line breaks.
        QTest::newRow("other white space is") << QStringLiteral("\u00A0Intro\u2003") << false
                                              << std::optional<QString>("Intro");
    }
    void renames()
    {
        QFETCH(QString, typed);
        QFETCH(bool, custom);
        QFETCH(std::optional<QString>, reported);
        SceneElement element;
        element.kind = SceneElement::Kind::media;
        // The name that the "unchanged" row must match after trimming.
        element.name = QStringLiteral("Clip");
        if (custom)
            element.hasCustomName = true;
        QCOMPARE(renameResult(typed, element), reported);
    }
};

KINORA_TEST_MAIN(ChipDragTest)
#include "tst_chip_drag.moc"
