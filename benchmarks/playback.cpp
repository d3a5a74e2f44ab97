// Playback in the project window at its default size: the frames the preview draws a second
// while the project plays, and how far the playhead and the page's timeline stray from real
// time over the measured span. Behind the playhead, as the page noted it: the time each seek
// brought when the page ran it, and the time each draw showed when the page made it; and, for
// the recording scene, the time the screen shows (read off the recording's moving bar from the
// X server's pixels, against positions measured while stopped). A page reading answered late
// reads as lag by itself: the page's timeline read at the end is shown with its round trip.
// Each draw is followed on its way out: the GPU done with it (the page's wait on its fence
// passing), the view's next render, the screen first showing its time (read every 25 ms); and
// for the recording, whether the frame drawn was the one the time asked for, and how long each
// frame took to load (asked of the asset scheme until its picture came).
// BENCH_PLAYBACK_DUMP=FILE writes every noted event there, one a line, for a closer look.
// Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_playback [--music] [--scene text|recording|zoomed] [seconds]
// With --music (run under tests/support/with-audio.sh as well) the project gets a tone as its
// music, and the music player's position is set against the playhead while playing.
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
#include "library/MusicCommands.h"
#include "library/MusicPlayer.h"
#include "library/ToneFile.h"
#include "platform/x11/X11WindowImages.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "strip/PlaybackClock.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

// Counts the GPU fences the page sets: the canvas sets one after each draw it hands to the GPU,
// and nothing else sets any while the project plays. Each draw and each seek the page runs is
// noted with the wall-clock time (ms since the epoch) and the scene's timeline time then, once
// recording is switched on.
const char kDrawCounterScript[] = R"JS((function () {
  if (window.__pwDrawCount !== undefined) return true;
  window.__pwDrawCount = 0;
  window.__pwNotes = null;
  const wall = () => performance.timeOrigin + performance.now();
  const sceneTime = () => { const tl = (window.__timelines || {})['scene-0']; return tl ? tl.time() : -1; };
  const proto = WebGL2RenderingContext.prototype;
  const fenceSync = proto.fenceSync;
  proto.fenceSync = function (...args) {
    window.__pwDrawCount += 1;
    if (window.__pwNotes) {
      window.__pwNotes.draws.push([wall(), sceneTime()]);
      const key = Object.keys(window.__mediaTimeMaps || {}).find((k) => k.startsWith('scene-0|'));
      const device = key && window.__pwCursorDevice ? window.__pwCursorDevice('scene-0', key.slice(8)) : null;
      if (device && device.mode === 'video') window.__pwNotes.frames.push([device.currentFrame() - device.lastIdx, device.extractFps]);
      // Each load of a recording frame, from asked to its picture come: (start, end) wall ms.
      if (device && device.loads && device.loads.__pwTimed !== true) {
        const loads = device.loads;
        const start = loads.start;
        loads.__pwTimed = true;
        loads.start = (i) => {
          const from = wall();
          const note = () => { if (window.__pwNotes) window.__pwNotes.loads.push([from, wall()]); };
          const loading = Promise.resolve(start(i));
          loading.then(note, note);
          return loading;
        };
      }
    }
    return fenceSync.apply(this, args);
  };
  // When the GPU was found done with a draw: the page's wait on its fence returning passed.
  const clientWaitSync = proto.clientWaitSync;
  proto.clientWaitSync = function (...args) {
    const state = clientWaitSync.apply(this, args);
    if (window.__pwNotes && (state === this.ALREADY_SIGNALED || state === this.CONDITION_SATISFIED))
      window.__pwNotes.done.push([wall(), 0]);
    return state;
  };
  const seek = window.__seekProject;
  window.__seekProject = function (t) {
    if (window.__pwNotes) window.__pwNotes.seeks.push([wall(), Number(t)]);
    return seek.apply(this, arguments);
  };
  return true;
})())JS";

// (wall-clock ms, time) pairs the page noted.
std::vector<std::pair<double, double>> notedPairs(const QVariant &list)
{
    std::vector<std::pair<double, double>> pairs;
    for (const QVariant &item : list.toList()) {
        const QVariantList pair = item.toList();
        if (pair.size() == 2)
            pairs.emplace_back(pair.at(0).toDouble(), pair.at(1).toDouble());
    }
    return pairs;
}

// The playhead at wall-clock time `ms`, from the (wall ms, playhead) pairs the clock's firings
// left, in order: the latest firing at or before `ms`, plus the real time since (playback runs
// on meanwhile); nothing before the first.
std::optional<double> playheadAt(const std::vector<std::pair<double, double>> &moves, double ms)
{
    auto after = std::upper_bound(moves.begin(), moves.end(), ms,
                                  [](double value, const std::pair<double, double> &m) { return value < m.first; });
    if (after == moves.begin())
        return std::nullopt;
    const auto &at = *std::prev(after);
    return at.second + (ms - at.first) / 1000.0;
}

// How far the noted times trail the playhead at the moments they were noted, in ms.
std::vector<double> trailing(const std::vector<std::pair<double, double>> &noted,
                             const std::vector<std::pair<double, double>> &moves)
{
    std::vector<double> out;
    for (const auto &[ms, time] : noted) {
        if (time < 0)
            continue;
        if (const auto playhead = playheadAt(moves, ms))
            out.push_back(1000.0 * (*playhead - time));
    }
    return out;
}

// The page's draw count and its scene's timeline time, read in one call, with the wall-clock
// times (ms since the epoch) the call was made, run by the page, and answered.
struct PageState
{
    double draws = -1;
    double time = -1;
    double asked = 0, ran = 0, answered = 0;
};

PageState pageState(ProjectController &controller)
{
    const double asked = double(QDateTime::currentMSecsSinceEpoch());
    const QVariant value = bench::pageValue(
        controller, QStringLiteral("(function () { var tl = (window.__timelines || {})['scene-0'];"
                                   " return [window.__pwDrawCount || 0, tl ? tl.time() : -1,"
                                   " performance.timeOrigin + performance.now()]; })()"));
    const double answered = double(QDateTime::currentMSecsSinceEpoch());
    const QVariantList list = value.toList();
    if (list.size() != 3)
        return {};
    return {list.at(0).toDouble(), list.at(1).toDouble(), asked, list.at(2).toDouble(), answered};
}

// Where the recording's bar stands across the view's picture: the mean column of its pixels (a
// pink the gradient behind it never comes near), or nothing when too few show.
std::optional<double> barColumn(const QImage &picture)
{
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            if (r - g > 90 && r - b > 40) {
                sum += x;
                ++count;
            }
        }
    }
    if (count < 20)
        return std::nullopt;
    return sum / double(count);
}

// The pixels the screen shows in `area`, read from the X server on a connection of the
// reader's own: what the user sees, read without asking the application for anything.
QImage screenPixels(x11::Connection &conn, const QRect &area)
{
    xcb_generic_error_t *error = nullptr;
    x11::Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(conn.get(),
                            xcb_get_image(conn.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, conn.root(), int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            &error));
    std::free(error);
    if (!image || xcb_get_image_data_length(image.get()) < area.width() * area.height() * 4)
        return {};
    QImage picture(area.size(), QImage::Format_RGB32);
    x11::blitRows(picture.bits(), int(picture.bytesPerLine()), 0, 0, xcb_get_image_data(image.get()),
                  xcb_get_image_data_length(image.get()) / area.height(), area.width(), area.height());
    return picture;
}

// The bar's column on screen against the playhead's time, measured while stopped: the view's
// picture is read until it holds still after each seek.
using Calibration = std::vector<std::pair<double, double>>; // (column, time), by column

Calibration calibrate(ProjectController &controller, x11::Connection &conn, const QRect &area,
                      const std::vector<double> &times)
{
    Calibration points;
    for (const double t : times) {
        seek(controller, t);
        std::optional<double> last;
        QElapsedTimer waited;
        waited.start();
        int same = 0;
        while (waited.elapsed() < 20000 && same < 3) {
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 150)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            const auto column = barColumn(screenPixels(conn, area));
            same = column && last && std::abs(*column - *last) < 0.25 ? same + 1 : 0;
            last = column;
        }
        if (last && same >= 3)
            points.emplace_back(*last, t);
    }
    std::sort(points.begin(), points.end());
    return points;
}

// The time the bar's column shows, between the calibration's points (nothing outside them).
std::optional<double> timeOfColumn(const Calibration &points, double column)
{
    for (size_t i = 1; i < points.size(); ++i) {
        const auto &[x0, t0] = points[i - 1];
        const auto &[x1, t1] = points[i];
        if (column >= x0 && column <= x1 && x1 > x0)
            return t0 + (t1 - t0) * (column - x0) / (x1 - x0);
    }
    return std::nullopt;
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
    const bool withMusic = argc > 1 && QByteArray(argv[1]) == "--music";
    if (withMusic) {
        --argc;
        ++argv;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--scene") {
        sceneKind = argv[2];
        argc -= 2;
        argv += 2;
    }
    const double seconds = argc > 1 ? atof(argv[1]) : 10.0;
    // The scene is longer than the span measured: playback does not loop meanwhile, also when
    // the first frames after the start held the main thread up for seconds (each firing then
    // makes up the time, up to the clock's longest step).
    const double sceneSeconds = seconds + 8;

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
    if (withMusic) {
        const QString tone = temp.filePath(QStringLiteral("music.wav"));
        const QString error = testing::writeTone(tone, testing::ToneFormat::wav, sceneSeconds + 2,
                                                 [](double t) { return 0.2 * std::sin(2 * M_PI * 440 * t); });
        if (!error.isEmpty() || (library::importMusicFile(controller, tone), !project.musicTrack())) {
            std::fprintf(stderr, "the music did not come in: %s\n", qPrintable(error));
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

    // Where the view shows the recording's bar at known times, for reading the time off the
    // picture while playing (the recording scene only: the zoom moves the bar on screen).
    Calibration calibration;
    std::shared_ptr<x11::Connection> screen;
    const QRect viewArea(controller.engine().webView()->mapToGlobal(QPoint(0, 0)), shown);
    if (sceneKind == "recording") {
        if (auto opened = x11::Connection::open())
            screen = *opened;
        std::vector<double> times;
        for (double t = 0.25; t < sceneSeconds - 0.25 && t < seconds + 5; t += 1.0)
            times.push_back(t);
        if (screen)
            calibration = calibrate(controller, *screen, viewArea, times);
        std::printf("  view calibrated at %zu of %zu times\n", calibration.size(), times.size());
    }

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
    bench::pageValue(controller, QStringLiteral("window.__pwNotes = {seeks: [], draws: [], done: [], frames: [], loads: []}; true"));
    const PageState first = pageState(controller);
    const double playheadFrom = project.globalTime();
    QElapsedTimer wall;
    wall.start();
    // Where the playhead stands against real time, every 50 ms of the span.
    std::vector<double> lag;
    // The main thread's stalls: the gaps between the sampler's firings, and what the gaps over
    // the playback clock's longest step add up to beyond it.
    double lastSample = 0, longestGap = 0, beyondLongestStep = 0;
    // The music player's position in the project's time, as the sampler found it: (wall ms, time).
    std::vector<std::pair<double, double>> music;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double now = double(wall.nsecsElapsed()) / 1e9;
        if (const auto &player = controller.musicPlayer(); player && player->isPlaying() && project.musicTrack())
            music.emplace_back(double(QDateTime::currentMSecsSinceEpoch()),
                               player->currentTime() - project.musicTrack()->sourceStart);
        lag.push_back((project.globalTime() - playheadFrom) - now);
        longestGap = std::max(longestGap, now - lastSample);
        beyondLongestStep += std::max(0.0, now - lastSample - strip::PlaybackClock::kLongestStep);
        lastSample = now;
    });
    sampler.start(50);
    // The frames the view itself renders (the page's pictures as the window shows them).
    int viewRenders = 0;
    std::vector<double> viewRenderTimes; // wall-clock ms
    QMetaObject::Connection rendered;
    if (auto *surface = controller.engine().webView()->findChild<QQuickWidget *>())
        rendered = QObject::connect(surface->quickWindow(), &QQuickWindow::afterRendering, [&] {
            ++viewRenders;
            viewRenderTimes.push_back(double(QDateTime::currentMSecsSinceEpoch()));
        });
    // The time the screen shows in the view, read every 25 ms on a thread of its own:
    // (wall-clock ms, time).
    std::vector<std::pair<double, double>> onScreen;
    std::atomic<bool> looking{calibration.size() >= 2};
    std::thread looker([&] {
        auto next = std::chrono::steady_clock::now();
        while (looking) {
            const double at = double(QDateTime::currentMSecsSinceEpoch());
            const auto column = barColumn(screenPixels(*screen, viewArea));
            if (const auto time = column ? timeOfColumn(calibration, *column) : std::nullopt)
                onScreen.emplace_back(at, *time);
            next += 25ms;
            std::this_thread::sleep_until(next);
        }
    });
    // The playhead as each firing of the playback clock left it, against real time then: the
    // playhead read at the end alone would count the time since the last firing as lost.
    std::optional<std::pair<double, double>> firstMove, lastMove; // (real time, playhead)
    std::vector<std::pair<double, double>> wallMoves;                // (wall-clock ms, playhead)
    const auto moves = QObject::connect(&project, &Project::globalTimeChanged, [&] {
        const std::pair<double, double> move{double(wall.nsecsElapsed()) / 1e9, project.globalTime()};
        if (!firstMove)
            firstMove = move;
        lastMove = move;
        wallMoves.emplace_back(double(QDateTime::currentMSecsSinceEpoch()), project.globalTime());
    });
    while (wall.elapsed() < qint64(seconds * 1000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    sampler.stop();
    looking = false;
    looker.join();
    QObject::disconnect(rendered);
    QObject::disconnect(moves);
    const double playheadTo = project.globalTime();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const PageState last = pageState(controller);
    const double pageEnd = project.globalTime();
    togglePlayback(controller);
    const QVariantList notes = bench::pageValue(controller, QStringLiteral("(function () { var n = window.__pwNotes;"
                                                                           " window.__pwNotes = null; return n ? [n.seeks, n.draws, n.done, n.frames, n.loads] : []; })()"))
                                   .toList();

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
    std::printf("  view: %d renders, %.2f frames/s\n", viewRenders, viewRenders / elapsed);
    std::printf("  that reading: run by the page %.0f ms after it was asked, answered %.0f ms after it ran\n",
                last.ran - last.asked, last.answered - last.ran);
    if (notes.size() == 5) {
        // Only what the page did within the span measured.
        const double spanEnd = wallMoves.empty() ? 0 : wallMoves.back().first;
        auto within = [spanEnd](std::vector<std::pair<double, double>> noted) {
            std::erase_if(noted, [spanEnd](const auto &n) { return n.first > spanEnd; });
            return noted;
        };
        const std::vector<double> seekLag = trailing(within(notedPairs(notes.at(0))), wallMoves);
        const auto drawn = within(notedPairs(notes.at(1)));
        const std::vector<double> drawLag = trailing(drawn, wallMoves);
        auto maxOf = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        std::printf("  seeks: %zu run by the page, each %.0f ms behind the playhead as it ran (median; 90 %%: %.0f, "
                    "most %.0f)\n",
                    seekLag.size(), bench::median(seekLag), bench::percentile(seekLag, 0.9), maxOf(seekLag));
        std::printf("  draws: %zu, each showing a time %.0f ms behind the playhead as it was drawn (median; 90 %%: %.0f, "
                    "most %.0f)\n",
                    drawLag.size(), bench::median(drawLag), bench::percentile(drawLag, 0.9), maxOf(drawLag));
        // Each draw's way out: from its commands handed over to the GPU being done with them, to
        // the view's next render, to the screen first showing its time (read every 25 ms).
        const auto done = notedPairs(notes.at(2));
        std::vector<double> toDone, toView, toScreen, between, viewToScreen, doneToScreen;
        for (size_t i = 0; i < drawn.size(); ++i) {
            const double at = drawn[i].first;
            const double next = i + 1 < drawn.size() ? drawn[i + 1].first : 1e300;
            if (i + 1 < drawn.size())
                between.push_back(next - at);
            auto d = std::find_if(done.begin(), done.end(), [at](const auto &n) { return n.first >= at; });
            if (d == done.end())
                continue;
            toDone.push_back(d->first - at);
            auto v = std::lower_bound(viewRenderTimes.begin(), viewRenderTimes.end(), d->first);
            const double viewAt = v != viewRenderTimes.end() ? *v : -1; // none after it: -1
            if (viewAt >= 0)
                toView.push_back(viewAt - at);
            if (!calibration.empty() && drawn[i].second >= 0) {
                // The first picture read after the draw whose time is nearer this draw's than
                // the draws' before and after.
                const double t = drawn[i].second;
                const double lo = i > 0 ? (drawn[i - 1].second + t) / 2 : t - 0.05;
                const double hi = i + 1 < drawn.size() ? (drawn[i + 1].second + t) / 2 : t + 0.05;
                auto s = std::find_if(onScreen.begin(), onScreen.end(),
                                      [&](const auto &n) { return n.first >= at && n.second >= lo && n.second < hi; });
                if (s != onScreen.end()) {
                    toScreen.push_back(s->first - at);
                    doneToScreen.push_back(s->first - d->first);
                    if (viewAt >= 0)
                        viewToScreen.push_back(s->first - viewAt);
                }
            }
        }
        if (const QByteArray dump = qgetenv("BENCH_PLAYBACK_DUMP"); !dump.isEmpty()) {
            if (FILE *f = std::fopen(dump.constData(), "w")) {
                for (const auto &[ms, t] : drawn)
                    std::fprintf(f, "draw %.0f %.3f\n", ms, t);
                for (const auto &[ms, t] : done)
                    std::fprintf(f, "done %.0f\n", ms);
                for (const double ms : viewRenderTimes)
                    std::fprintf(f, "view %.0f\n", ms);
                for (const auto &[ms, t] : onScreen)
                    if (const auto p = playheadAt(wallMoves, ms))
                        std::fprintf(f, "screen %.0f %.3f %.3f\n", ms, t, *p);
                std::fclose(f);
            }
        }
        {
            // How many of the recording's frames the drawn one was behind the wanted one.
            std::vector<double> behind;
            int stale = 0;
            for (const auto &[frames, fps] : notedPairs(notes.at(3))) {
                behind.push_back(fps > 0 ? 1000.0 * frames / fps : 0);
                stale += frames > 0 ? 1 : 0;
            }
            std::vector<double> loadTimes;
            for (const auto &[from, to] : notedPairs(notes.at(4)))
                loadTimes.push_back(to - from);
            if (!behind.empty())
                std::printf("  recording: %d of %zu draws showed an older frame than the time's; frame behind %.0f ms (median; "
                            "90 %%: %.0f); %zu frames loaded, each in %.0f ms (median; 90 %%: %.0f)\n",
                            stale, behind.size(), bench::median(behind), bench::percentile(behind, 0.9), loadTimes.size(),
                            bench::median(loadTimes), bench::percentile(loadTimes, 0.9));
        }
        std::printf("  each draw: the GPU done with it %.0f ms after, the view's next render %.0f ms after, the screen showing it "
                    "%.0f ms after (medians; seen on the screen for %zu of %zu draws); %.0f ms between draws\n",
                    bench::median(toDone), bench::median(toView), bench::median(toScreen), toScreen.size(), drawn.size(),
                    bench::median(between));
        if (!doneToScreen.empty())
            std::printf("  from the GPU done to the screen %.0f ms (median; 90 %%: %.0f), from the view's render %.0f ms (median; "
                        "90 %%: %.0f)\n",
                        bench::median(doneToScreen), bench::percentile(doneToScreen, 0.9), bench::median(viewToScreen),
                        bench::percentile(viewToScreen, 0.9));
    }
    if (withMusic) {
        // How far the music is ahead of the playhead (negative: behind), and how often it jumped
        // (the player sent elsewhere) between two samples.
        std::vector<double> ahead, apart;
        int jumps = 0;
        for (const auto &[ms, time] : music) {
            if (const auto playhead = playheadAt(wallMoves, ms)) {
                const double offset = 1000.0 * (time - *playhead);
                if (!ahead.empty() && std::abs(offset - ahead.back()) > 40)
                    ++jumps;
                ahead.push_back(offset);
                apart.push_back(std::abs(offset));
            }
        }
        std::printf("  music: %zu samples, %.0f ms ahead of the playhead (median; from %.0f to %.0f); %.0f ms apart at "
                    "90 %%, %.0f at most; %d jumps\n",
                    ahead.size(), bench::median(ahead), ahead.empty() ? 0.0 : *std::min_element(ahead.begin(), ahead.end()),
                    ahead.empty() ? 0.0 : *std::max_element(ahead.begin(), ahead.end()), bench::percentile(apart, 0.9),
                    apart.empty() ? 0.0 : *std::max_element(apart.begin(), apart.end()), jumps);
    }
    if (!calibration.empty()) {
        const std::vector<double> viewLag = trailing(onScreen, wallMoves);
        std::printf("  view: %zu pictures read, each showing a time %.0f ms behind the playhead (median; 90 %%: %.0f, "
                    "most %.0f)\n",
                    viewLag.size(), bench::median(viewLag), bench::percentile(viewLag, 0.9),
                    viewLag.empty() ? 0.0 : *std::max_element(viewLag.begin(), viewLag.end()));
        // The readings hold only while the view shows the bar where it did when calibrated (the
        // view not moved or resized meanwhile): one calibrated time is measured again, stopped.
        const auto &[column, time] = calibration[calibration.size() / 2];
        const Calibration again = calibrate(controller, *screen, viewArea, {time});
        if (again.empty() || std::abs(again.front().first - column) > 2)
            std::printf("  view: THE READINGS ARE OFF: at %.3f s the bar stands at column %.1f, calibrated at %.1f\n", time,
                        again.empty() ? -1.0 : again.front().first, column);
        else
            std::printf("  view: calibration still holds (column %.1f at %.3f s, calibrated %.1f)\n", again.front().first,
                        time, column);
    }
    delete window;
    return 0;
}
