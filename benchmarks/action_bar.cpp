// The action bar during playback: every playhead step makes it work out its content again
// (the clip at the playhead, the speed rail's limits) and repaint what changed. A scene of
// `elements` texts and one video clip; figures for nothing selected, a text selected (Delete
// and Split) and the clip selected (Delete, Split and the speed rail). Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_action_bar [elements] [ticks]
#include "BenchStats.h"
#include "gallery/GalleryFixture.h"

#include "timeline/actionbar/TimelineActionBar.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

SceneElement benchElement(SceneElement::Kind kind, int index, double start, double end)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.key = QStringLiteral("pw-bench-%1").arg(index);
    e.name = QStringLiteral("Layer %1").arg(index);
    e.startTime = start;
    e.endTime = end;
    return e;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int elementCount = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int ticks = argc > 2 ? std::max(10, atoi(argv[2])) : 600;

    gallery::GalleryProjectFixture fixture;
    Project &project = *fixture.project;
    ProjectController &controller = *fixture.controller;
    project.setFps(60);
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 1"), 10);
    QList<SceneElement> elements;
    for (int i = 0; i < elementCount; ++i)
        elements << benchElement(SceneElement::Kind::text, i, 0.1 * (i % 20), 10 - 0.1 * (i % 20));
    SceneElement clip = benchElement(SceneElement::Kind::media, elementCount, 0, 10);
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://take.mov");
    content.frameCount = 600;
    content.extractFps = 60;
    clip.content = content;
    elements << clip;
    scene->setElements(elements);
    project.setScenes({scene});
    project.setSelectedSceneID(scene->id());

    timeline::TimelineActionBar bar(controller, 10);
    bar.resize(900, 32);
    bar.show();
    QCoreApplication::processEvents();

    const struct
    {
        const char *name;
        std::optional<QUuid> selected;
    } cases[] = {{"nothing selected", std::nullopt}, {"a text", elements.first().id}, {"the video clip", clip.id}};
    std::printf("%d elements, %d ticks of 1/60 s\n", elementCount + 1, ticks);
    for (const auto &c : cases) {
        controller.setSelection(c.selected ? SelectedItem::element(*c.selected) : SelectedItem{});
        project.setGlobalTime(0);
        while (bar.isCrossFading())
            QCoreApplication::processEvents();
        std::vector<double> times;
        QElapsedTimer timer;
        for (int i = 0; i < ticks; ++i) {
            timer.start();
            project.setGlobalTime(std::fmod(i / 60.0, 10.0));
            QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("%-18s tick + repaint: median %.3f ms, p99 %.3f ms\n", c.name, bench::median(times),
                    bench::percentile(times, 0.99));
    }
    return 0;
}
