// One playback tick of the scene strip with 50 scenes of 10 filmstrip thumbnails each: the
// clock's step, the seek into a page that answers at once, and the strip's repaint. Two
// figures: the tick with the repaint of what it changed (the playhead, the readout, the
// tiles when the scene under the playhead changes), and the tick followed by a repaint of the
// whole strip (every tile and cell). Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_strip_tick [scenes] [ticks]
#include "BenchStats.h"
#include "preview/FakeEnginePorts.h"

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"
#include "strip/PlaybackClock.h"
#include "strip/SceneStripView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

FilmstripImage thumbnail(int scene, int index)
{
    auto image = std::make_shared<QImage>(320, 180, QImage::Format_RGB32);
    QPainter painter(image.get());
    QLinearGradient gradient(0, 0, 320, 180);
    gradient.setColorAt(0, QColor::fromHsv((scene * 37) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((scene * 37 + index * 9) % 360, 200, 90));
    painter.fillRect(image->rect(), gradient);
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int sceneCount = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int ticks = argc > 2 ? std::max(10, atoi(argv[2])) : 600;

    Project project;
    project.setFps(60);
    QList<ScenePtr> scenes;
    for (int i = 0; i < sceneCount; ++i) {
        ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene %1").arg(i + 1), 2.0);
        scene->setBackgroundColor(QStringLiteral("#F9D54B"));
        scenes << scene;
    }
    project.setScenes(scenes);
    project.setSelectedSceneID(scenes.first()->id());

    // A page that answers every call at once (awaited calls one event later, as the real one).
    QObject answers;
    FakeWebViewPort *port = nullptr;
    ControllerServices services;
    services.makeEngine = [&port, &answers] {
        auto fake = std::make_unique<FakeWebViewPort>();
        port = fake.get();
        fake->page = [&port, &answers](const QString &script) -> QVariant {
            static const QRegularExpression asyncId(QStringLiteral("var id=\"(call-\\d+)\""));
            if (const auto match = asyncId.match(script); match.hasMatch()) {
                const QString id = match.captured(1);
                QMetaObject::invokeMethod(
                    &answers,
                    [&port, id] {
                        if (port && port->listener)
                            port->listener->pageCallAnswered(id, QJsonObject{{"ok", true}, {"value", QJsonValue()}});
                    },
                    Qt::QueuedConnection);
                return true;
            }
            if (script.contains(QLatin1String("__projectReady")) || script.contains(QLatin1String("__pwElementsReady")))
                return FakeWebViewPort::envelope(true);
            return FakeWebViewPort::envelope(QVariant());
        };
        auto engine = std::make_unique<preview::PreviewEngine>(std::move(fake), std::make_unique<FakeClock>());
        engine->setPrinter([](const QString &) {});
        return engine;
    };
    ProjectController controller(project, nullptr, std::move(services));
    controller.previewSync().setPrinter([](const QString &) {});
    controller.previewSync().refresh();
    for (int i = 0; i < 200 && port->loads.empty(); ++i)
        QCoreApplication::processEvents();
    if (port->loads.empty()) {
        std::fprintf(stderr, "the page was never loaded\n");
        return 1;
    }
    port->listener->navigationFinished(port->loads.back().id);
    for (int i = 0; i < 2000 && (!controller.engine().isProjectLoaded() || controller.previewSync().isRebuilding()); ++i)
        QCoreApplication::processEvents();
    if (!controller.engine().isProjectLoaded()) {
        std::fprintf(stderr, "the page did not become ready\n");
        return 1;
    }

    // The page's load empties the filmstrips; the thumbnails come after it, as captures do.
    for (int i = 0; i < sceneCount; ++i) {
        QList<FilmstripImage> filmstrip;
        for (int k = 0; k < 10; ++k)
            filmstrip << thumbnail(i, k);
        scenes.at(i)->setFilmstrip(filmstrip);
    }

    strip::SceneStripView view(controller, [] {});
    view.resize(1600, view.sizeHint().height());
    view.show();
    QCoreApplication::processEvents();
    // The timer stays out of it: the benchmark fires the ticks.
    view.clock().setActive(false);
    project.setPlaybackState(Project::PlaybackState::playing);

    auto now = std::chrono::steady_clock::now();
    const auto tickOnce = [&] {
        now += std::chrono::microseconds(16667);
        view.clock().tick(now);
    };
    // Warm-up: fonts, the first paint of each tile.
    for (int i = 0; i < 60; ++i) {
        tickOnce();
        QCoreApplication::processEvents();
    }

    std::vector<double> changed;
    std::vector<double> whole;
    QElapsedTimer clock;
    for (int i = 0; i < ticks; ++i) {
        clock.start();
        tickOnce();
        QCoreApplication::processEvents(); // the seek's answer and the repaint of what changed
        changed.push_back(clock.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < ticks; ++i) {
        clock.start();
        tickOnce();
        view.repaint();
        QCoreApplication::processEvents();
        whole.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("scenes %d, ticks %d each, strip 1600 px\n", sceneCount, ticks);
    std::printf("tick + repaint of what changed: median %.3f ms, p95 %.3f ms, max %.3f ms\n", bench::median(changed),
                bench::percentile(changed, 0.95), bench::percentile(changed, 1.0));
    std::printf("tick + whole strip repainted:   median %.3f ms, p95 %.3f ms, max %.3f ms\n", bench::median(whole),
                bench::percentile(whole, 0.95), bench::percentile(whole, 1.0));
    return 0;
}
