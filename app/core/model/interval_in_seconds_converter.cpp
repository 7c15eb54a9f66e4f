/*
 * Converts between whole seconds and microsecond durations, and rejects any seconds value whose
 * product with a million would overflow 64 bits.
 */
#include "core/model/interval_in_seconds_converter.h"

#include <limits>

namespace wendrake {

std::expected<std::chrono::microseconds, QString> IntervalInSecondsConverter::fromJson(std::int64_t seconds)
{
    constexpr std::int64_t perSecond = 1'000'000;
    // max / 1,000,000 = 9,223,372,036,854 s; any value beyond this in either direction would
    // overflow the multiplication below.
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / perSecond;
    if (seconds > limit || seconds < -limit)
        return std::unexpected(QStringLiteral("Interval out of range: %1 s").arg(seconds));
    return std::chrono::microseconds(seconds * perSecond);
}

std::int64_t IntervalInSecondsConverter::toJson(std::chrono::microseconds interval)
{
    return std::chrono::duration_cast<std::chrono::seconds>(interval).count();
}

} // namespace wendrake
