/*
 * Builds the subscription texts of a profile tile: the remaining-time phrase with an error flag,
 * the used/total traffic string, and its spoken label.
 */
#include "features/profile/widget/profile_tile_texts.h"

#include "core/localization/translations.h"
#include "utils/byte_formatter.h"

namespace wendrake {

namespace {

// In doubles: two counters near 2^63 do not add up in 64 bits.
double usedBytes(const SubscriptionInfo &info)
{
    return double(info.upload) + double(info.download);
}

} // namespace

RemainingText remainingText(const SubscriptionInfo &info, std::chrono::system_clock::time_point now,
                            const Translations &t)
{
    // Expiry is checked before an exhausted quota, and both are errors; a ratio of 1.0 or more
    // gives the no-traffic text.
    if (info.isExpired(now))
        return {t.text(QStringLiteral("components.subscriptionInfo.expired")), true};
    if (info.ratio() >= 1.0)
        return {t.text(QStringLiteral("components.subscriptionInfo.noTraffic")), true};
    // Counts whole days, truncated; above 365 shows as unlimited, so 400 days reads unlimited
    // while 365 reads as 365 days.
    const auto days = std::chrono::duration_cast<std::chrono::days>(info.remaining(now)).count();
    if (days > 365)
        return {t.text(QStringLiteral("components.subscriptionInfo.remainingUnlimited")), false};
    return {t.text(QStringLiteral("components.subscriptionInfo.remainingDuration"),
                   {{QStringLiteral("days"), qlonglong(days)}}),
            false};
}

QString trafficText(const SubscriptionInfo &info)
{
    // A total above the limit skips byte formatting, while trafficLabel still formats the real
    // numbers.
    if (info.total > kUnlimitedTrafficTotal)
        return QStringLiteral("∞ GiB");
    return ByteFormatter::sizeOf(usedBytes(info), double(info.total));
}

QString trafficLabel(const SubscriptionInfo &info, const Translations &t)
{
    return t.text(QStringLiteral("components.subscriptionInfo.remainingTrafficSemanticLabel"),
                  {{QStringLiteral("consumed"), ByteFormatter::sizeGB(usedBytes(info))},
                   {QStringLiteral("total"), ByteFormatter::sizeGB(double(info.total))}});
}

} // namespace wendrake
