/*
 * Turns the pointer's travel on a resize handle into a scene length, and decides when the handle
 * and its dot show. The context fixes scale and snap length from the scenes without a preview, so
 * the tile's own growth does not feed back into the drag. Each move updates the last preview,
 * which finish hands over for the commit.
 */
#include "strip/SceneResize.h"

#include <algorithm>
#include <cmath>

namespace kinora::strip {

namespace {
constexpr double kShortestScene = 0.25;
constexpr double kLongestScene = 600;
constexpr double kHoldWithin = 0.05;
constexpr double kStep = 0.1;
constexpr double kSnapPoints = 8;
constexpr double kDotMargin = 0.26;

double clampLength(double seconds)
{
    return std::clamp(seconds, kShortestScene, kLongestScene);
}
} // namespace

std::optional<double> resizeMediaTick(std::optional<double> longestMedia)
{
    if (!longestMedia)
        return std::nullopt;
    // Rounding up keeps the whole video inside the scene: 3.1 s gives 12.4 quarters, then 13, so
    // 3.25 s.
    return clampLength(std::ceil(*longestMedia * 4) * 0.25);
}

bool showsMediaDot(double sceneDuration, std::optional<double> longestMedia)
{
    return longestMedia && sceneDuration + kDotMargin < *longestMedia;
}

bool showsResizeHandle(const QUuid &scene, const std::optional<QUuid> &hovered, const std::optional<QUuid> &dragging,
                       const std::optional<ResizePreview> &preview)
{
    if (preview && preview->id == scene)
        return true;
    return hovered == scene && !dragging;
}

SceneResizeContext SceneResizeContext::of(const QList<ScenePtr> &scenes, qsizetype index, double laneWidth)
{
    SceneResizeContext context;
    context.stripWidth = laneWidth;
    context.pixelsPerSecond = LaneLayout(scenes, std::nullopt, laneWidth).scale();
    if (index >= 0 && index < scenes.size()) {
        const std::optional<MediaDuration> longest = scenes.at(index)->longestMediaDuration();
        context.mediaTick = resizeMediaTick(longest ? std::optional<double>(longest->duration) : std::nullopt);
    }
    return context;
}

std::optional<SceneResizeDrag::Step> SceneResizeDrag::move(double laneX, double currentDuration)
{
    if (m_context.stripWidth <= 2 || !(m_context.pixelsPerSecond > 0))
        return std::nullopt;
    if (!m_base) {
        m_base = currentDuration;
        // The first call travels zero, so a press alone previews the present length or a nearby
        // snap.
        m_pressX = laneX;
    }
    const double base = *m_base;
    const double candidate = base + (laneX - m_pressX) / m_context.pixelsPerSecond;

    Step step;
    // The reach is 8 pixels of travel but at least 0.05 s: 0.2 s at 40 pixels per second, 0.05 s
    // at 400.
    const double snapReach = std::max(kSnapPoints / m_context.pixelsPerSecond, kHoldWithin);
    if (m_context.mediaTick && std::abs(candidate - *m_context.mediaTick) < snapReach) {
        step.duration = clampLength(*m_context.mediaTick);
        step.snapped = true;
    } else if (std::abs(candidate - base) < kHoldWithin) {
        step.duration = clampLength(base);
    } else {
        // A candidate of 3.27 s becomes 33 steps, so 3.3 s.
        step.duration = clampLength(std::round(candidate / kStep) * kStep);
    }
    m_lastPreview = step.duration;
    return step;
}

std::optional<double> SceneResizeDrag::finish()
{
    // Copied first, because the resets below clear it for the next drag.
    const std::optional<double> commit = m_lastPreview;
    m_base.reset();
    m_lastPreview.reset();
    return commit;
}

} // namespace kinora::strip
