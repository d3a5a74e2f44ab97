/*
 * Chooses the ruler's tick spacing and builds its ticks and label texts. rulerTicks asks
 * rulerSteps for a step pair, walks the span in minor steps and places each tick with
 * TrackMapping, the mapping the lanes share. Labels and their anchors are worked out separately
 * from a tick's time and x.
 */
#include "timeline/rules/RulerScale.h"

#include "timeline/rules/TimelineMapping.h"

#include <array>
#include <cmath>

namespace kinora::timeline {

namespace {
// Major and minor step in seconds. Rows must stay in ascending order, as rulerSteps takes the
// first that fits, and each major step must be a multiple of its minor one or major ticks would be
// missed.
constexpr std::array<RulerSteps, 8> kRulerStepTable{{
    {0.5, 0.1}, {1, 0.25}, {2, 0.5}, {5, 1}, {10, 2}, {15, 5}, {30, 10}, {60, 15},
}};
constexpr double kRulerLabelSlot = 140;
constexpr double kRulerSlack = 0.001;
constexpr double kRulerLabelInset = 8;
} // namespace

RulerSteps rulerSteps(double duration, double width)
{
    // At 700 px there is room for 5 labels; a 12 s span needs 24, 12 and 6 with the first three
    // rows and 2.4 with the fourth, so it gets 5 s and 1 s steps.
    const double maxTicks = std::max(std::floor(width / kRulerLabelSlot), 1.0);
    for (const RulerSteps &row : kRulerStepTable) {
        if (duration / row.major <= maxTicks)
            return row;
    }
    return kRulerStepTable.back();
}

QString rulerLabel(double t)
{
    // Rounding to milliseconds first hides drift from summed steps: 59.9999 becomes 60 and reads
    // "1:00". Minutes are not split into hours, so 3600 reads "60:00".
    const double r = std::round(t * 1000) / 1000;
    if (r == 0)
        return QStringLiteral("0s");
    const double n = std::trunc(r);
    if (r - n < kRulerSlack) {
        const long long whole = (long long)n;
        if (whole < 60)
            return QStringLiteral("%1s").arg(whole);
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    }
    return QString::asprintf("%.1fs", r);
}

LabelAnchor rulerLabelAnchor(double x, double trackWidth)
{
    if (x < kRulerLabelInset)
        return LabelAnchor::leading;
    if (x > trackWidth - kRulerLabelInset)
        return LabelAnchor::trailing;
    return LabelAnchor::centre;
}

QList<RulerTick> rulerTicks(double duration, double trackWidth)
{
    QList<RulerTick> ticks;
    // A negative or NaN span gives no ticks, while a span of 0 still gives the one at 0.
    if (!(duration + kRulerSlack >= 0))
        return ticks;
    const RulerSteps steps = rulerSteps(duration, trackWidth);
    const TrackMapping mapping{duration, trackWidth};
    // The minor step is added up tick by tick; the slack absorbs the sum's drift.
    for (double t = 0; t <= duration + kRulerSlack; t += steps.minor) {
        // Drift can leave t just below a multiple of the major step, where the remainder is almost
        // a whole step, so the distance to the nearer multiple is tested. Ten steps of 0.1 sum to
        // slightly under 1, yet count as major.
        const double r = std::fmod(t, steps.major);
        ticks.append({t, mapping.x(t), std::min(r, steps.major - r) < kRulerSlack});
    }
    return ticks;
}

} // namespace kinora::timeline
