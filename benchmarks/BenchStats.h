#pragma once

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// The figures the benchmarks report over their samples.
namespace kinora::bench {

// The value below which a share `p` (0 to 1) of the samples lie; 0 without samples.
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

inline double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// The machine's load over the last minute, or -1 when it cannot be read.
inline double loadAverage()
{
    double load[1];
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// CPU time of this process so far, all its threads (the in-process GPU's software rasteriser
// among them), in milliseconds; -1 when it cannot be read. On a shared machine the wall time of
// a frame follows the load, its CPU time much less: two builds doing the same work per frame
// come out alike here while their wall times differ.
inline double processCpuMs()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The CPU time, in ms, the threads of this process whose name starts with `prefix` have used so
// far (threads that ended are not counted). The software GL's threads ("llvmpipe") do a frame's
// GL work: their time a frame is the work a frame costs, whatever else the machine is doing.
inline double threadsCpuMs(const QByteArray &prefix)
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    double ms = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Fields after the name, which is in parentheses and may hold spaces: utime and stime
        // are the 12th and 13th of them.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ms += (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / tick;
    }
    return ms;
}

} // namespace kinora::bench
