// Playback in the project window at its default size: the frames the preview draws a second
// while the project plays, and how far the playhead and the page's timeline stray from real
// time over the measured span. Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_playback [--scene text|recording|zoomed] [seconds]
// (text: a title alone; recording: a 30 fps recording on the scene's device; zoomed: the same
// with the camera zooming in on it and out again over the scene.)
#include "BenchPage.h"
#include "BenchRecording.h"
#include "BenchStats.h"
#include "EventWait.h"
#include "app/DocumentSession.h"
#include "app/MainWindow.h"
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "strip/PlaybackClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

// Counts the GPU fences the page sets: the canvas sets one after each draw it hands to the GPU,
// and nothing else sets any while the project plays.
const char kDrawCounterScript[] = R"JS((function () {
  if (window.__pwDrawCount !== undefined) return true;
  window.__pwDrawCount = 0;
  const proto = WebGL2RenderingContext.prototype;
  const fenceSync = proto.fenceSync;
  proto.fenceSync = function (...args) { window.__pwDrawCount += 1; return fenceSync.apply(this, args); };
  return true;
})())JS";

// The page's draw count and its scene's timeline time, read in one call.
struct PageState
{
    double draws = -1;
    double time = -1;
};

PageState pageState(ProjectController &controller)
{
    const QVariant value = bench::pageValue(
        controller, QStringLiteral("(function () { var tl = (window.__timelines || {})['scene-0'];"
                                   " return [window.__pwDrawCount || 0, tl ? tl.time() : -1]; })()"));
    const QVariantList list = value.toList();
    if (list.size() != 2)
        return {};
    return {list.at(0).toDouble(), list.at(1).toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("data"))));
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    QByteArray sceneKind = "text";
    if (argc > 2 && QByteArray(argv[1]) == "--scene") {
        sceneKind = argv[2];
        argc -= 2;
        argv += 2;
    }
    const double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    // The scene is longer than the span measured: playback does not loop meanwhile.
    const double sceneSeconds = seconds + 3;

    QTemporaryDir temp;
    auto document = ProjectDocument::createNew();
    Project &project = *document->project();
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), sceneSeconds);
    scene->setBackgroundColor(QStringLiteral("#336699"));
    scene->setElements({bench::benchTitle(project.width(), project.height())});
    if (sceneKind == "zoomed")
        scene->setZoomSegments({bench::benchZoom(sceneSeconds)});
    project.setScenes({scene});
    project.setSelectedSceneID(scene->id());

    auto session = std::make_unique<app::DocumentSession>(std::move(document), temp.filePath(QStringLiteral("Bench.kinora")),
                                                          QStringLiteral("Bench"),
                                                          app::RecoveryStore(temp.filePath(QStringLiteral("Recovery"))));
    auto *window = new app::MainWindow(std::move(session));
    ProjectController &controller = window->controller();
    controller.engine().setPrinter([](const QString &) {});
    controller.previewSync().setPrinter([](const QString &) {});
    bench::EventWait waiter;
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&waiter] { waiter.finish(); });
    window->show();
    QElapsedTimer loading;
    loading.start();
    while (!controller.engine().isProjectLoaded() && loading.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!controller.engine().isProjectLoaded()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    if (sceneKind == "recording" || sceneKind == "zoomed") {
        const QString error = bench::setUpRecordingScene(controller, scene, sceneKind, sceneSeconds, temp.path(), waiter);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "the recording scene is not ready: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (bench::pageValue(controller, QLatin1String(kDrawCounterScript)) != QVariant(true)) {
        std::fprintf(stderr, "the draw counter did not install\n");
        return 1;
    }
    const QSize shown = controller.engine().webView()->size();
    std::printf("scene: %s (%.2f s); window %dx%d, preview %dx%d, project %dx%d at %d fps\n", sceneKind.constData(), project.totalDuration(),
                window->width(), window->height(), shown.width(), shown.height(), project.width(), project.height(),
                project.fps());

    // Playing from 0; the span measured starts half a second in, once playback runs.
    project.setGlobalTime(0);
    togglePlayback(controller);
    if (project.playbackState() != Project::PlaybackState::playing) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const PageState first = pageState(controller);
    const double playheadFrom = project.globalTime();
    QElapsedTimer wall;
    wall.start();
    // Where the playhead stands against real time, every 50 ms of the span.
    std::vector<double> lag;
    // The main thread's stalls: the gaps between the sampler's firings, and what the gaps over
    // the playback clock's longest step add up to beyond it.
    double lastSample = 0, longestGap = 0, beyondLongestStep = 0;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double now = double(wall.nsecsElapsed()) / 1e9;
        lag.push_back((project.globalTime() - playheadFrom) - now);
        longestGap = std::max(longestGap, now - lastSample);
        beyondLongestStep += std::max(0.0, now - lastSample - strip::PlaybackClock::kLongestStep);
        lastSample = now;
    });
    sampler.start(50);
    // The playhead as each firing of the playback clock left it, against real time then: the
    // playhead read at the end alone would count the time since the last firing as lost.
    std::optional<std::pair<double, double>> firstMove, lastMove; // (real time, playhead)
    const auto moves = QObject::connect(&project, &Project::globalTimeChanged, [&] {
        const std::pair<double, double> move{double(wall.nsecsElapsed()) / 1e9, project.globalTime()};
        if (!firstMove)
            firstMove = move;
        lastMove = move;
    });
    while (wall.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    sampler.stop();
    QObject::disconnect(moves);
    const double playheadTo = project.globalTime();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const PageState last = pageState(controller);
    const double pageEnd = project.globalTime();
    togglePlayback(controller);

    if (!firstMove || !lastMove || lastMove->first <= firstMove->first) {
        std::fprintf(stderr, "the playhead did not move\n");
        return 1;
    }
    const double advanced = lastMove->second - firstMove->second;
    const double between = lastMove->first - firstMove->first;
    const double draws = last.draws - first.draws;
    std::printf("  playhead: %.3f s in %.3f s of real time between the first and the last firing (%+.2f %%), %.3f s "
                "at the end of %.3f s; largest lag behind real time %.0f ms\n",
                advanced, between, 100.0 * (advanced - between) / between, playheadTo - playheadFrom, elapsed,
                lag.empty() ? 0.0 : -1000.0 * *std::min_element(lag.begin(), lag.end()));
    std::printf("  main thread: longest stall %.0f ms; stalls beyond the clock's longest step %.0f ms in all\n",
                1000.0 * longestGap, 1000.0 * beyondLongestStep);
    std::printf("  page: %.0f draws, %.2f frames/s; its timeline at %.3f s as the playhead stood at %.3f s "
                "(%.0f ms apart) (load %.1f)\n",
                draws, draws / elapsed, last.time, pageEnd, 1000.0 * (pageEnd - last.time), bench::loadAverage());
    delete window;
    return 0;
}
