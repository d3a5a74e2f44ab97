// Seeks into long songs whose blocks carry no time of their own, and import's check of a long
// song, as the player, the export and import do them:
//   build/bin/bench_music_seek [minutes, default 60] [work folder, default /tmp]
// Makes (or, in a work folder that has them, reuses) songs of `minutes` with ffmpeg: a
// variable-rate MP3 with its Xing header, MP3s without a header at a constant and a variable
// rate, an ADTS AAC stream, a constant-rate MP3 with its Info header, and songs twice as long:
// a variable-rate MP3 with its Xing header and one without, and an ADTS AAC stream. Prints the
// median of 5 runs of each: the player's seek into the last minute until its first block of
// sound, the export's music started 50 minutes in (or 5/6 of the way) until its first chunk, and
// import's probe of each long song; wall and CPU time of this thread.

#include "BenchStats.h"
#include "library/AudioProbe.h"
#include "media/MusicMix.h"
#include "platform/AudioReader.h"
#include "platform/MediaInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {

using kinora::bench::median;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

bool makeSong(const QString &path, double seconds, const QStringList &encode)
{
    if (QFileInfo(path).size() > 0)
        return true;
    QProcess p;
    // A tone whose loudness changes every second, so that a variable rate varies.
    const QString source = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                        QStringLiteral("-i"), source, QStringLiteral("-af"),
                        QStringLiteral("volume='0.2+0.6*mod(floor(t),2)':eval=frame"), QStringLiteral("-ac"),
                        QStringLiteral("2")}
                + encode + QStringList{path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        QFile::remove(path);
        return false;
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Figures
{
    double wallMs = 0;
    double cpuMs = 0;
};

// The medians of 5 runs of `run`, which says whether it worked.
std::optional<Figures> timed(const std::function<bool()> &run)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        const double cpuBefore = threadCpuMs();
        t.start();
        if (!run())
            return std::nullopt;
        wall.push_back(double(t.nsecsElapsed()) / 1e6);
        cpu.push_back(threadCpuMs() - cpuBefore);
    }
    return Figures{median(wall), median(cpu)};
}

// The player's reader of `bytes`, opened, then sought to `seconds` until its first block that
// holds samples: the seek's figures.
std::optional<Figures> seekUntilSound(const QByteArray &bytes, double seconds)
{
    auto input = kinora::media::MediaInput::openBytes(bytes);
    if (!input)
        return std::nullopt;
    auto reader = kinora::media::AudioReader::open(std::move(input).value(), {AV_SAMPLE_FMT_S16, 2, 48000});
    if (!reader)
        return std::nullopt;
    QElapsedTimer t;
    const double cpuBefore = threadCpuMs();
    t.start();
    if (!reader->seek(seconds))
        return std::nullopt;
    for (;;) {
        auto block = reader->next();
        if (!block || !*block)
            return std::nullopt;
        if (block->value()->nb_samples > 0)
            return Figures{double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpuBefore};
    }
}

// The export's music started `seconds` into `bytes`, until its first chunk.
bool startUntilSound(const QByteArray &bytes, double seconds)
{
    kinora::MusicTrack track;
    track.sourceStart = seconds;
    track.duration = 10;
    auto reader = kinora::media::MusicReader::open(kinora::media::MusicSource::fromBytes(bytes),
                                                   kinora::media::MusicMixSettings::forTrack(track, track.duration));
    if (!reader)
        return false;
    auto chunk = reader.value()->next();
    return chunk && chunk.value();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    kinora::media::setLogLevel(AV_LOG_QUIET);
    const int minutes = argc > 1 ? std::max(2, atoi(argv[1])) : 60;
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp"));
    const double seconds = minutes * 60.0;
    const QString mp3 = QStringLiteral("libmp3lame");

    struct Song
    {
        const char *label;
        QString file;
        QStringList encode;
    };
    const auto name = [&](const char *file) { return dir.filePath(QStringLiteral("bench-music-seek-%1m-%2").arg(minutes).arg(QLatin1String(file))); };
    const QStringList vbr{QStringLiteral("-c:a"), mp3, QStringLiteral("-q:a"), QStringLiteral("2")};
    const QStringList cbr{QStringLiteral("-c:a"), mp3, QStringLiteral("-b:a"), QStringLiteral("128k")};
    const QStringList noHeader{QStringLiteral("-write_xing"), QStringLiteral("0")};
    const std::vector<Song> songs{
        {"MP3 VBR, Xing", name("vbr-xing.mp3"), vbr},
        {"MP3 CBR, no header", name("cbr-bare.mp3"), cbr + noHeader},
        {"MP3 VBR, no header", name("vbr-bare.mp3"), vbr + noHeader},
        {"ADTS AAC 128k", name("adts.aac"), {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")}},
        {"MP3 CBR, Info", name("cbr-info.mp3"), cbr},
    };
    const auto longName = [&](const char *file) { return dir.filePath(QStringLiteral("bench-music-seek-%1m-%2").arg(2 * minutes).arg(QLatin1String(file))); };
    const std::vector<Song> longSongs{
        {"MP3 VBR, Xing", longName("vbr-xing.mp3"), vbr},
        {"MP3 VBR, no header", longName("vbr-bare.mp3"), vbr + noHeader},
        {"ADTS AAC 128k", longName("adts.aac"), songs[3].encode},
    };
    for (const Song &song : songs) {
        if (!makeSong(song.file, seconds, song.encode))
            return 1;
    }
    for (const Song &song : longSongs) {
        if (!makeSong(song.file, 2 * seconds, song.encode))
            return 1;
    }

    const double start = std::min(50.0 * 60, seconds * 5 / 6);
    std::printf("%d-minute songs, median of 5 runs (load %.1f)\n", minutes, kinora::bench::loadAverage());
    std::printf("%-20s %26s %26s\n", "", "seek to end - 30 s", "music start");
    std::printf("%-20s %12s %13s %12s %13s\n", "", "wall ms", "cpu ms", "wall ms", "cpu ms");
    for (const Song &song : songs) {
        const QByteArray bytes = readAll(song.file);
        std::vector<double> seekWall;
        std::vector<double> seekCpu;
        const auto seek = timed([&] {
            const std::optional<Figures> figures = seekUntilSound(bytes, seconds - 30);
            if (figures) {
                seekWall.push_back(figures->wallMs);
                seekCpu.push_back(figures->cpuMs);
            }
            return figures.has_value();
        });
        const auto begin = timed([&] { return startUntilSound(bytes, start); });
        if (!seek || !begin) {
            std::fprintf(stderr, "%s: reading failed\n", song.label);
            return 1;
        }
        std::printf("%-20s %12.1f %13.1f %12.1f %13.1f\n", song.label, median(seekWall), median(seekCpu), begin->wallMs,
                    begin->cpuMs);
    }
    for (const Song &song : longSongs) {
        const QByteArray longBytes = readAll(song.file);
        const auto import = timed([&] { return bool(kinora::library::probeAudio(longBytes)); });
        if (!import) {
            std::fprintf(stderr, "the %d-minute %s does not import\n", 2 * minutes, song.label);
            return 1;
        }
        std::printf("import (probeAudio) of a %d-minute %s: wall %.1f ms, cpu %.1f ms\n", 2 * minutes, song.label,
                    import->wallMs, import->cpuMs);
    }
    return 0;
}
