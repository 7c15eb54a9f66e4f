/*
 * Tests several small helpers: IP address masking, proxy secret generation, a Throttler with an
 * injectable clock, process CPU time, background thread priority on POSIX systems, and text
 * direction estimation. Each test drives one helper directly and checks its result; the priority
 * test reads the thread's nice value and scheduling policy from the OS to see what the helper
 * changed.
 */
#include "core/utils/background_priority.h"
#include "core/utils/ip_utils.h"
#include "core/utils/process_cpu_time.h"
#include "core/utils/proxy_secret.h"
#include "core/utils/text_direction.h"
#include "core/utils/throttler.h"

#include "support/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace wendrake;
using namespace std::chrono_literals;

TEST(ObscureIp, Table)
{
    // IPv4 keeps the first and last octets; IPv6 keeps the first group and masks every other
    // character one for one; a mapped IPv4 tail is masked like IPv4; anything that is not an
    // address, even an empty string, becomes the fixed mask.
    struct Case {
        const char *address;
        const char *expected;
    } cases[] = {
        {"192.168.1.20", "192.*.*.20"},         {"2001:db8::1", "2001:***::*"}, {"fe80::abcd:12", "fe80::****:**"},
        {"::ffff:10.1.2.3", "::ffff:10.*.*.3"}, {"localhost", "*.*.*.*"},       {"", "*.*.*.*"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(obscureIp(QString::fromUtf8(c.address)), QString::fromUtf8(c.expected)) << c.address;
}

TEST(ProxySecret, ShapeAndAlphabet)
{
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    std::set<QChar> seen;
    std::set<QString> secrets;
    for (int i = 0; i < 300; ++i) {
        const QString secret = generateProxySecret();
        // The shape is four characters, a dash, then four more.
        ASSERT_EQ(secret.size(), 9) << secret.toStdString();
        ASSERT_EQ(secret[4], QLatin1Char('-'));
        for (int k = 0; k < 9; ++k) {
            if (k == 4)
                continue;
            ASSERT_TRUE(alphabet.contains(secret[k])) << secret.toStdString();
            seen.insert(secret[k]);
        }
        secrets.insert(secret);
    }
    // 2400 draws from 57 characters reach all of them; a biased or stuck source does not.
    EXPECT_EQ(seen.size(), 57u);
    // Every one of the 300 secrets differs from the others in this run.
    EXPECT_EQ(secrets.size(), 300u);
}

TEST(Throttler, RunsAtMostOncePerInterval)
{
    auto now = std::chrono::steady_clock::time_point{};
    // The clock is a lambda that reads now, so the test sets the time exactly.
    Throttler throttle(1s, [&] { return now; });
    int runs = 0;
    auto at = [&](std::chrono::milliseconds t) {
        now = std::chrono::steady_clock::time_point{} + t;
        throttle([&] { ++runs; });
        return runs;
    };
    EXPECT_EQ(at(0ms), 1);
    EXPECT_EQ(at(500ms), 1);
    EXPECT_EQ(at(1000ms), 1); // exactly the interval still suppresses
    EXPECT_EQ(at(1001ms), 2);
    EXPECT_EQ(at(2500ms), 3); // 1.5 s later

    // The interval counts from the end of the previous run.
    int slowRuns = 0;
    Throttler slow(1s, [&] { return now; });
    now = {};
    // The action moves the clock 600 ms forward while it runs, so the run ends at 600 ms; 1500 ms
    // is only 900 ms after that, within the interval, so the next call returns false without
    // running.
    slow([&] {
        ++slowRuns;
        now += 600ms;
    });
    now = std::chrono::steady_clock::time_point{} + 1500ms;
    EXPECT_FALSE(slow([&] { ++slowRuns; }));
    EXPECT_EQ(slowRuns, 1);
}

TEST(Throttler, RealClock)
{
    // Without a clock the throttler uses real time; the 80 ms wait passes the 50 ms interval.
    Throttler throttle(50ms);
    int runs = 0;
    throttle([&] { ++runs; });
    throttle([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    QTest::qWait(80);
    throttle([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

TEST(ProcessCpuTime, GrowsWithWork)
{
    const auto before = processCpuTime();
    ASSERT_TRUE(before);
    // Spin until 5 ms of CPU time show up; a counter that does not move fails by the deadline.
    volatile double sink = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<std::chrono::microseconds> after;
    do {
        // Writing to a volatile keeps the loop from being removed as dead code.
        for (int i = 0; i < 100000; ++i)
            sink = sink + 1.0;
        after = processCpuTime();
        ASSERT_TRUE(after);
    } while (*after - *before < 5ms && std::chrono::steady_clock::now() < deadline);
    EXPECT_GE(*after - *before, 5ms);
}

#ifndef _WIN32
// A worker gives way once, by the steps set and into the idle class when asked; the event loop's
// thread never does.
TEST(BackgroundPriority, LowersEachWorkerOnceAndNeverTheLoop)
{
    // On Linux, getpriority with PRIO_PROCESS and a thread id reads that thread's own nice value.
    const auto nice = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int loop = nice();
    const auto worker = [&](bool twice) {
        int before = 0, after = 0;
        // Each call runs in a new thread, so a previous worker's lowering cannot be seen.
        std::thread([&] {
            before = nice();
            yieldToWindow();
            if (twice)
                yieldToWindow();
            after = nice();
        }).join();
        return after - before;
    };
    // With no step set, yieldToWindow changes nothing.
    EXPECT_EQ(worker(false), 0) << "off by default";
    setBackgroundPriority(3);
    // Two yields lower the worker by 3 once, not by 6.
    EXPECT_EQ(worker(true), 3);
    yieldToWindow();
    // The test's own thread takes the loop's place here: yieldToWindow leaves its nice value as it
    // was.
    EXPECT_EQ(nice(), loop);

    // In the idle class only when asked, and the loop's thread never.
    const auto policyAfterYielding = [] {
        int policy = -1;
        std::thread([&] {
            yieldToWindow();
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
        }).join();
        return policy;
    };
    EXPECT_EQ(policyAfterYielding(), SCHED_OTHER);
    setBackgroundIdle(true);
    EXPECT_EQ(policyAfterYielding(), SCHED_IDLE);
    yieldToWindow();
    // sched_getscheduler(0) reads the calling thread's policy, which stays SCHED_OTHER.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    // Both settings go back to zero and off, so later tests start from those values.
    setBackgroundIdle(false);
    setBackgroundPriority(0);
}
#endif

TEST(TextDirection, Estimate)
{
    // The rows pin a share rule: right-to-left when words holding a right-to-left letter make up
    // more than 40 percent of the counted words, so 3 of 7 (about 43 percent) flips and 2 of 5
    // (exactly 40) does not; text with no letters falls back to left-to-right.
    struct Case {
        QString text;
        Qt::LayoutDirection expected;
    } cases[] = {
        {"Hello world", Qt::LeftToRight},
        {u"مرحبا بالعالم"_qs, Qt::RightToLeft},
        {u"שלום hello"_qs, Qt::RightToLeft},                       // 1 of 2 words
        {u"a b c שלום"_qs, Qt::LeftToRight},                       // 1 of 4
        {u"one two שלום עולם three"_qs, Qt::LeftToRight},          // 2 of 5 is not more than 40 %
        {u"one two שלום עולם טוב three four"_qs, Qt::RightToLeft}, // 3 of 7
        {u"(שלום) 123"_qs, Qt::RightToLeft},                       // neutral before the letter; digits do not count
        {"123 456 !!", Qt::LeftToRight},
        {u"\U00010800"_qs, Qt::RightToLeft}, // a right-to-left letter outside the BMP
        {"", Qt::LeftToRight},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textDirection(c.text), c.expected) << c.text.toStdString();
    // A field gives no direction when empty, and a blank field falls back to left-to-right.
    EXPECT_EQ(fieldTextDirection(QString()), std::nullopt);
    EXPECT_EQ(fieldTextDirection(u"שלום"_qs), Qt::RightToLeft);
    EXPECT_EQ(fieldTextDirection(QStringLiteral(" ")), Qt::LeftToRight);
}
