// Scene fit and media replacement: fitting a scene to its longest video in quarter seconds,
// resizing it to a clip's new end, replacing a media element's content with its framing
// solved again and a fitted scene fitted again, each one step that undo and redo take whole;
// all refused while an export reads the project.
#include "support/TestMain.h"
#include "controller/EditFixture.h"

#include "editing/SceneFit.h"
#include "editing/SceneLayout.h"
#include "editing/WorldPlane.h"

using namespace kinora;
using namespace kinora::editing;
using namespace kinora::testing;

namespace {

// A video of `seconds` at 100 frames a second.
ScreenContent video(double seconds, qint64 width = 1920, qint64 height = 1080)
{
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://%1.mov").arg(seconds);
    // The source and the frames key both contain the length, so videos of different lengths
    // compare as different content.
    content.framesKey = QStringLiteral("frames-%1").arg(seconds);
    // The length is carried as frames: 4.9 s becomes 490 frames at 100 a second. Rounding matters
    // because a product just below a whole number would lose a frame if it were cut off.
    content.frameCount = qint64(std::llround(seconds * 100));
    content.extractFps = 100;
    content.width = width;
    content.height = height;
    return content;
}

// The kind is left at its default and no frames are given, so an image has no end that a scene
// could be fitted to.
ScreenContent image(qint64 width, qint64 height)
{
    ScreenContent content;
    content.src = QStringLiteral("plinkwave-asset://picture.png");
    content.width = width;
    content.height = height;
    return content;
}

// A plain clip without trimming, framing or name set here; the tests add what they need before
// handing it to the scene.
SceneElement clip(const QString &key, const ScreenContent &content)
{
    SceneElement e = makeElement(SceneElement::Kind::media, key);
    e.content = content;
    return e;
}

} // namespace

// Most edits run through the fixture's roundTrip with the name of the expected undo step, then the
// scene is read again for the result. Refused edits go through refusedAndUnchanged instead, which
// compares the state before and after.
class SceneFitTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    ScenePtr scene() { return f->project().scenes().first(); }
    // Reads the element from the project as it is now, so after an edit this is the new one, while
    // a test's local copy still holds the old.
    const SceneElement &at(qsizetype i) { return scene()->elements().at(i); }

    // Runs an edit that must do nothing. Call it after the scene is set up, since the starting
    // values are taken here, and before any successful edit, since the undo stack must be empty. A
    // failed check only leaves this helper; the calling test goes on.
    void refusedAndUnchanged(const std::function<void()> &edit)
    {
        const QJsonObject before = f->state();
        const int count = f->document->changeCount();
        const int loads = f->rig->loadCount();
        edit();
        QCOMPARE(f->state(), before);
        QCOMPARE(f->undo.undoCount(), 0);
        QCOMPARE(f->document->changeCount(), count);
        // A rebuild may have begun without having loaded anything yet, so the load count below
        // would not be enough on its own.
        QVERIFY(!f->controller().previewSync().isRebuilding());
        QCOMPARE(f->rig->loadCount(), loads);
    }

private slots:
    // Scene A lasts 5 s and is the one the tests edit; several expected values depend on that
    // length. Scene B is there as a second scene.
    void init()
    {
        f = std::make_unique<EditFixture>();
        f->scenes({QStringLiteral("A"), QStringLiteral("B")}, {5, 3});
        installSceneLayout(f->controller());
    }
    void cleanup() { f.reset(); }

    void quarterRounding_data()
    {
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("duration");
        QTest::newRow("whole") << 3.0 << 3.0;
        // Rounding goes up to the next quarter, never to the nearest: 3.01 would otherwise become
        // 3.0 and cut the end of the video.
        QTest::newRow("just past") << 3.01 << 3.25;
        // One quarter is the shortest result and, in the next row, 600 s the longest.
        QTest::newRow("too short") << 0.1 << 0.25;
        QTest::newRow("too long") << 700.0 << 600.0;
    }
    void quarterRounding()
    {
        QFETCH(double, stop);
        QFETCH(double, duration);
        // The rounding is checked by itself first, then through the edit, so a failure shows which
        // of the two is wrong.
        QCOMPARE(quarterSeconds(stop), duration);
        // The other clip lasts 0.05 s and comes first, so the fit must look for the longest video
        // and not take the first.
        scene()->setElements({clip(QStringLiteral("pw-media-a"), video(0.05)), clip(QStringLiteral("pw-media-b"), video(stop))});
        f->roundTrip([&] { fitSceneToMedia(f->controller(), scene()); }, QStringLiteral("Fit Scene to Media"));
        QCOMPARE(scene()->duration(), duration);
        // The preview reloads later, not within the edit, so the test has to wait for another
        // load.
        QTRY_VERIFY(f->rig->loadCount() > 1);
    }

    void fitRefusals_data()
    {
        QTest::addColumn<bool>("withVideo");
        QTest::addColumn<bool>("exporting");
        QTest::newRow("no video") << false << false;
        // The video lasts 4.9 s, which rounds up to 5.0, the length the scene already has. Nothing
        // would change, so no undo step may appear.
        QTest::newRow("already fitted") << true << false;
        QTest::newRow("while exporting") << true << true;
    }
    void fitRefusals()
    {
        QFETCH(bool, withVideo);
        QFETCH(bool, exporting);
        // While exporting, the video lasts 3 s. That would shrink the 5 s scene, so only the
        // export can be the reason for the refusal.
        scene()->setElements({clip(QStringLiteral("pw-media-a"), withVideo ? video(exporting ? 3 : 4.9) : image(100, 100))});
        f->controller().setIsExporting(exporting);
        refusedAndUnchanged([&] { fitSceneToMedia(f->controller(), scene()); });
    }

    void resizeToMedia_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("duration");
        QTest::newRow("too short") << 0.1 << 0.25;
        QTest::newRow("too long") << 1000.0 << 600.0;
        // Unlike a fit, a resize keeps the length asked for: 7.3 stays 7.3 and does not become
        // 7.5. Only the limits of 0.25 and 600 apply.
        QTest::newRow("not rounded") << 7.3 << 7.3;
    }
    void resizeToMedia()
    {
        QFETCH(double, asked);
        QFETCH(double, duration);
        SceneElement trimmed = clip(QStringLiteral("pw-media-a"), video(20));
        trimmed.startTime = 0.5;
        trimmed.endTime = 4.0;
        scene()->setElements({trimmed});
        f->roundTrip([&] { resizeSceneToMedia(f->controller(), trimmed, asked); }, QStringLiteral("Resize Scene to Media"));
        QCOMPARE(scene()->duration(), duration);
        // The trimmed start stays, but the end at 4.0 is removed, so the clip is no longer cut off
        // there in the resized scene.
        QCOMPARE(at(0).startTime, std::optional<double>(0.5));
        QVERIFY(!at(0).endTime);
    }

    void resizeRefusals_data()
    {
        QTest::addColumn<bool>("inScene");
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("extracting");
        QTest::newRow("element in no scene") << false << false << false;
        QTest::newRow("while exporting") << true << true << false;
        QTest::newRow("while extracting") << true << false << true;
    }
    void resizeRefusals()
    {
        QFETCH(bool, inScene);
        QFETCH(bool, exporting);
        QFETCH(bool, extracting);
        SceneElement trimmed = clip(QStringLiteral("pw-media-a"), video(20));
        trimmed.endTime = 4.0;
        scene()->setElements({trimmed});
        f->controller().setIsExporting(exporting);
        if (extracting)
            f->controller().beginMediaExtraction();
        // The stranger is a newly made clip with another key that was never put into a scene, so
        // looking it up must find nothing.
        const SceneElement target = inScene ? trimmed : clip(QStringLiteral("pw-media-gone"), video(20));
        // 8 s is within the limits and differs from the scene's 5 s, so without the refusal the
        // edit would show.
        refusedAndUnchanged([&] { resizeSceneToMedia(f->controller(), target, 8); });
    }

    // The scene follows the new video only when it was fitted to its longest one.
    void replaceRefitsAFittedScene_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("oldStop");
        QTest::addColumn<std::optional<double>>("endTime");
        QTest::addColumn<double>("expected");
        // 4.9 rounds up to 5.0, the scene's length, so it counts as fitted. The new video of 8.1 s
        // then makes it 8.25.
        QTest::newRow("fitted") << 5.0 << 4.9 << std::optional<double>() << 8.25;
        // The clip's own end at 9.0 must neither hide that the scene was fitted nor survive the
        // replacement.
        QTest::newRow("fitted, clip with an end") << 5.0 << 4.9 << std::optional<double>(9.0) << 8.25;
        // 4.0 s of video in a 10 s scene is no fit, so the length was chosen by hand and stays,
        // even though the new video is longer than the old.
        QTest::newRow("not fitted") << 10.0 << 4.0 << std::optional<double>() << 10.0;
    }
    void replaceRefitsAFittedScene()
    {
        QFETCH(double, duration);
        QFETCH(double, oldStop);
        QFETCH(std::optional<double>, endTime);
        QFETCH(double, expected);
        // The length is set before the edit, since whether the scene was fitted is judged from the
        // old video and the length at that moment.
        scene()->setDuration(duration);
        SceneElement old = clip(QStringLiteral("pw-media-a"), video(oldStop));
        old.endTime = endTime;
        scene()->setElements({old});
        f->roundTrip([&] { replaceMedia(f->controller(), old, video(8.1)); }, QStringLiteral("Replace Media"));
        QCOMPARE(at(0).content, std::optional(video(8.1)));
        QCOMPARE(scene()->duration(), expected);
        QVERIFY(!at(0).endTime);
        // Id and key survive, so whatever refers to the element still finds it after its content
        // has changed.
        QCOMPARE(at(0).id, old.id);
        QCOMPARE(at(0).key, old.key);
        QTRY_VERIFY(f->rig->loadCount() > 1);
    }

    // A framing is solved again for the new content (with its layout when it has one);
    // media without a framing stays without.
    void replaceSolvesTheFraming_data()
    {
        QTest::addColumn<int>("framing"); // 0 none, 1 without layout, 2 on a layout
        QTest::newRow("no framing") << 0;
        QTest::newRow("framing without layout") << 1;
        QTest::newRow("on a layout") << 2;
    }
    void replaceSolvesTheFraming()
    {
        QFETCH(int, framing);
        const OutputSize frame{1920, 1080};
        FramingSpec spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec;
        // The layout's name belongs to the spec, and the solved framing is compared whole, so the
        // name has to survive the replacement as well.
        spec.presetID = QStringLiteral("right-panel");
        SceneElement old = clip(QStringLiteral("pw-media-a"), image(1920, 1080));
        // A position off the centre, so that a replacement that also moved the media would be
        // caught below.
        old.x = 0.01;
        if (framing == 1)
            old.framing = defaultElementPlaneGeometry(old.content, std::nullopt, std::nullopt, frame);
        else if (framing == 2)
            old.framing = elementPlaneGeometry(old.content, std::nullopt, spec, std::nullopt, frame).framing;
        scene()->setElements({old});
        // A banner fits by its width where the recording fitted by its height.
        const ScreenContent banner = image(4000, 500);
        f->roundTrip([&] { replaceMedia(f->controller(), old, banner); }, QStringLiteral("Replace Media"));
        // The expected framing is solved from the banner with the same inputs as the old one, so
        // no numbers are written out. In the first case it stays empty, which asks that no framing
        // is made up.
        std::optional<FramingState> expected;
        if (framing == 1)
            expected = defaultElementPlaneGeometry(banner, std::nullopt, std::nullopt, frame);
        else if (framing == 2)
            expected = elementPlaneGeometry(banner, std::nullopt, spec, std::nullopt, frame).framing;
        QCOMPARE(at(0).framing, expected);
        // Guards the comparison above: if both contents gave the same framing, leaving the old one
        // in place would pass as well.
        if (expected)
            QVERIFY(at(0).framing != old.framing);
        // Only the framing is solved again; the element stays where it was placed.
        QCOMPARE(at(0).x, old.x);
        QCOMPARE(scene()->duration(), 5.0);
    }

    void replaceRefusals_data()
    {
        QTest::addColumn<bool>("inScene");
        QTest::addColumn<bool>("exporting");
        QTest::newRow("element gone") << false << false;
        QTest::newRow("while exporting") << true << true;
    }
    void replaceRefusals()
    {
        QFETCH(bool, inScene);
        QFETCH(bool, exporting);
        const SceneElement old = clip(QStringLiteral("pw-media-a"), video(4.9));
        scene()->setElements({old});
        f->controller().setIsExporting(exporting);
        // The stranger has the same content as the clip in the scene, so the refusal must come
        // from the element not being found and not from its video.
        const SceneElement target = inScene ? old : clip(QStringLiteral("pw-media-gone"), video(4.9));
        refusedAndUnchanged([&] { replaceMedia(f->controller(), target, video(8.1)); });
        // The same refusal through the hook. The helper can run twice because the first call left
        // no undo step behind.
        refusedAndUnchanged([&] { f->controller().hooks().replaceMedia(target, video(8.1)); });
    }

    // Media import reaches the replacement through the controller's hook.
    void hookReplaces()
    {
        const SceneElement old = clip(QStringLiteral("pw-media-a"), video(4.9));
        scene()->setElements({old});
        // The hook must have been set during init; it is checked before it is called.
        QVERIFY(f->controller().hooks().replaceMedia);
        // The 4.9 s video counted as fitted to the 5 s scene, so this also covers the case where a
        // fitted scene gets content without a length.
        f->roundTrip([&] { f->controller().hooks().replaceMedia(old, image(640, 480)); }, QStringLiteral("Replace Media"));
        QCOMPARE(at(0).content, std::optional(image(640, 480)));
        // The image stops no video: the scene keeps its length.
        QCOMPARE(scene()->duration(), 5.0);
    }

    // The clip's name follows the new file while it is the name the old file gave it; a name
    // the user typed stays, and so does any name when the new media brings none.
    void replaceRenamesAClipNamedAfterItsFile_data()
    {
        QTest::addColumn<std::optional<QString>>("oldFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("newFile");
        QTest::addColumn<QString>("expected");
        // Wraps the name in the exact type of the column, since a test row must be filled with the
        // types its columns declare.
        const auto file = [](const char *name) { return std::optional<QString>(QString::fromUtf8(name)); };
        QTest::newRow("named after its file") << file("rec.mp4") << "rec.mp4" << file("shot.png") << "shot.png";
        // Without a known file name, "Media" followed by a number counts as a name the user did
        // not type, so the new file's name replaces it.
        QTest::newRow("numbered, no file name") << std::optional<QString>() << "Media 2" << file("shot.png")
                                                << "shot.png";
        QTest::newRow("typed by the user") << file("rec.mp4") << "Intro" << file("shot.png") << "Intro";
        // Close to the numbered pattern but with a word for the number, so it counts as typed and
        // stays.
        QTest::newRow("typed, no file name") << std::optional<QString>() << "Media two" << file("shot.png")
                                             << "Media two";
        // The old name came from the old file, but with nothing to put in its place it is kept and
        // not emptied.
        QTest::newRow("new media without a name") << file("rec.mp4") << "rec.mp4" << std::optional<QString>()
                                                  << "rec.mp4";
    }
    void replaceRenamesAClipNamedAfterItsFile()
    {
        QFETCH(std::optional<QString>, oldFile);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, newFile);
        QFETCH(QString, expected);
        ScreenContent recording = video(4.9);
        recording.originalName = oldFile;
        SceneElement old = clip(QStringLiteral("pw-media-a"), recording);
        old.name = name;
        scene()->setElements({old});
        ScreenContent picture = image(640, 480);
        picture.originalName = newFile;
        f->roundTrip([&] { replaceMedia(f->controller(), old, picture); }, QStringLiteral("Replace Media"));
        QCOMPARE(at(0).name, expected);
        // The content is replaced in every row, also where the name stays, so keeping a name must
        // not stop the replacement.
        QCOMPARE(at(0).content, std::optional(picture));
    }
};

KINORA_TEST_MAIN(SceneFitTest)
#include "tst_scene_fit.moc"
