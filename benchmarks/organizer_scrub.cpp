// The hover scrub strip of a 60-second 1080p video, read from its extracted frame set and from
// its bytes: the time from the first pointer move over the tile to the frame under the pointer
// (the 0.15 s hover delay included, and without it), the longest the main thread went without
// running its event loop during a pass, and the memory of 8 full strips. Offscreen:
//   QT_QPA_PLATFORM=offscreen build/bin/bench_organizer_scrub [seconds]
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "media/ScreenFrameExtractor.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerHostState.h"
#include "organizer/OrganizerScrubHover.h"
#include "organizer/OrganizerScrubStrip.h"
#include "platform/ClipMaker.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

using namespace kinora;

namespace {

// Paints frame `index` the same way each time, which lets the clip and the JPEG frame set below
// show the same pictures. The white bar moves one pixel per frame and wraps at width - 200: at
// 1920 wide, frame 1719 has it at the right edge and frame 1720 at x = 0 again. The width must be
// above 200, or the remainder has no valid divisor.
QImage benchScrubPicture(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor::fromHsv((index * 7) % 360, 160, 200));
    QPainter(&image).fillRect(QRect(index % (width - 200), height / 3, 200, height / 3), Qt::white);
    return image;
}

// The longest gap between two runs of a 1 ms timer while `done` is false.
double benchLongestStall(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    // The first gap is counted from here, so a stall before the timer's first tick shows up too.
    // On a free thread the gaps stay near the 1 ms interval.
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    // `done` runs on this thread between passes of the event loop, so it must be quick, or its own
    // time would count as a stall. There is no time limit: the loop ends only when it returns
    // true, and if it is true at once the result is 0.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(longest) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    // Test mode sends QStandardPaths to separate test folders, so it is switched on before the
    // code below asks for any path.
    QStandardPaths::setTestModeEnabled(true);
    // At least 3 seconds, which is 90 frames, so that the 16 slots have enough frames to spread
    // over.
    const int seconds = argc > 1 ? std::max(3, atoi(argv[1])) : 60;
    const int fps = 30;

    QElapsedTimer timer;
    timer.start();
    testing::ClipRecipe recipe;
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.frames = seconds * fps;
    // One tick of the time base lasts one frame at 30 fps.
    recipe.timeBase = {1, fps};
    recipe.frameRate = {fps, 1};
    recipe.encoderOptions = {{QStringLiteral("preset"), QStringLiteral("ultrafast")}};
    recipe.paint = benchScrubPicture;
    const QByteArray clip = testing::makeClip(recipe);
    std::printf("clip %d s 1920x1080 @ %d fps: %.1f MB, made in %.1f s\n", seconds, fps, clip.size() / 1e6,
                timer.elapsed() / 1000.0);

    auto document = ProjectDocument::createNew();
    // Stores the same clip under another name, as both the bytes and the entry describing them. A
    // failure aborts, since no later figure would mean anything.
    const auto addClip = [&](const QString &filename) {
        ProjectDocument::AssetEntry entry;
        entry.filename = filename;
        entry.originalName = filename;
        entry.mediaType = QStringLiteral("video/quicktime");
        if (!document->setAsset(filename, AssetBytes(clip)) || !document->appendAssetEntry(entry))
            qFatal("cannot store the clip");
    };
    addClip(QStringLiteral("framed.mov"));
    addClip(QStringLiteral("bytes.mov"));
    // The frame set of the first: the 16 frames a strip reads, as 1080p JPEGs.
    const QString key = QStringLiteral("benchscrub");
    const int frameCount = seconds * fps;
    QDir root(media::ScreenFrameExtractor::framesRootDirectory());
    root.mkpath(QStringLiteral("."));
    // Only the frames that scrubFrameIndex picks are written, not all 1,800 of a 60-second clip.
    // Using the strip's own index and file name functions keeps these files in step with what it
    // looks for.
    for (int slot = 0; slot < organizer::kScrubSlots; ++slot) {
        const qint64 index = organizer::scrubFrameIndex(slot, frameCount);
        QImage frame = benchScrubPicture(int(index), 1920, 1080).convertToFormat(QImage::Format_RGB32);
        frame.save(root.filePath(media::ScreenFrameExtractor::frameFileName(key, index)), "JPEG", 85);
    }
    Project &project = *document->project();
    SceneElement element;
    element.id = QUuid::createUuid();
    element.kind = SceneElement::Kind::media;
    element.key = QStringLiteral("pw-media-bench");
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = library::assetUrl(QStringLiteral("framed.mov"));
    // Key and count must be those the JPEGs were written with: the key is part of their names, and
    // the count decides which indexes are picked. Only framed.mov gets an element with a frame
    // set, and bytes.mov has none.
    content.framesKey = key;
    content.frameCount = frameCount;
    element.content = content;
    project.scenes().first()->setElements({element});

    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    ProjectController controller(project, document.get(), std::move(services));
    QTemporaryDir folder;
    FavoritesStore favorites(folder.filePath(QStringLiteral("Favorites")));
    library::OrganizerDragSlot slot;
    organizer::OrganizerHostState state;
    organizer::ScrubStripCache cache;
    // The members are filled by position, so the empty ones must stay for the cache to land in its
    // place.
    organizer::OrganizerServices env{controller, state, favorites, slot, QUuid::createUuid(), {}, {}, {}, {}, &cache};
    env.now = [] { return QDateTime::currentDateTime(); };

    for (const QString &name : {QStringLiteral("framed.mov"), QStringLiteral("bytes.mov")}) {
        organizer::OrganizerMediaTile tile(*library::organizerItem(*document, name), env);
        tile.resize(260, organizer::OrganizerMediaTile::heightForTileWidth(260));
        tile.show();
        // The pointer move below needs a window that is already shown.
        QTest::qWaitForWindowExposed(&tile);
        const QRect poster = tile.posterRect();
        // Restarted just before the move, so the times below include the hover delay.
        timer.restart();
        // The middle of the poster's width, matching the fraction 0.5 that underPointer asks for.
        QTest::mouseMove(&tile, QPoint(poster.left() + poster.width() / 2, poster.center().y()));
        // The slot under the pointer (8 of 16) filled.
        const auto underPointer = [&] {
            // There is no strip until the hover has asked for one, so that is tested before its
            // frame.
            return tile.scrub().strip() && tile.scrub().strip()->frame(organizer::scrubSlotForFraction(0.5));
        };
        double stripAt = 0;
        // The condition also notes when the strip first exists, with 0 meaning not yet. Taking
        // that from the time of the frame leaves out the hover delay: a strip at 160 ms and a
        // frame at 200 ms give 40 ms.
        const double stall = benchLongestStall([&] {
            if (!stripAt && tile.scrub().strip())
                stripAt = double(timer.nsecsElapsed()) / 1e6;
            return underPointer();
        });
        const double first = double(timer.nsecsElapsed()) / 1e6;
        // The first wait ended with a strip in place, so it can be used here without a test. The
        // timer is not restarted, so `whole` also counts from the pointer move.
        const double stallRest = benchLongestStall([&] { return !tile.scrub().strip()->isLoading(); });
        const double whole = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s: strip asked at %.0f ms; frame under the pointer at %.0f ms (%.0f ms after the ask); "
                    "16 slots at %.0f ms (%d filled); longest main-thread stall %.1f ms\n",
                    qPrintable(name), stripAt, first, first - stripAt, whole, tile.scrub().strip()->filledCount(),
                    std::max(stall, stallRest));
    }

    // Memory: 8 full strips of 1080p video, read from the frame set.
    qint64 bytes = 0;
    // Holding shared pointers keeps each strip's frames in memory until they are summed, whatever
    // the cache does with its own.
    std::vector<std::shared_ptr<organizer::OrganizerScrubStrip>> strips;
    for (int i = 0; i < organizer::kScrubStripCapacity; ++i) {
        const QString name = QStringLiteral("copy%1.mov").arg(i);
        addClip(name);
        SceneElement copy = element;
        copy.id = QUuid::createUuid();
        copy.content->src = library::assetUrl(name);
        // The asset and the element that points to it are both in the project before the strip is
        // asked for, so the item found for it can lead to the frame set. The copies keep the same
        // framesKey, so they read the same JPEGs, but each strip is asked for under its own asset
        // name.
        project.scenes().first()->updateElements([&](QList<SceneElement> &list) { list.append(copy); });
        strips.push_back(cache.strip(*library::organizerItem(*document, name), controller));
    }
    for (const auto &strip : strips) {
        // Waits by running events rather than sleeping, so results meant for this thread can
        // arrive.
        while (strip->isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        // A slot without a frame adds nothing.
        for (int s = 0; s < organizer::kScrubSlots; ++s)
            bytes += strip->frame(s) ? strip->frame(s)->sizeInBytes() : 0;
    }
    std::printf("8 full strips: %.1f MB of frames (%dx%d each)\n", double(bytes) / 1e6,
                strips.front()->frame(0)->width(), strips.front()->frame(0)->height());
    return 0;
}
