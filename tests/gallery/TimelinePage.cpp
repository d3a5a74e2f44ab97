// The timeline panel over a scene with a logo, two texts, a 3D object, media sliced in three, a
// zoom and a callout, in set states: at rest with a text selected, mid-trim of the last media
// piece past the scene's end (its handles, the wall and the "Scene →" badge), the same with Alt
// held ("Clip →"), and the empty panel.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "timeline/panel/TimelineLanes.h"
#include "timeline/panel/TimelineView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>

namespace kinora::gallery {
namespace {

// The shared fixture with the ids the states below reach for.
class TimelineGalleryFixture : public GalleryProjectFixture
{
public:
    QUuid headline;
    QUuid lastPiece;
};

// An 8 s scene and a 3 s one after it, the first selected, the playhead at 2.6 s.
std::unique_ptr<TimelineGalleryFixture> timelineGalleryProject()
{
    auto fixture = std::make_unique<TimelineGalleryFixture>();
    using K = SceneElement::Kind;
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch"), 8);
    QList<SceneElement> elements{galleryElement(K::logo, QStringLiteral("Logo"), 0, std::nullopt),
                                 galleryElement(K::text, QStringLiteral("Headline"), 0.4, 3.6),
                                 galleryElement(K::text, QStringLiteral("Ships today"), 3.9, 7.2),
                                 galleryElement(K::model3D, QStringLiteral("Phone"), 1.2, 6.5)};
    const QUuid group = QUuid::createUuid();
    const QList<std::pair<double, std::optional<double>>> pieces{{0, 2.5}, {2.5, 5.2}, {5.2, std::nullopt}};
    for (const auto &[start, end] : pieces) {
        SceneElement piece = galleryElement(K::media, QStringLiteral("Recording"), start, end);
        piece.hasCustomName.reset();
        piece.sliceGroupID = group;
        ScreenContent video;
        video.type = ScreenContent::Kind::video;
        video.frameCount = 900; // 30 s: the last piece may run well past the scene
        video.extractFps = 30;
        piece.content = video;
        piece.playbackSpeed = start > 0 ? std::optional<double>(1.5) : std::nullopt;
        elements << piece;
    }
    scene->setElements(elements);
    ZoomSegment zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = 0.5;
    zoom.end = 1.5;
    scene->setZoomSegments({zoom});
    CalloutSegment callout;
    callout.id = QUuid::createUuid();
    callout.start = 4;
    callout.end = 5;
    scene->setCalloutSegments({callout});
    fixture->headline = elements.at(1).id;
    fixture->lastPiece = elements.last().id;
    fixture->project->setScenes({scene, VideoScene::create(QUuid::createUuid(), QStringLiteral("Outro"), 3)});
    fixture->project->setSelectedSceneID(scene->id());
    fixture->project->setGlobalTime(2.6);
    return fixture;
}

timeline::TimelineView *timelineGalleryPanel(const std::function<void(TimelineGalleryFixture &)> &state)
{
    std::unique_ptr<TimelineGalleryFixture> fixture = timelineGalleryProject();
    state(*fixture);
    auto *view = new timeline::TimelineView(*fixture->controller, [] {});
    view->setFixedSize(1000, 420);
    fixture.release()->setParent(view);
    return view;
}

// The lanes alone, 1000 px wide, with the pointer events of a gesture sent to them: the states a
// drag shows only while the button is held.
timeline::TimelineLanes *timelineGalleryLanes(
    const std::function<void(TimelineGalleryFixture &, timeline::TimelineLanes &)> &gesture)
{
    std::unique_ptr<TimelineGalleryFixture> fixture = timelineGalleryProject();
    auto *lanes = new timeline::TimelineLanes(timeline::LaneServices{});
    lanes->resize(1000, 10);
    lanes->setScene(fixture->project->selectedScene(), std::nullopt);
    lanes->setFixedSize(1000, int(lanes->listHeight()));
    TimelineGalleryFixture &held = *fixture;
    fixture.release()->setParent(lanes);
    gesture(held, *lanes);
    return lanes;
}

void timelineGallerySend(QWidget &widget, QEvent::Type type, QPointF at, Qt::MouseButtons held,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

// The trailing handle of the last media piece held and pulled 190 px right.
void timelineGalleryWallDrag(TimelineGalleryFixture &f, timeline::TimelineLanes &lanes, Qt::KeyboardModifiers held)
{
    const QRectF chip = lanes.chipRect(f.lastPiece);
    const QPointF handle(chip.right() - 3, chip.center().y());
    timelineGallerySend(lanes, QEvent::MouseButtonPress, handle, Qt::LeftButton, held);
    timelineGallerySend(lanes, QEvent::MouseMove, handle + QPointF(40, 0), Qt::LeftButton, held);
    timelineGallerySend(lanes, QEvent::MouseMove, handle + QPointF(190, 0), Qt::LeftButton, held);
}

} // namespace

QWidget *make_timeline_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(18);

    layout->addWidget(gallerySection(QStringLiteral("The panel, Headline selected, the playhead at 2.6 s"),
                                     timelineGalleryPanel([](TimelineGalleryFixture &f) {
                                         f.controller->setSelection(SelectedItem::element(f.headline));
                                     })));
    layout->addWidget(gallerySection(
        QStringLiteral("Mid-trim: the last media piece pulled past the scene's end, which follows it"),
        timelineGalleryLanes([](TimelineGalleryFixture &f, timeline::TimelineLanes &lanes) {
            timelineGalleryWallDrag(f, lanes, Qt::NoModifier);
        })));
    layout->addWidget(gallerySection(QStringLiteral("The same drag with Alt held: the clip stops at the scene's end"),
                                     timelineGalleryLanes([](TimelineGalleryFixture &f, timeline::TimelineLanes &lanes) {
                                         timelineGalleryWallDrag(f, lanes, Qt::AltModifier);
                                     })));
    layout->addWidget(gallerySection(QStringLiteral("No scene selected"),
                                     timelineGalleryPanel([](TimelineGalleryFixture &f) {
                                         f.project->setSelectedSceneID(std::nullopt);
                                     })));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
