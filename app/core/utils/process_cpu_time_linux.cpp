/*
 * Returns this process's CPU time from getrusage as user plus system time in microseconds.
 */
#include "core/utils/process_cpu_time.h"

#include <sys/resource.h>

#include <cstdint>

namespace wendrake {

std::optional<std::chrono::microseconds> processCpuTime()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
    // Seconds are widened to 64 bits before multiplying, so long runs do not overflow.
    const auto micros = [](const timeval &t) { return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return std::chrono::microseconds(micros(usage.ru_utime) + micros(usage.ru_stime));
}

} // namespace wendrake
