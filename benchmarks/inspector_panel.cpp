// The inspector panel over two scenes of 20 elements (a video and 19 texts) each. Two figures:
// model changes that leave the shown item alone (a text of the shown scene moved, the other
// scene renamed), which must make nothing anew, and a change of the selected scene, timed until
// the new scene's sections are laid out and painted. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_inspector_panel [changes] [switches]
#include "BenchStats.h"
#include "gallery/GalleryFixture.h"

#include "inspector/InspectorPanel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

double benchMax(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

ScenePtr benchScene(const QString &label)
{
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), label, 10);
    QList<SceneElement> elements;
    SceneElement media;
    media.id = QUuid::createUuid();
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-") + label;
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://%1.mov").arg(label);
    content.framesKey = QStringLiteral("frames-") + label;
    content.frameCount = 1230;
    content.extractFps = 100;
    content.width = 1920;
    content.height = 1080;
    media.content = content;
    elements << media;
    for (int i = 0; i < 19; ++i) {
        SceneElement text;
        text.id = QUuid::createUuid();
        text.kind = SceneElement::Kind::text;
        text.key = QStringLiteral("pw-text-%1-%2").arg(label).arg(i);
        text.text = QStringLiteral("Line %1").arg(i);
        text.x = 100 + i * 10;
        text.y = 100 + i * 20;
        elements << text;
    }
    scene->setElements(elements);
    scene->setCameraPreset(QStringLiteral("slow-push"));
    return scene;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int changes = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;
    const int switches = argc > 2 ? std::max(4, atoi(argv[2])) : 100;

    gallery::GalleryProjectFixture fixture;
    Project &project = *fixture.project;
    const ScenePtr first = benchScene(QStringLiteral("A"));
    const ScenePtr second = benchScene(QStringLiteral("B"));
    project.setScenes({first, second});
    project.setSelectedSceneID(first->id());
    ProjectController &controller = *fixture.controller;
    inspector::InspectorPanel panel(controller);
    panel.resize(300, 900);
    panel.show();
    QCoreApplication::processEvents();
    panel.repaint();

    // Changes that leave the shown scene's sections as they are.
    const int rebuildsBefore = panel.rebuildCount();
    std::vector<double> changeTimes;
    std::vector<double> shownSceneTimes;
    QElapsedTimer clock;
    for (int i = 0; i < changes; ++i) {
        clock.start();
        if (i % 2 == 0) {
            first->updateElements([i](QList<SceneElement> &list) { list[1 + (i / 2) % 19].x = 200.0 + i; });
        } else {
            second->setLabel(QStringLiteral("B %1").arg(i));
        }
        changeTimes.push_back(clock.nsecsElapsed() / 1e6);
        if (i % 2 == 0)
            shownSceneTimes.push_back(changeTimes.back());
    }
    const int rebuildsAfterChanges = panel.rebuildCount() - rebuildsBefore;

    // Switching between the two scenes, until the new sections are painted.
    std::vector<double> switchTimes;
    for (int i = 0; i < switches; ++i) {
        clock.start();
        project.setSelectedSceneID((i % 2 == 0 ? second : first)->id());
        QCoreApplication::processEvents(); // the layout requests of the new content
        panel.repaint();
        switchTimes.push_back(clock.nsecsElapsed() / 1e6);
    }

    double total = 0;
    for (double t : changeTimes)
        total += t;
    std::printf("two scenes of 20 elements, panel 300 x 900\n");
    std::printf("%d changes leaving the shown item alone: %d rebuilds, mean %.4f ms, median %.4f ms, max %.3f ms\n",
                changes, rebuildsAfterChanges, total / changes, bench::median(changeTimes), benchMax(changeTimes));
    std::printf("  of which moves in the shown scene: median %.4f ms, max %.3f ms\n", bench::median(shownSceneTimes),
                benchMax(shownSceneTimes));
    std::printf("%d scene switches to a painted section: median %.2f ms, max %.2f ms\n", switches,
                bench::median(switchTimes), benchMax(switchTimes));
    return rebuildsAfterChanges == 0 ? 0 : 1;
}
