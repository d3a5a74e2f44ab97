/*
 * Turns raw cursor samples into one zoom aim per sample. planPath() resamples a recorded path at
 * the planner's rate and hands the two coordinate lists to plan(). There, lightly smoothed samples
 * are split into dwells, close neighbours are merged, and segmentsFor() lays holds, glides and
 * drifts end to end between them. A last pass walks samples and segments together, reading heavily
 * smoothed samples only where the aim drifts. Aims are clamped as each dwell is found, so the
 * later steps work between positions that already keep their margin.
 */
#include "model/ZoomAutoPlanner.h"

#include "model/ZoomMath.h"

#include <algorithm>
#include <cmath>

namespace kinora {
namespace {

// Deviations are in seconds: 0.05 s is 3 samples, enough to remove jitter before the dwell search,
// while 0.45 s is 27 samples and leaves only the slow trend.
constexpr double kDwellSigma = 0.05;
constexpr double kDriftSigma = 0.45;
// Limit for the width range plus the height range of a run, not for a distance from its centre.
constexpr double kDwellSpread = 0.15;
// Counted in samples: 33 of them span 32 steps, about 0.53 s.
constexpr qsizetype kShortestDwell = 33;
constexpr double kMergeDistance = 0.06;
// Seconds of glide per unit of distance: a move of 0.5 takes 0.6 s.
constexpr double kGlideTravel = 1.2;
constexpr double kShortestGlide = 0.6;
constexpr double kLongestGlide = 1.4;
constexpr double kLongestGlideGap = 1.0;
constexpr double kLongestDriftEase = 1.0;

// Clamps one coordinate of an aim into [margin, 1 − margin], or fixes it at the centre when
// the zoomed view is at least as large as the media.
struct Clamp
{
    double margin = 0;
    // A margin of 0.25 turns 0.1 into 0.25 and 0.9 into 0.75. The 0.5 case is tested first because
    // larger margins would make the two bounds cross.
    double operator()(double x) const { return margin >= 0.5 ? 0.5 : std::min(std::max(x, margin), 1 - margin); }
};

bool allFinite(const QList<double> &values)
{
    return std::all_of(values.cbegin(), values.cend(), [](double x) { return std::isfinite(x); });
}

ZoomAutoPlanner::Plan centred(qsizetype uCount, qsizetype vCount)
{
    return {QList<double>(uCount, 0.5), QList<double>(vCount, 0.5)};
}

// Both ends are included, so `last` must not be below `first`.
double mean(const QList<double> &values, qsizetype first, qsizetype last)
{
    double sum = 0;
    for (qsizetype i = first; i <= last; ++i)
        sum += values[i];
    return sum / double(last - first + 1);
}

} // namespace

bool CursorPath::isUsable() const
{
    if (x.size() != t.size() || y.size() != t.size())
        return false;
    if (!allFinite(t) || !allFinite(x) || !allFinite(y))
        return false;
    // Finite numbers are checked before this, since NaN has no place in an ordering. Repeated
    // times pass, and so does an empty path.
    return std::is_sorted(t.cbegin(), t.cend());
}

QPointF CursorPath::position(double time) const
{
    if (t.isEmpty() || x.size() != t.size() || y.size() != t.size())
        return {0.5, 0.5};
    // Written as a negation so that a NaN time also takes the first position.
    if (!(time > t.first()))
        return {x.first(), y.first()};
    if (time >= t.last())
        return {x.last(), y.last()};
    // The time now lies strictly between the first and last samples, so both neighbours exist.
    // Among repeated times the last one becomes `before`: with times 0, 1, 1, 2 and time 1, the
    // indexes are 2 and 3.
    const qsizetype after = std::upper_bound(t.cbegin(), t.cend(), time) - t.cbegin();
    const qsizetype before = after - 1;
    const double span = t[after] - t[before];
    const double f = span > 0 ? (time - t[before]) / span : 0.0;
    return {x[before] + (x[after] - x[before]) * f, y[before] + (y[after] - y[before]) * f};
}

QList<double> ZoomAutoPlanner::smooth(const QList<double> &samples, double sigma)
{
    if (samples.isEmpty())
        return {};
    const double deviation = sigma * kSampleRate;
    // The negated test catches NaN as well as zero and negative deviations.
    if (!(deviation > 0) || !std::isfinite(deviation))
        return samples;
    const qsizetype n = samples.size();
    // Taps beyond the list never contribute, so the radius need not exceed it.
    const double wanted = std::max(1.0, std::round(3 * deviation));
    const qsizetype radius = qsizetype(std::min(wanted, double(n)));
    // The kernel is symmetric, so only its centre and one side are stored.
    QList<double> weights(radius + 1);
    for (qsizetype k = 0; k <= radius; ++k)
        weights[k] = std::exp(-0.5 * (double(k) / deviation) * (double(k) / deviation));

    QList<double> out(n);
    for (qsizetype i = 0; i < n; ++i) {
        double sum = 0;
        double weightSum = 0;
        const qsizetype from = std::max<qsizetype>(i - radius, 0);
        const qsizetype to = std::min<qsizetype>(i + radius, n - 1);
        for (qsizetype j = from; j <= to; ++j) {
            const double w = weights[std::abs(j - i)];
            sum += samples[j] * w;
            weightSum += w;
        }
        // Dividing by the weights actually used keeps a constant list constant right up to its
        // ends. The centre weight is 1, so the divisor is never zero.
        out[i] = sum / weightSum;
    }
    return out;
}

// Needs at least one shot. `c` is the time covered so far; each new segment starts there or where
// the one before it ended, which leaves no holes in the timeline.
QList<ZoomAutoPlanner::Seg> ZoomAutoPlanner::segmentsFor(const QList<Shot> &shots)
{
    QList<Seg> segs;
    const Shot &first = shots.first();
    double c = 0;
    if (first.t1 > 0) {
        segs.append({SegKind::hold, 0, first.t1, first.u, first.v, first.u, first.v});
        c = first.t1;
    }
    for (qsizetype k = 1; k < shots.size(); ++k) {
        const Shot &prev = shots[k - 1];
        const Shot &cur = shots[k];
        const double gap = cur.t0 - c;
        double moveEnd = 0;
        if (gap > kLongestGlideGap) {
            segs.append({SegKind::drift, c, cur.t0, prev.u, prev.v, cur.u, cur.v});
            moveEnd = cur.t0;
        } else {
            // The glide lasts at least as long as the gap and may run into the dwell. With c =
            // 2.0, cur.t0 = 2.8 and a distance of 1.0, it takes 1.2 s and arrives at 3.2.
            const double travel = kGlideTravel * std::hypot(cur.u - prev.u, cur.v - prev.v);
            double glide = gap <= kShortestGlide ? std::max(travel, kShortestGlide) : std::max(travel, gap);
            glide = std::min(glide, kLongestGlide);
            const double g = std::max(cur.t0 - glide, c);
            if (g > c)
                segs.append({SegKind::hold, c, g, prev.u, prev.v, prev.u, prev.v});
            segs.append({SegKind::glide, g, g + glide, prev.u, prev.v, cur.u, cur.v});
            moveEnd = g + glide;
        }
        if (moveEnd < cur.t1)
            segs.append({SegKind::hold, moveEnd, cur.t1, cur.u, cur.v, cur.u, cur.v});
        // A glide can end after a short dwell does. The next gap is then measured from the arrival
        // and can be negative, which starts the next glide at once.
        c = std::max(moveEnd, cur.t1);
    }
    return segs;
}

ZoomAutoPlanner::Plan ZoomAutoPlanner::plan(const QList<double> &u, const QList<double> &v, double marginU,
                                            double marginV)
{
    const qsizetype n = u.size();
    if (n == 0)
        return centred(0, v.size());
    if (n == 1 || v.size() != n || !allFinite(u) || !allFinite(v))
        return centred(n, v.size());

    const Clamp clampU{marginU};
    const Clamp clampV{marginV};
    const QList<double> su = smooth(u, kDwellSigma);
    const QList<double> sv = smooth(v, kDwellSigma);

    // Dwells: the longest runs from each start whose spread stays small.
    QList<Shot> shots;
    qsizetype i = 0;
    while (i < n) {
        double minU = su[i], maxU = su[i], minV = sv[i], maxV = sv[i];
        qsizetype end = i;
        while (end + 1 < n) {
            const double nu = su[end + 1];
            const double nv = sv[end + 1];
            const double spread =
                (std::max(maxU, nu) - std::min(minU, nu)) + (std::max(maxV, nv) - std::min(minV, nv));
            // Ranges of 0.08 across and 0.06 down sum to 0.14 and stay in the run; a sample
            // raising the second to 0.08 ends it.
            if (spread > kDwellSpread)
                break;
            minU = std::min(minU, nu);
            maxU = std::max(maxU, nu);
            minV = std::min(minV, nv);
            maxV = std::max(maxV, nv);
            ++end;
        }
        // A failed start moves on by one sample only, so a dwell beginning slightly later is still
        // found. Such a run has under 33 samples, which bounds the repeated work.
        if (end - i + 1 < kShortestDwell) {
            ++i;
            continue;
        }
        const Aim aim{clampU(mean(su, i, end)), clampV(mean(sv, i, end))};
        // Aims are compared after clamping: with a margin of 0.25, dwells at 0.05 and 0.20 both
        // aim at 0.25 and merge. The merged shot keeps the first aim and also covers the time
        // between the two.
        if (!shots.isEmpty() && std::hypot(aim.u - shots.last().u, aim.v - shots.last().v) < kMergeDistance)
            shots.last().t1 = double(end) * kSampleStep;
        else
            shots.append({aim.u, aim.v, double(i) * kSampleStep, double(end) * kSampleStep});
        i = end + 1;
    }

    QList<double> driftU;
    QList<double> driftV;
    // The wide smoothing is costly, so it runs on first need and at most once. It starts from the
    // raw samples, not from the lightly smoothed ones.
    auto needDrift = [&] {
        if (driftU.isEmpty()) {
            driftU = smooth(u, kDriftSigma);
            driftV = smooth(v, kDriftSigma);
        }
    };

    Plan result{QList<double>(n), QList<double>(n)};
    if (shots.isEmpty()) {
        needDrift();
        for (qsizetype k = 0; k < n; ++k) {
            result.u[k] = clampU(driftU[k]);
            result.v[k] = clampV(driftV[k]);
        }
        return result;
    }

    const QList<Seg> segs = segmentsFor(shots);
    const Shot &lastShot = shots.last();
    qsizetype current = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const double t = double(k) * kSampleStep;
        // Time only rises, so `current` never goes back. A segment excludes its own end; past the
        // last one the aim stays on the last shot.
        while (current < segs.size() && !(segs[current].t1 > t))
            ++current;
        Aim aim{lastShot.u, lastShot.v};
        if (current < segs.size()) {
            const Seg &seg = segs[current];
            switch (seg.kind) {
            case SegKind::hold:
                aim = {seg.u0, seg.v0};
                break;
            case SegKind::glide: {
                const double e = ZoomMath::smootherstep(std::clamp((t - seg.t0) / (seg.t1 - seg.t0), 0.0, 1.0));
                aim = {seg.u0 + (seg.u1 - seg.u0) * e, seg.v0 + (seg.v1 - seg.v0) * e};
                break;
            }
            case SegKind::drift: {
                needDrift();
                Aim d{clampU(driftU[k]), clampV(driftV[k])};
                // Drifts last over 1 s, so r lies between 0.5 and 1 and the two eases never
                // overlap. A drift from 4 to 7 s eases during 4–5 and 6–7 and follows the cursor
                // freely in between.
                const double r = std::min(0.5 * (seg.t1 - seg.t0), kLongestDriftEase);
                if (t < seg.t0 + r) {
                    const double e = ZoomMath::smootherstep((t - seg.t0) / r);
                    d = {seg.u0 + (d.u - seg.u0) * e, seg.v0 + (d.v - seg.v0) * e};
                }
                if (t > seg.t1 - r) {
                    const double e = ZoomMath::smootherstep((seg.t1 - t) / r);
                    d = {seg.u1 + (d.u - seg.u1) * e, seg.v1 + (d.v - seg.v1) * e};
                }
                aim = d;
                break;
            }
            }
        }
        result.u[k] = clampU(aim.u);
        result.v[k] = clampV(aim.v);
    }
    return result;
}

ZoomAutoPlanner::Plan ZoomAutoPlanner::planPath(const CursorPath &path, double start, double end,
                                                double sourceOffset, double speed, double marginU, double marginV)
{
    // Checked before the sample count is computed, which keeps it at 216001 or fewer.
    if (!path.isUsable() || !std::isfinite(start) || !std::isfinite(end) || !std::isfinite(sourceOffset)
        || !std::isfinite(speed) || end < start || end - start > kLongestSpan)
        return {};
    // A span of 1.01 s gives 62 samples, the last pinned to `end`. An empty span still gets two,
    // because plan() centres a single sample instead of following the path.
    const qsizetype n = std::max<qsizetype>(qsizetype(std::ceil((end - start) * kSampleRate)) + 1, 2);
    QList<double> us(n);
    QList<double> vs(n);
    for (qsizetype k = 0; k < n; ++k) {
        const double t = std::min(start + double(k) / kSampleRate, end);
        const QPointF at = path.position(sourceOffset + speed * t);
        us[k] = at.x();
        vs[k] = at.y();
    }
    return plan(us, vs, marginU, marginV);
}

} // namespace kinora
