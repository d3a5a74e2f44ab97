#pragma once

#include "model/FrameCatalog.h"
#include "model/FrameDescriptor.h"
#include "model/Framing.h"
#include "model/SceneElement.h"
#include "model/SceneLook.h"
#include "model/ScreenContent.h"

#include <QList>

#include <optional>

// The world plane in front of a scene's camera, where media sit as 3D objects, and the
// frame fractions that layouts speak in. Pure functions of the model.
namespace kinora::editing {

// The project's output size in pixels; each side counts as at least 1.
struct OutputSize
{
    int width = 1920;
    int height = 1080;

    double w() const { return width < 1 ? 1.0 : double(width); }
    double h() const { return height < 1 ? 1.0 : double(height); }
    double aspect() const { return w() / h(); }
};

// The camera every stage of the page builds when its scene has none.
CameraConfig defaultCamera();

// A scene's camera, or the default one.
CameraConfig sceneCamera(const std::optional<CameraConfig> &camera);

struct VisiblePlane
{
    CameraConfig camera;
    double visibleWidth = 0;
    double visibleHeight = 0;
};

// The part of the plane through the look-at point that the camera shows, in world units.
// A camera that cannot show a plane (a field of view outside (0, 180) degrees, the camera
// on its look-at point, non-finite values) is measured with the default camera's field
// of view or distance in place of the broken value, so callers never see an infinity,
// NaN or an empty plane.
VisiblePlane visiblePlaneSize(const std::optional<CameraConfig> &camera, OutputSize output);

// A device model's size stood upright: the raw size vector turned about x, y and z by the
// upright angles (each step only when its angle is not 0); w = |x|, h = |y|.
struct Footprint
{
    double w = 0;
    double h = 0;
};
Footprint uprightFootprint(const FrameCatalog::Metrics &metrics);

// Width / height of flat media: the content's pixel size when both sides are at least 1,
// else a phone screen (9 / 19.5).
double flatMediaAspect(const std::optional<ScreenContent> &content);

// True for no descriptor or a flat one.
bool isFlat(const std::optional<FrameDescriptor> &frame);

// A solved placement and the centre of the media on the plane.
struct PlaneGeometry
{
    FramingState framing;
    double x = 0;
    double y = 0;
};

// Where media sits and how large it is for a framing spec.
PlaneGeometry elementPlaneGeometry(const std::optional<ScreenContent> &content,
                                   const std::optional<FrameDescriptor> &frame, const FramingSpec &spec,
                                   const std::optional<CameraConfig> &camera, OutputSize output);

// The framing of media without a spec: 85 % of the visible plane, no position.
FramingState defaultElementPlaneGeometry(const std::optional<ScreenContent> &content,
                                         const std::optional<FrameDescriptor> &frame,
                                         const std::optional<CameraConfig> &camera, OutputSize output);

// The width in output pixels of a text column beside media laid out with `spec`.
double textMaxWidth(const FramingSpec &spec, OutputSize output);

// With no text or logo left among `elements`, lays every media element that is on another
// layout onto the "centered" one. True when something changed.
bool recenterMedia(QList<SceneElement> &elements, const std::optional<CameraConfig> &camera, OutputSize output);

} // namespace kinora::editing
