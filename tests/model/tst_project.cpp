/*
 * Pins down how Project and VideoScene notify about changes, map between global and scene time,
 * and keep selection and playback consistent as scenes are added, moved and removed. Scenes play
 * back to back, so a scene starts at the sum of the durations before it, and the time tests work
 * from that with short lists of whole seconds. The notification tests attach a QSignalSpy before
 * writing and count signals after each write. Later tests query one scene's elements: counts,
 * media length, the main media element and the layout preset. Small builders in the anonymous
 * namespace supply the elements, each with a new id.
 */
#include "model/Project.h"
#include "model/VideoScene.h"

#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include "support/TestMain.h"

#include <functional>
#include <limits>
#include <memory>

using namespace kinora;

namespace {

// Builds a video clip whose natural length is frames divided by fps, so 300 frames at 30 last 10
// s. Offset, speed and end time stay unset for tests to fill in.
SceneElement mediaClip(int frames, double fps)
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.frameCount = frames;
    content.extractFps = fps;
    element.content = content;
    return element;
}

// Each call creates a new id, so two calls with the same kind give distinct elements. Tests that
// write the same element twice must keep the first one.
SceneElement ofKind(SceneElement::Kind kind)
{
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = kind;
    return element;
}

// Builds a media element that has framing but no content. Just the fit, the horizontal region and
// the preset vary; leaving out the last argument gives framing without a preset.
SceneElement framedMedia(FramingSpec::Fit fit, double regionX, double regionW, std::optional<QString> preset = {})
{
    SceneElement element = ofKind(SceneElement::Kind::media);
    FramingSpec spec;
    spec.fit = fit;
    spec.regionX = regionX;
    spec.regionW = regionW;
    spec.presetID = preset;
    FramingState framing;
    framing.solvedAspect = 16.0 / 9.0;
    framing.spec = spec;
    element.framing = framing;
    return element;
}

SceneBackgroundImage picture(const QString &src)
{
    SceneBackgroundImage image;
    image.src = src;
    return image;
}

SceneBackgroundDynamic gradient(const QString &color2)
{
    SceneBackgroundDynamic dynamic;
    dynamic.color2 = color2;
    return dynamic;
}

// A write and the signal that must (or must not) follow it.
struct SceneWrite
{
    // Takes the scene as an argument, so the write can be stored in a row and applied later to a
    // scene the test creates.
    std::function<void(VideoScene &)> write;
    // Holds the text form produced by SIGNAL(), which QSignalSpy accepts directly.
    const char *signal;
};

} // namespace

// Both types are used as test table columns, which store values as QVariant and so need them known
// to the meta-type system. The declarations must stand at global scope.
Q_DECLARE_METATYPE(SceneWrite)
Q_DECLARE_METATYPE(std::optional<double>)

class TestProject : public QObject
{
    Q_OBJECT

private slots:
    void newProjectValues();
    void propertiesAreObservable();

    void sceneWriteNotifiesOnlyOnChange_data();
    void sceneWriteNotifiesOnlyOnChange();
    void filmstripComparesImageObjects();
    void inPlaceEditsAlwaysNotifyOnce();
    void projectWritesNotifyOnlyOnChange();
    void everySceneListChangeNotifies();

    void sceneAtGlobalTime_data();
    void sceneAtGlobalTime();
    void sceneAtGlobalTimeWithoutScenes();
    void sceneStartsAndThePlayheadInTheSelectedScene_data();
    void sceneStartsAndThePlayheadInTheSelectedScene();
    void startTimesOfScenesInARow_data();
    void startTimesOfScenesInARow();
    void boundedSceneDurations_data();
    void boundedSceneDurations();
    void seek_data();
    void seek();
    void seekWithoutSelection();
    void togglePlayback();
    void addAndRemoveKeepOrMoveSelection();
    void moveScenes_data();
    void moveScenes();
    void lastReleaseOnAnotherThreadDeletesOnOwnThread();

    void elementCountCountsSlicesOnce();
    void longestMediaDuration_data();
    void longestMediaDuration();
    void longestMediaDurationPicksEarliestOfEqualClips();
    void mediaWithTextOrLogo();
    void primaryMediaElement();
    void heroLayoutPresetID();
};

void TestProject::newProjectValues()
{
    Project project;
    QCOMPARE(project.name(), QStringLiteral("Untitled"));
    QCOMPARE(project.fps(), 60);
    QCOMPARE(project.width(), 1920);
    QCOMPARE(project.height(), 1080);
    QVERIFY(project.scenes().isEmpty());
    // No scene is selected until one is added, so callers must expect both the id and the scene
    // pointer to be empty.
    QVERIFY(!project.selectedSceneID());
    QVERIFY(!project.selectedScene());
    QCOMPARE(project.globalTime(), 0.0);
    QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);
    QVERIFY(!project.musicTrack());

    // A scene can live on its own without a project, here simply on the stack.
    VideoScene scene(QUuid::createUuid(), QStringLiteral("Scene 1"), 3.0);
    QVERIFY(scene.elements().isEmpty());
    QVERIFY(!scene.compositionID());
    QVERIFY(!scene.compositionWidth());
    QVERIFY(!scene.isLoaded());
    QVERIFY(!scene.postProcessing());
}

// Walks the properties through the meta-object instead of naming them, so a property added later
// is checked without touching this test.
void TestProject::propertiesAreObservable()
{
    Project project;
    VideoScene scene(QUuid::createUuid(), QStringLiteral("Scene"), 3.0);
    for (const QObject *object : {static_cast<const QObject *>(&project), static_cast<const QObject *>(&scene)}) {
        const QMetaObject *meta = object->metaObject();
        // Starting at propertyOffset skips what is inherited from QObject, such as objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // A binding to a property that is neither constant nor has a notify signal would never
            // update.
            QVERIFY2(property.isConstant() || property.hasNotifySignal(), property.name());
            // Reading gives an invalid QVariant when the property has no usable getter or type.
            QVERIFY2(property.read(object).isValid(), property.name());
        }
    }
    QCOMPARE(project.property("fps").toInt(), 60);
    QSignalSpy time(&project, &Project::globalTimeChanged);
    // setProperty returns true for a declared property that accepts the value, even if the value
    // stays the same. Both calls must therefore succeed, while the spy sees just the first as a
    // change.
    QVERIFY(project.setProperty("globalTime", 2.5));
    QVERIFY(project.setProperty("globalTime", 2.5));
    QCOMPARE(time.count(), 1);
    QCOMPARE(scene.property("label").toString(), QStringLiteral("Scene"));
}

void TestProject::sceneWriteNotifiesOnlyOnChange_data()
{
    QTest::addColumn<SceneWrite>("first");
    QTest::addColumn<SceneWrite>("sameAgain");
    QTest::addColumn<SceneWrite>("different");

    // The write a fills both the first and the repeated column, and b the different one. For a row
    // to work, a must differ from what a new scene holds, and b must differ from a.
    auto row = [](const char *name, std::function<void(VideoScene &)> a, std::function<void(VideoScene &)> b,
                  const char *signal) {
        QTest::newRow(name) << SceneWrite{a, signal} << SceneWrite{a, signal} << SceneWrite{b, signal};
    };
    row("label", [](VideoScene &s) { s.setLabel(QStringLiteral("Intro")); },
        [](VideoScene &s) { s.setLabel(QStringLiteral("Outro")); }, SIGNAL(labelChanged()));
    row("duration", [](VideoScene &s) { s.setDuration(4.5); }, [](VideoScene &s) { s.setDuration(4.25); },
        SIGNAL(durationChanged()));
    // Going back to no value counts as a change like any other.
    row("compositionID", [](VideoScene &s) { s.setCompositionID(QStringLiteral("scene-0")); },
        [](VideoScene &s) { s.setCompositionID(std::nullopt); }, SIGNAL(compositionIDChanged()));
    row("cameraPreset", [](VideoScene &s) { s.setCameraPreset(QStringLiteral("slow-push")); },
        [](VideoScene &s) { s.setCameraPreset(QStringLiteral("pull-back")); }, SIGNAL(cameraPresetChanged()));
    row("backgroundColor", [](VideoScene &s) { s.setBackgroundColor(QStringLiteral("#112233")); },
        [](VideoScene &s) { s.setBackgroundColor(QStringLiteral("#112234")); }, SIGNAL(backgroundColorChanged()));

    // Static because the lambdas use it without capturing and run after this function has
    // returned. It also gives the repeated write the very same element, id included.
    static const SceneElement text = ofKind(SceneElement::Kind::text);
    row("elements", [](VideoScene &s) { s.setElements({text}); },
        [](VideoScene &s) {
            SceneElement moved = text;
            moved.x = 0.25;
            s.setElements({moved});
        },
        SIGNAL(elementsChanged()));
    // The two configurations differ in their first number alone, so one changed field must be
    // enough to notify.
    row("camera", [](VideoScene &s) { s.setCamera(CameraConfig{45, 0, 0, 5, 0, 0, 0}); },
        [](VideoScene &s) { s.setCamera(CameraConfig{50, 0, 0, 5, 0, 0, 0}); }, SIGNAL(cameraChanged()));
    // A default configuration is still a change for a new scene, so the first write must be
    // noticed.
    row("lighting", [](VideoScene &s) { s.setLighting(LightingConfig{}); },
        [](VideoScene &s) {
            LightingConfig brighter;
            brighter.exposure = 2;
            s.setLighting(brighter);
        },
        SIGNAL(lightingChanged()));
    row("postProcessing", [](VideoScene &s) { s.setPostProcessing(EffectConfig::defaults()); },
        [](VideoScene &s) {
            // Changes one number deep inside the table, so the comparison has to reach the
            // parameters of each effect.
            VideoScene::EffectTable table = EffectConfig::defaults();
            table[QStringLiteral("bloom")].parameters[QStringLiteral("strength")] = 9;
            s.setPostProcessing(table);
        },
        SIGNAL(postProcessingChanged()));
    row("backgroundImage", [](VideoScene &s) { s.setBackgroundImage(picture(QStringLiteral("a.png"))); },
        [](VideoScene &s) { s.setBackgroundImage(picture(QStringLiteral("b.png"))); },
        SIGNAL(backgroundImageChanged()));
    row("backgroundDynamic",
        [](VideoScene &s) { s.setBackgroundDynamic(gradient(QStringLiteral("#000000"))); },
        [](VideoScene &s) { s.setBackgroundDynamic(std::nullopt); }, SIGNAL(backgroundDynamicChanged()));
    // An animation without properties is not the same as none at all: writing it to a new scene
    // must notify.
    row("cameraAnimation", [](VideoScene &s) { s.setCameraAnimation(AnimationProps{}); },
        [](VideoScene &s) {
            AnimationProps props;
            props.properties.append(AnimatedProperty{QUuid(), QStringLiteral("distance"), 1, {}});
            s.setCameraAnimation(props);
        },
        SIGNAL(cameraAnimationChanged()));
    // Kept static for the same reason as the text element: a new id on each write would make the
    // repeated list look different.
    static const QUuid zoomID = QUuid::createUuid();
    // The second list keeps the id and the numbers and only sets a field that was empty, so unset
    // and true must compare as different.
    row("zoomSegments", [](VideoScene &s) { s.setZoomSegments({ZoomSegment{zoomID, 1, 2, 1.5, {}, {}, {}}}); },
        [](VideoScene &s) { s.setZoomSegments({ZoomSegment{zoomID, 1, 2, 1.5, true, {}, {}}}); },
        SIGNAL(zoomSegmentsChanged()));
    // The default segments carry no fresh id from this test, so the repeated write is equal, and
    // the different write is told apart by its length.
    row("calloutSegments", [](VideoScene &s) { s.setCalloutSegments({CalloutSegment{}}); },
        [](VideoScene &s) { s.setCalloutSegments({CalloutSegment{}, CalloutSegment{}}); },
        SIGNAL(calloutSegmentsChanged()));
}

void TestProject::sceneWriteNotifiesOnlyOnChange()
{
    QFETCH(SceneWrite, first);
    QFETCH(SceneWrite, sameAgain);
    QFETCH(SceneWrite, different);

    VideoScene scene(QUuid::createUuid(), QStringLiteral("Scene"), 3.0);
    // The three writes of a row share one signal, so reading it from the first is enough.
    QSignalSpy spy(&scene, first.signal);
    first.write(scene);
    QCOMPARE(spy.count(), 1);
    sameAgain.write(scene);
    QCOMPARE(spy.count(), 1);
    different.write(scene);
    QCOMPARE(spy.count(), 2);
    // Repeating the different write shows that the comparison uses the current value and not the
    // one the scene began with.
    different.write(scene);
    QCOMPARE(spy.count(), 2);
}

// Frames are compared by which object they point to and not by their pixels, so an equal picture
// in a new object still notifies.
void TestProject::filmstripComparesImageObjects()
{
    VideoScene scene(QUuid::createUuid(), QStringLiteral("Scene"), 3.0);
    QSignalSpy spy(&scene, &VideoScene::filmstripChanged);
    scene.setFilmstrip({nullptr, nullptr});
    QCOMPARE(spy.count(), 1);
    scene.setFilmstrip({nullptr, nullptr}); // both absent counts as equal
    QCOMPARE(spy.count(), 1);

    // The model never looks inside an image; an opaque object stands in for one.
    auto holder = std::make_shared<int>(7);
    // The pointer shares ownership of the int but has the type of an image. It is good for
    // comparing addresses only; reading through it as a QImage would be undefined behaviour.
    const FilmstripImage image(holder, reinterpret_cast<const QImage *>(holder.get()));
    scene.setFilmstrip({image, nullptr});
    QCOMPARE(spy.count(), 2);
    scene.setFilmstrip({image, nullptr});
    QCOMPARE(spy.count(), 2);
    // Holds the same 7 as before in a separate allocation, so a comparison by content would miss
    // this change.
    auto other = std::make_shared<int>(7);
    scene.setFilmstrip({FilmstripImage(other, reinterpret_cast<const QImage *>(other.get())), nullptr});
    QCOMPARE(spy.count(), 3);
}

// The update functions hand the caller the stored value to edit and then notify once, without
// comparing before and after. Callers that may change nothing should expect a signal anyway,
// unlike with the setters.
void TestProject::inPlaceEditsAlwaysNotifyOnce()
{
    VideoScene scene(QUuid::createUuid(), QStringLiteral("Scene"), 3.0);
    scene.setElements({ofKind(SceneElement::Kind::text), ofKind(SceneElement::Kind::logo)});
    QSignalSpy elements(&scene, &VideoScene::elementsChanged);
    scene.updateElements([](QList<SceneElement> &list) { list[1].x = 0.5; });
    QCOMPARE(elements.count(), 1);
    QCOMPARE(scene.elements().at(1).x, std::optional<double>(0.5));
    // An edit that does nothing still notifies.
    scene.updateElements([](QList<SceneElement> &) {});
    QCOMPARE(elements.count(), 2);

    QSignalSpy image(&scene, &VideoScene::backgroundImageChanged);
    // The callback receives the optional itself, so it can create, replace or clear the image. Two
    // assignments inside one call still produce a single signal.
    scene.updateBackgroundImage([](std::optional<SceneBackgroundImage> &slot) {
        slot = picture(QStringLiteral("p.png"));
        slot->opacity = 0.5;
    });
    QCOMPARE(image.count(), 1);
    scene.updateBackgroundImage([](std::optional<SceneBackgroundImage> &) {});
    QCOMPARE(image.count(), 2);
    QCOMPARE(scene.backgroundImage()->opacity, std::optional<double>(0.5));
}

void TestProject::projectWritesNotifyOnlyOnChange()
{
    Project project;
    QSignalSpy name(&project, &Project::nameChanged);
    QSignalSpy time(&project, &Project::globalTimeChanged);
    QSignalSpy fps(&project, &Project::fpsChanged);
    // Watches the width alone, although it is named for the size.
    QSignalSpy size(&project, &Project::widthChanged);
    QSignalSpy music(&project, &Project::musicTrackChanged);
    QSignalSpy selection(&project, &Project::selectedSceneIDChanged);
    QSignalSpy state(&project, &Project::playbackStateChanged);

    // These writes repeat the values of a new project, as newProjectValues lists them, so none may
    // notify.
    project.setName(QStringLiteral("Untitled"));
    project.setGlobalTime(0);
    project.setFps(60);
    project.setWidth(1920);
    project.setMusicTrack(std::nullopt);
    project.setSelectedSceneID(std::nullopt);
    project.setPlaybackState(Project::PlaybackState::stopped);
    // Counts cannot be negative, so a sum of zero means that each one is zero.
    QCOMPARE(name.count() + time.count() + fps.count() + size.count() + music.count() + selection.count()
                 + state.count(),
             0);

    MusicTrack track;
    track.assetFilename = QStringLiteral("song.m4a");
    project.setMusicTrack(track);
    project.setMusicTrack(track);
    QCOMPARE(music.count(), 1);
    // One changed field in an otherwise equal track is enough to notify.
    track.volume = 0.5;
    project.setMusicTrack(track);
    QCOMPARE(music.count(), 2);

    const QUuid id = QUuid::createUuid();
    // The setter accepts an id that belongs to no scene, so code that reads the selection cannot
    // assume the scene exists.
    project.setSelectedSceneID(id);
    project.setSelectedSceneID(id);
    QCOMPARE(selection.count(), 1);

    project.setGlobalTime(1.5);
    project.setGlobalTime(1.5);
    QCOMPARE(time.count(), 1);
}

// Unlike the plain values, the scene list notifies on each call below without being compared. The
// order matters: the move needs both scenes, and the removal then has to find the first one at its
// new place.
void TestProject::everySceneListChangeNotifies()
{
    Project project;
    QSignalSpy scenes(&project, &Project::scenesChanged);
    const ScenePtr first = project.addScene(QStringLiteral("Scene 1"), 2);
    QCOMPARE(scenes.count(), 1);
    const ScenePtr second = project.addScene(QStringLiteral("Scene 2"), 3);
    QCOMPARE(scenes.count(), 2);
    project.setScenes(project.scenes()); // the same list again still notifies
    QCOMPARE(scenes.count(), 3);
    // With two scenes, position 2 is the end of the list, so this swaps them.
    project.moveScenes({0}, 2);
    QCOMPARE(scenes.count(), 4);
    project.removeScene(*first);
    QCOMPARE(scenes.count(), 5);
    QCOMPARE(project.scenes(), QList<ScenePtr>{second});
    project.setScenes({nullptr, second, nullptr}); // empty slots are dropped
    QCOMPARE(scenes.count(), 6);
    QCOMPARE(project.scenes(), QList<ScenePtr>{second});

    // A scene's own edits do not reach the project's scene-list signal.
    second->setDuration(9);
    QCOMPARE(scenes.count(), 6);
}

void TestProject::sceneAtGlobalTime_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<int>("sceneIndex");
    QTest::addColumn<double>("localTime");

    // The scenes cover 0 to 2 and 2 to 5.
    QTest::newRow("inside first") << 1.999 << 0 << 1.999;
    // A scene includes its start but not its end, so 2.0 is the start of the second scene and not
    // the end of the first.
    QTest::newRow("boundary belongs to later") << 2.0 << 1 << 0.0;
    // At or after the total length the last scene is returned with its own duration as local time:
    // both 5.0 and 7.5 give 3.0.
    QTest::newRow("total length") << 5.0 << 1 << 3.0;
    QTest::newRow("after the end") << 7.5 << 1 << 3.0;
    // Times before zero are not clamped; the first scene is returned with the negative time as it
    // is.
    QTest::newRow("negative") << -1.0 << 0 << -1.0;
}

void TestProject::sceneAtGlobalTime()
{
    QFETCH(double, time);
    QFETCH(int, sceneIndex);
    QFETCH(double, localTime);

    Project project;
    project.addScene(QStringLiteral("A"), 2);
    project.addScene(QStringLiteral("B"), 3);
    const std::optional<SceneTime> found = project.sceneAtGlobalTime(time);
    // Must come before the lines below, which dereference the result.
    QVERIFY(found);
    QCOMPARE(found->scene, project.scenes().at(sceneIndex));
    QCOMPARE(found->localTime, localTime);
}

void TestProject::sceneStartsAndThePlayheadInTheSelectedScene_data()
{
    QTest::addColumn<int>("selected"); // -1: none
    QTest::addColumn<double>("globalTime");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("inScene");
    QTest::newRow("first scene") << 0 << 1.5 << 0.0 << 1.5;
    // The second scene starts at 2, so a playhead at 3.25 is 1.25 into it.
    QTest::newRow("second scene") << 1 << 3.25 << 2.0 << 1.25;
    QTest::newRow("third scene, at its start") << 2 << 5.0 << 5.0 << 0.0;
    // The result is a plain difference, 1 - 5 = -4, so callers must be ready for a negative value.
    QTest::newRow("playhead before the selected scene") << 2 << 1.0 << 5.0 << -4.0;
    // Without a selection the answer is 0 wherever the playhead is. The start column is not
    // checked in this row.
    QTest::newRow("nothing selected") << -1 << 3.0 << 0.0 << 0.0;
}

void TestProject::sceneStartsAndThePlayheadInTheSelectedScene()
{
    QFETCH(int, selected);
    QFETCH(double, globalTime);
    QFETCH(double, start);
    QFETCH(double, inScene);
    Project project;
    project.addScene(QStringLiteral("A"), 2);
    project.addScene(QStringLiteral("B"), 3);
    project.addScene(QStringLiteral("C"), 4);
    // Adding the first scene selected it, so the row for no selection has to clear it explicitly.
    project.setSelectedSceneID(selected < 0 ? std::nullopt : std::optional(project.scenes().at(selected)->id()));
    project.setGlobalTime(globalTime);
    if (selected >= 0)
        QCOMPARE(project.sceneStart(project.scenes().at(selected)->id()), std::optional(start));
    // An unknown id gives no value instead of 0, which would look like the first scene's start.
    QCOMPARE(project.sceneStart(QUuid::createUuid()), std::nullopt);
    QCOMPARE(project.playheadInSelectedScene(), inScene);
}

void TestProject::startTimesOfScenesInARow_data()
{
    QTest::addColumn<QList<double>>("durations");
    QTest::addColumn<QList<double>>("starts");
    QTest::newRow("none") << QList<double>{} << QList<double>{};
    QTest::newRow("one") << QList<double>{2.5} << QList<double>{0.0};
    // Each start is the sum of the durations before it: 0, then 2, then 2 + 3 = 5. The last
    // duration adds no further entry.
    QTest::newRow("three") << QList<double>{2, 3, 4} << QList<double>{0, 2, 5};
    // These fractions are exact in binary, so the sums carry no rounding error: 0.5 + 1.25 is
    // exactly 1.75.
    QTest::newRow("parts of seconds") << QList<double>{0.5, 1.25, 2} << QList<double>{0, 0.5, 1.75};
}

// Checks the free function and the project against the same expected starts, so the two cannot
// drift apart.
void TestProject::startTimesOfScenesInARow()
{
    QFETCH(QList<double>, durations);
    QFETCH(QList<double>, starts);
    QCOMPARE(sceneStartTimes(durations), starts);
    Project project;
    // as_const stops the loop from detaching the shared list just to read it.
    for (double duration : std::as_const(durations))
        project.addScene(QStringLiteral("Scene"), duration);
    for (qsizetype i = 0; i < starts.size(); ++i)
        QCOMPARE(project.sceneStart(project.scenes().at(i)->id()), std::optional(starts[i]));
}

void TestProject::boundedSceneDurations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("bounded");
    QTest::newRow("within") << 3.0 << 3.0;
    QTest::newRow("too long") << 1e12 << kLongestSceneDuration;
    QTest::newRow("too short") << 0.0 << kShortestSceneDuration;
    QTest::newRow("negative") << -1.0 << kShortestSceneDuration;
    // Comparisons with NaN are false, so a plain clamp would pass it through. It has to become the
    // shortest duration.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << kShortestSceneDuration;
    // Infinity compares like a very large number and ends at the upper limit.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << kLongestSceneDuration;
}

void TestProject::boundedSceneDurations()
{
    QFETCH(double, seconds);
    QFETCH(double, bounded);
    QCOMPARE(boundedSceneDuration(seconds), bounded);
}

void TestProject::sceneAtGlobalTimeWithoutScenes()
{
    Project project;
    // With no scenes there is not even a last one to fall back on, so the result is empty.
    QVERIFY(!project.sceneAtGlobalTime(0));
    // With scenes, a NaN time matches no scene and is not past the end.
    project.addScene(QStringLiteral("A"), 2);
    QVERIFY(!project.sceneAtGlobalTime(std::numeric_limits<double>::quiet_NaN()));
}

void TestProject::seek_data()
{
    QTest::addColumn<double>("localTime");
    QTest::addColumn<double>("globalTime");
    // The selected scene starts at 2 and lasts 3. Seeking clamps the local time to 0 to 3 and adds
    // the start, so -4 becomes 2, 1 becomes 3 and 10 becomes 5.
    QTest::newRow("negative clamps to start") << -4.0 << 2.0;
    QTest::newRow("inside") << 1.0 << 3.0;
    QTest::newRow("past the end clamps to end") << 10.0 << 5.0;
}

void TestProject::seek()
{
    QFETCH(double, localTime);
    QFETCH(double, globalTime);

    Project project;
    project.addScene(QStringLiteral("A"), 2);
    const ScenePtr second = project.addScene(QStringLiteral("B"), 3);
    // Adding scenes leaves the first one selected, and seek is relative to the selection. Without
    // this line the results would be measured from 0.
    project.setSelectedSceneID(second->id());
    project.seek(localTime);
    QCOMPARE(project.globalTime(), globalTime);
}

// Seeking needs a scene to measure from, so with no selection, or with one that matches no scene,
// it leaves the playhead alone.
void TestProject::seekWithoutSelection()
{
    Project project;
    project.addScene(QStringLiteral("A"), 2);
    project.setSelectedSceneID(std::nullopt);
    project.setGlobalTime(1.25);
    // Attached after the playhead is set, so it counts just what the two seeks do.
    QSignalSpy time(&project, &Project::globalTimeChanged);
    project.seek(0.5);
    QCOMPARE(project.globalTime(), 1.25);
    project.setSelectedSceneID(QUuid::createUuid()); // an id no scene has
    project.seek(0.5);
    QCOMPARE(time.count(), 0);
}

void TestProject::togglePlayback()
{
    Project empty;
    QSignalSpy emptyState(&empty, &Project::playbackStateChanged);
    // With nothing to play, toggling neither changes the state nor notifies.
    empty.togglePlayback();
    QCOMPARE(emptyState.count(), 0);
    QCOMPARE(empty.playbackState(), Project::PlaybackState::stopped);

    Project project;
    const ScenePtr first = project.addScene(QStringLiteral("A"), 2);
    const ScenePtr second = project.addScene(QStringLiteral("B"), 3);
    project.setSelectedSceneID(second->id());
    // 5.0 is the total length, 2 + 3. Starting from the end rewinds to 0 and selects the first
    // scene, replacing the selection made above.
    project.setGlobalTime(5.0);
    project.togglePlayback();
    QCOMPARE(project.playbackState(), Project::PlaybackState::playing);
    QCOMPARE(project.globalTime(), 0.0);
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(first->id()));

    // While playing it only stops.
    project.setSelectedSceneID(second->id());
    // Puts the playhead at the end again, to show that the rewind belongs to starting and not to
    // stopping.
    project.setGlobalTime(5.0);
    project.togglePlayback();
    QCOMPARE(project.playbackState(), Project::PlaybackState::stopped);
    QCOMPARE(project.globalTime(), 5.0);
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(second->id()));

    // Stopped inside the project: plays from where it is, selecting the first scene when
    // nothing is selected.
    project.setGlobalTime(1.0);
    // Clears the selection, so that the selected scene checked below must have been chosen by
    // togglePlayback.
    project.setSelectedSceneID(std::nullopt);
    project.togglePlayback();
    QCOMPARE(project.playbackState(), Project::PlaybackState::playing);
    QCOMPARE(project.globalTime(), 1.0);
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(first->id()));
}

// Follows one project through a series of additions and removals, so each check depends on the
// steps before it.
void TestProject::addAndRemoveKeepOrMoveSelection()
{
    Project project;
    QSignalSpy selection(&project, &Project::selectedSceneIDChanged);
    const ScenePtr a = project.addScene(QStringLiteral("A"), 1);
    // The first scene added to an empty project becomes the selection; the two added later leave
    // it alone.
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(a->id()));
    QCOMPARE(project.selectedScene(), a);
    const ScenePtr b = project.addScene(QStringLiteral("B"), 1);
    const ScenePtr c = project.addScene(QStringLiteral("C"), 1);
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(a->id()));
    QCOMPARE(selection.count(), 1);

    project.removeScene(*b); // not the selected one
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(a->id()));
    QCOMPARE(selection.count(), 1);

    project.setSelectedSceneID(c->id());
    // Removing the selected scene moves the selection to one that remains, here the only one left.
    // The id must not keep pointing at a removed scene.
    project.removeScene(*c);
    QCOMPARE(project.selectedSceneID(), std::optional<QUuid>(a->id()));
    project.removeScene(*a);
    // When the last scene goes, the selection is cleared with it.
    QVERIFY(!project.selectedSceneID());
    QVERIFY(project.scenes().isEmpty());

    // Removal goes by id: a second object with the same id removes the project's scene.
    const ScenePtr d = project.addScene(QStringLiteral("D"), 1);
    // Shares nothing but the id with the project's scene: object, label and duration all differ.
    VideoScene twin(d->id(), QStringLiteral("other"), 9);
    project.removeScene(twin);
    QVERIFY(project.scenes().isEmpty());
}

// The target is a position in the list as it was before the move, and the scenes are inserted in
// front of the one that stood there.
void TestProject::moveScenes_data()
{
    QTest::addColumn<QList<qsizetype>>("from");
    QTest::addColumn<qsizetype>("to");
    QTest::addColumn<QString>("order");

    // Position 4, one past the last index, means the end.
    QTest::newRow("first to end") << QList<qsizetype>{0} << qsizetype(4) << QStringLiteral("BCDA");
    QTest::newRow("last to front") << QList<qsizetype>{3} << qsizetype(0) << QStringLiteral("DABC");
    // Position 2 is in front of C, so A moves down by one place and not by two.
    QTest::newRow("down one") << QList<qsizetype>{0} << qsizetype(2) << QStringLiteral("BACD");
    QTest::newRow("onto itself") << QList<qsizetype>{1} << qsizetype(1) << QStringLiteral("ABCD");
    // The moved scenes keep their order in the project, not the order of the indexes: A and D land
    // in front of C as A, D.
    QTest::newRow("two keep order") << QList<qsizetype>{3, 0} << qsizetype(2) << QStringLiteral("BADC");
    // The target scene is itself being moved. B and C stay together between A and D, so nothing
    // changes.
    QTest::newRow("target among moved") << QList<qsizetype>{1, 2} << qsizetype(2) << QStringLiteral("ABCD");
    // Indexes 7 and -1 are dropped and the target 9 is limited to the end, so just C moves.
    QTest::newRow("out of range ignored") << QList<qsizetype>{7, -1, 2} << qsizetype(9) << QStringLiteral("ABDC");
}

void TestProject::moveScenes()
{
    QFETCH(QList<qsizetype>, from);
    QFETCH(qsizetype, to);
    QFETCH(QString, order);

    Project project;
    // One-letter labels let the final order be read back as a single string.
    for (const QChar letter : QStringLiteral("ABCD"))
        project.addScene(QString(letter), 1);
    project.moveScenes(from, to);
    QString result;
    for (const ScenePtr &scene : project.scenes())
        result += scene->label();
    QCOMPARE(result, order);
}

// A QObject must not be destroyed on a thread it does not belong to, yet the last shared pointer
// to a scene may be released anywhere. The pointer from create has to pass the deletion back to
// the scene's own thread.
void TestProject::lastReleaseOnAnotherThreadDeletesOnOwnThread()
{
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("A"), 1);
    QPointer<VideoScene> watch(scene.get());
    // The capture moves the only strong reference into the worker, so reset there is the last
    // release. The lambda must be mutable to change what it captured.
    QThread *worker = QThread::create([held = std::move(scene)]() mutable { held.reset(); });
    worker->start();
    // Waiting up to 5 s makes sure the release has happened before the check below, without
    // hanging the run if the worker gets stuck.
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(watch); // handed to the main thread, not destroyed on the worker
    // Keeps processing events while it waits, which is what lets the pending deletion run on this
    // thread.
    QTRY_VERIFY(!watch);
}

void TestProject::elementCountCountsSlicesOnce()
{
    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    QCOMPARE(scene.elementCount(SceneElement::Kind::media), 0);
    const QUuid group = QUuid::createUuid();
    SceneElement slice1 = mediaClip(30, 30);
    slice1.sliceGroupID = group;
    SceneElement slice2 = mediaClip(30, 30);
    slice2.sliceGroupID = group;
    // The two slices share a group and count as one, and the ungrouped clip adds another, so three
    // media elements give a count of 2.
    scene.setElements({slice1, slice2, mediaClip(30, 30), ofKind(SceneElement::Kind::text)});
    QCOMPARE(scene.elementCount(SceneElement::Kind::media), 2);
    QCOMPARE(scene.elementCount(SceneElement::Kind::text), 1);
    QCOMPARE(scene.elementCount(SceneElement::Kind::logo), 0);
}

void TestProject::longestMediaDuration_data()
{
    QTest::addColumn<std::optional<double>>("offset");
    QTest::addColumn<std::optional<double>>("speed");
    QTest::addColumn<std::optional<double>>("endTime");
    QTest::addColumn<std::optional<double>>("expected");

    using O = std::optional<double>;
    // The clip under test has 300 frames at 30 per second, so it runs 10 s when nothing is set.
    QTest::newRow("plain") << O() << O() << O() << O(10.0);
    // The offset is taken off before dividing by the speed: (10 - 2) / 2 = 4.
    QTest::newRow("offset and speed") << O(2.0) << O(2.0) << O() << O(4.0);
    // The same clip would last 4 s, but its end time of 3 is lower and wins.
    QTest::newRow("end time caps") << O(2.0) << O(2.0) << O(3.0) << O(3.0);
    // Dividing by a speed of zero has no useful result, so the clip is left out and no duration is
    // found at all.
    QTest::newRow("zero speed ignored") << O(2.0) << O(0.0) << O() << O();
    QTest::newRow("negative speed ignored") << O() << O(-1.0) << O() << O();
    // 10 - 12 would be negative and is raised to 0. The clip still counts, so this is a result of
    // 0 and not an empty one.
    QTest::newRow("offset past the end reads 0") << O(12.0) << O() << O() << O(0.0);
}

void TestProject::longestMediaDuration()
{
    QFETCH(std::optional<double>, offset);
    QFETCH(std::optional<double>, speed);
    QFETCH(std::optional<double>, endTime);
    QFETCH(std::optional<double>, expected);

    SceneElement clip = mediaClip(300, 30);
    clip.sourceOffset = offset;
    clip.playbackSpeed = speed;
    clip.endTime = endTime;
    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    // The text element in front must be passed over without affecting the result.
    scene.setElements({ofKind(SceneElement::Kind::text), clip});
    const std::optional<MediaDuration> found = scene.longestMediaDuration();
    // Comparing presence first means the dereferences below run only when both sides hold a value.
    QCOMPARE(found.has_value(), expected.has_value());
    if (found) {
        QCOMPARE(found->duration, *expected);
        QCOMPARE(found->element, clip);
    }
}

void TestProject::longestMediaDurationPicksEarliestOfEqualClips()
{
    // An image is not a clip with a running time. If it counted, its 300 frames at 30 would give
    // 10 s and win.
    SceneElement still = mediaClip(300, 30);
    still.content->type = ScreenContent::Kind::image;
    SceneElement noRate = mediaClip(300, 30);
    noRate.content->extractFps.reset();
    SceneElement noFrames = mediaClip(0, 30);
    // Both a and b last 2 s, from 60 / 30 and 120 / 60. A later clip has to be strictly longer to
    // take over, so the earlier one is kept.
    const SceneElement a = mediaClip(60, 30);
    const SceneElement b = mediaClip(120, 60);
    const SceneElement shorter = mediaClip(30, 30);

    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    scene.setElements({still, noRate, noFrames, shorter, a, b});
    const std::optional<MediaDuration> found = scene.longestMediaDuration();
    QVERIFY(found);
    QCOMPARE(found->element, a);
    QCOMPARE(found->duration, 2.0);

    scene.setElements({still});
    QVERIFY(!scene.longestMediaDuration());
}

// Needs media together with a text or a logo. Media alone is not enough, and neither is text
// beside a 3D model, which does not count as media.
void TestProject::mediaWithTextOrLogo()
{
    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    scene.setElements({mediaClip(1, 1)});
    QVERIFY(!scene.hasMediaWithTextOrLogo());
    scene.setElements({mediaClip(1, 1), ofKind(SceneElement::Kind::logo)});
    QVERIFY(scene.hasMediaWithTextOrLogo());
    scene.setElements({ofKind(SceneElement::Kind::text), ofKind(SceneElement::Kind::model3D)});
    QVERIFY(!scene.hasMediaWithTextOrLogo());
}

void TestProject::primaryMediaElement()
{
    // The first three elements are each passed over for their own reason: one covers its region,
    // one is contained but spans the full width, and one has no framing.
    const SceneElement cover = framedMedia(FramingSpec::Fit::cover, 0.5, 0.5);
    const SceneElement fullView = framedMedia(FramingSpec::Fit::contain, 0, 1);
    const SceneElement unframed = ofKind(SceneElement::Kind::media);
    const SceneElement rightPanel = framedMedia(FramingSpec::Fit::contain, 0.5, 0.5);

    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    scene.setElements({cover, fullView, unframed, rightPanel});
    // The only contained element with a narrower region is chosen, although it comes last.
    QCOMPARE(scene.primaryMediaElement(), std::optional<SceneElement>(rightPanel));
    scene.setElements({cover, fullView});
    // There is no fallback to another media element when none qualifies.
    QVERIFY(!scene.primaryMediaElement());
}

void TestProject::heroLayoutPresetID()
{
    // The source is what sets this element apart; its framing matches the others below except for
    // the preset.
    SceneElement withSource = framedMedia(FramingSpec::Fit::contain, 0, 1, QStringLiteral("right-panel"));
    withSource.content = ScreenContent{};
    withSource.content->src = QStringLiteral("plinkwave-asset://clip.mov");
    const SceneElement first = framedMedia(FramingSpec::Fit::contain, 0, 1, QStringLiteral("centered"));
    const SceneElement noPreset = framedMedia(FramingSpec::Fit::contain, 0, 1);

    VideoScene scene(QUuid::createUuid(), QStringLiteral("A"), 1);
    // A scene without elements has no preset to report.
    QVERIFY(!scene.heroLayoutPresetID());
    scene.setElements({ofKind(SceneElement::Kind::text), first, withSource});
    // Media with a source is preferred over media without one, even when the other comes earlier.
    QCOMPARE(scene.heroLayoutPresetID(), std::optional<QString>(QStringLiteral("right-panel")));
    scene.setElements({first, noPreset});
    // When no element has a source, the first media element decides.
    QCOMPARE(scene.heroLayoutPresetID(), std::optional<QString>(QStringLiteral("centered")));
    scene.setElements({noPreset, first});
    // The search stops at that first element even if it has no preset, and does not go on to the
    // next one that has.
    QVERIFY(!scene.heroLayoutPresetID());
}

// The include after this line brings in the moc output. It is needed because the Q_OBJECT class is
// defined in a source file and not in a header.
KINORA_TEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
