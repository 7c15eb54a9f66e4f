/*
 * Tests synchronous providers in a ProviderContainer. Builds run on first read or listen, and
 * dependencies are recorded through ref.watch. A provider with autoDispose lifetime is removed on
 * a later event-loop turn once nothing listens to it, watches it or holds a link to it. Each
 * provider calls track, which records its build and, through ref.onDispose, its disposal and
 * disposal order in the shared counts. Tests assert the lifecycle through those tallies and
 * container.exists alone.
 */
#include "core/provider/provider.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

// Counts builds and disposals per provider name.
struct Counts {
    // Builds per tracked name; family members are tracked as "profile:" followed by their
    // argument.
    std::map<QString, int> built;
    std::map<QString, int> disposed;
    // Names in the order their dispose callbacks ran, used to check that dependants go before
    // their dependencies.
    std::vector<QString> disposeOrder;
} counts;

// Must be called from inside a build; the dispose callback captures the name by value, so it
// outlives the build's arguments.
void track(Ref &ref, const QString &name)
{
    ++counts.built[name];
    ref.onDispose([name] {
        ++counts.disposed[name];
        counts.disposeOrder.push_back(name);
    });
}

// Read by sourceProvider on each build; tests change it and then invalidate so the next build sees
// the new value.
int sourceValue = 1;

const Provider<int> sourceProvider("sourceProvider", Lifetime::keepAlive, [](Ref &ref) {
    track(ref, QStringLiteral("source"));
    return sourceValue;
});
const Provider<int> parityProvider("parityProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("parity"));
    // Watching makes this a dependant of sourceProvider: it is rebuilt after the source is, and
    // disposed before it.
    return ref.watch(sourceProvider) % 2;
});
const Provider<QString> labelProvider("labelProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("label"));
    // Label sees only the parity, so a source change that keeps the parity, such as 1 to 3, leaves
    // label untouched.
    return ref.watch(parityProvider) == 0 ? QStringLiteral("even") : QStringLiteral("odd");
});
const Provider<int> lonelyProvider("lonelyProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("lonely"));
    return 7;
});
const Provider<int> linkedProvider("linkedProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("linked"));
    return 1;
});
// Filled by heldProvider's build; while open it keeps heldProvider alive with no listener, and
// closing it lets the next turn dispose it.
KeepAliveLink linkedLink;
const Provider<int> heldProvider("heldProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("held"));
    linkedLink = ref.keepAlive();
    return 2;
});
const Provider<int> delayedProvider("delayedProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("delayed"));
    // Once the last listener leaves, disposal waits 150 ms, and a listener that returns in that
    // window cancels the wait.
    ref.disposeDelay(150ms);
    return 3;
});
const FamilyProvider<QString, QString> profileNameProvider("profileNameProvider", Lifetime::autoDispose,
                                                           [](Ref &ref, const QString &id) {
                                                               track(ref, QStringLiteral("profile:") + id);
                                                               return QStringLiteral("name of ") + id;
                                                           });
const Provider<int> environmentLikeProvider("environmentLikeProvider", Lifetime::keepAlive, [](Ref &ref) -> int {
    track(ref, QStringLiteral("environment"));
    // The build always throws, so only an override gives this provider a value.
    throw std::runtime_error("override me");
});
// Adds one to the environment value, so an override of 42 reads as 43; without an override it
// rethrows the stored failure.
const Provider<int> needsEnvironmentProvider("needsEnvironmentProvider", Lifetime::autoDispose,
                                             [](Ref &ref) { return ref.watch(environmentLikeProvider) + 1; });

// Increment emits stateChanged, and providers that watch this notifier are rebuilt while the
// notifier's own provider is not.
class CounterNotifier : public Notifier {
public:
    int count() const { return m_count; }
    void increment()
    {
        ++m_count;
        // The container reacts to this signal; two increments in one turn lead to a single rebuild
        // of dependants.
        emit stateChanged();
    }

private:
    int m_count = 0;
};

const Provider<std::shared_ptr<CounterNotifier>> counterNotifierProvider("counterNotifierProvider", Lifetime::keepAlive,
                                                                         [](Ref &ref) {
                                                                             track(ref, QStringLiteral("counter"));
                                                                             return makeNotifier<CounterNotifier>();
                                                                         });
const Provider<int> doubledProvider("doubledProvider", Lifetime::autoDispose, [](Ref &ref) {
    track(ref, QStringLiteral("doubled"));
    // Watching the provider that returns the notifier makes this rebuild on the notifier's
    // stateChanged and read the new count, so a count of 2 gives 4.
    return ref.watch(counterNotifierProvider)->count() * 2;
});

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The providers are file-scope constants reused by every test, and their builds write into
        // these globals.
        counts = {};
        sourceValue = 1;
    }
};

} // namespace

TEST_F(ProviderTest, AutoDisposeFollowsTheLastListener)
{
    ProviderContainer container;
    {
        Subscription first = container.listen(labelProvider, [](const auto &, const auto &) {});
        Subscription second = container.listen(labelProvider, [](const auto &, const auto &) {});
        EXPECT_EQ(container.read(labelProvider), QStringLiteral("odd"));
        first.close();
        // Disposal is decided on a later event-loop turn, so events are drained before checking.
        test::drainEvents();
        EXPECT_TRUE(container.exists(labelProvider)) << "one listener is left";
    }
    // Leaving the scope destroyed the second subscription, so label has no listener left; its
    // disposal takes parity with it, while the keep-alive source stays.
    test::drainEvents();
    EXPECT_FALSE(container.exists(labelProvider));
    EXPECT_FALSE(container.exists(parityProvider)) << "its dependency lost its only dependant";
    EXPECT_TRUE(container.exists(sourceProvider)) << "kept alive";
    EXPECT_EQ(counts.disposed[QStringLiteral("label")], 1);
    EXPECT_EQ(counts.disposed[QStringLiteral("parity")], 1);
    EXPECT_EQ(counts.disposed[QStringLiteral("source")], 0);

    // Read without listening: built, then disposed on the next turn; a new read builds anew.
    EXPECT_EQ(container.read(lonelyProvider), 7);
    // Two reads in the same turn share one build, and disposal comes only once events are drained.
    EXPECT_EQ(container.read(lonelyProvider), 7);
    EXPECT_EQ(counts.built[QStringLiteral("lonely")], 1);
    test::drainEvents();
    EXPECT_FALSE(container.exists(lonelyProvider));
    container.read(lonelyProvider);
    EXPECT_EQ(counts.built[QStringLiteral("lonely")], 2);
}

TEST_F(ProviderTest, KeepAliveLinkHoldsUntilClosed)
{
    ProviderContainer container;
    EXPECT_EQ(container.read(heldProvider), 2);
    test::drainEvents();
    EXPECT_TRUE(container.exists(heldProvider));
    // The link taken in heldProvider's build is all that holds it, so after this and the next turn
    // it is gone and disposed exactly once.
    linkedLink.close();
    test::drainEvents();
    EXPECT_FALSE(container.exists(heldProvider));
    EXPECT_EQ(counts.disposed[QStringLiteral("held")], 1);
}

TEST_F(ProviderTest, DisposeDelayKeepsTheProviderForTheDelay)
{
    ProviderContainer container;
    {
        Subscription s = container.listen(delayedProvider, [](const auto &, const auto &) {});
    }
    // 60 ms is inside the 150 ms delay, so the provider must still exist.
    QTest::qWait(60);
    EXPECT_TRUE(container.exists(delayedProvider));
    {
        // A listener that comes back cancels the timer.
        Subscription back = container.listen(delayedProvider, [](const auto &, const auto &) {});
        // 200 ms is past the delay, so the provider's survival shows the returning listener
        // cancelled the first timer.
        QTest::qWait(200);
        EXPECT_TRUE(container.exists(delayedProvider));
    }
    // A fresh 150 ms delay starts when the second listener leaves; at 60 ms it is still running,
    // and after 260 ms in all it has run out.
    QTest::qWait(60);
    EXPECT_TRUE(container.exists(delayedProvider));
    QTest::qWait(200);
    test::drainEvents();
    EXPECT_FALSE(container.exists(delayedProvider));
    // One build and one disposal in total: the provider was never rebuilt across the listener gap.
    EXPECT_EQ(counts.built[QStringLiteral("delayed")], 1);
    EXPECT_EQ(counts.disposed[QStringLiteral("delayed")], 1);
}

TEST_F(ProviderTest, FamilyGivesOneProviderPerArgument)
{
    ProviderContainer container;
    // A family hands back the same provider object for equal arguments, so the addresses match for
    // "a" and differ from "b".
    EXPECT_EQ(&profileNameProvider(QStringLiteral("a")), &profileNameProvider(QStringLiteral("a")));
    EXPECT_NE(&profileNameProvider(QStringLiteral("a")), &profileNameProvider(QStringLiteral("b")));

    Subscription a = container.listen(profileNameProvider(QStringLiteral("a")), [](const auto &, const auto &) {});
    Subscription b = container.listen(profileNameProvider(QStringLiteral("b")), [](const auto &, const auto &) {});
    EXPECT_EQ(container.read(profileNameProvider(QStringLiteral("a"))), QStringLiteral("name of a"));
    EXPECT_EQ(container.read(profileNameProvider(QStringLiteral("b"))), QStringLiteral("name of b"));
    EXPECT_EQ(counts.built[QStringLiteral("profile:a")], 1);

    // Invalidating the listened "a" rebuilds it on the next turn; closing b's only listener
    // disposes "b" on that same turn.
    container.invalidate(profileNameProvider(QStringLiteral("a")));
    b.close();
    test::drainEvents();
    EXPECT_EQ(counts.built[QStringLiteral("profile:a")], 2) << "invalidated and listened: rebuilt";
    EXPECT_EQ(counts.built[QStringLiteral("profile:b")], 1);
    EXPECT_TRUE(container.exists(profileNameProvider(QStringLiteral("a"))));
    EXPECT_FALSE(container.exists(profileNameProvider(QStringLiteral("b"))));
}

TEST_F(ProviderTest, InvalidateRebuildsAndDependantsFollow)
{
    ProviderContainer container;
    std::vector<QString> seen;
    Subscription s = container.listen(labelProvider, [&](const std::optional<QString> &previous, const QString &next) {
        seen.push_back(previous.value_or(QStringLiteral("-")) + QStringLiteral(">") + next);
    });

    // Both 1 and 3 give parity 1, so parity's new value equals the old one and the listener hears
    // nothing.
    sourceValue = 3; // same parity: parity is rebuilt, label is not
    container.invalidate(sourceProvider);
    test::drainEvents();
    EXPECT_EQ(counts.built[QStringLiteral("source")], 2);
    EXPECT_EQ(counts.built[QStringLiteral("parity")], 2);
    EXPECT_EQ(counts.built[QStringLiteral("label")], 1);
    EXPECT_TRUE(seen.empty());

    // 4 flips the parity to 0, so label rebuilds and the listener gets previous "odd" and next
    // "even".
    sourceValue = 4;
    container.invalidate(sourceProvider);
    test::drainEvents();
    EXPECT_EQ(counts.built[QStringLiteral("label")], 2);
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("odd>even")}));
    // Two invalidations mean two disposals of the earlier source builds.
    EXPECT_EQ(counts.disposed[QStringLiteral("source")], 2) << "each rebuild ends the build before it";

    // A read right after an invalidation is fresh, without waiting for the turn.
    sourceValue = 5;
    container.invalidate(sourceProvider);
    // The read itself rebuilds source, parity and label, and the listener is called within it,
    // before any events are drained.
    EXPECT_EQ(container.read(labelProvider), QStringLiteral("odd"));
    EXPECT_EQ(seen.back(), QStringLiteral("even>odd"));
}

TEST_F(ProviderTest, NotifierChangesReachDependantsAndWatchers)
{
    ProviderContainer container;
    auto owner = std::make_unique<QObject>();
    std::vector<int> doubled;
    // The watch is tied to the owner's lifetime, and its callback runs only when doubled changes,
    // not for the starting 0.
    Subscription w = container.watch(doubledProvider, owner.get(), [&](int v) { doubled.push_back(v); });
    const auto notifier = container.read(counterNotifierProvider);
    notifier->increment();
    notifier->increment();
    test::drainEvents();
    EXPECT_EQ(container.read(doubledProvider), 4);
    EXPECT_EQ(doubled, (std::vector<int>{4})) << "the two changes were coalesced into one rebuild";
    EXPECT_EQ(counts.built[QStringLiteral("counter")], 1);

    // The owner's end ends the watch even while the handle is kept.
    owner.reset();
    test::drainEvents();
    EXPECT_FALSE(w.active());
    EXPECT_FALSE(container.exists(doubledProvider));
}

TEST_F(ProviderTest, OverrideAndFailingBuild)
{
    {
        // The failure is kept like a value: dependants and later reads get it without a new build.
        ProviderContainer container;
        // The first read builds and rethrows; later reads of it and of its dependant rethrow the
        // stored failure without building, so the build count stays 1.
        EXPECT_THROW(container.read(environmentLikeProvider), std::runtime_error);
        EXPECT_THROW(container.read(needsEnvironmentProvider), std::runtime_error);
        EXPECT_THROW(container.read(needsEnvironmentProvider), std::runtime_error);
        EXPECT_EQ(counts.built[QStringLiteral("environment")], 1);
        // Invalidation discards the stored failure, so the next read builds again and throws anew,
        // making two builds.
        container.invalidate(environmentLikeProvider);
        EXPECT_THROW(container.read(environmentLikeProvider), std::runtime_error);
        EXPECT_EQ(counts.built[QStringLiteral("environment")], 2);
    }
    // With the override the throwing build never runs, and the dependant sees 42.
    ProviderContainer container({environmentLikeProvider.overrideWithValue(42)});
    EXPECT_EQ(container.read(needsEnvironmentProvider), 43);
}

TEST_F(ProviderTest, ContainerDisposesDependantsFirst)
{
    {
        ProviderContainer container;
        Subscription s = container.listen(labelProvider, [](const auto &, const auto &) {});
        container.read(lonelyProvider);
    }
    // Destroying the container disposes four providers: label, parity, source and lonely,
    // including keep-alive source and lonely, which was only read.
    ASSERT_EQ(counts.disposeOrder.size(), 4u);
    const auto position = [](const QString &name) {
        return std::find(counts.disposeOrder.begin(), counts.disposeOrder.end(), name) - counts.disposeOrder.begin();
    };
    // A dependant's dispose callback runs before that of the provider it watches.
    EXPECT_LT(position(QStringLiteral("label")), position(QStringLiteral("parity")));
    EXPECT_LT(position(QStringLiteral("parity")), position(QStringLiteral("source")));
}
