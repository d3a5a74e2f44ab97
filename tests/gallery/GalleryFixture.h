#pragma once

#include "preview/FakeEnginePorts.h"
#include "preview/QuietEngine.h"

#include "controller/ProjectController.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace kinora::gallery {

// A controller's services whose page answers nothing and prints nothing.
inline ControllerServices quietPageServices()
{
    ControllerServices services;
    services.makeEngine = kinora::testing::quietEngine<FakeWebViewPort>;
    return services;
}

// A project and its controller on a page that answers nothing, for pages that show views of a
// window over a fixture; parent it to the view so it lives as long as the view.
class GalleryProjectFixture : public QObject
{
public:
    GalleryProjectFixture()
    {
        project = std::make_unique<Project>();
        controller = std::make_unique<ProjectController>(*project, nullptr, quietPageServices());
    }
    ~GalleryProjectFixture() override { controller.reset(); }

    std::unique_ptr<Project> project;
    std::unique_ptr<ProjectController> controller;
};

// An element of `kind` with a name of its own (also its key), from `start` to `end` (none: to
// the scene's end).
inline SceneElement galleryElement(SceneElement::Kind kind, const QString &name, double start, std::optional<double> end)
{
    SceneElement e;
    e.id = QUuid::createUuid();
    e.kind = kind;
    e.key = name;
    e.name = name;
    e.hasCustomName = true;
    e.startTime = start;
    e.endTime = end;
    return e;
}

} // namespace kinora::gallery
