/*
 * Turns pointer positions on the music clip's two handles into a start and a duration that are
 * rounded, snapped and clamped. Each drag works from the context it was built with, so a move is
 * computed afresh from the committed track and rounding never adds up. In both classes move()
 * computes a value, tells the cue whether it is snapped and remembers it; finish() resets the cue
 * and hands that value over once.
 */
#include "strip/MusicHandles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kinora::strip {

namespace {
constexpr double kMusicHoldWithin = 0.05; // also the least snap reach
constexpr double kMusicStep = 0.1;
constexpr double kMusicSnapPoints = 8;
constexpr double kMusicShortest = 1;
constexpr double kMusicAtLimit = 0.001;

double musicStepped(double seconds)
{
    return std::round(seconds / kMusicStep) * kMusicStep; // halves away from zero
}
} // namespace

double MusicHandleContext::projectLength() const
{
    return totalDuration <= shortestProject ? shortestProject : totalDuration;
}

std::optional<MusicResizePreview> MusicTailDrag::move(double laneX)
{
    const double width = m_context.laneWidth;
    if (width <= 2)
        return std::nullopt;
    const double total = m_context.projectLength();
    const MusicTrack &track = m_context.track;
    const double candidate = total * laneX / width;
    const double rest = track.sourceDuration - track.sourceStart;
    const double longest = std::min(total, rest);
    // A song with only 0.6 s left after its start lowers the minimum to 0.6, which keeps the
    // clamps' lower bound from passing the upper one.
    const double shortest = std::min(longest, kMusicShortest);
    // Eight pixels' worth of time: 40 s over 800 px gives 0.4 s.
    const double tolerance = std::max(kMusicSnapPoints * total / width, kMusicHoldWithin);
    // A song end beyond the project's end can't be reached, so infinity takes it out of the
    // comparison.
    const double songDistance =
        rest <= total ? std::abs(candidate - rest) : std::numeric_limits<double>::infinity();
    const double projectDistance = std::abs(candidate - total);

    MusicResizePreview preview{track.sourceStart, 0, std::nullopt};
    if (songDistance < tolerance && songDistance <= projectDistance) {
        preview.duration = std::clamp(rest, shortest, longest);
        preview.snap = MusicSnap::song;
    } else if (projectDistance < tolerance) {
        preview.duration = std::clamp(total, shortest, longest);
        preview.snap = MusicSnap::project;
    } else {
        preview.duration = std::clamp(musicStepped(candidate), shortest, longest);
        // Reaching either end counts as a snap.
        if (std::abs(preview.duration - longest) < kMusicAtLimit)
            preview.snap = longest == total ? MusicSnap::project : MusicSnap::song;
    }
    m_cue.setSnapped(preview.snap.has_value());
    m_lastPreview = preview.duration;
    return preview;
}

std::optional<double> MusicTailDrag::finish()
{
    m_cue.reset();
    return std::exchange(m_lastPreview, std::nullopt);
}

std::optional<MusicResizePreview> MusicHeadDrag::move(double dx)
{
    const double width = m_context.laneWidth;
    if (width <= 2)
        return std::nullopt;
    const double total = m_context.projectLength();
    const double perPoint = total / width;
    const MusicTrack &track = m_context.track;
    const double s0 = track.sourceStart;
    const double end = s0 + track.duration; // stays where it is
    // With the end fixed, an earlier start would make the music longer than the project: end 30 in
    // a 25 s project gives 5.
    const double lo = std::max(end - total, 0.0);
    const double hi = std::max(end - std::min(end, kMusicShortest), lo);
    const double candidate = s0 + perPoint * dx;

    double value = 0;
    std::optional<MusicSnap> snap;
    // A barely moved head keeps its exact start: 3.27 isn't rounded to 3.3.
    if (std::abs(candidate - s0) < kMusicHoldWithin) {
        value = std::clamp(s0, lo, hi);
    } else if (std::abs(candidate) < std::max(kMusicSnapPoints * perPoint, kMusicHoldWithin) && lo <= 0) {
        value = lo;
        snap = MusicSnap::start;
    } else {
        value = std::clamp(musicStepped(candidate), lo, hi);
    }
    // Catches a start that rounding or the clamp brought to 0, as in a drag far to the left; a
    // head held at its committed start doesn't count.
    if (!snap && value < kMusicAtLimit && std::abs(value - s0) >= kMusicHoldWithin)
        snap = MusicSnap::start;
    m_cue.setSnapped(snap.has_value());
    m_lastPreview = value;
    return MusicResizePreview{value, end - value, snap};
}

std::optional<double> MusicHeadDrag::finish()
{
    m_cue.reset();
    return std::exchange(m_lastPreview, std::nullopt);
}

} // namespace kinora::strip
