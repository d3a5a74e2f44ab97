#include "editing/CalloutRegionPicker.h"

#include "controller/Playhead.h"
#include "controller/ProjectController.h"
#include "controller/Selection.h"
#include "editing/CalloutEdits.h"
#include "editing/EditingText.h"
#include "editing/SceneGeometry.h"
#include "editing/PickerContexts.h"
#include "editing/WorldPlane.h"
#include "preview/PageText.h"
#include "preview/PreviewCapture.h"
#include "preview/PreviewEngine.h"
#include "preview/ThumbnailGenerator.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kinora {

QPointF CalloutRegionPickerContext::regionPoint(QPointF still) const
{
    if (!(halfW > 0) || !(halfH > 0))
        return QPointF(0.5, 0.5);
    const double worldX = lookAtX + (still.x() - 0.5) * visibleWidth;
    const double worldY = lookAtY + (0.5 - still.y()) * visibleHeight;
    const double u = (worldX - (planeX - halfW)) / (halfW + halfW);
    const double v = ((halfH + planeY) - worldY) / (halfH + halfH);
    const auto clamp01 = [](double x) { return x > 0 ? (x > 1 ? 1.0 : x) : 0.0; };
    return QPointF(clamp01(u), clamp01(v));
}

QPointF CalloutRegionPickerContext::stillPoint(QPointF media) const
{
    const double worldX = planeX + (media.x() - 0.5) * (halfW + halfW);
    const double worldY = planeY + (0.5 - media.y()) * (halfH + halfH);
    return QPointF((worldX - lookAtX) / visibleWidth + 0.5, 0.5 - (worldY - lookAtY) / visibleHeight);
}

QRectF CalloutRegionPickerContext::mediaRect() const
{
    if (!(halfW > 0) || !(halfH > 0))
        return QRectF(0, 0, 1, 1);
    const QPointF centre = stillPoint(QPointF(0.5, 0.5));
    const double w = 2 * halfW / visibleWidth;
    const double h = 2 * halfH / visibleHeight;
    return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
}

QRectF CalloutRegionPickerContext::stillRect(QPointF mediaA, QPointF mediaB) const
{
    const QPointF a = stillPoint(mediaA);
    const QPointF b = stillPoint(mediaB);
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::fabs(a.x() - b.x()), std::fabs(a.y() - b.y()));
}

} // namespace kinora

namespace kinora::editing {

namespace {

constexpr double kPickSlack = 1e-9;
constexpr double kMinimumRegion = 0.05;

struct ScenePlacement
{
    VisiblePlane plane;
    HeroPanGeometry hero;
};

// A callout lifts part of the picture the media shows, so its region is laid out on that
// picture: on a device, its screen.
ScenePlacement placementOf(OutputSize output, const VideoScene &scene)
{
    const VisiblePlane plane = visiblePlaneSize(scene.camera(), output);
    return ScenePlacement{plane, heroScreenGeometry(scene.elements(), plane.camera)};
}

OutputSize outputOf(const Project &project)
{
    return OutputSize{project.width(), project.height()};
}

bool hasExtent(const HeroPanGeometry &hero)
{
    return hero.halfW > 0 && hero.halfH > 0;
}

// Grows a side shorter than the minimum, inside 0...1.
void widen(double &lo, double &hi)
{
    if (hi - lo < kMinimumRegion) {
        hi = std::min(lo + kMinimumRegion, 1.0);
        lo = std::max(hi - kMinimumRegion, 0.0);
    }
}

// The steps of an opening after the sheet has shown, one page call after the other; each
// checks that the window is still there.
struct RegionOpening
{
    QPointer<ProjectController> controller;
    QUuid sceneID;
    QUuid segmentID;
    QString compositionID;
    std::function<void()> done;
    // The page shows the still's time, posed, until the opening ends: no strip tile takes it.
    std::shared_ptr<void> snapshotsHeld;

    void finish()
    {
        snapshotsHeld.reset();
        if (done)
            done();
    }
};

// Hands the still to the sheet while one is open for this callout, or word that none comes.
void deliver(const RegionOpening &opening, const std::optional<QImage> &still)
{
    ProjectController *controller = opening.controller;
    if (!controller)
        return;
    const std::shared_ptr<const CalloutRegionPickerContext> shown = controller->calloutRegionPicker();
    if (!shown || shown->segmentID != opening.segmentID || shown->sceneID != opening.sceneID)
        return;
    controller->setCalloutRegionPicker(contextWithStill(*shown, still));
}

// The plain render: the page makes it in a fraction of the time the finished picture
// (effects, twice the size) takes, and drawing the region needs only the scene's layout. Then
// the page goes back to what the timeline says at the playhead, also after a failed capture.
void captureStill(const std::shared_ptr<RegionOpening> &opening)
{
    ProjectController *controller = opening->controller;
    if (!controller)
        return opening->finish();
    controller->previewCapture().captureFrameImage(
        opening->compositionID, preview::FrameProcessing::raw, [opening](std::optional<QImage> still) {
            ProjectController *controller = opening->controller;
            if (!controller)
                return opening->finish();
            controller->engine().seekProject(controller->project().globalTime(), [opening, still] {
                deliver(*opening, still);
                opening->finish();
            });
        });
}

void poseAndCapture(const std::shared_ptr<RegionOpening> &opening)
{
    ProjectController *controller = opening->controller;
    if (!controller)
        return opening->finish();
    preview::PreviewEngine &engine = controller->engine();
    const QString pose = calloutPickerPoseScript(opening->compositionID);
    QPointer<preview::PreviewEngine> engineGuard(&engine);
    engine.pageCalls().call(pose, [opening, engineGuard, pose](const preview::PageCallResult &result) {
        if (!result.ok && engineGuard)
            engineGuard->appendJSLog(JSLogSeverity::error, QStringLiteral("calloutPickerPose"), pose, result.error);
        captureStill(opening);
    });
}

} // namespace

QString calloutPickerPoseScript(const QString &compositionID)
{
    return QStringLiteral("(function(){var sc=window.__plinkwaveScenes&&window.__plinkwaveScenes[")
           + preview::jsString(compositionID)
           + QStringLiteral("];if(!sc)return;var c=sc.objects['pw-camera'];"
                            "if(c){c.distance=1;c.targetX=0;c.targetY=0;c.orbitX=0;c.orbitY=0;}"
                            "var co=sc.objects['pw-callout'];if(co){co.engagement=0;}sc.render();})()");
}

CalloutRegionPickerContext calloutRegionContext(OutputSize output, const VideoScene &scene,
                                                const CalloutSegment &segment)
{
    const ScenePlacement placement = placementOf(output, scene);
    CalloutRegionPickerContext context;
    context.segmentID = segment.id;
    context.sceneID = scene.id();
    context.frameSize = QSize(output.width, output.height);
    placeOnPlane(context, placement.plane, placement.hero);
    context.initialRegion = {segment.u0, segment.v0, segment.u1, segment.v1};
    return context;
}

CalloutRegionPickerContext::Region calloutRegionForRect(const CalloutRegionPickerContext &context,
                                                        const QRectF &stillRect)
{
    const QRectF r = stillRect.normalized();
    const QPointF a = context.regionPoint(r.topLeft());
    const QPointF b = context.regionPoint(r.bottomRight());
    CalloutRegionPickerContext::Region region{std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                                              std::max(a.y(), b.y())};
    widen(region.u0, region.u1);
    widen(region.v0, region.v1);
    return region;
}

void openCalloutRegionPicker(ProjectController &controller, const VideoScene &scene, const CalloutSegment &segment,
                             std::function<void()> done)
{
    auto opening =
        std::make_shared<RegionOpening>(RegionOpening{&controller, scene.id(), segment.id, {}, std::move(done)});
    Project &project = controller.project();
    // An export drives the page itself.
    if (controller.refusesEdits() || project.selectedSceneID() != scene.id() || !scene.compositionID())
        return opening->finish();
    const std::optional<double> offset = project.sceneStart(scene.id());
    if (!offset || !hasExtent(placementOf(outputOf(project), scene).hero))
        return opening->finish();
    // The sheet edits the callout as it is now, not as the caller last saw it.
    const std::optional<CalloutSegment> current = segmentWithID(scene.calloutSegments(), segment.id);
    if (!current)
        return opening->finish();
    opening->compositionID = *scene.compositionID();
    opening->snapshotsHeld = controller.thumbnailGenerator().holdSnapshots();

    if (project.playbackState() == Project::PlaybackState::playing)
        project.setPlaybackState(Project::PlaybackState::stopped);
    controller.setCalloutRegionPicker(
        std::make_shared<CalloutRegionPickerContext>(calloutRegionContext(outputOf(project), scene, *current)));
    const double local = project.globalTime() - *offset;
    if (local < current->start - kPickSlack || local > current->end + kPickSlack)
        seek(controller, *offset + (current->start + current->end) * 0.5);

    // The region is drawn on the media as the callout begins to lift it.
    const double stillTime = *offset + std::clamp(current->start, 0.0, std::max(scene.duration() - kPickSlack, 0.0));
    controller.engine().seekProject(stillTime, [opening] { poseAndCapture(opening); });
}

void setCalloutRegion(ProjectController &controller, const CalloutRegionPickerContext &contextIn, const QRectF &stillRect)
{
    // Closing the sheet may drop the context the caller passed.
    const CalloutRegionPickerContext context = contextIn;
    controller.setCalloutRegionPicker(nullptr);
    const ScenePtr scene = sceneWithID(controller.project(), context.sceneID);
    if (!scene)
        return;
    QList<CalloutSegment> segments = scene->calloutSegments();
    const auto it = std::find_if(segments.begin(), segments.end(),
                                 [&context](const CalloutSegment &s) { return s.id == context.segmentID; });
    if (it == segments.end())
        return;
    const CalloutRegionPickerContext::Region region = calloutRegionForRect(context, stillRect);
    const auto same = [](double a, double b) { return std::fabs(a - b) <= kPickSlack; };
    if (same(region.u0, it->u0) && same(region.v0, it->v0) && same(region.u1, it->u1) && same(region.v1, it->v1))
        return;
    it->u0 = region.u0;
    it->v0 = region.v0;
    it->u1 = region.u1;
    it->v1 = region.v1;
    mutateCalloutSegments(controller, scene->id(), segments, EditingText::tr("Set Callout Region"));
}

} // namespace kinora::editing
