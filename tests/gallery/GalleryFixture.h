#pragma once

#include "preview/FakeEnginePorts.h"

#include "controller/ProjectController.h"
#include "model/Project.h"
#include "preview/PreviewEngine.h"

#include <QObject>

#include <memory>

namespace kinora::gallery {

// A project and its controller on a page that answers nothing, for pages that show views of a
// window over a fixture; parent it to the view so it lives as long as the view.
class GalleryProjectFixture : public QObject
{
public:
    GalleryProjectFixture()
    {
        project = std::make_unique<Project>();
        ControllerServices services;
        services.makeEngine = [] {
            auto engine = std::make_unique<preview::PreviewEngine>(std::make_unique<FakeWebViewPort>(),
                                                                   std::make_unique<FakeClock>());
            engine->setPrinter([](const QString &) {});
            return engine;
        };
        controller = std::make_unique<ProjectController>(*project, nullptr, std::move(services));
    }
    ~GalleryProjectFixture() override { controller.reset(); }

    std::unique_ptr<Project> project;
    std::unique_ptr<ProjectController> controller;
};

} // namespace kinora::gallery
