/*
 * Works out the camera's magnification at one moment. It picks the first span covering the time,
 * then applies a ramp in, full zoom or a ramp out. Touching spans skip the ramp out, and the later
 * one ramps directly from its neighbour's level.
 */
#include "model/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace kinora {

double ZoomMath::smootherstep(double p)
{
    return p * p * p * (p * (6 * p - 15) + 10);
}

ZoomMath::State ZoomMath::evaluate(const QList<Segment> &segments, double t, double duration)
{
    State state;
    qsizetype index = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        // A span's end is normally excluded; one reaching the scene's end keeps its zoom on the
        // final frame.
        const bool runsToEnd = segment.end >= duration - kTolerance;
        if (segment.start <= t && (t < segment.end || (runsToEnd && t <= segment.end + kTolerance))) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return state;

    const Segment &active = segments[index];
    const double level = active.level;
    state.segmentIndex = int(index);
    state.scale = level;

    // A 3 s span ramps for 1 s, a 6 s span for 1.4 s.
    const double ramp = std::min((active.end - active.start) / 3.0, kLongestRamp);
    if (!(ramp > 0))
        return state;

    const bool chained = index > 0 && active.start - segments[index - 1].end <= kTolerance;

    if (t < active.start + ramp && active.start > kTolerance) {
        const double e = smootherstep(std::clamp((t - active.start) / ramp, 0.0, 1.0));
        double from = 1;
        if (chained) {
            from = segments[index - 1].level;
            state.fromIndex = int(index - 1);
        }
        // Interpolates by ratio, so the zoom speed looks even: from 1 to 4, e = 0.5 gives 2.
        state.scale = from * std::pow(level / std::max(from, kSmallestLevel), e);
        state.enterWeight = e;
        return state;
    }

    const bool handsOver = index + 1 < segments.size() && segments[index + 1].start - active.end <= kTolerance;
    if (handsOver)
        return state;

    if (active.end < duration - kTolerance && t >= active.end - ramp) {
        const double e = smootherstep(std::clamp((t - (active.end - ramp)) / ramp, 0.0, 1.0));
        state.scale = level * std::pow(1.0 / std::max(level, kSmallestLevel), e);
        state.exitWeight = 1 - e;
    }
    return state;
}

} // namespace kinora
