#pragma once

#include "editing/SceneGeometry.h"
#include "editing/WorldPlane.h"
#include "model/Keyframes.h"
#include "model/Segments.h"

#include <QList>
#include <QString>

#include <optional>

namespace kinora {
class VideoScene;
}

// The page's camera rig (distance, targetX, targetY, orbitX, orbitY) keyed from a scene's
// zoom segments and camera motion preset, and the script that sets the rig directly. Pure.
namespace kinora::editing {

// The five rig values; the rest pose is distance 1 and zero offsets and orbits.
struct RigPose
{
    double distance = 1;
    double targetX = 0;
    double targetY = 0;
    double orbitX = 0;
    double orbitY = 0;
    friend bool operator==(const RigPose &, const RigPose &) = default;
};

// What the keyframes are computed from.
struct RigScene
{
    double duration = 0;
    std::optional<CameraConfig> camera;
    QList<SceneElement> elements;

    static RigScene of(const VideoScene &scene);
};

// The usable zooms of a scene (end > 0, start < end, start before max(duration, 0.1)),
// ordered by start.
QList<ZoomSegment> validZoomSegments(const QList<ZoomSegment> &segments, double duration);

// The camera rig keyframes of the usable `segments` under the preset `presetID`: "distance",
// the preset's orbit properties by name, and "targetX"/"targetY" when they ever leave 0.
// Samples 30 per second over ramps and cursor-following zooms (10 per second over the whole
// scene with a preset); every keyframe eases "none". Segment times are first brought inside
// the scene, so a stored zoom that runs past it (or to a huge or infinite time) costs no
// more than one that ends with the scene. `assets` reads the hero's cursor track.
AnimationProps cameraKeyframes(const RigScene &scene, const std::optional<QString> &presetID,
                               const QList<ZoomSegment> &segments, OutputSize output, const AssetLookup &assets);

// The preset's plain move over a duration: none without a (known) preset, no properties for
// a preset without tracks.
std::optional<AnimationProps> baseCameraAnimation(const std::optional<QString> &presetID, double duration);

// The named property of `animation` at time t, or `fallback` without one.
double cameraValue(const std::optional<AnimationProps> &animation, QStringView name, double t, double fallback);
double cameraValue(const QList<AnimatedProperty> &properties, QStringView name, double t, double fallback);

// The rig pose of `animation` at time t (missing properties rest).
RigPose rigPoseAt(const std::optional<AnimationProps> &animation, double t);

// The script that writes a pose into a composition's rig and renders it; the id is an
// escaped string literal.
QString cameraRigScript(const QString &compositionID, const RigPose &pose);

} // namespace kinora::editing
