#pragma once

#include "model/SceneElement.h"

#include <QString>

#include <array>
#include <optional>

namespace kinora {
class ProjectController;
}

// The twelve playback speeds a video clip can be set to, and what the clip speed rail and
// the "Playback Speed" menu show of them for a clip. Main thread.
namespace kinora::timeline {

inline constexpr std::array<double, 12> kSpeedStops{0.0625, 0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 8, 16};

// The stops that always show their label on the rail (the others show a dot unless current).
bool isLabelledSpeedStop(double rate);

// A media element playing a video, or carrying a cursor track: the only clips that retime.
bool isVideoClip(const std::optional<SceneElement> &element);

// One stop as the rail and the menu show it.
struct SpeedStopState
{
    double rate = 1;
    QString label;       // "2×", "1/16×"
    bool showsLabel = false;
    bool isCurrent = false;
    bool isAvailable = false;
    bool isInteractive = false;
    // Tip of an available stop, tooltip of an unavailable one; empty without a clip or while busy.
    QString help;
};

// The rail for `selected` (the selected element, or none) and the busy flag.
struct ClipSpeedRail
{
    bool enabled = false;
    double currentRate = 1;
    double maximumRate = 0;
    std::array<SpeedStopState, kSpeedStops.size()> stops;
    // The index of the current stop; none for a rate between stops.
    std::optional<int> currentStop;
    // The glyph's rich tip: "Playback Speed" while enabled, else empty; the message names
    // the clip. The plain tooltip explains a rail without a clip.
    QString glyphTitle;
    std::optional<QString> glyphMessage;
    QString glyphToolTip;
    QString accessibleValue; // the current rate's label
};

ClipSpeedRail clipSpeedRail(const ProjectController &controller, const std::optional<SceneElement> &selected,
                            bool busy);

// The rate of the clip (1 when it has none) and whether `rate` is its stop.
double currentPlaybackRate(const SceneElement &clip);
bool isCurrentSpeed(double clipRate, double stop);

// Retimes the clip to the stop, unless the stop is its current one or it is no video clip.
// Whether a retime was asked for (the controller may still refuse it).
bool chooseSpeedStop(ProjectController &controller, const std::optional<SceneElement> &clip, double stop);

} // namespace kinora::timeline
