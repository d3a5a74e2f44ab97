// The music lane under the scene tiles, in set states: empty, the music at rest with its
// waveform, selected, a tail drag held on the song's end ("= song", the adjusting waveform),
// a head trim dragged right, and an organizer song over the empty lane and over the music
// (the drop badges). Every state is reached by the events a user's pointer and drag send.
#include "GalleryFixture.h"
#include "GalleryPages.h"
#include "support/DragEvents.h"

#include "document/FavoritesStore.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "platform/ui/Haptics.h"
#include "strip/MusicLaneView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kinora::gallery {
namespace {

class MusicLaneGalleryFixture : public GalleryProjectFixture
{
public:
    library::OrganizerDragSlot slot; // this lane's own: drags shown here go nowhere else
    QUuid window = QUuid::createUuid();
    std::unique_ptr<QMimeData> dragData;
};

// A song-like envelope of 2,000 peaks: a swell with beats on it.
QList<float> musicLaneGalleryPeaks()
{
    QList<float> peaks;
    for (int i = 0; i < 2000; ++i) {
        const double t = i / 2000.0;
        const double swell = 0.35 + 0.45 * std::sin(M_PI * t);
        const double beat = (i % 25) < 4 ? 0.25 : 0.0;
        peaks << float(std::min(1.0, swell * (0.75 + 0.25 * std::sin(i * 0.9)) + beat));
    }
    return peaks;
}

// A 20 s project (scenes of 8 and 12 s); with `music`, 14 s of a 16 s song from its start.
strip::MusicLaneView *musicLaneGalleryLane(bool music,
                                           const std::function<void(MusicLaneGalleryFixture &, strip::MusicLaneView &)> &state)
{
    auto fixture = std::make_unique<MusicLaneGalleryFixture>();
    fixture->project->setScenes({VideoScene::create(QUuid::createUuid(), QStringLiteral("Intro"), 8),
                                 VideoScene::create(QUuid::createUuid(), QStringLiteral("Tour"), 12)});
    if (music) {
        MusicTrack track;
        track.assetFilename = QStringLiteral("gallery.m4a");
        track.originalName = QStringLiteral("Morning Light.m4a");
        track.sourceDuration = 16;
        track.duration = 14;
        track.fadeOut = 2;
        fixture->project->setMusicTrack(track);
    }
    ProjectController &controller = *fixture->controller;
    auto *lane = new strip::MusicLaneView(controller, [] {});
    lane->setFixedSize(820, 28);
    lane->setDragServices(fixture->slot, fixture->window, FavoritesStore::shared(), ui::systemHapticPerformer());
    // The fixture has no document to read peaks from: the loader's empty answer gives way to
    // the fixture's peaks.
    const QList<float> peaks = musicLaneGalleryPeaks();
    QObject::connect(&controller, &ProjectController::musicPeaksChanged, fixture.get(), [&controller, peaks, music] {
        if (music && (!controller.musicPeaks() || controller.musicPeaks()->isEmpty()))
            controller.setMusicPeaks(peaks);
    });
    if (music)
        controller.setMusicPeaks(peaks);
    MusicLaneGalleryFixture &held = *fixture;
    fixture.release()->setParent(lane);
    state(held, *lane);
    return lane;
}

void musicLaneGalleryDragOver(MusicLaneGalleryFixture &f, strip::MusicLaneView &lane)
{
    MediaCatalog::Track track;
    track.name = QStringLiteral("Dawn");
    track.filename = QStringLiteral("Dawn.mp3");
    f.dragData = f.slot.start(f.window, track).data;
    QDragEnterEvent enter(QPoint(200, 14), Qt::CopyAction, f.dragData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&lane, &enter);
}

} // namespace

QWidget *make_music_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);
    using Lane = strip::MusicLaneView;
    using Fixture = MusicLaneGalleryFixture;
    layout->addWidget(gallerySection(QStringLiteral("No music: the dashed lane opens the music bucket"),
                                     musicLaneGalleryLane(false, [](Fixture &, Lane &) {})));
    layout->addWidget(gallerySection(QStringLiteral("14 s of a 16 s song in a 20 s project, at rest"),
                                     musicLaneGalleryLane(true, [](Fixture &, Lane &) {})));
    layout->addWidget(gallerySection(QStringLiteral("Selected"),
                                     musicLaneGalleryLane(true, [](Fixture &f, Lane &) {
                                         f.controller->setSelection(SelectedItem::music());
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The tail dragged to the song's end (= song), the waveform adjusting"),
                                     musicLaneGalleryLane(true, [](Fixture &, Lane &lane) {
                                         testing::sendMouse(&lane, QEvent::MouseMove, lane.clipRect().center(), Qt::NoButton);
                                         const QPointF tail = lane.tailHandleRect().center();
                                         testing::sendMouse(&lane, QEvent::MouseButtonPress, tail, Qt::LeftButton);
                                         testing::sendMouse(&lane, QEvent::MouseMove, QPointF(lane.width() * 0.8, 14),
                                                               Qt::LeftButton);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The head trimmed 3 s into the song"),
                                     musicLaneGalleryLane(true, [](Fixture &, Lane &lane) {
                                         testing::sendMouse(&lane, QEvent::MouseMove, lane.clipRect().center(), Qt::NoButton);
                                         const QPointF head = lane.headHandleRect().center();
                                         testing::sendMouse(&lane, QEvent::MouseButtonPress, head, Qt::LeftButton);
                                         testing::sendMouse(&lane, QEvent::MouseMove,
                                                               head + QPointF(lane.width() * 3 / 20, 0), Qt::LeftButton);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("A catalogue song over the empty lane"),
                                     musicLaneGalleryLane(false, musicLaneGalleryDragOver)));
    layout->addWidget(gallerySection(QStringLiteral("A catalogue song over the music"),
                                     musicLaneGalleryLane(true, musicLaneGalleryDragOver)));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
