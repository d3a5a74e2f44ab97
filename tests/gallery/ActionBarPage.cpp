// The action bar above the timeline in each of its modes: the hint, a text with the playhead
// inside it, a 3D object, a video clip at 2× with its speed rail (16× out of reach), the same
// clip during an export, a zoom's level and a callout's zoom.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "model/Segments.h"
#include "timeline/actionbar/TimelineActionBar.h"

#include <QVBoxLayout>

#include <functional>

namespace kinora::gallery {
namespace {

SceneElement actionBarGalleryClip(double start, double end, double speed)
{
    SceneElement clip = galleryElement(SceneElement::Kind::media, QStringLiteral("Onboarding take"), start, end);
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://take.mov");
    content.frameCount = 600;
    content.extractFps = 60;
    clip.content = content;
    clip.playbackSpeed = speed;
    return clip;
}

// A bar over a scene of 6 s set up by `arrange`, in a frame of its own fixture.
QWidget *actionBarGalleryBar(const std::function<void(GalleryProjectFixture &, const ScenePtr &)> &arrange)
{
    auto *frame = new QWidget;
    auto *fixture = new GalleryProjectFixture;
    // The bar is given a reference to the controller, so the fixture has to outlast this function;
    // as a child of the frame it is deleted together with it.
    fixture->setParent(frame);
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Scene 1"), 6);
    fixture->project->setScenes({scene});
    fixture->project->setSelectedSceneID(scene->id());
    // Runs once the scene is in the project and selected, and before the bar is built, so the bar
    // is constructed over a finished state.
    arrange(*fixture, scene);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new timeline::TimelineActionBar(*fixture->controller, 10, frame);
    layout->addWidget(bar);
    // One width for each bar, so the modes can be compared line by line down the page.
    frame->setFixedWidth(760);
    return frame;
}

} // namespace

// Stacks one titled bar per mode. Each call to actionBarGalleryBar makes its own project and
// controller, so a selection, playhead or export flag set in one section can't show up in another.
QWidget *make_actionbar_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);
    layout->addWidget(gallerySection(QStringLiteral("Nothing selected"),
                                     actionBarGalleryBar([](GalleryProjectFixture &, const ScenePtr &) {})));
    layout->addWidget(gallerySection(
        QStringLiteral("A text, the playhead inside it"), actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            const SceneElement title = galleryElement(SceneElement::Kind::text, QStringLiteral("Headline"), 1, 4);
            s->setElements({title});
            // The scene is the project's only one, so 2.5 on the project's clock is also 2.5 s
            // into the scene, between the title's 1 and 4.
            f.project->setGlobalTime(2.5);
            f.controller->setSelection(SelectedItem::element(title.id));
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("A 3D object"), actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            const SceneElement phone = galleryElement(SceneElement::Kind::model3D, QStringLiteral("Phone"), 0, 6);
            s->setElements({phone});
            f.controller->setSelection(SelectedItem::element(phone.id));
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("A video clip at 2×, the playhead outside it: 16× would make it too short"),
        actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            // At speed 2 these 0.6 s hold 1.2 s of source; at 16× the same 1.2 s would last just
            // 0.075 s.
            const SceneElement clip = actionBarGalleryClip(1, 1.6, 2);
            s->setElements({clip});
            f.project->setGlobalTime(4);
            f.controller->setSelection(SelectedItem::element(clip.id));
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("The same clip during an export"), actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            // Equal in values to the clip above but a new element with an id of its own, and the
            // playhead is not moved here.
            const SceneElement clip = actionBarGalleryClip(1, 1.6, 2);
            s->setElements({clip});
            f.controller->setSelection(SelectedItem::element(clip.id));
            f.controller->setIsExporting(true);
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("A zoom at 1.5×"), actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            // Filled by position: id, start, end and level, with the three optional values left
            // empty.
            const ZoomSegment zoom{QUuid::createUuid(), 1, 3, 1.5, std::nullopt, std::nullopt, std::nullopt};
            s->setZoomSegments({zoom});
            f.controller->setSelection(SelectedItem::zoomSegment(zoom.id));
        })));
    layout->addWidget(gallerySection(
        QStringLiteral("A callout at 1.25×"), actionBarGalleryBar([](GalleryProjectFixture &f, const ScenePtr &s) {
            CalloutSegment callout;
            callout.id = QUuid::createUuid();
            callout.start = 2;
            callout.end = 4;
            callout.zoom = 1.25;
            s->setCalloutSegments({callout});
            f.controller->setSelection(SelectedItem::calloutSegment(callout.id));
        })));
    layout->addStretch(1);
    return page;
}

} // namespace kinora::gallery
