#include "model/Project.h"
#include "model/SceneWatch.h"
#include "model/VideoScene.h"

#include <QtTest>
#include "support/TestMain.h"

#include <memory>

using namespace kinora;

Q_DECLARE_METATYPE(SceneWatch::Follow)

namespace {

QList<ScenePtr> threeScenes()
{
    QList<ScenePtr> scenes;
    for (const char *label : {"One", "Two", "Three"})
        scenes << VideoScene::create(QUuid::createUuid(), QString::fromLatin1(label), 2.0);
    return scenes;
}

// What a watch ran: its scene signals and its scenes-changed runs.
struct Runs
{
    int sceneSignals = 0;
    int scenesChanged = 0;
};

std::unique_ptr<SceneWatch> watch(Project &project, SceneWatch::Follow follow, Runs &runs)
{
    auto sceneWatch = std::make_unique<SceneWatch>(project, follow, nullptr);
    sceneWatch->onSceneSignals({&VideoScene::labelChanged, &VideoScene::durationChanged}, [&runs] { ++runs.sceneSignals; });
    sceneWatch->onScenesChanged([&runs] { ++runs.scenesChanged; });
    return sceneWatch;
}

} // namespace

class TestSceneWatch : public QObject
{
    Q_OBJECT

private slots:
    void followsTheSelectedScene()
    {
        Project project;
        const QList<ScenePtr> scenes = threeScenes();
        project.setScenes(scenes);
        project.setSelectedSceneID(scenes[1]->id());
        Runs runs;
        const auto sceneWatch = watch(project, SceneWatch::Follow::selectedScene, runs);

        // Only the selected scene's signals, and only the named ones.
        scenes[0]->setLabel(QStringLiteral("Other"));
        scenes[1]->setLabel(QStringLiteral("Selected"));
        scenes[1]->setDuration(3.0);
        scenes[1]->setBackgroundColor(QStringLiteral("#123456"));
        QCOMPARE(runs.sceneSignals, 2);

        // Another selected scene: the watch moves to it, then says so.
        project.setSelectedSceneID(scenes[2]->id());
        QCOMPARE(runs.scenesChanged, 1);
        scenes[1]->setLabel(QStringLiteral("No longer selected"));
        scenes[2]->setLabel(QStringLiteral("Now selected"));
        QCOMPARE(runs.sceneSignals, 3);

        // The selected scene removed: the project selects its first scene, and the watch
        // follows that one (it was told twice: the scene went, then another was selected).
        project.removeScene(*scenes[2]);
        QCOMPARE(runs.scenesChanged, 3);
        scenes[2]->setLabel(QStringLiteral("Gone"));
        QCOMPARE(runs.sceneSignals, 3);
        scenes[0]->setDuration(5.0);
        QCOMPARE(runs.sceneSignals, 4);
    }

    void followsEveryScene()
    {
        Project project;
        const QList<ScenePtr> scenes = threeScenes();
        project.setScenes(scenes.mid(0, 2));
        Runs runs;
        const auto sceneWatch = watch(project, SceneWatch::Follow::everyScene, runs);

        scenes[0]->setLabel(QStringLiteral("First"));
        scenes[1]->setDuration(4.0);
        scenes[2]->setLabel(QStringLiteral("Not in the project"));
        QCOMPARE(runs.sceneSignals, 2);

        // An added scene is followed, a removed one no longer.
        project.setScenes({scenes[1], scenes[2]});
        QCOMPARE(runs.scenesChanged, 1);
        scenes[0]->setLabel(QStringLiteral("Removed"));
        scenes[2]->setLabel(QStringLiteral("Added"));
        QCOMPARE(runs.sceneSignals, 3);

        // Selecting a scene does not change what is followed.
        project.setSelectedSceneID(scenes[2]->id());
        QCOMPARE(runs.scenesChanged, 1);
    }

    // A project replaced as a whole (a document opened, a scene edit undone) brings new scene
    // objects, some with the ids of the ones they replace: the watch follows the new objects.
    void followsAReplacedProject_data()
    {
        QTest::addColumn<SceneWatch::Follow>("follow");
        QTest::newRow("selected scene") << SceneWatch::Follow::selectedScene;
        QTest::newRow("every scene") << SceneWatch::Follow::everyScene;
    }

    void followsAReplacedProject()
    {
        QFETCH(SceneWatch::Follow, follow);
        Project project;
        const QList<ScenePtr> scenes = threeScenes();
        project.setScenes(scenes);
        project.setSelectedSceneID(scenes[0]->id());
        Runs runs;
        const auto sceneWatch = watch(project, follow, runs);

        QList<ScenePtr> replacement;
        for (const ScenePtr &scene : scenes)
            replacement << VideoScene::create(scene->id(), scene->label(), scene->duration());
        project.setScenes(replacement);
        QCOMPARE(runs.scenesChanged, 1);
        for (const ScenePtr &scene : scenes)
            scene->setLabel(QStringLiteral("Replaced"));
        QCOMPARE(runs.sceneSignals, 0);
        replacement[0]->setLabel(QStringLiteral("Selected and kept"));
        QCOMPARE(runs.sceneSignals, 1);

        // An empty project: nothing is followed any more.
        project.setScenes({});
        QCOMPARE(runs.scenesChanged, 2);
        replacement[0]->setDuration(6.0);
        QCOMPARE(runs.sceneSignals, 1);
    }

    void stopsAndEndsWithItsParent()
    {
        Project project;
        const QList<ScenePtr> scenes = threeScenes();
        project.setScenes(scenes);
        project.setSelectedSceneID(scenes[0]->id());

        Runs stopped;
        const auto stoppedWatch = watch(project, SceneWatch::Follow::selectedScene, stopped);
        stoppedWatch->stop();

        Runs destroyed;
        auto *parent = new QObject;
        auto *childWatch = new SceneWatch(project, SceneWatch::Follow::everyScene, parent);
        childWatch->onSceneSignals({&VideoScene::labelChanged}, [&destroyed] { ++destroyed.sceneSignals; });
        childWatch->onScenesChanged([&destroyed] { ++destroyed.scenesChanged; });
        delete parent;

        scenes[0]->setLabel(QStringLiteral("Changed"));
        project.setSelectedSceneID(scenes[1]->id());
        project.setScenes(scenes.mid(1));
        QCOMPARE(stopped.sceneSignals, 0);
        QCOMPARE(stopped.scenesChanged, 0);
        QCOMPARE(destroyed.sceneSignals, 0);
        QCOMPARE(destroyed.scenesChanged, 0);
    }
};

KINORA_TEST_GUILESS_MAIN(TestSceneWatch)
#include "tst_scene_watch.moc"
