#pragma once

namespace wendrake {

// Which proxies a speed test started from the picker covers.
enum class SpeedTestTarget { shown, chosen };

} // namespace wendrake
