/*
 * Works out how large a media plane or device model must be, and where it must stand, to fill a
 * given part of the camera's view. The camera and the output's aspect give the world-space size of
 * what is visible at the look-at point; a framing spec picks a region of that, and the media's
 * aspect or the device's upright footprint is fitted into it. The resulting framing state records
 * the spec and the aspect it was solved for, and recentering later reads that spec to decide which
 * elements to solve again.
 */
#include "editing/WorldPlane.h"

#include "editing/SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace kinora::editing {

namespace {

constexpr double kPhoneAspect = 9.0 / 19.5;
constexpr double kDefaultFov = 50;
constexpr double kDefaultDistance = 0.35;

double distanceOf(const CameraConfig &c)
{
    const double dx = c.x - c.lookAtX, dy = c.y - c.lookAtY, dz = c.z - c.lookAtZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// `value` clamped into the interval between `a` and `b`, whichever is smaller being the lower
// bound.
double clampBetween(double value, double a, double b)
{
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// The span [start, start + extent] cut to the frame [0, 1]; a span that lies wholly outside
// the frame is kept as it is.
std::pair<double, double> insideTheFrame(double start, double extent)
{
    const double lo = std::max(start, 0.0);
    const double hi = std::min(start + extent, 1.0);
    if (hi - lo > 1e-6)
        return {lo, hi};
    return {start, start + extent};
}

// Empty for a missing frame, an id the catalog does not know, or an entry without metrics; callers
// then leave the wrapper scale unset.
std::optional<Footprint> deviceFootprint(const std::optional<FrameDescriptor> &frame)
{
    if (!frame)
        return std::nullopt;
    const std::optional<FrameCatalog::Entry> entry = FrameCatalog::entry(frame->catalogID);
    if (!entry || !entry->metrics)
        return std::nullopt;
    return uprightFootprint(*entry->metrics);
}

} // namespace

CameraConfig defaultCamera()
{
    return CameraConfig{kDefaultFov, 0, 0.06, kDefaultDistance, 0, 0.06, 0};
}

CameraConfig sceneCamera(const std::optional<CameraConfig> &camera)
{
    return camera ? *camera : defaultCamera();
}

VisiblePlane visiblePlaneSize(const std::optional<CameraConfig> &camera, OutputSize output)
{
    VisiblePlane plane;
    plane.camera = sceneCamera(camera);
    double fov = plane.camera.fov;
    // A field of view outside (0, 180) or a camera sitting on its look-at point would give a zero,
    // negative or infinite plane, so each falls back on its own. Only the size uses the fallbacks;
    // plane.camera keeps the values it was given.
    if (!std::isfinite(fov) || fov <= 0 || fov >= 180)
        fov = kDefaultFov;
    double distance = distanceOf(plane.camera);
    if (!std::isfinite(distance) || distance <= 1e-9)
        distance = kDefaultDistance;
    // fov / 2 in radians is fov * pi / 360. The defaults, 50 degrees at 0.35, give 2 * 0.35 *
    // tan(25°), about 0.326 high.
    plane.visibleHeight = 2 * distance * std::tan(fov * std::numbers::pi / 360);
    if (!std::isfinite(plane.visibleHeight) || plane.visibleHeight <= 0)
        plane.visibleHeight = 2 * kDefaultDistance * std::tan(kDefaultFov * std::numbers::pi / 360);
    plane.visibleWidth = plane.visibleHeight * output.aspect();
    return plane;
}

// Turns the raw size as a vector about X, then Y, then Z; the order matters because each turn uses
// the previous result. A quarter turn about X makes y equal to -z0, which is why the signs are
// dropped at the end.
Footprint uprightFootprint(const FrameCatalog::Metrics &m)
{
    double x = m.rawSizeX, y = m.rawSizeY, z = m.rawSizeZ;
    if (const double a = m.uprightRotationX; a != 0) {
        const double y0 = y, z0 = z;
        y = y0 * std::cos(a) - z0 * std::sin(a);
        z = y0 * std::sin(a) + z0 * std::cos(a);
    }
    // z is not updated here, since the Z turn and the result need only x and y.
    if (const double b = m.uprightRotationY; b != 0)
        x = x * std::cos(b) + z * std::sin(b);
    if (const double c = m.uprightRotationZ; c != 0) {
        const double x0 = x, y0 = y;
        x = x0 * std::cos(c) - y0 * std::sin(c);
        y = y0 * std::cos(c) + x0 * std::sin(c);
    }
    return {std::fabs(x), std::fabs(y)};
}

double flatMediaAspect(const std::optional<ScreenContent> &content)
{
    if (content && content->width && content->height && *content->width >= 1 && *content->height >= 1)
        return double(*content->width) / double(*content->height);
    return kPhoneAspect;
}

bool isFlat(const std::optional<FrameDescriptor> &frame)
{
    return !frame || frame->style == FrameDescriptor::Style::flat;
}

// Solves size first and position second, because the position's limits depend on the solved width
// and height.
PlaneGeometry elementPlaneGeometry(const std::optional<ScreenContent> &content,
                                   const std::optional<FrameDescriptor> &frame, const FramingSpec &spec,
                                   const std::optional<CameraConfig> &camera, OutputSize output)
{
    const VisiblePlane plane = visiblePlaneSize(camera, output);
    const double visW = plane.visibleWidth, visH = plane.visibleHeight;
    const double lookAtX = plane.camera.lookAtX, lookAtY = plane.camera.lookAtY;
    // The margin is a share of the visible height on all four sides, so it is equally wide in
    // world units whatever the output's aspect.
    const double m = visH * spec.margin;
    // The side layouts' regions reach past the frame so that only their inner edge matters;
    // the media is solved on the part inside the frame, or it would sit on the frame's edge.
    const auto [u0, u1] = insideTheFrame(spec.regionX, spec.regionW);
    const auto [v0, v1] = insideTheFrame(spec.regionY, spec.regionH);
    const double left = lookAtX + visW * (u0 - 0.5) + m;
    const double right = lookAtX + visW * (u1 - 0.5) - m;
    // Region v grows downwards while world y grows upwards, hence 0.5 - v here against u - 0.5 for
    // x.
    const double top = lookAtY + visH * (0.5 - v0) - m;
    const double bottom = lookAtY + visH * (0.5 - v1) + m;
    // Margins can use up a narrow region; the floor keeps the sizes below positive.
    const double rw = std::max(right - left, 1e-6);
    const double rh = std::max(top - bottom, 1e-6);
    const bool contain = spec.fit == FramingSpec::Fit::contain;

    PlaneGeometry result;
    double pw = 0, ph = 0;
    if (isFlat(frame)) {
        const double aspect = std::max(flatMediaAspect(content), 1e-9);
        // hA is the height at which the width fits, hB the one at which the height fits. For a 0.4
        // by 0.3 region, aspect 2 and coverage 1 they are 0.2 and 0.3: contain takes 0.2, while
        // the other fit takes 0.3 and overflows sideways at a width of 0.6.
        const double hA = rw * spec.coverage / aspect;
        const double hB = rh * spec.coverage;
        const double h = contain ? std::min(hA, hB) : std::max(hA, hB);
        pw = aspect * h;
        ph = h;
        result.framing.planeHeight = h;
    } else if (const std::optional<Footprint> footprint = deviceFootprint(frame)) {
        if (footprint->w > 0 && footprint->h > 0) {
            const double sA = rw * spec.coverage / footprint->w;
            const double sB = rh * spec.coverage / footprint->h;
            const double s = contain ? std::min(sA, sB) : std::max(sA, sB);
            result.framing.wrapperScale = s;
            pw = footprint->w * s;
            ph = footprint->h * s;
        }
    }
    const double aimX = left + rw * spec.anchorU;
    const double aimY = top - rh * spec.anchorV;
    // A plane smaller than the region stays inside it. For a larger one the two limits swap order,
    // and the clamp keeps the region covered instead: with a region of 0 to 1 and a width of 1.5,
    // x stays within 0.25 to 0.75.
    result.x = clampBetween(aimX, left + pw / 2, right - pw / 2);
    result.y = clampBetween(aimY, bottom + ph / 2, top - ph / 2);
    result.framing.solvedAspect = output.aspect();
    result.framing.spec = spec;
    return result;
}

// Fits the element within 85% of the visible width and height. No spec is stored, so recenterMedia
// leaves such an element alone.
FramingState defaultElementPlaneGeometry(const std::optional<ScreenContent> &content,
                                         const std::optional<FrameDescriptor> &frame,
                                         const std::optional<CameraConfig> &camera, OutputSize output)
{
    const VisiblePlane plane = visiblePlaneSize(camera, output);
    FramingState state;
    if (isFlat(frame)) {
        const double aspect = std::max(flatMediaAspect(content), 1e-9);
        state.planeHeight = std::min(plane.visibleHeight * 0.85, plane.visibleWidth * 0.85 / aspect);
    } else if (const std::optional<Footprint> footprint = deviceFootprint(frame)) {
        const double w = std::max(footprint->w, 1e-9);
        const double h = std::max(footprint->h, 1e-9);
        state.wrapperScale = std::min(plane.visibleWidth * 0.85 / w, plane.visibleHeight * 0.85 / h);
    }
    state.solvedAspect = output.aspect();
    return state;
}

// Text beside the media gets the free side band less 4% of the output height, but at least a tenth
// of the width. A band of 0.4 at 1920 by 1080 gives 768 - 43.2 = 724.8; without a side band it is
// 90% of the width.
double textMaxWidth(const FramingSpec &spec, OutputSize output)
{
    if (spec.fit == FramingSpec::Fit::contain) {
        if (const std::optional<FramingSpec::FreeBand> band = spec.freeBand(); band && band->isSide)
            return std::max(output.w() * band->extent - output.h() * 0.04, output.w() * 0.1);
    }
    return output.w() * 0.9;
}

// Does nothing if the scene holds any text or logo element. Returns whether an element changed; a
// repeated call finds the centered spec already stored and returns false.
bool recenterMedia(QList<SceneElement> &elements, const std::optional<CameraConfig> &camera, OutputSize output)
{
    for (const SceneElement &element : std::as_const(elements)) {
        if (element.kind == SceneElement::Kind::text || element.kind == SceneElement::Kind::logo)
            return false;
    }
    const std::optional<PlacementPreset> centered = PlacementPreset::preset(QStringLiteral("centered"));
    if (!centered)
        return false;
    bool changed = false;
    for (SceneElement &element : elements) {
        if (element.kind != SceneElement::Kind::media || !element.framing || !element.framing->spec
            || *element.framing->spec == centered->spec)
            continue;
        const PlaneGeometry geometry = elementPlaneGeometry(element.content, element.frame, centered->spec, camera, output);
        element.framing = geometry.framing;
        // The position goes into both the animated defaults and the element's own x and y, so the
        // two must be changed together. The tilt is set as well, or the old layout's rotation
        // would remain.
        setAnimatedDefault(element, QStringLiteral("position.x"), geometry.x);
        setAnimatedDefault(element, QStringLiteral("position.y"), geometry.y);
        setAnimatedDefault(element, QStringLiteral("rotation.y"), centered->spec.tiltY);
        element.x = geometry.x;
        element.y = geometry.y;
        changed = true;
    }
    return changed;
}

} // namespace kinora::editing
