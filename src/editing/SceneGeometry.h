#pragma once

#include "model/Keyframes.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"
#include "model/Segments.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kinora {
class Project;
class VideoScene;
} // namespace kinora

// Small queries about a scene's geometry that zooms, callouts, layouts and the timeline
// share: the hero media element and where it lies on the world plane, animated defaults,
// zoom segments in play order, cursor samples of a recording and camera preset tracks.
namespace kinora::editing {

// ---- Animated defaults -------------------------------------------------------------------

// The default value of the element's first animated property of that name (keyframes are
// not consulted); nothing without such a property.
std::optional<double> animatedDefault(const SceneElement &element, QStringView name);

// Sets the default of the first property of that name (its keyframes stay), or appends a
// new property with that default and no keyframes; creates the animation when missing.
void setAnimatedDefault(SceneElement &element, const QString &name, double value);

// Multiplies the first property of that name, default and every keyframe value, by `factor`.
void scaleAnimatedProperty(SceneElement &element, QStringView name, double factor);

// ---- The hero ----------------------------------------------------------------------------

// The index of the scene's main media element: the first media element whose content has a
// cursor track, else the first media element; nothing without media.
std::optional<qsizetype> heroIndex(const QList<SceneElement> &elements);

// Where the hero lies on the world plane.
struct HeroPanGeometry
{
    struct Region
    {
        double x = 0;
        double y = 0;
        double w = 1;
        double h = 1;
        double margin = 0;
        friend bool operator==(const Region &, const Region &) = default;
    };

    std::optional<SceneElement> hero;
    double planeX = 0; // centre on the plane, world units
    double planeY = 0;
    double halfW = 0; // half extents on the plane; 0 when unknown
    double halfH = 0;
    Region region; // the hero layout's region (frame fractions) and margin
};

// The hero's placement from the model alone. Without a hero the centre is the camera's
// look-at point and the extents are 0.
HeroPanGeometry heroPanGeometry(const QList<SceneElement> &elements, const CameraConfig &camera);

// Where the picture the hero shows lies on the plane: flat media show it whole; a device shows
// it on its screen, centred on the device (its body's extents when the catalogue does not
// know the screen).
HeroPanGeometry heroScreenGeometry(const QList<SceneElement> &elements, const CameraConfig &camera);

// Whether the scene's hero lies on the plane its camera shows with an extent (at the project's
// output size): only then can its zooms be aimed and its callouts given a region.
bool heroHasExtent(const Project &project, const VideoScene &scene);

// Whether zooms of the scene can follow the recorded cursor: its first media element with a
// cursor track is shown flat.
bool supportsCursorFollow(const QList<SceneElement> &elements);

// The media's width and height on the plane from its solved framing; nothing when the
// framing carries neither a plane height nor a usable device scale.
struct PlaneSize
{
    double width = 0;
    double height = 0;
};
std::optional<PlaneSize> mediaPlaneSize(const FramingState &framing, const std::optional<ScreenContent> &content,
                                        const std::optional<FrameDescriptor> &frame);

// ---- Zoom support ------------------------------------------------------------------------

// The segments that can play in a scene of that duration (end > 0, start < end, start
// before max(duration, 0.1)), unclipped, ordered by start (stable).
QList<ZoomSegment> normalizedZoomSegments(const QList<ZoomSegment> &segments, double sceneDuration);

// A recording's cursor samples: times (seconds of the recording), positions as fractions of
// the capture area, and the press times sorted.
struct CursorSamples
{
    QList<double> times;
    QList<double> xs;
    QList<double> ys;
    QList<double> presses;
};

// Looks up an asset file's bytes by file name.
using AssetLookup = std::function<std::optional<QByteArray>(const QString &fileName)>;

// The samples of the element's cursor track, read from the document's asset files; nothing
// when the element has no track, the track is not a document asset or cannot be read.
std::optional<CursorSamples> loadCursorSamples(const SceneElement &element, const AssetLookup &assets);

struct CursorPoint
{
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const CursorPoint &, const CursorPoint &) = default;
};

// The cursor at time t, interpolated between the samples around it (held at the ends).
CursorPoint cursorPosition(double t, const QList<double> &times, const QList<double> &xs, const QList<double> &ys);

// The camera rig properties of a built-in camera preset over a scene of that duration;
// nothing for no id or an unknown one.
std::optional<QList<AnimatedProperty>> presetCameraProperties(const std::optional<QString> &presetID,
                                                             double duration);

} // namespace kinora::editing
