/*
 * Works out from the committed track and an optional drag preview, which takes precedence, where
 * the clip stands in the lane and what its duration label says, keeping no state between calls.
 */
#include "strip/MusicLaneRules.h"

#include "widgets/TimeLabels.h"

#include <algorithm>

namespace kinora::strip {

MusicClipLayout MusicClipLayout::of(const MusicTrack &committed, const std::optional<MusicResizePreview> &preview,
                                    double projectTotal, double laneWidth)
{
    MusicClipLayout layout;
    layout.total = std::max(projectTotal, 0.01);
    layout.shownDuration = preview ? preview->duration : committed.duration;
    layout.shownStart = preview ? preview->sourceStart : committed.sourceStart;
    // A head dragged left of the committed start keeps the clip at the project's start.
    const double headShift = std::max(layout.shownStart - committed.sourceStart, 0.0);
    // Take a head dragged from 10 to 14 s, with the music ending at 30 s of the song, in a 40 s
    // project on 800 px: the shift is 4 s, so x is 80, and 16 visible seconds give a width of 320,
    // which leaves the right edge at 400.
    layout.visible = std::max(0.0, std::min(layout.total - headShift, layout.shownDuration));
    layout.x = laneWidth * headShift / layout.total;
    layout.width = std::max(minimumWidth, laneWidth * layout.visible / layout.total);
    return layout;
}

QString musicDurationText(double committedDuration, const std::optional<MusicResizePreview> &preview)
{
    if (!preview)
        return widgets::formatSecondsLabel(committedDuration);
    QString text = widgets::formatSecondsLabel(preview->duration);
    if (preview->snap) {
        switch (*preview->snap) {
        case MusicSnap::song: return text + QStringLiteral("  = song");
        case MusicSnap::project: return text + QStringLiteral("  = project");
        case MusicSnap::start: return text + QStringLiteral("  = start");
        }
    }
    return text;
}

} // namespace kinora::strip
