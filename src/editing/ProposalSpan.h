#pragma once

#include "editing/FrameGrid.h"

#include <QList>

#include <optional>

namespace kinora::editing {

// A stretch of a scene's own clock, in seconds.
struct Span
{
    double start = 0;
    double end = 0;
};

// How a span proposed around a time is fitted into the free gap that holds it.
struct ProposalRules
{
    double reach = 0;        // the proposal runs this far either side of the time
    double smallestGap = 0;  // a narrower gap gets no proposal
    double shortestKept = 0; // a proposal no longer than this once snapped is dropped
};

// The span proposed around `t` in a scene of `duration` seconds whose taken stretches are
// `taken` (in any order): `reach` either side of `t`, slid and cut into the free gap that
// holds `t`, its ends snapped to frames. None when `t` is in a taken stretch or on its edge,
// when the gap is too narrow, or when too little is left.
std::optional<Span> proposedSpan(QList<Span> taken, double duration, double t, int fps, const ProposalRules &rules);

} // namespace kinora::editing
