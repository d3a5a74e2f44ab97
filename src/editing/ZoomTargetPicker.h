#pragma once

#include "editing/SceneGeometry.h"
#include "model/Project.h"
#include "model/Segments.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace kinora {

class ProjectController;

// What the zoom target sheet shows and converts with: a still of the scene at its neutral
// framing and the geometry that maps between three spaces: the world plane (world units, y
// up), the still (0...1 from its top-left corner) and the hero media (u, v: 0...1 from its
// top-left corner). Made once per opening and never changed.
struct ZoomTargetPickerContext
{
    using Region = editing::HeroPanGeometry::Region;

    QUuid segmentID;
    QUuid sceneID;
    double level = 1;
    QImage image;
    double lookAtX = 0;
    double lookAtY = 0;
    double visibleWidth = 0;
    double visibleHeight = 0;
    double planeX = 0; // the hero's centre, absolute
    double planeY = 0;
    double halfW = 0;
    double halfH = 0;
    Region region;
    std::optional<QPointF> initialMediaTarget; // (u, v)

    // A media point on the still; not clamped.
    QPointF imagePoint(QPointF mediaTarget) const;
    // The media point under a still point, clamped to the media; the centre when the hero
    // has no size.
    QPointF mediaTarget(QPointF imagePoint) const;
    // The part of the still a zoom aimed at `pin` with `level` shows, moved as the camera
    // rig moves it to keep the media in its region.
    QRectF zoomWindow(QPointF pin, double level) const;
    // A point of the picture (in its own units, `size` large) as a pin on the part of the
    // hero media the still shows.
    QPointF clampedPin(QPointF location, QSizeF size) const;
};

} // namespace kinora

namespace kinora::editing {

// The level a picked target is stored with: the nearest multiple of 0.05 (halves away from
// zero), then within 0.5...3.0.
double snappedPickerLevel(double level);

// Prepares and opens the sheet for a zoom of the selected scene: stops playback, moves the
// playhead into the zoom, takes a still of the scene at its neutral framing, puts the rig
// back and publishes the context in the controller's zoomTargetPicker. Ends silently for
// another scene, a scene not in the page or one without hero media; `done` (optional) runs
// when it has ended either way.
void openZoomTargetPicker(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &segment,
                          std::function<void()> done = {});

// The sheet's "Set Target": closes the sheet and stores the pin's media point and the level
// as a fixed target ("Set Zoom Target"); following the cursor turns off. Nothing else when
// the zoom is gone or already aims there at that level.
void setZoomTarget(ProjectController &controller, const ZoomTargetPickerContext &context, QPointF pin, double level);

} // namespace kinora::editing
