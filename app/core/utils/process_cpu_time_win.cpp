/*
 * Returns this process's CPU time from GetProcessTimes as kernel plus user time, in microseconds.
 */
#include "core/utils/process_cpu_time.h"

#include <windows.h>

#include <cstdint>

namespace wendrake {

std::optional<std::chrono::microseconds> processCpuTime()
{
    // The call needs creation and exit times as well; only kernel and user are used.
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        return std::nullopt; // "GetProcessTimes failed"
    const auto ticks = [](const FILETIME &t) {
        // Joins a FILETIME's two 32-bit halves into one 64-bit count, which the return divides by
        // 10 to get microseconds.
        return (std::uint64_t(t.dwHighDateTime) << 32) | std::uint64_t(t.dwLowDateTime);
    };
    // 100-nanosecond ticks.
    return std::chrono::microseconds(std::int64_t((ticks(kernel) + ticks(user)) / 10));
}

} // namespace wendrake
