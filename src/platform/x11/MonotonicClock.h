#pragma once

#include <cstdint>
#include <ctime>

namespace kinora {

// Nanoseconds of the monotonic clock (does not jump, does not run during suspend).
// Capture frames, pointer samples and button events are all stamped with it, so their
// times can be compared directly.
inline std::uint64_t monotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull
        + static_cast<std::uint64_t>(ts.tv_nsec);
}

// CPU time the calling thread has used, in nanoseconds.
inline std::uint64_t threadCpuNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull
        + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace kinora
