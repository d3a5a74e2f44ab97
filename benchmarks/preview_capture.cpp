// Frames per second of PreviewCapture::captureFrame on a one-scene page (a three.js scene on
// the WebGL2 backend, the stand-in elements module of the preview tests), for both
// transports and both kinds of capture, with the time split into the page's render and
// read-back, the transport and the decoding here. Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_preview_capture [frames] [width] [height] [raw]
// "raw" leaves the processed captures out (they take seconds a frame on software GL).
#include "EventWait.h"
#include "model/VideoScene.h"
#include "preview/FrameBuffer.h"
#include "preview/FramePipeline.h"
#include "preview/PageAssembly.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

QString pageWithStandIn(const QList<ScenePtr> &scenes, int width, int height)
{
    QFile standIn(QStringLiteral(KINORA_STANDIN_ELEMENTS));
    if (!standIn.open(QIODevice::ReadOnly))
        return {};
    QString page = mergedProjectHTML(scenes, width, height, false);
    // The search text has to match the script tag in the merged page character for character:
    // replace leaves the page as it was when nothing matches, and the page would then still ask
    // for the module by its URL.
    page.replace(QStringLiteral("<script type=\"module\" src=\"plinkwave-lib://plinkwave-elements.js\"></script>"),
                 QStringLiteral("<script type=\"module\">\n") + QString::fromUtf8(standIn.readAll()) +
                     QStringLiteral("\n</script>"));
    return page;
}

// Sums over one run, in milliseconds. They are divided by the frame count only when a line is
// printed, so a run that stops early is averaged over the frames that succeeded.
struct Totals
{
    int frames = 0;
    double wall = 0, render = 0, send = 0, wire = 0, decode = 0;
};

void printLoad(const char *when)
{
    double load[3] = {0, 0, 0};
    // getloadavg returns how many samples it filled in, so the line is printed only when all three
    // are there.
    if (getloadavg(load, 3) == 3)
        std::printf("  load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt WebEngine needs custom URL schemes registered before the application object exists, so
    // this has to stay the first call.
    registerPreviewSchemes();
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number. Raising the count to at least 1 keeps the later
    // divisions by it valid.
    const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int width = argc > 2 ? atoi(argv[2]) : 1920;
    const int height = argc > 3 ? atoi(argv[3]) : 1080;
    const bool rawOnly = argc > 4 && std::strcmp(argv[4], "raw") == 0;
    const QList<FrameProcessing> kinds = rawOnly ? QList<FrameProcessing>{FrameProcessing::raw}
                                                 : QList<FrameProcessing>{FrameProcessing::raw, FrameProcessing::processed};

    // Declared before the engine so that it is destroyed after it: the directory is removed only
    // once the engine that uses it is gone.
    QTemporaryDir temp;
    PreviewEngine engine;
    engine.setPreviewTempBase(temp.path());
    engine.setPrinter([](const QString &) {});
    engine.webView()->resize(width, height);
    engine.webView()->show();
    PreviewCapture capture(engine);

    QList<ScenePtr> scenes{VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), 2.0)};
    scenes[0]->setBackgroundColor(QStringLiteral("#336699"));
    // One waiter serves the whole program. Each asynchronous step finishes it from its callback
    // and is waited for before the next one starts, so two steps never share it at once.
    bench::EventWait waiter;
    engine.loadPage(pageWithStandIn(scenes, width, height), [&waiter](const LoadResult &) { waiter.finish(); });
    // The load callback only ends the wait and ignores its result. Whether the page is usable is
    // asked of the engine afterwards.
    if (!waiter.wait(120s) || !engine.isProjectLoaded()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    // Done before any frame is timed, so that the cost of warming up does not land in the first
    // measurement.
    capture.warmupComposition(QStringLiteral("scene-0"), preview::WarmUpFor::captures, [&waiter] { waiter.finish(); });
    waiter.wait(120s);

    std::printf("captureFrame at %dx%d, %d frames each\n", width, height, frames);
    printLoad("at the start");

    // The page's render and read-back alone, without moving the pixels anywhere.
    const auto pageOnlyMs = [&](FrameProcessing kind) {
        double sum = 0;
        for (int i = 0; i < frames; ++i) {
            std::optional<double> ms;
            // The page takes both times with its own clock around the awaited read-back, so the
            // trip of this call to the page and back is not part of the figure.
            engine.pageCalls().callAsync(
                QStringLiteral("(async function () { var h = window.__plinkwaveScenes['scene-0'];"
                               " var t = performance.now(); await h.%1(); return performance.now() - t; })()")
                    .arg(kind == FrameProcessing::processed ? QStringLiteral("readPixels")
                                                            : QStringLiteral("readPixelsRaw")),
                std::chrono::milliseconds(60000), [&](const PageCallResult &r) {
                    if (r.ok)
                        ms = r.value.toDouble();
                    waiter.finish();
                });
            // The callback writes to ms by reference, so this round must not end before it has
            // run. The wait allows 120 s against the 60 s given to the call.
            waiter.wait(120s);
            sum += ms.value_or(0);
        }
        return sum / frames;
    };
    for (const FrameProcessing kind : kinds) {
        std::printf("  page render + read-back only (%s): %.1f ms a frame\n",
                    kind == FrameProcessing::processed ? "processed" : "raw", pageOnlyMs(kind));
    }

    for (const FrameTransport transport : {FrameTransport::socket, FrameTransport::pageCall}) {
        capture.setTransport(transport);
        for (const FrameProcessing processing : kinds) {
            Totals totals;
            QElapsedTimer wall;
            wall.start();
            bool failed = false;
            for (int i = 0; i < frames && !failed; ++i) {
                capture.captureFrame(QStringLiteral("scene-0"), processing, [&](Result<FrameBuffer, CaptureError> r) {
                    failed = !r.ok();
                    waiter.finish();
                });
                // The wait must stand on the left. The callback sets failed while the wait runs,
                // so reading failed first would miss a capture that reported an error in this
                // round.
                failed = !waiter.wait(120s) || failed;
                totals.frames += failed ? 0 : 1;
                totals.render += capture.lastTiming().render;
                totals.decode += capture.lastTiming().decode;
                totals.send += capture.lastTiming().send;
                totals.wire += capture.lastTiming().wire;
            }
            totals.wall = double(wall.nsecsElapsed()) / 1e6;
            // With 20 frames in 1000 ms this is 50 ms a frame, printed as 20 frames/s. The lower
            // bound of 1 avoids dividing by zero when no frame succeeded.
            const double perFrame = totals.wall / std::max(totals.frames, 1);
            const double render = totals.render / std::max(totals.frames, 1);
            const double decode = totals.decode / std::max(totals.frames, 1);
            std::printf("  %-9s %-9s: %5.2f frames/s, %6.1f ms a frame", transport == FrameTransport::socket ? "socket" : "page call",
                        processing == FrameProcessing::processed ? "processed" : "raw", 1000.0 / perFrame, perFrame);
            const double send = totals.send / std::max(totals.frames, 1);
            // Transport is not measured but is what remains: 50 ms a frame with 20 of render and 5
            // of decode leaves 25. A negative render average cannot be subtracted, so render and
            // transport are then shown as one figure.
            if (render >= 0)
                std::printf(" = render %.1f + transport %.1f (socket %.1f, of which coming in %.1f) + decode %.1f",
                            render, perFrame - render - decode, send, totals.wire / std::max(totals.frames, 1), decode);
            else
                std::printf(" = (render and transport %.1f) + decode %.1f", perFrame - decode, decode);
            std::printf("%s\n", failed ? "  [a capture FAILED]" : "");
        }
    }

    // Over the socket with the page a frame ahead: the page reads frame N+1 back while
    // frame N travels and is decoded here.
    capture.setTransport(FrameTransport::socket);
    for (const FrameProcessing processing : kinds) {
        // The page's own rate again, right before, so that both figures see the same load.
        const double pageOnly = pageOnlyMs(processing);
        Totals totals;
        bool failed = false;
        FramePipeline::Steps steps;
        // Nothing in the scene changes between frames, so each one is ready at once.
        steps.prepare = [](std::int64_t, std::function<void()> ready) { ready(); };
        steps.consume = [&](std::int64_t, Result<PageFrame, CaptureError> page, const CaptureTiming &timing,
                            std::function<void()> next) {
            QElapsedTimer decoding;
            decoding.start();
            // The test of page comes first, so a failed read-back is never dereferenced. It counts
            // as not decoded.
            const bool decoded = page && frameFromPage(*page).ok();
            failed = failed || !decoded;
            totals.frames += decoded ? 1 : 0;
            totals.render += timing.render;
            totals.decode += double(decoding.nsecsElapsed()) / 1e6;
            totals.send += timing.send;
            totals.wire += timing.wire;
            next();
        };
        // The waiter is finished once for the whole run here, not once a frame as in the loops
        // above.
        steps.finished = [&waiter](FramePipeline::Outcome) { waiter.finish(); };
        // The steps refer to totals, failed and waiter, which are all declared earlier and so
        // outlive the pipeline.
        FramePipeline pipeline(capture, QStringLiteral("scene-0"), processing, frames, std::move(steps));
        QElapsedTimer wall;
        wall.start();
        pipeline.start();
        // This limit covers all the frames together. As above, the wait comes before failed is
        // read.
        failed = !waiter.wait(600s) || failed;
        totals.wall = double(wall.nsecsElapsed()) / 1e6;
        const double perFrame = totals.wall / std::max(totals.frames, 1);
        const bool processed = processing == FrameProcessing::processed;
        // Page and decoding overlap here, so the parts need not add up to the time a frame. The
        // last figure compares rates: 30 ms for the page alone against 40 ms a frame gives 0.75x.
        std::printf("  %-9s %-9s: %5.2f frames/s, %6.1f ms a frame (page render %.1f, socket %.1f of which coming in %.1f, decode %.1f a "
                    "frame; page alone %.1f, %.2fx its rate)%s\n",
                    "pipelined", processed ? "processed" : "raw", 1000.0 / perFrame, perFrame,
                    totals.render / std::max(totals.frames, 1), totals.send / std::max(totals.frames, 1),
                    totals.wire / std::max(totals.frames, 1),
                    totals.decode / std::max(totals.frames, 1), pageOnly, pageOnly / perFrame,
                    failed ? "  [a capture FAILED]" : "");
    }

    // The web export's per-frame conversion.
    if (auto source = FrameBuffer::make(width, height)) {
        // The source frame is made once, outside the timer, and converted again each round, so
        // only the conversion is measured.
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < frames; ++i)
            (void)makeStackedAlpha(*source, 4);
        std::printf("  stacked alpha frame: %.2f ms a frame\n", double(timer.nsecsElapsed()) / 1e6 / frames);
    }
    printLoad("at the end");
    return 0;
}
