#pragma once

// A recording for benchmarks: made with the test clip maker, imported as a take is, and put on
// a scene's device.
#include "controller/MediaImport.h"
#include "controller/ProjectController.h"
#include "library/AssetsIntoScenes.h"
#include "platform/ClipMaker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <optional>

namespace kinora::bench {

// A recording of the scene's length at 30 frames a second whose every frame is another picture
// (a bar crossing a gradient), imported and put on the scene's device as a take is. Empty when
// it is on the scene.
inline QString addBenchRecording(ProjectController &controller, const ScenePtr &scene, double seconds, const QString &folder)
{
    constexpr int recordingFps = 30;
    testing::ClipRecipe recipe;
    recipe.width = 1280;
    recipe.height = 800;
    recipe.frames = int(std::ceil(seconds * recordingFps)) + 1;
    recipe.timeBase = {1, recordingFps};
    recipe.frameRate = {recordingFps, 1};
    recipe.encoderOptions = {{QStringLiteral("preset"), QStringLiteral("ultrafast")}};
    recipe.paint = [frames = recipe.frames](int index, int w, int h) {
        QImage picture(w, h, QImage::Format_RGB888);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, QColor(245, 246, 248));
        gradient.setColorAt(1, QColor(40, 90, 200));
        painter.fillRect(picture.rect(), gradient);
        painter.fillRect(QRect(index * (w - 160) / std::max(1, frames - 1), h / 4, 160, h / 2), QColor(220, 60, 120));
        return picture;
    };
    const QString movie = QDir(folder).filePath(QStringLiteral("recording.mov"));
    if (const QString error = testing::writeClip(movie, recipe); !error.isEmpty())
        return error;
    VideoImportOptions options;
    options.origin = QStringLiteral("record");
    options.name = QStringLiteral("Recording");
    options.longEdge = kRecordingLongEdge;
    std::optional<std::optional<ScreenContent>> imported;
    importVideo(controller, movie, options, [&imported](std::optional<ScreenContent> content) { imported = content; });
    QElapsedTimer waited;
    waited.start();
    while (!imported && waited.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!imported)
        return QStringLiteral("the import did not end");
    if (!*imported)
        return controller.mediaImportError().value_or(QStringLiteral("the import failed"));
    addMediaElement(controller, **imported, scene);
    return scene->elements().size() == 2 ? QString() : QStringLiteral("the recording is not on the scene");
}

} // namespace kinora::bench
