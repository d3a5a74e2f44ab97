#pragma once

#include "editing/WorldPlane.h"
#include "model/Segments.h"
#include "model/VideoScene.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>

namespace kinora {

class ProjectController;

// What the callout region sheet is opened with: a still of the scene seen through its own
// camera (rig at rest, callout hidden), where the scene's main media lies in it, and the
// callout's region when the sheet opened. Published when the sheet opens, before the page has
// made the still, and once more with the still (or without it, when the page could not make
// one). Still points are fractions of the still (x to the right, y down, from the top-left
// corner); media points (u, v) fractions of the media.
struct CalloutRegionPickerContext
{
    struct Region
    {
        double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        friend bool operator==(const Region &, const Region &) = default;
    };

    QUuid segmentID;
    QUuid sceneID;
    QImage image;              // null until the still has come
    QSize frameSize;           // the project's output size: the still's shape before it comes
    bool stillMissing = false; // the page could not make the still
    double lookAtX = 0; // the world-plane point at the still's centre
    double lookAtY = 0;
    double visibleWidth = 1; // the plane's extent the still shows, world units
    double visibleHeight = 1;
    double planeX = 0; // the media's centre on the plane
    double planeY = 0;
    double halfW = 0; // half the media's extents on the plane
    double halfH = 0;
    Region initialRegion;

    // The still's size, or the frame's while the still has not come.
    QSizeF stillSize() const { return image.isNull() ? QSizeF(frameSize) : QSizeF(image.size()); }
    // Whether `other` is this opening's context (the same callout of the same scene).
    bool sameCallout(const CalloutRegionPickerContext &other) const
    {
        return segmentID == other.segmentID && sceneID == other.sceneID;
    }

    // The media point under a still point, each coordinate clamped to 0...1; (0.5, 0.5) for
    // media without extent.
    QPointF regionPoint(QPointF still) const;
    // The still point of a media point, not clamped.
    QPointF stillPoint(QPointF media) const;
    // The media's rectangle in the still; the whole still for media without extent.
    QRectF mediaRect() const;
    // The rectangle in the still spanned by two media points.
    QRectF stillRect(QPointF mediaA, QPointF mediaB) const;
};

} // namespace kinora

// Opening the callout region sheet over a still of the scene, and committing the region
// drawn in it as one undo step.
namespace kinora::editing {

// The page script that shows a scene through its own camera: the rig at rest, the callout
// hidden, rendered once.
QString calloutPickerPoseScript(const QString &compositionID);

// The sheet's context for a callout of the scene as it stands, without its still: the region is
// laid out on the picture the scene's main media shows (on a device, its screen).
CalloutRegionPickerContext calloutRegionContext(OutputSize output, const VideoScene &scene,
                                                const CalloutSegment &segment);

// The media region a rectangle of the still stands for: corners mapped and sorted, each side
// at least 0.05 (grown inside the media).
CalloutRegionPickerContext::Region calloutRegionForRect(const CalloutRegionPickerContext &context,
                                                        const QRectF &stillRect);

// For a callout of the selected scene whose media has extent: stops playback and publishes
// the context of the callout as it is now in the controller's calloutRegionPicker at once, so
// the sheet shows without waiting for the page; then moves the playhead to the callout's
// middle unless it lies inside it, takes a still of the scene at the callout's start with the
// rig at rest and the callout hidden (the plain render, without the scene's effects), puts the
// page back at the playhead and publishes the context again with the still, while the sheet is
// still open for it. `done` runs when the
// opening ends, whether or not a sheet opened.
void openCalloutRegionPicker(ProjectController &controller, const VideoScene &scene, const CalloutSegment &segment,
                             std::function<void()> done = {});

// Closes the sheet and stores the region of `stillRect` on the context's callout as "Set
// Callout Region"; no step when the callout is gone or its region does not change.
void setCalloutRegion(ProjectController &controller, const CalloutRegionPickerContext &context, const QRectF &stillRect);

} // namespace kinora::editing
