// The step runner: its log lines, a failing plain step, a safe step that runs out of time while
// its work goes on.
#include "bootstrap.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "support/test_support.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// Keeps only records from the bootstrap logger, so log lines from other code do not change the
// counts the tests expect.
std::vector<LogRecord> bootRecords()
{
    std::vector<LogRecord> out;
    for (const LogRecord &r : logRing().records())
        if (r.loggerName == QLatin1String("boot.bootstrap"))
            out.push_back(r);
    return out;
}

// Sets finished just before it returns, so a test can tell whether the work ran to its end after
// the step gave up on it.
QCoro::Task<int> after(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    *finished = true;
    co_return value;
}

// Throws after one suspension, so the error comes from inside a running task rather than at its
// creation.
QCoro::Task<int> failing()
{
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("the disk is full");
}

class StepRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Logging is set up and the ring emptied before each test, so each test sees only its own
        // records.
        logStart();
        logRing().clear();
    }
};

} // namespace

TEST_F(StepRunnerTest, ASucceedingStepLogsItsStartAndDuration)
{
    auto finished = std::make_shared<bool>(false);
    const std::optional<std::chrono::milliseconds> limit = 1000ms;
    const std::function<QCoro::Task<int>()> op = [finished] { return after(20ms, 7, finished); };
    // 20 ms of work under a 1000 ms limit returns its value, 7; the start is logged at INFO and
    // the end, with its duration in ms, at FINE.
    EXPECT_EQ(run(Bootstrap::init<int>(QStringLiteral("numbers"), op, limit)), 7);
    const auto records = bootRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, QStringLiteral("initializing [numbers]"));
    EXPECT_EQ(records[0].level, Level::INFO);
    EXPECT_TRUE(records[1].message.startsWith(QLatin1String("[numbers] initialized in "))) << records[1].message.toStdString();
    EXPECT_TRUE(records[1].message.endsWith(QLatin1String("ms")));
    EXPECT_EQ(records[1].level, Level::FINE);
}

TEST_F(StepRunnerTest, APlainStepThatFailsIsLoggedAndRethrown)
{
    const std::optional<std::chrono::milliseconds> noLimit;
    const std::function<QCoro::Task<int>()> op = [] { return failing(); };
    try {
        // init wraps the thrown error in a StartupStepError carrying the step name and the
        // original message.
        run(Bootstrap::init<int>(QStringLiteral("database"), op, noLimit));
        ADD_FAILURE() << "the step should fail";
    } catch (const StartupStepError &e) {
        EXPECT_EQ(e.step(), QStringLiteral("database"));
        EXPECT_EQ(e.message(), QStringLiteral("the disk is full"));
    }
    const auto records = bootRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, QStringLiteral("[database] error initializing"));
    EXPECT_EQ(records[1].level, Level::SEVERE);
    // The error record carries the message and a stack trace, at SEVERE.
    EXPECT_EQ(records[1].error, QStringLiteral("the disk is full"));
    EXPECT_TRUE(records[1].stackTrace.has_value());
}

TEST_F(StepRunnerTest, ASafeStepGivesUpAtItsLimitAndItsWorkGoesOn)
{
    auto finished = std::make_shared<bool>(false);
    const std::optional<std::chrono::milliseconds> limit = 50ms;
    const std::function<QCoro::Task<int>()> op = [finished] { return after(300ms, 1, finished); };
    // 300 ms of work under a 50 ms limit: safeInit returns nullopt instead of throwing.
    EXPECT_EQ(run(Bootstrap::safeInit<int>(QStringLiteral("active profile"), op, limit)), std::nullopt);
    // When safeInit returns, the work has not yet finished.
    EXPECT_FALSE(*finished);
    const auto records = bootRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, QStringLiteral("[active profile] error initializing"));
    EXPECT_EQ(records[1].error, QStringLiteral("timed out after 50 ms"));
    // The abandoned task keeps running until it sets finished.
    EXPECT_TRUE(waitUntil([&] { return *finished; })) << "abandoned work runs on";

    const std::function<QCoro::Task<int>()> fails = [] { return failing(); };
    const std::optional<std::chrono::milliseconds> noLimit;
    // With no limit, a thrown error also turns into nullopt.
    EXPECT_EQ(run(Bootstrap::safeInit<int>(QStringLiteral("quorvel-core"), fails, noLimit)), std::nullopt);
}
