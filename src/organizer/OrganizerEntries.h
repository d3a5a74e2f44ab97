#pragma once

#include "document/FavoriteItem.h"
#include "library/OrganizerItem.h"
#include "organizer/OrganizerServices.h"
#include "organizer/OrganizerHostState.h"
#include "organizer/OrganizerMenus.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

// The organizer's entries: a row for an asset, a row for a favourite, a tile for a video.
// Each shows what it is handed and what the controller and the favourites answer, and
// forwards clicks, drags and button presses; it keeps no project data. Answers that arrive
// after an entry went away, or once it shows another item, are dropped.
namespace kinora::organizer {

class OrganizerAddToProjectButton;
class OrganizerAudioPreviewButton;
class OrganizerFavoriteButton;
class OrganizerScrubHover;

// Runs a drag of `data` from `source` until it ends, then ends the slot's drag `nonce`, so
// that no later drop takes its payload.
void runOrganizerDrag(QWidget &source, OrganizerServices &env, std::unique_ptr<QMimeData> data, const QUuid &nonce);

// What rows and tiles share: click to select (anywhere in the entry), drag to carry the
// entry's payload, the selection background.
class OrganizerEntry : public QWidget
{
    Q_OBJECT
public:
    OrganizerEntry(OrganizerServices &environment, QWidget *parent = nullptr);

    bool isSelected() const;
    // What the entry's context menu lists now.
    virtual OrganizerMenuEntries menuEntries() = 0;

protected:
    virtual OrganizerSelection selectionValue() const = 0;
    virtual bool dragAllowed() const = 0;
    // Starts the payload in the slot; the data for the drag system.
    virtual std::unique_ptr<QMimeData> startDrag(QUuid &nonce) = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The selection background behind `rect`.
    void paintSelection(QPainter &painter, const QRectF &rect, double radius) const;

    OrganizerServices &m_env;

private:
    void runDrag();
    std::optional<QPoint> m_pressAt;
};

// An asset of the project as a row: thumbnail, title, facts, heart.
class OrganizerItemRow : public OrganizerEntry
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    OrganizerItemRow(const library::OrganizerItem &item, OrganizerServices &environment, QWidget *parent = nullptr);

    const library::OrganizerItem &item() const { return m_item; }
    // Shows another item (or the same one changed); a new file name starts over.
    void setItem(const library::OrganizerItem &item);
    // The title shown: the item's display title unless the list gives another (see
    // library::listedAssetTitles); setItem() goes back to the display title.
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    const std::optional<QImage> &thumbnail() const { return m_thumbnail; }
    const std::optional<QString> &contentHash() const { return m_contentHash; }
    bool isStarred() const;
    QString subtitle() const;
    OrganizerFavoriteButton *favoriteButton() const { return m_heart; }
    OrganizerAudioPreviewButton *previewButton() const { return m_preview; }
    OrganizerMenuEntries menuEntries() override;

    QSize sizeHint() const override { return {300, kHeight}; }

protected:
    OrganizerSelection selectionValue() const override;
    bool dragAllowed() const override;
    std::unique_ptr<QMimeData> startDrag(QUuid &nonce) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();
    void toggleFavorite();
    void refreshStar();

    library::OrganizerItem m_item;
    QString m_title;
    std::optional<QImage> m_thumbnail;
    std::optional<QString> m_contentHash;
    OrganizerFavoriteButton *m_heart = nullptr;
    OrganizerAudioPreviewButton *m_preview = nullptr;
};

// A favourite as a row: thumbnail, title, size and date, add button, heart.
class FavoriteItemRow : public OrganizerEntry
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    FavoriteItemRow(const FavoriteItem &item, bool inProject, OrganizerServices &environment,
                    QWidget *parent = nullptr);

    const FavoriteItem &item() const { return m_item; }
    void setItem(const FavoriteItem &item);
    // The host's word that the project holds this favourite's content; a change either way
    // forgets that this row added it.
    void setInProject(bool inProject);
    bool isAdded() const { return m_inProject || m_justAdded; }
    const std::optional<QImage> &thumbnail() const { return m_thumbnail; }
    QString subtitle() const;
    OrganizerFavoriteButton *favoriteButton() const { return m_heart; }
    OrganizerAddToProjectButton *addButton() const { return m_add; }
    OrganizerAudioPreviewButton *previewButton() const { return m_preview; }

    // The heart and "Remove from Favorites": asks first when the project lacks the content.
    void removeFromFavorites();
    // The add button: copies the favourite into the project.
    void addToProject();
    OrganizerMenuEntries menuEntries() override;

    QSize sizeHint() const override { return {300, kHeight}; }

signals:
    // An add from this row ended; `added` when the project now holds the favourite.
    void addFinished(bool added);

protected:
    OrganizerSelection selectionValue() const override;
    bool dragAllowed() const override;
    std::unique_ptr<QMimeData> startDrag(QUuid &nonce) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void load();

    FavoriteItem m_item;
    bool m_inProject = false;
    bool m_justAdded = false;
    std::optional<QImage> m_thumbnail;
    OrganizerFavoriteButton *m_heart = nullptr;
    OrganizerAddToProjectButton *m_add = nullptr;
    OrganizerAudioPreviewButton *m_preview = nullptr;
};

// A video (or any asset) as a grid tile: a 16:9 poster, the title with the in-project mark,
// the facts; the heart over the poster while hovered or starred.
class OrganizerMediaTile : public OrganizerEntry
{
    Q_OBJECT
public:
    OrganizerMediaTile(const library::OrganizerItem &item, OrganizerServices &environment, QWidget *parent = nullptr);

    // The tile's height at a width.
    static int heightForTileWidth(int width);

    const library::OrganizerItem &item() const { return m_item; }
    void setItem(const library::OrganizerItem &item);
    // As OrganizerItemRow's.
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    const std::optional<QImage> &poster() const { return m_poster; }
    const std::optional<QString> &contentHash() const { return m_contentHash; }
    bool isStarred() const;
    bool isInProject() const;
    QString subtitle() const;
    OrganizerFavoriteButton *favoriteButton() const { return m_heart; }
    // The poster's area in the tile.
    QRect posterRect() const;
    OrganizerScrubHover &scrub() const { return *m_scrub; }
    // What the poster shows: the frame under the pointer while scrubbing, else the poster.
    std::optional<QImage> shownImage() const;
    OrganizerMenuEntries menuEntries() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightForTileWidth(width); }

protected:
    OrganizerSelection selectionValue() const override;
    bool dragAllowed() const override { return true; }
    std::unique_ptr<QMimeData> startDrag(QUuid &nonce) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void load();
    void refreshHeart();

    library::OrganizerItem m_item;
    QString m_title;
    std::optional<QImage> m_poster;
    std::optional<QString> m_contentHash;
    bool m_hovering = false;
    OrganizerFavoriteButton *m_heart = nullptr;
    OrganizerScrubHover *m_scrub = nullptr;
};

} // namespace kinora::organizer
