#pragma once

// A statement run in a benchmark's preview page, waited for.
#include "EventWait.h"
#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"

#include <QString>
#include <QVariant>

#include <chrono>

namespace kinora::bench {

// The statement's value, or an invalid one when it failed.
inline QVariant pageValue(ProjectController &controller, const QString &script)
{
    using namespace std::chrono_literals;
    EventWait waiter;
    QVariant value;
    controller.engine().pageCalls().callAsync(script, 240000ms, [&](const preview::PageCallResult &r) {
        if (r.ok)
            value = r.value;
        waiter.finish();
    });
    waiter.wait(300s);
    return value;
}

} // namespace kinora::bench
