#pragma once

#include "model/MusicTrack.h"
#include "strip/MusicHandles.h"

#include <QString>

#include <optional>

// Where the music clip stands in its lane and what its label says.
namespace kinora::strip {

// The clip on the lanes' time axis: the music starts at the project's time 0 and one second
// spans W / total pixels, the scale of the scene tiles above; the clip is cut at the
// project's end but never narrower than 44 px. While a handle is dragged, the previewed
// start and length are shown; a head dragged right moves the leading edge right.
struct MusicClipLayout
{
    static constexpr double minimumWidth = 44;

    double total = 0.01;      // the project's length, at least 0.01 s
    double shownStart = 0;    // where in the song the shown stretch starts
    double shownDuration = 0; // how long it plays
    double visible = 0;       // how much of it lies inside the project
    double x = 0;             // the clip's left edge in the lane
    double width = 0;

    static MusicClipLayout of(const MusicTrack &committed, const std::optional<MusicResizePreview> &preview,
                              double projectTotal, double laneWidth);
};

// The clip's duration text: the committed length, or while a handle is dragged the previewed
// length and what it snapped to: "8.5s  = song", "5s  = project", "2s  = start".
QString musicDurationText(double committedDuration, const std::optional<MusicResizePreview> &preview);

} // namespace kinora::strip
