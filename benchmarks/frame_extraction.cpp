// Times frame-set extraction of a 60 s 1920x1080 60 fps HEVC clip against the ffmpeg
// command line doing the same decode, scale and JPEG output.
//
//   bench_frame_extraction [--work DIR] [--long-edge 1750] [--rate 60] [--qv 5]
//
// The clip is generated once in DIR (default: a folder in the temporary directory).

#include "media/FrameCache.h"
#include "media/ScreenFrameExtractor.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <cstdio>
#include <sys/resource.h>

using kinora::media::FrameCache;
using kinora::media::ScreenFrameExtractor;

namespace {

QTextStream out(stdout);

// Processor time (user + system) in seconds of this process or of its finished children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool run(const QStringList &arguments, double *seconds = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("ffmpeg"), arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        out << "ffmpeg failed: " << arguments.join(' ') << Qt::endl;
        return false;
    }
    if (seconds)
        *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

// Count and average size of the JPEG files in a folder.
QPair<int, double> jpegs(const QString &folder)
{
    int count = 0;
    qint64 bytes = 0;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ++count;
        bytes += it.fileInfo().size();
    }
    return {count, count ? double(bytes) / count / 1024 : 0};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString work = option(QStringLiteral("--work"), QDir::tempPath() + QStringLiteral("/kinora-bench"));
    const double longEdge = option(QStringLiteral("--long-edge"), QStringLiteral("1750")).toDouble();
    const double rate = option(QStringLiteral("--rate"), QStringLiteral("60")).toDouble();
    const QString qv = option(QStringLiteral("--qv"), QStringLiteral("5"));
    QDir().mkpath(work);

    const QString clip = work + QStringLiteral("/clip.mov");
    if (!QFileInfo::exists(clip)) {
        out << "generating " << clip << " (60 s, 1920x1080, 60 fps, HEVC)..." << Qt::endl;
        if (!run({"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=60", "-t", "60", "-pix_fmt", "yuv420p", "-c:v", "libx265",
                  "-preset", "ultrafast", "-x265-params", "log-level=none", "-tag:v", "hvc1", clip}))
            return 1;
    }
    QFile file(clip);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();

    // Ours, into a fresh cache folder.
    const QString ours = work + QStringLiteral("/ours");
    QDir(ours).removeRecursively();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    auto result = ScreenFrameExtractor::extract(FrameCache(ours), bytes, nullptr, longEdge, rate);
    const double oursSeconds = timer.nsecsElapsed() / 1e9;
    const double oursCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (!result.ok()) {
        out << "extraction failed: " << result.error().message << Qt::endl;
        return 1;
    }
    const auto [ourCount, ourSize] = jpegs(ours);

    // The command line, same decode, scale and JPEG output.
    const QString theirs = work + QStringLiteral("/ffmpeg");
    QDir(theirs).removeRecursively();
    QDir().mkpath(theirs);
    // Fit within the long edge, never enlarge (as the extraction does).
    const QString filter = QStringLiteral("fps=%1,scale=w='min(iw,%2)':h='min(ih,%2)':force_original_aspect_ratio=decrease")
                               .arg(rate)
                               .arg(longEdge);
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    double cliSeconds = 0;
    const QStringList cli{"-hide_banner", "-loglevel", "error", "-i", clip, "-vf", filter, "-q:v", qv,
                          theirs + QStringLiteral("/out_%06d.jpg")};
    if (!run(cli, &cliSeconds))
        return 1;
    const double cliCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;
    const auto [cliCount, cliSize] = jpegs(theirs);

    out << "frames key      " << result->framesKey << Qt::endl;
    out << QStringLiteral("ours            %1 s wall  %7 s cpu  %2 frames  %3x%4  %5 frames/s  avg %6 KiB (quality 0.7)")
               .arg(oursSeconds, 0, 'f', 2)
               .arg(ourCount)
               .arg(result->width)
               .arg(result->height)
               .arg(ourCount / oursSeconds, 0, 'f', 0)
               .arg(ourSize, 0, 'f', 1)
               .arg(oursCpu, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("ffmpeg          %1 s wall  %6 s cpu  %2 frames  %3 frames/s  avg %4 KiB (-q:v %5)")
               .arg(cliSeconds, 0, 'f', 2)
               .arg(cliCount)
               .arg(cliCount / cliSeconds, 0, 'f', 0)
               .arg(cliSize, 0, 'f', 1)
               .arg(qv)
               .arg(cliCpu, 0, 'f', 1)
        << Qt::endl;
    out << "command         ffmpeg " << cli.join(' ') << Qt::endl;
    return 0;
}
