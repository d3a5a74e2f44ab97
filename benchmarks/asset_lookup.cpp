// Lookups of missing names in the frame cache folder while an extraction fills it, as the
// asset scheme makes them on the GUI thread: the folder index beside a plain scan of the
// folder per lookup.
//
//   bench_asset_lookup [--files 30000] [--seconds 5] [--interval-ms 16] [--work DIR]
//
// A writer thread adds a frame every interval (written under a hidden name and renamed, as
// extraction writes them) while the main thread asks for names that are not there, a
// lower-cased name each time so that the exact-name test misses too.

#include "preview/AssetSchemeHandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Compares two ways of looking up names that are not in a folder. main fills a temporary folder,
// then runs measure twice on it, first with scanFolder and then with the folder index, and report
// prints each result. Within a run a writer thread adds frames while the calling thread times one
// lookup after another; the two threads share only the folder and two atomics. The second run
// starts with the frames the first one left behind, so its folder is slightly fuller.
QTextStream out(stdout);

// Pads the number to six digits, so key ScanKey and number 7 give ScanKey_000007.jpg.
QString frameName(const QString &key, int number)
{
    return key + QStringLiteral("_%1.jpg").arg(number, 6, 10, QLatin1Char('0'));
}

bool writeFrame(const QString &folder, const QString &name)
{
    // The hidden file lies in the same folder as the final one, so the rename only changes the
    // name and a reader never meets a half-written frame under its final name.
    const QString hidden = folder + QStringLiteral("/.") + name + QStringLiteral(".tmp");
    QFile file(hidden);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(2048, 'j')) != 2048)
        return false;
    file.close();
    // QFile::rename refuses to replace an existing file, so names must not repeat; measure counts
    // upwards and each run has its own key.
    return QFile::rename(hidden, folder + QLatin1Char('/') + name);
}

// What every lookup cost before the folder index: the exact test, then the whole folder.
std::optional<QString> scanFolder(const QString &folder, const QString &fileName)
{
    const QString exact = folder + QLatin1Char('/') + fileName;
    if (QFileInfo(exact).isFile())
        return exact;
    // Without the Subdirectories flag only this folder is listed. Hidden files count too, so the
    // writer's temporary names are also compared.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(fileName, Qt::CaseInsensitive) == 0)
            return it.filePath();
    }
    // A miss has visited every entry, which is the cost being measured here.
    return std::nullopt;
}

// Apart from `written`, the values stay 0 when fewer than two lookups were made.
struct Figures
{
    double firstMs = 0; // the first lookup, which may read the whole folder
    int lookups = 0;    // the ones after it
    double meanMs = 0;
    double medianMs = 0;
    double worstMs = 0;
    int written = 0;
};

// Calls lookup(folder, name) without pause for `seconds`, while the writer adds a frame about
// every `intervalMs`.
template <typename Lookup>
Figures measure(const QString &folder, const QString &key, int seconds, int intervalMs, Lookup lookup)
{
    std::atomic_bool stop{false};
    std::atomic_int written{0};
    std::thread writer([&] {
        // The first failed write ends the writer; the lookups then go on in a folder that no
        // longer changes.
        for (int i = 1; !stop.load(); ++i) {
            if (!writeFrame(folder, frameName(key, i)))
                break;
            written.store(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    QElapsedTimer one;
    // The time is checked between lookups, so a slow one can run past the end.
    for (int i = 0; total.elapsed() < seconds * 1000; ++i) {
        // Both lookups ignore case, so it is the number that makes the name missing: the writer
        // starts at 1, these at 900000.
        const QString missing = frameName(key.toLower(), 900000 + i);
        one.start();
        if (lookup(folder, missing))
            out << "unexpected hit: " << missing << Qt::endl;
        times.push_back(one.nsecsElapsed() / 1e6);
    }
    // The flag must be set before the join, or the writer would never end. After the join
    // `written` is final.
    stop.store(true);
    writer.join();
    Figures f;
    f.written = written.load();
    if (times.size() < 2)
        return f;
    // The first time has to be taken out before sorting, while the list is still in the order of
    // the calls.
    f.firstMs = times.front();
    times.erase(times.begin());
    f.lookups = int(times.size());
    double sum = 0;
    for (double t : times)
        sum += t;
    f.meanMs = sum / double(times.size());
    std::sort(times.begin(), times.end());
    // With an even count this is the upper of the two middle values: index 2 of 4.
    f.medianMs = times[times.size() / 2];
    f.worstMs = times.back();
    return f;
}

void report(const char *what, const Figures &f)
{
    // Each arg() fills the lowest placeholder left, so the first lookup's time, printed first as
    // %6, is passed last. The field width is reset to 0 so that it pads only the label.
    out << Qt::left << qSetFieldWidth(28) << what << qSetFieldWidth(0) << QStringLiteral(
        "first %6 ms, then %1 lookups: mean %2 ms, median %3 ms, worst %4 ms (%5 frames written meanwhile)")
                                                       .arg(f.lookups)
                                                       .arg(f.meanMs, 0, 'f', 3)
                                                       .arg(f.medianMs, 0, 'f', 3)
                                                       .arg(f.worstMs, 0, 'f', 3)
                                                       .arg(f.written)
                                                       .arg(f.firstMs, 0, 'f', 3)
        << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Files in the folder."),
                                         QStringLiteral("count"), QStringLiteral("30000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Seconds a way."),
                                           QStringLiteral("seconds"), QStringLiteral("5"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("Milliseconds between written frames."),
                                            QStringLiteral("ms"), QStringLiteral("16"));
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Folder for the frames."),
                                        QStringLiteral("dir"), QDir::tempPath());
    parser.addOptions({filesOption, secondsOption, intervalOption, workOption});
    parser.process(app);
    // Text that is no number gives 0, which here means a folder that starts empty; the other two
    // values are raised to at least 1.
    const int files = parser.value(filesOption).toInt();
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int interval = std::max(1, parser.value(intervalOption).toInt());

    // The folder and its files are removed when `work` goes out of scope, also on the early
    // returns.
    QTemporaryDir work(parser.value(workOption) + QStringLiteral("/bench_asset_lookup-XXXXXX"));
    if (!work.isValid()) {
        out << "cannot make a work folder" << Qt::endl;
        return 1;
    }
    const QString folder = work.path();
    for (int i = 1; i <= files; ++i) {
        // The files stay empty because only their names matter, and their key differs from those
        // of both runs.
        QFile file(folder + QLatin1Char('/') + frameName(QStringLiteral("0123456789ABCDEF_60fps_2500_c3"), i));
        if (!file.open(QIODevice::WriteOnly)) {
            out << "cannot write the folder's files" << Qt::endl;
            return 1;
        }
    }
    out << files << " files, a frame added every " << interval << " ms, " << seconds << " s a way" << Qt::endl;

    report("plain scan per lookup:", measure(folder, QStringLiteral("ScanKey"), seconds, interval, scanFolder));
    report("folder index:", measure(folder, QStringLiteral("IndexKey"), seconds, interval,
                                    [](const QString &f, const QString &n) { return kinora::preview::fileInFolder(f, n); }));
    return 0;
}
