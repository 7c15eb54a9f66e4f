/*
 * Tests AsyncMutation, a value type with Idle, InProgress, Success and Fail alternatives, and
 * Mutation, a QObject that follows a coroutine action through those states. The helper after()
 * returns a task that finishes or throws after a delay, so real completions go through the event
 * loop. The checks cover the text forms and equality, that a state change signals at once while
 * the success and failure callbacks run only on a later turn, that a callback installed later
 * hears of a failure that stands, and that a newer action or the Mutation's destruction leaves an
 * older action's outcome unreported.
 */
#include "core/utils/async_mutation.h"
#include "core/utils/error_text.h"

#include "support/test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

// Awaiting a single-shot timer suspends the coroutine until the event loop fires it, so the task
// cannot end before the caller returns to the loop; with fail set it ends by throwing, which
// Mutation records as Fail.
QCoro::Task<void> after(std::chrono::milliseconds delay, bool fail)
{
    // The timer lives in the coroutine frame, so it stays alive across the co_await.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    if (fail)
        throw std::runtime_error("update failed");
}

} // namespace

TEST(AsyncMutation, TextForms)
{
    EXPECT_EQ(toString(mutation::Idle{}), QStringLiteral("AsyncMutation.idle()"));
    EXPECT_EQ(toString(mutation::InProgress{}), QStringLiteral("AsyncMutation.inProgress()"));
    EXPECT_EQ(toString(mutation::Success{}), QStringLiteral("AsyncMutation.success()"));
    const auto error = std::make_exception_ptr(std::runtime_error("boom"));
    // The failure text takes the exception's message, here boom, and the stack trace string as
    // given.
    EXPECT_EQ(toString(mutation::Fail{error, QStringLiteral("#0 f")}),
              QStringLiteral("AsyncMutation.fail(error: boom, stackTrace: #0 f)"));
    // Equal by value; errors by identity.
    EXPECT_EQ(AsyncMutation(mutation::Fail{error, {}}), AsyncMutation(mutation::Fail{error, {}}));
    // Each make_exception_ptr call holds its own exception object, so an equal message does not
    // make the two states equal.
    EXPECT_NE(AsyncMutation(mutation::Fail{error, {}}),
              AsyncMutation(mutation::Fail{std::make_exception_ptr(std::runtime_error("boom")), {}}));
    EXPECT_NE(AsyncMutation(mutation::Idle{}), AsyncMutation(mutation::Success{}));
}

TEST(Mutation, FollowsTheActionAndCallsBackLater)
{
    int successes = 0;
    std::vector<QString> failures;
    Mutation m([&] { ++successes; }, [&](const std::exception_ptr &e) { failures.push_back(errorText(e)); });
    EXPECT_EQ(m.state(), AsyncMutation(mutation::Idle{}));

    m.setFuture(after(10ms, false));
    EXPECT_EQ(m.state(), AsyncMutation(mutation::InProgress{}));
    // The spy is created after setFuture, so it misses the InProgress change and waits only for
    // the completion.
    QSignalSpy changed(&m, &Mutation::stateChanged);
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(m.state(), AsyncMutation(mutation::Success{}));
    EXPECT_EQ(successes, 0); // after the current turn, not inside it
    // A short wait lets the event loop run the deferred success callback.
    QTest::qWait(5);
    EXPECT_EQ(successes, 1);

    changed.clear();
    m.setFuture(after(10ms, true));
    EXPECT_EQ(changed.count(), 1); // in progress, at once
    ASSERT_TRUE(changed.wait(2000));
    // get_if returns null unless the state holds Fail, so the ASSERT stops the test before fail is
    // dereferenced.
    const auto *fail = std::get_if<mutation::Fail>(&m.state());
    ASSERT_TRUE(fail);
    EXPECT_EQ(errorText(fail->error), QStringLiteral("update failed"));
    QTest::qWait(5);
    EXPECT_EQ(failures, std::vector<QString>{QStringLiteral("update failed")});

    // A new failure callback runs for the failure that stands.
    std::vector<QString> later;
    m.setOnFailure([&](const std::exception_ptr &e) { later.push_back(errorText(e)); });
    QTest::qWait(5);
    EXPECT_EQ(later, std::vector<QString>{QStringLiteral("update failed")});
    // The first failure callback is not called again by the new one, and the success count stays
    // at one.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(successes, 1);
}

TEST(Mutation, ANewActionReplacesTheOld)
{
    int successes = 0;
    std::vector<QString> failures;
    Mutation m([&] { ++successes; }, [&](const std::exception_ptr &e) { failures.push_back(errorText(e)); });
    m.setFuture(after(60ms, true)); // slow and failing: must be ignored
    m.setFuture(after(5ms, false));
    // 120 ms covers both delays, so the replaced action has also failed by now; Success and empty
    // failures show its outcome was dropped.
    QTest::qWait(120);
    EXPECT_EQ(m.state(), AsyncMutation(mutation::Success{}));
    EXPECT_EQ(successes, 1);
    EXPECT_TRUE(failures.empty());

    // A mutation gone before its action ends is simply not told.
    auto gone = std::make_unique<Mutation>([&] { ++successes; });
    gone->setFuture(after(10ms, false));
    // The Mutation is destroyed while the 10 ms timer is pending; successes must still be 1 after
    // the action has ended.
    gone.reset();
    QTest::qWait(40);
    EXPECT_EQ(successes, 1);
}
