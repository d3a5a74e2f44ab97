// Retiming a video clip: the new timing at the clip's start, the length limits, the next
// piece of a cut, a scene fitted to its longest video, the cursor-following camera, and one
// undo step named after the clip for all of it.
#include "controller/EditFixture.h"
#include "controller/ElementEdits.h"
#include "editing/CameraMotion.h"
#include "editing/ClipRetiming.h"
#include "editing/ClipSlicing.h"
#include "editing/ElementAnimation.h"

#include <QTest>
#include "support/TestMain.h"

#include <limits>

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

using Opt = std::optional<double>;

// A video clip of `seconds` of source at 60 frames a second.
SceneElement videoClip(double seconds, Opt start, Opt end)
{
    // The key is a fixed string, so clips built here share it. The tests tell elements apart by id
    // or by position in the list.
    SceneElement e = makeElement(SceneElement::Kind::media, QStringLiteral("pw-media-00000001"));
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://clip.mov");
    // Rounds to whole frames, so a product that lands just under an integer is not cut down by the
    // conversion: 5.9 s gives 354 frames.
    content.frameCount = qint64(std::round(seconds * 60));
    content.extractFps = 60;
    e.content = content;
    e.startTime = start;
    e.endTime = end;
    return e;
}

} // namespace

// Each test edits the single scene of a fresh fixture through the controller and then reads the
// scene again. Qt Test runs init() and cleanup() around each data row as well, so rows cannot
// affect one another.
class ClipRetimingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    ScenePtr scene() { return project().scenes().first(); }
    // Returns a copy taken at the time of the call, so a test has to call it again after an edit
    // to see the new timing.
    SceneElement element(int i = 0) { return scene()->elements().at(i); }

private slots:
    void init()
    {
        // The fixture comes first because both installers work on its controller. The camera
        // installer matters to the last test, which wraps the changeCameraMotion hook and expects
        // a camera animation from it.
        f = std::make_unique<EditFixture>();
        installSceneAnimation(controller());
        installCameraMotion(controller());
        f->scenes({QStringLiteral("A")}, {8});
        project().setFps(60);
    }
    void cleanup() { f.reset(); }

    void retimes_data()
    {
        // An empty Opt stands for a field that is not set: start at 0, end at the scene's end,
        // speed 1, offset 0. The expected values use the same form, so a result equal to the
        // default must be stored as unset.
        QTest::addColumn<double>("sceneDuration");
        QTest::addColumn<double>("source");
        QTest::addColumn<Opt>("start");
        QTest::addColumn<Opt>("end");
        QTest::addColumn<Opt>("speed");
        QTest::addColumn<Opt>("offset");
        QTest::addColumn<double>("newSpeed");
        QTest::addColumn<Opt>("newEnd");
        QTest::addColumn<Opt>("newSpeedStored");
        QTest::addColumn<Opt>("newOffset");
        QTest::addColumn<double>("newSceneDuration");
        // An 8 s scene whose 20 s video stops past its end: fitted, but the video's stop is
        // the clip's end, which stays within the scene.
        QTest::newRow("twice as fast from 1 s") << 8.0 << 20.0 << Opt(1) << Opt(5) << Opt() << Opt() << 2.0 << Opt(3)
                                                << Opt(2) << Opt(-1) << 8.0;
        // The 2 s at double speed hold 4 s of source, so the end moves to 1 + 4 = 5. The source at
        // the start is 1 * 2 - 1 = 1, which speed 1 reaches with offset 0, so speed and offset are
        // both unset again.
        QTest::newRow("back to speed 1") << 8.0 << 20.0 << Opt(1) << Opt(3) << Opt(2) << Opt(-1) << 1.0 << Opt(5)
                                         << Opt() << Opt() << 8.0;
        // With a start of 0 the speed has no part in the source position there, so 0.5 remains
        // right at any speed.
        QTest::newRow("from the scene's start the offset stays") << 8.0 << 20.0 << Opt() << Opt(4) << Opt() << Opt(0.5)
                                                                 << 2.0 << Opt(2) << Opt(2) << Opt(0.5) << 8.0;
        // The 4 s would last 8 s and end at 9, past the scene's 8, so the end becomes unset. The
        // offset is 1 - 1 * 0.5 = 0.5.
        QTest::newRow("slowed to the scene's end") << 8.0 << 20.0 << Opt(1) << Opt(5) << Opt() << Opt() << 0.5
                                                   << Opt() << Opt(0.5) << Opt(0.5) << 8.0;
        // 3.99 s at half speed ends at 7.98, close enough to 8 to count as the scene's end and be
        // stored as unset.
        QTest::newRow("within 0.02 s of the end") << 8.0 << 20.0 << Opt(0) << Opt(3.99) << Opt() << Opt() << 0.5
                                                  << Opt() << Opt(0.5) << Opt() << 8.0;
        // Fitted: the scene of 6 s ends 0.1 s after its video; sped up so that it stops at 3.1 s.
        QTest::newRow("fitted scene follows") << 6.0 << 5.9 << Opt() << Opt() << Opt() << Opt() << 5.9 / 3.1
                                              << Opt() << Opt(5.9 / 3.1) << Opt() << 3.25;
        // The unset end stands for the scene's 8 s, so the new end is 8 / 2 = 4. The 5 s of video
        // do not enter into it.
        QTest::newRow("not fitted scene stays") << 8.0 << 5.0 << Opt() << Opt() << Opt() << Opt() << 2.0 << Opt(4)
                                                << Opt(2) << Opt() << 8.0;
        // 1 s at speed 10 leaves 0.1 s, the shortest clip allowed at 60 fps. The offset 2 - 2 * 10
        // = -18 keeps source second 2 at the start.
        QTest::newRow("fastest allowed") << 8.0 << 20.0 << Opt(2) << Opt(3) << Opt() << Opt() << 10.0 << Opt(2.1)
                                         << Opt(10) << Opt(-18) << 8.0;
    }
    void retimes()
    {
        QFETCH(double, sceneDuration);
        QFETCH(double, source);
        QFETCH(Opt, start);
        QFETCH(Opt, end);
        QFETCH(Opt, speed);
        QFETCH(Opt, offset);
        QFETCH(double, newSpeed);
        QFETCH(Opt, newEnd);
        QFETCH(Opt, newSpeedStored);
        QFETCH(Opt, newOffset);
        QFETCH(double, newSceneDuration);
        scene()->setDuration(sceneDuration);
        SceneElement clip = videoClip(source, start, end);
        clip.playbackSpeed = speed;
        clip.sourceOffset = offset;
        scene()->setElements({clip});
        // Source position is scene time times speed plus offset. It is worked out from the old
        // values here because the retimed clip must show the same position at its start.
        const double sourceAtStart = start.value_or(0) * speed.value_or(1) + offset.value_or(0);

        // The edit is in effect again when the round trip returns, so the checks below see the
        // retimed clip and the undo further down has a step to take back.
        f->roundTrip([&] { retime(controller(), clip.id, newSpeed); }, QStringLiteral("Retime ") + clip.displayName());
        const SceneElement after = element();
        QCOMPARE(after.startTime, start);
        // Presence is compared first: a failed QCOMPARE leaves the function, so the dereference
        // below cannot meet an empty optional.
        QCOMPARE(after.endTime.has_value(), newEnd.has_value());
        if (newEnd)
            QVERIFY(qFuzzyCompare(*after.endTime, *newEnd));
        // Compared exactly, since the speed is stored as it was passed in. The end and the offset
        // are calculated and get a fuzzy comparison.
        QCOMPARE(after.playbackSpeed, newSpeedStored);
        QCOMPARE(after.sourceOffset.has_value(), newOffset.has_value());
        if (newOffset)
            QVERIFY(qFuzzyCompare(*after.sourceOffset, *newOffset));
        QCOMPARE(scene()->duration(), newSceneDuration);
        // The source frame at the clip's start stays where it was.
        const double t = start.value_or(0);
        // qFuzzyCompare is relative and useless near zero, and several rows start at source
        // position 0. Adding 1 to both sides avoids that.
        QVERIFY(qFuzzyCompare(1 + t * after.playbackSpeed.value_or(1) + after.sourceOffset.value_or(0),
                              1 + sourceAtStart));
        // One undo gives back the scene's length too.
        QVERIFY(f->undo.undo());
        QCOMPARE(scene()->duration(), sceneDuration);
        QCOMPARE(element(), clip);
    }

    void fittedSceneClearsTheEndOfItsVideo()
    {
        scene()->setDuration(6);
        const SceneElement clip = videoClip(5.9, std::nullopt, std::nullopt);
        scene()->setElements({clip});
        // 5.9 s at speed 5.9 / 3.1 last 3.1 s, so the shortened scene of 3.25 s still ends after
        // the video.
        retime(controller(), clip.id, 5.9 / 3.1);
        QCOMPARE(scene()->duration(), 3.25);
        QCOMPARE(element().endTime, std::nullopt); // runs to the new end of the scene
    }

    void refusals_data()
    {
        // Selects the setup in refusals(): 0 a plain video, 1 an image, 2 no content, 3 exporting,
        // 4 extracting media, 5 an id that no scene holds.
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("newSpeed");
        const int video = 0;
        QTest::newRow("speed 0") << video << 0.0;
        QTest::newRow("speed -1") << video << -1.0;
        // NaN compares false with any number, so a plain check for speeds of zero or less would
        // let it through.
        QTest::newRow("not a number") << video << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("within 0.0005 of the current") << video << 1.0004;
        // The clip lasts 1 s, and 1 / 10.02 is about 0.0998 s, just under the 0.1 s minimum.
        QTest::newRow("just too fast: 10.02") << video << 10.02;
        // From here on the speed of 2 is one this clip could take, so the refusal has to come from
        // the kind.
        QTest::newRow("an image without cursor track") << 1 << 2.0;
        QTest::newRow("no content") << 2 << 2.0;
        QTest::newRow("exporting") << 3 << 2.0;
        QTest::newRow("extracting media") << 4 << 2.0;
        QTest::newRow("no scene holds it") << 5 << 2.0;
    }
    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(double, newSpeed);
        SceneElement clip = videoClip(20, 2, 3);
        if (kind == 1)
            clip.content->type = ScreenContent::Kind::image;
        if (kind == 2)
            clip.content.reset();
        scene()->setElements({clip});
        controller().setIsExporting(kind == 3);
        controller().setIsExtractingMedia(kind == 4);
        // Taken after the setup, so that the comparison covers the effect of the retime call
        // alone.
        const QJsonObject before = f->state();
        const int steps = f->undo.undoCount();
        retime(controller(), kind == 5 ? QUuid::createUuid() : clip.id, newSpeed);
        // Lets pending work finish before counting, so a step recorded late would show up as well.
        ControllerRig::settle();
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), steps);
    }

    void imageWithCursorTrack()
    {
        SceneElement clip = videoClip(20, 2, 4);
        clip.content->type = ScreenContent::Kind::image;
        clip.content->cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
        scene()->setElements({clip});
        // The cursor track is what makes this image retimable: the same change without one is
        // refused above. 2 s at double speed end at 3.
        retime(controller(), clip.id, 2);
        QCOMPARE(element().endTime, Opt(3));
        QCOMPARE(element().playbackSpeed, Opt(2));
    }

    void maximumSpeed()
    {
        const SceneElement clip = videoClip(20, 2, 3);
        scene()->setElements({clip});
        // The limit is the clip's length divided by the shortest length allowed: 1 / 0.1 = 10.
        QCOMPARE(maximumPlaybackSpeed(controller(), clip), 10.0);
        project().setFps(10); // two frames: 0.2 s
        QCOMPARE(maximumPlaybackSpeed(controller(), clip), 5.0);
        project().setFps(60);
        // This clip was not put into the scene. The answer is then the largest double, which means
        // no limit.
        QCOMPARE(maximumPlaybackSpeed(controller(), videoClip(20, 0, 1)), std::numeric_limits<double>::max());

        // A speed over the limit is refused outright and not lowered to 10, so the stored speed
        // stays unset.
        retime(controller(), clip.id, 10.02);
        QCOMPARE(element().playbackSpeed, Opt());
        retime(controller(), clip.id, 10.0);
        QCOMPARE(element().playbackSpeed, Opt(10));
        QVERIFY(qFuzzyCompare(*element().endTime, 2.1));

        // Measured on the clip as it is now, not on the caller's older copy: trimmed to half
        // its length, it may only go half as fast.
        scene()->setElements({clip});
        setElementTiming(controller(), clip, 2.0, 2.5);
        // 0.5 s / 0.1 s = 5. Reading the length from the passed copy, still 1 s long, would give
        // 10.
        QCOMPARE(maximumPlaybackSpeed(controller(), clip), 5.0);
        retime(controller(), clip.id, 5.0);
        QCOMPARE(element().playbackSpeed, Opt(5));
        QVERIFY(qFuzzyCompare(*element().endTime, 2.1));
    }

    void nextPieceOfTheCut()
    {
        const SceneElement clip = videoClip(20, 0, 6);
        scene()->setElements({clip});
        // Leaves the pieces 0 to 2 and 2 to 6. The first has a successor at 2, while the last
        // piece and a clip outside the cut have none.
        slice(controller(), clip.id, 2);
        QCOMPARE(nextSliceStart(element(0), *scene()), Opt(2));
        QCOMPARE(nextSliceStart(element(1), *scene()), Opt());
        QCOMPARE(nextSliceStart(videoClip(1, 0, 1), *scene()), Opt());
        // At half speed the first 2 s would run to 4, over the next piece. The end is held at 2
        // while the speed still changes.
        retime(controller(), clip.id, 0.5);
        QCOMPARE(element(0).endTime, Opt(2));
        QCOMPARE(element(0).playbackSpeed, Opt(0.5));
    }

    void cursorSourceRebuildsTheCamera()
    {
        SceneElement clip = videoClip(20, 0, 4);
        clip.content->cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
        scene()->setElements({clip});
        ZoomSegment zoom;
        zoom.id = QUuid::createUuid();
        zoom.start = 1;
        zoom.end = 2;
        zoom.level = 1.5;
        scene()->setZoomSegments({zoom});
        int rebuilds = 0;
        // The hook is copied before it is replaced, and the wrapper calls that copy. Without the
        // call the rebuild would be counted but no camera animation made.
        const auto real = controller().hooks().changeCameraMotion;
        controller().hooks().changeCameraMotion = [&](const ScenePtr &s, const QString &name) {
            ++rebuilds;
            real(s, name);
        };
        f->roundTrip([&] { retime(controller(), clip.id, 2); }, QStringLiteral("Retime ") + clip.displayName());
        QCOMPARE(rebuilds, 1); // redo puts the rebuilt camera back itself
        QVERIFY(scene()->cameraAnimation());

        // A manually aimed zoom does not follow the cursor: no rebuild.
        zoom.autoTarget = false;
        scene()->setZoomSegments({zoom});
        ControllerRig::settle();
        // The speed is 2 by now, so 1.5 is a real change, and the steady count is not the result
        // of a refused edit.
        retime(controller(), clip.id, 1.5);
        QCOMPARE(rebuilds, 1);
    }
};

KINORA_TEST_MAIN(ClipRetimingTest)
#include "tst_clip_retiming.moc"
