/*
 * Picks out remote profiles that stopped working and words the reason for each.
 * findInactiveProfiles tests expiry first, then, for a profile with no subscription info or with
 * traffic left, how long its updates have been failing, and otherwise lists it as out of traffic.
 * inactiveReasonText renders an entry, dating it through mediumDate when it carries a time.
 */
#include "features/profile/overview/inactive_profiles.h"

#include "core/localization/translations.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace wendrake {

namespace {

using Clock = std::chrono::system_clock;

Clock::time_point instantOf(const IsoDateTime &time)
{
    // Cast to the system clock's own tick so the result compares directly with `now` and the
    // failure times.
    return std::chrono::time_point_cast<Clock::duration>(time.instant);
}

// Two 64-bit counters may not add up in 64 bits (a placeholder total is near 2^63).
bool usedUp(const SubscriptionInfo &info)
{
    // Widened before adding: two counters near the 2^63 placeholder would wrap if summed in 64
    // bits, so the sum is made and compared in 128 bits.
    const __int128 used = static_cast<__int128>(info.upload) + static_cast<__int128>(info.download);
    return used >= static_cast<__int128>(info.total);
}

} // namespace

std::vector<InactiveEntry> findInactiveProfiles(const std::vector<ProfileEntity> &profiles,
                                                const std::map<QString, Clock::time_point> &failingSince,
                                                Clock::time_point now)
{
    std::vector<InactiveEntry> out;
    for (const ProfileEntity &profile : profiles) {
        const RemoteProfileEntity *remote = profile.asRemote();
        if (!remote)
            continue;
        const auto &info = remote->subInfo;
        // Expiry wins over the other reasons, and its `since` is the expiry instant.
        if (info && info->isExpired(now)) {
            out.push_back({*remote, InactiveReason::expired, instantOf(info->expire)});
            continue;
        }
        // Only a profile with traffic left, or with no subscription info at all, is judged by its
        // update failures; a used-up one falls through to noTraffic even if it is also failing.
        if (!info || !usedUp(*info)) {
            const auto entry = failingSince.find(remote->id);
            if (entry == failingSince.end())
                continue;
            const Clock::time_point since = entry->second;
            // A profile failing since 80 h ago whose last update was 100 h ago is listed. A last
            // update 10 h ago, which is after the failures began, skips it, and so does failing
            // since only 50 h ago.
            if (now - since < kInactiveFailingThreshold || since < instantOf(remote->lastUpdate))
                continue;
            out.push_back({*remote, InactiveReason::updateFailing, since});
            continue;
        }
        out.push_back({*remote, InactiveReason::noTraffic, std::nullopt});
    }
    return out;
}

QString mediumDate(Clock::time_point time, const QLocale &locale)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const QDate date = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone()).date();
    QString pattern;
    switch (locale.language()) {
    case QLocale::English:
        pattern = QStringLiteral("MMM d, yyyy");
        break;
    case QLocale::Chinese:
        pattern = QStringLiteral("yyyy年M月d日");
        break;
    case QLocale::Korean:
        pattern = QStringLiteral("yyyy. M. d.");
        break;
    default:
        pattern = QStringLiteral("d MMM yyyy");
        break;
    }
    return locale.toString(date, pattern);
}

QString inactiveReasonText(const InactiveEntry &entry, const Translations &t)
{
    const QLocale locale = toolkitLocale(t.locale());
    const auto dated = [&](const char *key) {
        return t.text(QString::fromLatin1(key), {{QStringLiteral("date"), mediumDate(*entry.since, locale)}});
    };
    switch (entry.reason) {
    case InactiveReason::expired:
        return entry.since ? dated("pages.profiles.removeInactive.reason.expiredOn")
                           : t.text(QStringLiteral("pages.profiles.removeInactive.reason.expired"));
    case InactiveReason::noTraffic:
        return t.text(QStringLiteral("pages.profiles.removeInactive.reason.noTraffic"));
    case InactiveReason::updateFailing:
        return entry.since ? dated("pages.profiles.removeInactive.reason.updateFailingSince")
                           : t.text(QStringLiteral("pages.profiles.removeInactive.reason.updateFailing"));
    }
    return {};
}

} // namespace wendrake
