#pragma once

// A recording for benchmarks: made with the test clip maker, imported as a take is, and put on
// a scene's device.
#include "EventWait.h"
#include "controller/MediaImport.h"
#include "controller/ProjectController.h"
#include "editing/CameraMotion.h"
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

// The scene's title: white, large, centred a third of the way down a project of that size.
inline SceneElement benchTitle(double width, double height)
{
    SceneElement text;
    text.id = QUuid::createUuid();
    text.kind = SceneElement::Kind::text;
    text.key = QStringLiteral("pw-text-0B0B0B0B");
    text.text = QStringLiteral("Benchmark");
    text.fontSize = 120;
    text.color = QStringLiteral("#FFFFFF");
    text.x = width / 2.0;
    text.y = height / 3.0;
    return text;
}

// The zoom of the "zoomed" scene kind: in on a fixed point and out again over the whole scene.
inline ZoomSegment benchZoom(double seconds)
{
    return ZoomSegment{QUuid::createUuid(), 0, seconds, 2.0, false, 0.3, 0.4};
}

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

// The scene kinds with a recording: "recording" puts one on the scene's device, "zoomed" then
// gives the camera the keys of the scene's zoom, as an edit of the zoom makes them. `rebuilt`
// ends at the page's rebuild that follows the recording. Empty when done.
inline QString setUpRecordingScene(ProjectController &controller, const ScenePtr &scene, const QByteArray &kind,
                                   double seconds, const QString &folder, EventWait &rebuilt)
{
    using namespace std::chrono_literals;
    const QString error = addBenchRecording(controller, scene, seconds, folder);
    if (!error.isEmpty())
        return error;
    if (!rebuilt.wait(300s))
        return QStringLiteral("the page was not rebuilt");
    if (kind == "zoomed") {
        editing::changeCameraMotion(controller, scene, QStringLiteral("Zoom"), editing::CameraRefresh::page);
        if (!scene->cameraAnimation())
            return QStringLiteral("the zoom gave the camera no motion");
    }
    return {};
}

} // namespace kinora::bench
