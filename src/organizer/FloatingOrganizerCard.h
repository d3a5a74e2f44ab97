#pragma once

#include "library/OrganizerBucket.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLayout;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace kinora::organizer {

class OrganizerDialogs;
class OrganizerLazyList;

// The floating organizer card: one bucket's media as tiles or rows over the window's
// content, with its title, subtitle, "More actions", close button and bottom button. A child
// widget of the window (not a window of its own) whose panel and shadow it paints itself.
// It keeps the host state of its tiles and rows; closing it (the button) only asks the
// window, which owns the presented bucket.
class FloatingOrganizerCard : public QWidget
{
    Q_OBJECT
public:
    // Around the panel, inside the widget: room for its shadow.
    static constexpr int kShadowMargin = 24;
    static constexpr int kMaxPanelHeight = 580;
    static constexpr int kCornerRadius = 22;

    struct Services
    {
        ProjectController &controller;
        FavoritesStore &favorites;
        library::OrganizerDragSlot &dragSlot;
        QUuid windowId;
        // "Replace File…" of an image: the window's open panel.
        std::function<void(const library::OrganizerItem &item)> chooseReplacementFile = {};
    };

    FloatingOrganizerCard(library::OrganizerBucket bucket, Services services, QWidget *parent = nullptr);
    ~FloatingOrganizerCard() override;

    library::OrganizerBucket bucket() const { return m_bucket; }
    // Another bucket on the same card: the width follows with a spring, the state stays.
    void setBucket(library::OrganizerBucket bucket);

    OrganizerHostState &state() { return m_state; }
    OrganizerServices &environment() { return *m_env; }
    // The panel's width now (it animates towards the bucket's).
    int panelWidth() const { return m_panelWidth; }
    // The widget's size for a panel width and the height the window offers.
    void fitInto(int availableHeight);

    // For tests and the window: the parts.
    OrganizerLazyList *list() const { return m_list; }
    QWidget *emptyState() const { return m_empty; }
    QToolButton *moreButton() const { return m_more; }
    QToolButton *closeButton() const { return m_close; }
    QPushButton *bottomButton() const { return m_bottom; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    OrganizerDialogs *dialogs() const { return m_dialogs; }
    // Rebuilds the list from the project and the favourites now (also done on their changes).
    void refresh();

signals:
    void closeRequested();
    void newScreenRecordingRequested();
    void importMediaRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void stopPreviews();
    void showBucket();
    void rebuildBody();
    void chooseCleanUp();
    void setPanelWidth(int width);

    library::OrganizerBucket m_bucket;
    Services m_services;
    OrganizerHostState m_state;
    std::unique_ptr<OrganizerServices> m_env;
    ProjectHashScan *m_scan = nullptr;
    OrganizerDialogs *m_dialogs = nullptr;
    int m_panelWidth = 0;
    int m_availableHeight = 0;
    QVariantAnimation *m_widthAnimation = nullptr;
    QWidget *m_panel = nullptr;
    QLayout *m_headerLayout = nullptr;
    QLayout *m_barLayout = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_more = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_subtitle = nullptr;
    QStackedWidget *m_body = nullptr;
    OrganizerLazyList *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptySymbol = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyMessage = nullptr;
    QPushButton *m_bottom = nullptr;
};

} // namespace kinora::organizer
