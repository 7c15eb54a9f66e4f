// The badge rules both launchers share: the drawn dot, the repeated-state filter and the
// status channel's argument rules on Qt values.
#include "common/badge.h"
#include "common/status_call.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace wendrake::launcher;

TEST(LauncherBadge, TheDotHasItsFillRimAndClearPixels)
{
    // The pixels are kBadgeSize by kBadgeSize words in row-major order, index y * kBadgeSize + x.
    const auto pixels = badgePixels(kConnectedFill);
    int fill = 0, white = 0, clear = 0;
    // The bounds start inverted so the first drawn pixel sets both ends; 16 matches kBadgeSize, as
    // 37 + 28 + 191 = 256 = 16 × 16 confirms.
    int top = 16, bottom = -1, left = 16, right = -1;
    for (int y = 0; y < kBadgeSize; ++y) {
        for (int x = 0; x < kBadgeSize; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * kBadgeSize + x)];
            if (p == 0) {
                ++clear;
                continue;
            }
            if (p == kConnectedFill) {
                ++fill;
            } else {
                // Every drawn pixel that is not the fill must be opaque white, the rim.
                EXPECT_EQ(p, 0xFFFFFFFFu);
                ++white;
            }
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    EXPECT_EQ(fill, 37);
    EXPECT_EQ(white, 28);
    EXPECT_EQ(clear, 191);
    // The dot fills a 9-by-9 box in the top-right corner, rows 0 to 8 and columns 7 to 15.
    EXPECT_EQ(std::make_pair(top, bottom), std::make_pair(0, 8));
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(7, 15));
    // Row 0 is cut by the top edge: five white pixels, columns 9 to 13.
    std::set<int> rowZero;
    for (int x = 0; x < kBadgeSize; ++x)
        if (pixels[static_cast<std::size_t>(x)] != 0) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(x)], 0xFFFFFFFFu);
            rowZero.insert(x);
        }
    EXPECT_EQ(rowZero, (std::set<int>{9, 10, 11, 12, 13}));
    // Index 4 × 16 + 11 = 75 is pixel (11, 4), inside the dot, the same point the host test
    // samples.
    EXPECT_EQ(badgePixels(kErrorFill)[static_cast<std::size_t>(4 * kBadgeSize + 11)], kErrorFill);
}

TEST(LauncherBadge, RepeatedAndUnknownStatesChangeNothing)
{
    BadgeTracker tracker;
    // Each state and whether it changes what is shown.
    const std::vector<std::pair<std::string, bool>> steps{
        {"none", false}, {"ok", true}, {"ok", false}, {"error", true}, {"ok", true},
        {"OK", true},    {"busy", false}, {"", false}, {"error", true}};
    // The tracker starts at none, so none is no change; an unknown state counts as none, so OK
    // after ok is a change, then busy and the empty string are not.
    for (const auto &[state, changes] : steps)
        EXPECT_EQ(tracker.accept(state), changes) << state;
    EXPECT_EQ(tracker.last(), "error");
    EXPECT_EQ(std::string(badgeDescription("ok")), "Connected");
    EXPECT_EQ(std::string(badgeDescription("error")), "No ping");
    // none has no description and no fill, so nothing is drawn for it.
    EXPECT_EQ(std::string(badgeDescription("none")), "");
    EXPECT_FALSE(badgeFill("none"));
}

namespace {

// A call's arguments in the shape the rules read, without any codec.
struct FakeArguments {
    // false stands for arguments that are not a map at all.
    bool map = true;
    std::map<std::string, std::string> strings;
    std::map<std::string, bool> bools;
    bool isMap() const { return map; }
    // Strings and bools sit in separate maps, so a value of the wrong type is simply absent to the
    // other accessor.
    std::optional<std::string> stringAt(std::string_view key) const
    {
        const auto it = strings.find(std::string(key));
        return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<bool> boolAt(std::string_view key) const
    {
        const auto it = bools.find(std::string(key));
        return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
    }
};

} // namespace

TEST(LauncherBadge, StatusCallRules)
{
    struct Case {
        std::string method;
        FakeArguments arguments;
        bool implemented;
        std::string state;
    };
    // setStatus passes any string status through, busy included; a non-map, a bool status or the
    // key Status give none; setConnected needs the bool true; method names match case-sensitively
    // and unknown ones are not implemented.
    const std::vector<Case> cases{
        {"setStatus", {true, {{"status", "ok"}}, {}}, true, "ok"},
        {"setStatus", {true, {{"status", "busy"}}, {}}, true, "busy"},
        {"setStatus", {false, {{"status", "ok"}}, {}}, true, "none"},
        {"setStatus", {true, {}, {{"status", true}}}, true, "none"},
        {"setStatus", {true, {{"Status", "ok"}}, {}}, true, "none"},
        {"setConnected", {true, {}, {{"connected", true}}}, true, "ok"},
        {"setConnected", {true, {}, {{"connected", false}}}, true, "none"},
        {"setConnected", {true, {{"connected", "yes"}}, {}}, true, "none"},
        {"setconnected", {true, {}, {{"connected", true}}}, false, "none"},
        {"show", {true, {{"status", "ok"}}, {}}, false, "none"},
    };
    for (const Case &c : cases) {
        const StatusCallDecision decision = decideStatusCall(c.method, c.arguments);
        EXPECT_EQ(decision.implemented, c.implemented) << c.method;
        EXPECT_EQ(decision.state, c.state) << c.method;
    }
}
