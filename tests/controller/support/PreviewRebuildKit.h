#pragma once
// How the tests that run a controller's preview wait for its rebuilds: as the application
// shows the project, a page that was only late to become ready included.

#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "preview/PreviewEngine.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

namespace kinora::testing {

// Waits up to `timeoutMs` until the last rebuild `finished` (a spy on
// PreviewSync::rebuildFinished) recorded shows the project. A rebuild that failed because its
// page was not ready in time is followed, once that page is ready, by the one the preview
// starts itself: that one is waited for. False when none showed the project in time, or when
// none will.
inline bool waitForShownRebuild(QSignalSpy &finished, ProjectController &controller, int timeoutMs)
{
    qsizetype asked = 0;
    auto lateReady = std::make_shared<std::optional<bool>>();
    const auto ended = [&] {
        if (finished.isEmpty())
            return false;
        if (finished.last().first().toBool())
            return true;
        if (asked != finished.size()) {
            asked = finished.size();
            lateReady = std::make_shared<std::optional<bool>>();
            controller.engine().whenLateReady([lateReady](bool ready) { *lateReady = ready; });
        }
        return *lateReady == false && !controller.previewSync().isRebuilding();
    };
    return QTest::qWaitFor(ended, timeoutMs) && finished.last().first().toBool();
}

// The lines the preview printed of rebuilds that failed, but for those whose page was only
// late to become ready: the preview shows that page once it is.
inline QStringList failedRebuilds(const QStringList &lines)
{
    const QString late = QStringLiteral("Recompile failed: ")
                         + preview::describe(preview::LoadError{preview::LoadError::Kind::notReady, {}});
    QStringList failed;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Recompile failed")) && !line.startsWith(late))
            failed << line;
    }
    return failed;
}

} // namespace kinora::testing
