/*
 * Finds the free gap around a time by walking the taken spans in start order, then fits the
 * proposal into that gap and snaps its ends to frames.
 */
#include "editing/ProposalSpan.h"

#include "editing/ClipSlicing.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {
constexpr double kSpanSlack = 1e-9;
} // namespace

std::optional<Span> proposedSpan(QList<Span> taken, double duration, double t, int fps, const ProposalRules &rules)
{
    std::stable_sort(taken.begin(), taken.end(), [](const Span &a, const Span &b) { return a.start < b.start; });
    double lo = 0;
    double hi = duration;
    for (const Span &span : std::as_const(taken)) {
        if (span.start - kSpanSlack < t && t < span.end + kSpanSlack)
            return std::nullopt;
        // Taken spans may overlap, so lo only moves forward: 0 to 5 and then 1 to 2, with t = 6,
        // leaves lo at 5.
        if (lo <= span.end && span.end <= t)
            lo = span.end;
        if (t <= span.start) {
            hi = std::min(span.start, duration);
            break;
        }
    }
    if (hi - lo < rules.smallestGap)
        return std::nullopt;
    double a = t - rules.reach;
    double b = t + rules.reach;
    // Sliding keeps the full length where the gap allows it: t = 1 with reach 2 in a gap 0 to 10
    // gives -1 to 3, slid to 0 to 4. In a gap 0 to 3 the second slide pushes a back to -1, and the
    // max below cuts it to 0.
    if (a < lo) {
        b += lo - a;
        a = lo;
    }
    if (hi < b) {
        a -= b - hi;
        b = hi;
    }
    a = std::max(a, lo);
    const Span span{std::max(lo, snappedToFrame(a, fps)), std::min(hi, snappedToFrame(b, fps))};
    if (span.end - span.start > rules.shortestKept)
        return span;
    return std::nullopt;
}

} // namespace kinora::editing
