// Times the video writer on 1920x1080 frames held in memory, one run per writer format,
// beside the ffmpeg command line encoding the same raw frames with the same settings
// (encoder, profile, pixel format, bit rate, key-frame interval, BT.709 conversion).
//
//   bench_video_writer [--work DIR] [--frames 600] [--fps 60] [--formats h264,hevc,...] [--rounds 2]
//
// Each round runs ours and the command line back to back (alternating which goes first);
// the best time of each is reported, which damps the noise of a busy machine.
// The distinct frames (a moving test pattern) are also written once to DIR/frames.bgra
// for the command line, which loops over them as our run does.

#include "media/VideoEncoding.h"
#include "media/VideoWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kinora::media;

namespace {

// Shared by main and runFfmpeg. The stream is buffered, so lines end with Qt::endl, whose flush
// shows a row before the next long run starts.
QTextStream out(stdout);

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// One frame is 1920 * 1080 * 4 = 8,294,400 bytes, so 30 of them take 248,832,000 bytes, both in
// memory and in frames.bgra. Raising this raises both.
constexpr int kDistinct = 30;

// The pixels depend on the index alone, so a frames.bgra kept from an earlier run holds the same
// pictures as the frames built in memory. Bytes go blue, green, red, alpha, as the bgra input
// format of the command line expects.
std::vector<uint8_t> makeFrame(int index)
{
    std::vector<uint8_t> bytes(std::size_t(kWidth) * kHeight * 4);
    // The generator below is a xorshift, which would stay at zero forever if it started there. The
    // seeds for indices 0 to 29 are all non-zero, and they differ, so the grain changes from frame
    // to frame.
    uint32_t noise = 2463534242u + uint32_t(index) * 7919u;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t *row = bytes.data() + std::size_t(y) * kWidth * 4;
        for (int x = 0; x < kWidth; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The blue gradient scrolls 12 pixels a frame and wraps at the right edge: x = 1900 in
            // frame 10 gives 2020 % 1920 = 100, and so blue 100 * 255 / 1920 = 13.
            const int shift = (x + 12 * index) % kWidth;
            // A box of 299 by 299 pixels moving 20 pixels a frame. Its centre goes from x = 400 to
            // 980 over the 30 frames, so it stays inside the picture and jumps back when the
            // sequence loops.
            const bool box = std::abs(x - 400 - 20 * index) < 150 && std::abs(y - 540) < 150;
            row[4 * x] = uint8_t(box ? 240 : (shift * 255 / kWidth));
            row[4 * x + 1] = uint8_t(box ? 40 : (y * 255 / kHeight));
            // At most 127 from the pattern plus 15 from the noise, 142 in all, so the sum fits a
            // byte without wrapping.
            row[4 * x + 2] = uint8_t(box ? 30 : ((x ^ y) & 0xff) / 2 + (noise & 15));
            row[4 * x + 3] = 255;
        }
    }
    return bytes;
}

// Processor seconds (user and system) of this process, or of its finished children.
double cpuSeconds(int who)
{
    // The totals only grow, so callers take a reading before and after a run and subtract. For
    // children, the system adds the time once the child has been waited for, which runFfmpeg has
    // done when it returns.
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Sets *seconds only on success. The time covers the whole life of the process, its start
// included, and the error output goes straight to our own.
bool runFfmpeg(const QStringList &arguments, double *seconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("ffmpeg"), arguments);
    // Waits without a time limit. A program that could not be started makes waitForFinished return
    // false, a crash shows in the exit status and an encoding error in the exit code, so the three
    // tests cover different failures.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        out << "ffmpeg failed: ffmpeg " << arguments.join(' ') << Qt::endl;
        return false;
    }
    *seconds = timer.nsecsElapsed() / 1e9;
    return true;
}

// The command line that encodes like the writer does for `format`.
QStringList ffmpegArguments(VideoFormat format, const EncoderChoice &choice, int frames, int fps,
                            const QString &raw, const QString &target)
{
    const char *pixel = av_get_pix_fmt_name(choice.pixelFormat);
    // Raw frames carry no header, so size, pixel format and rate have to stand before -i. The
    // input loops without end, which leaves -frames:v as the thing that stops the run; -y keeps
    // ffmpeg from asking about an existing target.
    QStringList a{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
                  "-s", QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-framerate", QString::number(fps),
                  "-stream_loop", "-1", "-i", raw, "-frames:v", QString::number(frames),
                  "-vf",
                  QStringLiteral("scale=out_color_matrix=bt709:out_range=tv:flags=bilinear+accurate_rnd+full_chroma_int,"
                                 "format=%1")
                      .arg(QString::fromLatin1(pixel)),
                  "-c:v", choice.encoderName};
    if (!choice.profile.isEmpty())
        a << "-profile:v" << choice.profile;
    const VideoSettings settings = videoSettings(format, kWidth, kHeight, fps);
    // Formats without compression settings get neither a bit rate nor a key-frame interval.
    if (settings.compression)
        a << "-b:v" << QString::number(settings.compression->averageBitRate) << "-g"
          << QString::number(settings.compression->maxKeyFrameInterval);
    for (auto it = choice.extraOptions.cbegin(); it != choice.extraOptions.cend(); ++it)
        a << QLatin1Char('-') + it.key() << it.value();
    // ffmpeg would otherwise label HEVC in MP4 and MOV files as hev1.
    if (codec(format) == VideoCodec::hevc)
        a << "-tag:v" << "hvc1";
    a << "-color_primaries" << "bt709" << "-color_trc" << "bt709" << "-colorspace" << "bt709" << "-an" << target;
    return a;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Returns the word after the first occurrence of the name, or the fallback when the name is
    // absent or is the last word.
    const auto option = [&](const QString &name, const QString &fallback) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const QString work = option(QStringLiteral("--work"), QDir::tempPath() + QStringLiteral("/kinora-bench-writer"));
    const int frames = option(QStringLiteral("--frames"), QStringLiteral("600")).toInt();
    const int fps = option(QStringLiteral("--fps"), QStringLiteral("60")).toInt();
    // At least one round, since the averages below divide by this number and the best times need
    // one run to replace their starting values.
    const int rounds = std::max(1, option(QStringLiteral("--rounds"), QStringLiteral("2")).toInt());
    // Without the option the list comes out empty, which the format loop takes as a wish for every
    // format.
    QStringList wanted = option(QStringLiteral("--formats"), QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QDir().mkpath(work);
    // Same level as -loglevel error on the command line, so neither side spends output on progress
    // messages.
    kinora::media::setLogLevel(AV_LOG_ERROR);

    out << "preparing " << kDistinct << " distinct frames of " << kWidth << "x" << kHeight << "..." << Qt::endl;
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> distinct;
    for (int i = 0; i < kDistinct; ++i)
        distinct.push_back(std::make_shared<const std::vector<uint8_t>>(makeFrame(i)));
    const QString raw = work + QStringLiteral("/frames.bgra");
    // A missing file has size 0 and is written; one of exactly the expected size is reused. Only
    // the size is compared, so after a change to makeFrame the old file has to be deleted by hand.
    if (QFileInfo(raw).size() != qint64(kDistinct) * kWidth * kHeight * 4) {
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (const auto &f : distinct)
            file.write(reinterpret_cast<const char *>(f->data()), qint64(f->size()));
    }

    out << QStringLiteral("%1 frames at %2 fps, %3 threads available").arg(frames).arg(fps).arg(QThread::idealThreadCount())
        << Qt::endl;
    out << QStringLiteral("%1 %2 %3 %4 %5 %6")
               .arg("format", -12)
               .arg("ours fps", 10)
               .arg("ffmpeg fps", 11)
               .arg("ours/ffmpeg", 12)
               .arg("ours cpu s", 12)
               .arg("ffmpeg cpu s", 12)
        << Qt::endl;
    for (VideoFormat format : kAllVideoFormats) {
        if (!wanted.isEmpty() && !wanted.contains(rawValue(format)))
            continue;
        // No encoder for this codec means a line in the table and the next format, not the end of
        // the run.
        const auto choice = encoderFor(codec(format));
        if (!choice) {
            out << QStringLiteral("%1 unsupported by this FFmpeg").arg(rawValue(format), -12) << Qt::endl;
            continue;
        }
        const QString extension = fileExtension(fileType(format));
        const QString ours = work + QStringLiteral("/ours-") + rawValue(format) + QLatin1Char('.') + extension;
        const QString theirs = work + QStringLiteral("/ffmpeg-") + rawValue(format) + QLatin1Char('.') + extension;
        const QStringList cli = ffmpegArguments(format, *choice, frames, fps, raw, theirs);
        // Summed over all rounds of this format and divided by the number of rounds in the table,
        // while the speeds come from the best round.
        double oursCpu = 0;
        double cliCpu = 0;
        // The caller's time in append (the GUI thread's share, in an export), per taken frame.
        double appendMsTotal = 0;
        double appendMsLongest = 0;
        int appendsTaken = 0;
        // One complete encode with a fresh writer. The clock runs from start() until the outcome
        // of finish() arrives, so flushing the encoder and closing the file count, as they do for
        // the command line. Processor time covers all threads of this process.
        const auto runOurs = [&](double *seconds) {
            const double cpuBefore = cpuSeconds(RUSAGE_SELF);
            VideoWriter writer({ours, kWidth, kHeight, fps, format, false});
            QElapsedTimer timer;
            timer.start();
            auto status = writer.start();
            // Driven as the export drives it: a refused frame is offered again after `ready`.
            QEventLoop loop;
            // A quit that comes before exec is lost, so the waits below rely on `ready` and the
            // final outcome arriving while the loop runs.
            QObject::connect(&writer, &VideoWriter::ready, &loop, &QEventLoop::quit);
            // Advances only when a frame is taken, and stops at the first real error. Frame 30
            // uses picture 0 again, matching the looped input of ffmpeg.
            for (int i = 0; status.ok() && i < frames;) {
                const auto &f = distinct[std::size_t(i % kDistinct)];
                // Handed over as the export hands its frames: the writer shares the bytes.
                QElapsedTimer appendClock;
                appendClock.start();
                // The same buffer goes in twice: as a plain pointer with its row length of 7680
                // bytes, and as the shared pointer that owns it.
                status = writer.append(BgraFrame{f->data(), kWidth, kHeight, kWidth * 4}, f);
                const double appendMs = appendClock.nsecsElapsed() / 1e6;
                if (status.ok()) {
                    ++i;
                    appendMsTotal += appendMs;
                    appendMsLongest = std::max(appendMsLongest, appendMs);
                    ++appendsTaken;
                }
                else if (status.error().kind == VideoWriterError::Kind::notReady) {
                    status = kinora::Done{};
                    loop.exec();
                }
            }
            if (status.ok()) {
                // The callback writes to locals of this lambda, so the function must not return
                // before it has run; the exec below holds it here.
                writer.finish([&](const VideoWriterStatus &outcome) {
                    status = outcome;
                    loop.quit();
                });
                loop.exec();
            }
            *seconds = timer.nsecsElapsed() / 1e9;
            oursCpu += cpuSeconds(RUSAGE_SELF) - cpuBefore;
            if (!status.ok())
                out << rawValue(format) << ": " << status.error().describe() << Qt::endl;
            return status.ok();
        };
        // Larger than any real time, so the first round replaces it.
        double oursSeconds = 1e300;
        double cliSeconds = 1e300;
        for (int round = 0; round < rounds; ++round) {
            double a = 0;
            double b = 0;
            // Exactly one of the two runOurs calls below runs in each round: the first in rounds
            // 0, 2 and so on, the second in the others.
            const bool oursFirst = round % 2 == 0;
            if (oursFirst && !runOurs(&a))
                return 1;
            // Read right before ffmpeg starts, so the difference holds this one child only.
            const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
            if (!runFfmpeg(cli, &b))
                return 1;
            cliCpu += cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
            if (!oursFirst && !runOurs(&a))
                return 1;
            // The two minimums are taken separately and may come from different rounds.
            oursSeconds = std::min(oursSeconds, a);
            cliSeconds = std::min(cliSeconds, b);
        }
        // 600 frames in a best time of 4 s give 150 fps. In the ratio column, a value above 1
        // means that our writer was faster.
        const double oursFps = frames / oursSeconds;
        const double cliFps = frames / cliSeconds;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6   (%7 MB / %8 MB)")
                   .arg(rawValue(format), -12)
                   .arg(oursFps, 10, 'f', 1)
                   .arg(cliFps, 11, 'f', 1)
                   .arg(oursFps / cliFps, 12, 'f', 2)
                   .arg(oursCpu / rounds, 12, 'f', 1)
                   .arg(cliCpu / rounds, 12, 'f', 1)
                   .arg(QFileInfo(ours).size() / 1e6, 0, 'f', 1)
                   .arg(QFileInfo(theirs).size() / 1e6, 0, 'f', 1)
            << Qt::endl;
        // The average is over taken frames of all rounds; with no frame taken it prints 0 rather
        // than dividing by zero.
        out << QStringLiteral("  append on the caller's thread: %1 ms a frame on average, %2 ms at most")
                   .arg(appendsTaken > 0 ? appendMsTotal / appendsTaken : 0.0, 0, 'f', 2)
                   .arg(appendMsLongest, 0, 'f', 2)
            << Qt::endl;
        if (args.contains(QStringLiteral("--verbose")))
            out << "  ffmpeg " << cli.join(' ') << Qt::endl;
    }
    return 0;
}
