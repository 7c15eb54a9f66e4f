// The ambient gates: when the app counts as seen, and when motion is allowed and awake.
#include "core/ambient/ambient_gates.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

class AmbientGatesTest : public ::testing::Test {
protected:
    // The gates are a single shared instance, so each test starts and ends from a reset state.
    void SetUp() override { gates().resetForTest(); }
    void TearDown() override { gates().resetForTest(); }
    static AmbientGates &gates() { return AmbientGates::instance(); }
};

} // namespace

TEST_F(AmbientGatesTest, SeenFollowsLifecycleAndWindow)
{
    using S = AppLifecycleState;
    // Each step either shows or hides the window, or sets a lifecycle state, where an empty
    // lifecycle is also a value; then the expected seen flag is checked.
    struct Step {
        std::optional<S> lifecycle;
        std::optional<bool> hidden;
        bool seen;
    };
    // Inactive counts as seen; hidden, paused and detached do not. A hidden window keeps the app
    // unseen through inactive and through an empty lifecycle, and resumed brings it back.
    const std::vector<Step> steps{
        {S::inactive, {}, true},   {S::hidden, {}, false},  {S::resumed, {}, true},  {{}, true, false},
        {S::inactive, {}, false},  {S::resumed, {}, true},  {S::paused, {}, false},  {std::nullopt, {}, true},
        {S::detached, {}, false},  {{}, false, false},      {S::inactive, {}, true}, {{}, true, false},
        {std::nullopt, {}, false},
    };
    int i = 0;
    for (const Step &step : steps) {
        if (step.hidden)
            gates().seeWindow(*step.hidden);
        else
            gates().seeLifecycle(step.lifecycle);
        EXPECT_EQ(gates().appSeen(), step.seen) << "step " << i;
        ++i;
    }
}

TEST_F(AmbientGatesTest, MotionWakesForAWhileOnlyWhenAllowed)
{
    // Motion falls asleep 150 ms after a wake.
    gates().setSleepDelay(std::chrono::milliseconds(150));
    gates().wakeAmbientMotion();
    EXPECT_FALSE(gates().ambientMotion()) << "waking does nothing while not allowed";

    // The spy counts changes from here on, so the earlier wake, which changed nothing, is not
    // counted.
    QSignalSpy motion(&gates(), &AmbientGates::ambientMotionChanged);
    gates().allowAmbientMotion(true);
    EXPECT_TRUE(gates().ambientMotion());
    EXPECT_TRUE(gates().sleepTimerActive());
    EXPECT_EQ(motion.count(), 1);

    // Allowing again is no new wake: it still falls asleep on the first timer.
    QTest::qWait(80);
    // Allowing again 80 ms in does not restart the timer, so motion still sleeps about 70 ms
    // later; that is inside the 140 ms wait, whereas a restart would need 150 ms.
    gates().allowAmbientMotion(true);
    ASSERT_TRUE(waitUntil([] { return !AmbientGates::instance().ambientMotion(); }, std::chrono::milliseconds(140)));

    gates().wakeAmbientMotion();
    EXPECT_TRUE(gates().ambientMotion());
    // Withdrawing permission ends motion and stops the sleep timer at once.
    gates().allowAmbientMotion(false);
    EXPECT_FALSE(gates().ambientMotion());
    EXPECT_FALSE(gates().sleepTimerActive());

    gates().allowAmbientMotion(true);
    EXPECT_TRUE(gates().ambientMotion()) << "allowing again wakes for a fresh spell";
    EXPECT_TRUE(gates().sleepTimerActive());
}
