// Edits of the scene list and whole scenes: each run forward, undone and redone, with the
// labels, clamps, playhead, music and page rebuilds they promise.
#include "support/TestMain.h"
#include "EditFixture.h"

#include "controller/ElementUndo.h"
#include "controller/MediaImport.h"
#include "controller/Playhead.h"
#include "controller/SceneEdits.h"
#include "preview/PageText.h"
#include "preview/ThumbnailGenerator.h"

#include <QRegularExpression>

using namespace kinora;
using namespace kinora::testing;

namespace {

// Builds a media element that already belongs to a slice group. Two calls with the same group give
// two pieces of one sliced recording, which the duplicate tests need to see how groups are carried
// over.
SceneElement sliced(const QString &key, const QUuid &group)
{
    SceneElement e = makeElement(SceneElement::Kind::media, key);
    e.sliceGroupID = group;
    return e;
}

} // namespace

// Each test calls the free edit functions on the fixture's controller, then reads the result from
// the project, the undo history, the replaced hooks or the scripts the rig recorded. Undo steps
// and page rebuilds finish only when the event loop runs, so a test has to settle or wait before
// it counts either of them.
class SceneEditsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EditFixture> f;
    Project &project() { return f->project(); }
    ProjectController &controller() { return f->controller(); }
    // Looks a scene up by its present position, so after an add, move or delete the same index can
    // name another scene. Keep the id when one scene must be followed through an edit.
    ScenePtr scene(int i) { return project().scenes().at(i); }

private slots:
    // Qt Test runs this before every test function and again before every data row, so no row sees
    // the edits of another.
    void init()
    {
        f = std::make_unique<EditFixture>();
        // The lengths 1, 2 and 3 put A at 0, B at 1 and C at 3 with the project ending at 6. The
        // times expected in the tests below are worked out from these numbers.
        f->scenes({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {1, 2, 3});
    }
    void cleanup() { f.reset(); }

    void editsUndoAndRedo_data()
    {
        // The op column is an index into the edits array of the test, so rows and array entries
        // must stay in the same order.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("action");
        QTest::newRow("rename") << 0 << "Rename Scene";
        QTest::newRow("duration") << 1 << "Change Scene Duration";
        QTest::newRow("add") << 2 << "Add Scene";
        QTest::newRow("duplicate") << 3 << "Duplicate Scene";
        QTest::newRow("delete") << 4 << "Delete Scene";
        QTest::newRow("move") << 5 << "Move Scene";
        QTest::newRow("aspect ratio") << 6 << "Change Aspect Ratio";
    }
    void editsUndoAndRedo()
    {
        QFETCH(int, op);
        QFETCH(QString, action);
        // B is given an element so that duplicating, deleting and restoring it involves contents
        // as well as the scene itself.
        scene(1)->setElements({makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-AAAA0000"))});
        // The edited scene is the selected one, as when the user edits it (undoing a
        // removal selects the scene it brings back).
        project().setSelectedSceneID(scene(1)->id());
        // The lambdas look up scene(1) when they run, not when the table is built. Only the entry
        // picked by op is called.
        const std::function<void()> edits[] = {
            [&] { renameScene(controller(), scene(1), QStringLiteral("Intro")); },
            [&] { setSceneDuration(controller(), scene(1), 4.5, SceneRefresh::rebuild); },
            [&] { addScene(controller()); },
            [&] { duplicateScene(controller(), scene(1)); },
            [&] { deleteScene(controller(), scene(1)); },
            [&] { moveScene(controller(), {0}, 3); },
            [&] { setAspectRatio(controller(), 1080, 1920); },
        };
        f->roundTrip(edits[op], action);
    }

    void renameTrimsSpacesButNotLineBreaks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // The no-break space at the end counts as a space too, so it goes along with the tab and
        // the plain spaces.
        QTest::newRow("spaces and tabs") << "\t  Intro \u00a0" << "Intro";
        // Nothing is left after trimming, and an empty name is not stored: the scene keeps its
        // label B.
        QTest::newRow("only spaces") << "   " << "B";
        QTest::newRow("unchanged") << "B" << "B";
        // QString::trimmed() would drop the line break as well, so it cannot stand in for the
        // trimming expected here.
        QTest::newRow("line break kept") << "Intro\n" << "Intro\n";
    }
    void renameTrimsSpacesButNotLineBreaks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        renameScene(controller(), scene(1), typed);
        QCOMPARE(scene(1)->label(), stored);
        // Closes the group of the current event so that a registered rename becomes a finished
        // step before canUndo is read.
        f->undo.endGroup();
        ControllerRig::settle();
        // The rows that end with B changed nothing, and such a rename must leave no step in the
        // history.
        QCOMPARE(f->undo.canUndo(), stored != QLatin1String("B"));
        // A label is not in the page: no rebuild.
        QVERIFY(!controller().previewSync().isRebuilding());
    }

    void durationIsClamped_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("registered");
        // Lengths are held between 0.1 and 600 seconds. A request outside that range is still an
        // edit, stored at the nearest limit and undoable.
        QTest::newRow("zero") << 0.0 << 0.1 << true;
        QTest::newRow("too long") << 1000.0 << 600.0 << true;
        // A difference of 0.0004 s in either direction is ignored: the old length stays exactly
        // 2.0 and no step is registered.
        QTest::newRow("tiny change") << 2.0004 << 2.0 << false;
        QTest::newRow("tiny shortening") << 1.9996 << 2.0 << false;
        // The smallest change that must count. In doubles 2.001 - 2.0 comes out just short of
        // 0.001, so a plain comparison with 0.001 would wrongly drop this row.
        QTest::newRow("small change") << 2.001 << 2.001 << true;
    }
    void durationIsClamped()
    {
        QFETCH(double, asked);
        QFETCH(double, stored);
        QFETCH(bool, registered);
        setSceneDuration(controller(), scene(1), asked, SceneRefresh::none);
        QCOMPARE(scene(1)->duration(), stored);
        ControllerRig::settle();
        QCOMPARE(f->undo.canUndo(), registered);
        // SceneRefresh::none leaves the page alone even when the length did change.
        QVERIFY(!controller().previewSync().isRebuilding());
    }

    // The playhead is kept inside the selected scene by that scene's own length, whichever
    // scene was retimed.
    void durationKeepsThePlayheadInTheSelectedScene()
    {
        project().setSelectedSceneID(scene(2)->id()); // C starts at 3
        // C's start plus 2.5 s, which is half a second before C ends.
        project().setGlobalTime(3 + 2.5);
        // C now starts at 2.5; the playhead, 3.0 into C, fits C's own 3 s and stays.
        setSceneDuration(controller(), scene(0), 0.5, SceneRefresh::none);
        QCOMPARE(project().globalTime(), 5.5);
        // C now runs from 2.5 to 4.0, so the playhead at 5.5 is past its end and is pulled back to
        // 4.0.
        setSceneDuration(controller(), scene(2), 1.5, SceneRefresh::none);
        QCOMPARE(project().globalTime(), 2.5 + 1.5);
        // Without a selected scene the playhead stays where it is.
        project().setSelectedSceneID(std::nullopt);
        // The project now ends at 0.5 + 2 + 1 = 3.5, yet the playhead stays at 4.0: with no
        // selected scene there is nothing to hold it inside.
        setSceneDuration(controller(), scene(2), 1, SceneRefresh::none);
        QCOMPARE(project().globalTime(), 4.0);
    }

    void durationRebuildsThePresetCameraMotion()
    {
        QStringList rebuilt;
        // Stands in for the real rebuild and notes which scene and preset it was asked for. Both
        // scenes are retimed below, but A has no preset, so only B may appear.
        controller().hooks().rebuildCameraMotion = [&](const ScenePtr &s, const QString &preset) {
            rebuilt << s->label() + "/" + preset;
        };
        scene(1)->setCameraPreset(QStringLiteral("orbit"));
        setSceneDuration(controller(), scene(1), 5, SceneRefresh::none);
        setSceneDuration(controller(), scene(0), 5, SceneRefresh::none);
        QCOMPARE(rebuilt, QStringList{QStringLiteral("B/orbit")});
    }

    void musicFollowsTheProjectEnd_data()
    {
        QTest::addColumn<double>("musicLength");
        QTest::addColumn<double>("sourceLeft");
        QTest::addColumn<double>("extendedTo"); // -1: not extended
        // C grows from 3 to 5 s, which moves the project's end from 6 to 8. Music that reached the
        // old end follows it to the new one.
        QTest::newRow("ran to the end") << 6.0 << 100.0 << 8.0;
        // Only 7 s of the source remain after the start point, so the music stops there instead of
        // at 8.
        QTest::newRow("source runs out") << 6.0 << 7.0 << 7.0;
        // Music that ended at 5, before the old end at 6, was not tied to the end and is left
        // alone.
        QTest::newRow("ended before") << 5.0 << 100.0 << -1.0;
    }
    void musicFollowsTheProjectEnd()
    {
        QFETCH(double, musicLength);
        QFETCH(double, sourceLeft);
        QFETCH(double, extendedTo);
        MusicTrack track;
        track.assetFilename = QStringLiteral("song.m4a");
        track.duration = musicLength;
        track.sourceStart = 10;
        // The source is 10 s longer than sourceLeft because playback starts 10 s into it. What
        // limits the extension is the part after sourceStart, not the whole length.
        track.sourceDuration = 10 + sourceLeft;
        project().setMusicTrack(track);
        QList<double> extended;
        QStringList names;
        // Replaces the hook that commits music, so the test sees the track handed over and the
        // name of the step it belongs to.
        controller().hooks().registerMusicUndo = [&](const MusicTrack &t, const QString &name) {
            extended << t.duration;
            names << name;
        };
        setSceneDuration(controller(), scene(2), 5, SceneRefresh::none);
        // Comparing whole lists also shows that the hook ran once at most for the edit.
        QCOMPARE(extended, extendedTo < 0 ? QList<double>{} : QList<double>{extendedTo});
        if (extendedTo >= 0)
            QCOMPARE(names, QStringList{QStringLiteral("Change Scene Duration")});
        // Shortening the project below the music takes the music's end along.
        extended.clear();
        names.clear();
        // The project shrinks to 1 + 2 + 1 = 4 s. Music in every row is longer than that,
        // including the row that was not extended, so each is cut to 4.
        setSceneDuration(controller(), scene(2), 1, SceneRefresh::none);
        QCOMPARE(extended, QList<double>{4.0});
        QCOMPARE(names, QStringList{QStringLiteral("Change Scene Duration")});
    }

    // Music never runs past the project: an edit that shortens the project shortens music
    // that is now longer (not below a quarter second), its fades fitted; shorter music stays.
    void musicEndsWithTheShortenedProject_data()
    {
        QTest::addColumn<int>("edit"); // 0: scene C lasts 1 s, 1: scene C deleted, 2: every scene deleted
        QTest::addColumn<double>("musicLength");
        QTest::addColumn<double>("fadeIn");
        QTest::addColumn<double>("fadeOut");
        QTest::addColumn<QList<double>>("shortened"); // duration, fade-in, fade-out; empty: untouched
        QTest::addColumn<QString>("action");
        // The fades add up to 3 s and fit into the 4 s that are left, so they keep their lengths.
        QTest::newRow("longer than the project")
            << 0 << 28.9 << 1.0 << 2.0 << QList<double>{4.0, 1.0, 2.0} << "Change Scene Duration";
        // Fades of 2.5 and 3.0 s do not fit into 4 s. The fade-out is kept whole and the fade-in
        // gets what remains, 4 - 3 = 1 s.
        QTest::newRow("fades fitted") << 0 << 28.9 << 2.5 << 3.0 << QList<double>{4.0, 1.0, 3.0} << "Change Scene Duration";
        QTest::newRow("within the project") << 0 << 3.5 << 0.0 << 0.0 << QList<double>{} << "";
        QTest::newRow("scene deleted") << 1 << 6.0 << 0.0 << 1.0 << QList<double>{3.0, 0.0, 1.0} << "Delete Scene";
        // With no scenes the project is 0 s long, but music stops shrinking at 0.25 s. The
        // fade-out of 1 s is cut to that same length.
        QTest::newRow("every scene deleted") << 2 << 6.0 << 0.0 << 1.0 << QList<double>{0.25, 0.0, 0.25} << "Delete Scene";
    }
    void musicEndsWithTheShortenedProject()
    {
        QFETCH(int, edit);
        QFETCH(double, musicLength);
        QFETCH(double, fadeIn);
        QFETCH(double, fadeOut);
        QFETCH(QList<double>, shortened);
        QFETCH(QString, action);
        MusicTrack track;
        track.assetFilename = QStringLiteral("song.m4a");
        track.sourceDuration = 30;
        track.duration = musicLength;
        track.fadeIn = fadeIn;
        track.fadeOut = fadeOut;
        project().setMusicTrack(track);
        QList<MusicTrack> committed;
        QStringList names;
        controller().hooks().registerMusicUndo = [&](const MusicTrack &t, const QString &name) {
            committed << t;
            names << name;
        };
        switch (edit) {
        case 0: setSceneDuration(controller(), scene(2), 1, SceneRefresh::none); break;
        case 1: deleteScene(controller(), scene(2)); break;
        default:
            // Always deletes the first scene, as the rest move up after each deletion.
            while (!project().scenes().isEmpty())
                deleteScene(controller(), scene(0));
            // Earlier deletions may commit shorter music of their own. Only the commit made when
            // the last scene goes is compared with the row.
            committed = committed.mid(committed.size() - 1);
            names = names.mid(names.size() - 1);
            break;
        }
        if (shortened.isEmpty()) {
            QVERIFY(committed.isEmpty());
            return;
        }
        QCOMPARE(committed.size(), 1);
        QCOMPARE(names, QStringList{action});
        // Starting from the original track means that everything apart from the length and the two
        // fades, such as the file and its source length, must come through unchanged.
        MusicTrack expected = track;
        expected.duration = shortened[0];
        expected.fadeIn = shortened[1];
        expected.fadeOut = shortened[2];
        QCOMPARE(committed.first(), expected);
    }

    // A new scene counts the list, and steps past a number another scene is already named
    // after; an empty scene and one made for media follow the same rule.
    void addedScenesTakeAFreeNumber_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("forMedia");
        QTest::addColumn<QString>("expected");
        const QStringList plain{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        const QStringList clash{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Scene 4")};
        // Three scenes make the first candidate 4. Both 4 and 5 are taken, 6 is free, and the 7
        // further on plays no part.
        const QStringList clashes{QStringLiteral("Scene 5"), QStringLiteral("Scene 4"), QStringLiteral("Scene 7")};
        // The candidate comes from the number of scenes, not from the labels, so neither the gap
        // at 3 nor the repeated 2 affects it.
        const QStringList lower{QStringLiteral("Scene 1"), QStringLiteral("Scene 2"), QStringLiteral("Scene 2")};
        QTest::newRow("free") << plain << false << QStringLiteral("Scene 4");
        QTest::newRow("taken") << clash << false << QStringLiteral("Scene 5");
        QTest::newRow("two taken in a row") << clashes << false << QStringLiteral("Scene 6");
        QTest::newRow("lower numbers do not matter") << lower << false << QStringLiteral("Scene 4");
        QTest::newRow("for media, free") << plain << true << QStringLiteral("Scene 4");
        QTest::newRow("for media, taken") << clash << true << QStringLiteral("Scene 5");
    }
    void addedScenesTakeAFreeNumber()
    {
        QFETCH(QStringList, labels);
        QFETCH(bool, forMedia);
        QFETCH(QString, expected);
        for (int i = 0; i < labels.size(); ++i)
            scene(i)->setLabel(labels.at(i));
        if (forMedia)
            addMediaAsNewScene(controller(), 2.0);
        else
            addScene(controller());
        QCOMPARE(project().scenes().size(), 4);
        QCOMPARE(scene(3)->label(), expected);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(3)->id()));
        // The default length of 3 s and the default background are expected of an empty scene
        // only; a scene for media is given its length by the caller.
        if (!forMedia) {
            QCOMPARE(scene(3)->duration(), 3.0);
            QCOMPARE(scene(3)->backgroundColor(), std::optional<QString>(QStringLiteral("#F9D54B")));
        }
    }

    void addedSceneTakesThePlayheadOnlyWhenStopped_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("stopped") << false;
        QTest::newRow("playing") << true;
    }
    void addedSceneTakesThePlayheadOnlyWhenStopped()
    {
        QFETCH(bool, playing);
        project().setFps(60);
        project().setGlobalTime(0.5);
        project().setPlaybackState(playing ? Project::PlaybackState::playing : Project::PlaybackState::stopped);
        addScene(controller());
        // The new scene starts at 6, the old project end. The playhead lands half a frame beyond
        // it, 1/120 s at 60 fps, clear of the boundary with C. During playback it is not moved.
        QCOMPARE(project().globalTime(), playing ? 0.5 : 6 + 1.0 / 120);
    }

    void addRebuildsThePage()
    {
        const int loads = f->rig->loadCount();
        addScene(controller());
        // The rebuild happens later, from the event loop, so the load has to be waited for.
        QTRY_COMPARE(f->rig->loadCount(), loads + 1);
    }

    void duplicateCopiesWithFreshIdentities()
    {
        const QUuid group = QUuid::createUuid();
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-11111111"));
        text.text = QStringLiteral("Hello");
        // The two media elements share one slice group, so the copies must share one as well, but
        // a new one.
        scene(1)->setElements({text, sliced(QStringLiteral("pw-media-1"), group), sliced(QStringLiteral("pw-media-2"), group)});
        scene(1)->setZoomSegments({ZoomSegment{}});
        scene(1)->setBackgroundColor(QStringLiteral("#123456"));
        duplicateScene(controller(), scene(1));
        QCOMPARE(project().scenes().size(), 4);
        // The copy goes directly after its source, which pushes C to index 3.
        const ScenePtr copy = scene(2);
        QCOMPARE(copy->label(), QStringLiteral("B Copy"));
        QCOMPARE(copy->duration(), 2.0);
        QCOMPARE(copy->backgroundColor(), std::optional<QString>(QStringLiteral("#123456")));
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(copy->id()));
        QVERIFY(copy->zoomSegments().first().id != scene(1)->zoomSegments().first().id);
        const QList<SceneElement> &elements = copy->elements();
        QCOMPARE(elements.size(), 3);
        QCOMPARE(elements.at(0).text, std::optional<QString>(QStringLiteral("Hello")));
        QVERIFY(QRegularExpression(QStringLiteral("^pw-text-[0-9A-F]{8}$")).match(elements.at(0).key).hasMatch());
        // The source key pw-media-1 does not fit this pattern, so a match means the copy got a new
        // key that kept its prefix.
        QVERIFY(QRegularExpression(QStringLiteral("^pw-media-[0-9A-F]{8}$")).match(elements.at(1).key).hasMatch());
        for (int i = 0; i < 3; ++i)
            QVERIFY(elements.at(i).id != scene(1)->elements().at(i).id);
        // Checked first because two empty optionals would also compare equal on the next line.
        QVERIFY(elements.at(1).sliceGroupID);
        QCOMPARE(elements.at(1).sliceGroupID, elements.at(2).sliceGroupID);
        QVERIFY(elements.at(1).sliceGroupID != std::optional<QUuid>(group));
        duplicateScene(controller(), copy);
        QCOMPARE(scene(3)->label(), QStringLiteral("B Copy Copy"));
    }

    // The strip keeps a scene's pictures by its look: a duplicate looks as its source, a scene
    // edited looks otherwise, and one undone and redone looks as it did before and after.
    void aScenesLookLeavesOutItsNames()
    {
        SceneElement text = makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-11111111"));
        text.text = QStringLiteral("Hello");
        scene(1)->setElements({text, sliced(QStringLiteral("pw-media-1"), QUuid::createUuid())});
        scene(1)->setCalloutSegments({CalloutSegment{}});
        // The key is a function from a scene to bytes. It is fetched once and used throughout, so
        // it has to read the project as it is at each call.
        const preview::ThumbnailGenerator::PictureKey look = controller().thumbnailGenerator().pictureKey();
        QVERIFY(look);
        const QByteArray before = look(*scene(1));
        duplicateScene(controller(), scene(1));
        QCOMPARE(look(*scene(2)), before);
        QVERIFY(look(*scene(0)) != before);
        setSceneDuration(controller(), scene(1), 5, SceneRefresh::rebuild);
        const QByteArray longer = look(*scene(1));
        QVERIFY(longer != before);
        // If the duplicate shares a group with the new length, it is undone as well. B stays at
        // index 1 either way, because the copy sits after it.
        QVERIFY(f->undo.undo());
        QCOMPARE(look(*scene(1)), before);
        QVERIFY(f->undo.redo());
        QCOMPARE(look(*scene(1)), longer);
        // Renamed, it looks the same.
        renameScene(controller(), scene(1), QStringLiteral("Renamed"));
        QCOMPARE(look(*scene(1)), longer);
        // The project's size is part of every look.
        project().setWidth(1280);
        QVERIFY(look(*scene(1)) != longer);
    }

    void deletingTheLastSceneUnloadsThePage()
    {
        f->scenes({QStringLiteral("Only")}, {2});
        QVERIFY(f->rig->engine().isProjectLoaded());
        const int loads = f->rig->loadCount();
        deleteScene(controller(), scene(0));
        QVERIFY(project().scenes().isEmpty());
        QVERIFY(!f->rig->engine().isProjectLoaded());
        ControllerRig::settle();
        // After settling there is still no new load: removing the last scene unloads the page
        // rather than rebuilding an empty one.
        QCOMPARE(f->rig->loadCount(), loads);
        QVERIFY(f->undo.undo());
        QCOMPARE(project().scenes().size(), 1);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(0)->id()));
        // Bringing the scene back needs the page again, and one load is enough for it.
        QTRY_COMPARE(f->rig->loadCount(), loads + 1);
    }

    // A removal that leaves the playhead past the project's end (the page shows nothing
    // there) brings it back onto the last scene, which the page then shows.
    void removalKeepsThePlayheadOnAScene_data()
    {
        QTest::addColumn<bool>("byUndo");
        QTest::newRow("undo of the added scene") << true;
        QTest::newRow("deleting the last scene") << false;
    }
    void removalKeepsThePlayheadOnAScene()
    {
        QFETCH(bool, byUndo);
        project().setFps(60);
        addScene(controller());
        // The rebuild caused by the add must finish before the scripts are cleared, or its seek to
        // 6.008 would be taken for one made by the removal.
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QCOMPARE(project().globalTime(), 6 + 1.0 / 120);
        f->rig->scripts.clear();
        if (byUndo)
            QVERIFY(f->undo.undo());
        else
            deleteScene(controller(), scene(3));
        QCOMPARE(project().scenes().size(), 3);
        // The project ends at 6 again, so the playhead at 6.0083 is outside it and moves to 6.0,
        // with C selected.
        QCOMPARE(project().globalTime(), 6.0);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(2)->id()));
        // The rebuilt page is sought to the playhead inside the project.
        QTRY_VERIFY(!controller().previewSync().isRebuilding());
        QVERIFY(!f->rig->ranWith(QStringLiteral("__seekProject(6.0)")).isEmpty());
        // The open end of the text matches any further decimals of 6.00833, the position left over
        // from the removed scene.
        QVERIFY(f->rig->ranWith(QStringLiteral("__seekProject(6.008")).isEmpty());
    }

    void aspectRatioChangesOnlyForANewValidSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("changes");
        QTest::newRow("same") << 1920 << 1080 << false;
        QTest::newRow("zero") << 0 << 1080 << false;
        QTest::newRow("negative") << 1080 << -1 << false;
        QTest::newRow("portrait") << 1080 << 1920 << true;
    }
    void aspectRatioChangesOnlyForANewValidSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, changes);
        // Sets the starting size directly, so the row with 1920 by 1080 really asks for no change.
        project().setWidth(1920);
        project().setHeight(1080);
        QList<QPair<int, int>> relaid;
        controller().hooks().relayoutForAspectRatio = [&](int w, int h) { relaid << qMakePair(w, h); };
        setAspectRatio(controller(), width, height);
        QCOMPARE(project().width(), changes ? width : 1920);
        QCOMPARE(project().height(), changes ? height : 1080);
        QCOMPARE(relaid.size(), changes ? 1 : 0);
        // The hook is given the size before the change, which it needs to work out how the layout
        // shifts; the new size is already in the project.
        if (changes)
            QCOMPARE(relaid.first(), qMakePair(1920, 1080));
    }

    void moveKeepsSelectionAndPlayhead()
    {
        project().setSelectedSceneID(scene(1)->id());
        project().setGlobalTime(1.5);
        const QUuid a = scene(0)->id();
        // The target is a gap in the list as it was before the move, so 3 means after the last
        // scene and the order becomes B, C, A.
        moveScene(controller(), {0}, 3);
        QCOMPARE(scene(2)->id(), a);
        // B now runs from 0 to 2, so 1.5 still lies inside it and the playhead is left alone,
        // although it was 0.5 s into B before and is 1.5 s into it now.
        QCOMPARE(project().globalTime(), 1.5);
        QCOMPARE(project().selectedSceneID(), std::optional<QUuid>(scene(0)->id()));
        // A move that leaves the order as it was makes no step.
        const int steps = f->undo.undoCount();
        f->undo.endGroup();
        ControllerRig::settle();
        moveScene(controller(), {0}, 0);
        ControllerRig::settle();
        QCOMPARE(f->undo.undoCount(), steps + 1);
    }

    // A step that moves, removes or brings back scenes, or selects another scene, leaves the
    // playhead in the selected scene at the time it had within its scene, so the page, the
    // strip and the timeline show one scene. Scenes: a recording of 8 s, a title and a
    // picture of 3 s each.
    void stepsKeepThePlayheadInTheSelectedScene_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<double>("playhead");  // where the playhead stands before the step
        QTest::addColumn<QString>("selected"); // the scene selected after it
        QTest::addColumn<double>("expected");  // the playhead after it
        // The recording starts at 0, the title at 8 and the picture at 11. Moved to the front, the
        // picture starts at 0, and a playhead 0 s into it goes there too.
        QTest::newRow("move the picture to the front") << "move" << 11.0 << "picture" << 0.0;
        QTest::newRow("undo of the move") << "undo move" << 11.0 << "picture" << 11.0;
        QTest::newRow("redo of the move") << "redo move" << 11.0 << "picture" << 0.0;
        QTest::newRow("move, 1 s into the picture") << "move" << 12.0 << "picture" << 1.0;
        // At 14 the playhead is 3 s into the picture, its very end. After the move that time
        // belongs to the next scene, so the playhead stops one frame earlier, 1/30 s at 30 fps.
        QTest::newRow("move, the picture's end at the project's end") << "move" << 14.0 << "picture" << 3.0 - 1.0 / 30;
        // The playhead is 1 s into the title. The scene before it is selected next, and the
        // playhead goes 1 s into that one.
        QTest::newRow("delete the title") << "delete" << 9.0 << "recording" << 1.0;
        QTest::newRow("undo of the delete") << "undo delete" << 9.0 << "title" << 9.0;
        QTest::newRow("redo of the delete") << "redo delete" << 9.0 << "recording" << 1.0;
        // The title starts at 8, so 9.5 is 1.5 s into it. The copy starts at 11 and is selected,
        // which gives 12.5.
        QTest::newRow("duplicate the title") << "duplicate" << 9.5 << "title Copy" << 12.5;
        QTest::newRow("undo of an element edit in another scene") << "undo element" << 12.0 << "recording" << 1.0;
    }
    void stepsKeepThePlayheadInTheSelectedScene()
    {
        QFETCH(QString, step);
        QFETCH(double, playhead);
        QFETCH(QString, selected);
        QFETCH(double, expected);
        f->scenes({QStringLiteral("recording"), QStringLiteral("title"), QStringLiteral("picture")}, {8, 3, 3});
        project().setFps(30);
        // The element is added with the playhead in the recording, and the row's seek then moves
        // on to the picture. The undo therefore has to return to another scene.
        if (step == QLatin1String("undo element")) {
            seek(controller(), 1.0);
            storeElements(controller(), scene(0), {makeElement(SceneElement::Kind::text, QStringLiteral("pw-text-AAAA0001"))},
                          QStringLiteral("Add Text"));
            f->undo.endGroup();
        }
        seek(controller(), playhead);
        ControllerRig::settle();
        // Puts each edit in a group of its own and waits for its rebuild, so a following undo or
        // redo takes back that edit alone and starts from a settled page.
        const auto run = [&](const std::function<void()> &edit) {
            edit();
            f->undo.endGroup();
            ControllerRig::settle();
            QTRY_VERIFY(!controller().previewSync().isRebuilding());
        };
        // Matching the end of the name makes the undo and redo rows perform the edit first, just
        // like the plain row.
        if (step.endsWith(QLatin1String("move")))
            run([&] { moveScene(controller(), {2}, 0); });
        else if (step.endsWith(QLatin1String("delete")))
            run([&] { deleteScene(controller(), scene(1)); });
        else if (step == QLatin1String("duplicate"))
            run([&] { duplicateScene(controller(), scene(1)); });
        // Redo rows come through here too, since there must be an undone step before it can be
        // redone.
        if (step.startsWith(QLatin1String("undo")) || step.startsWith(QLatin1String("redo")))
            run([&] { QVERIFY(f->undo.undo()); });
        if (step.startsWith(QLatin1String("redo")))
            run([&] { QVERIFY(f->undo.redo()); });

        const ScenePtr shown = project().selectedScene();
        QVERIFY(shown);
        QCOMPARE(shown->label(), selected);
        QCOMPARE(project().globalTime(), expected);
        // The selected scene must also be the one found under the playhead, which would fail if
        // the playhead rested on a boundary belonging to its neighbour.
        const auto under = project().sceneAtGlobalTime(project().globalTime());
        QVERIFY(under);
        QCOMPARE(under->scene->id(), shown->id());
        // The rebuilt page was last sought to that same time.
        const QStringList seeks = f->rig->ranWith(QStringLiteral("__seekProject("));
        QVERIFY(!seeks.isEmpty());
        // The recorded scripts include seeks from the setup, so only the last one counts. The
        // closing bracket keeps a longer number from matching by its first digits.
        QVERIFY2(seeks.last().contains(QStringLiteral("__seekProject(") + preview::jsNumber(expected) + QLatin1Char(')')),
                 qPrintable(seeks.last()));
    }

    void withoutUndoManagerTheDocumentIsStillEdited()
    {
        controller().setUndoManager(nullptr);
        // With no undo manager there are no steps to look at, so the document's own change count
        // shows that each edit was noted exactly once.
        const int count = f->document->changeCount();
        renameScene(controller(), scene(0), QStringLiteral("Renamed"));
        QCOMPARE(f->document->changeCount(), count + 1);
        setAspectRatio(controller(), 1000, 1000);
        QCOMPARE(f->document->changeCount(), count + 2);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the class.
KINORA_TEST_MAIN(SceneEditsTest)
#include "tst_scene_edits.moc"
