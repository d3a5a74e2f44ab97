#pragma once

#include "model/Segments.h"
#include "model/VideoScene.h"

#include <QList>
#include <QString>

// The statements of a scene's timeline script that play its callouts: the page's callout
// object "pw-callout" gets each segment's region and look at its start, and three envelopes
// on the scene's paused timeline: a fast fade in and out (engagement), a border that draws
// itself shortly after the fade begins (trace) and a slower lift (rise). The statements use
// the script's `tl` (the timeline) and `pwo` (the scene's page objects).
namespace kinora::editing {

// The fragment for a scene of `duration` seconds. Segments are played in time order; those
// not longer than 0.05 s once clipped to the scene are left out. Ends with a line feed.
QString calloutTimelineScript(double duration, const QList<CalloutSegment> &segments);
QString calloutTimelineScript(const VideoScene &scene);

} // namespace kinora::editing
