// The inspector panel over a small project: the scene stack of a scene with a video and a title
// (a layout and a camera move chosen, the video longer than the scene so "Match Media Length"
// shows), the empty state without a scene, and a selected text, whose section is still a
// titled placeholder.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "controller/ProjectController.h"
#include "editing/WorldPlane.h"
#include "inspector/InspectorPanel.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <QHBoxLayout>

#include <memory>

namespace kinora::gallery {
namespace {

// The fixture with the title the "A text selected" panel selects.
class InspectorGalleryFixture : public GalleryProjectFixture
{
public:
    SceneElement title;
};

SceneElement inspectorGalleryVideo()
{
    SceneElement media;
    media.id = QUuid::createUuid();
    media.kind = SceneElement::Kind::media;
    media.key = QStringLiteral("pw-media-demo");
    media.name = QStringLiteral("Recording");
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.src = QStringLiteral("plinkwave-asset://demo.mov");
    content.framesKey = QStringLiteral("frames-demo");
    content.frameCount = 1230;
    content.extractFps = 100;
    content.width = 1920;
    content.height = 1080;
    media.content = content;
    FramingSpec spec = PlacementPreset::preset(QStringLiteral("right-panel"))->spec;
    spec.presetID = QStringLiteral("right-panel");
    const editing::PlaneGeometry geometry =
        editing::elementPlaneGeometry(content, std::nullopt, spec, std::nullopt, {1920, 1080});
    media.framing = geometry.framing;
    media.x = geometry.x;
    media.y = geometry.y;
    return media;
}

std::unique_ptr<InspectorGalleryFixture> inspectorGalleryProject()
{
    auto fixture = std::make_unique<InspectorGalleryFixture>();
    ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch day"), 10);
    SceneElement title;
    title.id = QUuid::createUuid();
    title.kind = SceneElement::Kind::text;
    title.key = QStringLiteral("pw-text-title");
    title.name = QStringLiteral("Title");
    title.text = QStringLiteral("Ship faster");
    scene->setElements({inspectorGalleryVideo(), title});
    scene->setCameraPreset(QStringLiteral("slow-push"));
    fixture->title = title;
    fixture->project->setScenes({scene});
    fixture->project->setSelectedSceneID(scene->id());
    return fixture;
}

QWidget *inspectorGalleryPanel(const std::function<void(InspectorGalleryFixture &)> &state)
{
    std::unique_ptr<InspectorGalleryFixture> fixture = inspectorGalleryProject();
    state(*fixture);
    auto *panel = new inspector::InspectorPanel(*fixture->controller);
    panel->setFixedSize(300, 780);
    fixture.release()->setParent(panel);
    return panel;
}

} // namespace

QWidget *make_inspector_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(18);
    row->addWidget(gallerySection(QStringLiteral("A scene with a video and a title"),
                                  inspectorGalleryPanel([](InspectorGalleryFixture &) {})));
    row->addWidget(gallerySection(QStringLiteral("No scene"), inspectorGalleryPanel([](InspectorGalleryFixture &f) {
                                      f.project->setSelectedSceneID(std::nullopt);
                                  })));
    row->addWidget(gallerySection(QStringLiteral("A text selected"), inspectorGalleryPanel([](InspectorGalleryFixture &f) {
                                      f.controller->setSelectedElementID(f.title.id);
                                  })));
    row->addStretch(1);
    return page;
}

} // namespace kinora::gallery
