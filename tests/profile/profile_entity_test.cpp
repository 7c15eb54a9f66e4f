/*
 * Tests the profile entity value types: equality and hashing of ProfileEntity across its remote
 * and local variants, how copyWith tells an omitted field from one set to nullopt,
 * SubscriptionInfo's traffic ratio and expiry arithmetic, and the debug text that cuts URLs down
 * to scheme and host. Each test starts from remote(), a fully populated remote profile whose URLs
 * carry user info, port, path, query and fragment, so the text test can check that every one of
 * those parts is dropped.
 */
#include "profile_test_support.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono;

namespace {

// Fixed instant used as lastUpdate and as subscription expiry; the clock test takes "now" from it.
const IsoDateTime t0{sys_days{2024y / 3 / 5} + 10h, true};

RemoteProfileEntity remote()
{
    RemoteProfileEntity p;
    p.id = QStringLiteral("5f0c1f4e-8a51-4f5b-9b0e-0d6a3c2b1a00");
    p.name = QStringLiteral("Work");
    p.url = QStringLiteral("https://user:pw@sub.example.com:8443/api/v1/client/subscribe?token=SECRET#frag");
    p.lastUpdate = t0;
    p.options = ProfileOptions{hours(12)};
    p.subInfo = SubscriptionInfo{10, 20, 1000, t0};
    p.webPageUrl = QStringLiteral("https://panel.example.com/user/SECRET2");
    // Headers come from parsed JSON so the equality test can rebuild them with the keys in another
    // order.
    p.populatedHeaders = ProfileHeaders::parse(R"({"profile-title": "Work", "keep-top": 3})");
    UserOverride o;
    o.keepTopCountries = QStringList{QStringLiteral("de"), QStringLiteral("nl")};
    p.userOverride = o;
    return p;
}

TEST(ProfileEntityTest, EqualityIsDeepForListsAndOrderFreeForHeaders)
{
    const ProfileEntity a = remote();
    EXPECT_EQ(a, ProfileEntity(remote()));
    // Equal entities must hash equal, so the hash also has to ignore header key order.
    EXPECT_EQ(qHash(a), qHash(ProfileEntity(remote())));

    RemoteProfileEntity reordered = remote();
    reordered.populatedHeaders = ProfileHeaders::parse(R"({"keep-top": 3, "profile-title": "Work"})");
    EXPECT_EQ(a, ProfileEntity(reordered));
    EXPECT_EQ(qHash(a), qHash(ProfileEntity(reordered)));

    RemoteProfileEntity swapped = remote();
    swapped.userOverride->keepTopCountries = QStringList{QStringLiteral("nl"), QStringLiteral("de")};
    // Override lists compare element by element in order, so swapping two countries makes the
    // entities differ.
    EXPECT_NE(a, ProfileEntity(swapped));

    // Same fields, other variant.
    const auto &r = *a.asRemote();
    // Built from the remote profile's shared fields, so only the variant itself separates the two.
    const ProfileEntity local =
        LocalProfileEntity{r.id, r.active, r.name, r.lastUpdate, r.populatedHeaders, r.userOverride, r.pinned};
    EXPECT_NE(a, local);
    EXPECT_EQ(local.type(), ProfileType::local);
    EXPECT_EQ(local.name(), a.name());
}

TEST(ProfileEntityTest, CopyWithTellsLeavingOutFromEmptying)
{
    const ProfileEntity a = remote();
    // An empty argument names no field, so every field is kept.
    EXPECT_EQ(a.copyWith({}), a);

    // An explicit nullopt clears an optional field, and fields not named, like populatedHeaders,
    // stay.
    const ProfileEntity cleared = a.copyWith({.userOverride = std::nullopt});
    EXPECT_FALSE(cleared.userOverride().has_value());
    EXPECT_TRUE(cleared.populatedHeaders().has_value());

    // name and lastUpdate cannot be emptied: none keeps them.
    const ProfileEntity renamed = a.copyWith({.name = QStringLiteral("Home"), .lastUpdate = std::nullopt});
    EXPECT_EQ(renamed.name(), QStringLiteral("Home"));
    EXPECT_EQ(renamed.lastUpdate(), t0);
    // The remote variant's own fields, such as url, survive a copy made through the ProfileEntity
    // wrapper.
    EXPECT_EQ(renamed.asRemote()->url, a.asRemote()->url);

    // RemoteProfileEntity has its own copyWith, where nullopt does empty subInfo and unnamed
    // fields like webPageUrl are kept.
    const RemoteProfileEntity downloaded =
        remote().copyWith({.subInfo = std::nullopt, .supportUrl = QStringLiteral("s")});
    EXPECT_FALSE(downloaded.subInfo.has_value());
    EXPECT_EQ(downloaded.supportUrl, QStringLiteral("s"));
    EXPECT_EQ(downloaded.webPageUrl, remote().webPageUrl);
}

TEST(ProfileEntityTest, SubscriptionFiguresAgainstTheClock)
{
    const auto now = t0.instant;
    // Ratio is used traffic over total, capped at 1: 600+500 over 1000 gives 1.0, 250/1000 gives
    // 0.25, a zero total with nothing used gives 0, any use against a zero total gives 1, and the
    // all-INT64_MAX case expects 1.0, so upload plus download must not wrap.
    const struct {
        SubscriptionInfo info;
        double ratio;
    } cases[] = {
        {{600, 500, 1000, t0}, 1.0}, {{0, 250, 1000, t0}, 0.25}, {{0, 0, 1000, t0}, 0.0},
        {{0, 0, 0, t0}, 0.0},        {{1, 0, 0, t0}, 1.0},       {{INT64_MAX, INT64_MAX, INT64_MAX, t0}, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.info.ratio(), c.ratio) << c.info.toString().toStdString();

    // Expiry exactly at now counts as expired; remaining is expire minus now, so 90s before gives
    // 90s and an hour after gives -1h.
    const SubscriptionInfo atNow{0, 0, 1, t0};
    EXPECT_TRUE(atNow.isExpired(now));
    EXPECT_LE(atNow.remaining(now).count(), 0);
    EXPECT_FALSE(atNow.isExpired(now - 1s));
    EXPECT_EQ(atNow.remaining(now - 90s), 90s);
    EXPECT_EQ(atNow.remaining(now + 1h), -1h);
}

TEST(ProfileEntityTest, DebugTextShowsUrlsOnlyAsSchemeAndHost)
{
    // The url keeps only scheme and host, so user info, port, path, query and fragment are all
    // gone from the prefix.
    const QString text = ProfileEntity(remote()).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ProfileEntity.remote(id: 5f0c1f4e-8a51-4f5b-9b0e-0d6a3c2b1a00, "
                                               "active: false, name: Work, url: https://sub.example.com, ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("webPageUrl: https://panel.example.com,")));
    // None of these URL pieces may appear anywhere in the text, including the web page URL.
    for (const char *secret : {"SECRET", "user:", "pw@", "8443", "subscribe", "frag"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    EXPECT_TRUE(text.contains(QStringLiteral("UserOverride(version: 3")));

    // Empty input stays empty, non-http schemes also keep only scheme and host, and text that is
    // not a URL becomes an ellipsis instead of being echoed.
    EXPECT_EQ(urlForLogs(QString()), QString());
    EXPECT_EQ(urlForLogs(QStringLiteral("vless://uuid@1.2.3.4:443?sni=x")), QStringLiteral("vless://1.2.3.4"));
    EXPECT_EQ(urlForLogs(QStringLiteral("no scheme token=abc")), QStringLiteral("…"));
}

} // namespace
