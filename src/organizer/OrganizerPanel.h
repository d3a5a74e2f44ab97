#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"
#include "organizer/FloatingOrganizerCard.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The organizer's docked form: one column listing the project's media by kind and, below it,
// the favourites the project does not hold yet, with the clean-up menu and the recording and
// import buttons above. It shares the host state, rows, menus and dialogs with the card.
namespace kinora::organizer {

class OrganizerDialogs;
class OrganizerLazyList;

struct KindSection
{
    library::OrganizerItem::Kind kind;
    QString title;
    QList<library::OrganizerItem> items;
};
// The items by kind: videos, images, audio, other; kinds without items are left out; items
// keep their order.
QList<KindSection> kindSections(const QList<library::OrganizerItem> &items);

// The favourites to list: none before the first project-hash scan finished; afterwards those
// whose content the project lacks, newest first (equal dates keep the store's order).
QList<FavoriteItem> otherProjectFavorites(const QList<FavoriteItem> &favorites,
                                          const std::optional<QSet<QString>> &projectHashes);

class OrganizerPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 260;
    static constexpr int kIdealWidth = 320;
    static constexpr int kMaximumWidth = 400;

    OrganizerPanel(FloatingOrganizerCard::Services services, QWidget *parent = nullptr);
    ~OrganizerPanel() override;

    OrganizerHostState &state() { return m_state; }
    OrganizerServices &environment() { return *m_env; }
    OrganizerLazyList *list() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    QToolButton *moreButton() const { return m_more; }
    OrganizerDialogs *dialogs() const { return m_dialogs; }
    // The section titles and entries now listed, top to bottom: "Videos", "asset:<file>",
    // "Favorites", "favorite:<id>".
    QStringList listedKeys() const { return m_keys; }
    void refresh();

    QSize sizeHint() const override { return {kIdealWidth, 600}; }

signals:
    void newScreenRecordingRequested();
    void importMediaRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    FloatingOrganizerCard::Services m_services;
    OrganizerHostState m_state;
    std::unique_ptr<OrganizerServices> m_env;
    ProjectHashScan *m_scan = nullptr;
    OrganizerDialogs *m_dialogs = nullptr;
    QToolButton *m_more = nullptr;
    QStackedWidget *m_body = nullptr;
    OrganizerLazyList *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QStringList m_keys;
};

} // namespace kinora::organizer
