#pragma once

#include <algorithm>

namespace kinora::timeline {

// The panel's fixed measures, in logical pixels and seconds.
struct TimelineMetrics
{
    static constexpr double rulerHeight = 26;
    static constexpr double clipHeight = 34;
    static constexpr double sidePadding = 8;
    // The span the ruler shows while no scene is selected.
    static constexpr double emptyStateDuration = 3.0;
    // Between the rows of one lane group, and above and below each group and the whole list.
    static constexpr double rowSpacing = 3;
    static constexpr double groupPadding = 4;
    static constexpr double listPadding = 4;
    // The caption over the 3D object rows.
    static constexpr double headerHeight = 20;
    // The playhead's head and its frame.
    static constexpr double markerWidth = 14;
};

// Scene time against x on a track. Every lane, chip and the ruler use the same mapping, so one
// x means the same time on all of them. Durations and widths are floored so nothing divides by
// zero: a scene of 0 s maps as 0.01 s, a track narrower than 1 px converts drags as 1 px.
struct TrackMapping
{
    double duration = 0;
    double trackWidth = 0;

    // The track of a panel `panelWidth` wide: the width less the side padding on both sides.
    static TrackMapping ofPanel(double panelWidth, double duration)
    {
        return {duration, std::max(panelWidth - 2 * TimelineMetrics::sidePadding, 0.0)};
    }

    double divisor() const { return std::max(duration, 0.01); }
    double dragWidth() const { return std::max(trackWidth, 1.0); }
    double x(double t) const { return t / divisor() * trackWidth; }
    double time(double x) const { return x / dragWidth() * divisor(); }
    // `points` of horizontal travel as seconds.
    double seconds(double points) const { return divisor() * points / dragWidth(); }
};

} // namespace kinora::timeline
