#pragma once

#include "strip/MusicHandles.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMimeData;
class QMenu;
class QVariantAnimation;

namespace kinora {

class FavoritesStore;
class ProjectController;

namespace library {
class OrganizerDragSlot;
}
namespace ui {
class HapticPerformer;
}

namespace strip {

class MusicNameField;

// The lane under the scene tiles that shows the project's music on the same time scale: the
// clip with its waveform, or, without music, a dashed lane whose click opens the organizer's
// music bucket. On the clip the user selects the music, renames it in place (double click or
// "Rename…"), removes it ("Delete"), trims its head and drags its tail with the two handles
// shown while it is hovered; either form takes audio dropped from the organizer. Every
// change goes to the controller's music edits, one undo step each; a handle drag previews
// through the controller's live adjustment and commits once, on release.
class MusicLaneView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double cornerRadius = 5;
    static constexpr double handleHitWidth = 12;
    static constexpr double handleBarWidth = 8;

    MusicLaneView(ProjectController &controller, std::function<void()> onOpenMusicBucket, QWidget *parent = nullptr);
    ~MusicLaneView() override;

    // Where organizer drags come from, the window's id for them, the favourites a dropped
    // favourite is read from and the haptics of snapping handles.
    void setDragServices(library::OrganizerDragSlot &slot, const QUuid &window, FavoritesStore &favorites,
                         ui::HapticPerformer &haptics);

    // ---- What it shows, for the window's tips and for tests
    // The clip in this widget's coordinates; empty without music.
    QRectF clipRect() const;
    // The handles' areas that take the pointer; empty while they are hidden.
    QRectF tailHandleRect() const;
    QRectF headHandleRect() const;
    bool isHovered() const { return m_hovered; }
    bool isRenaming() const { return m_renaming; }
    bool isDropTargeted() const { return m_dropTargeted; }
    const std::optional<MusicResizePreview> &resizePreview() const { return m_resizePreview; }
    QLineEdit *nameField() const;
    // The duration text and how visible it is now (it fades in with hover or selection).
    QString durationText() const;
    double durationOpacity() const;
    // How far the waveform has faded from its resting to its adjusting picture.
    double adjustingAmount() const { return m_adjusting; }

    // ---- What the user does
    // Double click: begins renaming unless a rename runs.
    void beginRename();
    // "Rename…": the same, but during a rename it only gives the field the focus back.
    void renameFromMenu();
    // Return or focus loss: saves the typed name while renaming. Escape: keeps the old name.
    void commitRename();
    void cancelRename();
    // "Delete": removes the music, one "Remove Music" step.
    void removeMusic();
    // The clip's context menu ("Rename…", "Delete").
    QMenu *contextMenu(QWidget *parent);

signals:
    // An organizer item dropped here became the music.
    void musicAddedByDrop();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    enum class Handle { head, tail };
    std::optional<Handle> handleUnder(QPointF point) const;
    bool handlesShown() const;
    MusicHandleContext handleContext() const;
    void startHandleDrag(Handle handle, QPointF at);
    void moveHandle(QPointF at);
    void endHandleDrag();
    void abandonHandleDrag();
    void setResizePreview(const std::optional<MusicResizePreview> &preview);
    void setHovered(bool hovered);
    void setDropTargeted(bool targeted);
    bool acceptsDrag(const QMimeData &data) const;
    void musicChanged();
    void loadPeaksFor(const std::optional<QString> &asset);
    void placeNameField();
    void fadeTo(QVariantAnimation *animation, double *value, double target, double seconds);
    QRectF labelRect() const;

    QPointer<ProjectController> m_controller;
    std::function<void()> m_onOpenMusicBucket;
    library::OrganizerDragSlot *m_slot = nullptr;
    QUuid m_window;
    FavoritesStore *m_favorites = nullptr;
    ui::HapticPerformer *m_haptics = nullptr;

    bool m_hovered = false;
    bool m_renaming = false;
    bool m_dropTargeted = false;
    std::optional<MusicResizePreview> m_resizePreview;
    MusicNameField *m_nameField = nullptr;

    // One handle drag from press to release.
    std::optional<MusicTailDrag> m_tailDrag;
    std::optional<MusicHeadDrag> m_headDrag;
    double m_pressX = 0;
    // A press on the clip or the empty lane, a click when released there.
    bool m_pressedClip = false;
    bool m_pressedEmpty = false;

    std::optional<std::optional<QString>> m_peaksAsset; // the asset the peaks were asked for
    double m_adjusting = 0;
    double m_durationShown = 0;
    double m_dropAmount = 0;
    double m_slide = 0;      // 1 just after a head trim's release, easing to 0
    QRectF m_slideFrom;      // where the clip stood at that release
    QVariantAnimation *m_adjustingFade = nullptr;
    QVariantAnimation *m_durationFade = nullptr;
    QVariantAnimation *m_dropFade = nullptr;
    QVariantAnimation *m_slideBack = nullptr;
};

} // namespace strip
} // namespace kinora
