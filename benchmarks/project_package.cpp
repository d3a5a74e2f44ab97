// Opens and saves a project package holding one large recording, beside `cp -r` of the same
// package, and reports the times and the process's peak memory.
//
//   build/bin/bench_project_package [size in MiB, default 1024] [work folder, default /tmp]
//
// Everything it creates lives in a temporary folder inside the work folder and is deleted at
// the end. The page cache is warm for every step (the recording was just written).

#include "BenchPackage.h"
#include "document/ProjectDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

using namespace kinora;
using kinora::bench::makePackage;

namespace {

// The kernel keeps this as a high-water mark that never falls, so each figure printed later
// includes the steps before it, and a step shows up only if it needs more than they did.
// RUSAGE_SELF leaves out child processes, so cp adds nothing to it.
double peakMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// Returns the elapsed milliseconds, with the start of the shell included, or -1 when the command
// fails. The string is parsed by sh, so paths must go through quoted() first.
double runShell(const QString &command)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // -1 turns off the default 30 s timeout, which a copy of a large recording could exceed.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "command failed: %s\n", qPrintable(command));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

QString quoted(const QString &path)
{
    // Inside single quotes sh takes everything literally except the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    // replace() edits in place, hence the copy of the path.
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Text that is not a number converts to 0 and so ends in the exit with 2 below.
    const qint64 mib = args.size() > 1 ? args.at(1).toLongLong() : 1024;
    const QString base = args.size() > 2 ? args.at(2) : QDir::tempPath();
    if (mib <= 0)
        return 2;

    // Removes the folder on every return from here on. The documents are declared later, so they
    // are destroyed before their files go.
    QTemporaryDir work(base + "/bench-package-XXXXXX");
    if (!work.isValid())
        return 1;
    const QString package = work.filePath("bench.kinora");
    std::printf("package with one %lld MiB recording in %s\n", mib, qPrintable(work.path()));
    if (!makePackage(package, mib << 20)) {
        std::fprintf(stderr, "could not create the package\n");
        return 1;
    }
    std::printf("peak memory before opening: %.1f MiB\n", peakMiB());

    QElapsedTimer timer;
    timer.start();
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    // Taken before the result is checked or printed, so that neither counts in the time.
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    ProjectDocument &document = **opened;
    std::printf("open:                      %9.1f ms   peak memory %.1f MiB (recording read from its file: %s)\n", openMs,
                peakMiB(), document.assets().value("recording.mov").isFileBacked() ? "yes" : "no");

    // Gives the save a change to write; the clock restarts only afterwards.
    document.project()->setName(QStringLiteral("Benchmark, saved"));
    timer.restart();
    Status<DocumentError> saved = document.save(package);
    const double saveMs = double(timer.nsecsElapsed()) / 1e6;
    if (!saved) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error().message));
        return 1;
    }
    std::printf("save over the package:     %9.1f ms   peak memory %.1f MiB\n", saveMs, peakMiB());

    const QString copy = work.filePath("save-as.kinora");
    timer.restart();
    saved = document.save(copy);
    const double saveAsMs = double(timer.nsecsElapsed()) / 1e6;
    if (!saved) {
        std::fprintf(stderr, "save as failed: %s\n", qPrintable(saved.error().message));
        return 1;
    }
    std::printf("save to a new place:       %9.1f ms   peak memory %.1f MiB (every file copied and flushed)\n",
                saveAsMs, peakMiB());

    const double cpMs = runShell("cp -r " + quoted(package) + " " + quoted(work.filePath("cp.kinora")));
    std::printf("cp -r:                     %9.1f ms\n", cpMs);
    // The target needs a name of its own: cp -r into an existing folder would nest the package
    // inside it. The time covers both the copy and the flush of the recording.
    const double cpSyncMs = runShell("cp -r " + quoted(package) + " " + quoted(work.filePath("cp-sync.kinora"))
                                     + " && sync " + quoted(work.filePath("cp-sync.kinora/assets/recording.mov")));
    std::printf("cp -r, then sync the copy: %9.1f ms\n", cpSyncMs);

    // The saved packages read back whole.
    for (const QString &path : {package, copy}) {
        Result<std::unique_ptr<ProjectDocument>, DocumentError> check = ProjectDocument::open(path);
        // The size is compared first, so a short file is rejected without reading it. The two
        // fallbacks differ on purpose: if both reads fail, an empty array still does not equal
        // "unreadable".
        if (!check || (*check)->assets().value("recording.mov").size() != (mib << 20)
            || (*check)->assets().value("recording.mov").readAll().valueOr(QByteArray())
                   != document.assets().value("recording.mov").readAll().valueOr(QByteArray("unreadable"))) {
            std::fprintf(stderr, "%s does not read back whole\n", qPrintable(path));
            return 1;
        }
    }
    // Below 1 the save beat cp: 50 ms against 500 ms prints 0.100.
    std::printf("save over the package / cp -r: %.3f; save to a new place / cp -r: %.2f, / cp -r + sync: %.2f\n",
                saveMs / cpMs, saveAsMs / cpMs, saveAsMs / cpSyncMs);
    std::printf("peak memory at the end (after comparing the saved copies): %.1f MiB\n", peakMiB());
    return 0;
}
