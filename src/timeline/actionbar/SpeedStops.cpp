/*
 * Works out what the clip speed rail shows for the selected element and carries out the choice of
 * a stop. clipSpeedRail takes the clip's rate and its maximum first, then derives the state of
 * each stop from the two. chooseSpeedStop applies the same tests for a video clip and for the
 * current stop before it hands the retime to the editing code.
 */
#include "timeline/actionbar/SpeedStops.h"

#include "editing/ClipRetiming.h"
#include "widgets/TimeLabels.h"

#include <cmath>
#include <limits>

namespace kinora::timeline {
namespace {

constexpr double kSpeedMatch = 0.0005;   // a rate this close to a stop is that stop
constexpr double kMaximumSlack = 0.0001; // a stop this far above the maximum still fits

} // namespace

bool isLabelledSpeedStop(double rate)
{
    // Exact comparison is enough, since these values and the stops are binary fractions that a
    // double holds without rounding.
    for (const double labelled : {0.0625, 0.5, 1.0, 2.0, 3.0, 4.0, 8.0, 16.0}) {
        if (rate == labelled)
            return true;
    }
    return false;
}

bool isVideoClip(const std::optional<SceneElement> &element)
{
    return element && element->kind == SceneElement::Kind::media && element->content
           && (element->content->type == ScreenContent::Kind::video || element->content->cursorSrc);
}

double currentPlaybackRate(const SceneElement &clip) { return clip.playbackSpeed.value_or(1.0); }

bool isCurrentSpeed(double clipRate, double stop) { return std::abs(clipRate - stop) < kSpeedMatch; }

ClipSpeedRail clipSpeedRail(const ProjectController &controller, const std::optional<SceneElement> &selected,
                            bool busy)
{
    ClipSpeedRail rail;
    const bool video = isVideoClip(selected);
    rail.enabled = video && !busy;
    rail.currentRate = video ? currentPlaybackRate(*selected) : 1.0;
    // Without a video the limit is open and all stops count as available; the disabled rail still
    // keeps them from being interactive.
    rail.maximumRate = video ? editing::maximumPlaybackSpeed(controller, *selected)
                             : std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < kSpeedStops.size(); ++i) {
        SpeedStopState &stop = rail.stops[i];
        stop.rate = kSpeedStops[i];
        stop.label = widgets::formatSpeedLabel(stop.rate);
        stop.isCurrent = isCurrentSpeed(rail.currentRate, stop.rate);
        stop.showsLabel = isLabelledSpeedStop(stop.rate) || stop.isCurrent;
        // With a maximum of 3.99995 the 4× stop still fits, as 4 is below 4.00005. The current
        // stop stays available even above the maximum.
        stop.isAvailable = stop.rate <= rail.maximumRate + kMaximumSlack || stop.isCurrent;
        stop.isInteractive = rail.enabled && stop.isAvailable;
        if (video && !busy) {
            stop.help = stop.isAvailable ? QStringLiteral("Play at %1 speed").arg(stop.label)
                                         : QStringLiteral("%1 would cut %2 below the minimum clip length")
                                               .arg(stop.label, selected->displayName());
        }
        // Neighbouring stops lie at least 0.0625 apart, so no more than one can match; a rate of
        // 1.25 matches none.
        if (stop.isCurrent)
            rail.currentStop = int(i);
    }
    rail.glyphTitle = rail.enabled ? QStringLiteral("Playback Speed") : QString();
    if (video)
        rail.glyphMessage = selected->displayName() + QStringLiteral("'s length follows its rate");
    else
        rail.glyphToolTip = QStringLiteral("Select a video clip to change its playback speed");
    rail.accessibleValue = widgets::formatSpeedLabel(rail.currentRate);
    return rail;
}

bool chooseSpeedStop(ProjectController &controller, const std::optional<SceneElement> &clip, double stop)
{
    // The video test comes first because it also proves that the optional holds a clip to
    // dereference.
    if (!isVideoClip(clip) || isCurrentSpeed(currentPlaybackRate(*clip), stop))
        return false;
    editing::retime(controller, clip->id, stop);
    return true;
}

} // namespace kinora::timeline
