#pragma once

#include <QList>

#include <optional>

// How far the camera is zoomed in at a moment of a scene, from the scene's zoom spans: eased
// ramps in and out of each span (a third of the span, at most 1.4 s) and a direct hand-over
// between spans that follow each other.
namespace kinora {

struct ZoomMath
{
    struct Segment
    {
        double start = 0; // seconds of scene time
        double end = 0;
        double level = 1; // magnification while fully in; 1 is no zoom

        friend bool operator==(const Segment &, const Segment &) = default;
    };

    struct State
    {
        double scale = 1;
        std::optional<int> segmentIndex; // the active span
        double enterWeight = 1;          // progress from the previous state towards the active span
        double exitWeight = 1;           // share of the active span's zoom left during its ramp out
        std::optional<int> fromIndex;    // the span handing over during a chained ramp in

        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr double kTolerance = 1e-6;    // seconds
    static constexpr double kLongestRamp = 1.4;   // seconds
    static constexpr double kSmallestLevel = 1e-9; // divisor floor

    // The zoom state at scene time `t` in a scene of `duration` seconds.
    static State evaluate(const QList<Segment> &segments, double t, double duration);

    // The quintic ease p³(6p² − 15p + 10) on 0...1.
    static double smootherstep(double p);
};

} // namespace kinora
