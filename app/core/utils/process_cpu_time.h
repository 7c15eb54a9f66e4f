#pragma once

#include <chrono>
#include <optional>

namespace wendrake {

// CPU time this process has used, kernel plus user; none when the system will not say.
std::optional<std::chrono::microseconds> processCpuTime();

} // namespace wendrake
