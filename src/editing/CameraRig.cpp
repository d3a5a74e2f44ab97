/*
 * Turns a scene's camera preset and zooms into sampled keyframes for the page's camera rig, and
 * reads poses back out of them. cameraKeyframes first gathers the preset's tracks, the hero's
 * geometry and the aims of the zooms, then picks the sample times, and at each time blends preset
 * and zoom into distance, orbit and target values. Easing and blending are worked out here, so the
 * keyframes carry plain values. rigPoseAt evaluates such an animation at one time, and
 * cameraRigScript writes the pose into the page's camera object and renders.
 */
#include "editing/CameraRig.h"

#include "editing/ZoomAims.h"
#include "model/CameraPreset.h"
#include "model/Ease.h"
#include "model/VideoScene.h"
#include "model/ZoomMath.h"
#include "preview/PageText.h"

#include <QMap>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kinora::editing {

namespace {

using preview::jsNumber;

constexpr double kRampStep = 0.03333333333333333; // 30 samples a second
constexpr double kPresetStep = 0.1;
// The largest orbit, either way, that a preset keeps while a zoom aims at full weight.
constexpr double kOrbitLimit = 0.15;
// Framing regions are given in fractions of the frame; a side this close to 0 or 1 counts as lying
// on the frame's edge.
constexpr double kEdgeLow = 1e-6;
constexpr double kEdgeHigh = 0.999999;
// Stands for the inverse scale when the scale is not above ZoomMath::kSmallestLevel, so that no
// division by zero can occur.
constexpr double kNoScale = 999999999.9999999;

const QString kNone = QStringLiteral("none");

// One preset track evaluated over the scene's progress from 0 to 1. It only points at the track,
// so the preset it came from has to outlive it.
struct TrackValue
{
    const CameraPreset::Track *track = nullptr;

    double at(double progress) const
    {
        // A track from 1 to 0.8 whose ease has reached 0.5 gives 1 - 0.2 * 0.5 = 0.9.
        return track->from + (track->to - track->from) * easeValue(track->ease, progress);
    }
};

// Whole microseconds inside the scene, so samples that coincide merge.
qint64 sampleKey(double t, double duration)
{
    // Also catches NaN, which would otherwise reach the rounding.
    if (!(t > 0))
        return 0;
    return std::llround(std::min(t, duration) * 1e6);
}

// Times where the rig is sampled, ascending.
QList<double> sampleTimes(const QList<ZoomSegment> &segments, const ZoomAims &aims, bool hasPreset, double duration)
{
    std::vector<qint64> keys;
    // The first and last moment of the scene are sampled even without zooms or a preset.
    keys.push_back(sampleKey(0, duration));
    keys.push_back(sampleKey(duration, duration));
    const auto interval = [&](double a, double b) {
        if (a < b) {
            // The steps add up rounding errors, so the last one may fall just short of b; as a
            // whole microsecond it equals b's key and the duplicate is removed below.
            for (double x = a; x < b; x += kRampStep)
                keys.push_back(sampleKey(x, duration));
        }
        keys.push_back(sampleKey(b, duration));
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const ZoomSegment &segment = segments[i];
        // A zoom with a plan can move its aim at any time and is sampled throughout. Any other
        // zoom is sampled only in its ramps, each a third of its length but at most kLongestRamp:
        // a zoom of 0.6 s has ramps of no more than 0.2 s.
        if (aims.plan(i)) {
            interval(segment.start, segment.end);
        } else {
            const double ramp = std::min((segment.end - segment.start) / 3.0, ZoomMath::kLongestRamp);
            interval(segment.start, segment.start + ramp);
            interval(segment.end - ramp, segment.end);
        }
    }
    if (hasPreset) {
        // Preset tracks run over the whole scene, also between zooms, but a coarser step is enough
        // for them.
        for (double x = 0; x < duration; x += kPresetStep)
            keys.push_back(sampleKey(x, duration));
    }
    // unique removes only neighbouring duplicates, so the keys have to be sorted first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QList<double> times;
    times.reserve(qsizetype(keys.size()));
    for (qint64 key : keys)
        times << double(key) / 1e6;
    return times;
}

// A stored zoom's times brought inside [0, duration]; a usable zoom stays usable.
QList<ZoomSegment> insideScene(QList<ZoomSegment> segments, double duration)
{
    for (ZoomSegment &segment : segments) {
        segment.start = std::max(segment.start, 0.0);
        segment.end = std::min(segment.end, duration);
    }
    return segments;
}

// The range a target coordinate may take, with either side optional.
struct Bounds
{
    std::optional<double> lower;
    std::optional<double> upper;

    double apply(double candidate) const
    {
        // Crossed bounds mean that the media is larger than its region. The midpoint then centres
        // it there: lower 0.4 and upper 0.2 give 0.3. std::clamp may not be called with crossed
        // bounds.
        if (lower && upper)
            return *lower <= *upper ? std::clamp(candidate, *lower, *upper) : (*lower + *upper) / 2;
        if (lower)
            return std::max(candidate, *lower);
        if (upper)
            return std::min(candidate, *upper);
        return candidate;
    }
};

Keyframe keyframe(double t, double value)
{
    return Keyframe{QUuid::createUuid(), t, value, kNone};
}

} // namespace

RigScene RigScene::of(const VideoScene &scene)
{
    return RigScene{scene.duration(), scene.camera(), scene.elements()};
}

QList<ZoomSegment> validZoomSegments(const QList<ZoomSegment> &segments, double duration)
{
    return normalizedZoomSegments(segments, duration);
}

AnimationProps cameraKeyframes(const RigScene &scene, const std::optional<QString> &presetID,
                               const QList<ZoomSegment> &usable, OutputSize output, const AssetLookup &assets)
{
    // Progress is t / duration, so the duration is kept at 0.1 s or more; NaN also becomes 0.1.
    const double duration = scene.duration > 0.1 ? scene.duration : 0.1;
    const QList<ZoomSegment> segments = insideScene(usable, duration);

    // The track values below point into this preset, so it has to stay alive until the sampling
    // loop is done.
    const std::optional<CameraPreset> preset = CameraPreset::preset(presetID);
    std::optional<TrackValue> distanceTrack;
    QList<TrackValue> orbitTracks;
    std::optional<TrackValue> targetXTrack, targetYTrack;
    if (preset) {
        // The first distance, targetX and targetY track wins, while each track whose name starts
        // with "orbit" is collected.
        for (const CameraPreset::Track &track : preset->tracks) {
            if (track.property == u"distance" && !distanceTrack)
                distanceTrack = TrackValue{&track};
            if (track.property.startsWith(u"orbit"))
                orbitTracks << TrackValue{&track};
            if (track.property == u"targetX" && !targetXTrack)
                targetXTrack = TrackValue{&track};
            if (track.property == u"targetY" && !targetYTrack)
                targetYTrack = TrackValue{&track};
        }
    }

    const VisiblePlane plane = visiblePlaneSize(scene.camera, output);
    const HeroPanGeometry hero = heroPanGeometry(scene.elements, plane.camera);
    std::optional<CursorSamples> track;
    // The cursor file is read only when a zoom follows the cursor and the hero can be followed and
    // has a size.
    if (hero.hero && heroCanFollowCursor(hero.hero) && hero.halfW > 0 && hero.halfH > 0
        && std::any_of(segments.begin(), segments.end(), followsCursor))
        track = loadCursorSamples(*hero.hero, assets);
    const ZoomAims aims = ZoomAims::build(segments, hero, plane, track, orbitTracks.isEmpty() ? 1.0 : ZoomAims::kOrbitDamp);

    QList<ZoomMath::Segment> spans;
    spans.reserve(segments.size());
    for (const ZoomSegment &segment : segments)
        spans << ZoomMath::Segment{segment.start, segment.end, segment.level};

    const double lookAtX = plane.camera.lookAtX;
    const double lookAtY = plane.camera.lookAtY;
    const double visW = plane.visibleWidth;
    const double visH = plane.visibleHeight;
    // Width over height of the visible plane. The margin is a fraction of the frame's height, and
    // dividing it by the aspect gives the same length across the width: 0.09 at 16:9 becomes about
    // 0.051. The floor keeps that division defined.
    const double aspect = std::max(visH > 1e-9 ? visW / visH : visW / 1e-9, 1e-9);
    const HeroPanGeometry::Region &region = hero.region;

    const QList<double> times = sampleTimes(segments, aims, preset.has_value(), duration);

    AnimatedProperty distance{QUuid::createUuid(), QStringLiteral("distance"), 1.0, {}};
    AnimatedProperty targetX{QUuid::createUuid(), QStringLiteral("targetX"), 0, {}};
    AnimatedProperty targetY{QUuid::createUuid(), QStringLiteral("targetY"), 0, {}};
    QMap<QString, AnimatedProperty> orbits;
    for (const TrackValue &orbit : orbitTracks) {
        if (!orbits.contains(orbit.track->property))
            orbits.insert(orbit.track->property, AnimatedProperty{QUuid::createUuid(), orbit.track->property, 0, {}});
    }
    distance.keyframes.reserve(times.size());
    targetX.keyframes.reserve(times.size());
    targetY.keyframes.reserve(times.size());
    bool movesX = false, movesY = false;

    for (const double t : times) {
        const ZoomMath::State state = ZoomMath::evaluate(spans, t, duration);
        const double s = state.scale;
        const double sFloor = std::max(s, ZoomMath::kSmallestLevel);
        const double invS = s > ZoomMath::kSmallestLevel ? 1 / s : kNoScale;
        const double progress = t / duration;
        const std::optional<qsizetype> active = state.segmentIndex;
        const std::optional<qsizetype> from = state.fromIndex;
        const double mix = state.enterWeight;
        const double amount = state.exitWeight;

        // How far the zoom's aim takes over from the preset: the previous zoom's share moves to
        // the active one's by `mix`, scaled by `amount`. With shares 0 and 1, mix 0.5 and amount
        // 1, w is 0.5.
        double w = 0;
        if (active) {
            const double hA = aims.hasAim(active);
            const double hB = aims.hasAim(from);
            w = amount * (hB + (hA - hB) * mix);
        }

        const double base = distanceTrack ? distanceTrack->at(progress) : 1.0;
        // The preset's distance gives way to 1 as w grows, then the zoom divides it. Base 0.8, w
        // 0.5 and scale 2 give (0.8 + 0.1) / 2 = 0.45.
        distance.keyframes << keyframe(t, (base + w * (1 - base)) / s);

        for (const TrackValue &orbit : orbitTracks) {
            // Magnifying by s would also magnify the orbit, so it is divided by s, and the limit
            // comes in with w. An orbit of 0.5 at scale 2 is 0.25; it stays so at w 0, is 0.2 at w
            // 0.5 and 0.15 at w 1.
            const double v = invS * orbit.at(progress);
            const double c = std::clamp(v, -kOrbitLimit, kOrbitLimit);
            orbits[orbit.track->property].keyframes << keyframe(t, v + w * (c - v));
        }

        // The preset's own target shift fades out as the aim takes over, and shrinks with the
        // zoom.
        const double f = (1 - w) * invS;
        const double baseX = targetXTrack ? f * targetXTrack->at(progress) : 0;
        const double baseY = targetYTrack ? f * targetYTrack->at(progress) : 0;

        // Without an aim the hero's centre keeps its place in the frame while it grows. A centre 2
        // units from the look-at point at scale 2 gives an offset of 1, and the remaining 1 unit,
        // magnified twice, is 2 again.
        const RigOffset fallback{(hero.planeX - lookAtX) * (1 - 1 / sFloor), (hero.planeY - lookAtY) * (1 - 1 / sFloor)};
        RigOffset aim = fallback;
        // aim() is dereferenced unchecked, so a hasAim above 0 has to mean that it returns a
        // value.
        if (active && aims.hasAim(active) > 0) {
            const RigOffset aimA = *aims.aim(*active, t);
            RigOffset aimB = fallback;
            if (from && aims.hasAim(from) > 0)
                aimB = *aims.aim(*from, segments[*from].end);
            // Two blends: from the previous aim to the active one by `mix`, then from the fallback
            // to that result by `amount`, which brings the camera back to the fallback as the zoom
            // ends.
            aim.x = fallback.x + amount * ((aimB.x + (aimA.x - aimB.x) * mix) - fallback.x);
            aim.y = fallback.y + amount * ((aimB.y + (aimA.y - aimB.y) * mix) - fallback.y);
        }

        // Keep the magnified media inside its framing region; a side of the region at the
        // frame's edge sets no bound.
        const double wz = visW / sFloor;
        const double hz = visH / sFloor;
        Bounds horizontal, vertical;
        // Moving the target right moves the media left in the frame, so the region's left side
        // limits the target from above and its right side from below. Bounds that come out as NaN
        // are dropped.
        if (region.x > kEdgeLow) {
            const double u = (hero.planeX - hero.halfW - lookAtX) - wz * (region.x + region.margin / aspect - 0.5);
            if (std::isfinite(u))
                horizontal.upper = u;
        }
        if (region.x + region.w < kEdgeHigh) {
            const double l = (hero.planeX + hero.halfW - lookAtX) - wz * (region.x + region.w - region.margin / aspect - 0.5);
            if (!std::isnan(l))
                horizontal.lower = l;
        }
        // The plane's y runs up and the region's y runs down, so here the region's top gives the
        // lower bound and its bottom the upper one.
        if (region.y > kEdgeLow) {
            const double l = (hero.planeY + hero.halfH - lookAtY) - hz * (0.5 - (region.y + region.margin));
            if (!std::isnan(l))
                vertical.lower = l;
        }
        if (region.y + region.h < kEdgeHigh) {
            const double u = (hero.planeY - hero.halfH - lookAtY) + hz * ((region.y + region.h - region.margin) - 0.5);
            if (!std::isnan(u))
                vertical.upper = u;
        }
        // The bounds apply to the sum, so the preset's shift cannot push the media out of its
        // region either.
        const double x = horizontal.apply(baseX + aim.x);
        const double y = vertical.apply(baseY + aim.y);
        // Tracks that stay at zero throughout are left out below; rigPoseAt reads a missing target
        // as 0, so the pose is the same.
        movesX = movesX || std::abs(x) > 1e-12;
        movesY = movesY || std::abs(y) > 1e-12;
        targetX.keyframes << keyframe(t, x);
        targetY.keyframes << keyframe(t, y);
    }

    AnimationProps animation;
    animation.properties << distance;
    // The map is ordered by name, so the orbit properties come out in a stable order.
    for (const AnimatedProperty &orbit : std::as_const(orbits))
        animation.properties << orbit;
    if (movesX)
        animation.properties << targetX;
    if (movesY)
        animation.properties << targetY;
    return animation;
}

// No properties for the preset means no animation at all, which rebuildCameraMotion takes as a
// sign not to store the preset.
std::optional<AnimationProps> baseCameraAnimation(const std::optional<QString> &presetID, double duration)
{
    std::optional<QList<AnimatedProperty>> properties = presetCameraProperties(presetID, duration);
    if (!properties)
        return std::nullopt;
    return AnimationProps{*std::move(properties)};
}

// The first property of that name decides; a property that is not animated gives `fallback`.
double cameraValue(const QList<AnimatedProperty> &properties, QStringView name, double t, double fallback)
{
    for (const AnimatedProperty &property : properties) {
        if (property.name == name)
            return property.value(t);
    }
    return fallback;
}

double cameraValue(const std::optional<AnimationProps> &animation, QStringView name, double t, double fallback)
{
    return animation ? cameraValue(animation->properties, name, t, fallback) : fallback;
}

RigPose rigPoseAt(const std::optional<AnimationProps> &animation, double t)
{
    // The fallbacks form the rest pose: distance 1, everything else 0.
    return RigPose{cameraValue(animation, u"distance", t, 1.0), cameraValue(animation, u"targetX", t, 0),
                   cameraValue(animation, u"targetY", t, 0), cameraValue(animation, u"orbitX", t, 0),
                   cameraValue(animation, u"orbitY", t, 0)};
}

QString cameraRigScript(const QString &compositionID, const RigPose &pose)
{
    // Does nothing when the page has no such scene or the scene has no camera object. The function
    // wrapper keeps the variables out of the page's globals, and the render comes last so that it
    // draws all five new values together.
    return QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[")
           + preview::jsString(compositionID)
           + QStringLiteral("];if(!sc)return;var o=sc.objects['pw-camera'];if(!o)return;o.distance=")
           + jsNumber(pose.distance) + QStringLiteral(";o.targetX=") + jsNumber(pose.targetX)
           + QStringLiteral(";o.targetY=") + jsNumber(pose.targetY) + QStringLiteral(";o.orbitX=")
           + jsNumber(pose.orbitX) + QStringLiteral(";o.orbitY=") + jsNumber(pose.orbitY)
           + QStringLiteral(";sc.render();})()");
}

} // namespace kinora::editing
