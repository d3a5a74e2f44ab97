// The export task at full size beside its two limits, measured in the same run: the page's
// render-only rate (render and read-back, no transport) and the encoder-only rate (the
// writer fed a ready frame), then H.264 and ProRes 4444 exports of one scene with where each
// frame's time went. Needs an X display and the web flags:
//   tests/support/with-display.sh build/bin/bench_export_run [--profile|--passes|--anchor|--phases] [--scene text|logo|device|animated|recording|zoomed] [seconds] [width] [height] [fps]
// (--anchor: the page render of an exported frame against the anchor, in pairs; KINORA_BENCH_PAIRS
// sets how many; --phases: where the wall time of the anchor and of a capture goes, in pairs;
// --passes: each capture's GL work step by step; KINORA_BENCH_FRAMES=folder keeps or compares
// each configuration's frame there; KINORA_BENCH_EFFECTS=none,bloom,... limits the configurations;
// KINORA_BENCH_VALUES="bokehScale: 4, focusDistance: 5" gives an effect values as it is switched on;
// KINORA_BENCH_SYNC=1 has each traced draw finish before the next, so that a row is its own work;
// KINORA_BENCH_PRESETS=h264 limits the exports (=none: render-only alone); KINORA_BENCH_RENDER_AT
// sets the scene time the render-only frame shows; KINORA_BENCH_SEEK with --passes seeks a new frame
// before each capture; KINORA_BENCH_TRACE_EXPORT traces the export's own captures; KINORA_BENCH_SETUP, a
// page statement --anchor runs first, says what it answers. The GL threads' CPU time a frame, printed
// for the render-only probes and for the export, is the GL work a frame costs whatever the machine's
// load: wall times on a busy machine are not.)
#include "AnchorPairs.h"
#include "BenchPage.h"
#include "BenchRecording.h"
#include "BenchStats.h"
#include "EventWait.h"
#include "PassTrace.h"
#include "PhaseTrace.h"
#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "editing/ElementAnimation.h"
#include "export/ExportRun.h"
#include "library/AssetQueries.h"
#include "library/AssetsIntoScenes.h"
#include "library/MusicSession.h"
#include "media/VideoWriter.h"
#include "platform/ClipMaker.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <numeric>

using namespace kinora;
using namespace kinora::exporting;
using namespace kinora::media;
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

// Two frames of RGBA bytes compared: the largest difference of each channel, the share of
// pixels with any channel changed, and both digests.
QString frameDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.isEmpty() || a.size() != b.size())
        return QStringLiteral("no frames to compare");
    int worst[4] = {0, 0, 0, 0};
    qint64 changed = 0;
    for (qsizetype i = 0; i < a.size(); i += 4) {
        bool any = false;
        for (int c = 0; c < 4; ++c) {
            const int d = std::abs(int(uchar(a[i + c])) - int(uchar(b[i + c])));
            worst[c] = std::max(worst[c], d);
            any = any || d > 0;
        }
        changed += any;
    }
    return QStringLiteral("largest difference R %1 G %2 B %3 A %4 levels, %5 % of pixels changed, digests %6 / %7")
        .arg(worst[0])
        .arg(worst[1])
        .arg(worst[2])
        .arg(worst[3])
        .arg(100.0 * double(changed) / double(a.size() / 4), 0, 'f', 3)
        .arg(QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Sha256).toHex().left(12)),
             QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(12)));
}

// The processed frame of the benchmark's scene as the export gets it, RGBA bytes (empty when
// the page gave none).
QByteArray exportedFrame(ProjectController &controller)
{
    bench::EventWait waiter;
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
}

// With KINORA_BENCH_FRAMES set to a folder, a configuration's frame is kept there under its
// name on the first run and compared with the kept one on later runs (another build's frame,
// say): how a change of the render changes the exported pixels.
QString keptFrameComparison(const QString &name, const QByteArray &frame)
{
    const QString folder = qEnvironmentVariable("KINORA_BENCH_FRAMES");
    if (folder.isEmpty())
        return {};
    if (frame.isEmpty())
        return QStringLiteral("the page gave no frame");
    QFile file(QDir(folder).filePath(name + QStringLiteral(".rgba")));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(file.fileName());
        // Beside it, this run's frame, to look at where they differ.
        QFile latest(QDir(folder).filePath(name + QStringLiteral(".latest.rgba")));
        if (latest.open(QIODevice::WriteOnly))
            latest.write(frame);
        return QStringLiteral("against the kept frame: ") + frameDifference(file.readAll(), frame);
    }
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(frame) != frame.size())
        return QStringLiteral("cannot keep %1").arg(file.fileName());
    return QStringLiteral("frame kept as %1").arg(file.fileName());
}

// The anchor (see AnchorPairs.h).
const QString kAnchorScript = QLatin1String(bench::kAnchorScript);

// One capture as the export takes it (the page's render of an exported frame: the screen's
// frame drawn, the chain, the averaging, the read-back); answers its milliseconds.
const QString kCaptureScript = QStringLiteral(
    "(async function () { var h = window.__plinkwaveScenes['scene-0'];"
    " var t = performance.now(); await h.readPixels({ reduce: true }); return performance.now() - t; })()");

// The statement that switches an effect of the benchmark's scene on or off; switched on, it gets
// KINORA_BENCH_VALUES ("bokehScale: 4, focusDistance: 5") with it.
QString effectSwitch(const char *name, bool on)
{
    const QString values = qEnvironmentVariable("KINORA_BENCH_VALUES");
    return QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: %2%3 })")
        .arg(QLatin1String(name), on ? QStringLiteral("true") : QStringLiteral("false"),
             on && !values.isEmpty() ? QStringLiteral(", ") + values : QString());
}

// KINORA_BENCH_EFFECTS="none,bloom" limits the configurations to those named, else `fallback`.
QStringList benchConfigurations(const QStringList &fallback)
{
    const QStringList only = qEnvironmentVariable("KINORA_BENCH_EFFECTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return only.isEmpty() ? fallback : only;
}

// With KINORA_BENCH_TRACE_EXPORT: each capture the export asks its page for is traced call by
// call (see PassTrace.h). The export loads a page of its own, so the trace is put into every page
// as it is made, and wraps the scene's capture once the scene is there; the captures' rows wait
// in the page until fetched.
const char kTraceExportCapturesScript[] = R"JS((function () {
  var wrap = function () {
    var h = window.__plinkwaveScenes && window.__plinkwaveScenes['scene-0'], trace = window.__pwPassTrace;
    if (!h || h.__benchTraced) return;
    var inner = h.readPixels;
    h.__benchTraced = true;
    window.__pwExportCaptures = [];
    h.readPixels = async function (options) {
      trace.rows = []; trace.on = true; var t = performance.now(); trace.start = t;
      try { return await inner.call(this, options); } finally {
        trace.on = false;
        window.__pwExportCaptures.push({ ms: performance.now() - t, rows: trace.rows });
      }
    };
  };
  var wait = function () {
    if (!window.__plinkwaveScenes || !window.__plinkwaveScenes['scene-0']) { setTimeout(wait, 20); return; }
    %1.then(wrap);
  };
  wait();
})())JS";

void traceExportCaptures(ProjectController &controller)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("bench-export-trace"));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setSourceCode(QString::fromLatin1(kTraceExportCapturesScript).arg(QLatin1String(bench::kPassTraceScript)));
    if (auto *view = qobject_cast<QWebEngineView *>(controller.engine().webView()))
        view->page()->scripts().insert(script);
}

// Takes the traced captures the page holds into `into`.
void fetchTracedCaptures(ProjectController &controller, const std::shared_ptr<QJsonArray> &into)
{
    controller.engine().pageCalls().callAsync(
        QStringLiteral("JSON.stringify((window.__pwExportCaptures || []).splice(0))"), 60000ms,
        [into](const preview::PageCallResult &r) {
            if (!r.ok)
                return;
            for (const QJsonValue &capture : QJsonDocument::fromJson(r.value.toString().toUtf8()).array())
                into->append(capture);
        });
}

void printExportTrace(const QJsonArray &captures)
{
    // The first (the warm-up) builds targets: the table is of the captures most alike.
    QMap<qsizetype, int> lengths;
    for (const QJsonValue &capture : captures)
        ++lengths[capture.toObject().value(QLatin1String("rows")).toArray().size()];
    qsizetype common = -1;
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it) {
        if (common < 0 || it.value() > lengths.value(common))
            common = it.key();
    }
    bench::PassTable table;
    double ms = 0;
    for (const QJsonValue &capture : captures) {
        const QJsonArray rows = capture.toObject().value(QLatin1String("rows")).toArray();
        if (rows.size() == common && table.add(rows))
            ms += capture.toObject().value(QLatin1String("ms")).toDouble();
    }
    std::printf("    traced captures of the export: %lld, %d alike, %.1f ms each (load %.1f)\n",
                static_cast<long long>(captures.size()), table.counted(), table.counted() ? ms / table.counted() : 0.0,
                bench::loadAverage());
    table.print();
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
    const QString &capture = kCaptureScript;
    const auto effect = [](const char *name, bool on) {
        return QStringLiteral("window.__updatePostFXConfig('scene-0', '%1', { enabled: %2 })")
            .arg(QLatin1String(name), on ? QStringLiteral("true") : QStringLiteral("false"));
    };
    std::printf("  page render of one exported frame, mean of %d (load %.1f):\n", probes, bench::loadAverage());
    const double plain = timed(kAnchorScript);
    std::printf("    %-46s %8.1f ms\n", "anchor: one plain pass, 8-bit, read back", plain);
    // One configuration (nothing, or one effect besides anti-aliasing): its render with and
    // without anti-aliasing, and the difference of the two frames.
    const auto configuration = [&](const char *name) {
        if (name)
            run(effect(name, true));
        run(effect("smaa", true));
        const double on = timed(capture);
        const QByteArray withSmaa = exportedFrame(controller);
        run(effect("smaa", false));
        const double off = timed(capture);
        const QByteArray withoutSmaa = exportedFrame(controller);
        run(effect("smaa", true));
        if (name)
            run(effect(name, false));
        const QString label = name ? QStringLiteral("+ %1").arg(QLatin1String(name)) : QStringLiteral("no other effect");
        std::printf("    %-18s with anti-aliasing %8.1f ms %.2fx, without %8.1f ms %.2fx; %s\n", qPrintable(label), on,
                    on / plain, off, off / plain, qPrintable(frameDifference(withSmaa, withoutSmaa)));
    };
    configuration(nullptr);
    for (const char *name : {"bloom", "dof", "motionBlur", "gtao", "anamorphic"})
        configuration(name);
    return 0;
}

// With --passes: the sequence of GL work of one capture (see kPassTraceScript), for no effect
// besides anti-aliasing and for each effect alone, averaged over `probes` traced captures.
int tracePasses(ProjectController &controller, int probes, const QString &sceneKind)
{
    bench::EventWait waiter;
    const auto call = [&controller](const QString &script) { return bench::pageValue(controller, script); };
    if (!call(QLatin1String(bench::kPassTraceScript)).toBool()
        || (qEnvironmentVariableIsSet("KINORA_BENCH_STACKS") && !call(QStringLiteral("window.__pwPassTrace.stacks = true")).toBool())
        || (qEnvironmentVariableIsSet("KINORA_BENCH_SYNC") && !call(QStringLiteral("window.__pwPassTrace.sync = true")).toBool())) {
        std::fprintf(stderr, "the pass trace did not install\n");
        return 1;
    }
    // As the export captures: the canvas on screen is not drawn again meanwhile.
    controller.previewCapture().setCaptureMode(true, [&] { waiter.finish(); });
    waiter.wait(60s);
    const QString capture = QStringLiteral(
        "(async function () { var h = window.__plinkwaveScenes['scene-0']; var trace = window.__pwPassTrace;"
        " trace.rows = []; trace.on = %1; var t = performance.now(); trace.start = t;"
        " try { await h.readPixels({ reduce: true }); } finally { trace.on = false; }"
        " return JSON.stringify({ ms: performance.now() - t, rows: trace.rows }); })()");
    // KINORA_BENCH_SEEK: each capture is of the next frame of a 30 fps recording, sought first
    // as the export seeks, so the screen loads and uploads a new picture for each.
    const bool seeking = qEnvironmentVariableIsSet("KINORA_BENCH_SEEK");
    int sought = 0;
    const auto seekNext = [&] {
        if (!seeking)
            return;
        const double time = ++sought / 30.0;
        if (const auto &hook = controller.hooks().seekTimeline)
            hook(QStringLiteral("scene-0"), time, [&] { waiter.finish(); });
        else
            controller.engine().seekProject(time, [&] { waiter.finish(); });
        waiter.wait(60s);
    };
    const auto effect = effectSwitch;
    const auto configuration = [&](const char *name) {
        if (name)
            call(effect(name, true));
        seekNext();
        call(capture.arg(QStringLiteral("false"))); // builds the chain
        bench::PassTable table;
        double traced = 0;
        bench::AnchorPairs paired;
        for (int i = 0; i < probes; ++i) {
            const double load = bench::loadAverage();
            const QVariant anchor = call(kAnchorScript);
            seekNext();
            const QJsonObject plain = QJsonDocument::fromJson(call(capture.arg(QStringLiteral("false"))).toString().toUtf8()).object();
            if (anchor.isValid() && plain.contains(QLatin1String("ms")))
                paired.add(anchor.toDouble(), plain.value(QLatin1String("ms")).toDouble(), load);
            seekNext();
            const QJsonObject got = QJsonDocument::fromJson(call(capture.arg(QStringLiteral("true"))).toString().toUtf8()).object();
            if (!table.add(got.value(QLatin1String("rows")).toArray()))
                continue;
            traced += got.value(QLatin1String("ms")).toDouble();
        }
        const QString kept = keptFrameComparison(sceneKind + QLatin1Char('-') + QLatin1String(name ? name : "plain"),
                                                 exportedFrame(controller));
        if (name)
            call(effect(name, false));
        const char *label = name ? name : "no other effect";
        if (!kept.isEmpty())
            std::printf("  %s: %s\n", label, qPrintable(kept));
        std::printf("  %s: untraced captures against the anchor, in pairs:\n", label);
        bench::printAnchorPairsHeader();
        bench::printAnchorPairs(label, paired);
        if (table.counted() == 0) {
            std::printf("  %s: no comparable traced captures\n", label);
            return;
        }
        std::printf("  %s: %.1f ms traced (mean of %d, load %.1f)\n", label, traced / table.counted(), table.counted(),
                    bench::loadAverage());
        table.print();
    };
    for (const QString &name : benchConfigurations({QStringLiteral("none"), QStringLiteral("bloom"), QStringLiteral("dof"),
                                                    QStringLiteral("motionBlur"), QStringLiteral("gtao"),
                                                    QStringLiteral("anamorphic")})) {
        const QByteArray latin = name.toLatin1();
        configuration(name == QLatin1String("none") ? nullptr : latin.constData());
    }
    return 0;
}

// With --anchor: each configuration's capture against the anchor, measured in turn, anchor then
// capture, `pairs` times (see AnchorPairs.h), in capture mode as the export runs. The capture is
// timed as the export reports a frame's page render; the anchor and the capture of a pair draw
// the same frame. KINORA_BENCH_SETUP runs first (a variant of the chain, say); with
// KINORA_BENCH_FRAMES each configuration's frame is compared with the kept one.
int anchorRatios(ProjectController &controller, int pairs, const QString &sceneKind)
{
    bench::EventWait waiter;
    controller.previewCapture().setCaptureMode(true, [&] { waiter.finish(); });
    waiter.wait(60s);
    const auto timed = [&controller](const QString &script) {
        return [&controller, script]() -> std::optional<double> {
            const QVariant ms = bench::pageValue(controller, script);
            return ms.isValid() ? std::optional<double>(ms.toDouble()) : std::nullopt;
        };
    };
    std::printf("  page render of an exported frame against the anchor (one plain pass at the supersampled size "
                "into an 8-bit target, read back), medians of %d pairs:\n", pairs);
    bench::printAnchorPairsHeader();
    if (qEnvironmentVariableIsSet("KINORA_BENCH_SETUP"))
        std::printf("    set up first: %s\n", qPrintable(bench::pageValue(controller, qEnvironmentVariable("KINORA_BENCH_SETUP")).toString()));
    for (const QString &name : benchConfigurations({QStringLiteral("none"), QStringLiteral("dof"), QStringLiteral("motionBlur")})) {
        const QByteArray latin = name.toLatin1();
        const bool plain = name == QLatin1String("none");
        if (!plain)
            bench::pageValue(controller, effectSwitch(latin.constData(), true));
        // Untimed: the first of each builds the chain or the target.
        bench::pageValue(controller, kCaptureScript);
        bench::pageValue(controller, kAnchorScript);
        const bench::AnchorPairs paired = bench::measureAnchorPairs(pairs, timed(kAnchorScript), timed(kCaptureScript));
        bench::printAnchorPairs(plain ? "no other effect" : latin.constData(), paired);
        const QString kept = keptFrameComparison(sceneKind + QLatin1Char('-') + QLatin1String(plain ? "plain" : latin.constData()),
                                                 exportedFrame(controller));
        if (!kept.isEmpty())
            std::printf("    %s\n", qPrintable(kept));
        if (!plain)
            bench::pageValue(controller, effectSwitch(latin.constData(), false));
    }
    controller.previewCapture().setCaptureMode(false, [&] { waiter.finish(); });
    waiter.wait(60s);
    return 0;
}

// With --phases: the anchor and the capture traced alike, in pairs (see PhaseTrace.h), in capture
// mode as the export runs; KINORA_BENCH_FINISH=1 marks when the GPU has done each run's work.
int phaseRuns(ProjectController &controller, int pairs)
{
    bench::EventWait waiter;
    controller.previewCapture().setCaptureMode(true, [&] { waiter.finish(); });
    waiter.wait(60s);
    return bench::printPhaseRuns(pairs, [&controller](const QString &script) { return bench::pageValue(controller, script); },
                                 kAnchorScript, kCaptureScript);
}

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A recording's frames go to the data folder: a private one, not the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("data"))));
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    const bool profile = argc > 1 && QByteArray(argv[1]) == "--profile";
    const bool passes = argc > 1 && QByteArray(argv[1]) == "--passes";
    const bool anchor = argc > 1 && QByteArray(argv[1]) == "--anchor";
    const bool phases = argc > 1 && QByteArray(argv[1]) == "--phases";
    if (profile || passes || anchor || phases) {
        --argc;
        ++argv;
    }
    // With --scene logo or --scene device the text gets a picture beside it: as the scene's
    // logo, or as media on the scene's device; with --scene animated the text fades in and
    // moves for the whole scene; with --scene recording a 30 fps recording whose every frame is
    // another picture plays on the scene's device; with --scene zoomed the same recording with
    // the camera zooming in on it and out again over the whole scene.
    QByteArray sceneKind = "text";
    if (argc > 2 && QByteArray(argv[1]) == "--scene") {
        sceneKind = argv[2];
        argc -= 2;
        argv += 2;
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
    SceneElement text = bench::benchTitle(width, height);
    if (sceneKind == "animated") {
        const auto key = [](double time, double value) {
            return Keyframe{QUuid::createUuid(), time, value, QStringLiteral("linear")};
        };
        text.animation = AnimationProps{{AnimatedProperty{QUuid::createUuid(), QStringLiteral("opacity"), 1,
                                                          {key(0, 0), key(seconds, 1)}},
                                         AnimatedProperty{QUuid::createUuid(), QStringLiteral("x"), 0,
                                                          {key(0, -200), key(seconds, 200)}}}};
    }
    scene->setElements({text});
    if (sceneKind == "zoomed")
        scene->setZoomSegments({bench::benchZoom(seconds)});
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
    if (sceneKind == "logo" || sceneKind == "device") {
        // A picture with hard edges, thin lines and a gradient, as a screenshot has.
        QImage picture(1280, 800, QImage::Format_RGB32);
        picture.fill(QColor(245, 246, 248));
        {
            QPainter painter(&picture);
            QLinearGradient gradient(0, 0, 1280, 0);
            gradient.setColorAt(0, QColor(40, 90, 200));
            gradient.setColorAt(1, QColor(220, 60, 120));
            painter.fillRect(QRect(0, 0, 1280, 120), gradient);
            painter.setPen(QPen(QColor(30, 30, 30), 1));
            for (int y = 160; y < 780; y += 24)
                painter.drawLine(60, y, 1220, y - 40);
            painter.setFont(QFont(QStringLiteral("Sans"), 28));
            painter.drawText(QRect(80, 20, 1100, 80), Qt::AlignVCenter, QStringLiteral("Dashboard"));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        ProjectDocument::AssetEntry entry;
        entry.filename = QStringLiteral("picture.png");
        entry.originalName = QStringLiteral("picture.png");
        entry.mediaType = QStringLiteral("image/png");
        if (!document->addAsset(entry, AssetBytes(png))) {
            std::fprintf(stderr, "cannot store the picture\n");
            return 1;
        }
        FavoritesStore favorites(temp.filePath(QStringLiteral("favorites")));
        const auto destination = sceneKind == "logo" ? library::AssetDropDestination::logo : library::AssetDropDestination::media;
        library::handleAssetDrop(controller, *library::organizerItem(*document, entry.filename), scene->id(), destination,
                                 favorites);
        // The picture joins the scene once its content is read; the page shows it after the
        // rebuild that follows.
        QElapsedTimer waited;
        waited.start();
        while (scene->elements().size() < 2 && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (scene->elements().size() < 2 || !waiter.wait(300s)) {
            std::fprintf(stderr, "the picture did not join the scene\n");
            return 1;
        }
    }
    if (sceneKind == "recording" || sceneKind == "zoomed") {
        const QString error = bench::setUpRecordingScene(controller, scene, sceneKind, seconds, temp.path(), waiter);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "the recording scene is not ready: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (sceneKind == "device" || sceneKind == "recording" || sceneKind == "zoomed") {
        // Media joins the 3D scene; a logo is a node over the stage, outside the effect chain.
        std::optional<bool> shown;
        controller.engine().pageCalls().callAsync(
            QStringLiteral("(function () { var h = window.__plinkwaveScenes['scene-0'];"
                           " return !!(h && h.objects && h.objects['%1']); })()")
                .arg(scene->elements().last().key),
            60000ms, [&](const preview::PageCallResult &r) {
                shown = r.ok && r.value.toBool();
                waiter.finish();
            });
        waiter.wait(120s);
        if (shown != true) {
            std::fprintf(stderr, "the page does not show the picture\n");
            return 1;
        }
    }
    if (passes) {
        std::printf("scene: %s\n", sceneKind.constData());
        return tracePasses(controller, std::min(frames, 5), QString::fromLatin1(sceneKind));
    }
    if (anchor) {
        std::printf("scene: %s\n", sceneKind.constData());
        return anchorRatios(controller, bench::anchorPairCount(9), QString::fromLatin1(sceneKind));
    }
    if (phases) {
        std::printf("scene: %s\n", sceneKind.constData());
        return phaseRuns(controller, bench::anchorPairCount(9));
    }
    if (profile) {
        std::printf("scene: %s\n", sceneKind.constData());
        return profileRenders(controller, std::min(frames, 10));
    }
    std::printf("export of %d frames at %dx%d, %d fps\n", frames, width, height, fps);

    // (a) The page alone: render and read-back in the page, nothing moved out of it, in capture
    // mode and at the canvas size as the export draws (the canvas on screen is not drawn again;
    // the supersampled picture is averaged in the page), after one untimed frame that builds
    // the capture's targets.
    const int probes = std::min(frames, 60);
    // KINORA_BENCH_RENDER_AT=seconds: the frame drawn again and again is the scene's at that
    // time, not its first (a zoomed scene's frames differ in what they cost).
    const QByteArray renderAt = qgetenv("KINORA_BENCH_RENDER_AT");
    // The GL threads' CPU time a frame of the last render-only probes.
    double renderOnlyGlCpuMs = 0;
    // Also the CPU time this process spent a probe (see processCpuMs), in `cpuMs`.
    const auto renderOnly = [&](double &cpuMs) {
        std::vector<double> probeMs;
        double glCpu = 0;
        if (!renderAt.isEmpty()) {
            controller.hooks().seekTimeline(scene->compositionID(), renderAt.toDouble(), [&] { waiter.finish(); });
            waiter.wait(60s);
        }
        controller.previewCapture().setCaptureMode(true, [&] { waiter.finish(); });
        waiter.wait(60s);
        double cpuStart = 0;
        for (int i = -1; i < probes; ++i) {
            if (i == 0) {
                cpuStart = bench::processCpuMs();
                glCpu = bench::threadsCpuMs("llvmpipe");
            }
            const QVariant ms = bench::pageValue(controller, kCaptureScript);
            if (i >= 0)
                probeMs.push_back(ms.isValid() ? ms.toDouble() : 0);
        }
        cpuMs = (bench::processCpuMs() - cpuStart) / probes;
        renderOnlyGlCpuMs = (bench::threadsCpuMs("llvmpipe") - glCpu) / probes;
        controller.previewCapture().setCaptureMode(false, [&] { waiter.finish(); });
        waiter.wait(60s);
        return probeMs;
    };
    double probeCpuMs = 0;
    const std::vector<double> probeMs = renderOnly(probeCpuMs);
    const double renderMs = std::accumulate(probeMs.begin(), probeMs.end(), 0.0);
    const double renderRate = 1000.0 * probes / std::max(renderMs, 1e-9);
    std::printf("  (a) page render-only: %.2f frames/s (%.1f ms a frame, median %.1f; CPU %.0f ms a frame, GL "
                "threads' %.0f; load %.1f)\n",
                renderRate, renderMs / probes, bench::median(probeMs), probeCpuMs, renderOnlyGlCpuMs,
                bench::loadAverage());

    // KINORA_BENCH_PRESETS="h264" limits the exports to the presets named.
    const QStringList presets = qEnvironmentVariable("KINORA_BENCH_PRESETS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const ExportPreset preset : {ExportPreset::h264, ExportPreset::proRes4444}) {
        if (!presets.isEmpty() && !presets.contains(rawValue(preset)))
            continue;
        const VideoFormat format = videoFormat(preset);
        const double encoderRate = encoderOnlyRate(format, width, height, fps, frames, temp.path());
        std::printf("  %s\n    (b) encoder-only: %.2f frames/s\n", qPrintable(rawValue(preset)), encoderRate);

        ExportFrameTiming sum;
        int timed = 0;
        int drawn = 0;
        int drawnEven = 0;   // of those, frames 0, 2, 4...: a 30 fps recording's new pictures
        std::vector<double> drawnRenderMs;
        std::vector<double> drawnRenderMsByParity[2]; // even-numbered frames, odd-numbered ones
        ExportServices services;
        // Every written frame in order, to tell whether two builds export the same frames.
        QCryptographicHash framesDigest(QCryptographicHash::Sha1);
        services.frameAppended = [&framesDigest](const QImage &frame) {
            for (int y = 0; y < frame.height(); ++y)
                framesDigest.addData(QByteArrayView(reinterpret_cast<const char *>(frame.constScanLine(y)),
                                                    qsizetype(frame.width()) * 4));
        };
        const bool tracing = qEnvironmentVariableIsSet("KINORA_BENCH_TRACE_EXPORT");
        const auto traced = std::make_shared<QJsonArray>();
        if (tracing)
            traceExportCaptures(controller);
        // The CPU time of the frame loop, the whole process's and the GL threads', from the first
        // frame written to the last.
        double loopCpuStart = 0;
        double loopCpuEnd = 0;
        double glCpuFirst = 0;
        double glCpuLast = 0;
        services.frameTimed = [&](const ExportFrameTiming &t) {
            const double cpuNow = bench::processCpuMs();
            if (timed == 0) {
                loopCpuStart = cpuNow;
                glCpuFirst = bench::threadsCpuMs("llvmpipe");
            } else {
                loopCpuEnd = cpuNow;
                if (timed == frames - 1)
                    glCpuLast = bench::threadsCpuMs("llvmpipe");
            }
            drawn += t.rendered ? 1 : 0;
            drawnEven += t.rendered && timed % 2 == 0 ? 1 : 0;
            if (t.rendered) {
                drawnRenderMs.push_back(t.render);
                drawnRenderMsByParity[timed % 2].push_back(t.render);
            }
            if (tracing)
                fetchTracedCaptures(controller, traced);
            sum.seek += t.seek;
            sum.snapshot += t.snapshot;
            sum.render += std::max(t.render, 0.0);
            sum.readBack += t.readBack;
            sum.transport += t.transport;
            sum.decode += t.decode;
            sum.compose += t.compose;
            sum.assembly += t.assembly;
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
                    "append), %.1f s in all with loads and restore; %.2f of the smaller limit; the page drew %d of "
                    "%d frames, %d of them even-numbered (load %.1f)\n",
                    rate, perFrame, sum.total / timed, total / 1000.0, rate / std::min(renderRate, encoderRate), drawn,
                    timed, drawnEven, bench::loadAverage());
        std::printf("    a frame: seek %.1f + capture %.1f (page render %.1f of which read-back copy %.1f, transport "
                    "%.1f) + assembly %.1f + append (encode) %.1f ms; snapshot %.1f ms beside the capture\n",
                    sum.seek / timed, (sum.render + sum.transport) / timed, sum.render / timed, sum.readBack / timed,
                    sum.transport / timed, sum.assembly / timed, sum.append / timed, sum.snapshot / timed);
        std::printf("    beside the page: decode %.1f + composition %.1f ms on the assembly's thread, %.1f ms from the "
                    "pixels' arrival to the assembled frame\n",
                    sum.decode / timed, sum.compose / timed, sum.assembly / timed);
        std::printf("    digest of the written frames: %s\n", framesDigest.result().toHex().constData());
        if (timed > 1)
            std::printf("    CPU of this process in the frame loop: %.0f ms a frame (all its threads: the page's GL, "
                        "the encoder, the assembly)\n",
                        (loopCpuEnd - loopCpuStart) / (timed - 1));
        if (timed == frames && frames > 1)
            std::printf("    GL threads' CPU %.0f ms a frame in the export, %.0f ms in the render-only probes before\n",
                        (glCpuLast - glCpuFirst) / (frames - 1), renderOnlyGlCpuMs);
        if (tracing) {
            // The page after the export is traced too: no probes on it.
            printExportTrace(*traced);
            continue;
        }
        // The same probes again right after, for the load the export ran at.
        double probesAfterCpuMs = 0;
        const std::vector<double> probesAfter = renderOnly(probesAfterCpuMs);
        std::printf("    page render of a drawn frame: median %.1f ms (25-75%% %.1f-%.1f); render-only median %.1f ms "
                    "before the exports, %.1f ms right after this one (CPU %.0f ms a frame) (load %.1f)\n",
                    bench::median(drawnRenderMs), bench::percentile(drawnRenderMs, 0.25),
                    bench::percentile(drawnRenderMs, 0.75), bench::median(probeMs), bench::median(probesAfter),
                    probesAfterCpuMs, bench::loadAverage());
        // With a 30 fps recording in a 60 fps export, even-numbered frames show a new picture.
        std::printf("    page render of a drawn frame by number: median %.1f ms even-numbered (%zu), %.1f ms odd-numbered (%zu)\n",
                    bench::median(drawnRenderMsByParity[0]), drawnRenderMsByParity[0].size(),
                    bench::median(drawnRenderMsByParity[1]), drawnRenderMsByParity[1].size());
    }
    return 0;
}
