// The zoom and callout lanes over an 8 s scene with a recording that has a cursor track: the
// panel at rest with a zoom selected (levels 1.25×, 0.9× and 2×, "Cursor" and "Manual" badges,
// a short chip drawn 22 px wide), the ghost of the zoom a click would add, a zoom dragged until
// its start snaps to the previous zoom's end, and a callout under the pointer with its handles.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "timeline/panel/SegmentLaneRow.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>

namespace kinora::gallery {
namespace {

// Sets up real timeline widgets over small made-up projects and leaves them in states that
// normally need a user's hand. The four sections each build a project of their own through
// segmentGalleryProject, so a selection or drag in one cannot show in another. The fixture carries
// the segment ids from the project builder to the code that selects, finds or drags a chip. States
// are reached through the controller's selection or through mouse events sent straight to a lane,
// after the lane has its size and scene. Each fixture is then parented to the widget that uses its
// controller, so the two live equally long.
class SegmentGalleryFixture : public GalleryProjectFixture
{
public:
    // Fresh ids are made on every build, so they are kept here for looking up chips later; they
    // stay null until segmentGalleryProject fills them in.
    QUuid firstZoom;
    QUuid lastZoom;
    QUuid lastCallout;
};

// `autoTarget` has three states: unset, true and false. Only an explicit false gets a fixed target
// point; the other two keep the segment's default target values.
ZoomSegment segmentGalleryZoom(double start, double end, double level, std::optional<bool> autoTarget)
{
    ZoomSegment z;
    z.id = QUuid::createUuid();
    z.start = start;
    z.end = end;
    z.level = level;
    z.autoTarget = autoTarget;
    // Compares with an optional that holds false. A plain `!autoTarget` would test for "unset"
    // instead and give the target to the wrong zooms.
    if (autoTarget == std::optional<bool>(false)) {
        z.targetU = 0.3;
        z.targetV = 0.4;
    }
    return z;
}

// Only the times vary; every callout covers the same region, from (0.2, 0.2) to (0.6, 0.5).
CalloutSegment segmentGalleryCallout(double start, double end)
{
    CalloutSegment c;
    c.id = QUuid::createUuid();
    c.start = start;
    c.end = end;
    c.u0 = 0.2;
    c.v0 = 0.2;
    c.u1 = 0.6;
    c.v1 = 0.5;
    c.zoom = 1.2;
    return c;
}

std::unique_ptr<SegmentGalleryFixture> segmentGalleryProject()
{
    auto fixture = std::make_unique<SegmentGalleryFixture>();
    // The length sets the scale of the lanes below: 8 s over a 1000 px track is 125 px per second.
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch"), 8);
    SceneElement media = galleryElement(SceneElement::Kind::media, QStringLiteral("Recording"), 0, std::nullopt);
    ScreenContent video;
    video.type = ScreenContent::Kind::video;
    video.width = 1920;
    video.height = 1080;
    // 240 frames at 30 per second make 8 s, the length of the scene.
    video.frameCount = 240;
    video.extractFps = 30;
    video.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
    media.content = video;
    FramingState framing;
    framing.planeHeight = 0.3;
    framing.solvedAspect = 16.0 / 9.0;
    media.framing = framing;
    scene->setElements({galleryElement(SceneElement::Kind::text, QStringLiteral("Headline"), 0.4, 3.6), media});
    // In time order with free gaps between them, and one zoom for each state of `autoTarget`. The
    // second lasts 0.15 s, which is 18.75 px at 125 px per second, so its true width falls below
    // the 22 px it is drawn at.
    const QList<ZoomSegment> zooms{segmentGalleryZoom(0.5, 1.6, 1.25, std::nullopt),
                                   segmentGalleryZoom(2.0, 2.15, 0.9, false),
                                   segmentGalleryZoom(4.2, 6.0, 2.0, true)};
    scene->setZoomSegments(zooms);
    const QList<CalloutSegment> callouts{segmentGalleryCallout(1.0, 2.6), segmentGalleryCallout(5.0, 6.8)};
    scene->setCalloutSegments(callouts);
    fixture->firstZoom = zooms.first().id;
    fixture->lastZoom = zooms.last().id;
    fixture->lastCallout = callouts.last().id;
    fixture->project->setScenes({scene});
    // segmentGalleryLanes takes its scene from selectedScene(), so the scene has to be selected
    // here.
    fixture->project->setSelectedSceneID(scene->id());
    fixture->project->setGlobalTime(3.1);
    return fixture;
}

// Delivers one left-button or move event synchronously, so the widget has handled it on return and
// the event can live on the stack. `held` is the set of buttons down during the event: a drag's
// moves must pass the left button, a hover's none.
void segmentGallerySend(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The two lanes alone, 1016 px wide (a 1000 px track), after `gesture` ran on them.
QWidget *segmentGalleryLanes(
    const std::function<void(SegmentGalleryFixture &, timeline::SegmentLaneRow &zoom, timeline::SegmentLaneRow &callout)>
        &gesture)
{
    std::unique_ptr<SegmentGalleryFixture> fixture = segmentGalleryProject();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto *zoom = new timeline::ZoomLaneRow(*fixture->controller);
    auto *callout = new timeline::CalloutLaneRow(*fixture->controller);
    // The casts give both entries one type; a braced list of two different pointer types would not
    // compile in a range-for.
    for (timeline::SegmentLaneRow *lane : {static_cast<timeline::SegmentLaneRow *>(zoom),
                                            static_cast<timeline::SegmentLaneRow *>(callout)}) {
        // Size and scene come before the gesture, which asks the lanes for chip and time
        // positions.
        lane->setFixedSize(1016, 34);
        lane->setScene(fixture->project->selectedScene());
        layout->addWidget(lane);
    }
    // Taken before release(), which leaves `fixture` empty; the reference stays valid because
    // `box` owns the object from the next line on.
    SegmentGalleryFixture &held = *fixture;
    fixture.release()->setParent(box);
    gesture(held, *zoom, *callout);
    return box;
}

} // namespace

QWidget *make_segments_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);

    {
        std::unique_ptr<SegmentGalleryFixture> fixture = segmentGalleryProject();
        fixture->controller->setSelection(SelectedItem::zoomSegment(fixture->firstZoom));
        auto *view = new timeline::TimelineView(*fixture->controller, [] {});
        view->setFixedSize(1016, 300);
        fixture.release()->setParent(view);
        layout->addWidget(
            gallerySection(QStringLiteral("The panel, the first zoom selected; a short zoom drawn 22 px wide"), view));
    }
    layout->addWidget(gallerySection(
        QStringLiteral("The pointer at 3.1 s: the ghost of the zoom a click adds, moved into the free gap"),
        segmentGalleryLanes([](SegmentGalleryFixture &, timeline::SegmentLaneRow &zoom, timeline::SegmentLaneRow &) {
            // 3.1 s lies in the gap between the second zoom's end at 2.15 s and the third's start
            // at 4.2 s; y 17 is the middle of the 34 px lane.
            segmentGallerySend(zoom, QEvent::MouseMove, QPointF(zoom.xOf(3.1), 17), Qt::NoButton);
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("The 2× zoom dragged left: its start snapped to the end of the zoom before it"),
        segmentGalleryLanes([](SegmentGalleryFixture &f, timeline::SegmentLaneRow &zoom, timeline::SegmentLaneRow &) {
            // The body right of the chip's badge.
            const QRectF chip = zoom.chipRect(f.lastZoom);
            // The chip lasts 1.8 s, about 225 px, so a point 40 px in from its right edge is well
            // clear of both ends. It is computed once, before the press, since the chip moves
            // during the drag.
            const QPointF body(chip.right() - 40, chip.center().y());
            // No release follows the moves, so the lane is left in the middle of the drag.
            segmentGallerySend(zoom, QEvent::MouseButtonPress, body, Qt::LeftButton);
            segmentGallerySend(zoom, QEvent::MouseMove, body - QPointF(100, 0), Qt::LeftButton);
            // Both moves are measured from the pressed point, not from each other. 252 px is 2.016
            // s, which would put the start at 4.2 - 2.016 = 2.184 s, about 4 px right of the
            // previous zoom's end at 2.15 s and so close enough to snap.
            segmentGallerySend(zoom, QEvent::MouseMove, body - QPointF(252, 0), Qt::LeftButton);
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("The second callout selected, under the pointer: its handles"),
        segmentGalleryLanes([](SegmentGalleryFixture &f, timeline::SegmentLaneRow &, timeline::SegmentLaneRow &callout) {
            f.controller->setSelection(SelectedItem::calloutSegment(f.lastCallout));
            segmentGallerySend(callout, QEvent::MouseMove, callout.chipRect(f.lastCallout).center(), Qt::NoButton);
        })));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
