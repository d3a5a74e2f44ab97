// The live previews of the zoom and callout sections on a fake page that answers at once: a
// 3 s drag of a zoom's level and a 3 s drag of a callout's knob at 120 pointer events a second.
// Counts the scripts the page ran during each drag (every change is one pose: the controller
// does not coalesce them) and times, after each change, how long until its pose reached the
// page. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_segment_previews [seconds]
#include "BenchStats.h"
#include "controller/EditFixture.h"
#include "editing/RigFixtures.h"

#include "editing/CalloutEdits.h"
#include "inspector/SegmentSectionModels.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kinora;

namespace {

double previewsMax(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// `edit(i)` once every 1/120 s for `seconds`; after each, the time until the page has run a new
// script containing `marker`.
void timeDrag(const char *what, testing::EditFixture &f, double seconds, const QString &marker,
              const std::function<void(int)> &edit)
{
    const int events = int(seconds * 120);
    const qsizetype before = f.rig->port->ran.size();
    std::vector<double> latencies;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < events; ++i) {
        while (wall.nsecsElapsed() < qint64(i) * 1000000000 / 120)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qsizetype posesBefore = f.rig->ranWith(marker).size();
        QElapsedTimer latency;
        latency.start();
        edit(i);
        while (f.rig->ranWith(marker).size() == posesBefore && latency.elapsed() < 1000)
            QCoreApplication::processEvents();
        latencies.push_back(latency.nsecsElapsed() / 1e6);
    }
    std::printf("%-24s %4d changes, %5lld page scripts; change to pose: median %.3f ms, worst %.3f ms\n", what,
                events, static_cast<long long>(f.rig->port->ran.size() - before), bench::median(latencies),
                previewsMax(latencies));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(0.5, atof(argv[1])) : 3.0;

    testing::EditFixture f;
    f.scenes({QStringLiteral("Bench")}, {10});
    const ScenePtr scene = f.project().scenes().first();
    scene->setElements({testing::heroMedia()});
    const ZoomSegment zoom = testing::zoom(2, 6, 1.5);
    scene->setZoomSegments({zoom});
    const CalloutSegment callout = editing::newCallout({2, 6});
    scene->setCalloutSegments({callout});
    f.project().setGlobalTime(4);

    inspector::ZoomSectionModel level(f.controller(), scene, zoom.id);
    level.setLevelEditing(true);
    timeDrag("zoom level drag", f, seconds, QStringLiteral("'pw-camera'"),
             [&level](int i) { level.editLevel(1.0 + 0.005 * (i % 300)); });
    level.setLevelEditing(false);

    inspector::CalloutSectionModel knob(f.controller(), scene, callout.id);
    knob.setKnobEditing(QStringLiteral("dim"), true);
    timeDrag("callout dim drag", f, seconds, QStringLiteral("pw-callout"),
             [&knob](int i) { knob.editKnob(QStringLiteral("dim"), 0.001 * (i % 1000) + 0.0005); });
    knob.setKnobEditing(QStringLiteral("dim"), false);
    return 0;
}
