// The preview page with ten scenes (or --scenes N) at 1920x1080 on this machine's GL: how long
// the page takes to become ready, and the median time of one seek to another scene plus its
// rendered frame (measured in the page, up to a one-pixel read of the canvas, which waits for
// the GL work). Needs an X display and the web engine's flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_page_core [--scenes N] [--elements-standin FILE] [seeks]
// With --elements-standin the elements module is replaced by that file (a module script that
// registers one scene per composition), to measure the runtime and post-processing alone. With
// KINORA_BENCH_LINES set, every console line of the page is printed as it arrives. With
// --gl-waits the page waits for the GL work after each WebGL call until ready and lists the
// calls that kept it waiting (15 ms or more): the waits add up to about the untraced time, and
// show whether shader links, target allocations or the passes' draws cost (each with the
// three.js steps that asked for it). With --digest it prints a digest of every scene's
// processed capture and one of the view as shown, to check that a change leaves the pixels
// alone (use --scenes 2 or more: the second scene has a moving gradient with grain). With
// --view-scale F the view shows the page at F of its size, as the preview panel fits it. With
// --loads N the page is loaded N times in the same engine (the first time is the one reported).
// With --warm-up the engine first opens its warm-up page, as the document window has it do while
// the window is built, and the page is loaded once that page has fetched its libraries (the
// warm-up's own time is printed beside).
#include "EventWait.h"
#include "model/SceneLook.h"
#include "model/VideoScene.h"
#include "preview/PageAssembly.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QUuid>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

using namespace kinora;
using namespace kinora::preview;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QList<ScenePtr> makeScenes(int count)
{
    QList<ScenePtr> scenes;
    for (int i = 0; i < count; ++i) {
        auto scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene %1").arg(i + 1), 3.0);
        scene->setBackgroundColor(QStringLiteral("#%1").arg(0x203040 + i * 0x101010, 6, 16, QLatin1Char('0')).toUpper());
        if (i % 2 == 1)
            scene->setBackgroundDynamic(SceneBackgroundDynamic{QStringLiteral("#F9D54B"), 0.4, 1, 1, 0.3 * i, double(i), 2.0 * i});
        scenes << scene;
    }
    return scenes;
}

// Every WebGL call is followed by a round trip (getError) that returns once the GL thread has
// done all queued work; the slow ones are kept on the page until it is ready.
const char kGlWaitsScript[] = R"JS((function () {
  const proto = WebGL2RenderingContext.prototype;
  const roundTrip = proto.getError;
  const waits = [];
  window.__pwGlWaits = waits;
  let inside = false;
  // The three.js steps that made the call, innermost first, without their file paths.
  const callers = () => new Error().stack.split('\n').slice(3, 10)
    .map((l) => l.trim().replace(/^at /, '').replace(/ \(.*\/([^/]*)\)$/, ' $1')).join(' < ');
  for (const name of Object.getOwnPropertyNames(proto)) {
    const described = Object.getOwnPropertyDescriptor(proto, name);
    if (!described || typeof described.value !== 'function' || name === 'getError') continue;
    const original = described.value;
    proto[name] = function (...args) {
      if (inside || window.__pwElementsReady === true) return original.apply(this, args);
      inside = true;
      try {
        const value = original.apply(this, args);
        const t0 = performance.now();
        roundTrip.call(this);
        const ms = performance.now() - t0;
        if (ms >= 15) {
          waits.push(name + '(' + args.slice(0, 9).map((a) => (typeof a === 'number' ? a : typeof a)).join(',') + ') '
            + Math.round(ms) + ' ms at ' + Math.round(t0) + ' <- ' + callers());
        }
        return value;
      } finally {
        inside = false;
      }
    };
  }
})();)JS";

} // namespace

int main(int argc, char **argv)
{
    registerPreviewSchemes();
    QApplication app(argc, argv);
    QString standInPath;
    bool glWaits = false;
    bool digest = false;
    bool warmUp = false;
    double viewScale = 1.0;
    int loads = 1;
    int seeks = 30;
    int sceneCount = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--elements-standin") && i + 1 < args.size())
            standInPath = args[++i];
        else if (args[i] == QLatin1String("--scenes") && i + 1 < args.size())
            sceneCount = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--gl-waits"))
            glWaits = true;
        else if (args[i] == QLatin1String("--digest"))
            digest = true;
        else if (args[i] == QLatin1String("--warm-up"))
            warmUp = true;
        else if (args[i] == QLatin1String("--loads") && i + 1 < args.size())
            loads = std::clamp(args[++i].toInt(), 1, 20);
        else if (args[i] == QLatin1String("--view-scale") && i + 1 < args.size())
            viewScale = std::clamp(args[++i].toDouble(), 0.1, 1.0);
        else
            seeks = std::max(1, args[i].toInt());
    }

    QTemporaryDir temp;
    PreviewEngine engine;
    engine.setPreviewTempBase(temp.path());
    QStringList problems;
    engine.setPrinter([&problems](const QString &line) {
        if (qEnvironmentVariableIsSet("KINORA_BENCH_LINES"))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        if (line.contains(QLatin1String("❌")) || line.contains(QLatin1String("Warning")))
            problems << line;
    });
    // As the preview panel shows the page: the view at the fitted size, zoomed to fit.
    engine.webView()->resize(qRound(kWidth * viewScale), qRound(kHeight * viewScale));
    if (auto *view = qobject_cast<QWebEngineView *>(engine.webView()))
        view->setZoomFactor(viewScale);
    engine.webView()->show();

    const QList<ScenePtr> scenes = makeScenes(sceneCount);
    QString page = mergedProjectHTML(scenes, kWidth, kHeight, false);
    if (!standInPath.isEmpty()) {
        QFile file(standInPath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(standInPath));
            return 1;
        }
        page.replace(QStringLiteral("<script type=\"module\" src=\"plinkwave-lib://plinkwave-elements.js\"></script>"),
                     QStringLiteral("<script type=\"module\">\n") + QString::fromUtf8(file.readAll()) + QStringLiteral("\n</script>"));
    }

    if (glWaits)
        page.replace(QStringLiteral("<head>\n"), QStringLiteral("<head>\n<script>\n%1\n</script>\n").arg(QLatin1String(kGlWaitsScript)));

    bench::EventWait waiter;
    double warmUpMs = -1;
    if (warmUp) {
        QElapsedTimer clock;
        clock.start();
        engine.warmUp();
        // Until the warm-up page has fetched what it preloads (its load event waits for that);
        // the page before it (the empty one the view starts with) answers false.
        for (bool complete = false; !complete && clock.elapsed() < 120000;) {
            std::optional<QVariant> answer;
            engine.evaluateAwaited(QStringLiteral("new Promise((resolve) => {"
                                                  "  const done = () => resolve(document.documentElement.hasAttribute('data-warm-up'));"
                                                  "  if (document.readyState === 'complete') done();"
                                                  "  else window.addEventListener('load', done);"
                                                  "})"),
                                   QStringLiteral("bench"), JSLogSeverity::debug, 60s, [&](std::optional<QVariant> v) {
                                       answer = std::move(v);
                                       waiter.finish();
                                   });
            (void)waiter.wait(70s);
            complete = answer && answer->toBool();
            if (!complete) {
                QTimer::singleShot(10ms, [&waiter] { waiter.finish(); });
                (void)waiter.wait(1s);
            }
        }
        warmUpMs = double(clock.nsecsElapsed()) / 1e6;
    }
    qint64 loadCalledAt = 0;
    // One load of the page until the elements module says it has built every scene (a
    // setter on its flag answers at that moment; the engine itself gives up waiting after its
    // deadlines while the page may still be building). Milliseconds, or below 0 on failure.
    const auto loadOnce = [&]() -> double {
        QElapsedTimer clock;
        clock.start();
        loadCalledAt = QDateTime::currentMSecsSinceEpoch();
        bool ok = false;
        engine.loadPage(page, [&](const LoadResult &result) {
            ok = result.ok();
            waiter.finish();
        });
        if (!waiter.wait(120s) || !ok)
            return -1;
        engine.evaluateAwaited(QStringLiteral(
                                   "new Promise((resolve) => {"
                                   "  if (window.__pwElementsReady === true) return resolve(true);"
                                   "  let value = window.__pwElementsReady;"
                                   "  Object.defineProperty(window, '__pwElementsReady', { configurable: true,"
                                   "    get() { return value; }, set(v) { value = v; if (v === true) resolve(true); } });"
                                   "})"),
                               QStringLiteral("bench"), JSLogSeverity::error, 300s,
                               [&](std::optional<QVariant>) { waiter.finish(); });
        (void)waiter.wait(300s);
        return double(clock.nsecsElapsed()) / 1e6;
    };
    // Later loads reuse the engine's process and profile, as a reload of the editing preview does.
    QList<double> loadTimes;
    for (int i = 0; i < loads; ++i) {
        const double ms = loadOnce();
        if (ms < 0) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        loadTimes << ms;
    }
    const double readyMs = loadTimes.first();

    std::optional<bool> ready;
    engine.evaluateBool(QStringLiteral("window.__projectReady === true && Object.keys(window.__plinkwaveScenes || {}).length === %1")
                            .arg(sceneCount),
                        QStringLiteral("bench"), JSLogSeverity::error, [&](std::optional<bool> v) {
                            ready = v;
                            waiter.finish();
                        });
    (void)waiter.wait(10s);
    if (!ready.value_or(false)) {
        std::fprintf(stderr, "the page is not ready or has no scene handles\n");
        for (const QString &line : problems)
            std::fprintf(stderr, "%s\n", qPrintable(line));
        return 1;
    }

    // Where the time to ready went, from the page's own clock and marks.
    std::optional<QVariant> phases;
    engine.evaluateAwaited(QStringLiteral(
                               "(function () {"
                               "  const nav = performance.getEntriesByType('navigation')[0] || {};"
                               "  const lib = performance.getEntriesByType('resource').filter((r) => r.name.startsWith('plinkwave-lib:'));"
                               "  const at = (n) => { const m = performance.getEntriesByName(n)[0]; return m ? m.startTime : -1; };"
                               "  return [performance.timeOrigin, nav.responseEnd || -1, nav.domInteractive || -1,"
                               "    lib.length ? Math.min(...lib.map((r) => r.startTime)) : -1,"
                               "    lib.length ? Math.max(...lib.map((r) => r.responseEnd)) : -1,"
                               "    at('pw-modules-evaluated'), at('pw-project-ready'), at('pw-renderer-ready'),"
                               "    at('pw-first-stage-built'), at('pw-first-stage-drawn'), at('pw-elements-ready')];"
                               "})()"),
                           QStringLiteral("bench"), JSLogSeverity::error, 10s, [&](std::optional<QVariant> v) {
                               phases = v;
                               waiter.finish();
                           });
    (void)waiter.wait(20s);

    std::optional<QVariant> waits;
    if (glWaits) {
        engine.evaluateAwaited(QStringLiteral("window.__pwGlWaits || []"), QStringLiteral("bench"), JSLogSeverity::error, 10s,
                               [&](std::optional<QVariant> v) {
                                   waits = v;
                                   waiter.finish();
                               });
        (void)waiter.wait(20s);
    }

    std::optional<QVariant> canvas;
    engine.evaluateAwaited(QStringLiteral("(function () { const c = document.querySelector('[data-composition-id] canvas');"
                                          "  return [window.devicePixelRatio, c ? c.width : 0, c ? c.height : 0]; })()"),
                           QStringLiteral("bench"), JSLogSeverity::error, 10s, [&](std::optional<QVariant> v) {
                               canvas = v;
                               waiter.finish();
                           });
    (void)waiter.wait(20s);

    QString frameDigest, viewDigest;
    if (digest) {
        std::optional<QVariant> frame;
        engine.evaluateAwaited(QStringLiteral(
                                   "(async () => {"
                                   "  const frames = [];"
                                   "  for (const node of document.querySelectorAll('[data-composition-id]')) {"
                                   "    const f = await window.__captureFrameBase64(node.getAttribute('data-composition-id'), true);"
                                   "    if (!f) return null;"
                                   "    frames.push(f.data);"
                                   "    if (frames.length === 1) frames.unshift(f.srcWidth, f.srcHeight);"
                                   "  }"
                                   "  return frames;"
                                   "})()"),
                               QStringLiteral("bench"), JSLogSeverity::error, 120s, [&](std::optional<QVariant> v) {
                                   frame = v;
                                   waiter.finish();
                               });
        (void)waiter.wait(180s);
        const QVariantList f = frame ? frame->toList() : QVariantList();
        if (f.size() >= 3) {
            QCryptographicHash hash(QCryptographicHash::Sha1);
            for (qsizetype i = 2; i < f.size(); ++i)
                hash.addData(QByteArray::fromBase64(f[i].toString().toLatin1()));
            frameDigest = QStringLiteral("%1x%2 %3").arg(f[0].toInt()).arg(f[1].toInt()).arg(QString::fromLatin1(hash.result().toHex()));
        }
        // The capture resized the canvas; the shown scene draws again on a later frame.
        engine.evaluateAwaited(QStringLiteral("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => "
                                              "requestAnimationFrame(r))))"),
                               QStringLiteral("bench"), JSLogSeverity::error, 10s, [&](std::optional<QVariant>) { waiter.finish(); });
        (void)waiter.wait(20s);
        const QImage shown = engine.webView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        viewDigest = QStringLiteral("%1x%2 %3")
                         .arg(shown.width())
                         .arg(shown.height())
                         .arg(QString::fromLatin1(
                             QCryptographicHash::hash(QByteArrayView(shown.constBits(), shown.sizeInBytes()), QCryptographicHash::Sha1)
                                 .toHex()));
    }

    // Each sample seeks into the middle of another scene and waits until the GL work of its
    // frame has finished.
    const QString script = QStringLiteral(
        "(async () => {"
        "  const gl = (id) => { const h = window.__plinkwaveScenes[id]; const b = h && h.renderer.backend;"
        "    return b && b.gl; };"
        "  const cold = [];"
        "  const presented = [];"
        "  const times = [];"
        "  for (let i = 0; i < %2 + %1; i += 1) {"
        "    const scene = i < %2 ? i : (i * 3 + 1) % %2;"
        "    const id = document.querySelectorAll('[data-composition-id]')[scene].getAttribute('data-composition-id');"
        "    const t0 = performance.now();"
        "    window.__seekProject(scene * 3 + 1.5);"
        "    const context = gl(id);"
        "    if (context) {"
        "      const previous = context.getParameter(context.READ_FRAMEBUFFER_BINDING);"
        "      context.bindFramebuffer(context.READ_FRAMEBUFFER, null);"
        "      context.readPixels(0, 0, 1, 1, context.RGBA, context.UNSIGNED_BYTE, new Uint8Array(4));"
        "      context.bindFramebuffer(context.READ_FRAMEBUFFER, previous);"
        "    }"
        "    (i < %2 ? cold : times).push(performance.now() - t0);"
        "    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
        "    if (i >= %2) presented.push(performance.now() - t0);"
        "  }"
        "  return [cold, times, presented];"
        "})()")
                               .arg(seeks)
                               .arg(sceneCount);
    std::optional<QVariant> answer;
    engine.evaluateAwaited(script, QStringLiteral("bench"), JSLogSeverity::error, 600s, [&](std::optional<QVariant> v) {
        answer = v;
        waiter.finish();
    });
    (void)waiter.wait(600s);
    if (!answer) {
        std::fprintf(stderr, "the seek loop failed\n");
        return 1;
    }
    const QVariantList parts = answer->toList();
    if (parts.size() != 3)
        return 1;
    QList<double> cold, times, presented;
    for (const QVariant &v : parts[2].toList())
        presented << v.toDouble();
    std::sort(presented.begin(), presented.end());
    for (const QVariant &v : parts[0].toList())
        cold << v.toDouble();
    for (const QVariant &v : parts[1].toList())
        times << v.toDouble();
    if (times.isEmpty() || cold.isEmpty())
        return 1;
    std::sort(cold.begin(), cold.end());
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;

    std::printf("page with %d scenes at %dx%d (%s), shown at %.3g\n", sceneCount, kWidth, kHeight,
                standInPath.isEmpty() ? "elements module" : "elements stand-in", viewScale);
    if (canvas && canvas->toList().size() == 3)
        std::printf("device pixel ratio %.4g, canvas %dx%d\n", canvas->toList()[0].toDouble(), canvas->toList()[1].toInt(),
                    canvas->toList()[2].toInt());
    if (warmUpMs >= 0)
        std::printf("warm-up page (before the load): %7.1f ms\n", warmUpMs);
    std::printf("time to ready:                 %8.1f ms\n", readyMs);
    if (loadTimes.size() > 1) {
        std::printf("time to ready, load by load:  ");
        for (const double ms : loadTimes)
            std::printf(" %.1f", ms);
        std::printf(" ms (the profile lines below are the last load's)\n");
    }
    std::printf("seek + one frame, median:      %8.1f ms (min %.1f, max %.1f, %lld seeks)\n", median, times.first(),
                times.last(), static_cast<long long>(times.size()));
    if (!presented.isEmpty())
        std::printf("... until the frame is shown:  %8.1f ms median (two animation frames)\n", presented[presented.size() / 2]);
    if (phases && phases->toList().size() == 11) {
        const QVariantList p = phases->toList();
        const auto ms = [&p](int i) { return p[i].toDouble(); };
        std::printf("where the time to ready went (ms from the load call):\n");
        std::printf("  page process up, navigation starts   %8.1f\n", ms(0) - double(loadCalledAt));
        const double base = ms(0) - double(loadCalledAt);
        const char *names[] = {"page file read", "document parsed", "first module fetch starts", "last module here",
                               "modules evaluated", "project ready (timelines)", "renderer ready",
                               "first stage built", "first stage drawn", "elements ready"};
        for (int i = 1; i < 11; ++i)
            if (ms(i) >= 0)
                std::printf("  %-36s %8.1f\n", names[i - 1], base + ms(i));
    }
    if (waits) {
        double total = 0;
        std::printf("WebGL calls that kept the page waiting until ready (page clock):\n");
        for (const QVariant &line : waits->toList()) {
            std::printf("  %s\n", qPrintable(line.toString()));
            total += line.toString().section(QLatin1String(" ms at "), 0, 0).section(QLatin1Char(' '), -1).toDouble();
        }
        std::printf("  waited in all: %.0f ms\n", total);
    }
    if (digest) {
        std::printf("processed captures of the scenes: %s\n", frameDigest.isEmpty() ? "none" : qPrintable(frameDigest));
        std::printf("the view as shown:               %s\n", qPrintable(viewDigest));
    }
    std::printf("first visit of each scene:     %8.1f ms median, %.1f ms max (shaders built)\n",
                cold[cold.size() / 2], cold.last());
    for (const QString &line : problems)
        std::printf("page: %s\n", qPrintable(line));
    return 0;
}
