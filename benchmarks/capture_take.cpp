// A 20 s take of an animated full-screen window at 1920x1080, 60 frames a second, through
// the capture session (SHM capture, HEVC QuickTime on the encoder thread, cursor track),
// then the same take by `ffmpeg -f x11grab ... -c:v libx265 -preset ultrafast`.
// Needs an X display of 1920x1080 (run it under tests/support/with-display.sh).
// Usage: bench_capture_take [seconds] [--no-ffmpeg] [--panel] [--small] [--threads N]
//   --panel  shows a small window of ours (like the recording HUD) that the take leaves out.
//   --small  only a 200x200 block moves over a still screen (closer to a product demo).
//   --threads N  x265 worker threads for both (its thread pool ignores taskset; with
//               `taskset -c 0,1 ... --threads 2` both sides see about two cores).

#include "capture/RecordingFiles.h"
#include "capture/ScreenRecordingSession.h"
#include "platform/MediaCodec.h"
#include "platform/MediaInput.h"
#include "platform/x11/MonotonicClock.h"
#include "platform/x11/X11Displays.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kinora;
using namespace kinora::capture;

namespace {

// Records an animated window with the capture session, optionally records the same screen with
// ffmpeg, and prints comparable figures for both. Animation draws from its own thread over its own
// X connection and must be running before either take starts. It lives in this process, so its
// processor time is subtracted from the session's, while ffmpeg's is read from the finished child
// process. Each movie is then decoded by inspect, which counts its frames and the pictures that
// really changed.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A window covering the screen, repainted 60 times a second with moving bands and a
// block that sweeps across: enough change that every frame costs the encoder work.
class Animation
{
public:
    Animation(QSize size, bool small) : m_size(size), m_small(small) {}
    // Joins the thread on main's early returns too; destroying a std::thread that is still
    // joinable would end the program.
    ~Animation() { stop(); }

    // Returns false only when no connection can be opened. The window and the graphics context are
    // made before the thread starts, so run() finds them ready.
    bool start()
    {
        auto conn = x11::Connection::open();
        if (!conn)
            return false;
        m_conn = *conn;
        xcb_connection_t *c = m_conn->get();
        m_window = xcb_generate_id(c);
        // The values follow the order of the mask bits: background pixel first, then
        // override-redirect, which keeps the window manager from placing or framing the window.
        const uint32_t values[] = {0x202020, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_conn->root(), 0, 0, uint16_t(m_size.width()),
                          uint16_t(m_size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_conn->screen()->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, m_window);
        m_gc = xcb_generate_id(c);
        xcb_create_gc(c, m_gc, m_window, 0, nullptr);
        m_conn->sync();
        m_thread = std::thread([this] { run(); });
        return true;
    }
    // May be called again, as main and the destructor both do, because only a joinable thread is
    // joined. The flag is never cleared, so a stopped animation cannot be started again.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The drawing thread's time up to its last finished frame; main uses differences between two
    // readings.
    double cpuSeconds() const { return double(m_cpuNanos.load()) / 1e9; }

private:
    void run()
    {
        // Read on the drawing thread itself, as is the later reading it is subtracted from.
        const std::uint64_t cpu0 = threadCpuNanos();
        xcb_connection_t *c = m_conn->get();
        std::uint64_t next = monotonicNanos();
        for (int frame = 0; !m_stop; ++frame) {
            const int bands = 12;
            // In small mode the bands are painted once, at frame 0, and then stand still.
            for (int i = 0; i < bands && (!m_small || frame == 0); ++i) {
                // Each frame moves the shade on by 3 and it wraps at 256: band 1 has 20 at frame 0
                // and (240 + 20) % 256 = 4 at frame 80.
                const uint32_t shade = uint32_t((frame * 3 + i * 20) % 256);
                const uint32_t pixel = (shade << 16) | ((255 - shade) << 8) | uint32_t((i * 21) % 256);
                xcb_change_gc(c, m_gc, XCB_GC_FOREGROUND, &pixel);
                // A height of 1080 gives 12 bands of 90 rows; a height that 12 does not divide
                // leaves a few rows at the bottom in the background colour.
                const int h = m_size.height() / bands;
                const xcb_rectangle_t r{0, int16_t(i * h), uint16_t(m_size.width()), uint16_t(h)};
                xcb_poly_fill_rectangle(c, m_window, m_gc, 1, &r);
            }
            // Has to come before the new block is drawn: the block moves 16 pixels but is 200
            // wide, so the old and new places overlap. The wipe leaves grey, not the bands that
            // were there.
            if (m_small && frame > 0) {   // wipe the block's last place
                const uint32_t grey = 0x404040;
                xcb_change_gc(c, m_gc, XCB_GC_FOREGROUND, &grey);
                const xcb_rectangle_t old{int16_t(((frame - 1) * 16) % m_size.width()), int16_t(m_size.height() / 3),
                                          200, 200};
                xcb_poly_fill_rectangle(c, m_window, m_gc, 1, &old);
            }
            const uint32_t white = 0xffffff;
            xcb_change_gc(c, m_gc, XCB_GC_FOREGROUND, &white);
            // On a screen 1920 wide the block is back at the left edge after 120 frames, about 2
            // s. Near the right edge the window clips it.
            const xcb_rectangle_t block{int16_t((frame * 16) % m_size.width()), int16_t(m_size.height() / 3), 200, 200};
            xcb_poly_fill_rectangle(c, m_window, m_gc, 1, &block);
            m_conn->sync();
            m_cpuNanos = threadCpuNanos() - cpu0;
            // The deadline advances by a sixtieth of a second from the last deadline, not from the
            // present time, so small sleeping errors do not add up.
            next += 16'666'667;
            const std::uint64_t now = monotonicNanos();
            // A frame that is already late restarts the schedule from now, so that no burst of
            // frames follows to catch up.
            if (next > now)
                std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
            else
                next = now;
        }
    }

    QSize m_size;
    bool m_small = false;
    std::shared_ptr<x11::Connection> m_conn;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
    std::thread m_thread;
    // Set by the thread that calls stop() and read by the drawing thread before each frame.
    std::atomic<bool> m_stop{false};
    // Written by the drawing thread after each frame and read from main's thread.
    std::atomic<std::uint64_t> m_cpuNanos{0};
};

// A movie that cannot be opened, or has no video to decode, leaves the frame figures at 0.
struct MovieFacts
{
    int frames = 0;
    int distinct = 0;        // frames that differ from the one before
    // As the file states it, in seconds, not worked out from the frames.
    double duration = 0;
    double worstGapMs = 0;   // the longest gap between consecutive frames
    double lastFrame = 0;    // the last frame's time
};

// Counts the frames, their timing, and how many show a new picture (a duplicate repeats
// the previous one: the capture missed the screen's change).
MovieFacts inspect(const QString &path)
{
    MovieFacts facts;
    auto input = media::MediaInput::openFile(path);
    if (!input)
        return facts;
    facts.duration = input->durationSeconds();
    const int index = input->firstStream(AVMEDIA_TYPE_VIDEO);
    if (index < 0)
        return facts;
    AVStream *stream = input->stream(index);
    auto decoder = media::CodecContext::openDecoder(stream);
    if (!decoder)
        return facts;
    media::Packet packet;
    media::Frame frame;
    std::vector<double> times;
    std::uint64_t previous = 0;
    // Takes out every frame the decoder has ready and returns when it wants more input, has ended
    // or fails.
    auto take = [&] {
        for (;;) {
            auto got = decoder->receiveFrame(frame);
            if (!got || *got != media::Received::item)
                return;
            times.push_back(media::toSeconds(frame->best_effort_timestamp, stream->time_base));
            std::uint64_t hash = 1469598103934665603ull;
            // Samples every fourth pixel of every fourth row of the first plane, 480 x 270 =
            // 129,600 values at 1920x1080. Rows are found by linesize because they may be padded
            // beyond the width.
            for (int y = 0; y < frame->height; y += 4) {
                const uint8_t *row = frame->data[0] + y * frame->linesize[0];
                for (int x = 0; x < frame->width; x += 4)
                    hash = (hash ^ row[x]) * 1099511628211ull;
            }
            // The first frame has nothing before it and always counts. Only neighbours are
            // compared, so pictures A, A, B give 2 and A, B, A give 3.
            if (times.size() == 1 || hash != previous)
                ++facts.distinct;
            previous = hash;
            frame.unref();
        }
    };
    for (;;) {
        auto more = input->readPacket(packet);
        if (!more || !*more)
            break;
        // The file can hold other streams, whose packets this decoder must not get.
        if (packet->stream_index == index)
            (void)decoder->sendPacket(packet.get());
        packet.unref();
        // Emptying the decoder after each packet leaves it room to accept the next one.
        take();
    }
    (void)decoder->sendPacket(nullptr);
    // The null packet just sent tells the decoder that the input has ended, so it now gives up the
    // frames it was still holding back; without this the last ones would be missing from the
    // count.
    take();
    // The gaps below need the times in ascending order.
    std::sort(times.begin(), times.end());
    facts.frames = int(times.size());
    facts.lastFrame = times.empty() ? 0 : times.back();
    // Times of 0, 0.017 and 0.050 s give a longest gap of 33 ms; with fewer than two frames it
    // stays 0.
    for (size_t i = 1; i < times.size(); ++i)
        facts.worstGapMs = std::max(facts.worstGapMs, (times[i] - times[i - 1]) * 1000);
    return facts;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Points QStandardPaths at its test locations instead of the user's own folders, so it comes
    // before anything that asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    // The length counts only as the first argument; with an option there, toInt() gives 0 and the
    // take lasts 20 s.
    const int seconds = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 20;
    const bool withFfmpeg = !args.contains(QStringLiteral("--no-ffmpeg"));
    const bool withPanel = args.contains(QStringLiteral("--panel"));
    const bool small = args.contains(QStringLiteral("--small"));
    const int threadsAt = int(args.indexOf(QStringLiteral("--threads")));
    // A missing or unreadable number after --threads gives 0, and then no pool size is passed to
    // ffmpeg.
    const int threads = threadsAt > 0 ? args.value(threadsAt + 1).toInt() : 0;
    const int fps = 60;
    media::setLogLevel(AV_LOG_ERROR);

    auto conn = x11::Connection::open();
    if (!conn) {
        std::fprintf(stderr, "needs an X display\n");
        return 1;
    }
    const x11::DisplayInfo display = x11::listDisplays(**conn)->front();
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("load average %.1f before the run\n", load[0]);
    std::printf("display %dx%d, %d s at %d fps, %ld cores\n", display.geometry.width(), display.geometry.height(),
                seconds, fps, sysconf(_SC_NPROCESSORS_ONLN));

    // Takes the size of the first display listed, the same one that the session records.
    Animation animation(display.geometry.size(), small);
    if (!animation.start())
        return 1;

    // Ours.
    auto path = createRecordingFile();
    if (!path) {
        std::fprintf(stderr, "%s\n", qPrintable(path.error()));
        return 1;
    }
    ScreenRecordingSession session;
    bool ended = false;
    RecordingEvent last;
    // Set before start() so that no event is missed. Anything but `started` ends the wait below, a
    // failure as well as a normal finish.
    session.onEvent = [&](const RecordingEvent &e) {
        if (e.kind != RecordingEvent::Kind::started) {
            ended = true;
            last = e;
        }
    };
    ScreenRecordingSession::StartOptions options;
    options.fps = fps;
    options.outputPath = *path;
    options.encoderThreads = threads;
    xcb_window_t panel = 0;
    if (withPanel) {
        xcb_connection_t *c = (*conn)->get();
        panel = xcb_generate_id(c);
        const uint32_t values[] = {0x30d030, 1};
        // Centred on a screen 1920 wide, as 810 + 300 / 2 = 960. It is mapped after the
        // animation's window and so lies above it.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, (*conn)->root(), 810, 960, 300, 64, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, (*conn)->screen()->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, panel);
        (*conn)->sync();
        options.excludedWindowIds = {panel};
    }
    // The starting readings are taken right before start(), which leaves the setup above out of
    // the figures.
    const double animCpu0 = animation.cpuSeconds();
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const std::uint64_t wall0 = monotonicNanos();
    auto started = session.start(DisplayTarget{display}, options);
    if (!started) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(started.error().description()));
        return 1;
    }
    // A precise timer, because Qt's default coarse one may be off by 5 %, a whole second in a take
    // of 20 s.
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &session, [&] { session.stop(); });
    std::uint64_t stopAt = 0;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {});
    while (!ended) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Notes the first pass of the loop after the planned end, which is where the time for
        // finalising begins.
        if (!stopAt && double(monotonicNanos() - wall0) / 1e9 >= seconds)
            stopAt = monotonicNanos();
    }
    // Stays 0 when the take ended, for instance by a failure, before its planned time.
    const double finalizeSeconds = stopAt ? double(monotonicNanos() - stopAt) / 1e9 : 0;
    // Taken before inspect() runs, so decoding the movie does not count as recording. The
    // animation's share is removed because RUSAGE_SELF covers all threads of the process.
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpu0 - (animation.cpuSeconds() - animCpu0);
    const auto capture = session.captureStats();
    const auto writer = session.writerStats();
    const MovieFacts ours = inspect(*path);
    const int expected = seconds * fps;

    std::printf("\n== capture session (x265 ultrafast, yuv420p, cursor track on%s%s)\n",
                withPanel ? ", one 300x64 panel left out" : "",
                threads > 0 ? qPrintable(QStringLiteral(", x265 pools=%1").arg(threads)) : "");
    std::printf("expected frames        %d\n", expected);
    std::printf("frames in the movie    %d, %d distinct (last at %.3f s, longest gap %.1f ms)\n", ours.frames,
                ours.distinct, ours.lastFrame, ours.worstGapMs);
    // The total adds up the three causes printed in brackets.
    std::printf("dropped                %llu (encoder queue full %llu, no free buffer %llu, late ticks %llu)\n",
                (unsigned long long)(writer.dropped + capture.dropped + capture.missedTicks),
                (unsigned long long)writer.dropped, (unsigned long long)capture.dropped,
                (unsigned long long)capture.missedTicks);
    std::printf("newest frame captured  %.3f s after the first\n", session.recordedSeconds());
    std::printf("capture thread CPU     %.2f s (%.1f %% of one core)\n", double(capture.cpuNanos) / 1e9,
                100.0 * double(capture.cpuNanos) / 1e9 / seconds);
    std::printf("encoder thread CPU     %.2f s (conversion + encoder calls; x265 workers not included)\n",
                double(writer.encoderCpuNanos) / 1e9);
    // Relative to one core, so several busy threads can bring it above 100 %: 30 s of processor
    // time in a 20 s take is 150 %.
    std::printf("process CPU            %.2f s (%.0f %% of one core; the animation's %.2f s left out)\n", ourCpu,
                100.0 * ourCpu / seconds, animation.cpuSeconds() - animCpu0);
    std::printf("left out as unchanged  %llu\n", (unsigned long long)writer.unchanged);
    // Means per encoded frame, shown as 0 when none was written.
    std::printf("frames encoded         %llu: converting %.1f ms, encoding %.1f ms a frame (wall)\n",
                (unsigned long long)writer.written, writer.written ? double(writer.convertNanos) / 1e6 / double(writer.written) : 0.0,
                writer.written ? double(writer.encodeNanos) / 1e6 / double(writer.written) : 0.0);
    std::printf("deepest encoder queue  %d of 6\n", writer.maxQueued);
    if (withPanel)
        std::printf("repainted under panel  %.1f Mpixels\n", double(capture.patchedPixels) / 1e6);
    std::printf("finalising after stop  %.2f s\n", finalizeSeconds);
    std::printf("outcome                %s\n", last.kind == RecordingEvent::Kind::finished ? "finished" : qPrintable(last.failure.description()));

    // The animation is still running, and nothing here takes the panel down, so with --panel
    // ffmpeg records it as part of the screen.
    if (withFfmpeg) {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("x11grab.mov"));
        const QByteArray displayName = qgetenv("DISPLAY");
        // The options before -i describe the grabbed input, those after it the output; -t
        // therefore limits the length of the movie.
        QStringList ffArgs{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                           QStringLiteral("-stats"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                           QStringLiteral("-framerate"), QString::number(fps), QStringLiteral("-video_size"),
                           QStringLiteral("%1x%2").arg(display.geometry.width()).arg(display.geometry.height()),
                           QStringLiteral("-i"), QString::fromLocal8Bit(displayName), QStringLiteral("-t"),
                           QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx265"),
                           QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-x265-params"),
                           threads > 0 ? QStringLiteral("log-level=error:pools=%1").arg(threads)
                                       : QStringLiteral("log-level=error"),
                           QStringLiteral("-y"), out};
        // RUSAGE_CHILDREN counts a child only once it has ended and been waited for, so the second
        // reading must follow waitForFinished().
        const double child0 = cpuSeconds(RUSAGE_CHILDREN);
        QProcess ffmpeg;
        // ffmpeg writes its status to standard error; merging the channels lets readAll() return
        // it.
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        const std::uint64_t t0 = monotonicNanos();
        ffmpeg.start(QStringLiteral("ffmpeg"), ffArgs);
        // Two minutes beyond the take, for an encoder that lags behind the grab.
        ffmpeg.waitForFinished(seconds * 1000 + 120000);
        const double wall = double(monotonicNanos() - t0) / 1e9;
        const double ffCpu = cpuSeconds(RUSAGE_CHILDREN) - child0;
        const QString log = QString::fromLocal8Bit(ffmpeg.readAll());
        // ffmpeg rewrites its status line with carriage returns, so the last piece is the newest.
        // An empty log gives index -1, for which value() returns an empty string.
        const QString lastStats = log.split(QLatin1Char('\r'), Qt::SkipEmptyParts).value(
            log.split(QLatin1Char('\r'), Qt::SkipEmptyParts).size() - 1).trimmed();
        const MovieFacts theirs = inspect(out);
        std::printf("\n== ffmpeg -f x11grab -framerate %d -video_size %dx%d -c:v libx265 -preset ultrafast%s\n", fps,
                    display.geometry.width(), display.geometry.height(),
                    threads > 0 ? qPrintable(QStringLiteral(" -x265-params pools=%1").arg(threads)) : "");
        std::printf("expected frames        %d\n", expected);
        std::printf("frames in the movie    %d, %d distinct (last at %.3f s, longest gap %.1f ms)\n",
                    theirs.frames, theirs.distinct, theirs.lastFrame, theirs.worstGapMs);
        std::printf("process CPU            %.2f s (%.0f %% of one core), wall %.1f s\n", ffCpu,
                    100.0 * ffCpu / seconds, wall);
        std::printf("its last status        %s\n", qPrintable(lastStats.left(160)));
    }
    // Only now, since both takes need the moving picture.
    animation.stop();
    // Unlike ffmpeg's movie, which goes with its temporary folder, this recording has to be
    // removed by hand.
    QFile::remove(*path);
    return 0;
}
