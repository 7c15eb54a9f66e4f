// Statistics while connected and while not, the back-off after ended streams and the delayed
// disposal, against the stand-in engine.
#include "connection_fixture.h"

#include "features/stats/stats_notifier.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

class StatsTest : public test::ConnectionFixture {
protected:
    // Records only settled values that carry data, so loading states and failed values never reach
    // `values`; the returned subscription keeps the listener for as long as it is held.
    Subscription follow()
    {
        return container->listen(statsNotifierProvider, [this](const auto &, const AsyncValue<qcore::SystemInfo> &next) {
            if (!next.isLoading() && next.value())
                values.push_back(*next.value());
        });
    }
    std::vector<qcore::SystemInfo> values;
};

TEST_F(StatsTest, CountersWhileConnectedAndOneEmptyValueOtherwise)
{
    start();
    addProfile(1);
    const auto n = container->read(connectionNotifierProvider);
    ASSERT_TRUE(test::waitUntil([&] { return n->state().value() && !n->state().isLoading(); }));
    Subscription stats = follow();
    const auto initial = container->read(statsNotifierProvider);
    ASSERT_TRUE(initial.value().has_value());
    // Protobuf messages have no `==`, so the value is compared with a default `SystemInfo` through
    // its serialized bytes.
    EXPECT_EQ(initial.value()->SerializeAsString(), qcore::SystemInfo().SerializeAsString());

    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return container->read(serviceRunningProvider); }));
    // Cleared here so that only values produced after the service is running count towards the
    // two.
    values.clear();
    ASSERT_TRUE(test::waitUntil([&] { return values.size() >= 2; }, 5s));

    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(serviceRunningProvider); }));
    ASSERT_TRUE(test::waitUntil([&] {
        return !values.empty() && values.back().SerializeAsString() == qcore::SystemInfo().SerializeAsString();
    }));
}

TEST_F(StatsTest, EndedStreamsAreFollowedAgainWithADoublingPauseAndTheProviderOutlivesItsListener)
{
    start();
    // The container is dropped so it can be rebuilt below with overrides.
    container.reset();
    // A core link that runs but whose core is gone: every subscription ends at once.
    const QDir dir(dirPath());
    std::vector<Override> overrides{
        appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
        serviceRunningProvider.overrideWithValue(true),
        statsTimingsProvider.overrideWithValue(StatsTimings{20ms, 100ms, 300ms}),
        quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
            auto made = std::make_unique<test::EngineCoreInterface>(std::make_shared<CoreClient>(engine->client()));
            return std::make_shared<QuorvelCoreService>(ref.container(), std::move(made));
        }),
    };
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    ASSERT_TRUE(openStore(*container));
    service = container->read(quorvelCoreServiceProvider);
    ASSERT_TRUE(test::run(service->setup()));
    // The link was set up while the engine existed; dropping it now leaves a link whose every
    // stream ends at once.
    engine.reset();

    test::LogCapture logs;
    {
        Subscription stats = follow();
        // The inner scope ends the subscription once the capped 100 ms pause has been logged,
        // leaving the provider without a listener.
        ASSERT_TRUE(test::waitUntil([&] { return logs.has(QStringLiteral("resubscribing in 100ms")); }, 10s));
    }
    QStringList pauses;
    // Takes the word after "resubscribing in " on each ended-stream line, e.g. "40ms".
    for (const QString &line : logs.texts())
        if (line.contains(QStringLiteral("stats stream ended")))
            pauses << line.section(QStringLiteral("resubscribing in "), 1).section(QLatin1Char(' '), 0, 0);
    ASSERT_GE(pauses.size(), 4);
    EXPECT_EQ(pauses.mid(0, 4), (QStringList{"20ms", "40ms", "80ms", "100ms"}));
    EXPECT_TRUE(values.empty()); // failures are dropped

    // Kept for its delay after the last listener left, then gone.
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_TRUE(container->exists(statsNotifierProvider));
    EXPECT_TRUE(test::waitUntil([&] { return !container->exists(statsNotifierProvider); }, 2s));
}

} // namespace
} // namespace wendrake
