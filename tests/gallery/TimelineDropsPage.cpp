// The timeline's menus and organizer drops: a text clip's and a media piece's context menu, the
// "Media" row's popover, a PNG dragged over a scene with one media element (two bands, the logo
// band hot), a video over sliced media (the notice), and a picture over the empty panel (the
// zone). The drags are sent once the page is on screen, as the panels lay their lanes out then.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "document/FavoritesStore.h"
#include "editing/ElementClipboard.h"
#include "library/OrganizerDrag.h"
#include "timeline/panel/AddPopover.h"
#include "timeline/panel/ClipMenus.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kinora::gallery {
namespace {

using K = SceneElement::Kind;

// The page's own drag slot, and a favourites store in a folder of its own that no drop reads.
struct DropsGalleryServices : QObject
{
    library::OrganizerDragSlot slot;
    QUuid window = QUuid::createUuid();
    QTemporaryDir folder;
    std::unique_ptr<FavoritesStore> favorites;
};

// A 6 s scene with a title and `mediaPieces` media pieces (one cut when two).
std::unique_ptr<GalleryProjectFixture> dropsGalleryProject(int mediaPieces, bool withScene = true)
{
    auto fixture = std::make_unique<GalleryProjectFixture>();
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch"), 6);
    QList<SceneElement> elements{galleryElement(K::text, QStringLiteral("Headline"), 0.4, 3.6)};
    const QUuid group = QUuid::createUuid();
    for (int i = 0; i < mediaPieces; ++i) {
        SceneElement piece = galleryElement(K::media, QStringLiteral("Recording"), i * 3.0, i * 3.0 + 3.0);
        if (mediaPieces > 1)
            piece.sliceGroupID = group;
        ScreenContent video;
        video.type = ScreenContent::Kind::video;
        video.frameCount = 180;
        video.extractFps = 30;
        piece.content = video;
        elements << piece;
    }
    scene->setElements(elements);
    fixture->project->setScenes({scene});
    fixture->project->setSelectedSceneID(withScene ? std::optional(scene->id()) : std::nullopt);
    fixture->project->setGlobalTime(1.5);
    return fixture;
}

library::OrganizerItem dropsGalleryItem(const QString &mediaType)
{
    library::OrganizerItem item;
    item.filename = QStringLiteral("Shot.bin");
    item.originalName = QStringLiteral("Shot");
    item.mediaType = mediaType;
    item.kind = library::organizerKindForMediaType(mediaType);
    return item;
}

// A panel with an organizer drag of `mediaType` held over it at the height `y` gives.
QWidget *dropsGalleryPanel(std::unique_ptr<GalleryProjectFixture> fixture, const QString &mediaType,
                           const std::function<double(const timeline::TimelineView &)> &y)
{
    auto *view = new timeline::TimelineView(*fixture->controller, [] {});
    view->setFixedSize(900, 260);
    auto *services = new DropsGalleryServices;
    services->setParent(view);
    services->favorites = std::make_unique<FavoritesStore>(services->folder.path());
    view->setDropServices(services->slot, services->window, *services->favorites);
    fixture.release()->setParent(view);
    QTimer::singleShot(0, view, [view, services, mediaType, y] {
        auto started = services->slot.start(services->window, dropsGalleryItem(mediaType));
        auto *data = started.data.release();
        data->setParent(view);
        QDragEnterEvent event(QPoint(450, int(y(*view))), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    });
    return view;
}

// A menu shown in the page rather than as a popup.
QWidget *dropsGalleryMenu(const QList<timeline::MenuEntry> &entries)
{
    QMenu *menu = timeline::buildMenu(entries, nullptr);
    menu->setWindowFlags(Qt::Widget);
    menu->setFixedSize(menu->sizeHint());
    return menu;
}

} // namespace

QWidget *make_timelinedrops_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);

    // The menus are built over a fixture the page keeps.
    auto *menus = new QWidget;
    auto *row = new QHBoxLayout(menus);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    std::unique_ptr<GalleryProjectFixture> fixture = dropsGalleryProject(2);
    const timeline::ClipMenuContext context{*fixture->controller, editing::ElementClipboard::shared(), nullptr};
    const ScenePtr scene = fixture->project->selectedScene();
    row->addWidget(gallerySection(QStringLiteral("A text clip, the playhead inside it"),
                                  dropsGalleryMenu(timeline::clipMenu(context, scene->elements().at(0), scene))));
    row->addWidget(gallerySection(QStringLiteral("A piece of sliced media"),
                                  dropsGalleryMenu(timeline::clipMenu(context, scene->elements().at(1), scene))));
    auto *popover = new timeline::MediaAddPopover;
    popover->setWindowFlags(Qt::Widget);
    for (const timeline::PopoverOption &option : timeline::addMediaOptions(context, {}))
        popover->addOption(option.symbol, option.title, option.subtitle, {})->setEnabled(option.enabled);
    popover->adjustSize();
    popover->setFixedSize(popover->sizeHint());
    row->addWidget(gallerySection(QStringLiteral("The Media row's popover"), popover));
    row->addStretch(1);
    fixture.release()->setParent(menus);
    layout->addWidget(menus);

    layout->addWidget(gallerySection(
        QStringLiteral("A PNG over a scene with one media element: the logo band hot"),
        dropsGalleryPanel(dropsGalleryProject(1), QStringLiteral("image/png"),
                          [](const timeline::TimelineView &view) { return view.dropBandFrames().logo.value_or(QRectF()).center().y(); })));
    layout->addWidget(gallerySection(QStringLiteral("A video over sliced media: the notice"),
                                     dropsGalleryPanel(dropsGalleryProject(2), QStringLiteral("video/mp4"),
                                                       [](const timeline::TimelineView &) { return 120.0; })));
    layout->addWidget(gallerySection(QStringLiteral("A picture over the empty panel: the zone"),
                                     dropsGalleryPanel(dropsGalleryProject(0, false), QStringLiteral("image/png"),
                                                       [](const timeline::TimelineView &) { return 120.0; })));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
