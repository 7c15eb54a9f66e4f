// The ambient clock: one timer for every loop, only while a loop is subscribed and the app is
// seen, stretched by the governor's level; loops on a held clock show the same phase.
#include "core/ambient/ambient_clock.h"
#include "core/ambient/ambient_gates.h"
#include "core/ambient/ambient_loop_runner.h"
#include "support/test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono;

namespace {

// The clock and the gates are process-wide instances, so both are reset before and after each test
// to keep state from passing between tests.
class AmbientClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AmbientGates::instance().resetForTest();
        clock().resetForTest();
        // The time source reads `now` on each call, so a test sets the loop phase time by
        // assigning it.
        clock().setTimeSource([this] { return now; });
    }
    void TearDown() override
    {
        clock().resetForTest();
        AmbientGates::instance().resetForTest();
    }
    static AmbientClock &clock() { return AmbientClock::instance(); }
    // Lifts the governor to `level` with slow frames.
    static void loadUpTo(int level)
    {
        // Each pass feeds one frame whose build took 200 ms, with timestamps 16 ms apart, and the
        // loop stops at the first frame that reaches `level`, so the target level is not overshot.
        std::int64_t t = 0;
        while (clock().load().level() < level) {
            t += 16'000;
            clock().load().onTimings({FrameTiming{t - 200'000, t, t, t}});
        }
    }
    double now = 0;
};

} // namespace

TEST_F(AmbientClockTest, TimerRunsWhileLoopsAreSubscribedAndTheAppIsSeen)
{
    EXPECT_FALSE(clock().runningInterval());
    int ticksA = 0;
    int ticksB = 0;
    auto a = clock().subscribe([&] { ++ticksA; });
    auto b = clock().subscribe([&] { ++ticksB; });
    // Two loops share one 50 ms timer and one load watcher, and a tick calls each of them once.
    EXPECT_EQ(clock().runningInterval(), milliseconds(50));
    EXPECT_TRUE(clock().measuring());
    EXPECT_EQ(clock().load().watchers(), 1);

    clock().tick();
    EXPECT_EQ(ticksA, 1);
    EXPECT_EQ(ticksB, 1);

    // An unsubscribe handle is a callable; calling it twice leaves the remaining loop subscribed.
    a();
    EXPECT_EQ(clock().runningInterval(), milliseconds(50)) << "one loop left";
    a(); // a second call removes nothing more
    EXPECT_EQ(clock().subscriptions(), 1u);

    // Hiding the window stops the timer and the measuring though a loop is still subscribed, and a
    // resumed lifecycle starts both again.
    AmbientGates::instance().seeWindow(true);
    EXPECT_FALSE(clock().runningInterval());
    EXPECT_FALSE(clock().measuring());
    AmbientGates::instance().seeLifecycle(AppLifecycleState::resumed);
    EXPECT_EQ(clock().runningInterval(), milliseconds(50));

    // Removing the last loop stops the timer and the measuring, and the watcher count drops to 0.
    b();
    EXPECT_FALSE(clock().runningInterval());
    EXPECT_FALSE(clock().measuring());
    EXPECT_EQ(clock().load().watchers(), 0);
}

TEST_F(AmbientClockTest, IntervalFollowsTheLevel)
{
    auto off = clock().subscribe([] {});
    // Level to interval in ms: 1 gives 50, 2 gives 66, 3 gives 100.
    const std::vector<std::pair<int, int>> table{{1, 50}, {2, 66}, {3, 100}};
    for (const auto &[level, interval] : table) {
        loadUpTo(level);
        EXPECT_EQ(clock().runningInterval(), milliseconds(interval)) << "level " << level;
    }
    // The level is kept while nothing is subscribed, so a new loop starts straight at 100 ms.
    off();
    EXPECT_FALSE(clock().runningInterval());
    EXPECT_EQ(clock().load().level(), 3) << "the level survives the pause";
    auto again = clock().subscribe([] {});
    EXPECT_EQ(clock().runningInterval(), milliseconds(100));
    again();
}

// A tick walks a copy of the loops. The first loop removes the second during the first tick, yet
// the second still runs that tick (1, 2) and is gone on the next (1, 2, 1).
TEST_F(AmbientClockTest, TicksWalkACopySoLoopsMayLeaveDuringATick)
{
    std::vector<int> order;
    AmbientClock::Unsubscribe second;
    auto first = clock().subscribe([&] {
        order.push_back(1);
        second();
    });
    second = clock().subscribe([&] { order.push_back(2); });
    clock().tick();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    clock().tick();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1}));
    first();
}

TEST_F(AmbientClockTest, LoopsOfOnePeriodAreInStep)
{
    // The phase is the fractional part of now / period: 12.25 with a period of 1 gives 0.25.
    now = 12.25;
    AmbientLoopRunner early;
    early.start();
    EXPECT_DOUBLE_EQ(early.phase(), 0.25);
    // At 13.6, early gets 0.6 and late, with period 2, gets 6.8 → 0.8; same matches early because
    // both read the one held clock.
    now = 13.6;
    AmbientLoopRunner late;
    late.setPeriod(2.0);
    late.start();
    AmbientLoopRunner same;
    same.start();
    clock().tick();
    EXPECT_NEAR(early.phase(), 0.6, 1e-9);
    EXPECT_NEAR(same.phase(), early.phase(), 1e-12);
    EXPECT_NEAR(late.phase(), 0.8, 1e-9);
    EXPECT_EQ(clock().subscriptions(), 3u);

    // Each row gives time, period and expected phase. A negative time wraps (-0.25 → 0.75) and a
    // zero period gives 0.
    const std::vector<std::tuple<double, double, double>> table{
        {0, 1, 0}, {0.999, 1, 0.999}, {3, 1, 0}, {7.5, 2, 0.75}, {-0.25, 1, 0.75}, {5, 0, 0}};
    for (const auto &[t, p, phase] : table)
        EXPECT_NEAR(AmbientLoopRunner::phaseAt(t, p), phase, 1e-9) << t << " " << p;
}

TEST_F(AmbientClockTest, LoopViewSubscribesOnlyWhileMoving)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // AmbientLoop swaps between the still and the moving component, and the moving one binds its
    // opacity to the loop's phase.
    component.setData(R"(
        import QtQuick
        import Wendrake
        Item {
            property alias loop: loop
            AmbientLoop {
                id: loop
                period: 1
                loopForm: Component { Rectangle { objectName: "moving"; width: 10; height: 10; opacity: loop.phase } }
                still: Component { Rectangle { objectName: "still"; width: 10; height: 10 } }
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *loop = root->property("loop").value<QQuickItem *>();
    ASSERT_TRUE(loop);
    EXPECT_EQ(clock().subscriptions(), 0u);
    EXPECT_TRUE(root->findChild<QObject *>(QStringLiteral("still")));

    // At 4.5 the phase is 0.5; after a tick at 4.75, the moving view's opacity follows to 0.75.
    now = 4.5;
    AmbientGates::instance().allowAmbientMotion(true);
    ASSERT_TRUE(waitUntil([&] { return root->findChild<QObject *>(QStringLiteral("moving")) != nullptr; }));
    EXPECT_EQ(clock().subscriptions(), 1u);
    EXPECT_NEAR(loop->property("phase").toDouble(), 0.5, 1e-9);
    now = 4.75;
    clock().tick();
    EXPECT_NEAR(root->findChild<QObject *>(QStringLiteral("moving"))->property("opacity").toDouble(), 0.75, 1e-6);

    AmbientGates::instance().allowAmbientMotion(false);
    // The loader lets its old view go on the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] {
        // Flushing deferred deletes destroys the old view, which ends its subscription; without
        // the flush the count could stay at 1.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return clock().subscriptions() == 0u;
    }));
    EXPECT_TRUE(root->findChild<QObject *>(QStringLiteral("still")));
}
