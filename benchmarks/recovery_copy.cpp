// The recovery copy of a project holding one large recording, and Recover from it after a crash:
// the copy records the recording's bytes instead of copying it, and Recover reads the recording
// whole to prove it holds them. Reports the times, the rates and the longest the main thread's
// events waited while a copy was recovered on a worker, as the window does.
//
//   build/bin/bench_recovery_copy [size in MiB, default 2048] [work folder, default /tmp]
//
// The recording is written with real bytes (no sparse file). "warm" reads it from the page cache;
// "cold" first asks the kernel to drop its cached pages (posix_fadvise), so that it is read from
// the disk. Everything it creates lives in a temporary folder inside the work folder.

#include "BenchPackage.h"
#include "app/RecoveryStore.h"
#include "document/ProjectDocument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::app;

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Drops the file's pages from the page cache (they are clean: the file was synced).
bool dropCached(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::fdatasync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

// Writes the copy once more after an edit; the time until it is written.
double writeCopy(RecoveryCopy &copy, ProjectDocument &document)
{
    QEventLoop loop;
    bool ok = false;
    const QMetaObject::Connection done = QObject::connect(&copy, &RecoveryCopy::written, &loop, [&](bool written) {
        ok = written;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    document.noteEdited();
    copy.noteEdited();
    loop.exec();
    QObject::disconnect(done);
    return ok ? msSince(timer) : -1;
}

// Recovers the copy as the window does, on a worker while this thread's events go on: the time,
// and the longest gap between the ticks of a 10 ms timer meanwhile.
std::pair<double, double> recover(const RecoveryStore &store, const RecoveryInfo &info, QString &missing)
{
    using Read = std::optional<Result<RecoveryStore::RecoveredContents, DocumentError>>;
    QFutureWatcher<Read> reading;
    QEventLoop waiting;
    QObject::connect(&reading, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    QTimer ticks;
    ticks.setInterval(10);
    QElapsedTimer sinceTick;
    double longestGap = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, msSince(sinceTick));
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticks.start();
    reading.setFuture(QtConcurrent::run([&store, info] { return Read(store.readCopy(info)); }));
    waiting.exec();
    const double ms = msSince(timer);
    longestGap = std::max(longestGap, msSince(sinceTick));
    const Read read = reading.result();
    if (!*read)
        return {-1, longestGap};
    missing = (*read)->missingFiles.join(QStringLiteral(", "));
    return {ms, longestGap};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 mib = args.size() > 1 ? args.at(1).toLongLong() : 2048;
    const QString base = args.size() > 2 ? args.at(2) : QDir::tempPath();
    if (mib <= 0)
        return 2;
    QTemporaryDir work(base + "/bench-recovery-XXXXXX");
    if (!work.isValid())
        return 1;
    const QString package = work.filePath("bench.kinora");
    const QString recording = package + "/assets/recording.mov";
    std::printf("package with one %lld MiB recording in %s\n", mib, qPrintable(work.path()));
    if (!bench::makePackage(package, mib << 20)) {
        std::fprintf(stderr, "could not create the package\n");
        return 1;
    }
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    ProjectDocument &document = **opened;
    const double megabytes = double(mib << 20) / 1e6;

    const RecoveryStore store(work.filePath("Recovery"));
    RecoveryCopy copy(store, &document);
    copy.setDescription(package, QStringLiteral("bench"));
    copy.setDelay(std::chrono::milliseconds(0));
    dropCached(recording);
    const double firstCold = writeCopy(copy, document);
    const double again = writeCopy(copy, document);
    std::printf("copy written, recording read whole (cold): %9.1f ms  %6.0f MB/s\n", firstCold,
                megabytes / firstCold * 1e3);
    std::printf("copy written again, recording unchanged:   %9.1f ms\n", again);

    // The copy as the next start finds it, its lock gone with the program.
    const RecoveryStore restarted(work.filePath("Restarted"));
    QDir().mkpath(restarted.root());
    if (QProcess::execute("cp", {"-r", store.folderOf(copy.id()), restarted.folderOf(copy.id())}) != 0) {
        std::fprintf(stderr, "could not copy the recovery copy\n");
        return 1;
    }
    std::vector<ClaimedRecovery> claimed = restarted.claimOrphans();
    if (claimed.size() != 1 || !claimed.front().info.leftFiles
        || !claimed.front().info.leftFiles->contains("recording.mov")) {
        std::fprintf(stderr, "the copy does not record the recording's bytes\n");
        return 1;
    }
    RecoveryInfo info = claimed.front().info;
    RecoveryInfo noFolder = info;
    noFolder.originalFolder.reset();
    struct Case
    {
        const char *name;
        const RecoveryInfo &info;
        bool cold;
    };
    for (const Case &run : {Case{"folder recorded, warm", info, false}, Case{"folder recorded, cold", info, true},
                            Case{"no folder recorded, warm", noFolder, false},
                            Case{"no folder recorded, cold", noFolder, true}}) {
        if (run.cold && !dropCached(recording))
            std::printf("(the page cache could not be dropped)\n");
        QString missing;
        const auto [ms, gap] = recover(restarted, run.info, missing);
        if (ms < 0 || !missing.isEmpty()) {
            std::fprintf(stderr, "recover failed (%s): missing %s\n", run.name, qPrintable(missing));
            return 1;
        }
        std::printf("recover, %-26s %9.1f ms  %6.0f MB/s  longest wait of the main thread's events %.1f ms\n",
                    qPrintable(QString::fromLatin1(run.name) + QLatin1Char(':')), ms, megabytes / ms * 1e3, gap);
    }
    return 0;
}
