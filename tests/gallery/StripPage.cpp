// The scene strip over a five-scene project with filmstrips, in set states: playing (the
// pause symbol, the playhead in the third scene), a tile hovered (its label), mid-scrub (the
// playhead under the pointer, the closed hand), a scene being resized (the previewed length
// in its label, its handle, the media-end line or "= media", the narrowed tiles), a tile
// dragged over another (the reorder marker) and an organizer picture over a tile and over
// the add-scene button (the drop badge, the accent border).
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "controller/ProjectController.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"
#include "strip/SceneDrops.h"
#include "strip/SceneStripView.h"
#include "strip/StripButtons.h"

#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace kinora::gallery {
namespace {

// The strip's project, and the drags its states show.
class StripGalleryFixture : public GalleryProjectFixture
{
public:
    library::OrganizerDragSlot slot; // this strip's own: drags shown here go nowhere else
    // The drop handlers are given this by reference, so it is kept with the fixture and outlives
    // the function that sets the state.
    std::unique_ptr<QMimeData> dragData;
};

// The first scene shows a video of 4.1 s: it snaps at 4.25 s.
void stripGalleryVideo(const ScenePtr &scene)
{
    SceneElement media;
    media.id = QUuid::createUuid();
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-gallery");
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://gallery.mov");
    // 123 frames at 30 per second are the 4.1 s.
    content.frameCount = 123;
    content.extractFps = 30;
    media.content = content;
    scene->setElements({media});
}

FilmstripImage stripGalleryThumbnail(const QColor &from, const QColor &to, int index)
{
    auto image = std::make_shared<QImage>(480, 270, QImage::Format_RGB32);
    QPainter painter(image.get());
    QLinearGradient gradient(0, 0, 480, 270);
    // A factor of 100 leaves the colour as it is; the last slot, index 5, gets 140, which is 1.4
    // times as bright.
    gradient.setColorAt(0, from.lighter(100 + index * 8));
    gradient.setColorAt(1, to);
    painter.fillRect(image->rect(), gradient);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 10));
    // Each slot moves the outline 6 px to the right; at index 5 it ends at x 390, still inside the
    // picture.
    painter.drawRoundedRect(QRectF(120, 60, 240, 150).translated(index * 6, 0), 18, 18);
    return image;
}

// Five scenes of 3, 2, 4, 1.5 and 3 s; the fourth has no thumbnails yet and the second one
// slot still empty.
std::unique_ptr<StripGalleryFixture> stripGalleryProject()
{
    auto fixture = std::make_unique<StripGalleryFixture>();
    // The scenes start at 0, 3, 5, 9 and 10.5 s and end at 13.5 s; the global times set in the
    // states below are chosen from these, so changing a length can move the playhead into another
    // scene.
    const QList<double> durations{3, 2, 4, 1.5, 3};
    // Read by the same index as `durations`, so the two lists must be equally long.
    const QStringList colours{"#F9D54B", "#2E6BE6", "#1F9D6B", "#E0533D", "#7A4FD6"};
    QList<ScenePtr> scenes;
    for (int i = 0; i < durations.size(); ++i) {
        ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene %1").arg(i + 1), durations.at(i));
        scene->setBackgroundColor(colours.at(i));
        QList<FilmstripImage> filmstrip;
        if (i != 3) {
            // The missing picture is added as a null image rather than left out, so the list still
            // has six entries and the later frames keep their slots.
            for (int k = 0; k < 6; ++k)
                filmstrip << (i == 1 && k == 3 ? FilmstripImage()
                                                : stripGalleryThumbnail(QColor(colours.at(i)), QColor(0x20, 0x20, 0x28), k));
        }
        scene->setFilmstrip(filmstrip);
        scenes << scene;
    }
    fixture->project->setScenes(scenes);
    // A starting point only; a state may select another scene.
    fixture->project->setSelectedSceneID(scenes.first()->id());
    return fixture;
}

// Builds a strip over a project of its own, then lets `state` change the project or the view.
// `state` runs last, when the view has its size and owns the fixture, and whatever it sets stays
// as it is for the picture.
strip::SceneStripView *stripGalleryStrip(const std::function<void(StripGalleryFixture &, strip::SceneStripView &)> &state)
{
    std::unique_ptr<StripGalleryFixture> fixture = stripGalleryProject();
    auto *view = new strip::SceneStripView(*fixture->controller, [] {});
    view->setMinimumWidth(900);
    // The view is not in a layout yet, so it gets its size by hand; the scrub state reads the
    // lane's width from it.
    view->resize(900, view->sizeHint().height());
    // Taken before release() empties the pointer; the view then keeps the project, the slot and
    // the drag data alive.
    StripGalleryFixture &held = *fixture;
    fixture.release()->setParent(view);
    state(held, *view);
    return view;
}

} // namespace

// Each section calls stripGalleryStrip anew, so no hover, preview or drag carries over from one
// strip to the next.
QWidget *make_strip_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);

    layout->addWidget(gallerySection(QStringLiteral("Playing, the third scene selected"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &) {
                                         f.project->setSelectedSceneID(f.project->scenes().at(2)->id());
                                         // The third scene runs from 5 to 9 s, so 6.4 s is 1.4 s
                                         // into it.
                                         f.project->setGlobalTime(6.4);
                                         f.project->setPlaybackState(Project::PlaybackState::playing);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The second tile hovered"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &view) {
                                         // Keeps the playhead in the first scene, away from the
                                         // hovered tile.
                                         f.project->setGlobalTime(1.0);
                                         view.setHoveredSceneID(f.project->scenes().at(1)->id());
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("Mid-scrub"),
                                     stripGalleryStrip([](StripGalleryFixture &, strip::SceneStripView &view) {
                                         // The position comes from the view's own lane layout, so
                                         // the pointer stays at 62% of the lane if the strip's
                                         // width changes. Nothing ends the scrub.
                                         view.scrub(view.laneLayout().width() * 0.62);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The first scene resized to 4.25 s, snapped to its 4.1 s video"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &view) {
                                         const ScenePtr first = f.project->scenes().first();
                                         stripGalleryVideo(first);
                                         // Only the preview is set; the scene itself keeps its 3
                                         // s. The last value marks the length as snapped to the
                                         // media's end.
                                         view.setResizePreview(strip::ResizePreview{first->id(), 4.25, true});
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The first scene resized to 6 s, past the end of its video"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &view) {
                                         const ScenePtr first = f.project->scenes().first();
                                         stripGalleryVideo(first);
                                         // 6 s is 1.9 s past the end of the 4.1 s video, so the
                                         // preview is marked as not snapped.
                                         view.setResizePreview(strip::ResizePreview{first->id(), 6, false});
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("The first tile dragged over the third: it will go after it"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &view) {
                                         // The drag's data must exist before the hover, which
                                         // reads it; no drop follows, so the scene order stays
                                         // unchanged.
                                         f.dragData = view.drops().beginTileDrag(f.project->scenes().first()->id());
                                         // Tiles count from zero: 2 is the third.
                                         view.drops().hoverTiles(2, *f.dragData);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("A picture from the organizer over the second tile and the add-scene button"),
                                     stripGalleryStrip([](StripGalleryFixture &f, strip::SceneStripView &view) {
                                         // Works on a copy and replaces only the slot, so the view
                                         // keeps its other services. This comes before the drag
                                         // starts, because the view has to look in the same slot
                                         // that start() is called on.
                                         strip::StripDragServices services = view.dragServices();
                                         services.slot = &f.slot;
                                         view.setDragServices(services);
                                         library::OrganizerItem picture;
                                         // Only the item's description is filled in; no picture
                                         // file is written.
                                         picture.filename = QStringLiteral("shot.png");
                                         picture.originalName = QStringLiteral("Shot.png");
                                         picture.mediaType = QStringLiteral("image/png");
                                         picture.kind = library::OrganizerItem::Kind::image;
                                         // Started with the window value from the view's own
                                         // services, so the drag and the strip name the same
                                         // window.
                                         f.dragData = f.slot.start(services.window, picture).data;
                                         // The same drag is put over the tile and then over the
                                         // button with no leave in between, to show both marks in
                                         // one picture.
                                         view.drops().hoverTiles(1, *f.dragData);
                                         view.drops().enterPlus(*f.dragData);
                                     })));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
