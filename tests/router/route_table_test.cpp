/*
 * Tests the route-table functions and how the router follows changes to its table. tableOf builds
 * a table from shellBranches plus the intro route, and the plain TEST cases call namedLocation,
 * matchLocation, branchNames and customTransition directly, with no container. The
 * RouteTableFlowTest cases use RouterFixture to watch the router move from the loading table to a
 * layout's table as the breakpoint and the profile stream change. A layout is chosen by two flags,
 * mobile and whether any profile exists; they decide which branches exist and under which branch
 * logs, about and the profile details live.
 */
#include "router_fixture.h"

namespace wendrake {
namespace {

using test::RouterFixture;

// Builds the table for one layout: the shell branches the two flags select, plus the intro route
// as the only route outside them.
RoutingConfig tableOf(bool mobile, bool anyProfile)
{
    RoutingConfig config;
    config.branches = shellBranches(mobile, anyProfile);
    config.routes = {introRoute()};
    return config;
}

TEST(RouteTableTest, BranchesOfEachLayoutAndHomeFirst)
{
    EXPECT_EQ(branchNames(false, false), QStringList({"home", "settings", "logs", "about"}));
    EXPECT_EQ(branchNames(false, true), QStringList({"home", "profiles", "settings", "logs", "about"}));
    EXPECT_EQ(branchNames(true, false), QStringList({"home", "settings"}));
    // Home sits at index 0 in all four layouts, so index 0 names the home branch whatever the
    // layout.
    for (bool mobile : {false, true})
        for (bool any : {false, true})
            EXPECT_EQ(getIndexOfBranch(mobile, any), 0);
}

TEST(RouteTableTest, NamedRoutesOfEachLayout)
{
    const RoutingConfig desktop = tableOf(false, true);
    const RoutingConfig mobile = tableOf(true, false);
    const QVariantMap id{{"id", "5a6b2c1d-0e9f-4a3b-8c7d-112233445566"}};
    // Each case holds a reference to one of the two tables above, so the array must not outlive
    // them.
    const struct {
        const RoutingConfig &table;
        QString name;
        QVariantMap params;
        // std::nullopt means the name has no location in that table, either because the route is
        // absent from the layout or because a path parameter it needs was not given.
        std::optional<QString> expected;
    } cases[] = {
        {desktop, "home", {}, "/home"},
        {desktop, "proxies", {}, "/home/proxies"},
        {desktop, "profileDetails", id, "/profiles/profile-details/5a6b2c1d-0e9f-4a3b-8c7d-112233445566"},
        {desktop, "logs", {}, "/logs"},
        {desktop, "about", {}, "/about"},
        {desktop, "chainOptions", {}, "/settings/chain-options"},
        {desktop, "genericList", {{"orderId", "2"}, {"ruleEnum", "domain"}},
         "/settings/routing-options/rule/2/generic-list/domain"},
        {desktop, "packageNames", {{"orderId", "new"}}, "/settings/routing-options/rule/new/package-names"},
        {desktop, "appList", {}, "/settings/routing-options/app-list"},
        {desktop, "intro", {}, "/intro"},
        {mobile, "logs", {}, "/settings/logs"},
        {mobile, "about", {}, "/settings/about"},
        {mobile, "profileDetails", id, "/home/profile-details/5a6b2c1d-0e9f-4a3b-8c7d-112233445566"},
        {mobile, "profiles", {}, std::nullopt},
        {desktop, "rule", {}, std::nullopt}, // a missing path parameter
    };
    // The name goes into the failure message because several cases share a table. Example:
    // genericList with orderId 2 and ruleEnum domain fills both parameters into
    // /settings/routing-options/rule/2/generic-list/domain.
    for (const auto &c : cases)
        EXPECT_EQ(namedLocation(c.table, c.name, c.params), c.expected) << c.name.toStdString();
    // The desktop table without a profile has no profiles branch, so the same profileDetails
    // lookup that succeeds above yields nothing.
    EXPECT_FALSE(namedLocation(tableOf(false, false), "profileDetails", id)) << "no profile, no details page";
}

TEST(RouteTableTest, MatchingBuildsThePageStackAndDecodesParameters)
{
    const RoutingConfig table = tableOf(false, true);
    // One match gives the branch, the page stack from the branch root down to the leaf, and the
    // path parameters by name: here settings, then routingOptions, rule and genericList, with
    // orderId 7.
    const auto match = matchLocation(table, QUrl("/settings/routing-options/rule/7/generic-list/domainSuffix"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->branch, "settings");
    QStringList names;
    for (const auto &page : match->pages)
        names << page.name;
    EXPECT_EQ(names, QStringList({"settings", "routingOptions", "rule", "genericList"}));
    EXPECT_EQ(match->pathParameters.value("orderId").toString(), "7");
    EXPECT_EQ(match->pathParameters.value("ruleEnum").toString(), "domainSuffix");

    // An encoded "/" stays inside its segment.
    const auto encoded = matchLocation(table, QUrl("/profiles/profile-details/a%2Fb"));
    ASSERT_TRUE(encoded);
    // Decoding happens inside each matched segment, so the value comes back with a literal slash
    // and still fills only the id parameter.
    EXPECT_EQ(encoded->pathParameters.value("id").toString(), "a/b");

    // None of these match: the bare root, an extra segment after a leaf, an encoded dot-dot
    // segment, an empty id, a relative path and a location with a scheme and host.
    for (const char *none : {"/", "/logs/extra", "/settings/%2e%2e/home", "/profiles/profile-details/", "home",
                             "wendrake://x/home"})
        EXPECT_FALSE(matchLocation(table, QUrl(QString::fromLatin1(none)))) << none;
    // The mobile table has no top-level /logs; there logs is reached only as /settings/logs.
    EXPECT_FALSE(matchLocation(tableOf(true, false), QUrl("/logs"))) << "mobile keeps logs under settings";
}

TEST(RouteTableTest, TransitionsAreShortAndMirrored)
{
    // A slide runs 150 ms forward and 100 ms back with no fade; slideFrom(false) gives 1.0 and
    // slideFrom(true) gives its mirror, -1.0.
    const PageTransition slide = customTransition(TransitionType::slide);
    EXPECT_EQ(slide.forwardMs, 150);
    EXPECT_EQ(slide.reverseMs, 100);
    EXPECT_FALSE(slide.fades());
    EXPECT_EQ(slide.slideFrom(false), 1.0);
    EXPECT_EQ(slide.slideFrom(true), -1.0);
    EXPECT_TRUE(customTransition(TransitionType::fade).fades());
}

class RouteTableFlowTest : public RouterFixture {
};

TEST_F(RouteTableFlowTest, LoadingTableFirstThenTheLayoutsTable)
{
    // Before any breakpoint is reported the router runs on the loading table: flagged as loading,
    // blank, and at /home.
    EXPECT_TRUE(router->loadingTable());
    // The provider's value equals loadingConfig(), the value the fixture also puts into rConfig()
    // in SetUp.
    EXPECT_EQ(container->read(routingConfigNotifierProvider), loadingConfig());
    EXPECT_TRUE(router->blank());
    EXPECT_EQ(router->location(), "/home") << "no first-run gate before the width is known";

    // readyOnDesktop sets the intro preference and a desktop breakpoint; with the profile stream
    // still silent, the desktop table without a profiles branch is chosen.
    readyOnDesktop();
    EXPECT_FALSE(router->loadingTable());
    EXPECT_EQ(router->branches(), QStringList({"home", "settings", "logs", "about"}));
    EXPECT_EQ(router->location(), "/home");
    EXPECT_FALSE(router->blank());
}

TEST_F(RouteTableFlowTest, FirstProfileInsertsTheProfilesBranchAfterHome)
{
    readyOnDesktop();
    router->go("/settings/general");
    settle();
    // A true profile flag rebuilds the table with profiles inserted at index 1, yet the open page
    // and its route name survive the rebuild; a false flag removes the branch again.
    hasProfiles(true);
    EXPECT_EQ(router->branches(), QStringList({"home", "profiles", "settings", "logs", "about"}));
    EXPECT_EQ(router->location(), "/settings/general") << "the shown page stays";
    EXPECT_EQ(router->routeName(), "general");
    hasProfiles(false);
    EXPECT_EQ(router->branches(), QStringList({"home", "settings", "logs", "about"}));
}

TEST_F(RouteTableFlowTest, MobileLayoutHasTwoBranches)
{
    // The intro and the profile flag are set before the breakpoint, so the first layout table the
    // router builds is the mobile one with a profile.
    setIntroCompleted(true);
    hasProfiles(true);
    report(Breakpoints::mobile);
    EXPECT_EQ(router->branches(), QStringList({"home", "settings"}));
    // goNamed returns true because logs resolves in the mobile table, to /settings/logs, with the
    // page stack settings then logs.
    EXPECT_TRUE(router->goNamed("logs"));
    settle();
    EXPECT_EQ(router->location(), "/settings/logs");
    EXPECT_EQ(pageNames(), QStringList({"settings", "logs"}));
    router->go("/about");
    settle();
    EXPECT_EQ(router->location(), "/home") << "no /about on mobile: blank, then home";
}

} // namespace
} // namespace wendrake
