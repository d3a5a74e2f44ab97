#pragma once

#include "model/Project.h"
#include "strip/SceneLane.h"

#include <QUuid>

#include <optional>

namespace kinora::strip {

// What a scene's resize handle knows of the strip and the scene when a drag starts. It is
// taken from the committed lengths, so it stays the same for the whole drag.
struct SceneResizeContext
{
    double stripWidth = 0;     // W, the lane's width
    double pixelsPerSecond = 0; // the lanes' scale (LaneLayout::scale)
    std::optional<double> mediaTick; // the snap length: the longest video, quarter seconds

    static SceneResizeContext of(const QList<ScenePtr> &scenes, qsizetype index, double laneWidth);
};

// The handle's sizes, in logical pixels.
struct ResizeHandleMetrics
{
    static constexpr double hitWidth = 12;   // the part of the tile's right end that takes the pointer
    static constexpr double visualWidth = 8; // the drawn bar
    static constexpr double cornerRadius = 5;
};

// A scene's snap length for its longest video: rounded up to a quarter second, 0.25 to 600 s.
std::optional<double> resizeMediaTick(std::optional<double> longestMedia);

// Whether the handle shows the dot that says the scene is shorter than its video.
bool showsMediaDot(double sceneDuration, std::optional<double> longestMedia);

// Whether a tile carries its handle: the hovered tile while no tile is being dragged, and the
// tile being resized whatever the pointer does.
bool showsResizeHandle(const QUuid &scene, const std::optional<QUuid> &hovered, const std::optional<QUuid> &dragging,
                       const std::optional<ResizePreview> &preview);

// One drag of a resize handle, from press to release. The length follows the pointer's
// travel since the press at the lanes' scale; each pointer position (lane x) gives the length
// to preview: the video's length when near it, the length the drag began with when within
// 0.05 s of it, else the travelled length in tenths of a second; always 0.25 to 600 s.
class SceneResizeDrag
{
public:
    struct Step
    {
        double duration = 0;
        bool snapped = false; // the length is the video's: feed a ui::SnapCue
    };

    explicit SceneResizeDrag(const SceneResizeContext &context) : m_context(context) {}

    // `currentDuration` is the scene's length now; the first move (the press) fixes it and the
    // pointer's x as the drag's base. None when the strip is too narrow to tell a length.
    std::optional<Step> move(double laneX, double currentDuration);
    // The release: the length to commit, none when nothing was previewed. Starts over.
    std::optional<double> finish();
    bool isActive() const { return m_base.has_value(); }

private:
    SceneResizeContext m_context;
    std::optional<double> m_base;
    double m_pressX = 0;
    std::optional<double> m_lastPreview;
};

} // namespace kinora::strip
