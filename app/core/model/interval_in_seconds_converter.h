#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <expected>

namespace wendrake {

// Between a whole number of seconds (the JSON form) and a duration.
struct IntervalInSecondsConverter {
    // Fails only when the duration would not fit.
    static std::expected<std::chrono::microseconds, QString> fromJson(std::int64_t seconds);
    // Whole seconds, the fraction truncated toward zero.
    static std::int64_t toJson(std::chrono::microseconds interval);
};

} // namespace wendrake
