/*
 * Shows the project's media and the favourites it lacks in a narrow docked column. The constructor
 * builds the fixed parts once, then connects three sources to refresh: changes of the document, of
 * the favourites and of the project's hashes. refresh asks for a hash scan, flattens sections and
 * rows into one list of slots, and hands that to the lazy list with callbacks that measure, create
 * and update widgets. The scan's result comes back through the host state and leads to another
 * refresh. That state also holds the selection, which a click on empty space or Escape clears.
 */
#include "organizer/OrganizerPanel.h"

#include "controller/ProjectController.h"
#include "document/FavoritesStore.h"
#include "library/AssetQueries.h"
#include "library/OrganizerPictures.h"
#include "organizer/OrganizerBuckets.h"
#include "organizer/OrganizerDialogs.h"
#include "organizer/OrganizerEntries.h"
#include "organizer/OrganizerLazyList.h"
#include "platform/ui/Symbols.h"
#include "widgets/palette/TextStyles.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kinora::organizer {

using library::OrganizerItem;
using widgets::Hierarchy;

namespace {

QString panelTr(const char *text)
{
    return QCoreApplication::translate("kinora::organizer::Panel", text);
}

// Space above, text and space below, 32 in all. PanelSectionHeader draws its text at y 12 with
// height 16, so these numbers change together.
constexpr int kPanelHeaderHeight = 12 + 16 + 4;

// A section's title in the caption font.
class PanelSectionHeader : public QWidget
{
public:
    PanelSectionHeader(const QString &title, const QString &help, QWidget *parent) : QWidget(parent), m_title(title)
    {
        setToolTip(help);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(widgets::captionFont(font(), QFont::DemiBold));
        painter.setPen(widgets::hierarchicalColor(palette(), Hierarchy::secondary));
        painter.drawText(QRectF(16, 12, width() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
};

} // namespace

QList<KindSection> kindSections(const QList<OrganizerItem> &items)
{
    QList<KindSection> sections;
    using Kind = OrganizerItem::Kind;
    // The order of this table is the order of the sections. An item whose kind is not listed here
    // would appear in none of them, so a new kind needs a row.
    const std::pair<Kind, QString> order[] = {{Kind::video, panelTr("Videos")},
                                              {Kind::image, panelTr("Images")},
                                              {Kind::audio, panelTr("Audio")},
                                              {Kind::other, panelTr("Other")}};
    // One pass over the items per kind keeps their order within a section: audio a, video b, audio
    // c gives Videos with b, then Audio with a and c.
    for (const auto &[kind, title] : order) {
        KindSection section{kind, title, {}};
        for (const OrganizerItem &item : items) {
            if (item.kind == kind)
                section.items << item;
        }
        if (!section.items.isEmpty())
            sections << section;
    }
    return sections;
}

QList<FavoriteItem> otherProjectFavorites(const QList<FavoriteItem> &favorites,
                                          const std::optional<QSet<QString>> &projectHashes)
{
    // No value means the hashes are not known yet. A set that is present but empty is a different
    // case and lists every favourite.
    if (!projectHashes)
        return {};
    QList<FavoriteItem> listed;
    for (const FavoriteItem &item : favorites) {
        if (!projectHashes->contains(item.contentHash))
            listed << item;
    }
    // The comparison is strict, as std::stable_sort requires: with >= two equal dates would each
    // come before the other.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const FavoriteItem &a, const FavoriteItem &b) { return a.addedAt > b.addedAt; });
    return listed;
}

OrganizerPanel::OrganizerPanel(FloatingOrganizerCard::Services services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("organizerPanel"));
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    // Lets a click give the panel the keyboard focus, so that Escape reaches keyPressEvent.
    setFocusPolicy(Qt::ClickFocus);
    // The dialogs and rows are handed *m_env, so it has to exist before the dialogs below and
    // before the first refresh, and keep its address.
    m_env = std::make_unique<OrganizerServices>(OrganizerServices{services.controller, m_state, services.favorites,
                                                                        services.dragSlot, services.windowId, {}, {}, {},
                                                                        services.chooseReplacementFile, nullptr, nullptr});
    m_env->now = [] { return QDateTime::currentDateTime(); };
    m_scan = new ProjectHashScan(m_state, ProjectHashScan::controllerHasher(services.controller), this);
    m_dialogs = new OrganizerDialogs(*this, *m_env);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 0, 10, 10);
    auto *title = new QLabel(panelTr("Project Media"), this);
    title->setFont(widgets::fontOfPixelSize(font(), 15, QFont::DemiBold));
    title->setAccessibleDescription(panelTr("Header"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("organizerMoreActions"));
    m_more->setIcon(ui::symbolIcon(u"ellipsis.circle", widgets::hierarchicalColor(palette(), Hierarchy::secondary)));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_more->setAccessibleName(panelTr("More actions"));
    auto *menu = new QMenu(m_more);
    // The unused files are looked up anew when the action is chosen, so the candidates are those
    // of that moment and not those found when the menu opened.
    QAction *cleanUp = menu->addAction(panelTr("Clean Up Unused Files\u2026"), this, [this] {
        m_state.setCleanupCandidates(library::unusedAssets(m_services.controller));
    });
    connect(menu, &QMenu::aboutToShow, this,
            [this, cleanUp] { cleanUp->setEnabled(!library::unusedAssets(m_services.controller).isEmpty()); });
    m_more->setMenu(menu);
    titleRow->addWidget(m_more);
    column->addLayout(titleRow);

    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 12);
    buttons->setSpacing(8);
    auto *record = new QPushButton(ui::symbolIcon(u"record.circle"), panelTr("New Screen Recording"), this);
    record->setMinimumHeight(32);
    connect(record, &QPushButton::clicked, this, &OrganizerPanel::newScreenRecordingRequested);
    auto *import = new QPushButton(ui::symbolIcon(u"square.and.arrow.down"), panelTr("Import Media\u2026"), this);
    import->setFlat(true);
    connect(import, &QPushButton::clicked, this, &OrganizerPanel::importMediaRequested);
    buttons->addWidget(record);
    buttons->addWidget(import, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_list = new OrganizerLazyList(m_body);
    m_list->setObjectName(QStringLiteral("organizerPanelList"));
    // Presses between or below the rows go to the list's viewport, not to this widget, so
    // eventFilter has to watch it there.
    m_list->viewport()->installEventFilter(this);
    m_body->addWidget(m_list);
    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("organizerPanelEmptyState"));
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(24, 24, 24, 24);
    empty->addStretch(1);
    auto *symbol = new QLabel(m_empty);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(QPixmap::fromImage(ui::symbolImage(
        u"photo.on.rectangle.angled", 28, widgets::hierarchicalColor(palette(), Hierarchy::tertiary))));
    auto *emptyTitle = new QLabel(panelTr("No Media Yet"), m_empty);
    emptyTitle->setObjectName(QStringLiteral("organizerPanelEmptyTitle"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setFont(widgets::fontOfPixelSize(font(), 13, QFont::DemiBold));
    auto *message = new QLabel(panelTr("Import images and videos, or record your screen. Everything you bring in "
                                       "lives here, ready to use in any scene."),
                               m_empty);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFont(widgets::captionFont(font()));
    empty->addWidget(symbol);
    empty->addWidget(emptyTitle);
    empty->addWidget(message);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    if (ProjectDocument *document = services.controller.document())
        connect(document, &ProjectDocument::changeCountChanged, this, &OrganizerPanel::refresh);
    connect(&services.favorites, &FavoritesStore::itemsChanged, this, &OrganizerPanel::refresh);
    connect(&m_state, &OrganizerHostState::projectHashesChanged, this, &OrganizerPanel::refresh);
    // Comes last: it uses the scan, the list and the stacked body, which all have to exist by now.
    refresh();
}

OrganizerPanel::~OrganizerPanel() = default;

void OrganizerPanel::refresh()
{
    const QList<OrganizerItem> items = library::organizerItems(m_services.controller);
    QStringList names;
    for (const OrganizerItem &item : items)
        names << item.filename;
    // A new result arrives through projectHashesChanged, which calls refresh again; until then the
    // favourites below are filtered with the hashes known so far.
    m_scan->scan(names);

    // One line of the list: a section header, an asset or a favourite. The callbacks below test
    // the asset first, then the favourite, and treat a slot with neither as a header, so at most
    // one of the two is set.
    struct Slot
    {
        QString header;
        QString help;
        std::optional<OrganizerItem> asset;
        std::optional<FavoriteItem> favorite;
    };
    QList<Slot> listed;
    for (const KindSection &section : kindSections(items)) {
        listed.append({section.title, {}, std::nullopt, std::nullopt});
        for (const OrganizerItem &item : section.items)
            listed.append({{}, {}, item, std::nullopt});
    }
    const QList<FavoriteItem> favorites = otherProjectFavorites(m_services.favorites.items(), m_state.projectHashes());
    if (!favorites.isEmpty()) {
        listed.append({panelTr("Favorites"),
                       panelTr("Favorited in other projects. Drag one in or right-click to use it here."), std::nullopt,
                       std::nullopt});
        for (const FavoriteItem &item : favorites)
            listed.append({{}, {}, std::nullopt, item});
    }
    const QHash<QString, QString> titles = library::listedAssetTitles(items);
    QList<OrganizerLazyList::Entry> entries;
    m_keys.clear();
    for (const Slot &slot : listed) {
        // The prefixes keep the kinds of key apart: a file named Images gets asset:Images and
        // cannot be taken for the section header, whose key is its title.
        const QString key = slot.asset      ? QStringLiteral("asset:") + slot.asset->filename
                            : slot.favorite ? QStringLiteral("favorite:") + slot.favorite->id.toString(QUuid::WithoutBraces)
                                            : slot.header;
        entries.append({key, true});
        m_keys << key;
    }
    m_list->setShape({1, 0, 0, QMargins(0, 0, 0, 10)});
    // The list keeps these functions and calls them again as entries scroll into view, after
    // refresh has returned. They therefore hold their own copies of `listed` and `titles`;
    // references to the locals would dangle.
    m_list->setEntries(
        entries,
        [listed](int index, int) {
            const Slot &slot = listed.at(index);
            return slot.asset ? OrganizerItemRow::kHeight : slot.favorite ? FavoriteItemRow::kHeight : kPanelHeaderHeight;
        },
        [this, listed, titles](int index, QWidget *parent) -> QWidget * {
            const Slot &slot = listed.at(index);
            if (slot.asset) {
                auto *row = new OrganizerItemRow(*slot.asset, *m_env, parent);
                row->setTitle(titles.value(slot.asset->filename));
                return row;
            }
            if (slot.favorite)
                return new FavoriteItemRow(*slot.favorite, false, *m_env, parent);
            return new PanelSectionHeader(slot.header, slot.help, parent);
        },
        [listed, titles](QWidget *widget, int index) {
            // Only widgets whose key is still listed get here, and the key's prefix ties an asset
            // row to an asset slot and a favourite row to a favourite slot, so the optionals
            // dereferenced below hold a value. Headers match neither cast and need no update, as
            // their key is their title.
            if (auto *row = qobject_cast<OrganizerItemRow *>(widget)) {
                row->setItem(*listed.at(index).asset);
                row->setTitle(titles.value(listed.at(index).asset->filename));
            } else if (auto *favorite = qobject_cast<FavoriteItemRow *>(widget))
                favorite->setItem(*listed.at(index).favorite);
        });
    // The choice depends on all slots, so a project without media still shows the list when there
    // are favourites to offer.
    m_body->setCurrentWidget(listed.isEmpty() ? m_empty : m_list);
}

bool OrganizerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the list's empty space (between or below the rows) clears the selection.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        m_state.setSelection(std::nullopt);
    // The press is only observed: the base class returns false, so the viewport still gets it.
    return QWidget::eventFilter(watched, event);
}

void OrganizerPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_state.setSelection(std::nullopt);
        // Accepting the event stops Escape from travelling on to the parent widgets.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kinora::organizer
