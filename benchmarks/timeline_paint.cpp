// The timeline panel's cost, 1600 × 450 px, offscreen: the repaint of the visible panel for a
// scene of 20 elements and for one showing 200 chips (eight rows of 25 slices), and one drag
// update of a chip among 400 snap candidates (the pointer move handled, painting left out),
// and the pointer moving over a zoom lane of 50 segments (the move and the lane's repaint).
// Medians and 95th percentiles in milliseconds:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_timeline_paint [repeats]
#include "BenchStats.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"
#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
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
    e.name = QStringLiteral("Clip %1").arg(index);
    e.hasCustomName = true;
    e.startTime = start;
    e.endTime = end;
    return e;
}

// 20 elements: a logo, 12 texts, 3 models and media in four slices, over 10 s.
QList<SceneElement> twentyElements()
{
    QList<SceneElement> elements{benchElement(SceneElement::Kind::logo, 0, 0, 10)};
    for (int i = 0; i < 12; ++i)
        elements << benchElement(SceneElement::Kind::text, 1 + i, 0.5 * i, 0.5 * i + 3);
    for (int i = 0; i < 3; ++i)
        elements << benchElement(SceneElement::Kind::model3D, 13 + i, i, i + 5);
    const QUuid group = QUuid::createUuid();
    for (int i = 0; i < 4; ++i) {
        SceneElement piece = benchElement(SceneElement::Kind::media, 16 + i, 2.5 * i, 2.5 * i + 2.5);
        piece.sliceGroupID = group;
        elements << piece;
    }
    return elements;
}

// Eight text rows of 25 slices each, 0.1 s apart: 200 chips, 400 snap candidates.
QList<SceneElement> twoHundredChips()
{
    QList<SceneElement> elements;
    for (int row = 0; row < 8; ++row) {
        const QUuid group = QUuid::createUuid();
        for (int i = 0; i < 25; ++i) {
            SceneElement piece = benchElement(SceneElement::Kind::text, row * 25 + i, 0.4 * i, 0.4 * i + 0.3);
            piece.sliceGroupID = group;
            elements << piece;
        }
    }
    return elements;
}

std::vector<double> timeRepaints(timeline::TimelineView &view, int repeats)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < repeats + 5; ++i) {
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        view.render(&image);
        if (i >= 5) // the first paints fill caches (symbols, fonts)
            times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return times;
}

void report(const char *what, const std::vector<double> &times, double budget)
{
    const double median = bench::percentile(times, 0.5);
    std::printf("%-44s median %7.3f ms  p95 %7.3f ms  (budget %.0f ms: %s)\n", what, median, bench::percentile(times, 0.95),
                budget, median <= budget ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    Project project;
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Bench"), 10);
    project.setScenes({scene});
    project.setSelectedSceneID(scene->id());
    project.setGlobalTime(4.2);
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    ProjectController controller(project, nullptr, std::move(services));
    timeline::TimelineView view(controller, [] {});
    view.resize(1600, 450);
    view.show();
    QCoreApplication::processEvents();

    scene->setElements(twentyElements());
    controller.setSelection(SelectedItem::element(scene->elements().at(3).id));
    QCoreApplication::processEvents();
    report("repaint, 20 elements", timeRepaints(view, repeats), 6);

    scene->setElements(twoHundredChips());
    QCoreApplication::processEvents();
    report("repaint, 200 visible chips", timeRepaints(view, repeats), 16);

    // A move drag of a chip in the middle of the first row, back and forth.
    timeline::TimelineLanes *lanes = view.lanes();
    const QRectF chip = lanes->chipRect(scene->elements().at(12).id);
    const QPointF from = chip.center();
    const auto send = [lanes](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, lanes->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(lanes, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(5, 0), Qt::NoButton, Qt::LeftButton);
    if (!lanes->isDragging()) {
        std::fprintf(stderr, "the chip drag did not start\n");
        return 1;
    }
    std::vector<double> updates;
    for (int i = 0; i < repeats * 5; ++i) {
        const QPointF at = from + QPointF(10 + (i % 120) - 60, 0);
        QElapsedTimer timer;
        timer.start();
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        updates.push_back(timer.nsecsElapsed() / 1e6);
    }
    send(QEvent::MouseButtonRelease, from, Qt::LeftButton, Qt::NoButton);
    report("drag update, 400 snap candidates", updates, 1);

    // The pointer across the zoom lane of 50 segments: each move asks the controller for the
    // window a click would add there and repaints the lane.
    QList<ZoomSegment> zooms;
    for (int i = 0; i < 50; ++i)
        zooms << ZoomSegment{QUuid::createUuid(), 0.2 * i, 0.2 * i + 0.1, 1.2, std::nullopt, std::nullopt, std::nullopt};
    scene->setElements(twentyElements());
    scene->setDuration(20);
    scene->setZoomSegments(zooms);
    QCoreApplication::processEvents();
    timeline::SegmentLaneRow *zoomLane = view.segmentLane(timeline::LaneKind::zoom);
    QImage laneImage(zoomLane->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> hovers;
    int ghosts = 0;
    for (int i = 0; i < repeats * 5; ++i) {
        // Across the whole lane again and again, a new x every move.
        const QPointF at(std::fmod(i * 3.3, zoomLane->width()), zoomLane->height() / 2.0);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, zoomLane->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(zoomLane, &move);
        zoomLane->render(&laneImage);
        hovers.push_back(timer.nsecsElapsed() / 1e6);
        ghosts += zoomLane->ghostWindow() ? 1 : 0;
    }
    std::printf("(ghost shown on %d of %zu moves)\n", ghosts, hovers.size());
    report("hover, zoom lane of 50 segments", hovers, 2);
    return 0;
}
