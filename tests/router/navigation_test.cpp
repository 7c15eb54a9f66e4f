/*
 * Navigation tests on a desktop-ready router: rule order ids, unknown rule fields, back handling,
 * per-branch page stacks, exit hooks and the profile id guard. Each step is followed by settle(),
 * and results are read from the router's location, route name and top page parameters.
 */
#include "router_fixture.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTimer>

namespace wendrake {
namespace {

using test::RouterFixture;
using test::waitUntil;

class NavigationTest : public RouterFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first, so readyOnDesktop works on a router that already exists.
        RouterFixture::SetUp();
        readyOnDesktop();
    }

    QVariantMap topParameters() const
    {
        // Parameters of the topmost page in the current stack.
        return router->currentPages().constLast().toMap().value("parameters").toMap();
    }
};

// "new" and non-numeric ids give a null orderId, while numbers parse, including -1. The stack is
// always settings, routingOptions, rule.
TEST_F(NavigationTest, RuleOrderIdReadsAsAListOrderOrNone)
{
    const struct {
        QString orderId;
        QVariant expected;
    } cases[] = {{"new", QVariant()}, {"abc", QVariant()}, {"3", QVariant(3)}, {"-1", QVariant(-1)}};
    for (const auto &c : cases) {
        ASSERT_TRUE(router->goNamed("rule", {{"orderId", c.orderId}}));
        settle();
        EXPECT_EQ(router->routeName(), "rule") << c.orderId.toStdString();
        EXPECT_EQ(pageNames(), QStringList({"settings", "routingOptions", "rule"}));
        EXPECT_EQ(topParameters().value("orderId"), c.expected) << c.orderId.toStdString();
    }
}

// A known field opens its page. An unknown field first shows a blank page, which settles to home.
TEST_F(NavigationTest, UnknownRuleFieldShowsABlankPageThenHome)
{
    router->goNamed("genericList", {{"orderId", "new"}, {"ruleEnum", "domain"}});
    settle();
    EXPECT_EQ(router->routeName(), "genericList");
    EXPECT_EQ(topParameters().value("ruleEnum").toString(), "domain");

    router->goNamed("genericList", {{"orderId", "1"}, {"ruleEnum", "nonsense"}});
    EXPECT_TRUE(router->blank());
    settle();
    EXPECT_EQ(router->location(), "/home");
}

// Back closes the page, then returns to home, and on home emits leaveApplication instead of
// moving.
TEST_F(NavigationTest, BackClosesThePageThenGoesHomeThenLeaves)
{
    QSignalSpy leaving(router.get(), &AppRouter::leaveApplication);
    router->goNamed("general");
    settle();
    router->back();
    settle();
    EXPECT_EQ(router->location(), "/settings");
    router->back();
    settle();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(leaving.count(), 0);
    router->back();
    settle();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(leaving.count(), 1) << "back on home leaves the application";
}

// Switching to home hides the settings branch, but its three pages stay and show again when it is
// selected.
TEST_F(NavigationTest, EachBranchKeepsItsPages)
{
    router->goNamed("rule", {{"orderId", "new"}});
    settle();
    router->goBranch(0);
    settle();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->pagesOf("settings").size(), 3) << "the hidden branch keeps its stack";
    router->goBranch(static_cast<int>(router->branches().indexOf("settings")));
    settle();
    EXPECT_EQ(router->location(), "/settings/routing-options/rule/new");
}

// Leaving a page with an exit hook waits for the hook before the page goes.
QCoro::Task<void> slowHook(QStringList *log, QVariantMap params)
{
    // Logs on entry, waits 60 ms on a timer, then logs again, so the test can see the page stay
    // while the hook runs.
    log->append("leaving " + params.value("orderId").toString());
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(60);
    co_await timer;
    log->append("left");
}

TEST_F(NavigationTest, ExitHookIsAwaitedBeforeThePageLeaves)
{
    QStringList log;
    // The hook receives the leaving page's parameters, here orderId 4.
    AppRouter::setExitHook("rule", [&log](QVariantMap params) { return slowHook(&log, std::move(params)); });
    router->goNamed("rule", {{"orderId", "4"}});
    settle();
    router->back();
    settle();
    EXPECT_EQ(log, QStringList{"leaving 4"});
    EXPECT_EQ(router->routeName(), "rule") << "still shown while the hook runs";
    // busy stays true until the hook's task ends.
    EXPECT_TRUE(router->busy());
    router->back();
    // The 60 ms hook should end well within the two-second limit.
    EXPECT_TRUE(waitUntil([&] { return !router->busy(); }, std::chrono::seconds(2)));
    settle();
    EXPECT_EQ(log, QStringList({"leaving 4", "left"})) << "a second back while leaving does nothing";
    EXPECT_EQ(router->location(), "/settings/routing-options");

    // A page without a hook below it leaves at once.
    router->back();
    settle();
    EXPECT_EQ(router->location(), "/settings");
}

// Coroutine that completes at once with the given answer, standing in for an asynchronous guard
// check.
QCoro::Task<bool> answer(bool allowed)
{
    co_return allowed;
}

// The guard records every id it is asked about and allows only one stored id.
TEST_F(NavigationTest, ProfileIdMustBeAStoredVersion4Uuid)
{
    hasProfiles(true);
    QStringList asked;
    router->setGuard([&asked](RouteMatch match) {
        const QString id = match.pathParameters.value("id").toString();
        asked << id;
        return answer(id == "5a6b2c1d-0e9f-4a3b-8c7d-112233445566");
    });
    const struct {
        QString id;
        bool shown;
    } cases[] = {
        {"5a6b2c1d-0e9f-4a3b-8c7d-112233445566", true},
        {"0f0e0d0c-0b0a-4909-8807-060504030201", false}, // no such profile
        {"5a6b2c1d-0e9f-1a3b-8c7d-112233445566", false}, // version 1
        {"../../etc", false},
        {"abc", false},
    };
    for (const auto &c : cases) {
        // Each case starts from the home branch, so a refused id is seen as staying on /home.
        router->goBranch(0);
        settle();
        router->goNamed("profileDetails", {{"id", c.id}});
        settle();
        EXPECT_EQ(router->routeName() == "profileDetails", c.shown) << c.id.toStdString();
        if (!c.shown) {
            EXPECT_EQ(router->location(), "/home") << c.id.toStdString();
        }
    }
    // Only the first two ids have version 4 form; the version 1 id, the path and "abc" are refused
    // before the guard is asked.
    EXPECT_EQ(asked.size(), 2) << "only ids of the right form are looked up";
}

} // namespace
} // namespace wendrake
