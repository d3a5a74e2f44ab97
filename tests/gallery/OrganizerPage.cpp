// The organizer over a fixture project: the bucket sidebar with Images chosen, and the
// floating card of each bucket that lists media (videos and recordings as tiles, images and
// audio as rows, the favourites by kind), with a selected entry, starred and in-project
// entries, and the empty state of a bucket without media.
#include "GalleryPages.h"
#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "document/ProjectDocument.h"
#include "library/AssetQueries.h"
#include "library/OrganizerDrag.h"
#include "model/Project.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/FloatingOrganizerSidebar.h"
#include "organizer/OrganizerBuckets.h"
#include "preview/PreviewEngine.h"
#include "support/TestFavorites.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace kinora::gallery {
namespace {

// Draws gradient pictures, stores them with filler bytes as project assets and favourites, and
// lays an organizer sidebar and five bucket cards over the result. The picture and PNG helpers
// feed the fixture's constructor, which fills the document first, then the scene that uses two
// assets, then the favourites, and last the controller's hash cache. The page builder hands the
// cards the same controller, favourites store and drag slot, so they present one shared state.
// Asset filenames come from a running index, and later steps refer to some of them literally, so
// the order of the asset table matters.
QImage organizerGalleryPicture(const QColor &from, const QColor &to, QSize size, int index)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    // Every third picture has transparent corners: the checkerboard shows through.
    painter.drawRoundedRect(QRectF(QPointF(), QSizeF(size)), index % 3 == 0 ? size.height() / 4.0 : 0,
                            index % 3 == 0 ? size.height() / 4.0 : 0);
    painter.setBrush(QColor(255, 255, 255, 190));
    painter.drawEllipse(QRectF(size.width() * 0.3, size.height() * 0.25, size.width() * 0.4, size.height() * 0.5));
    return image;
}

// Encodes into memory, so picture assets hold a real PNG that can be decoded again. PNG also keeps
// the alpha of the transparent corners.
QByteArray organizerGalleryPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A project with videos, a recording, pictures and sounds, a favourites folder of its own,
// and the window's controller on a page that answers nothing.
class OrganizerGalleryFixture : public QObject
{
public:
    // The document must exist before the controller, which is built on its project, and before
    // project() is called. The thumbnail cache belongs to the controller, so that in turn must
    // exist before the asset loop runs.
    OrganizerGalleryFixture()
    {
        document = ProjectDocument::createNew();
        ControllerServices services;
        services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
        controller = std::make_unique<ProjectController>(*document->project(), document.get(), std::move(services));
        favorites = std::make_unique<FavoritesStore>(folder.filePath(QStringLiteral("Favorites")));

        // One clock reading serves assets and favourites, so their ages relative to each other are
        // exactly those written below.
        const QDateTime now = QDateTime::currentDateTime();
        struct Asset
        {
            const char *name;
            const char *type;
            qint64 secondsAgo;
            QColor from, to;
            bool recording = false;
        };
        // A row's position becomes its filename: the third row is A2.mp4, the fifth A4.png, the
        // sixth A5.png. The scene, the logo favourite and the card selections use these names, so
        // put new rows at the end or update those uses.
        const Asset assets[] = {
            {"Onboarding walkthrough.mov", "video/quicktime", 3 * 86400, QColor(88, 86, 214), QColor(52, 199, 89)},
            {"Checkout flow take 2.mov", "video/quicktime", 7200, QColor(255, 149, 0), QColor(255, 45, 85), true},
            {"Product hero.mp4", "video/mp4", 600, QColor(0, 122, 255), QColor(90, 200, 250)},
            {"Team offsite b-roll.mp4", "video/mp4", 40, QColor(48, 176, 199), QColor(175, 82, 222)},
            {"Logo mark.png", "image/png", 86400 + 3600, QColor(255, 59, 48), QColor(255, 204, 0)},
            {"Dashboard screenshot.png", "image/png", 5400, QColor(52, 199, 89), QColor(0, 122, 255)},
            {"App icon.png", "image/png", 30, QColor(175, 82, 222), QColor(255, 45, 85)},
            {"Voiceover intro.m4a", "audio/mp4", 1800, {}, {}},
            {"Upbeat loop.mp3", "audio/mpeg", 20 * 86400, {}, {}},
        };
        int index = 0;
        QHash<QString, QByteArray> stored;
        for (const Asset &asset : assets) {
            ProjectDocument::AssetEntry entry;
            const QString name = QString::fromUtf8(asset.name);
            // Section -1 is the text after the last dot, so "Product hero.mp4" at index 2 is
            // stored as "A2.mp4".
            entry.filename = QStringLiteral("A%1.").arg(index) + name.section(QLatin1Char('.'), -1);
            entry.originalName = name;
            entry.mediaType = QString::fromLatin1(asset.type);
            entry.addedAt = now.addSecs(-asset.secondsAgo);
            if (asset.recording)
                entry.origin = QStringLiteral("record");
            // Filler that differs per asset in length and letter, so no two share a hash: index 0
            // has 4,000 bytes of 'a', index 8 has 991,656 of 'i'. Images replace it with their PNG
            // below.
            QByteArray bytes = QByteArray(4000 + index * 123'457, char('a' + index));
            const bool picture = entry.mediaType.startsWith(QLatin1String("image/"));
            // The sounds leave both colours default-constructed, hence invalid. They get no
            // thumbnail and keep their filler bytes.
            if (asset.from.isValid()) {
                const QImage image =
                    organizerGalleryPicture(asset.from, asset.to, picture ? QSize(160, 120) : QSize(480, 270), index);
                if (picture)
                    bytes = organizerGalleryPng(image);
                // Known thumbnails: the page is painted at once, before any could be decoded.
                controller->organizerThumbCache().insert(entry.filename, image);
            }
            stored.insert(entry.filename, bytes);
            // The entry is appended only once its bytes are stored, and a failure of either ends
            // the program rather than showing a page with gaps.
            if (!document->setAsset(entry.filename, AssetBytes(bytes)) || !document->appendAssetEntry(entry))
                qFatal("organizer gallery: cannot store an asset");
            // Hashed after the PNG has replaced the filler, so the hash matches the bytes actually
            // stored.
            hashes.insert(entry.filename, QString::fromLatin1(
                                              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
            ++index;
        }
        // The hero clip and the logo are shown in the project.
        project().addScene(QStringLiteral("Intro"), 3.0);
        SceneElement element;
        element.id = QUuid::createUuid();
        element.kind = SceneElement::Kind::media;
        element.key = QStringLiteral("pw-media-hero");
        ScreenContent content;
        content.type = ScreenContent::Kind::video;
        content.src = library::assetUrl(QStringLiteral("A2.mp4"));
        // 375 frames at 30 per second make 12.5 s of clip.
        content.frameCount = 375;
        content.extractFps = 30;
        element.content = content;
        project().scenes().first()->setElements({element});
        SceneBackgroundImage background;
        background.src = library::assetUrl(QStringLiteral("A4.png"));
        project().scenes().first()->setBackgroundImage(background);

        // Favourites: the logo (also in the project), a clip and a sound from other projects.
        QList<FavoriteItem> items;
        // Writes the favourite's file before collecting its item. The list reaches the store in
        // one call after the last favourite.
        const auto favorite = [&](const QString &name, const QString &type, const QByteArray &bytes, qint64 ago) {
            const FavoriteItem item = testing::testFavorite(name, type, bytes, now.addSecs(-ago));
            testing::writeTestFavoriteFile(*favorites, item, bytes);
            items.append(item);
        };
        // Takes the stored bytes of A4.png instead of painting a new picture, so this favourite
        // and the project's logo have identical content.
        favorite(QStringLiteral("Logo mark.png"), QStringLiteral("image/png"),
                 stored.value(QStringLiteral("A4.png")), 3600);
        favorite(QStringLiteral("Brand pattern.png"), QStringLiteral("image/png"),
                 organizerGalleryPng(organizerGalleryPicture(QColor(255, 204, 0), QColor(255, 59, 48), {160, 120}, 1)),
                 5 * 86400);
        favorite(QStringLiteral("Whoosh.wav"), QStringLiteral("audio/wav"), QByteArray(88'200, 'w'), 2 * 86400);
        favorites->setItems(items);
        // The project's hashes are known: the scan answers at once.
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            controller->organizerHashCache().insert(it.key(), it.value());
    }
    // The controller was given the document and its project by reference and pointer, so it goes
    // first, while all the other members are still alive.
    ~OrganizerGalleryFixture() override { controller.reset(); }

    Project &project() { return *document->project(); }

    // Declared first and so destroyed last: the directory is removed only after the favourites
    // store that lives inside it is gone.
    QTemporaryDir folder;
    std::unique_ptr<ProjectDocument> document;
    std::unique_ptr<ProjectController> controller;
    std::unique_ptr<FavoritesStore> favorites;
    library::OrganizerDragSlot slot;
    // Asset filename to the SHA-256 of its bytes in hex, gathered in the asset loop and copied to
    // the controller's cache at the end of the constructor.
    QHash<QString, QString> hashes;
};

} // namespace

// Parents the fixture to the page, because the cards go on using its controller and stores after
// this function has returned.
QWidget *make_organizer_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *fixture = new OrganizerGalleryFixture;
    fixture->setParent(page);
    auto *grid = new QGridLayout(page);
    grid->setSpacing(0);

    auto *sidebar = new organizer::FloatingOrganizerSidebar;
    sidebar->setPresentedBucket(library::OrganizerBucket::images);
    sidebar->setFixedHeight(560);
    grid->addWidget(gallerySection(QStringLiteral("Sidebar, Images chosen"), sidebar), 0, 0, 2, 1, Qt::AlignTop);

    using library::OrganizerBucket;
    const OrganizerBucket buckets[] = {OrganizerBucket::videos, OrganizerBucket::screenRecordings,
                                       OrganizerBucket::images, OrganizerBucket::audio, OrganizerBucket::favorites};
    int column = 1;
    for (OrganizerBucket bucket : buckets) {
        // The card sizes itself to its content, as over the window: it lies in a frame of its
        // own rather than in the page's layout.
        auto *frame = new QWidget;
        // The shadow margin is added on both the left and the right, so the frame leaves room for
        // the shadow around the card's own width.
        frame->setFixedSize(organizer::cardWidth(bucket) + 2 * organizer::FloatingOrganizerCard::kShadowMargin, 420);
        auto *card = new organizer::FloatingOrganizerCard(
            bucket, {*fixture->controller, *fixture->favorites, fixture->slot, QUuid::createUuid()}, frame);
        card->fitInto(frame->height());
        // The selected filenames must exist in the bucket shown: A5.png is the dashboard
        // screenshot, A2.mp4 the product hero.
        if (bucket == OrganizerBucket::images)
            card->state().setSelection(organizer::OrganizerSelection::asset(QStringLiteral("A5.png")));
        if (bucket == OrganizerBucket::videos)
            card->state().setSelection(organizer::OrganizerSelection::asset(QStringLiteral("A2.mp4")));
        // Columns 1 to 3 fill the first row, beside the sidebar that spans both rows. The fourth
        // card wraps to row 1, column 1 and the fifth to row 1, column 2.
        grid->addWidget(gallerySection(organizer::bucketText(bucket), frame), column > 3 ? 1 : 0,
                        column > 3 ? column - 3 : column, Qt::AlignTop);
        ++column;
    }
    return page;
}

} // namespace kinora::gallery
