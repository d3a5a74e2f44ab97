#pragma once

// A preview engine on a stand-in web view and a hand-driven clock that prints nothing: for the
// windows, gallery pages and benchmarks that need a controller but no real page.
#include "preview/FakeEnginePorts.h"
#include "preview/PreviewEngine.h"

#include <memory>

namespace kinora::testing {

template <typename Port>
std::unique_ptr<preview::PreviewEngine> quietEngine()
{
    auto engine = std::make_unique<preview::PreviewEngine>(std::make_unique<Port>(), std::make_unique<FakeClock>());
    engine->setPrinter([](const QString &) {});
    return engine;
}

} // namespace kinora::testing
