/*
 * Turns a scene's zooms into look-at offsets on the world plane. The build step gives a zoom
 * either a path of samples that follows the cursor or one fixed offset, never both, since the
 * first needs autoTarget absent or true and the second needs it false. Both lists are as long as
 * the segment list, so one index serves them all. Reading an aim at a time interpolates the path
 * and limits it around the smoothed cursor, using the geometry and damping that were stored at
 * build time. Fractions of the media grow downwards and world y grows upwards, hence the flipped
 * sign in each y formula.
 */
#include "editing/ZoomAims.h"

#include "model/ZoomAutoPlanner.h"

#include <algorithm>
#include <cmath>

namespace kinora::editing {

namespace {

constexpr double kSamplesPerSecond = 60;
constexpr double kCursorSigma = 0.05; // seconds
constexpr double kDeadZone = 0.8;     // of the half view

double sampleAt(const QList<double> &list, qsizetype i0, qsizetype i1, double f)
{
    return list[i0] + f * (list[i1] - list[i0]);
}

// The view centre along one axis: kept within the dead zone around the smoothed cursor and
// off the media's edges, unless the view is as wide as the media.
double limitedCentre(double planned, double cursor, double half, double damp)
{
    // From 0.5 on, the edge range half to 1 - half shrinks to a point or turns inside out, so
    // there is nothing to clamp to.
    if (half >= 0.5)
        return planned;
    // With half 0.25 and damp 1 the dead zone is 0.2: a planned 0.3 with the cursor at 0.6 moves
    // to 0.4. A smaller damp keeps the view closer to the cursor.
    const double dz = half * kDeadZone * damp;
    double c = std::min(std::max(planned, cursor - dz), cursor + dz);
    // The edge limit comes last and so beats the dead zone: half 0.25 and a cursor at 0.98 give
    // 0.78, then 0.75.
    c = std::min(std::max(c, half), 1 - half);
    return c;
}

std::optional<AutoPlan> followPlan(const ZoomSegment &segment, const SceneElement &hero, const CursorSamples &track,
                                   const HeroPanGeometry &geometry, const VisiblePlane &plane)
{
    const double length = segment.end - segment.start;
    // One sample more than the steps, so both ends are covered: 0.51 s gives 31 steps and 32
    // samples, the last one held at the segment's end. The minimum of 2 leaves a pair to
    // interpolate even for an empty segment.
    const qsizetype n = std::max<qsizetype>(qsizetype(std::ceil(length * kSamplesPerSecond)) + 1, 2);
    const double offset = hero.sourceOffset.value_or(0);
    const double speed = hero.playbackSpeed.value_or(1);
    QList<double> us(n), vs(n);
    for (qsizetype k = 0; k < n; ++k) {
        const double t = std::min(segment.start + double(k) / kSamplesPerSecond, segment.end);
        // Scene time becomes recording time here: offset 2, speed 1.5 and t = 4 read the cursor at
        // 8 s.
        const CursorPoint at = cursorPosition(offset + speed * t, track.times, track.xs, track.ys);
        us[k] = at.x;
        vs[k] = at.y;
    }
    AutoPlan plan;
    // The media is 2 * halfW wide and half the view is wanted, hence the 4: a visible width of 16
    // at level 4 over halfW 4 gives 4 / 16 = 0.25.
    plan.halfU = std::min((plane.visibleWidth / segment.level) / (4 * geometry.halfW), 0.5);
    plan.halfV = std::min((plane.visibleHeight / segment.level) / (4 * geometry.halfH), 0.5);
    const ZoomAutoPlanner::Plan path = ZoomAutoPlanner::plan(us, vs, plan.halfU, plan.halfV);
    plan.cx = path.u;
    plan.cy = path.v;
    plan.cursorU = ZoomAutoPlanner::smooth(us, kCursorSigma);
    plan.cursorV = ZoomAutoPlanner::smooth(vs, kCursorSigma);
    plan.t0 = segment.start;
    return plan;
}

} // namespace

bool followsCursor(const ZoomSegment &segment)
{
    return segment.autoTarget.value_or(true);
}

bool heroCanFollowCursor(const std::optional<SceneElement> &hero)
{
    return hero && hero->content && hero->content->cursorSrc && isFlat(hero->frame);
}

ZoomAims ZoomAims::build(const QList<ZoomSegment> &segments, const HeroPanGeometry &hero, const VisiblePlane &plane,
                         const std::optional<CursorSamples> &track, double damp)
{
    ZoomAims aims;
    aims.m_plans.resize(size_t(segments.size()));
    aims.m_fixed.resize(size_t(segments.size()));
    aims.m_damp = damp;
    aims.m_planeX = hero.planeX;
    aims.m_planeY = hero.planeY;
    aims.m_halfW = hero.halfW;
    aims.m_halfH = hero.halfH;
    aims.m_lookAtX = plane.camera.lookAtX;
    aims.m_lookAtY = plane.camera.lookAtY;
    const bool sized = hero.halfW > 0 && hero.halfH > 0;
    // Media without a size leaves every entry empty, so no zoom has an aim, and followPlan never
    // divides by a zero half size.
    if (!sized)
        return aims;

    if (heroCanFollowCursor(hero.hero) && track) {
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (followsCursor(segments[i]))
                aims.m_plans[size_t(i)] = followPlan(segments[i], *hero.hero, *track, hero, plane);
        }
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const ZoomSegment &segment = segments[i];
        if (segment.autoTarget == false && segment.targetU && segment.targetV) {
            // With planeX 1, halfW 4, targetU 0.75 and lookAtX 0 the offset is 1 + 8 * 0.25 = 3.
            aims.m_fixed[size_t(i)] = RigOffset{hero.planeX + 2 * hero.halfW * (*segment.targetU - 0.5) - aims.m_lookAtX,
                                                hero.planeY + 2 * hero.halfH * (0.5 - *segment.targetV) - aims.m_lookAtY};
        }
    }
    return aims;
}

const std::optional<AutoPlan> &ZoomAims::plan(qsizetype index) const
{
    // The result is a reference, so an index out of range needs an empty value that outlives the
    // call.
    static const std::optional<AutoPlan> none;
    return index >= 0 && size_t(index) < m_plans.size() ? m_plans[size_t(index)] : none;
}

const std::optional<RigOffset> &ZoomAims::fixedTarget(qsizetype index) const
{
    static const std::optional<RigOffset> none;
    return index >= 0 && size_t(index) < m_fixed.size() ? m_fixed[size_t(index)] : none;
}

std::optional<RigOffset> ZoomAims::aim(qsizetype index, double t) const
{
    if (const std::optional<AutoPlan> &p = plan(index)) {
        const qsizetype count = p->cx.size();
        // Times outside the path hold its first or last sample. With t0 = 2, t = 2.51 gives
        // position 30.6: samples 30 and 31, weighted 0.4 and 0.6.
        const double position = std::clamp((t - p->t0) * kSamplesPerSecond, 0.0, double(count - 1));
        const qsizetype i0 = qsizetype(position);
        const qsizetype i1 = std::min(i0 + 1, count - 1);
        const double f = position - double(i0);
        const double cu = limitedCentre(sampleAt(p->cx, i0, i1, f), sampleAt(p->cursorU, i0, i1, f), p->halfU, m_damp);
        const double cv = limitedCentre(sampleAt(p->cy, i0, i1, f), sampleAt(p->cursorV, i0, i1, f), p->halfV, m_damp);
        return RigOffset{m_planeX + 2 * m_halfW * (cu - 0.5) - m_lookAtX, m_planeY + 2 * m_halfH * (0.5 - cv) - m_lookAtY};
    }
    return fixedTarget(index);
}

double ZoomAims::hasAim(std::optional<qsizetype> index) const
{
    if (!index)
        return 0;
    return plan(*index) || fixedTarget(*index) ? 1.0 : 0.0;
}

} // namespace kinora::editing
