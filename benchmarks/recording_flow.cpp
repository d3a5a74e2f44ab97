// A take of the whole 1920x1080 display through the recording flow, as the window drives it
// (toolbar, display picker, heads-up display, the take imported into the open project):
//   - pick to first frame: from the click on the picker's button until the first frame of
//     the take was captured;
//   - stop to imported: from the click on Stop until the project holds the media element
//     (the movie finished, its frames extracted, the asset stored);
//   - stop to built: until the page, loaded again with the element, reports its elements ready;
//   - stop to shown: until the preview's rebuild has ended (animations applied, the playhead's
//     scene warmed up), as bench_media_import counts it.
// A window of ours animates part of the screen meanwhile, so that the movie is not still.
// Needs an X display of 1920x1080 and the web engine's flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_recording_flow [seconds, default 10] [--shots DIR]
// --shots DIR saves the screen with the toolbar and display picker, with the area picker, and
// with the heads-up display, as PNGs in DIR.
#include "EventWait.h"
#include "capture/AreaSelector.h"
#include "capture/CaptureToolbar.h"
#include "capture/DisplayPicker.h"
#include "capture/ProjectTakeImport.h"
#include "capture/RecordingHud.h"
#include "capture/ScreenRecordingCoordinator.h"
#include "capture/WidgetCaptureDesk.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "editing/MediaPlacement.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <fstream>
#include <functional>

using namespace kinora;
using namespace kinora::capture;
using namespace std::chrono_literals;

namespace {

double ms(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// Bands and a block that move 60 times a second.
class Animation : public QWidget
{
public:
    Animation()
    {
        setWindowTitle(QStringLiteral("Animation"));
        setGeometry(1280, 100, 600, 700);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        m_timer.start(16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int band = 0; band < 12; ++band)
            p.fillRect(0, band * 60, width(), 60, QColor::fromHsv((band * 30 + m_frame * 3) % 360, 160, 220));
        p.fillRect((m_frame * 7) % width(), height() / 2 - 60, 120, 120, Qt::black);
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

// Runs the event loop until `done` holds, looking every 20 ms; false after `limit`.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    bench::EventWait wait;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done())
            wait.finish();
    });
    if (done())
        return true;
    look.start(20);
    return wait.wait(limit);
}

double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Empty caches: the take's frames must not be found from an earlier run.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", data.filePath(QStringLiteral("cache")).toLocal8Bit());
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    double seconds = 10;
    QString shots;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--shots") && i + 1 < args.size())
            shots = args.at(++i);
        else if (args.at(i).toDouble() > 0)
            seconds = args.at(i).toDouble();
    }
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    const auto shoot = [&shots](const char *name) {
        if (shots.isEmpty())
            return;
        QApplication::processEvents();
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QString path = QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        std::printf("%s %s\n", screen.save(path) ? "saved" : "could not save", qPrintable(path));
    };

    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    Project &project = *document->project();
    project.setWidth(1920);
    project.setHeight(1080);
    QTemporaryDir temp;
    UndoManager undo;
    ProjectController controller(project, document.get());
    controller.setUndoManager(&undo);
    editing::installMediaPlacement(controller);
    controller.engine().setPreviewTempBase(temp.path());
    controller.engine().webView()->setGeometry(40, 100, 1200, 675);
    controller.engine().webView()->show();

    bench::EventWait rebuilt;
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&rebuilt] { rebuilt.finish(); });
    controller.previewSync().attachAssetProvider();
    if (!rebuilt.wait(300s)) {
        std::printf("the first page did not load\n");
        return 1;
    }
    Animation animation;
    animation.show();

    auto ownDesk = std::make_unique<WidgetCaptureDesk>();
    WidgetCaptureDesk &desk = *ownDesk;
    ScreenRecordingCoordinator coordinator(std::move(ownDesk), std::make_unique<LiveCaptureBackend>());
    coordinator.setEventSink({});
    coordinator.setTakeImporter(importTakeIntoProject);

    coordinator.begin(controller);
    if (!waitUntil([&] { return desk.displayPicker() && !desk.displayPicker()->buttons().isEmpty() && desk.toolbar(); },
                   60s)) {
        std::printf("no display picker\n");
        return 1;
    }
    shoot("toolbar-display-picker");
    if (!shots.isEmpty()) {
        desk.toolbar()->modeButton(CaptureMode::area)->click();
        // Once the overlay is on screen and the display picker's panels are gone from it.
        const auto overlayShown = [&] {
            if (!desk.areaPicker() || desk.areaPicker()->panels().isEmpty())
                return false;
            const QWidget *overlay = desk.areaPicker()->panels().first();
            return overlay && overlay->windowHandle() && overlay->windowHandle()->isExposed()
                && CapturePanel::chromeWindowIds().size() == 1 + desk.areaPicker()->panels().size();
        };
        if (waitUntil(overlayShown, 60s))
            shoot("area-picker");
        desk.toolbar()->modeButton(CaptureMode::display)->click();
        if (!waitUntil([&] { return desk.displayPicker() && !desk.displayPicker()->buttons().isEmpty(); }, 60s)) {
            std::printf("no display picker after the area picker\n");
            return 1;
        }
    }

    QElapsedTimer clock;
    bench::EventWait started;
    QObject::connect(&coordinator, &ScreenRecordingCoordinator::takeStarted, [&started] { started.finish(); });
    const double loadAtPick = loadAverage();
    clock.start();
    DisplayPickController::recordButton(desk.displayPicker()->buttons().first())->click();
    if (!started.wait(60s)) {
        std::printf("the take did not start\n");
        return 1;
    }
    const double firstFrameMs = ms(clock);

    if (!waitUntil([&] { return coordinator.recordedSeconds() >= seconds / 2; }, 300s)) {
        std::printf("the take stalled at %.1f s\n", coordinator.recordedSeconds());
        return 1;
    }
    shoot("hud");
    if (!waitUntil([&] { return coordinator.recordedSeconds() >= seconds && desk.hud(); }, 300s)) {
        std::printf("the take stalled at %.1f s\n", coordinator.recordedSeconds());
        return 1;
    }

    const auto hasMedia = [&project] {
        const ScenePtr scene = project.selectedScene();
        if (!scene)
            return false;
        for (const SceneElement &element : scene->elements()) {
            if (element.kind == SceneElement::Kind::media)
                return true;
        }
        return false;
    };
    double importedMs = -1;
    double builtMs = -1;
    double shownMs = -1;
    controller.engine().setPrinter([&](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        if (builtMs < 0 && importedMs >= 0 && line.contains(QLatin1String("[Plinkwave Elements] ready")))
            builtMs = ms(clock);
    });
    bench::EventWait shown;
    QObject::connect(&coordinator, &ScreenRecordingCoordinator::takeImported, [&] { importedMs = ms(clock); });
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&] {
        if (shownMs < 0 && hasMedia()) {
            shownMs = ms(clock);
            shown.finish();
        }
    });
    const double loadAtStop = loadAverage();
    const double recorded = coordinator.recordedSeconds();
    clock.restart();
    desk.hud()->stopButton()->click();
    const bool ok = shown.wait(900s);
    if (importedMs < 0)
        waitUntil([&] { return importedMs >= 0; }, 60s);

    std::printf("load average at the pick %.1f, at the stop %.1f (%d cores)\n", loadAtPick, loadAtStop,
                QThread::idealThreadCount());
    std::printf("pick to first frame       %8.0f ms\n", firstFrameMs);
    std::printf("take recorded             %8.1f s\n", recorded);
    std::printf("stop to imported          %8.0f ms\n", importedMs);
    std::printf("stop to built             %8.0f ms\n", builtMs);
    std::printf("stop to shown             %8.0f ms%s\n", shownMs, ok ? "" : " (timed out)");
    return ok ? 0 : 1;
}
