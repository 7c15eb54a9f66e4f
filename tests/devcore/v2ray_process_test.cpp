// The v2ray child's start and end, with scripts standing in for the program on PATH.
#include "server/v2ray_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace wendrake::devcore {
namespace {

using namespace std::chrono_literals;

// Puts a script named v2ray first on PATH for the test's life.
class FakeV2ray : public ::testing::Test {
protected:
    // Writes body as a /bin/sh script named v2ray into the temporary folder, makes it executable
    // for its owner, and puts that folder first on PATH so that a lookup of v2ray finds the
    // script. The PATH it replaces is kept for TearDown, so install is meant to be called once per
    // test; a second call would keep the already changed PATH.
    void install(const std::string &body)
    {
        // ASSERT in a void helper returns only from install, not from the test.
        ASSERT_TRUE(folder_.isValid());
        const std::string path = folder_.filePath(QStringLiteral("v2ray")).toStdString();
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0700);
        const char *old = std::getenv("PATH");
        oldPath_ = old ? old : "";
        setenv("PATH", (folder_.path().toStdString() + ":" + oldPath_).c_str(), 1);
    }
    // Restoring PATH after each test keeps the script from being found by later tests in the same
    // process.
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

    std::string configFolder() const { return folder_.filePath(QStringLiteral("run")).toStdString(); }

    QTemporaryDir folder_;
    std::string oldPath_;
};

// Polls every 5 ms for at most 5 seconds and reports whether value reached at_least. A child that
// never ends therefore fails the test instead of hanging it.
bool waitFor(const std::atomic<int> &value, int at_least)
{
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (value.load() < at_least && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    return value.load() >= at_least;
}

TEST_F(FakeV2ray, AnEndAfterTheStartIsReportedWithItsLastLines)
{
    // start returns once the started line is seen. The later line and exit status 3 arrive
    // afterwards through exited, with the last lines of output.
    install("echo 'V2Ray 5.0 started'; sleep 0.3; echo 'it broke'; exit 3");
    std::atomic<int> exits{0};
    std::string last;
    auto process = V2rayProcess::start(configFolder(), "{}", {.line = {}, .exited = [&](const std::string &lines) {
                                                                  last = lines;
                                                                  ++exits;
                                                              }});
    ASSERT_TRUE(process.has_value()) << process.error();
    ASSERT_TRUE(waitFor(exits, 1));
    EXPECT_NE(last.find("it broke"), std::string::npos) << last;
    // Destroying the process after the child has ended must not report the end a second time.
    process->reset();
    EXPECT_EQ(exits.load(), 1);
}

TEST_F(FakeV2ray, AnEndBeforeTheStartIsTheStartsFailureOnly)
{
    // Without a started line, the child's end becomes start's error, which carries its output, and
    // exited is never called.
    install("echo 'cannot listen'; exit 1");
    std::atomic<int> exits{0};
    auto process =
        V2rayProcess::start(configFolder(), "{}", {.line = {}, .exited = [&](const std::string &) { ++exits; }});
    ASSERT_FALSE(process.has_value());
    EXPECT_NE(process.error().find("v2ray exited at start: cannot listen"), std::string::npos) << process.error();
    EXPECT_EQ(exits.load(), 0);
}

// "started" and the end come at once: whichever the start sees first, the end is told exactly
// once, either as the start's failure or through the hook, never both.
TEST_F(FakeV2ray, AnEndRightAfterStartedIsToldExactlyOnce)
{
    install("echo 'V2Ray 5.0 started'; exit 1");
    // Forty rounds give both orders of the started line and the exit a chance to occur.
    for (int round = 0; round < 40; ++round) {
        std::atomic<int> exits{0};
        auto process =
            V2rayProcess::start(configFolder(), "{}", {.line = {}, .exited = [&](const std::string &) { ++exits; }});
        if (process.has_value()) {
            EXPECT_TRUE(waitFor(exits, 1)) << "round " << round;
            process->reset();
            EXPECT_EQ(exits.load(), 1) << "round " << round;
        } else {
            EXPECT_EQ(exits.load(), 0) << "round " << round << ": " << process.error();
        }
    }
}

TEST_F(FakeV2ray, AStoppedChildIsNoExitToReport)
{
    // exec replaces the shell with sleep, so the child is still running when reset stops it.
    install("echo 'V2Ray 5.0 started'; exec sleep 30");
    std::atomic<int> exits{0};
    auto process =
        V2rayProcess::start(configFolder(), "{}", {.line = {}, .exited = [&](const std::string &) { ++exits; }});
    ASSERT_TRUE(process.has_value()) << process.error();
    // The configuration path is read before reset, since process holds nothing afterwards.
    const std::string config = (*process)->configPath();
    process->reset();
    EXPECT_EQ(exits.load(), 0);
    EXPECT_FALSE(std::ifstream(config).good()) << "the configuration outlived the child";
}

} // namespace
} // namespace wendrake::devcore
