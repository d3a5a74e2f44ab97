// Import of a 60 s 1920x1080 60 fps HEVC recording into an open project, as the window does
// it (importFile: open and probe, frame extraction into an empty frame cache, the asset
// stored, the element added, the page rebuilt), split into its phases, beside the ffmpeg
// command line extracting the same file to JPEGs in the same run:
//   - copy: from the call until the extraction starts (the file opened and probed);
//   - extraction: until the frames are in the cache and the asset is stored;
//   - refresh: until the rebuilt page reports the scene with the new element built.
// Needs an X display and the web engine's flags:
//   QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --ignore-gpu-blocklist"
//   tests/support/with-display.sh build/bin/bench_media_import [--work DIR]
// The clip is generated once in DIR (default: a folder in the temporary directory).
#include "EventWait.h"
#include "controller/MediaImport.h"
#include "controller/PreviewSync.h"
#include "controller/ProjectController.h"
#include "controller/UndoManager.h"
#include "document/ProjectDocument.h"
#include "editing/MediaPlacement.h"
#include "preview/PreviewEngine.h"
#include "preview/PreviewSchemes.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdio>

using namespace kinora;
using namespace std::chrono_literals;

namespace {

bool runFfmpeg(const QStringList &arguments, double *seconds = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("ffmpeg"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("ffmpeg failed: %s\n", qPrintable(arguments.join(' ')));
        return false;
    }
    if (seconds)
        *seconds = double(timer.nsecsElapsed()) / 1e9;
    return true;
}

int jpegCount(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// The first three fields of /proc/loadavg: the machine's load while the figures were taken.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

double ms(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // An empty frame cache: the extraction must not find the set of an earlier run.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    preview::registerPreviewSchemes();
    QApplication app(argc, argv);

    const QStringList args = app.arguments();
    const qsizetype workAt = args.indexOf(QStringLiteral("--work"));
    const QString work = workAt > 0 && workAt + 1 < args.size() ? args.at(workAt + 1)
                                                                : QDir::tempPath() + QStringLiteral("/kinora-bench");
    QDir().mkpath(work);
    const QString clip = work + QStringLiteral("/clip.mov");
    if (!QFileInfo::exists(clip)) {
        std::printf("generating %s (60 s, 1920x1080, 60 fps, HEVC)...\n", qPrintable(clip));
        if (!runFfmpeg({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1920x1080:rate=60", "-t", "60", "-pix_fmt", "yuv420p", "-c:v", "libx265",
                        "-preset", "ultrafast", "-x265-params", "log-level=none", "-tag:v", "hvc1", clip}))
            return 1;
    }

    std::unique_ptr<ProjectDocument> document = ProjectDocument::createNew();
    Project &project = *document->project();
    project.setWidth(1920);
    project.setHeight(1080);
    QTemporaryDir temp;
    UndoManager undo;
    ProjectController controller(project, document.get());
    controller.setUndoManager(&undo);
    editing::installMediaPlacement(controller);
    controller.engine().setPreviewTempBase(temp.path());
    controller.engine().webView()->resize(1280, 720);
    controller.engine().webView()->show();

    bench::EventWait rebuilt;
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&rebuilt] { rebuilt.finish(); });
    controller.previewSync().attachAssetProvider();
    if (!rebuilt.wait(300s)) {
        std::printf("the first page did not load\n");
        return 1;
    }

    QElapsedTimer clock;
    double openedMs = -1;
    double extractedMs = -1;
    bench::EventWait extracted;
    bench::EventWait shownRebuild;
    // Only a rebuild that began after the element was added shows it.
    QObject::connect(&controller.previewSync(), &PreviewSync::rebuildFinished, [&] {
        if (extractedMs >= 0)
            shownRebuild.finish();
    });
    const QString loadBefore = loadAverage();
    QObject::connect(&controller, &ProjectController::isExtractingMediaChanged, [&] {
        if (controller.isExtractingMedia()) {
            openedMs = ms(clock);
        } else {
            extractedMs = ms(clock);
            extracted.finish();
        }
    });
    clock.start();
    importFile(controller, clip);
    if (!extracted.wait(900s) || controller.mediaImportError()) {
        std::printf("import failed: %s\n", qPrintable(controller.mediaImportError().value_or(QStringLiteral("timeout"))));
        return 1;
    }
    // The element was added right after the extraction ended; its rebuild is under way.
    const bool shown = shownRebuild.wait(300s);
    const double shownMs = ms(clock);

    const QString theirs = work + QStringLiteral("/ffmpeg");
    QDir(theirs).removeRecursively();
    QDir().mkpath(theirs);
    const QString filter =
        QStringLiteral("fps=60,scale=w='min(iw,1750)':h='min(ih,1750)':force_original_aspect_ratio=decrease");
    double cliSeconds = 0;
    if (!runFfmpeg({"-hide_banner", "-loglevel", "error", "-i", clip, "-vf", filter, "-q:v", "5",
                    theirs + QStringLiteral("/out_%06d.jpg")},
                   &cliSeconds))
        return 1;

    const ScenePtr scene = project.selectedScene();
    const qint64 frames = scene && !scene->elements().isEmpty() && scene->elements().last().content
                              ? scene->elements().last().content->frameCount.value_or(0)
                              : 0;
    std::printf("copy (open, probe)        %8.0f ms\n", openedMs);
    std::printf("extraction (%lld frames)  %8.0f ms\n", static_cast<long long>(frames), extractedMs - openedMs);
    std::printf("refresh until built       %8.0f ms%s\n", shownMs - extractedMs, shown ? "" : " (timed out)");
    std::printf("total until on screen     %8.0f ms\n", shownMs);
    std::printf("ffmpeg command line       %8.0f ms (%d frames)\n", cliSeconds * 1000, jpegCount(theirs));
    std::printf("extraction / command line %8.2f\n", cliSeconds > 0 ? (extractedMs - openedMs) / (cliSeconds * 1000) : 0.0);
    std::printf("load average before: %s, after: %s (%d cores)\n", qPrintable(loadBefore), qPrintable(loadAverage()),
                QThread::idealThreadCount());
    return shown ? 0 : 1;
}
