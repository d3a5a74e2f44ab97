// The organizer's Images bucket over a project of 1,000 pictures: opening the card (built,
// laid out and painted once), scrolling it from top to bottom a row at a time (each step
// scrolled and painted), and the memory of the thumbnails the controller keeps once the
// pictures scrolled past have been decoded. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_organizer_images [pictures]
#include "BenchStats.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/OrganizerDrag.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerLazyList.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kinora;

namespace {

// Makes pictures that differ from one another, so no two entries share the same content in a usual
// run. The hue moves 37 degrees per index and wraps at 360 (index 10 gives 370, so 10), and the
// white box moves one pixel per index and wraps at 200. Both repeat together only after 1,800
// pictures.
QByteArray benchPicture(int index)
{
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    // The temporary painter ends with this statement, so the image is no longer being painted when
    // it is saved. The box reaches x = 439 at most, inside the 640 pixels.
    QPainter(&image).fillRect(QRect(40 + index % 200, 40, 200, 120), Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(10, atoi(argv[1])) : 1000;

    auto document = ProjectDocument::createNew();
    for (int i = 0; i < count; ++i) {
        ProjectDocument::AssetEntry entry;
        // Padded to four digits: index 7 gives P0007.png.
        entry.filename = QStringLiteral("P%1.png").arg(i, 4, 10, QLatin1Char('0'));
        entry.originalName = QStringLiteral("Screenshot %1.png").arg(i);
        entry.mediaType = QStringLiteral("image/png");
        // Each picture is a minute older than the one before, so no two share a time of adding.
        entry.addedAt = QDateTime::currentDateTime().addSecs(-i * 60);
        if (!document->setAsset(entry.filename, AssetBytes(benchPicture(i))) || !document->appendAssetEntry(entry))
            qFatal("cannot store a picture");
    }
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    ProjectController controller(*document->project(), document.get(), std::move(services));
    QTemporaryDir folder;
    FavoritesStore favorites(folder.filePath(QStringLiteral("Favorites")));
    library::OrganizerDragSlot slot;

    QWidget content;
    content.resize(1200, 800);
    content.show();

    QElapsedTimer timer;
    timer.start();
    // content owns the card as its parent, and the clock covers the card's construction as well as
    // its layout.
    auto *card = new organizer::FloatingOrganizerCard(library::OrganizerBucket::images,
                                                      {controller, favorites, slot, QUuid::createUuid()}, &content);
    card->fitInto(content.height());
    card->show();
    // repaint paints before it returns, where update would only queue the paint and leave it out
    // of the figure.
    card->repaint();
    const double open = double(timer.nsecsElapsed()) / 1e6;

    organizer::OrganizerLazyList &list = *card->list();
    QScrollBar *bar = list.verticalScrollBar();
    std::vector<double> frames;
    int mostWidgets = list.liveWidgetCount();
    // The maximum is read again at each step, so the loop follows a range that changes while
    // scrolling. The last step is the largest multiple of 48 within it: a maximum of 100 gives 0,
    // 48 and 96.
    for (int value = 0; value <= bar->maximum(); value += 48) {
        timer.restart();
        bar->setValue(value);
        card->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        mostWidgets = std::max(mostWidgets, list.liveWidgetCount());
        // Thumbnails decoded meanwhile arrive between frames, as they would.
        QCoreApplication::processEvents();
    }
    // Let the decoding still running end, then count what is kept.
    QThreadPool::globalInstance()->waitForDone();
    // The pool being idle does not mean its results have been handled on this thread, and handling
    // one event may post another, hence several passes.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    qint64 thumbBytes = 0;
    // as_const keeps the loop from detaching a shared container. The sum counts decoded pixels,
    // not file sizes: a 100 by 100 image at 4 bytes a pixel adds 40,000.
    for (const QImage &image : std::as_const(controller.organizerThumbCache()))
        thumbBytes += image.sizeInBytes();

    std::printf("pictures %d\n", count);
    std::printf("open (build, lay out, first paint): %.1f ms\n", open);
    std::printf("scroll frames %zu: median %.2f ms, 95th %.2f ms, worst %.2f ms\n", frames.size(),
                bench::percentile(frames, 0.5), bench::percentile(frames, 0.95), bench::percentile(frames, 1.0));
    std::printf("entry widgets at most %d of %d\n", mostWidgets, list.entryCount());
    std::printf("thumbnails kept %lld, %.1f MB\n", qlonglong(controller.organizerThumbCache().size()),
                double(thumbBytes) / 1e6);
    // Deleted while the controller, favorites and drag slot it was given still exist. Deleting a
    // child also takes it out of its parent, so content does not delete it again.
    delete card;
    return 0;
}
