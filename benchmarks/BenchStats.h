#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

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

} // namespace kinora::bench
