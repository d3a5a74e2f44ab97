/*
 * Shows one organizer bucket as a card with a title, a list or an empty state, and an optional
 * bottom button, drawn over its own shadow. refresh() starts a hash scan of the project's files
 * and calls rebuildBody(), which translates the bucket into keys and callbacks for the lazy list.
 * setBucket() changes the texts and body at once while the width follows by animation. Changes of
 * width, content and available room all end in fitInto(), which derives the card's size from the
 * stored width and height limit. Audio previews are stopped before the bucket changes and when the
 * card hides or is destroyed.
 */
#include "organizer/FloatingOrganizerCard.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "library/AssetQueries.h"
#include "library/OrganizerPictures.h"
#include "organizer/OrganizerAudioPreview.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerCatalog.h"
#include "organizer/OrganizerDialogs.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "organizer/OrganizerTexts.h"
#include "platform/ui/Motion.h"
#include "platform/ui/Shadows.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kinora::organizer {

using library::OrganizerBucket;
using library::OrganizerItem;
using widgets::Hierarchy;

namespace {

constexpr double kWidthResponse = 0.2;
// Space above, text line and space below, 32 in all. The first two must match the rectangle that
// FavoriteSectionHeader paints into.
constexpr int kSectionHeaderHeight = 12 + 16 + 4;

// A favourites section's header: its symbol and title in the caption font.
class FavoriteSectionHeader : public QWidget
{
public:
    FavoriteSectionHeader(FavoriteSection section, QWidget *parent) : QWidget(parent), m_section(section) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so the header follows a changed palette.
        const QColor color = widgets::hierarchicalColor(palette(), Hierarchy::secondary);
        const QRectF line(16, 12, width() - 32, 16);
        // The symbol is a 10-pixel square centred on the text line: the line's middle is at 20, so
        // it spans 15 to 25.
        ui::paintSymbol(painter, QRectF(line.left(), line.center().y() - 5, 10, 10), favoriteSectionSymbol(m_section),
                        color);
        painter.setFont(widgets::captionFont(font(), QFont::DemiBold));
        painter.setPen(color);
        // The text starts 14 to the right: 10 for the symbol and a gap of 4.
        painter.drawText(line.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, favoriteSectionTitle(m_section));
    }

private:
    FavoriteSection m_section;
};

// Adds up to 26; the 8 and the 16 must match the text rectangle in CatalogCategoryHeader.
constexpr int kCatalogHeaderHeight = 8 + 16 + 2;

// A music category's title in the caption font.
class CatalogCategoryHeader : public QWidget
{
public:
    CatalogCategoryHeader(const QString &category, QWidget *parent) : QWidget(parent), m_category(category) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(widgets::captionFont(font(), QFont::DemiBold));
        painter.setPen(widgets::hierarchicalColor(palette(), Hierarchy::secondary));
        painter.drawText(QRectF(10, 8, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, m_category);
    }

private:
    QString m_category;
};

// The prefix keeps file keys apart from the section, favourite, sample, background, category and
// track keys built in rebuildBody().
QString entryKey(const OrganizerItem &item)
{
    return QStringLiteral("asset:") + item.filename;
}

} // namespace

FloatingOrganizerCard::FloatingOrganizerCard(OrganizerBucket bucket, Services services, QWidget *parent)
    : QWidget(parent), m_bucket(bucket), m_services(services)
{
    setObjectName(QStringLiteral("floatingOrganizerCard"));
    // The card is larger than its panel by the shadow margin on each side; without this attribute
    // that margin would be filled instead of letting the window show through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Bundles what tiles, rows and dialogs need. It has to exist before the dialogs below and
    // before any row is built, since both are handed a reference to it.
    m_env = std::make_unique<OrganizerServices>(OrganizerServices{
        services.controller, m_state, services.favorites, services.dragSlot, services.windowId, {}, {}, {}, services.chooseReplacementFile, nullptr});
    m_env->now = [] { return QDateTime::currentDateTime(); };
    m_scan = new ProjectHashScan(m_state, ProjectHashScan::controllerHasher(services.controller), this);
    m_dialogs = new OrganizerDialogs(*this, *m_env);

    // Holds all the controls. The card around it only paints the shadow and the panel's
    // background.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("organizerCardPanel"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    m_headerLayout = header;
    header->setContentsMargins(16, 14, 16, 2);
    m_title = new QLabel(m_panel);
    m_title->setFont(widgets::fontOfPixelSize(font(), 17, QFont::Bold));
    m_title->setAccessibleDescription(tr("Header"));
    header->addWidget(m_title);
    header->addStretch(1);
    m_more = new QToolButton(m_panel);
    m_more->setObjectName(QStringLiteral("organizerMoreActions"));
    m_more->setIcon(ui::symbolIcon(u"ellipsis.circle", widgets::hierarchicalColor(palette(), Hierarchy::secondary)));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button that has a menu.
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setAccessibleName(tr("More actions"));
    auto *menu = new QMenu(m_more);
    QAction *cleanUp = menu->addAction(tr("Clean Up Unused Files\u2026"), this, &FloatingOrganizerCard::chooseCleanUp);
    // The item follows the project each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this,
            [this, cleanUp] { cleanUp->setEnabled(!library::unusedAssets(m_services.controller).isEmpty()); });
    m_more->setMenu(menu);
    header->addWidget(m_more);
    m_close = new QToolButton(m_panel);
    m_close->setObjectName(QStringLiteral("organizerCloseCard"));
    m_close->setAutoRaise(true);
    // The 12px radius in the style below is half of this size, which makes the background a
    // circle.
    m_close->setFixedSize(24, 24);
    m_close->setIcon(ui::symbolIcon(u"xmark", widgets::hierarchicalColor(palette(), Hierarchy::secondary),
                                    ui::SymbolWeight::bold));
    m_close->setIconSize(QSize(11, 11));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: %1; }")
                               .arg(widgets::hierarchicalColor(palette(), Hierarchy::quaternary).name(QColor::HexArgb)));
    // Escape reaches the card through the window's key route, not a shortcut of its own.
    connect(m_close, &QToolButton::clicked, this, &FloatingOrganizerCard::closeRequested);
    header->addWidget(m_close);
    column->addLayout(header);

    m_subtitle = new QLabel(m_panel);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(widgets::captionFont(font()));
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    m_subtitle->setContentsMargins(16, 0, 16, 10);
    // Kept in a variable because the empty state's message uses the same palette.
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, widgets::hierarchicalColor(palette(), Hierarchy::secondary));
    m_subtitle->setPalette(subtitlePalette);
    m_subtitle->setForegroundRole(QPalette::WindowText);
    column->addWidget(m_subtitle);

    // Two pages, the list and the empty state; rebuildBody() chooses which one is current, and
    // fitInto() measures that one.
    m_body = new QStackedWidget(m_panel);
    m_list = new OrganizerLazyList(m_body);
    m_list->setObjectName(QStringLiteral("organizerList"));
    // Tiles take their height from the width the grid gives them: the card grows with them.
    connect(m_list, &OrganizerLazyList::contentHeightChanged, this, [this] { fitInto(m_availableHeight); });
    m_body->addWidget(m_list);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("organizerEmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 36, 24, 36);
    empty->setSpacing(6);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(widgets::fontOfPixelSize(font(), 13, QFont::DemiBold));
    m_emptyMessage = new QLabel(m_empty);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setFont(widgets::captionFont(font()));
    m_emptyMessage->setPalette(subtitlePalette);
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyMessage);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    auto *bar = new QHBoxLayout;
    m_barLayout = bar;
    bar->setContentsMargins(0, 4, 0, 6);
    m_bottom = new QPushButton(m_panel);
    m_bottom->setObjectName(QStringLiteral("organizerBottomButton"));
    // The bucket's button is looked up at the click, so this one connection stays right after
    // setBucket().
    connect(m_bottom, &QPushButton::clicked, this, [this] {
        const auto button = bucketBottomButton(m_bucket);
        if (!button)
            return;
        if (button->action == BottomAction::newScreenRecording)
            emit newScreenRecordingRequested();
        else
            emit importMediaRequested();
    });
    bar->addStretch(1);
    bar->addWidget(m_bottom);
    bar->addStretch(1);
    column->addLayout(bar);

    m_widthAnimation = new ui::SpringAnimation(ui::Spring{kWidthResponse, 1.0}, ui::MotionPreference::full, this);
    // The animated value is cut to whole pixels, and setPanelWidth() ignores a step that leaves
    // the width as it was.
    connect(m_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPanelWidth(value.toInt()); });

    // A controller may have no document, and then there is no change signal to follow.
    if (ProjectDocument *document = services.controller.document())
        connect(document, &ProjectDocument::changeCountChanged, this, &FloatingOrganizerCard::refresh);
    // Only asks for a repaint: the entries and their widgets stay as they are.
    connect(&services.controller.project(), &Project::scenesChanged, this, [this] { m_list->viewport()->update(); });
    // Other buckets can ignore the signal, because switching to the favourites rebuilds the body
    // from the store anyway.
    connect(&services.favorites, &FavoritesStore::itemsChanged, this, [this] {
        if (bucketBody(m_bucket) == BucketBody::favorites)
            rebuildBody();
    });
    // Updates the marks of existing rows in place instead of rebuilding the list. Rows made later
    // read the same state in their factory.
    connect(&m_state, &OrganizerHostState::projectHashesChanged, this, [this] {
        if (bucketBody(m_bucket) != BucketBody::favorites)
            return;
        for (int i = 0; i < m_list->entryCount(); ++i) {
            // The cast gives null for section headers, so they are passed over.
            if (auto *row = qobject_cast<FavoriteItemRow *>(m_list->widgetAt(i)))
                row->setInProject(m_state.projectHolds(row->item().contentHash));
        }
    });

    // Has to follow the building of all the controls, because it can reach fitInto(), which
    // measures the header, subtitle, bottom bar and both body pages.
    setPanelWidth(cardWidth(bucket));
    // Comes before refresh(), whose final sizing depends on the subtitle and bottom button set
    // here.
    showBucket();
    refresh();
}

FloatingOrganizerCard::~FloatingOrganizerCard()
{
    // The members are still alive in the destructor's body, so the preview object held by m_env
    // can be used.
    stopPreviews();
}

void FloatingOrganizerCard::stopPreviews()
{
    // No preview outlives the rows that started it.
    using library::OrganizerBucket;
    // Does nothing in other buckets. A preview player supplied through m_env takes precedence over
    // the shared one.
    if (m_bucket == OrganizerBucket::audio || m_bucket == OrganizerBucket::favorites || m_bucket == OrganizerBucket::music)
        (m_env->audioPreview ? *m_env->audioPreview : OrganizerAudioPreview::shared()).stopAll();
}

void FloatingOrganizerCard::hideEvent(QHideEvent *)
{
    // Hiding keeps the rows alive, so their sound has to be ended explicitly.
    stopPreviews();
}

void FloatingOrganizerCard::setBucket(OrganizerBucket bucket)
{
    // Choosing the current bucket again neither interrupts a running preview nor restarts the
    // animation.
    if (bucket == m_bucket)
        return;
    // Must run before m_bucket changes: stopPreviews() decides by the bucket being left.
    stopPreviews();
    m_bucket = bucket;
    m_widthAnimation->stop();
    // Starts from the width shown right now, so a switch in the middle of an animation continues
    // without a jump.
    m_widthAnimation->setStartValue(m_panelWidth);
    m_widthAnimation->setEndValue(cardWidth(bucket));
    m_widthAnimation->start();
    showBucket();
    // Rebuilds without a new hash scan, as a switch of bucket does not alter the project's files.
    rebuildBody();
}

void FloatingOrganizerCard::showBucket()
{
    m_title->setText(bucketText(m_bucket));
    m_subtitle->setText(bucketSubtitle(m_bucket));
    m_more->setVisible(bucketHasMoreActions(m_bucket));
    m_close->setAccessibleName(tr("Close %1").arg(bucketText(m_bucket)));
    const auto button = bucketBottomButton(m_bucket);
    // fitInto() tests this visibility to decide whether the bar counts towards the height.
    m_bottom->setVisible(button.has_value());
    // Without its button the bar takes no room at all.
    m_barLayout->setContentsMargins(0, button ? 4 : 0, 0, button ? 6 : 0);
    if (button) {
        m_bottom->setText(button->title);
        m_bottom->setIcon(ui::symbolIcon(button->symbol));
    }
}

// Scans the file names of all organizer items, not just those in the shown bucket, because
// favourites are checked against the whole project.
void FloatingOrganizerCard::refresh()
{
    const QList<OrganizerItem> items = library::organizerItems(m_services.controller);
    QStringList names;
    for (const OrganizerItem &item : items)
        names << item.filename;
    m_scan->scan(names);
    rebuildBody();
}

// Chooses shape, entries and callbacks by the kind of body, then passes them to the list in one
// place. An index given to a callback refers to the entry at the same position, so every branch
// must add entries in the order of the data its callbacks read. Where callbacks capture a list,
// they hold a copy, which stays valid after this method returns and matches the entries built with
// it.
void FloatingOrganizerCard::rebuildBody()
{
    const BucketBody body = bucketBody(m_bucket);
    OrganizerLazyList::Shape shape;
    QList<OrganizerLazyList::Entry> entries;
    OrganizerLazyList::HeightFor heightFor;
    OrganizerLazyList::Factory factory;
    OrganizerLazyList::Refresh refreshEntry;
    std::optional<EmptyState> empty;

    if (body == BucketBody::tileGrid || body == BucketBody::rowList) {
        const QList<OrganizerItem> items = bucketItems(library::organizerItems(m_services.controller), m_bucket);
        for (const OrganizerItem &item : items)
            entries.append({entryKey(item), body == BucketBody::rowList});
        // Only the project's buckets and the favourites can set an empty state; the other kinds
        // show the list page even without entries.
        if (items.isEmpty())
            empty = bucketEmptyState(m_bucket);
        // Looked up by filename, and computed over the whole list once rather than per tile or
        // row.
        const QHash<QString, QString> titles = library::listedAssetTitles(items);
        if (body == BucketBody::tileGrid) {
            shape = {2, 12, 8, QMargins(10, 2, 10, 10)};
            heightFor = [](int, int width) { return OrganizerMediaTile::heightForTileWidth(width); };
            factory = [this, items, titles](int index, QWidget *parent) -> QWidget * {
                auto *tile = new OrganizerMediaTile(items.at(index), *m_env, parent);
                tile->setTitle(titles.value(items.at(index).filename));
                return tile;
            };
            // Gives an existing tile its new item and title, so it need not be created again.
            refreshEntry = [items, titles](QWidget *widget, int index) {
                if (auto *tile = qobject_cast<OrganizerMediaTile *>(widget)) {
                    tile->setItem(items.at(index));
                    tile->setTitle(titles.value(items.at(index).filename));
                }
            };
        } else {
            shape = {1, 0, 0, QMargins(0, 4, 0, 10)};
            heightFor = [](int, int) { return OrganizerItemRow::kHeight; };
            factory = [this, items, titles](int index, QWidget *parent) -> QWidget * {
                auto *row = new OrganizerItemRow(items.at(index), *m_env, parent);
                row->setTitle(titles.value(items.at(index).filename));
                return row;
            };
            refreshEntry = [items, titles](QWidget *widget, int index) {
                if (auto *row = qobject_cast<OrganizerItemRow *>(widget)) {
                    row->setItem(items.at(index));
                    row->setTitle(titles.value(items.at(index).filename));
                }
            };
        }
    } else if (body == BucketBody::favorites) {
        const QList<FavoriteGroup> groups = favoriteGroups(m_services.favorites.items());
        struct Slot
        {
            std::optional<FavoriteSection> header;
            FavoriteItem item;
        };
        // Runs parallel to `entries`: each append below has its counterpart. Two groups with 2 and
        // 1 favourites give five slots, with headers at 0 and 3.
        QList<Slot> listed;
        for (const FavoriteGroup &group : groups) {
            listed.append({group.section, {}});
            entries.append({QStringLiteral("section:%1").arg(int(group.section)), true});
            for (const FavoriteItem &item : group.items) {
                listed.append({std::nullopt, item});
                // Keyed by the favourite's id, so two favourites of the same name stay distinct.
                entries.append({QStringLiteral("favorite:") + item.id.toString(QUuid::WithoutBraces), true});
            }
        }
        if (groups.isEmpty())
            empty = favoritesEmptyState();
        shape = {1, 0, 0, QMargins(0, 0, 0, 10)};
        heightFor = [listed](int index, int) {
            return listed.at(index).header ? kSectionHeaderHeight : FavoriteItemRow::kHeight;
        };
        factory = [this, listed](int index, QWidget *parent) -> QWidget * {
            const Slot &slot = listed.at(index);
            if (slot.header)
                return new FavoriteSectionHeader(*slot.header, parent);
            // Reads the hashes known at this moment; a later projectHashesChanged corrects the
            // mark.
            return new FavoriteItemRow(slot.item, m_state.projectHolds(slot.item.contentHash), *m_env, parent);
        };
        refreshEntry = [this, listed](QWidget *widget, int index) {
            // Headers fail the cast, so the blank item in a header's slot is not put into a row.
            if (auto *row = qobject_cast<FavoriteItemRow *>(widget)) {
                row->setItem(listed.at(index).item);
                row->setInProject(m_state.projectHolds(listed.at(index).item.contentHash));
            }
        };
    } else if (body == BucketBody::scenesGrid) {
        const QList<SceneSample> &samples = sceneSamples();
        for (const SceneSample &sample : samples)
            entries.append({QStringLiteral("sample:") + sample.name, false});
        shape = {2, 12, 14, QMargins(16, 0, 16, 14)};
        heightFor = [](int, int width) { return SceneSampleTile::heightForTileWidth(width); };
        // Captures nothing and asks sceneSamples() again, so its order must stay the one used for
        // the keys above. No refresh callback is set here, nor for backgrounds and music.
        factory = [](int index, QWidget *parent) -> QWidget * {
            return new SceneSampleTile(sceneSamples().at(index), parent);
        };
    } else if (body == BucketBody::backgroundsGrid) {
        const QList<MediaCatalog::Background> backgrounds = MediaCatalog::shared().backgrounds;
        for (const MediaCatalog::Background &background : backgrounds)
            entries.append({QStringLiteral("background:") + background.id, false});
        shape = {2, 10, 12, QMargins(16, 0, 16, 14)};
        heightFor = [](int, int width) { return CatalogBackgroundTile::heightForTileWidth(width); };
        factory = [this, backgrounds](int index, QWidget *parent) -> QWidget * {
            return new CatalogBackgroundTile(backgrounds.at(index), m_services.controller, parent);
        };
    } else if (body == BucketBody::musicList) {
        // By category, in the order each first occurs; tracks keep catalogue order.
        struct Slot
        {
            // The reverse of the favourites' slot: here a missing track marks the header.
            QString header;
            std::optional<MediaCatalog::Track> track;
        };
        QList<Slot> listed;
        for (const MediaCatalog::Group &group : MediaCatalog::groupedByCategory(MediaCatalog::shared().music)) {
            listed.append({group.category, std::nullopt});
            entries.append({QStringLiteral("category:") + group.category, true});
            for (const MediaCatalog::Track &track : group.tracks) {
                listed.append({{}, track});
                entries.append({QStringLiteral("track:") + track.id, true});
            }
        }
        shape = {1, 0, 2, QMargins(8, 0, 8, 10)};
        heightFor = [listed](int index, int) {
            return listed.at(index).track ? CatalogMusicRow::kHeight : kCatalogHeaderHeight;
        };
        factory = [this, listed](int index, QWidget *parent) -> QWidget * {
            const Slot &slot = listed.at(index);
            if (!slot.track)
                return new CatalogCategoryHeader(slot.header, parent);
            return new CatalogMusicRow(*slot.track, *m_env, parent);
        };
    }

    // Switching between two row buckets starts a fresh list: no row state carries over.
    if (property("organizerBody").toInt() != int(m_bucket) + 1) {
        m_list->setEntries({}, {}, {});
        setProperty("organizerBody", int(m_bucket) + 1);
    }
    m_list->setShape(shape);
    m_list->setEntries(entries, heightFor, factory, refreshEntry);
    if (empty) {
        const QColor tertiary = widgets::hierarchicalColor(palette(), Hierarchy::tertiary);
        // Rendered for the screen's pixel ratio: at 1.5 the symbol is 42 pixels.
        m_emptySymbol->setPixmap(QPixmap::fromImage(
            ui::symbolImage(empty->symbol, int(28 * devicePixelRatioF()), tertiary)));
        m_emptyTitle->setText(empty->title);
        m_emptyMessage->setText(empty->message);
        m_body->setCurrentWidget(m_empty);
    } else {
        m_body->setCurrentWidget(m_list);
    }
    // Comes after the page is chosen, since the height is taken from the current page.
    fitInto(m_availableHeight);
}

void FloatingOrganizerCard::chooseCleanUp()
{
    // The dialogs show the confirmation.
    m_state.setCleanupCandidates(library::unusedAssets(m_services.controller));
}

void FloatingOrganizerCard::setPanelWidth(int width)
{
    if (width == m_panelWidth)
        return;
    m_panelWidth = width;
    // Reuses the last height limit; the subtitle may wrap differently at the new width, so the
    // height is worked out again too.
    fitInto(m_availableHeight);
}

// Also called with the stored limit whenever width or content changes. A limit of 0 or less means
// none is applied.
void FloatingOrganizerCard::fitInto(int availableHeight)
{
    m_availableHeight = availableHeight;
    // The panel is as tall as its content, up to its maximum and what the window offers.
    const int chrome = m_headerLayout->sizeHint().height() + m_subtitle->heightForWidth(m_panelWidth)
        + (m_bottom->isVisibleTo(m_panel) ? m_barLayout->sizeHint().height() : 0);
    const int body = m_body->currentWidget() == m_empty ? m_empty->sizeHint().height() : m_list->contentHeight();
    // A nearly empty body still gets 40: with 90 of chrome and a list 10 tall, the panel asks for
    // 130.
    int height = std::min(kMaxPanelHeight, chrome + std::max(body, 40));
    if (availableHeight > 0)
        height = std::min(height, availableHeight - 2 * kShadowMargin);
    // The floor of 120 is applied last and wins over the window's limit: if only 100 is left for
    // the panel, it still gets 120.
    const QSize size(m_panelWidth + 2 * kShadowMargin, std::max(height, 120) + 2 * kShadowMargin);
    // Also ends the round trip in which a resize changes the list's width, the list reports a new
    // content height and this method is called again.
    if (size == this->size())
        return;
    resize(size);
    // Laid out now, not when the resize event comes: a hidden card gets it only when shown.
    m_panel->setGeometry(rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin));
    // Gives the list its new width immediately, so tile heights can be worked out from it.
    m_panel->layout()->activate();
}

void FloatingOrganizerCard::resizeEvent(QResizeEvent *)
{
    // Keeps the panel inset by the shadow margin when the card is resized by something other than
    // fitInto().
    m_panel->setGeometry(rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin));
}

void FloatingOrganizerCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = m_panel->geometry();
    // Painted first, so the panel's fill covers the part of the shadow beneath it. The alpha comes
    // to 45 of 255.
    ui::paintStretchedShadow(painter, panel,
                             ui::ShadowStyle{QColor(0, 0, 0, int(0.18 * 255)), 22, QPointF(0, 10), kCornerRadius});
    // Opaque: the card floats over the preview, whose moving picture showed through a panel
    // that was only nearly so.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
}

} // namespace kinora::organizer
