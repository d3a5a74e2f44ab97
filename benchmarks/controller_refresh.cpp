// Edits reaching the preview through the window's controller, at 1920x1080 on this machine's
// GL, for a project of 1 scene and one of 10 (or the counts given):
//   - structural: a scene is added as the window's command does it (the scene selected, the
//     playhead moved onto it, its undo step registered, the page rebuilt) until the screen shows
//     its background colour: five times as the rebuild does it (the live page changed in place),
//     once with the page loaded whole;
//   - narrow: one text element is restyled five times (a new background colour through the
//     controller's element mutation and the restyle task) until the screen shows the new colour.
// The controller carries the window's scene animation, so a rebuild re-applies the timelines as
// it does in the window. Times run from the edit to the first moment the pixel on screen (the
// X server's, where the window was put) has the new colour: read every few milliseconds, one
// pixel at a time, so the watching neither draws nor holds the GUI thread (a grab of the view
// redraws it whole and held the GUI thread for 0.2-0.5 s per look on a loaded machine). Each
// line carries the machine's load. Needs an X display and the web engine's flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_controller_refresh [scene counts...]
#include "BenchStats.h"
#include "EventWait.h"
#include "controller/ElementUndo.h"
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneUndo.h"
#include "editing/ElementAnimation.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The page is laid out at the output size and not scaled: the view shows it whole at 1:1.
constexpr QSize kView(kWidth, kHeight);

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// The colour the screen shows at `at` (view coordinates): one pixel read from the X server.
QColor onScreen(const QWidget &view, QPoint at)
{
    const QPoint global = view.mapToGlobal(at);
    QScreen *screen = view.screen() ? view.screen() : QGuiApplication::primaryScreen();
    const QImage pixel = screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return pixel.isNull() ? QColor() : QColor(pixel.pixel(0, 0));
}

// Watches the screen until the pixel at `at` (view coordinates) is near `colour`; the time in
// milliseconds since `clock` started, or -1 after `limit`.
double untilPixel(const QWidget &view, QPoint at, const QColor &colour, const QElapsedTimer &clock,
                  std::chrono::milliseconds limit)
{
    constexpr int lookEveryMs = 4;
    double shownMs = -1;
    bench::EventWait waiter;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (shownMs >= 0 || !near(onScreen(view, at), colour))
            return;
        shownMs = double(clock.nsecsElapsed()) / 1e6;
        waiter.finish();
    });
    look.start(lookEveryMs);
    const qint64 left = limit.count() - clock.elapsed();
    if (left > 0)
        waiter.wait(std::chrono::milliseconds(left));
    return shownMs;
}

SceneElement bannerText()
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = QStringLiteral("pw-text-BENCH001");
    text.name = QStringLiteral("Banner");
    text.text = QStringLiteral("Benchmark banner text");
    text.fontSize = 120;
    text.textMaxWidth = 1700;
    text.x = 960;
    text.y = 420;
    text.color = QStringLiteral("#FFFFFF");
    text.backgroundColor = QStringLiteral("#00C000");
    text.backgroundPadLeft = 60;
    text.backgroundPadRight = 60;
    text.backgroundPadY = 60;
    return text;
}

int run(int sceneCount)
{
    QTemporaryDir temp;
    Project project;
    project.setWidth(kWidth);
    project.setHeight(kHeight);
    for (int i = 0; i < sceneCount; ++i) {
        const ScenePtr scene = project.addScene(QStringLiteral("Scene %1").arg(i + 1), 3.0);
        scene->setBackgroundColor(QStringLiteral("#%1").arg(0x203040 + i * 0x080808, 6, 16, QLatin1Char('0')).toUpper());
    }
    const SceneElement banner = bannerText();
    project.scenes().first()->setElements({banner});
    UndoManager undo;
    ProjectController controller(project, nullptr);
    controller.setUndoManager(&undo);
    controller.engine().setPreviewTempBase(temp.path());
    controller.engine().setPrinter([](const QString &line) {
        if (qEnvironmentVariableIsSet("KINORA_BENCH_LINES"))
            std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    controller.previewSync().setPrinter([](const QString &line) { std::fprintf(stderr, "%s\n", qPrintable(line)); });
    editing::installSceneAnimation(controller);
    QWidget &view = *controller.engine().webView();
    view.resize(kView);
    view.show();

    // The first page; the banner shows once the elements module has built the first scene.
    const QPoint bannerPoint(kWidth / 2, 470);
    QElapsedTimer clock;
    clock.start();
    controller.previewSync().attachAssetProvider();
    const double firstMs = untilPixel(view, bannerPoint, QColor(0, 0xC0, 0), clock, 300s);
    std::printf("%2d scenes: first page until the banner shows   %8.0f ms  (load %.1f)\n", sceneCount, firstMs,
                bench::loadAverage());
    if (firstMs < 0)
        return 1;

    // Narrow: restyle the banner.
    for (const char *hex : {"#C000C0", "#0000C0", "#C00000", "#C0C000", "#00C0C0"}) {
        clock.restart();
        const auto changed = mutateElement(controller, banner.id, QStringLiteral("Change Background"), PreviewRefresh::none,
                                           [hex](SceneElement &e) { e.backgroundColor = QString::fromLatin1(hex); });
        controller.previewSync().restyle(changed->element, changed->scene);
        const double ms = untilPixel(view, bannerPoint, QColor(QString::fromLatin1(hex)), clock, 60s);
        std::printf("%2d scenes: restyle one text until new pixels   %8.1f ms  (load %.1f)\n", sceneCount, ms,
                    bench::loadAverage());
    }

    // Structural: add a scene and show it; five times as the rebuild does it (the page changed
    // in place), then once with the page loaded whole, side by side.
    int status = 0;
    const struct
    {
        const char *how;
        bool whole;
        const char *colour;
    } ways[] = {{"in place", false, "#E0E000"}, {"in place", false, "#E000E0"}, {"in place", false, "#E08000"},
                {"in place", false, "#8000E0"}, {"in place", false, "#00E080"}, {"loaded whole", true, "#00E0E0"}};
    for (const auto &way : ways) {
        clock.restart();
        if (way.whole)
            controller.engine().forgetLoadedPage();
        // As the window's command adds a scene, in a colour of this run's own.
        const ScenePtr added = project.addScene(QStringLiteral("Added"), 3.0);
        added->setBackgroundColor(QString::fromLatin1(way.colour));
        project.setSelectedSceneID(added->id());
        registerSceneInsertUndo(controller, added->id(), QStringLiteral("Add Scene"));
        seek(controller, project.sceneStart(added->id()).value_or(0) + 0.5 / std::max(project.fps(), 1));
        controller.previewSync().refresh(QList<ScenePtr>{added});
        // The rebuild runs on while the view is watched: new pixels count from the moment the
        // page shows them, whatever the rebuild still does after that (timelines, warm-up).
        double rebuildMs = -1;
        bench::EventWait rebuilt;
        const auto connection = QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished,
                                                 [&rebuildMs, &rebuilt, &clock] {
                                                     rebuildMs = double(clock.nsecsElapsed()) / 1e6;
                                                     rebuilt.finish();
                                                 });
        // When the page itself was done (changed in place, or loaded and ready).
        double pageMs = -1;
        const auto pageDone = QObject::connect(&controller.engine(), &preview::PreviewEngine::isLoadingChanged,
                                               [&pageMs, &clock](bool loading) {
                                                   if (!loading)
                                                       pageMs = double(clock.nsecsElapsed()) / 1e6;
                                               });
        const double shownMs = untilPixel(view, QPoint(4, 4), QColor(QString::fromLatin1(way.colour)), clock, 300s);
        const bool ended = rebuilt.wait(300s);
        QObject::disconnect(connection);
        QObject::disconnect(pageDone);
        std::printf("%2d scenes: add a scene (%-12s): page done              %8.0f ms\n", sceneCount, way.how, pageMs);
        std::printf("%2d scenes: add a scene (%-12s): until the screen shows it %6.0f ms  (load %.1f)\n", sceneCount, way.how,
                    shownMs, bench::loadAverage());
        std::printf("%2d scenes: add a scene (%-12s): rebuild finished       %8.0f ms%s\n", sceneCount, way.how, rebuildMs,
                    ended ? "" : " (timed out)");
        status |= shownMs < 0 ? 1 : 0;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::max(1, QByteArray(argv[i]).toInt());
    if (counts.isEmpty())
        counts = {1, 10};
    int status = 0;
    for (const int count : counts)
        status |= run(count);
    return status;
}
