// Edits reaching the preview through the window's controller, at 1920x1080 on this machine's
// GL, for a project of 1 scene and one of 10 (or the counts given):
//   - structural: a scene is added (its undo step registered, the page rebuilt, the playhead
//     moved onto it) until the view shows its background colour: five times as the rebuild
//     does it (the live page changed in place), once with the page loaded whole;
//   - narrow: one text element is restyled five times (a new background colour through the
//     controller's element mutation and the restyle task) until the view shows the new colour.
// Times run from the edit to the first snapshot of the view with the new pixels; snapshots
// are taken back to back, each after the view's next update. Needs an X display and the web
// engine's flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_controller_refresh [scene counts...]
#include "EventWait.h"
#include "controller/ElementUndo.h"
#include "controller/Playhead.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/SceneUndo.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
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

// Snapshots the view until the pixel at `at` (view coordinates) is near `colour`; the time
// in milliseconds since `clock` started, or -1 after `limit`.
double untilPixel(ProjectController &controller, QPoint at, const QColor &colour, const QElapsedTimer &clock,
                  std::chrono::milliseconds limit)
{
    bench::EventWait waiter;
    while (clock.elapsed() < limit.count()) {
        std::optional<QImage> shot;
        controller.previewCapture().takeSnapshot([&](std::optional<QImage> image) {
            shot = std::move(image);
            waiter.finish();
        });
        if (!waiter.wait(30s))
            return -1;
        if (shot && !shot->isNull() && near(shot->pixelColor(at), colour))
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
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
    controller.engine().webView()->resize(kView);
    controller.engine().webView()->show();

    // The first page; the banner shows once the elements module has built the first scene.
    const QPoint bannerPoint(kWidth / 2, 470);
    QElapsedTimer clock;
    clock.start();
    controller.previewSync().attachAssetProvider();
    const double firstMs = untilPixel(controller, bannerPoint, QColor(0, 0xC0, 0), clock, 300s);
    std::printf("%2d scenes: first page until the banner shows   %8.0f ms\n", sceneCount, firstMs);
    if (firstMs < 0)
        return 1;

    // Narrow: restyle the banner.
    for (const char *hex : {"#C000C0", "#0000C0", "#C00000", "#C0C000", "#00C0C0"}) {
        clock.restart();
        const auto changed = mutateElement(controller, banner.id, QStringLiteral("Change Background"), PreviewRefresh::none,
                                           [hex](SceneElement &e) { e.backgroundColor = QString::fromLatin1(hex); });
        controller.previewSync().restyle(changed->element, changed->scene);
        const double ms = untilPixel(controller, bannerPoint, QColor(QString::fromLatin1(hex)), clock, 60s);
        std::printf("%2d scenes: restyle one text until new pixels   %8.1f ms\n", sceneCount, ms);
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
        const int before = int(project.scenes().size());
        clock.restart();
        if (way.whole)
            controller.engine().forgetLoadedPage();
        const ScenePtr added = project.addScene(QStringLiteral("Added"), 3.0);
        added->setBackgroundColor(QString::fromLatin1(way.colour));
        registerSceneInsertUndo(controller, added->id(), QStringLiteral("Add Scene"));
        controller.previewSync().refresh(QList<ScenePtr>{added});
        const double at = 3.0 * before + 1.0;
        seek(controller, at);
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
        const double shownMs = untilPixel(controller, QPoint(4, 4), QColor(QString::fromLatin1(way.colour)), clock, 300s);
        const bool ended = rebuilt.wait(300s);
        QObject::disconnect(connection);
        QObject::disconnect(pageDone);
        std::printf("%2d scenes: add a scene (%-12s): page done              %8.0f ms\n", sceneCount, way.how, pageMs);
        std::printf("%2d scenes: add a scene (%-12s): until the page shows it %8.0f ms\n", sceneCount, way.how, shownMs);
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
