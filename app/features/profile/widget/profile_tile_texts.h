#pragma once

#include "features/profile/model/profile_entity.h"

#include <QString>

#include <chrono>

namespace wendrake {

class Translations;

// The end of a tile's subscription line: expired, out of quota, unlimited or the days left.
struct RemainingText {
    QString text;
    bool error = false;
    bool operator==(const RemainingText &) const = default;
};

// Totals above this are shown as unlimited.
inline constexpr std::int64_t kUnlimitedTrafficTotal = std::int64_t(10) << 40;

RemainingText remainingText(const SubscriptionInfo &info, std::chrono::system_clock::time_point now,
                            const Translations &t);
// "<used> / <total>" in GiB, or "∞ GiB" for a total above 10 TiB.
QString trafficText(const SubscriptionInfo &info);
// "<consumed> of <total> traffic consumed", also for an unlimited total.
QString trafficLabel(const SubscriptionInfo &info, const Translations &t);

} // namespace wendrake
