// The music lane 1600 px wide during a tail drag over a song of 10,000 peaks: each pointer
// move (the handle's rule, the lane's preview, the controller's live adjustment) and the
// lane's repaint that follows, with the waveform cross-faded to its adjusting picture (both
// layers drawn, the worst case). Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_music_lane [moves]
#include "BenchStats.h"
#include "gallery/GalleryFixture.h"
#include "support/DragEvents.h"

#include "strip/MusicLaneView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(20, atoi(argv[1])) : 1000;

    gallery::GalleryProjectFixture fixture;
    Project &project = *fixture.project;
    project.setScenes({VideoScene::create(QUuid::createUuid(), QStringLiteral("A"), 30),
                       VideoScene::create(QUuid::createUuid(), QStringLiteral("B"), 30)});
    MusicTrack track;
    track.assetFilename = QStringLiteral("bench.m4a");
    track.originalName = QStringLiteral("Bench.m4a");
    track.sourceDuration = 200;
    track.duration = 50;
    track.fadeIn = 2;
    track.fadeOut = 4;
    project.setMusicTrack(track);
    ProjectController &controller = *fixture.controller;

    strip::MusicLaneView lane(controller, [] {});
    lane.resize(1600, 28);
    lane.show();
    QList<float> peaks;
    for (int i = 0; i < 10000; ++i)
        peaks << float(0.5 + 0.45 * std::sin(i * 0.37));
    controller.setMusicPeaks(peaks); // after the first show, which asks the loader (no file here)
    QCoreApplication::processEvents();

    testing::sendMouse(&lane, QEvent::MouseMove, lane.clipRect().center(), Qt::NoButton);
    const QPointF tail = lane.tailHandleRect().center();
    testing::sendMouse(&lane, QEvent::MouseButtonPress, tail, Qt::LeftButton);
    if (!lane.resizePreview()) {
        std::fprintf(stderr, "the tail handle did not take the press\n");
        return 1;
    }
    // Let the waveform's cross-fade end: both layers at full strength from here on.
    QElapsedTimer settle;
    settle.start();
    while (lane.adjustingAmount() < 1 && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    std::vector<double> moveMs;
    std::vector<double> paintMs;
    QElapsedTimer timer;
    for (int i = 0; i < moves; ++i) {
        // Back and forth over the lane's right half, through both snaps.
        const double x = 800 + 800 * std::abs(std::sin(i * 0.05));
        timer.start();
        testing::sendMouse(&lane, QEvent::MouseMove, QPointF(x, 14), Qt::LeftButton);
        const qint64 moved = timer.nsecsElapsed();
        lane.repaint();
        const qint64 painted = timer.nsecsElapsed();
        moveMs.push_back(double(moved) / 1e6);
        paintMs.push_back(double(painted - moved) / 1e6);
    }
    testing::sendMouse(&lane, QEvent::MouseButtonRelease, QPointF(1200, 14), Qt::NoButton);

    std::printf("music lane 1600 px, 10,000 peaks, %d tail-drag moves (adjusting, both layers)\n", moves);
    std::printf("  move (rule, preview, live adjustment): median %.3f ms, 95th %.3f ms\n",
                bench::percentile(moveMs, 0.5), bench::percentile(moveMs, 0.95));
    std::printf("  repaint:                               median %.3f ms, 95th %.3f ms, worst %.3f ms\n",
                bench::percentile(paintMs, 0.5), bench::percentile(paintMs, 0.95),
                bench::percentile(paintMs, 1.0));
    return 0;
}
