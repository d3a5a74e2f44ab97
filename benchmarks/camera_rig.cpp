// Planning and keyframing the camera rig of a 10-minute recording with 50 zooms (or the given
// counts): the cursor track read from its JSON sidecar, cursor-follow plans for the zooms
// that follow it, fixed targets for the others, and a camera motion preset sampled over the
// whole scene. Prints the median and worst of the runs in milliseconds:
//   build/bin/bench_camera_rig [minutes] [zooms] [runs]
#include "editing/CameraRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace kinora;
using namespace kinora::editing;

namespace {

QByteArray wanderingCursor(double seconds)
{
    QJsonArray ts, xs, ys;
    const int count = int(seconds * 120) + 1;
    for (int i = 0; i < count; ++i) {
        const double t = i / 120.0;
        // Dwells of a few seconds joined by quick moves, like a demo being clicked through.
        const double dwell = std::floor(t / 4);
        ts.append(t);
        xs.append(0.5 + 0.4 * std::sin(dwell * 1.7) + 0.01 * std::sin(t * 3));
        ys.append(0.5 + 0.4 * std::cos(dwell * 2.3) + 0.01 * std::cos(t * 2));
    }
    return QJsonDocument(QJsonObject{{"v", 1}, {"rate", 120}, {"t", ts}, {"x", xs}, {"y", ys}})
        .toJson(QJsonDocument::Compact);
}

// This thread's processor time in milliseconds: on a loaded machine the wall time also counts
// the waits for a core.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double minutes = args.size() > 1 ? args.at(1).toDouble() : 10;
    const int zooms = args.size() > 2 ? args.at(2).toInt() : 50;
    const int runs = args.size() > 3 ? args.at(3).toInt() : 15;
    const double duration = minutes * 60;

    const QByteArray track = wanderingCursor(duration);
    const AssetLookup assets = [&track](const QString &) -> std::optional<QByteArray> { return track; };

    SceneElement hero;
    hero.id = QUuid::createUuid();
    hero.kind = SceneElement::Kind::media;
    ScreenContent content;
    content.type = ScreenContent::Kind::video;
    content.width = 1920;
    content.height = 1080;
    content.cursorSrc = QStringLiteral("plinkwave-asset://take.cursor.json");
    hero.content = content;
    FramingState framing;
    framing.planeHeight = 0.3;
    hero.framing = framing;

    QList<ZoomSegment> segments;
    const double slot = duration / zooms;
    for (int i = 0; i < zooms; ++i) {
        ZoomSegment z{QUuid::createUuid(), i * slot + slot * 0.2, i * slot + slot * 0.8, 1.5 + (i % 4) * 0.25, {}, {}, {}};
        if (i % 5 == 4) {
            z.autoTarget = false;
            z.targetU = 0.3;
            z.targetV = 0.6;
        }
        segments << z;
    }
    const RigScene scene{duration, std::nullopt, {hero}};

    QList<double> times, reads, cpu;
    qsizetype keyframes = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer read;
        read.start();
        if (!loadCursorSamples(hero, assets))
            return 1;
        reads << double(read.nsecsElapsed()) / 1e6;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = cpuMs();
        const AnimationProps animation =
            cameraKeyframes(scene, QStringLiteral("push-drift"), validZoomSegments(segments, duration), {}, assets);
        times << double(clock.nsecsElapsed()) / 1e6;
        cpu << cpuMs() - cpuStart;
        keyframes = 0;
        for (const AnimatedProperty &p : animation.properties)
            keyframes += p.keyframes.size();
    }
    std::sort(times.begin(), times.end());
    std::sort(reads.begin(), reads.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.0f min, %d zooms, %lld keyframes: median %.1f ms, worst %.1f ms (%d runs); of which reading the "
                "%lld KiB track: median %.1f ms; processor time: median %.1f ms\n",
                minutes, zooms, static_cast<long long>(keyframes), times.at(times.size() / 2), times.last(), runs,
                static_cast<long long>(track.size() / 1024), reads.at(reads.size() / 2), cpu.at(cpu.size() / 2));
    return 0;
}
