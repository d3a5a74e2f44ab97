// The export task at full size beside its two limits, measured in the same run: the page's
// render-only rate (render and read-back, no transport) and the encoder-only rate (the
// writer fed a ready frame), then H.264 and ProRes 4444 exports of one scene with where each
// frame's time went. Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_export_run [--profile] [seconds] [width] [height] [fps]
#include "EventWait.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "export/VideoWriter.h"
#include "library/MusicSession.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

using namespace kinora;
using namespace kinora::exporting;
using namespace std::chrono_literals;

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Frames a second of the writer alone, fed the same ready frame.
double encoderOnlyRate(VideoFormat format, int width, int height, int fps, int frames, const QString &folder)
{
    VideoWriter writer({QDir(folder).filePath(QStringLiteral("encoder-only.") + fileExtension(fileType(format))), width,
                        height, fps, format, false});
    if (!writer.start())
        return 0;
    QImage frame(width, height, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(0x33, 0x66, 0x99));
    const BgraFrame view{frame.constBits(), width, height, frame.bytesPerLine()};
    bench::EventWait waiter;
    QObject::connect(&writer, &VideoWriter::ready, [&waiter] { waiter.finish(); });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames;) {
        auto appended = writer.append(view);
        if (appended) {
            ++i;
            continue;
        }
        if (appended.error().kind != VideoWriterError::Kind::notReady || !waiter.wait(60s))
            return 0;
    }
    bool finished = false;
    writer.finish([&](const VideoWriterStatus &status) {
        finished = status.ok();
        waiter.finish();
    });
    waiter.wait(300s);
    return finished ? frames * 1000.0 / msSince(timer) : 0;
}

} // namespace

// With --profile: where a frame's page render goes, configuration by configuration, instead of
// the exports. Each row is the mean of `probes` captures as the export takes them (supersampled
// draw through the effect chain, averaged to the canvas size on the GPU, read back), after an
// untimed one that builds the chain; the anchor is the same scene drawn once, plainly, at the
// same supersampled size into an 8-bit target and read back.
int profileRenders(ProjectController &controller, int probes)
{
    bench::EventWait waiter;
    const auto timed = [&](const QString &script) {
        double sum = 0;
        int counted = 0;
        for (int i = -1; i < probes; ++i) {
            std::optional<double> ms;
            controller.engine().pageCalls().callAsync(script, 120000ms, [&](const preview::PageCallResult &r) {
                if (r.ok)
                    ms = r.value.toDouble();
                waiter.finish();
            });
            waiter.wait(240s);
            if (i >= 0 && ms) {
                sum += *ms;
                ++counted;
            }
        }
        return counted > 0 ? sum / counted : -1.0;
    };
    const auto run = [&](const QString &script) {
        controller.engine().pageCalls().callAsync(script, 60000ms, [&](const preview::PageCallResult &) { waiter.finish(); });
        waiter.wait(120s);
    };
    const QString capture = QStringLiteral(
        "(async function () { var h = window.__plinkwaveScenes['scene-0'];"
        " var t = performance.now(); await h.readPixels({ reduce: true }); return performance.now() - t; })()");
    const QString anchor = QStringLiteral(
        "(async function () { var THREE = await import('three/webgpu'); var h = window.__plinkwaveScenes['scene-0'];"
        " var r = h.renderer; var size = r.getSize(new THREE.Vector2()); var w = size.x * 2, hh = size.y * 2;"
        " if (!window.__benchAnchor) { window.__benchAnchor = new THREE.RenderTarget(w, hh, { type: THREE.UnsignedByteType }); }"
        " var target = window.__benchAnchor; var ratio = r.getPixelRatio();"
        " var t = performance.now(); r.setPixelRatio(2); r.setRenderTarget(target); r.render(h.scene, h.camera);"
        " var reading = r.readRenderTargetPixelsAsync(target, 0, 0, w, hh); r.setRenderTarget(null); r.setPixelRatio(ratio);"
        " await reading; return performance.now() - t; })()");
    const auto effect = [](const char *name, bool on) {
        return QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: %2 })")
            .arg(QLatin1String(name), on ? QStringLiteral("true") : QStringLiteral("false"));
    };
    std::printf("  page render of one exported frame, mean of %d (load %.1f):\n", probes, [] {
        double load = -1;
        if (FILE *f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1)
                load = -1;
            std::fclose(f);
        }
        return load;
    }());
    const double plain = timed(anchor);
    std::printf("    %-46s %8.1f ms\n", "anchor: one plain pass, 8-bit, read back", plain);
    // The frame as the export gets it, RGBA bytes (empty when the page gave none).
    const auto frameBytes = [&] {
        QByteArray bytes;
        controller.engine().pageCalls().callAsync(
            QStringLiteral("window.__captureFrameBase64('scene-0', true, true).then(function (f) { return f ? f.data : ''; })"),
            120000ms, [&](const preview::PageCallResult &r) {
                if (r.ok)
                    bytes = QByteArray::fromBase64(r.value.toString().toLatin1());
                waiter.finish();
            });
        waiter.wait(240s);
        return bytes;
    };
    const QByteArray withSmaa = frameBytes();
    run(effect("smaa", false));
    const double bare = timed(capture);
    const QByteArray withoutSmaa = frameBytes();
    if (!withSmaa.isEmpty() && withSmaa.size() == withoutSmaa.size()) {
        int worst = 0;
        qint64 changed = 0;
        for (qsizetype i = 0; i < withSmaa.size(); i += 4) {
            int pixelWorst = 0;
            for (int c = 0; c < 4; ++c)
                pixelWorst = std::max(pixelWorst, std::abs(int(uchar(withSmaa[i + c])) - int(uchar(withoutSmaa[i + c]))));
            worst = std::max(worst, pixelWorst);
            changed += pixelWorst > 0;
        }
        std::printf("    anti-aliasing off against on: largest difference %d levels, %.3f %% of pixels changed\n", worst,
                    100.0 * double(changed) / double(withSmaa.size() / 4));
    }
    std::printf("    %-46s %8.1f ms  %.2fx\n", "no effects at all (anti-aliasing off)", bare, bare / plain);
    run(effect("smaa", true));
    const double standard = timed(capture);
    std::printf("    %-46s %8.1f ms  %.2fx\n", "default: anti-aliasing (SMAA) only", standard, standard / plain);
    for (const char *name : {"bloom", "dof", "motionBlur", "gtao", "anamorphic"}) {
        run(effect(name, true));
        const double ms = timed(capture);
        run(effect(name, false));
        std::printf("    %-46s %8.1f ms  %.2fx\n", qPrintable(QStringLiteral("default + %1").arg(QLatin1String(name))), ms,
                    ms / plain);
    }
    return 0;
}

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    const bool profile = argc > 1 && QByteArray(argv[1]) == "--profile";
    if (profile) {
        --argc;
        ++argv;
    }
    const double seconds = argc > 1 ? atof(argv[1]) : 5.0;
    const int width = argc > 2 ? atoi(argv[2]) : 1920;
    const int height = argc > 3 ? atoi(argv[3]) : 1080;
    const int fps = argc > 4 ? atoi(argv[4]) : 60;
    const int frames = int(seconds * fps);

    QTemporaryDir temp;
    auto document = ProjectDocument::createNew();
    Project &project = *document->project();
    project.setWidth(width);
    project.setHeight(height);
    project.setFps(fps);
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene"), seconds);
    scene->setBackgroundColor(QStringLiteral("#336699"));
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = QStringLiteral("pw-text-0B0B0B0B");
    text.text = QStringLiteral("Benchmark");
    text.fontSize = 120;
    text.color = QStringLiteral("#FFFFFF");
    text.x = width / 2.0;
    text.y = height / 3.0;
    scene->setElements({text});
    project.setScenes({scene});

    ProjectController controller(project, document.get());
    editing::installSceneAnimation(controller);
    library::MusicSession::of(controller);
    controller.engine().setPreviewTempBase(temp.path());
    controller.engine().setPrinter([](const QString &) {});
    controller.previewSync().setPrinter([](const QString &) {});
    controller.engine().webView()->resize(width, height);
    controller.engine().webView()->show();
    bench::EventWait waiter;
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&waiter] { waiter.finish(); });
    controller.previewSync().attachAssetProvider();
    if (!waiter.wait(300s) || !controller.engine().isProjectLoaded()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    if (profile)
        return profileRenders(controller, std::min(frames, 10));
    std::printf("export of %d frames at %dx%d, %d fps\n", frames, width, height, fps);

    // (a) The page alone: render and read-back in the page, nothing moved out of it, in capture
    // mode and at the canvas size as the export draws (the canvas on screen is not drawn again;
    // the supersampled picture is averaged in the page), after one untimed frame that builds
    // the capture's targets.
    const int probes = std::min(frames, 60);
    double renderMs = 0;
    controller.previewCapture().setCaptureMode(true, [&] { waiter.finish(); });
    waiter.wait(60s);
    for (int i = -1; i < probes; ++i) {
        std::optional<double> ms;
        controller.engine().pageCalls().callAsync(
            QStringLiteral("(async function () { var h = window.__plinkwaveScenes['scene-0'];"
                           " var t = performance.now(); await h.readPixels({ reduce: true }); return performance.now() - t; })()"),
            60000ms, [&](const preview::PageCallResult &r) {
                if (r.ok)
                    ms = r.value.toDouble();
                waiter.finish();
            });
        waiter.wait(120s);
        if (i >= 0)
            renderMs += ms.value_or(0);
    }
    controller.previewCapture().setCaptureMode(false, [&] { waiter.finish(); });
    waiter.wait(60s);
    const double renderRate = 1000.0 * probes / std::max(renderMs, 1e-9);
    std::printf("  (a) page render-only: %.2f frames/s (%.1f ms a frame)\n", renderRate, renderMs / probes);

    for (const ExportPreset preset : {ExportPreset::h264, ExportPreset::proRes4444}) {
        const VideoFormat format = videoFormat(preset);
        const double encoderRate = encoderOnlyRate(format, width, height, fps, frames, temp.path());
        std::printf("  %s\n    (b) encoder-only: %.2f frames/s\n", qPrintable(rawValue(preset)), encoderRate);

        ExportFrameTiming sum;
        int timed = 0;
        ExportServices services;
        services.frameTimed = [&](const ExportFrameTiming &t) {
            sum.seek += t.seek;
            sum.snapshot += t.snapshot;
            sum.render += std::max(t.render, 0.0);
            sum.readBack += t.readBack;
            sum.transport += t.transport;
            sum.decode += t.decode;
            sum.compose += t.compose;
            sum.append += t.append;
            sum.total += t.total;
            sum.interval += t.interval;
            ++timed;
        };
        QElapsedTimer wall;
        wall.start();
        startExport(controller, {QDir(temp.path()).filePath(QStringLiteral("export.") + fileExtension(fileType(format))),
                                 preset, false},
                    services);
        const auto ended = QObject::connect(&controller, &ProjectController::exportTaskChanged, [&] {
            if (!controller.exportTask())
                waiter.finish();
        });
        waiter.wait(3600s);
        QObject::disconnect(ended);
        const double total = msSince(wall);
        if (!controller.exportCompleted() || timed == 0) {
            std::printf("    export FAILED: %s\n", qPrintable(controller.exportFailureMessage().value_or(QString())));
            continue;
        }
        controller.dismissExportResult();
        const double perFrame = sum.interval / timed;
        const double rate = 1000.0 / perFrame;
        std::printf("    export: %.2f frames/s in the frame loop (a frame every %.1f ms, each %.1f ms from seek to "
                    "append), %.1f s in all with loads and restore; %.2f of the smaller limit\n",
                    rate, perFrame, sum.total / timed, total / 1000.0, rate / std::min(renderRate, encoderRate));
        std::printf("    a frame: seek %.1f + capture %.1f (page render %.1f of which read-back copy %.1f, transport "
                    "%.1f, decode %.1f) + composition %.1f + append (encode) %.1f ms; snapshot %.1f ms beside the "
                    "capture\n",
                    sum.seek / timed, (sum.render + sum.transport + sum.decode) / timed, sum.render / timed,
                    sum.readBack / timed, sum.transport / timed, sum.decode / timed, sum.compose / timed,
                    sum.append / timed, sum.snapshot / timed);
    }
    return 0;
}
