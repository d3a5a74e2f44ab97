// The inspector's Background section. Three figures: the memory the catalogue tile cache holds
// for the shipped pictures (beside what whole decodes would hold), the redraw of the section with
// warm caches, and the main-thread time to show the picture rows of a 3840×2160 background (the
// decode itself runs in the background). Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_background_section [redraws]
#include "BenchStats.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "document/MediaCatalog.h"
#include "document/ProjectDocument.h"
#include "inspector/BackgroundSection.h"
#include "inspector/BackgroundThumbnails.h"
#include "platform/AppPaths.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

// Builds a project with one scene, shows the section for it and takes its figures in a fixed
// order: tiles first, then a large background picture, then repeated redraws. Work that finishes
// later is awaited by running the event loop in waitFor until a condition on the widgets holds.
// The order matters because the redraws count as warm only once the tiles and the thumbnail are in
// place.
void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // After 20 s the wait ends just as it does on success, and the caller goes on to print its
    // figures.
    while (!done() && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // At least one redraw, since the median and the maximum need a value.
    const int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    Project &project = *document->project();
    ProjectController controller(project, document.get(), std::move(services));
    const ScenePtr scene = project.addScene(QStringLiteral("Bench"), 4);
    project.setSelectedSceneID(scene->id());

    // Whole decodes of the catalogue pictures, for comparison.
    qint64 whole = 0;
    // Counts the decoded pixels, not the file size; a picture that cannot be read adds 0.
    for (const MediaCatalog::Background &entry : MediaCatalog::shared().backgrounds)
        whole += QImageReader(paths::resourcePath(entry.filename)).read().sizeInBytes();

    auto section = std::make_unique<inspector::BackgroundSection>(controller, scene, [] {});
    section->resize(300, 900);
    section->show();
    // The cache figures below are read only after this wait, when the tiles have their pictures.
    waitFor([&] {
        return std::all_of(section->catalogTiles().begin(), section->catalogTiles().end(),
                           [](const inspector::BackgroundTile *t) { return t->hasPicture(); });
    });
    std::printf("catalogue tile cache: %lld entries, %.1f KiB (whole decodes: %.1f MiB)\n",
                static_cast<long long>(inspector::BackgroundThumbnails::shared().count()),
                inspector::BackgroundThumbnails::shared().byteCount() / 1024.0, whole / 1048576.0);

    // A 3840×2160 picture as the scene's background.
    QImage big(3840, 2160, QImage::Format_RGB32);
    big.fill(QColor(40, 90, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    ProjectDocument::AssetEntry entry;
    // The same file name ends the picture's src below, which is how the scene refers to this
    // asset.
    entry.filename = QStringLiteral("Big.png");
    entry.originalName = entry.filename;
    entry.mediaType = QStringLiteral("image/png");
    (void)document->addAsset(entry, AssetBytes(bytes));
    SceneBackgroundImage picture;
    picture.src = QStringLiteral("plinkwave-asset://Big.png");
    picture.originalName = entry.filename;
    picture.width = 3840;
    picture.height = 2160;
    QElapsedTimer shown;
    // Covers only what setBackgroundImage does before it returns; no events are processed until
    // the wait below.
    shown.start();
    scene->setBackgroundImage(picture);
    const double showMs = shown.nsecsElapsed() / 1e6;
    // Must be read before events run again. A pixmap with other contents has another cache key, so
    // a changed key shows that the thumbnail has replaced this one.
    const qint64 placeholder = section->pictureThumbnail()->pixmap().cacheKey();
    QElapsedTimer decoded;
    // Starts after the call has returned, so the time printed for the thumbnail does not include
    // showMs.
    decoded.start();
    waitFor([&] { return section->pictureThumbnail()->pixmap().cacheKey() != placeholder; });
    std::printf("3840x2160 picture rows: main thread %.3f ms; thumbnail in place after %.1f ms\n", showMs,
                decoded.nsecsElapsed() / 1e6);

    std::vector<double> times;
    QPixmap target(section->size());
    for (int i = 0; i < redraws; ++i) {
        QElapsedTimer timer;
        timer.start();
        // render() paints into the pixmap before it returns, so the timer needs no event loop.
        section->render(&target);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("%d redraws with warm caches: median %.3f ms, max %.3f ms\n", redraws,
                bench::median(times), *std::max_element(times.begin(), times.end()));
    return 0;
}
