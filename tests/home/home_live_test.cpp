// The home page's status card and delay pill over the stand-in engine: a proxy that answers
// through v2ray on loopback, its exit address from the engine's fixture and fixture speeds.
#include "core/router/named_navigation.h"
#include "features/home/widget/status_card_model.h"
#include "features/proxy/active/active_proxy_delay_indicator.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "proxy_fixture.h"

#include <QTemporaryFile>

namespace wendrake {
namespace {

using test::waitUntil;
using namespace std::chrono_literals;

class HomeLive : public test::ProxyFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ipinfo.open());
        // The answering proxy's tag: the first flag of the fixture's list and its number.
        ipinfo.write(R"({"\ud83c\udde9\ud83c\uddea p0": {"ip": "1.2.3.4", "country_code": "de", "org": "Hetzner Online GmbH"}})");
        ipinfo.flush();
        engineEnvironment.insert(QStringLiteral("DEVCORE_IPINFO_FILE"), ipinfo.fileName());
        engineEnvironment.insert(QStringLiteral("DEVCORE_STATS_SPEEDS"), QStringLiteral("1572864,524288"));
        extraOverrides.push_back(namedNavigationProvider.overrideWithValue([this](const QString &route) {
            routes << route;
            return true;
        }));
    }
    QTemporaryFile ipinfo;
    QStringList routes;
};

TEST_F(HomeLive, ConnectedTheCardShowsTheExitAndTheSpeedsThenNotConnected)
{
    start();
    addProfileWith(1, proxiesConfig(1, 0));
    StatusCardModel card;
    card.setContainer(container.get());
    ActiveProxyDelayModel pill;
    pill.setContainer(container.get());
    EXPECT_TRUE(waitUntil([&] { return card.title() == QStringLiteral("profile 1"); })) << card.title().toStdString();
    EXPECT_EQ(card.subtitle(), "not connected");
    EXPECT_FALSE(card.followsActiveProxy());
    card.tap();
    EXPECT_TRUE(routes.isEmpty());

    connect();
    card.setLook(TovrelLook::connected);
    EXPECT_TRUE(card.followsActiveProxy());
    ASSERT_TRUE(waitUntil([&] { return card.hasExit() && card.pill(); }, 20s))
        << card.title().toStdString() << " | " << card.subtitle().toStdString();
    EXPECT_EQ(card.title(), "Germany");
    EXPECT_EQ(card.countryCode(), "de");
    EXPECT_EQ(card.subtitle(), "1.*.*.4 · secure channel");
    EXPECT_TRUE(card.pillText().endsWith(QStringLiteral(" ms")));
    ASSERT_TRUE(waitUntil([&] { return card.down() == QStringLiteral("↓ 1.5MiB/s"); }, 10s)) << card.down().toStdString();
    EXPECT_EQ(card.up(), "↑ 512KiB/s");
    EXPECT_EQ(pill.lookName(), "delay");
    EXPECT_TRUE(pill.valid());
    card.tap();
    EXPECT_EQ(routes, QStringList{QStringLiteral("proxies")});

    container->read(connectionNotifierProvider)->toggleConnection();
    ASSERT_TRUE(waitUntil([&] { return !container->read(serviceRunningProvider); }, 20s));
    card.setLook(TovrelLook::disconnected);
    EXPECT_FALSE(card.followsActiveProxy());
    EXPECT_EQ(card.subtitle(), "not connected");
    EXPECT_FALSE(card.pill());
    EXPECT_FALSE(card.hasExit());
    ASSERT_TRUE(waitUntil([&] { return pill.lookName() == QStringLiteral("hidden"); }));
    ASSERT_TRUE(waitUntil([&] { return card.down() == QStringLiteral("↓ 0B/s"); }, 10s));
}

} // namespace
} // namespace wendrake
