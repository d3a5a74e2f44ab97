#pragma once

// Set-up shared by the export tests that run a real controller and page: their fixture's state,
// a movie imported as a recorded take into a scene, and the controller's preview started and
// awaited.

#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/support/PreviewRebuildKit.h"
#include "document/ProjectDocument.h"
#include "preview/PreviewSchemes.h"
#include "preview/support/PageTestKit.h"

#include <QApplication>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

namespace kinora::testing {

// What each such test holds: a folder of its own, the page's lines and the export's printed
// lines (both shown when a check fails), and the document, project and controller it runs.
class ExportWebFixture : public QObject
{
protected:
    QTemporaryDir m_temp;
    QStringList m_lines;
    QStringList m_printed;
    std::unique_ptr<ProjectDocument> m_document;
    Project *m_project = nullptr;
    std::unique_ptr<ProjectController> m_controller;

    QString log() const { return (m_lines + m_printed).join(QLatin1Char('\n')); }
};

// Imports `movie` as a take named `name` and shows it in `scene`. Empty when done, else why not.
inline QString importTakeInto(ProjectController &controller, const QString &movie, const QString &name,
                              const ScenePtr &scene, double longEdge, int timeoutMs)
{
    VideoImportOptions options;
    options.origin = QStringLiteral("record");
    options.name = name;
    options.longEdge = longEdge;
    std::optional<std::optional<ScreenContent>> imported;
    importVideo(controller, movie, options, [&imported](std::optional<ScreenContent> content) { imported = content; });
    if (!QTest::qWaitFor([&imported] { return imported.has_value(); }, timeoutMs))
        return QStringLiteral("the import of %1 did not end").arg(movie);
    if (!*imported)
        return controller.mediaImportError().value_or(QStringLiteral("the import of %1 failed").arg(movie));
    addMediaElement(controller, **imported, scene);
    return {};
}

// Prepares the controller's engine for a test, keeps the page's lines in `lines` and waits for
// the first rebuild of the preview to show the project (waitForShownRebuild). True once it has.
inline bool startPreview(ProjectController &controller, const QString &tempBase, QStringList &lines, QSize size,
                         int timeoutMs)
{
    preview::testkit::prepareEngine(controller.engine(), tempBase, lines, size);
    controller.previewSync().setPrinter([&lines](const QString &line) { lines << line; });
    QSignalSpy finished(&controller.previewSync(), &PreviewSync::rebuildFinished);
    controller.previewSync().attachAssetProvider();
    return waitForShownRebuild(finished, controller, timeoutMs);
}

// Runs the web test `Test` as a program's main does: settings and a recording's frames go to
// private folders, the page's schemes are registered before the application exists.
template <typename Test>
int runExportWebTest(int argc, char **argv, const QString &applicationName)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kinora-tests"));
    QCoreApplication::setApplicationName(applicationName);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace kinora::testing
