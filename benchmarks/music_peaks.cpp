// Waveform peaks of a 10-minute music file, beside the ffmpeg command line decoding the
// same file to nothing, in the same run:
//   build/bin/bench_music_peaks [minutes, default 10] [work folder, default /tmp]
// Makes an MP3 and an AAC (M4A) file with ffmpeg's sine source, then times each three times
// and prints the medians.

#include "library/MusicPeaks.h"
#include "platform/MediaTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its values by copy, so sorting leaves the caller's run order alone. After the sort, index
// size / 2 is the middle: 3 runs give index 1. An even count would give the upper of the two
// middle values, and an empty list has no element to read, so callers pass at least one.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Blocks until ffmpeg ends, with no time limit, since encoding a long track may take a while. A
// program that cannot be started makes waitForFinished return false, so it takes the same path as
// a non-zero exit code.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-nostdin")}
                                          + arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kinora::media::setLogLevel(AV_LOG_QUIET);
    // atoi gives 0 for text that is no number, and the lower bound turns that, or a negative
    // value, into 1 minute.
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString base = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    // The folder and the encoded files in it are removed when dir leaves main, on the early
    // returns too.
    QTemporaryDir dir(base + QStringLiteral("/bench-music-peaks-XXXXXX"));
    if (!dir.isValid())
        return 1;
    const double seconds = minutes * 60.0;

    struct Case { const char *label; QString file; QStringList encode; };
    const QString source = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    std::vector<Case> cases{
        {"mp3 192k stereo", dir.filePath(QStringLiteral("music.mp3")),
         {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"aac 192k stereo", dir.filePath(QStringLiteral("music.m4a")),
         {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
    };
    std::printf("%d-minute tracks, median of 3 runs, wall time\n", minutes);
    for (const Case &c : cases) {
        // Encoding comes before any timing. The sine source is mono, so -ac 2 gives both files two
        // channels.
        if (!runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                   QStringLiteral("-ac"), QStringLiteral("2")}
                       + c.encode + QStringList{c.file}))
            return 1;
        QFile file(c.file);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // The whole file is in memory before the clock starts, so the peaks' time holds no disk
        // read, while ffmpeg's time below includes starting the process and reading the file.
        const kinora::AssetBytes bytes(file.readAll());
        std::vector<double> ours;
        std::vector<double> cli;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            // Never set here: each run goes to its end.
            std::atomic<bool> cancelled{false};
            const auto peaks = kinora::library::computeMusicPeaks(bytes, QFileInfo(c.file).fileName(), seconds, cancelled);
            ours.push_back(t.nsecsElapsed() / 1e6);
            // Tested after the time is taken, so the check costs the figure nothing. A failed or
            // short result ends the benchmark instead of entering the median.
            if (!peaks || peaks->size() != 4096) {
                std::fprintf(stderr, "no peaks for %s\n", c.label);
                return 1;
            }
            t.restart();
            if (!runFfmpeg({QStringLiteral("-i"), c.file, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}))
                return 1;
            cli.push_back(t.nsecsElapsed() / 1e6);
        }
        const double a = median(ours);
        const double b = median(cli);
        // A ratio below 1 means the peaks were faster: 500 ms against 1000 ms prints 0.50.
        std::printf("%-16s peaks %7.0f ms   ffmpeg -f null %7.0f ms   ratio %.2f\n", c.label, a, b, a / b);
    }
    return 0;
}
