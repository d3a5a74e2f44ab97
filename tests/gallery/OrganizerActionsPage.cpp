// The organizer's actions over a small project, and the catalogue's Music, Backgrounds and
// Scenes cards: a Videos card whose first tile is being scrubbed (its strip filled with painted frames, the pointer at 60 % of the poster), and,
// chosen with --select, one of the card's dialogs open: delete (of a picture two scenes
// use), rename, clean-up of three unused files.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerPanel.h"
#include "organizer/OrganizerScrubStrip.h"
#include "preview/PreviewEngine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHoverEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace kinora::gallery {
namespace {

// Frame i of a clip: a sweep of colour with a bar that moves right as the clip plays.
QImage organizerActionsFrame(int index)
{
    QImage image(400, 225, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 400, 225);
    gradient.setColorAt(0, QColor::fromHsv((200 + index * 9) % 360, 180, 230));
    gradient.setColorAt(1, QColor::fromHsv((260 + index * 9) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRectF(20 + index * 22, 90, 40, 45), QColor(255, 255, 255, 220));
    return image;
}

class OrganizerActionsFixture : public QObject
{
public:
    OrganizerActionsFixture()
    {
        document = ProjectDocument::createNew();
        controller = std::make_unique<ProjectController>(*document->project(), document.get(), quietPageServices());
        favorites = std::make_unique<FavoritesStore>(folder.filePath(QStringLiteral("Favorites")));
        const auto add = [this](const QString &filename, const QString &name, const QString &type, qint64 size) {
            ProjectDocument::AssetEntry entry;
            entry.filename = filename;
            entry.originalName = name;
            entry.mediaType = type;
            entry.addedAt = QDateTime::currentDateTime().addSecs(-5400);
            if (!document->setAsset(filename, AssetBytes(QByteArray(size, 'x'))) || !document->appendAssetEntry(entry))
                qFatal("organizer actions gallery: cannot store an asset");
        };
        add(QStringLiteral("B0.mov"), QStringLiteral("Signup flow.mov"), QStringLiteral("video/quicktime"), 2'400'000);
        add(QStringLiteral("B1.mov"), QStringLiteral("Settings tour.mov"), QStringLiteral("video/quicktime"), 1'200'000);
        add(QStringLiteral("B2.png"), QStringLiteral("Hero shot.png"), QStringLiteral("image/png"), 180'000);
        add(QStringLiteral("B3.png"), QStringLiteral("Old draft.png"), QStringLiteral("image/png"), 420'000);
        add(QStringLiteral("B4.mp3"), QStringLiteral("Take 3.mp3"), QStringLiteral("audio/mpeg"), 960'000);
        controller->organizerThumbCache().insert(QStringLiteral("B0.mov"), organizerActionsFrame(0));
        controller->organizerThumbCache().insert(QStringLiteral("B1.mov"), organizerActionsFrame(15));
        // The hero shot is the background of two scenes; the first clip plays in the first.
        Project &project = *document->project();
        project.addScene(QStringLiteral("Intro"), 3.0);
        project.addScene(QStringLiteral("Pricing"), 3.0);
        for (const ScenePtr &scene : project.scenes()) {
            SceneBackgroundImage background;
            background.src = library::assetUrl(QStringLiteral("B2.png"));
            scene->setBackgroundImage(background);
        }
        SceneElement clip;
        clip.id = QUuid::createUuid();
        clip.kind = SceneElement::Kind::media;
        clip.key = QStringLiteral("pw-media-signup");
        ScreenContent content;
        content.type = ScreenContent::Kind::video;
        content.src = library::assetUrl(QStringLiteral("B0.mov"));
        clip.content = content;
        project.scenes().first()->setElements({clip});
        // The newest clip's strip (the first tile), as a pass would have filled it.
        const std::shared_ptr<organizer::OrganizerScrubStrip> strip =
            strips.strip(*library::organizerItem(*document, QStringLiteral("B1.mov")), *controller);
        strip->cancelGeneration();
        for (int slot = 0; slot < organizer::kScrubSlots; ++slot)
            strip->storeFrame(slot, organizerActionsFrame(slot));
    }
    ~OrganizerActionsFixture() override { controller.reset(); }

    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<ProjectController> controller;
    std::unique_ptr<FavoritesStore> favorites;
    library::OrganizerDragSlot slot;
    organizer::ScrubStripCache strips;
};

} // namespace

QWidget *make_organizeractions_GalleryPage(const GalleryContext &context)
{
    auto *page = new QWidget;
    auto *fixture = new OrganizerActionsFixture;
    fixture->setParent(page);
    auto *row = new QHBoxLayout(page);
    if (context.selection == QLatin1String("docked")) {
        // The docked form over the same project, with a favourite from another project.
        FavoriteItem favorite;
        favorite.id = QUuid::createUuid();
        favorite.filename = favorite.id.toString(QUuid::WithoutBraces) + QStringLiteral(".png");
        favorite.originalName = QStringLiteral("Brand pattern.png");
        favorite.mediaType = QStringLiteral("image/png");
        favorite.contentHash = QStringLiteral("0123");
        favorite.byteCount = 52'000;
        favorite.addedAt = QDateTime::currentDateTime().addDays(-3);
        fixture->favorites->setItems({favorite});
        auto *panel = new organizer::OrganizerPanel(
            {*fixture->controller, *fixture->favorites, fixture->slot, QUuid::createUuid()});
        panel->setFixedSize(organizer::OrganizerPanel::kIdealWidth, 560);
        row->addWidget(gallerySection(QStringLiteral("Docked organizer panel"), panel), 0, Qt::AlignTop);
        row->addStretch(1);
        return page;
    }
    using library::OrganizerBucket;
    auto *frame = new QWidget;
    frame->setFixedSize(organizer::cardWidth(OrganizerBucket::videos) + 2 * organizer::FloatingOrganizerCard::kShadowMargin,
                        380);
    auto *card = new organizer::FloatingOrganizerCard(
        OrganizerBucket::videos, {*fixture->controller, *fixture->favorites, fixture->slot, QUuid::createUuid()}, frame);
    card->environment().scrubStrips = &fixture->strips;
    card->fitInto(frame->height());
    row->addWidget(gallerySection(QStringLiteral("Videos, first tile scrubbed at 60 %"), frame), 0, Qt::AlignTop);
    // The catalogue's buckets beside it; the first background applied to the selected scene
    // shows nothing here (the page answers nothing), the tiles are at full strength.
    for (OrganizerBucket bucket : {OrganizerBucket::music, OrganizerBucket::backgrounds, OrganizerBucket::scenes}) {
        auto *catalogFrame = new QWidget;
        catalogFrame->setFixedSize(organizer::cardWidth(bucket) + 2 * organizer::FloatingOrganizerCard::kShadowMargin,
                                   560);
        auto *catalogCard = new organizer::FloatingOrganizerCard(
            bucket, {*fixture->controller, *fixture->favorites, fixture->slot, QUuid::createUuid()}, catalogFrame);
        catalogCard->fitInto(catalogFrame->height());
        row->addWidget(gallerySection(organizer::bucketText(bucket), catalogFrame), 0, Qt::AlignTop);
    }
    row->addStretch(1);

    // Once shown: the pointer over the first poster, then the chosen dialog.
    const QString selection = context.selection;
    QTimer::singleShot(200, card, [card, selection, document = fixture->document.get()] {
        if (auto *tile = qobject_cast<organizer::OrganizerMediaTile *>(card->list()->widgetAt(0))) {
            const QRect poster = tile->posterRect();
            const QPointF at(poster.left() + 0.6 * poster.width(), poster.center().y());
            QHoverEvent move(QEvent::HoverMove, at, tile->mapToGlobal(at), at);
            QApplication::sendEvent(tile, &move);
        }
        organizer::OrganizerHostState &state = card->state();
        if (selection == QLatin1String("delete"))
            state.setPendingDelete(library::organizerItem(*document, QStringLiteral("B2.png")));
        else if (selection == QLatin1String("rename"))
            state.requestRename(*library::organizerItem(*document, QStringLiteral("B1.mov")));
        else if (selection == QLatin1String("cleanup"))
            state.setCleanupCandidates(library::unusedAssets(card->environment().controller));
    });
    return page;
}

} // namespace kinora::gallery
