// The frame-load governor on injected frame times and CPU times.
#include "core/ambient/frame_load.h"

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono;

namespace {

// Frames of `workMs` each, `gapUs` apart, from `start` on; the last timestamp is returned.
std::vector<FrameTiming> frames(std::int64_t &clockUs, int count, double workMs, std::int64_t gapUs = 16'667)
{
    std::vector<FrameTiming> out;
    for (int i = 0; i < count; ++i) {
        clockUs += gapUs;
        FrameTiming f;
        f.buildStart = clockUs - std::int64_t(workMs * 1000) - 10;
        f.buildFinish = clockUs - 10;
        f.rasterStart = clockUs - 5;
        f.rasterFinish = clockUs;
        out.push_back(f);
    }
    return out;
}

struct Cpu {
    microseconds used{0};
    bool available = true;
    FrameLoad::CpuTimeSource source()
    {
        return [this]() -> std::optional<microseconds> {
            if (!available)
                return std::nullopt;
            return used;
        };
    }
};

} // namespace

TEST(FrameLoad, StepsUpAtOnceAndDownAfterThreeQuietSeconds)
{
    Cpu cpu;
    FrameLoad load(cpu.source());
    std::int64_t t = 1'000'000;
    load.onTimings({});
    EXPECT_EQ(load.level(), 0);

    // 35 ms frames: over 0.6 × 33 and 0.6 × 50, under 0.6 × 66.
    load.onTimings(frames(t, 1, 35));
    EXPECT_EQ(load.level(), 1);
    load.onTimings(frames(t, 1, 35));
    EXPECT_EQ(load.level(), 2);
    for (int i = 0; i < 20; ++i)
        load.onTimings(frames(t, 1, 35));
    EXPECT_EQ(load.level(), 2) << "35 ms is under 0.6 × 66";

    // Quiet frames: the smoothed time must fall under 0.3 × 50 before the wait starts.
    int framesToLevel1 = 0;
    const std::int64_t quietStart = t;
    while (load.level() == 2 && framesToLevel1 < 10'000) {
        load.onTimings(frames(t, 1, 1));
        ++framesToLevel1;
    }
    ASSERT_EQ(load.level(), 1);
    const std::int64_t firstStep = t;
    EXPECT_GE(firstStep - quietStart, 3'000'000);
    while (load.level() == 1)
        load.onTimings(frames(t, 1, 1));
    EXPECT_EQ(load.level(), 0);
    EXPECT_GE(t - firstStep, 3'000'000) << "the wait starts again after each step";
    EXPECT_GE(t - quietStart, 6'000'000);
    for (int i = 0; i < 400; ++i)
        load.onTimings(frames(t, 1, 0.1));
    EXPECT_EQ(load.level(), 0) << "level 0 never steps down";
}

TEST(FrameLoad, ExactlyAtTheLimitDoesNotStepUpAndLevelThreeStays)
{
    Cpu cpu;
    FrameLoad load(cpu.source());
    std::int64_t t = 0;
    // 0.6 × 33 = 19.8 ms exactly: first frame sets the smoothed time to it.
    auto f = frames(t, 1, 19.8);
    f[0].buildFinish = f[0].buildStart + 19'800;
    load.onTimings(f);
    EXPECT_EQ(load.level(), 0);
    for (int i = 0; i < 50; ++i)
        load.onTimings(frames(t, 1, 500));
    EXPECT_EQ(load.level(), 3);
}

TEST(FrameLoad, AFrameThatIsNotQuietRestartsTheWait)
{
    Cpu cpu;
    FrameLoad load(cpu.source());
    std::int64_t t = 0;
    load.onTimings(frames(t, 1, 25));
    ASSERT_EQ(load.level(), 1);
    while (load.smoothedFrameMs() >= 0.3 * 33)
        load.onTimings(frames(t, 1, 0));
    // 2.5 s of quiet frames.
    for (int i = 0; i < 150; ++i)
        load.onTimings(frames(t, 1, 0));
    // One frame that lifts the smoothed time over 0.3 × 33 but not over 0.6 × 50.
    load.onTimings(frames(t, 1, 80));
    ASSERT_GT(load.smoothedFrameMs(), 0.3 * 33);
    ASSERT_EQ(load.level(), 1);
    while (load.smoothedFrameMs() >= 0.3 * 33)
        load.onTimings(frames(t, 1, 0));
    for (int i = 0; i < 150; ++i)
        load.onTimings(frames(t, 1, 0));
    EXPECT_EQ(load.level(), 1) << "5 s of quiet in two spells is not 3 s in one";
    for (int i = 0; i < 40; ++i)
        load.onTimings(frames(t, 1, 0));
    EXPECT_EQ(load.level(), 0);
}

TEST(FrameLoad, CpuShareDecidesFromTheSecondMeasurement)
{
    Cpu cpu;
    FrameLoad load(cpu.source());
    std::int64_t t = 0;
    // 60 frames a second, 10 ms of CPU per frame: over 0.2 × 33.
    auto second = [&] {
        for (int i = 0; i < 60; ++i) {
            cpu.used += microseconds(10'000);
            load.onTimings(frames(t, 1, 1));
        }
    };
    load.watch();
    second();
    second();
    second();
    EXPECT_EQ(load.level(), 0) << "the first measurement is compared with 0";
    EXPECT_EQ(load.cpuPerFrameMs(), 0);
    second();
    second();
    EXPECT_GE(load.level(), 1);
    EXPECT_NEAR(load.cpuPerFrameMs(), 10.0, 0.5);

    // A source that gives nothing leaves the figures as they are.
    const double before = load.cpuPerFrameMs();
    cpu.available = false;
    second();
    second();
    second();
    EXPECT_EQ(load.cpuPerFrameMs(), before);

    // After a pause the level stays and a fresh sample is taken.
    const int level = load.level();
    load.unwatch();
    EXPECT_FALSE(load.receiving());
    load.watch();
    EXPECT_TRUE(load.receiving());
    EXPECT_EQ(load.level(), level);
    load.unwatch();
}
