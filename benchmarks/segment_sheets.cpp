// How long "Edit…" on a zoom and "Edit Region…" on a callout take, on the real page, to show
// their sheet and to fill its picture in (the scene's plain render), with the capture's own
// time; beside it, in the same run, the steps the sheets waited for before they showed (the
// seek, the rest pose and the finished capture with its effects at twice the size, then the
// page put back), as they ran then. The machine's load average is printed with the figures.
// Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_segment_sheets [rounds] [width] [height]
#include "BenchStats.h"

#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "editing/CameraCommits.h"
#include "editing/CalloutEdits.h"
#include "editing/CalloutRegionPicker.h"
#include "editing/CalloutRegionSheet.h"
#include "editing/ElementAnimation.h"
#include "editing/ZoomTargetPicker.h"
#include "editing/ZoomTargetPickerSheet.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kinora;

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The steps the zoom sheet used to wait for: the playhead into the zoom, the page there, the
// rest pose, the finished still, the page put back. Milliseconds.
double zoomStepsBefore(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &zoom)
{
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    const QString id = *scene->compositionID();
    const double g = controller.project().sceneStart(scene->id()).value_or(0) + (zoom.start + zoom.end) / 2;
    seek(controller, g);
    controller.engine().seekProject(g, [&controller, &done, id, scene] {
        editing::pokeCameraRig(controller, id, editing::RigPose{}, [&controller, &done, id, scene] {
            controller.previewCapture().captureFrameImage(id, preview::FrameProcessing::processed,
                                                          [&controller, &done, scene](std::optional<QImage>) {
                                                              editing::pokeCameraRigAtPlayhead(controller, *scene);
                                                              done = true;
                                                          });
        });
    });
    if (!QTest::qWaitFor([&done] { return done; }, 180000))
        std::printf("  (the steps did not end within 180 s)\n");
    return clock.nsecsElapsed() / 1e6;
}

// The steps the callout sheet used to wait for: the playhead into the callout, the page at its
// start, the rest pose with the callout hidden, the finished still, the page back at the playhead.
double calloutStepsBefore(ProjectController &controller, const ScenePtr &scene, const CalloutSegment &callout)
{
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    const QString id = *scene->compositionID();
    const double offset = controller.project().sceneStart(scene->id()).value_or(0);
    seek(controller, offset + (callout.start + callout.end) / 2);
    controller.engine().seekProject(offset + callout.start, [&controller, &done, id] {
        controller.engine().pageCalls().call(editing::calloutPickerPoseScript(id), [&controller, &done, id](const preview::PageCallResult &) {
            controller.previewCapture().captureFrameImage(id, preview::FrameProcessing::processed,
                                                          [&controller, &done](std::optional<QImage>) {
                                                              controller.engine().seekProject(
                                                                  controller.project().globalTime(), [&done] { done = true; });
                                                          });
        });
    });
    if (!QTest::qWaitFor([&done] { return done; }, 180000))
        std::printf("  (the steps did not end within 180 s)\n");
    return clock.nsecsElapsed() / 1e6;
}

struct Opening
{
    double before = -1;  // ms to the sheet as it opened before (after the finished still)
    double sheet = -1;   // ms to the sheet shown
    double picture = -1; // to the still in it
    double capture = -1; // the capture's own time
};

// Runs one opening with `open`, the sheet found by `sheetOf`, its still read by `stillOf`.
template <typename Sheet>
Opening timeOpening(QWidget &window, preview::PreviewCapture &capture, const std::function<void(std::function<void()>)> &open,
                    const std::function<QImage(Sheet &)> &stillOf)
{
    Opening result;
    QElapsedTimer clock;
    bool ended = false;
    clock.start();
    open([&ended] { ended = true; });
    Sheet *sheet = window.findChild<Sheet *>();
    if (!QTest::qWaitFor([&] { return (sheet = window.findChild<Sheet *>()) && sheet->isVisible(); }, 60000))
        std::printf("  (no sheet within 60 s)\n");
    result.sheet = clock.nsecsElapsed() / 1e6;
    if (!sheet)
        return result;
    const bool done = QTest::qWaitFor(
        [&] {
            if (!stillOf(*sheet).isNull() && result.picture < 0)
                result.picture = clock.nsecsElapsed() / 1e6;
            return ended;
        },
        180000);
    if (!done || result.picture < 0)
        std::printf("  (no picture within 180 s)\n");
    result.capture = capture.lastTiming().total;
    QTest::keyClick(sheet, Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return !window.findChild<Sheet *>(); }, 10000))
        std::printf("  (the sheet did not close)\n");
    return result;
}

void report(const char *what, const std::vector<Opening> &runs)
{
    std::printf("%s, %zu openings (first / median of the rest, ms)\n", what, runs.size());
    const auto line = [&](const char *name, double Opening::*field) {
        std::vector<double> rest;
        for (std::size_t i = 1; i < runs.size(); ++i)
            rest.push_back(runs[i].*field);
        std::printf("  %-48s %9.0f / %9.0f\n", name, runs.front().*field, rest.empty() ? runs.front().*field : bench::median(rest));
    };
    line("before: to the sheet (it waited for the still)", &Opening::before);
    line("now: to the sheet", &Opening::sheet);
    line("now: to its picture", &Opening::picture);
    line("  of which the capture", &Opening::capture);
}

} // namespace

int main(int argc, char **argv)
{
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1920;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1080;

    QTemporaryDir temp;
    QStringList lines;
    Project project;
    project.setWidth(width);
    project.setHeight(height);
    const ScenePtr scene = project.addScene(QStringLiteral("Recording"), 6.0);
    scene->setBackgroundColor(QStringLiteral("#203040"));
    scene->setElements({preview::testkit::flatPicture(QStringLiteral("pw-media-SHEETS01"), QStringLiteral("shot.png"),
                                                      QSize(1600, 1000), 0.6)});
    ZoomSegment zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = 1;
    zoom.end = 2.5;
    zoom.level = 2;
    zoom.autoTarget = false;
    scene->setZoomSegments({zoom});
    const CalloutSegment callout = editing::newCallout(editing::CalloutRange{3.5, 5});
    scene->setCalloutSegments({callout});
    project.setSelectedSceneID(scene->id());

    UndoManager undo;
    ProjectController controller(project, nullptr);
    controller.setUndoManager(&undo);
    editing::installSceneAnimation(controller);
    preview::testkit::prepareEngine(controller.engine(), temp.path(), lines, QSize(960, 540));
    controller.previewSync().setPrinter([&lines](const QString &line) { lines << line; });

    QElapsedTimer clock;
    clock.start();
    QSignalSpy finished(&controller.previewSync(), &PreviewSync::rebuildFinished);
    controller.previewSync().attachAssetProvider();
    preview::testkit::servePicture(controller.engine(), QStringLiteral("shot.png"),
                                   preview::testkit::pngOf(QSize(1600, 1000), QColor(40, 160, 90)));
    if (!finished.wait(300000) || !finished.first().first().toBool()) {
        std::fprintf(stderr, "the page did not load\n%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
        return 1;
    }
    std::printf("%dx%d, load average %s\n", width, height, qPrintable(loadAverage()));
    std::printf("the page's load: %.0f ms\n", clock.nsecsElapsed() / 1e6);

    QWidget window;
    window.resize(1000, 700);
    window.show();
    editing::presentZoomTargetPickers(controller, &window);
    editing::presentCalloutRegionSheets(controller, &window);

    // All the openings as they ran before, then all as they run now: the page's capture mode
    // changes once between them, not at every opening.
    std::vector<Opening> zooms(rounds), callouts(rounds);
    for (int i = 0; i < rounds; ++i) {
        seek(controller, 0.2);
        zooms[i].before = zoomStepsBefore(controller, scene, zoom);
        seek(controller, 0.2);
        callouts[i].before = calloutStepsBefore(controller, scene, callout);
    }
    for (int i = 0; i < rounds; ++i) {
        seek(controller, 0.2);
        const double zoomBefore = zooms[i].before;
        zooms[i] = timeOpening<editing::ZoomTargetPickerSheet>(
            window, controller.previewCapture(),
            [&](std::function<void()> done) { editing::openZoomTargetPicker(controller, scene, zoom, std::move(done)); },
            [](editing::ZoomTargetPickerSheet &sheet) { return sheet.state().context().image; });
        zooms[i].before = zoomBefore;
        seek(controller, 0.2);
        const double calloutBefore = callouts[i].before;
        callouts[i] = timeOpening<editing::CalloutRegionPickerSheet>(
            window, controller.previewCapture(),
            [&](std::function<void()> done) {
                editing::openCalloutRegionPicker(controller, *scene, callout, std::move(done));
            },
            [](editing::CalloutRegionPickerSheet &sheet) { return sheet.context().image; });
        callouts[i].before = calloutBefore;
    }
    report("Zoom \"Edit…\"", zooms);
    report("Callout \"Edit Region…\"", callouts);
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
