/*
 * Tests of the width classes and of how breakpoint reports reach the routing configuration through
 * the router fixture's providers.
 */
#include "router_fixture.h"

namespace wendrake {
namespace {

using test::RouterFixture;

// Each limit is checked on both sides: 599.9 is mobile and 600 tablet; 839.9 is tablet and 840
// desktop.
TEST(BreakpointTest, WidthsOnBothSidesOfEachLimit)
{
    const struct {
        double width;
        Breakpoints expected;
    } cases[] = {
        {0, Breakpoints::mobile},     {400, Breakpoints::mobile},  {599.9, Breakpoints::mobile},
        {600, Breakpoints::tablet},   {839.9, Breakpoints::tablet}, {840, Breakpoints::desktop},
        {1280, Breakpoints::desktop},
    };
    for (const auto &c : cases) {
        const Breakpoint b = Breakpoint::ofWidth(c.width);
        EXPECT_EQ(b.activeBreakpoint, c.expected) << c.width;
        EXPECT_EQ(b.isMobile(), c.expected == Breakpoints::mobile) << c.width;
    }
    EXPECT_EQ(Breakpoint::ofWidth(700).toString(), QStringLiteral("Breakpoint{name: tablet, width: 700}"));
}

class BreakpointFlagTest : public RouterFixture {
};

// The mobile flag is empty until a class is reported. Tablet and desktop are both not mobile, so
// only the switch to mobile builds a new routing table.
TEST_F(BreakpointFlagTest, TabletToDesktopKeepsTheTableAndMobileChangesIt)
{
    setIntroCompleted(true);
    int tables = 0;
    const Subscription counting =
        container->listen(routingConfigNotifierProvider, [&](const auto &, const auto &) { ++tables; });
    EXPECT_EQ(container->read(isMobileBreakpointProvider), std::nullopt);

    report(Breakpoints::tablet);
    EXPECT_EQ(container->read(isMobileBreakpointProvider), std::optional<bool>(false));
    EXPECT_EQ(tables, 1);

    report(Breakpoints::desktop);
    EXPECT_EQ(tables, 1) << "a wider window of the same layout builds no new table";

    report(Breakpoints::mobile);
    EXPECT_EQ(container->read(isMobileBreakpointProvider), std::optional<bool>(true));
    EXPECT_EQ(tables, 2);
}

// Reporting the same class twice changes the state only once.
TEST_F(BreakpointFlagTest, SameClassTwiceIsNoChange)
{
    auto active = container->read(activeBreakpointNotifierProvider);
    int changes = 0;
    QObject::connect(active.get(), &Notifier::stateChanged, [&] { ++changes; });
    active->update(Breakpoints::tablet);
    active->update(Breakpoints::tablet);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace wendrake
