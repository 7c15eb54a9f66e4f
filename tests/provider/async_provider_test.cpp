/*
 * Tests asynchronous providers built from QCoro tasks, which a ProviderContainer runs and exposes
 * as AsyncValue states. Three file-scope providers share global counters and a failure flag that
 * tests use to steer and count builds: a slow number, a dependant that awaits it through
 * ref.future, and a build that throws. The tests check the loading, refreshing and error states a
 * listener sees. They also check that awaiting a dependency follows its rebuilds but not its
 * arrival, that overrides skip the build, and that a pending future ends in an error when its
 * container is destroyed.
 */
#include "core/provider/provider.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

// Counts started builds of slowNumberProvider, and is also the number a build returns, so the
// first build yields 1 and the second 2.
int directoryBuilds = 0;
int storeBuilds = 0;
// When set, the next build of slowNumberProvider ends in a "no disk" error instead of a number.
bool directoryFails = false;

const AsyncProvider<int> slowNumberProvider("slowNumberProvider", Lifetime::keepAlive,
                                            [](Ref) -> QCoro::Task<ProviderResult<int>> {
                                                // Taken before the sleep, so a build that later
                                                // fails still counts.
                                                const int number = ++directoryBuilds;
                                                // The 20 ms suspension keeps the provider loading
                                                // long enough for a test to read the loading or
                                                // refreshing state in between.
                                                co_await QCoro::sleepFor(20ms);
                                                if (directoryFails)
                                                    co_return std::unexpected(ProviderError{QStringLiteral("no disk")});
                                                co_return number;
                                            });

// Awaits the number: follows its rebuilds, not its arrival.
const AsyncProvider<QString> storeLikeProvider("storeLikeProvider", Lifetime::keepAlive,
                                               [](Ref ref) -> QCoro::Task<ProviderResult<QString>> {
                                                   ++storeBuilds;
                                                   // Awaiting through ref.future ties this build to the
                                                   // number's rebuilds: the store builds once per
                                                   // number build, not again when the number arrives.
                                                   const auto number = co_await ref.future(slowNumberProvider);
                                                   // A failed number is passed on as this provider's
                                                   // own error, keeping its message.
                                                   if (!number)
                                                       co_return std::unexpected(number.error());
                                                   co_return QStringLiteral("store %1").arg(*number);
                                               });

const AsyncProvider<int> throwingProvider("throwingProvider", Lifetime::autoDispose,
                                          [](Ref) -> QCoro::Task<ProviderResult<int>> {
                                              co_await QCoro::sleepFor(1ms);
                                              // The exception leaves the coroutine, and the
                                              // container turns it into a ProviderError carrying
                                              // the exception's message, as
                                              // OverrideIsReadyAtOnceAndExceptionsBecomeErrors
                                              // checks.
                                              throw std::runtime_error("broken build");
                                          });

class AsyncProviderTest : public ::testing::Test {
protected:
    // The providers are file-scope constants whose builds read these globals, so each test starts
    // from zero builds and no failure.
    void SetUp() override
    {
        directoryBuilds = 0;
        storeBuilds = 0;
        directoryFails = false;
    }
};

} // namespace

TEST_F(AsyncProviderTest, LoadsKeepsThePreviousValueAndFails)
{
    ProviderContainer container;
    std::vector<AsyncValue<int>> states;
    Subscription s = container.listen(slowNumberProvider,
                                      [&](const auto &, const AsyncValue<int> &next) { states.push_back(next); });
    // Listening starts the build, so a read right after it sees the loading state.
    EXPECT_TRUE(container.read(slowNumberProvider).isLoading());
    EXPECT_EQ(test::run(container.future(slowNumberProvider)), ProviderResult<int>(1));

    // Invalidation restarts the build while keeping value 1 visible, so the state is refreshing
    // rather than plain loading.
    container.invalidate(slowNumberProvider);
    const AsyncValue<int> reloading = container.read(slowNumberProvider);
    EXPECT_TRUE(reloading.isRefreshing());
    EXPECT_EQ(reloading.value(), 1) << "the previous value stays while loading";
    EXPECT_EQ(test::run(container.future(slowNumberProvider)), ProviderResult<int>(2));

    directoryFails = true;
    container.invalidate(slowNumberProvider);
    const auto failed = test::run(container.future(slowNumberProvider));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, QStringLiteral("no disk"));
    EXPECT_TRUE(container.read(slowNumberProvider).hasError());

    // The five recorded states are the first data, the refresh, the second data, a further state
    // left unchecked, and the error; the first recorded state is already data, not the initial
    // loading.
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[0], AsyncValue<int>::data(1));
    EXPECT_EQ(states[1], AsyncValue<int>::data(1).asLoading());
    EXPECT_EQ(states[2], AsyncValue<int>::data(2));
    EXPECT_EQ(states[4], AsyncValue<int>::error(ProviderError{QStringLiteral("no disk")}));
}

TEST_F(AsyncProviderTest, FutureDependantFollowsRebuildsOnly)
{
    ProviderContainer container;
    EXPECT_EQ(test::run(container.future(storeLikeProvider)), ProviderResult<QString>(QStringLiteral("store 1")));
    // Drained so any rebuild the number's arrival might trigger would already have run before the
    // count.
    test::drainEvents();
    EXPECT_EQ(storeBuilds, 1) << "the number's arrival does not rebuild the store";

    // Invalidating the dependency, not the store itself, is what makes the store build again and
    // produce "store 2".
    container.invalidate(slowNumberProvider);
    test::drainEvents();
    EXPECT_EQ(test::run(container.future(storeLikeProvider)), ProviderResult<QString>(QStringLiteral("store 2")));
    EXPECT_EQ(storeBuilds, 2);
}

TEST_F(AsyncProviderTest, OverrideIsReadyAtOnceAndExceptionsBecomeErrors)
{
    // The override makes the provider ready with data 9 at once, and its build function never
    // runs.
    ProviderContainer container({slowNumberProvider.overrideWithValue(9)});
    EXPECT_EQ(container.read(slowNumberProvider), AsyncValue<int>::data(9));
    EXPECT_EQ(directoryBuilds, 0);

    const auto thrown = test::run(container.future(throwingProvider));
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().message, QStringLiteral("broken build"));
}

TEST_F(AsyncProviderTest, FutureEndsWhenTheContainerGoes)
{
    auto container = std::make_unique<ProviderContainer>();
    auto pending = container->future(slowNumberProvider);
    // Destroying the container while the build is still sleeping must still complete the pending
    // future, with a disposal error instead of a value.
    container.reset();
    const auto result = test::run(std::move(pending));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, QStringLiteral("the provider container was disposed"));
}
