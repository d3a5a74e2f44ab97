// The inspector's Background section over a solid colour, a gradient and a catalogue picture
// (1280×720, so the warning shows), and the Effects section with both effects on.
#include "GalleryFixture.h"
#include "GalleryPages.h"

#include "inspector/BackgroundSection.h"
#include "inspector/EffectsSection.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include <memory>

namespace kinora::gallery {
namespace {

// A 300 px column holding `section`, which the fixture outlives.
QWidget *backgroundGalleryColumn(std::unique_ptr<GalleryProjectFixture> fixture, QWidget *section)
{
    // A child is deleted by the base class destructor, after the section's own destructor has run,
    // which is why the section may use the controller and scene up to its end.
    section->setFixedWidth(300);
    // release() ends the unique_ptr's ownership in the same statement in which the section takes
    // over; with get() instead, the fixture would be deleted on return and once more by its
    // parent.
    fixture.release()->setParent(section);
    return section;
}

std::unique_ptr<GalleryProjectFixture> backgroundGalleryProject(const std::function<void(VideoScene &)> &look)
{
    auto fixture = std::make_unique<GalleryProjectFixture>();
    const ScenePtr scene = VideoScene::create(QUuid::createUuid(), QStringLiteral("Launch"), 6);
    scene->setBackgroundColor(QStringLiteral("#F9D54B"));
    // Applied over the yellow set just before, so a look that does nothing leaves a plain solid
    // colour. The scene is complete before the project receives it.
    look(*scene);
    fixture->project->setScenes({scene});
    fixture->project->setSelectedSceneID(scene->id());
    return fixture;
}

QWidget *backgroundGallerySection(const std::function<void(VideoScene &)> &look)
{
    std::unique_ptr<GalleryProjectFixture> fixture = backgroundGalleryProject(look);
    // Built in a statement of its own because the next one moves the fixture away. Inside that
    // call the move could be evaluated first, leaving a null pointer to read the controller from.
    // The move hands over the pointer alone; the fixture stays where it is, so the section's
    // reference remains valid.
    auto *section = new inspector::BackgroundSection(*fixture->controller, fixture->project->selectedScene(), {});
    return backgroundGalleryColumn(std::move(fixture), section);
}

} // namespace

QWidget *make_background_GalleryPage(const GalleryContext &)
{
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    row->addWidget(gallerySection(QStringLiteral("Solid colour"), backgroundGallerySection([](VideoScene &) {})),
                   0, Qt::AlignTop);
    row->addWidget(gallerySection(QStringLiteral("Gradient, noise 55 %"), backgroundGallerySection([](VideoScene &s) {
                                      s.setBackgroundColor(QStringLiteral("#7b57c9"));
                                      // The gradient object carries color2, while the other colour
                                      // is the scene's ordinary background colour set just before
                                      // it.
                                      SceneBackgroundDynamic gradient;
                                      gradient.color2 = QStringLiteral("#43263e");
                                      gradient.noise = 0.55;
                                      gradient.speed = 1.5;
                                      gradient.waveScale = 1;
                                      s.setBackgroundDynamic(gradient);
                                  })),
                   0, Qt::AlignTop);
    row->addWidget(gallerySection(QStringLiteral("Catalogue picture"), backgroundGallerySection([](VideoScene &s) {
                                      SceneBackgroundImage picture;
                                      picture.src = QStringLiteral("plinkwave-asset://amber.png");
                                      picture.originalName = QStringLiteral("Amber Dusk.png");
                                      // The size is plain data here, not read from a picture, and
                                      // the warning in the section hangs on these two numbers.
                                      picture.width = 1280;
                                      picture.height = 720;
                                      s.setBackgroundImage(picture);
                                  })),
                   0, Qt::AlignTop);
    std::unique_ptr<GalleryProjectFixture> effects = backgroundGalleryProject([](VideoScene &s) {
        VideoScene::EffectTable table = EffectConfig::defaults();
        // Only the flag changes, so dof keeps its default settings, whereas the motionBlur entry
        // is replaced whole by an enabled one with an empty second member.
        table[QStringLiteral("dof")].enabled = true;
        table[QStringLiteral("motionBlur")] = EffectConfig{true, {}};
        s.setPostProcessing(table);
    });
    // Has to come before the std::move below, after which `effects` is null.
    auto *effectsSection = new inspector::EffectsSection(*effects->controller, effects->project->selectedScene());
    row->addWidget(gallerySection(QStringLiteral("Effects, both on"),
                                  backgroundGalleryColumn(std::move(effects), effectsSection)),
                   0, Qt::AlignTop);
    row->addStretch(1);
    return page;
}

} // namespace kinora::gallery
