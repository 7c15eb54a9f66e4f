#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace wendrake {

// Runs an action unless the previous run was at most the interval ago (a gap of
// exactly the interval still suppresses it).
class Throttler {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit Throttler(std::chrono::milliseconds interval, Clock clock = &std::chrono::steady_clock::now)
        : m_interval(interval), m_clock(std::move(clock))
    {
    }

    // True when the action ran.
    bool operator()(const std::function<void()> &action);

private:
    std::chrono::milliseconds m_interval;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_lastRun;
};

} // namespace wendrake
