// The media element's inspector over a document holding a 4000 × 3000 PNG: the GUI thread's
// time to make and paint the section (the picture decodes elsewhere; its arrival is timed and
// repainted too), and the memory 50 cached thumbnails hold. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_media_inspector [runs]
#include "BenchStats.h"
#include "gallery/GalleryFixture.h"

#include "controller/ProjectController.h"
#include "document/ProjectDocument.h"
#include "inspector/AssetThumbnails.h"
#include "inspector/ContentSummaryRow.h"
#include "inspector/MediaInspectorSection.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

// A picture that does not compress away: noise over a gradient.
QByteArray benchPng(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255) / size.width(), (y * 255) / size.height(), int(random.bounded(256)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 90);
    return bytes;
}

// Runs events until `done` or 20 s.
template <typename Done>
bool benchWait(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 20;

    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    ProjectController controller(*document->project(), document.get(), gallery::quietPageServices());
    Project &project = controller.project();

    const QByteArray large = benchPng({4000, 3000}, 1);
    if (!document->setAsset(QStringLiteral("large.png"), large).ok()) {
        std::fprintf(stderr, "cannot store the picture\n");
        return 1;
    }
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("A"), 5);
    SceneElement media;
    media.id = QUuid::createUuid();
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-a");
    ScreenContent content;
    content.type = ScreenContent::Kind::image;
    content.src = QStringLiteral("plinkwave-asset://large.png");
    content.originalName = QStringLiteral("large.png");
    content.width = 4000;
    content.height = 3000;
    media.content = content;
    scene->setElements({media});
    project.setScenes({scene});
    project.setSelectedSceneID(scene->id());

    std::vector<double> made, shown, decoded, repainted;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto *section = new inspector::MediaInspectorSection(controller, media.id, {});
        made.push_back(clock.nsecsElapsed() / 1e6);
        section->resize(300, 900);
        section->show();
        section->repaint();
        shown.push_back(clock.nsecsElapsed() / 1e6);
        QElapsedTimer wait;
        wait.start();
        if (!benchWait([section] { return section->contentRow()->symbol().isEmpty(); })) {
            std::fprintf(stderr, "the picture never arrived\n");
            return 1;
        }
        decoded.push_back(wait.nsecsElapsed() / 1e6);
        QElapsedTimer paint;
        paint.start();
        section->repaint();
        repainted.push_back(paint.nsecsElapsed() / 1e6);
        delete section;
    }
    std::printf("picture: 4000x3000 PNG, %.1f MB\n", large.size() / 1e6);
    std::printf("show the section (GUI thread, made + painted): median %.2f ms (made %.2f ms), first %.2f ms\n",
                bench::median(shown), bench::median(made), shown.front());
    std::printf("picture decoded off the GUI thread after: median %.1f ms\n", bench::median(decoded));
    std::printf("repaint with the picture: median %.2f ms\n", bench::median(repainted));

    // 50 pictures in one cache, as a section would hold them.
    for (int i = 0; i < 50; ++i)
        document->setAsset(QStringLiteral("p%1.png").arg(i), benchPng({1200, 800}, quint32(100 + i)));
    inspector::AssetThumbnails cache(controller, 2.0);
    for (int i = 0; i < 50; ++i)
        cache.thumbnail(QStringLiteral("plinkwave-asset://p%1.png").arg(i));
    if (!benchWait([&cache] { return cache.count() == 50; })) {
        std::fprintf(stderr, "thumbnails did not arrive\n");
        return 1;
    }
    std::printf("50 cached thumbnails at device pixel ratio 2: %lld bytes (%.1f KB each)\n",
                static_cast<long long>(cache.bytes()), cache.bytes() / 50.0 / 1024);
    return 0;
}
