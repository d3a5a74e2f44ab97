#pragma once

#include "editing/SceneGeometry.h"
#include "model/Project.h"
#include "model/Segments.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace kinora {

class ProjectController;

// What the zoom target sheet shows and converts with: a still of the scene at its neutral
// framing and the geometry that maps between three spaces: the world plane (world units, y
// up), the still (0...1 from its top-left corner) and the hero media (u, v: 0...1 from its
// top-left corner). Published when the sheet opens, before the page has made the still, and
// once more with the still (or without it, when the page could not make one).
struct ZoomTargetPickerContext
{
    using Region = editing::HeroPanGeometry::Region;

    QUuid segmentID;
    QUuid sceneID;
    double level = 1;
    QImage image;          // null until the still has come
    QSize frameSize;       // the project's output size: the still's shape before it comes
    bool stillMissing = false; // the page could not make the still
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

    // The still's size, or the frame's while the still has not come.
    QSizeF stillSize() const;
    // Whether `other` is this opening's context (the same zoom of the same scene).
    bool sameZoom(const ZoomTargetPickerContext &other) const
    {
        return segmentID == other.segmentID && sceneID == other.sceneID;
    }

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

// Opens the sheet for a zoom of the selected scene: stops playback and publishes the context
// of the zoom as it is now in the controller's zoomTargetPicker at once, so the sheet shows
// without waiting for the page; then moves the playhead into the zoom, takes a still of the
// scene at its neutral framing (its plain render, without its effects), puts the rig back and
// publishes the context again with the still, while the sheet is still open for it. Ends
// silently for another scene, a zoom that is gone, a scene not in the page or one without hero
// media; `done` (optional) runs when it has ended either way.
void openZoomTargetPicker(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &segment,
                          std::function<void()> done = {});

// The sheet's "Set Target": closes the sheet and stores the pin's media point and the level
// as a fixed target ("Set Zoom Target") on the zoom as it is now; following the cursor turns
// off. Without a level the zoom keeps the level it has. Nothing else when the zoom is gone or
// already aims there at that level.
void setZoomTarget(ProjectController &controller, const ZoomTargetPickerContext &context, QPointF pin,
                   std::optional<double> level);

} // namespace kinora::editing
