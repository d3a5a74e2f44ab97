#pragma once

#include "model/Project.h"
#include "timeline/panel/AddPopover.h"
#include "timeline/panel/ClipMenus.h"
#include "timeline/panel/TimelineDrops.h"
#include "timeline/rules/LaneStack.h"

#include <QAbstractButton>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;

namespace kinora {
class ProjectController;
}
namespace kinora::ui {
class HapticPerformer;
}

namespace kinora::timeline {

class TimelineDropOverlay;
class TimelineLanes;
class SegmentLaneRow;
class TimelinePlayheadMarker;
class TimelineRuler;

// The prominent "Add a scene" capsule of the empty panel. Under the pointer it brightens, lifts
// its shadow and grows by 2 % (not with reduced motion), easing over 0.14 s.
class AddSceneButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AddSceneButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // 0 at rest, 1 under the pointer, in between while it eases.
    double hoverAmount() const { return m_hoverAmount; }
    double scale() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void fadeHover(double target);

    double m_hoverAmount = 0;
    bool m_grows = true; // taken from the motion preference when the pointer arrives
    QVariantAnimation *m_hoverAnimation;
};

// The window's timeline panel for the selected scene: the ruler, the painted lanes in a
// scroll area without scroll bars, and the playhead over both. Without a selected scene it
// shows the ruler's 3 s scale and the add-a-scene button. Every gesture ends in one controller
// operation; the panel redraws from the model whenever what it shows changes.
class TimelineView : public QWidget
{
    Q_OBJECT
public:
    TimelineView(ProjectController &controller, std::function<void()> openImagesBucket, QWidget *parent = nullptr);

    TimelineRuler *ruler() const { return m_ruler; }
    TimelineLanes *lanes() const { return m_lanes; }
    TimelinePlayheadMarker *playheadMarker() const { return m_marker; }
    AddSceneButton *addSceneButton() const { return m_addScene; }
    // The open media popover; null while closed.
    MediaAddPopover *mediaPopover() const { return m_mediaPopover.data(); }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The zoom or callout lane.
    SegmentLaneRow *segmentLane(LaneKind kind) const;
    void setHapticPerformer(ui::HapticPerformer &performer);

    // ---- Menus and organizer drops
    // What the popover's "New Screen Recording…" and "Choose File…" do in the window.
    void setAddMediaServices(AddMediaServices actions) { m_addMediaServices = std::move(actions); }
    // Takes organizer drags from `slot` (this window: `window`); until then the panel takes none.
    void setDropServices(library::OrganizerDragSlot &slot, const QUuid &window, const FavoritesStore &favorites);
    TimelineAssetDrops *assetDrops() const { return m_assetDrops; }
    TimelineDropOverlay *dropOverlay() const { return m_dropOverlay; }
    // The Logo and Media groups of lanes in the panel's coordinates.
    DropBandFrames dropBandFrames() const;
    // The clip or add-row menu open now; null otherwise.
    QMenu *openMenu() const { return m_openMenu.data(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh();
    void placePlayhead();
    void layoutParts();
    void add(LaneKind kind, const QRect &globalRow);
    void attachSegmentLanes();
    void openContextMenu(const std::optional<SceneElement> &element, LaneKind kind, const QPoint &global);
    ClipMenuContext menuContext() const;
    void showDropTargeting();

    ProjectController &m_controller;
    std::function<void()> m_openImagesBucket;
    TimelineRuler *m_ruler;
    QScrollArea *m_scroll;
    TimelineLanes *m_lanes;
    TimelinePlayheadMarker *m_marker;
    AddSceneButton *m_addScene;
    QPointer<MediaAddPopover> m_mediaPopover;
    QList<SegmentLaneRow *> m_segmentLanes;
    AddMediaServices m_addMediaServices;
    QPointer<QMenu> m_openMenu;
    TimelineAssetDrops *m_assetDrops = nullptr;
    TimelineDropOverlay *m_dropOverlay = nullptr;
};

} // namespace kinora::timeline
