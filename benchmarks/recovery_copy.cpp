// The recovery copy of a project holding large recordings (a 2 GiB and a 4 GiB one by default),
// and Recover from it after a crash, each warm and cold:
// - the first copy: edit to `written`. The copy leaves the recordings to the package and records
//   each as it finds it; their bytes are worked out beside it;
// - the next edit's copy, the edit made as the first copy's write starts, with the window's
//   delay (3 s): how late it is, from when a timer of the copy's kind started with the edit
//   fires (a coarse timer's 5 % would blur "edit to written less the delay") to `written`;
// - the bytes recorded: first edit to `filesBytesRecorded`;
// - Recover, on a worker as the window does, with the longest the main thread's events waited
//   meanwhile: in the folder the copy records; with no folder recorded (the recordings are the
//   very files recorded); with the disk under another device number (neither the folder nor
//   the files are known: each recording is read whole to compare its bytes).
//
//   build/bin/bench_recovery_copy [--runs N, default 3] [--work DIR, default /tmp] [MiB...]
//
// The recordings are written with real bytes (no sparse file), once, in a temporary folder
// inside the work folder. "warm" reads them whole first, from the page cache; "cold" first asks
// the kernel to drop their cached pages (posix_fadvise), so that they are read from the disk; in
// a virtual machine the host may still hold them, so that "cold" reads faster than the disk does.
// Each figure is given per run, then as min / median / max beside the load average (1 min) at
// its runs.

#include "BenchPackage.h"
#include "BenchStats.h"
#include "EventWait.h"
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

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::app;

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kWaitLimit = 30min;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Writes the file's pages back to the disk, then, with `Drop::yes`, drops them from the page
// cache. A recording just made is written back before anything is measured: the file system may
// otherwise write it back within a copy's write, when that syncs.
enum class Drop { no, yes };
bool writeBack(const QString &path, Drop drop)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done =
        ::fdatasync(fd) == 0 && (drop == Drop::no || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0);
    ::close(fd);
    return done;
}

// The share of the file's pages in the page cache, 0 to 1; -1 when it can't be told.
double cachedShare(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    void *map = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> pages(size_t((size + page - 1) / page));
    double share = -1;
    if (::mincore(map, size_t(size), pages.data()) == 0)
        share = double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; }))
            / double(pages.size());
    ::munmap(map, size_t(size));
    return share;
}

// Reads the file whole, so that it is in the page cache.
bool readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray block(8 << 20, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = file.read(block.data(), block.size())) > 0) {
    }
    return got == 0;
}

enum class Cache { warm, cold };

const char *nameOf(Cache cache)
{
    return cache == Cache::warm ? "warm" : "cold";
}

// Puts the recordings in the page cache or drops them from it; says when it could not.
void prepare(const QStringList &recordings, Cache cache)
{
    for (const QString &path : recordings) {
        if (cache == Cache::warm ? !readWhole(path) : !writeBack(path, Drop::yes))
            std::printf("  (the page cache could not be %s for %s)\n", cache == Cache::warm ? "filled" : "dropped",
                        qPrintable(path));
        const double share = cachedShare(path);
        if (cache == Cache::cold ? share > 0.01 : share < 0.99)
            std::printf("  (%.0f %% of %s in the page cache)\n", share * 100, qPrintable(QFileInfo(path).fileName()));
    }
}

// Samples of the figures, in the order first measured, each with the load at its run.
class Figures
{
public:
    void add(const QString &figure, double ms, const QString &note = {})
    {
        const double load = bench::loadAverage();
        std::printf("  %-66s %10.1f ms  load %5.2f%s\n", qPrintable(figure + QLatin1Char(':')), ms, load,
                    qPrintable(note.isEmpty() ? note : QStringLiteral("  ") + note));
        std::fflush(stdout);
        auto it = std::find_if(m_figures.begin(), m_figures.end(), [&](const Figure &f) { return f.name == figure; });
        if (it == m_figures.end())
            it = m_figures.insert(m_figures.end(), Figure{figure, {}, {}});
        it->ms.push_back(ms);
        it->loads.push_back(load);
    }

    void print() const
    {
        std::printf("\n%-66s %5s %10s %10s %10s   %s\n", "figure (ms)", "runs", "min", "median", "max", "load");
        for (const Figure &figure : m_figures) {
            const auto [lowLoad, highLoad] = std::minmax_element(figure.loads.begin(), figure.loads.end());
            std::printf("%-66s %5zu %10.1f %10.1f %10.1f   %.2f-%.2f\n", qPrintable(figure.name), figure.ms.size(),
                        *std::min_element(figure.ms.begin(), figure.ms.end()), bench::median(figure.ms),
                        *std::max_element(figure.ms.begin(), figure.ms.end()), *lowLoad, *highLoad);
        }
    }

private:
    struct Figure
    {
        QString name;
        std::vector<double> ms;
        std::vector<double> loads;
    };
    std::vector<Figure> m_figures;
};

// The times of a copy after an edit and of the next edit's copy; -1 where not known.
struct CopyTimes
{
    double first = -1;        // first edit to its `written`
    double nextLate = -1;     // the next edit's copy due to its `written`
    double bytesRecorded = -1; // first edit to `filesBytesRecorded`
    bool nextBesideReading = false; // the next edit's copy was written while the bytes were read
};

// Edits the document with a copy's delay of 0, and again as that copy's write starts with the
// window's delay, then waits until the copy records the recordings' bytes. The copy, as the next
// start finds it, is copied into `restarted`.
std::optional<CopyTimes> copyAfterEdits(const RecoveryStore &store, ProjectDocument &document,
                                        const QString &package, const RecoveryStore &restarted)
{
    RecoveryCopy copy(store, &document);
    copy.setDescription(package, QStringLiteral("bench"));
    copy.setDelay(0ms);
    CopyTimes times;
    QElapsedTimer clock;
    double nextDueAt = -1;
    int writes = 0;
    bool failed = false;
    bench::EventWait settled;
    const auto settle = [&] {
        if (failed || (writes >= 2 && copy.recordsEveryFilesBytes()))
            settled.finish();
    };
    QObject::connect(&copy, &RecoveryCopy::written, [&](bool ok) {
        failed = failed || !ok;
        if (++writes == 1)
            times.first = msSince(clock);
        else if (writes == 2)
            times.nextLate = nextDueAt < 0 ? -1 : msSince(clock) - nextDueAt;
        settle();
    });
    QObject::connect(&copy, &RecoveryCopy::filesBytesRecorded, [&] {
        if (times.bytesRecorded < 0)
            times.bytesRecorded = msSince(clock);
        settle();
    });

    // The copy's timer, started by the edit, starts the write in the event loop's next turn;
    // this one, started after it with the same time, comes right after that.
    QEventLoop writeStarting;
    QTimer afterCopyTimer;
    afterCopyTimer.setInterval(0);
    QObject::connect(&afterCopyTimer, &QTimer::timeout, [&] {
        if (copy.isWriting() || writes > 0) {
            afterCopyTimer.stop();
            writeStarting.quit();
        }
    });
    clock.start();
    document.noteEdited();
    copy.noteEdited();
    afterCopyTimer.start();
    writeStarting.exec();
    copy.setDelay(RecoveryCopy::kDefaultDelay);
    QTimer due;
    due.setSingleShot(true);
    due.setInterval(RecoveryCopy::kDefaultDelay);
    QObject::connect(&due, &QTimer::timeout, [&] { nextDueAt = msSince(clock); });
    document.noteEdited();
    copy.noteEdited();
    due.start();
    if (!settled.wait(kWaitLimit) || failed) {
        std::fprintf(stderr, "the copy was not written\n");
        return std::nullopt;
    }
    times.nextBesideReading = times.bytesRecorded > nextDueAt;

    QDir().mkpath(restarted.root());
    if (QProcess::execute("cp", {"-r", store.folderOf(copy.id()), restarted.folderOf(copy.id())}) != 0) {
        std::fprintf(stderr, "could not copy the recovery copy\n");
        return std::nullopt;
    }
    return times;
}

// The copy as the next start finds it, its lock gone with the program, and sure to record the
// folder and the bytes of each recording.
std::optional<ClaimedRecovery> claim(const RecoveryStore &restarted, const QStringList &recordings)
{
    std::vector<ClaimedRecovery> claimed = restarted.claimOrphans();
    if (claimed.size() != 1 || !claimed.front().info.originalFolder || !claimed.front().info.leftFiles)
        return std::nullopt;
    for (const QString &path : recordings) {
        const auto left = claimed.front().info.leftFiles->constFind(QFileInfo(path).fileName());
        if (left == claimed.front().info.leftFiles->cend() || !left->stamp || !left->bytes)
            return std::nullopt;
    }
    return std::move(claimed.front());
}

// The record as a restart finds it where the disk holding the package came back under another
// device number: neither the folder nor the files it records are those there.
RecoveryInfo underAnotherDevice(const RecoveryInfo &recorded)
{
    RecoveryInfo info = recorded;
    if (info.originalFolder)
        info.originalFolder->device ^= 0x1000;
    QHash<QString, LeftFile> files = recorded.leftFiles.value_or(QHash<QString, LeftFile>());
    for (LeftFile &file : files) {
        if (file.stamp)
            file.stamp->device ^= 0x1000;
    }
    info.leftFiles = files;
    return info;
}

struct Recovery
{
    double ms = -1;
    double longestWait = 0;
    qint64 bytesRead = -1;
    QString missing;
};

// Recovers the copy as the window does, on a worker while this thread's events go on: the time,
// the longest gap between the ticks of a 10 ms timer meanwhile, the bytes it read to compare.
Recovery recover(const RecoveryStore &store, const RecoveryInfo &info)
{
    using Read = std::optional<Result<RecoveryStore::RecoveredContents, DocumentError>>;
    QFutureWatcher<Read> reading;
    QEventLoop waiting;
    QObject::connect(&reading, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    QTimer ticks;
    ticks.setInterval(10);
    QElapsedTimer sinceTick;
    Recovery recovery;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        recovery.longestWait = std::max(recovery.longestWait, msSince(sinceTick));
        sinceTick.restart();
    });
    RecoveryReading progress;
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticks.start();
    reading.setFuture(
        QtConcurrent::run([&store, &progress, info] { return Read(store.readCopy(info, progress)); }));
    waiting.exec();
    const double ms = msSince(timer);
    recovery.longestWait = std::max(recovery.longestWait, msSince(sinceTick));
    const Read read = reading.result();
    if (!*read)
        return recovery;
    recovery.ms = ms;
    recovery.bytesRead = progress.progress().total;
    recovery.missing = (*read)->missingFiles.join(QStringLiteral(", "));
    return recovery;
}

// Recovers the copy the restart finds, in the folder it records, with no folder recorded and with
// the disk under another device number, each warm and cold. False when it could not.
bool recoverAfterRestart(const RecoveryStore &restarted, const QStringList &recordings, qint64 total,
                         Figures &figures)
{
    const std::optional<ClaimedRecovery> claimed = claim(restarted, recordings);
    if (!claimed) {
        std::fprintf(stderr, "the copy does not record the folder and the recordings\n");
        return false;
    }
    RecoveryInfo noFolder = claimed->info;
    noFolder.originalFolder.reset();
    const RecoveryInfo otherDevice = underAnotherDevice(claimed->info);
    struct Case
    {
        const char *name;
        const RecoveryInfo &info;
    };
    for (const Case &place : {Case{"folder identified", claimed->info}, Case{"no folder recorded", noFolder},
                              Case{"another device number", otherDevice}}) {
        for (const Cache cache : {Cache::warm, Cache::cold}) {
            prepare(recordings, cache);
            const Recovery recovery = recover(restarted, place.info);
            if (recovery.ms < 0) {
                std::fprintf(stderr, "recover failed (%s)\n", place.name);
                return false;
            }
            const QString in = QStringLiteral(", ") + place.name + QStringLiteral(", ") + nameOf(cache);
            QString note = recovery.bytesRead >= 0
                               ? QStringLiteral("read %1 of %2 MB").arg(recovery.bytesRead / 1000000).arg(total / 1000000)
                               : QString();
            if (!recovery.missing.isEmpty())
                note += QStringLiteral("  not recovered: ") + recovery.missing;
            figures.add("Recover" + in, recovery.ms, note);
            figures.add("Recover, longest main-thread wait" + in, recovery.longestWait);
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 3;
    QString base = QDir::tempPath();
    QList<qint64> sizes;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = args.at(++i).toInt();
        else if (args.at(i) == QLatin1String("--work") && i + 1 < args.size())
            base = args.at(++i);
        else
            sizes.append(args.at(i).toLongLong() << 20);
    }
    if (sizes.isEmpty())
        sizes = {qint64(2048) << 20, qint64(4096) << 20};
    if (runs <= 0 || std::any_of(sizes.begin(), sizes.end(), [](qint64 size) { return size <= 0; }))
        return 2;
    QTemporaryDir work(base + "/bench-recovery-XXXXXX");
    if (!work.isValid())
        return 1;
    const QString package = work.filePath("bench.kinora");
    QStringList recordings;
    QStringList shownSizes;
    qint64 total = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        recordings.append(package + "/assets/" + bench::recordingName(i));
        shownSizes.append(QString::number(sizes.at(i) >> 20));
        total += sizes.at(i);
    }
    std::printf("package with recordings of %s MiB in %s\n", qPrintable(shownSizes.join(QStringLiteral(", "))),
                qPrintable(work.path()));
    if (!bench::makePackage(package, sizes)) {
        std::fprintf(stderr, "could not create the package\n");
        return 1;
    }
    for (const QString &path : recordings) {
        if (!writeBack(path, Drop::no)) {
            std::fprintf(stderr, "could not write %s to the disk\n", qPrintable(path));
            return 1;
        }
    }
    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(package);
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    ProjectDocument &document = **opened;

    const RecoveryStore store(work.filePath("Recovery"));
    Figures figures;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d\n", run);
        const RecoveryStore restarted(work.filePath(QStringLiteral("Restarted-%1").arg(run)));
        for (const Cache cache : {Cache::warm, Cache::cold}) {
            prepare(recordings, cache);
            const std::optional<CopyTimes> times = copyAfterEdits(store, document, package, restarted);
            if (!times)
                return 1;
            const QString in = QStringLiteral(", ") + nameOf(cache);
            figures.add("first copy, edit to written" + in, times->first);
            figures.add("next edit's copy, late by" + in, times->nextLate,
                        times->nextBesideReading ? QStringLiteral("(bytes still being read)")
                                                 : QStringLiteral("(bytes recorded before it)"));
            figures.add("bytes recorded, first edit to recorded" + in, times->bytesRecorded);
            // The copy of the cold edits is left for the restart.
            if (cache == Cache::warm)
                QDir(restarted.root()).removeRecursively();
        }
        if (!recoverAfterRestart(restarted, recordings, total, figures))
            return 1;
        QDir(restarted.root()).removeRecursively();
    }
    figures.print();
    return 0;
}
