#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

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

} // namespace kinora::bench
