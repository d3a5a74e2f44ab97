#pragma once

// Processor time, in nanoseconds. A busy machine's other work takes turns with ours on the
// cores: it stretches the wall clock of a piece of work by its waits, but leaves the work's own
// processor time nearly as it was, so what work costs is judged on these clocks.

#include <cstdint>
#include <ctime>

namespace kinora::testing {

inline std::int64_t cpuNanos(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The calling thread's.
inline std::int64_t threadCpuNanos()
{
    return cpuNanos(CLOCK_THREAD_CPUTIME_ID);
}

// Every thread's of the process.
inline std::int64_t processCpuNanos()
{
    return cpuNanos(CLOCK_PROCESS_CPUTIME_ID);
}

} // namespace kinora::testing
