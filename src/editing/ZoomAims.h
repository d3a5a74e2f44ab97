#pragma once

#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"
#include "model/Segments.h"

#include <QList>

#include <optional>
#include <vector>

// Where each zoom of a scene looks: at a fixed point of the hero media, or along a calm path
// that follows the recorded cursor. Pure; evaluated at every sample of the camera rig.
namespace kinora::editing {

// An offset of the camera's look-at point on the world plane, world units.
struct RigOffset
{
    double x = 0;
    double y = 0;
    friend bool operator==(const RigOffset &, const RigOffset &) = default;
};

// The cursor-follow path of one zoom, 60 samples a second from `t0`. Positions are fractions
// of the hero media (u from the left edge, v from the top edge). The four lists have the
// same length, at least 2.
struct AutoPlan
{
    QList<double> cx; // the planned centre of the magnified view
    QList<double> cy;
    QList<double> cursorU; // the smoothed cursor
    QList<double> cursorV;
    double halfU = 0.5; // half the magnified view, fraction of the media, at most 0.5
    double halfV = 0.5;
    double t0 = 0; // scene seconds of the first sample
};

// The aims of a scene's usable zoom segments, by their index in that (start-sorted) list.
class ZoomAims
{
public:
    // Dead-zone damping when the camera also orbits: cos(0.15).
    static constexpr double kOrbitDamp = 0.9887710779360422;

    // `segments` are the usable zooms in play order; `track` the hero's cursor samples (none
    // when it could not be read). `damp` is kOrbitDamp when the camera motion orbits, else 1.
    static ZoomAims build(const QList<ZoomSegment> &segments, const HeroPanGeometry &hero, const VisiblePlane &plane,
                          const std::optional<CursorSamples> &track, double damp);

    // The look-at offset of segment `index` at scene time `t`; none without an aim.
    std::optional<RigOffset> aim(qsizetype index, double t) const;
    // 1 when segment `index` has a plan or a fixed target, else 0 (also for no index).
    double hasAim(std::optional<qsizetype> index) const;

    const std::optional<AutoPlan> &plan(qsizetype index) const;
    const std::optional<RigOffset> &fixedTarget(qsizetype index) const;

private:
    std::vector<std::optional<AutoPlan>> m_plans;
    std::vector<std::optional<RigOffset>> m_fixed;
    double m_damp = 1;
    double m_planeX = 0, m_planeY = 0, m_halfW = 0, m_halfH = 0;
    double m_lookAtX = 0, m_lookAtY = 0;
};

// Whether a zoom wants to follow the cursor (autoTarget absent or true).
bool followsCursor(const ZoomSegment &segment);

// Whether the hero can follow its cursor: it has a cursor track and is shown flat.
bool heroCanFollowCursor(const std::optional<SceneElement> &hero);

} // namespace kinora::editing
