// The status card's and the delay pill's rules as tables, and the home page's app bar.
#include "core/app_info/app_info.h"
#include "features/home/widget/home_page_model.h"
#include "features/home/widget/status_card_model.h"
#include "features/proxy/active/active_proxy_delay_indicator.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wendrake {
namespace {

qcore::OutboundInfo server(const char *tag, const char *ip = "", const char *country = "", bool cached = false)
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_tagdisplay(tag);
    o.mutable_ipinfo()->set_ip(ip);
    o.mutable_ipinfo()->set_country_code(country);
    o.mutable_ipinfo()->set_from_cache(cached);
    return o;
}

ActiveProxyCardData cardOf(qcore::OutboundInfo o)
{
    ActiveProxyCardData card;
    card.server = std::move(o);
    card.groupTag = QStringLiteral("select");
    return card;
}

TEST(StatusCard, TitleSubtitleFlagAndPillByLook)
{
    StatusCardInput off;
    StatusCardView v = statusCardOf(off);
    EXPECT_FALSE(v.live);
    EXPECT_EQ(v.title, "Location");
    EXPECT_EQ(v.subtitle, "not connected");
    EXPECT_FALSE(v.hasExit);
    EXPECT_FALSE(v.pill);
    EXPECT_EQ(v.down, "↓ 0B/s");
    EXPECT_EQ(v.up, "↑ 0B/s");

    off.profileName = QStringLiteral("Work");
    off.card = cardOf(server("Frankfurt", "1.2.3.4", "de")); // not read while not live
    off.delay = 120;
    v = statusCardOf(off);
    EXPECT_EQ(v.title, "Work");
    EXPECT_FALSE(v.hasExit);
    EXPECT_FALSE(v.pill);

    StatusCardInput live;
    live.look = TovrelLook::connected;
    live.profileName = QStringLiteral("Work");
    live.card = cardOf(server("Frankfurt §1", "1.2.3.4", "de", true));
    v = statusCardOf(live);
    EXPECT_TRUE(v.live);
    EXPECT_EQ(v.title, "Frankfurt"); // a cached address is not shown
    EXPECT_EQ(v.subtitle, "Checking IP…");
    EXPECT_FALSE(v.hasExit);

    live.card = cardOf(server("Frankfurt", "1.2.3.4", "de"));
    live.downlink = 1536 * 1024;
    live.uplink = 512 * 1024;
    v = statusCardOf(live);
    EXPECT_EQ(v.title, "Germany");
    EXPECT_EQ(v.countryCode, "de");
    EXPECT_EQ(v.subtitle, "1.*.*.4 · secure channel");
    EXPECT_EQ(v.down, "↓ 1.5MiB/s");
    EXPECT_EQ(v.up, "↑ 512KiB/s");

    live.card = cardOf(server("x", "2001:db8::1", "xq"));
    v = statusCardOf(live);
    EXPECT_EQ(v.title, "xq"); // a code the table lacks, as delivered
    EXPECT_TRUE(v.subtitle.startsWith(QStringLiteral("2001:")));
    EXPECT_FALSE(v.subtitle.contains(QStringLiteral("db8")));

    live.card = cardOf(server("x", "5.6.7.8", ""));
    EXPECT_EQ(statusCardOf(live).title, "x"); // no code: the proxy's name
    live.card.reset();
    EXPECT_EQ(statusCardOf(live).title, "Work");

    live.look = TovrelLook::hotReloading;
    const std::pair<qint64, bool> pills[] = {{0, false}, {1, true}, {64999, true}, {65000, false}, {-1, false}};
    for (const auto &[delay, shown] : pills) {
        live.delay = delay;
        v = statusCardOf(live);
        EXPECT_EQ(v.pill, shown) << delay;
        if (shown) {
            EXPECT_EQ(v.pillText, QString::number(delay) + QStringLiteral(" ms"));
        }
    }
}

TEST(StatusCard, ALongOrganisationOrOddCodeDoesNotBreakTheCard)
{
    StatusCardInput live;
    live.look = TovrelLook::connected;
    auto o = server("x", "not an address", "DEU");
    o.mutable_ipinfo()->set_org(std::string(10000, 'o'));
    live.card = cardOf(o);
    const StatusCardView v = statusCardOf(live);
    EXPECT_EQ(v.title, "DEU");
    EXPECT_EQ(v.subtitle, "*.*.*.* · secure channel");
}

TEST(DelayIndicator, LooksFirstMatchWins)
{
    using Look = DelayIndicatorLook;
    using Active = AsyncValue<qcore::OutboundInfo>;
    const auto withDelay = [](int delay) {
        auto o = server("a");
        o.set_urltestdelay(delay);
        return Active::data(o);
    };
    EXPECT_EQ(delayIndicatorOf(false, withDelay(120), std::nullopt).look, Look::hidden);
    EXPECT_EQ(delayIndicatorOf(true, Active::loading(), std::nullopt).look, Look::loading);
    EXPECT_EQ(delayIndicatorOf(true, Active::error(ProviderError{QStringLiteral("x")}), std::nullopt).look, Look::hidden);

    DelayIndicatorView v = delayIndicatorOf(true, withDelay(120), std::nullopt);
    EXPECT_EQ(v.look, Look::delay);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.delay, 120);
    v = delayIndicatorOf(true, withDelay(0), std::nullopt);
    EXPECT_EQ(v.look, Look::delay); // being tested
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(delayIndicatorOf(true, withDelay(65000), std::nullopt).look, Look::dead);
    // A failed test is not a test in progress.
    EXPECT_EQ(delayIndicatorOf(true, withDelay(-1), std::nullopt).look, Look::dead);

    ActiveProxyCardData card = cardOf(server("a"));
    card.serverStatus = StepStatus::failed;
    EXPECT_EQ(delayIndicatorOf(true, withDelay(120), card).look, Look::dead);
    card.offerFastest = true;
    v = delayIndicatorOf(true, withDelay(65000), card);
    EXPECT_EQ(v.look, Look::offer);
    EXPECT_EQ(v.groupTag, "select");
}

TEST(HomePage, TheButtonIs200FromA420WideContent)
{
    EXPECT_EQ(HomePageModel::buttonSize(419.5), 180);
    EXPECT_EQ(HomePageModel::buttonSize(420), 200);
    EXPECT_EQ(HomePageModel::buttonSize(1280), 200);
    EXPECT_EQ(HomePageModel::buttonSize(std::nan("")), 200);
}

QCoro::Task<ProviderResult<AppInfoEntity>> readyInfo(AppInfoEntity info)
{
    co_return info;
}

TEST(HomePage, TheAddButtonUntilAProfileIsKnownAndTheVersionBadge)
{
    StreamController<bool> any(StreamController<bool>::Options{.replay = true});
    AppInfoEntity info;
    info.version = QStringLiteral("  ");
    ProviderContainer container({hasAnyProfileProvider.overrideWith([&](Ref &) { return any.stream(); }),
                                 appInfoProvider.overrideWith([&](Ref) { return readyInfo(info); })});
    HomePageModel model;
    model.setContainer(&container);
    EXPECT_TRUE(model.showAddButton()); // still counting
    any.add(false);
    EXPECT_TRUE(test::waitUntil([&] { return container.read(hasAnyProfileProvider).value().has_value(); }));
    EXPECT_TRUE(model.showAddButton());
    any.add(true);
    EXPECT_TRUE(test::waitUntil([&] { return !model.showAddButton(); }));
    EXPECT_TRUE(test::waitUntil([&] { return container.read(appInfoProvider).hasValue(); }));
    EXPECT_EQ(model.versionText(), "");

    info.version = QStringLiteral("2.1.0");
    info.environment = Environment::dev;
    container.invalidate(appInfoProvider);
    EXPECT_TRUE(test::waitUntil([&] { return model.versionText() == QStringLiteral("2.1.0 dev"); }));
}

} // namespace
} // namespace wendrake
