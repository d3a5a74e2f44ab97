#pragma once

#include "strip/SceneLane.h"
#include "strip/SceneResize.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QDrag;
class QLabel;
class QMenu;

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

class MusicLaneView;
class PlaybackClock;
class PlayheadOverlay;
class SceneLaneArea;
class SceneStripDrops;

// What the strip's drags and drops use of the window and the desktop. Unset fields take the
// process's own: the shared organizer drag slot and favourites, the desktop's haptics, a new
// window id and QDrag::exec.
struct StripDragServices
{
    library::OrganizerDragSlot *slot = nullptr;
    QUuid window;
    FavoritesStore *favorites = nullptr;
    ui::HapticPerformer *haptics = nullptr;
    // Runs a tile's drag to its end; answers the action the drop took.
    std::function<Qt::DropAction(QDrag &)> execDrag;
};

// The band between the preview and the timeline: the play/pause button, the lane column
// (the scene tiles with the playhead above them, the music lane below) and the add-scene
// button, with the time readout underneath. It lays the lanes out on one time scale, maps
// presses on the lanes to scrubbing or to the tile pressed, and runs the playback clock
// while it shows. With no scenes it shows nothing and no clock runs.
//
// The strip only shows the project and forwards what the user does to the controller's
// operations; the rules sit in SceneLane.h and PlaybackClock.h.
class SceneStripView : public QWidget
{
    Q_OBJECT
public:
    // `onOpenMusicBucket` is what the music lane's empty state asks for.
    SceneStripView(ProjectController &controller, std::function<void()> onOpenMusicBucket, QWidget *parent = nullptr);
    ~SceneStripView() override;

    ProjectController &controller() const;
    PlaybackClock &clock() const { return *m_clock; }

    // The parts, for the window's tips and for tests.
    QAbstractButton *playButton() const { return m_playButton; }
    QAbstractButton *addSceneButton() const { return m_addButton; }
    SceneLaneArea *laneArea() const { return m_lane; }
    MusicLaneView *musicLane() const { return m_musicLane; }
    QWidget *playhead() const;
    QLabel *timecodeLabel() const { return m_timecode; }
    QLabel *totalLabel() const { return m_total; }

    // The lanes' scale and tiles for the lane width now.
    const LaneLayout &laneLayout() const { return m_layout; }

    // The window's drag slot, id and haptics; replaces any drag state.
    void setDragServices(StripDragServices services);
    const StripDragServices &dragServices() const { return m_dragServices; }
    SceneStripDrops &drops() const { return *m_drops; }
    ui::HapticPerformer &haptics() const;
    Qt::DropAction execDrag(QDrag &drag) const;

    // ---- What the user does ----
    // The play/pause button: nothing during an export, else play (from the start when at the
    // end) or pause.
    void togglePlayback();
    void addScene();
    // A tile's click: clears the selection and puts the playhead on the scene's first frame.
    void jumpToScene(const ScenePtr &scene);
    // A scrub drag on the lanes at lane x; the end of the drag.
    void scrub(double laneX);
    void endScrub();
    bool isScrubbing() const { return m_isScrubbing; }
    // A resize handle's drag: the length to show while it runs, the length it ends with (one
    // undo step, none when unchanged), or an end that never came (nothing changes).
    void previewResize(const QUuid &scene, double duration, bool snapped);
    void commitResize(const QUuid &scene, double duration);
    void cancelResize();
    // Where a resize of the scene at `index` starts from.
    SceneResizeContext resizeContext(qsizetype index) const;
    void duplicateScene(const ScenePtr &scene);
    void deleteScene(const ScenePtr &scene);
    // The tile's context menu ("Duplicate", "Delete"), made for `scene`.
    QMenu *sceneContextMenu(const ScenePtr &scene, QWidget *parent);

    // ---- The strip's view state ----
    const std::optional<QUuid> &hoveredSceneID() const { return m_hoveredSceneID; }
    void setHoveredSceneID(const std::optional<QUuid> &id);
    const std::optional<ResizePreview> &resizePreview() const { return m_resizePreview; }
    void setResizePreview(const std::optional<ResizePreview> &preview);

    // The readout's texts.
    static QString playButtonTitle(bool playing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The selected tile's horizontal centre in this widget's coordinates; none when no tile
    // is selected or the strip shows nothing.
    void selectedTileCentreChanged(std::optional<double> x);
    void hoveredSceneChanged();
    void scrubbingChanged(bool scrubbing);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void updatePlayhead();
    void updatePlayButton();
    void updateReadout();
    void tintReadout();
    void updateShown();
    void publishSelectedTileCentre();
    QRectF laneRect() const;

    QPointer<ProjectController> m_controller;
    std::function<void()> m_onOpenMusicBucket;
    std::unique_ptr<PlaybackClock> m_clock;
    StripDragServices m_dragServices;
    SceneStripDrops *m_drops = nullptr;
    QAbstractButton *m_playButton = nullptr;
    QAbstractButton *m_addButton = nullptr;
    SceneLaneArea *m_lane = nullptr;
    MusicLaneView *m_musicLane = nullptr;
    PlayheadOverlay *m_playhead = nullptr;
    QWidget *m_timeRow = nullptr;
    QLabel *m_timecode = nullptr;
    QLabel *m_slash = nullptr;
    QLabel *m_total = nullptr;
    LaneLayout m_layout;
    bool m_isScrubbing = false;
    bool m_hiddenWithoutScenes = false;
    std::optional<QUuid> m_hoveredSceneID;
    std::optional<ResizePreview> m_resizePreview;
    std::optional<double> m_publishedCentre;
    bool m_centrePublished = false;
};

} // namespace strip
} // namespace kinora
