#pragma once

#include "features/profile/model/profile_entity.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace wendrake {

class Translations;

enum class InactiveReason { expired, noTraffic, updateFailing };

// A remote profile that stopped working: `since` is the expiry for expired, the first failure
// for updateFailing and none for noTraffic.
struct InactiveEntry {
    RemoteProfileEntity profile;
    InactiveReason reason = InactiveReason::expired;
    std::optional<std::chrono::system_clock::time_point> since;
    bool operator==(const InactiveEntry &) const = default;
};

// The background updates stop retrying after the same time.
inline constexpr std::chrono::hours kInactiveFailingThreshold{72};

// The remote profiles of `profiles`, in their order, that expired, used up their traffic or kept
// failing to update for 72 hours up to `now`. Local profiles are never listed.
std::vector<InactiveEntry> findInactiveProfiles(const std::vector<ProfileEntity> &profiles,
                                                const std::map<QString, std::chrono::system_clock::time_point> &failingSince,
                                                std::chrono::system_clock::time_point now);

// The reason line of the remove-inactive dialog, dates in the medium form of the interface's locale.
QString inactiveReasonText(const InactiveEntry &entry, const Translations &t);
// "Dec 15, 2026" in English: QLocale has no medium form of its own.
QString mediumDate(std::chrono::system_clock::time_point time, const QLocale &locale);

} // namespace wendrake
