// The active outbound of the main groups, the 1 s throttle of its delay test (a failure is told
// and ends there), the switch and upload commands, and the card's 15 s and 60 s marks.
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/preferences_store.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/overview/main_outbounds_notifier.h"
#include "features/settings/data/config_options.h"
#include "support/scripted_proxy_repository.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

using ScriptedRepository = test::ScriptedProxyRepository;

// The status defaults to READY, so only the waiting hop in the card test has to name CONNECTING.
qcore::OutboundInfo outbound(const std::string &tag, int delay, qcore::Status status = qcore::READY)
{
    qcore::OutboundInfo o;
    o.set_tag(tag);
    o.set_urltestdelay(delay);
    o.set_status(status);
    return o;
}

// The outbounds go into one group tagged "select", which is added only for a non-empty vector, so
// listOf({}) gives a list with no group at all; the optional hop becomes the chain hop.
qcore::OutboundGroupList listOf(std::vector<qcore::OutboundInfo> first, std::optional<qcore::OutboundInfo> hop = {})
{
    qcore::OutboundGroupList list;
    if (!first.empty()) {
        auto *g = list.add_items();
        g->set_tag("select");
        for (auto &o : first)
            *g->add_items() = o;
    }
    if (hop)
        *list.mutable_chainhop() = *hop;
    return list;
}

// Each test gets its own preferences file, a scripted repository and a container that marks the
// service as running. The notifier's steady and wall clocks are routed to the fields below, so a
// test moves time just by assigning them.
class ActiveProxy : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        repository = std::make_shared<ScriptedRepository>();
        // The clock lambdas capture this and read the fields on every call, so later changes to
        // steady and wall are seen without rebuilding the container.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sharedPreferencesProvider.overrideWithValue(*store),
            serviceRunningProvider.overrideWithValue(true),
            proxyRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProxyRepository>(repository)),
            activeProxyClocksProvider.overrideWithValue(
                ActiveProxyClocks{[this] { return steady; }, [this] { return wall; }}),
        });
        // Toasts are read from this controller in the failure tests, so its host is marked
        // attached before any test runs.
        container->read(inAppNotificationControllerProvider)->setHostAttached(true);
    }
    void TearDown() override { container.reset(); }

    // run waits until the chainStatus option has been updated, so the assertions right after it
    // see the new status.
    void setChain(ChainStatus status) { run(container->read(ConfigOptions::chainStatus)->update(status)); }

    QTemporaryDir dir;
    std::unique_ptr<PreferencesStore> store;
    std::shared_ptr<ScriptedRepository> repository;
    std::unique_ptr<ProviderContainer> container;
    // Both clocks start at fixed points and move only when a test changes them.
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1)};
    QDateTime wall = QDateTime(QDate(2026, 12, 15), QTime(12, 0));
};

TEST_F(ActiveProxy, TheActiveOutboundByChainStatus)
{
    const auto active = container->read(activeProxyNotifierProvider);
    // The state stays loading until the repository delivers its first list.
    EXPECT_TRUE(active->state().isLoading());

    repository->lists.add(listOf({}));
    ASSERT_TRUE(waitUntil([&] { return active->state().value().has_value() && !active->state().isLoading(); }));
    // With no group, the state holds a default outbound (empty tag, zero delay) rather than no
    // value.
    EXPECT_EQ(active->state().value()->tag(), "") << "no group: an empty outbound, not nothing";
    EXPECT_EQ(active->state().value()->urltestdelay(), 0);

    repository->lists.add(listOf({outbound("a", 80), outbound("b", 90)}, outbound("hop", 300)));
    ASSERT_TRUE(waitUntil([&] { return active->state().value()->tag() == "a"; }));
    // The test expects the chain status to decide at once, with no wait: extraSecurity shows the
    // hop, unblocker shows the group's first outbound.
    setChain(ChainStatus::extraSecurity);
    EXPECT_EQ(active->state().value()->tag(), "hop");
    setChain(ChainStatus::unblocker);
    EXPECT_EQ(active->state().value()->tag(), "a");
    setChain(ChainStatus::extraSecurity);
    // Under extraSecurity, a list without a hop falls back to the group's first outbound.
    repository->lists.add(listOf({outbound("a", 80)}));
    ASSERT_TRUE(waitUntil([&] { return active->state().value()->tag() == "a"; })) << "no hop: the first outbound";
}

TEST_F(ActiveProxy, DelayTestIsThrottledAndItsFailureIsToldNotRaised)
{
    const auto active = container->read(activeProxyNotifierProvider);
    // While loading: nothing runs, yet the tap counts for the throttle.
    active->urlTest();
    repository->lists.add(listOf({outbound("a", 80)}));
    ASSERT_TRUE(waitUntil([&] { return !active->state().isLoading(); }));
    // Worked throttle: the tap made while loading counts, and this one comes 500 ms later, inside
    // the 1 s window, so the repository sees no call.
    steady += 500ms;
    active->urlTest();
    QCoreApplication::processEvents();
    EXPECT_TRUE(repository->calls.isEmpty());

    // At 1.7 s after the first tap this one runs; the tap 300 ms later falls inside its window and
    // is dropped, leaving one call.
    steady += 1200ms;
    active->urlTest();
    steady += 300ms;
    active->urlTest();
    ASSERT_TRUE(waitUntil([&] { return !active->testRunning(); }));
    EXPECT_EQ(repository->calls, QStringList{QStringLiteral("urlTest []")});

    // 1.5 s after the last run, the failing test goes through. The failure only shows an error
    // toast and is not raised out of urlTest, and the failed attempt still counts as a call.
    repository->fail = true;
    steady += 1200ms;
    active->urlTest();
    const auto toasts = container->read(inAppNotificationControllerProvider);
    ASSERT_TRUE(waitUntil([&] { return toasts->showing(); }));
    EXPECT_EQ(toasts->kind(), InAppNotificationController::NotificationType::error);
    EXPECT_EQ(repository->calls.size(), 2);
}

TEST_F(ActiveProxy, SwitchAndUploadTellTheirFailures)
{
    const auto active = container->read(activeProxyNotifierProvider);
    run(container->read(ConfigOptions::uploadTestSize)->update(500));
    run(active->switchToLowest(QStringLiteral("select")));
    run(active->uploadTest());
    EXPECT_EQ(repository->calls,
              (QStringList{QStringLiteral("select select lowest"), QStringLiteral("upload [] %1").arg(50 * 1024 * 1024)}));
    repository->fail = true;
    const auto toasts = container->read(inAppNotificationControllerProvider);
    // run returns normally even though the switch fails, and the toast is already showing when it
    // does.
    run(active->switchToLowest(QStringLiteral("select")));
    ASSERT_TRUE(toasts->showing());
    EXPECT_EQ(toasts->message(), "Couldn’t switch to this proxy. Try again.");
}

TEST_F(ActiveProxy, CardMarksTheHopsWaitAt15And60Seconds)
{
    // The chain is set before the card is read, so the hop's wait is tracked from the start.
    setChain(ChainStatus::extraSecurity);
    const auto card = container->read(activeProxyCardProvider);
    repository->lists.add(listOf({outbound("a", 80)}, outbound("hop", 0, qcore::CONNECTING)));
    ASSERT_TRUE(waitUntil([&] { return card->state().has_value(); }));
    ASSERT_EQ(card->state()->hopStatus, StepStatus::connecting);
    EXPECT_EQ(card->untilNextMark(), std::optional(15000ms));

    // Worked marks: 10 s in leaves 5 s; 14.9 s is still connecting; at 15 s the hop turns slow
    // with 45 s to the next mark; at 60 s it fails and no mark is left.
    wall = wall.addMSecs(10'000);
    card->rebuild();
    EXPECT_EQ(card->state()->hopStatus, StepStatus::connecting);
    EXPECT_EQ(card->untilNextMark(), std::optional(5000ms));
    wall = wall.addMSecs(4'900);
    card->rebuild();
    EXPECT_EQ(card->state()->hopStatus, StepStatus::connecting) << "14.9 s";
    wall = wall.addMSecs(100);
    card->rebuild();
    EXPECT_EQ(card->state()->hopStatus, StepStatus::slow) << "15 s";
    EXPECT_EQ(card->untilNextMark(), std::optional(45000ms));
    wall = wall.addMSecs(45'000);
    card->rebuild();
    EXPECT_EQ(card->state()->hopStatus, StepStatus::failed) << "60 s";
    EXPECT_FALSE(card->untilNextMark());

    // Another mode starts the wait afresh.
    run(container->read(ConfigOptions::extraSecurityMode)->update(ChainMode::psiphon));
    // Changing the extraSecurity mode restarts the wait from the current wall time, so the next
    // mark is 15 s away again.
    EXPECT_EQ(card->state()->hopStatus, StepStatus::connecting);
    EXPECT_EQ(card->untilNextMark(), std::optional(15000ms));

    // The mark's own timer builds the card again.
    wall = wall.addMSecs(14'950);
    // 14.95 s into the new wait leaves 50 ms to the slow mark.
    card->rebuild();
    ASSERT_EQ(card->untilNextMark(), std::optional(50ms));
    // Only the wall clock moves here, with no rebuild call, so reaching slow within 2 s depends on
    // the card's own mark timer.
    wall = wall.addMSecs(50);
    ASSERT_TRUE(waitUntil([&] { return card->state()->hopStatus == StepStatus::slow; }, 2s));
}

} // namespace
} // namespace wendrake
