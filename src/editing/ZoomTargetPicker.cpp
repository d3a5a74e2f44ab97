/*
 * Lets the user aim a zoom by placing a pin on a still of the scene, and stores the result. Three
 * spaces meet here: fractions of the image and fractions of the media, both with y down, and world
 * units on the plane with y up; the context converts between them. Opening shows the sheet without
 * a still first, then seeks if needed, poses the page at rest, captures it, puts the page back and
 * fills in the still, each wait continuing in a callback. Setting the target closes the sheet,
 * converts the pin to a media fraction and commits the zoom. Scene and zoom are looked up again by
 * id after a wait, as either may have gone.
 */
#include "editing/ZoomTargetPicker.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CameraCommits.h"
#include "editing/EditingText.h"
#include "editing/PickerContexts.h"
#include "editing/WorldPlane.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kinora {

namespace {

constexpr double kEdgeLow = 1e-6;
constexpr double kEdgeHigh = 0.999999;
constexpr double kFloor = 1e-9;

double unit(double x)
{
    // The negated test sends NaN to 0 along with negative values.
    if (!(x > 0))
        return 0;
    return std::min(x, 1.0);
}

} // namespace

// Goes from media fraction to world units to image fraction. With the media and the look-at point
// at 0, halfW 4 and a visible width of 16, media x 0.75 is world 2 and image x 0.625. The visible
// size must not be zero.
QPointF ZoomTargetPickerContext::imagePoint(QPointF media) const
{
    const double x = planeX + (media.x() - 0.5) * 2 * halfW;
    const double y = planeY + (0.5 - media.y()) * 2 * halfH;
    return {(x - lookAtX) / visibleWidth + 0.5, 0.5 - (y - lookAtY) / visibleHeight};
}

// The inverse of imagePoint for points on the media: image x 0.625 gives world 2, then (2 + 4) / 8
// = 0.75. Points beside the media land on its nearest edge, so the two do not round-trip there.
QPointF ZoomTargetPickerContext::mediaTarget(QPointF image) const
{
    // Without a media size the divisions below have no meaning, so the middle stands in; NaN sizes
    // take this way too.
    if (!(halfW > 0) || !(halfH > 0))
        return {0.5, 0.5};
    const double x = lookAtX + (image.x() - 0.5) * visibleWidth;
    const double y = lookAtY + (0.5 - image.y()) * visibleHeight;
    const double u = (x - (planeX - halfW)) / (2 * halfW);
    const double v = ((planeY + halfH) - y) / (2 * halfH);
    return {unit(u), unit(v)};
}

// Gives the part of the unzoomed image that the zoom will show, as image fractions with sides of 1
// / level. The window starts centred on the pin's target and is then shifted so that the zoomed
// media keeps within its region, which means the pin need not be in the middle.
QRectF ZoomTargetPickerContext::zoomWindow(QPointF pin, double level) const
{
    const QPointF media = mediaTarget(pin);
    const double tx = planeX + (media.x() - 0.5) * 2 * halfW - lookAtX;
    const double ty = planeY + (0.5 - media.y()) * 2 * halfH - lookAtY;
    const double lv = level <= kFloor ? kFloor : level;
    const double winW = visibleWidth / lv;
    const double winH = visibleHeight / lv;
    double aspect = visibleWidth / (visibleHeight <= kFloor ? kFloor : visibleHeight);
    aspect = aspect <= kFloor ? kFloor : aspect;
    // The margin is a fraction of the image height, so it is divided by the aspect to become a
    // fraction of the width: 0.05 at 16:9 is about 0.028.
    const double mx = region.margin / aspect;

    std::optional<double> upperX, lowerX, lowerY, upperY;
    // Keeps the media's left edge at or right of region.x + mx in the zoomed view. With the edge
    // at world 1, winW 8, region.x 0.5 and no margin, the centre may not pass 1, which puts the
    // edge at exactly 0.5. A region that starts at the image's own edge sets no limit, so the
    // media may run off that side. The three blocks below do the same for the right, top and
    // bottom edges.
    if (region.x > kEdgeLow) {
        const double u = (planeX - halfW - lookAtX) - winW * (region.x + mx - 0.5);
        if (!std::isnan(u) && u != INFINITY)
            upperX = u;
    }
    if (region.x + region.w < kEdgeHigh) {
        const double l = (planeX + halfW - lookAtX) - winW * (region.x + region.w - mx - 0.5);
        if (!std::isnan(l))
            lowerX = l;
    }
    // World y points up, so the top edge gives the lower limit and the bottom edge the upper one.
    if (region.y > kEdgeLow) {
        const double l = (planeY + halfH - lookAtY) - winH * (0.5 - (region.y + region.margin));
        if (!std::isnan(l))
            lowerY = l;
    }
    if (region.y + region.h < kEdgeHigh) {
        const double u = (planeY - halfH - lookAtY) + winH * (region.y + region.h - region.margin - 0.5);
        if (!std::isnan(u) && u != INFINITY)
            upperY = u;
    }
    const auto bounded = [](double t, const std::optional<double> &lower, const std::optional<double> &upper) {
        // The limits cross when the zoomed media is larger than the region less its margins. Their
        // midpoint then centres the media on the region: lower 3 and upper 1 give 2, whatever the
        // pin says.
        if (lower && upper)
            return *upper >= *lower ? std::min(*upper, std::max(t, *lower)) : (*lower + *upper) / 2;
        if (upper)
            return std::min(t, *upper);
        if (lower)
            return std::max(t, *lower);
        return t;
    };
    const double cx = bounded(tx, lowerX, upperX);
    const double cy = bounded(ty, lowerY, upperY);
    // The centre is an offset from the look-at point, which sits at image 0.5; taking off half the
    // window gives the top left corner.
    return {cx / visibleWidth + 0.5 - 0.5 / lv, 0.5 - cy / visibleHeight - 0.5 / lv, 1 / lv, 1 / lv};
}

QSizeF ZoomTargetPickerContext::stillSize() const
{
    // Until the still arrives the project's frame size stands in, so the sheet has a shape from
    // the start.
    return image.isNull() ? QSizeF(frameSize) : QSizeF(image.size());
}

QPointF ZoomTargetPickerContext::clampedPin(QPointF location, QSizeF size) const
{
    const double w = size.width();
    const double h = size.height();
    double nx = w > 1 ? location.x() / w : location.x();
    double ny = location.y() / std::max(h, 1.0);
    QRectF media(0, 0, 1, 1);
    if (halfW > 0 && halfH > 0) {
        const QPointF c = imagePoint({0.5, 0.5});
        // A half size over the full visible size is half the media's share of the image, hence the
        // factor 2 only for width and height.
        media = QRectF(c.x() - halfW / visibleWidth, c.y() - halfH / visibleHeight, 2 * halfW / visibleWidth,
                       2 * halfH / visibleHeight);
    }
    const QRectF shown = media.intersected(QRectF(0, 0, 1, 1));
    if (!shown.isEmpty() && shown.width() > 0 && shown.height() > 0) {
        nx = std::min(std::max(nx, shown.left()), shown.right());
        ny = std::min(std::max(ny, shown.top()), shown.bottom());
    } else {
        // Media without a size gets the whole image through the default rectangle; this branch
        // serves media that lies wholly outside the image.
        nx = std::clamp(nx, 0.0, 1.0);
        ny = std::clamp(ny, 0.0, 1.0);
    }
    return {nx, ny};
}

} // namespace kinora

namespace kinora::editing {

namespace {

struct PickerGeometry
{
    VisiblePlane plane;
    HeroPanGeometry hero;
};

PickerGeometry pickerGeometry(const ProjectController &controller, const VideoScene &scene)
{
    const Project &project = controller.project();
    PickerGeometry geometry;
    geometry.plane = visiblePlaneSize(scene.camera(), OutputSize{project.width(), project.height()});
    // Uses the camera that visiblePlaneSize settled on, not the scene's raw one, so that the plane
    // and the media are measured alike.
    geometry.hero = heroPanGeometry(scene.elements(), geometry.plane.camera);
    return geometry;
}

bool isSelected(const Project &project, const QUuid &sceneID)
{
    const ScenePtr selected = project.selectedScene();
    return selected && selected->id() == sceneID;
}

std::shared_ptr<ZoomTargetPickerContext> pickerContext(const ProjectController &controller, const VideoScene &scene,
                                                       const ZoomSegment &segment)
{
    const PickerGeometry geometry = pickerGeometry(controller, scene);
    auto context = std::make_shared<ZoomTargetPickerContext>();
    context->segmentID = segment.id;
    context->sceneID = scene.id();
    context->level = segment.level;
    context->frameSize = QSize(controller.project().width(), controller.project().height());
    placeOnPlane(*context, geometry.plane, geometry.hero);
    context->region = geometry.hero.region;
    // A stored target counts only when both halves are there. The still is not set here; it
    // follows through deliver().
    if (segment.targetU && segment.targetV)
        context->initialMediaTarget = QPointF(*segment.targetU, *segment.targetV);
    return context;
}

// The opening's steps after the sheet has shown: the page shows the zoom's frame, is posed at
// rest, gives the still and is put back.
struct Opening
{
    // The waits can outlast the controller. This pointer turns null when it is destroyed, and each
    // step checks it before use.
    QPointer<ProjectController> controller;
    QUuid sceneID;
    QString compositionID;
    QUuid segmentID;
    std::function<void()> done;
    // The page is posed at rest for the still until the opening ends: no strip tile takes it.
    std::shared_ptr<void> snapshotsHeld;

    void finish()
    {
        // The hold goes before `done` runs, so the callback finds strip tiles free to use the page
        // again.
        snapshotsHeld.reset();
        if (done)
            done();
    }

    void pose(std::shared_ptr<Opening> self)
    {
        if (!controller)
            return finish();
        // The capture waits for the page to take the pose, or the still could show it zoomed. The
        // callback owns `self`, which is what keeps this object alive between the steps.
        pokeCameraRig(*controller, compositionID, RigPose{}, [self] { self->capture(self); });
    }

    // The plain render: the page makes it in a fraction of the time the finished picture
    // (effects, twice the size) takes, and aiming needs only the scene's layout.
    void capture(std::shared_ptr<Opening> self)
    {
        if (!controller)
            return finish();
        controller->previewCapture().captureFrameImage(compositionID, preview::FrameProcessing::raw,
                                                       [self](std::optional<QImage> still) {
                                                           // The page is put back whether or not a still came,
                                                           // and before finish() lets strip tiles use it again.
                                                           self->putBack();
                                                           self->deliver(still);
                                                           self->finish();
                                                       });
    }

    void putBack() const
    {
        if (!controller)
            return;
        // The scene may have been deleted during the capture, so it is looked up by id.
        if (const ScenePtr scene = sceneWithID(controller->project(), sceneID))
            pokeCameraRigAtPlayhead(*controller, *scene);
    }

    // Only a sheet still open for this zoom takes the still, or word that none comes.
    void deliver(const std::optional<QImage> &still) const
    {
        if (!controller)
            return;
        const std::shared_ptr<const ZoomTargetPickerContext> shown = controller->zoomTargetPicker();
        // During the wait the user may have closed the sheet or opened it for another zoom, and
        // this still would be wrong there.
        if (!shown || shown->segmentID != segmentID || shown->sceneID != sceneID)
            return;
        // The context shown is const and shared, so a new one with the still replaces it.
        std::shared_ptr<ZoomTargetPickerContext> filled = contextWithStill(*shown, still);
        controller->setZoomTargetPicker(std::move(filled));
    }
};

} // namespace

constexpr double kPickSlack = 1e-9;

double snappedPickerLevel(double level)
{
    // Steps of 0.05: 1.23 * 20 = 24.6 rounds to 25 and gives 1.25. The limits 0.5 and 3 apply
    // afterwards, and NaN becomes 0.5.
    const double snapped = std::round(level * 20) / 20;
    if (!(snapped > 0.5))
        return 0.5;
    return std::min(snapped, 3.0);
}

void openZoomTargetPicker(ProjectController &controller, const ScenePtr &scene, const ZoomSegment &segment,
                          std::function<void()> done)
{
    Project &project = controller.project();
    // Every early return reports through `done` as well, so a caller waiting for it is not left
    // hanging. It holds a reference and must not be used after `done` has been moved into the
    // Opening.
    const auto end = [&done] {
        if (done)
            done();
    };
    // Only the selected scene will do, because the playhead below is read relative to it.
    if (!scene || !isSelected(project, scene->id()) || !scene->compositionID())
        return end();
    const PickerGeometry geometry = pickerGeometry(controller, *scene);
    if (!(geometry.hero.halfW > 0) || !(geometry.hero.halfH > 0))
        return end();
    // The sheet edits the zoom as it is now, not as the caller last saw it.
    const std::optional<ZoomSegment> current = segmentWithID(scene->zoomSegments(), segment.id);
    if (!current)
        return end();
    if (project.playbackState() == Project::PlaybackState::playing)
        project.setPlaybackState(Project::PlaybackState::stopped);

    // Made before the sheet is shown, so the hold on snapshots covers the whole opening.
    auto opening = std::make_shared<Opening>(
        Opening{QPointer<ProjectController>(&controller), scene->id(), *scene->compositionID(), current->id, std::move(done),
                controller.thumbnailGenerator().holdSnapshots()});
    controller.setZoomTargetPicker(pickerContext(controller, *scene, *current));
    const double local = project.playheadInSelectedScene();
    // The still should show a moment inside the zoom, so a playhead outside it goes to the middle
    // first. Posing then waits for the engine's seek to finish, or the still could show the old
    // frame.
    if (local < current->start - kPickSlack || local > current->end + kPickSlack) {
        const double g = project.sceneStart(scene->id()).value_or(0) + (current->start + current->end) * 0.5;
        seek(controller, g);
        controller.engine().seekProject(g, [opening] { opening->pose(opening); });
        return;
    }
    opening->pose(opening);
}

void setZoomTarget(ProjectController &controller, const ZoomTargetPickerContext &context, QPointF pin,
                   std::optional<double> level)
{
    // The sheet closes first, whatever follows; the context may be the one it held.
    const ZoomTargetPickerContext picked = context;
    controller.setZoomTargetPicker(nullptr);
    const ScenePtr scene = sceneWithID(controller.project(), picked.sceneID);
    if (!scene)
        return;
    QList<ZoomSegment> segments = scene->zoomSegments();
    // The list is read afresh, so a zoom deleted while the sheet was open is simply not found.
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const ZoomSegment &s) { return s.id == picked.segmentID; });
    if (found == segments.end())
        return;
    const QPointF media = picked.mediaTarget(pin);
    // Without a new level the stored one stays as it is, even when it is not a multiple of 0.05.
    const double lv = level ? snappedPickerLevel(*level) : found->level;
    // The pin placed on the stored target maps back to it only within rounding.
    const auto same = [](std::optional<double> stored, double picked) {
        return stored && std::abs(*stored - picked) <= kPickSlack;
    };
    // Confirming an unchanged pin adds no undo step. A zoom that still follows the cursor is
    // changed even when its stored target matches, because following has to be switched off.
    if (found->autoTarget == false && same(found->targetU, media.x()) && same(found->targetV, media.y())
        && std::abs(found->level - lv) <= kPickSlack)
        return;
    // ZoomAims uses a stored target only when autoTarget is explicitly false, so the target alone
    // would have no effect.
    found->autoTarget = false;
    found->targetU = media.x();
    found->targetV = media.y();
    found->level = lv;
    commitZoomSegments(controller, scene, segments, EditingText::tr("Set Zoom Target"));
}

} // namespace kinora::editing
