// Repairing a manifest whose scene ids repeat one counter in their words
// ("%08X-0000-4000-8000-%012X", as some generators write them), which all fall alike in Qt's
// hash of a QUuid: the time to find the repeated ids among them, by number of scenes.
//
//   bench_scene_ids [runs per size, default 15]

#include "document/OutOfRangeRepairs.h"
#include "document/ProjectManifest.h"

#include "document/CollidingSceneIds.h"

#include "BenchStats.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <vector>

using namespace kinora;

namespace {

ProjectManifest manifestOf(int count)
{
    ProjectManifest manifest;
    manifest.width = 1920;
    manifest.height = 1080;
    manifest.fps = 60;
    test::appendScenesWithCollidingIds(manifest, count);
    return manifest;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTextStream out(stdout);
    out << "scenes  median ms  min ms  max ms  (load " << bench::loadAverage() << ")\n";
    for (int count : {1000, 8000, 32000, 128000}) {
        const ProjectManifest manifest = manifestOf(count);
        std::vector<double> ms;
        for (int run = 0; run < runs; ++run) {
            ProjectManifest copy = manifest;
            QElapsedTimer timer;
            timer.start();
            const QStringList notes = repairOutOfRangeValues(copy);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!notes.isEmpty()) {
                out << "ids that differ were taken for repeated ones\n";
                return 1;
            }
        }
        out << qSetFieldWidth(6) << count << qSetFieldWidth(0) << "  " << qSetFieldWidth(9) << bench::median(ms)
            << qSetFieldWidth(0) << "  " << qSetFieldWidth(6) << *std::min_element(ms.begin(), ms.end())
            << qSetFieldWidth(0) << "  " << qSetFieldWidth(6) << *std::max_element(ms.begin(), ms.end())
            << qSetFieldWidth(0) << "\n";
    }
    return 0;
}
