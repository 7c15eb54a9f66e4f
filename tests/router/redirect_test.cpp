/*
 * Checks the router's redirect rules on the real router that RouterFixture builds. These are the
 * first-run gate, which sends every location to /intro until the intro preference is set, and an
 * import link that rides through the intro inside the url query item and reaches the import
 * handler once. They also cover links from the link stream, which are handled only on a later turn
 * of the event loop; the chain-options guard, which waits for the profile stream; and the blank
 * page that redirect loops and unmatched paths show before the router falls back to /home. Each
 * test drives the fixture's helpers and then reads the location, page and route state back from
 * the router.
 */
#include "router_fixture.h"

#include <QUrlQuery>

namespace wendrake {
namespace {

using test::RouterFixture;

class RedirectTest : public RouterFixture {
};

TEST_F(RedirectTest, EveryLocationLeadsToTheIntroUntilTheFirstRunIsDone)
{
    // A breakpoint reported while the intro is still unfinished is what turns the first-run gate
    // on; before any width is known the router stays at /home.
    report(Breakpoints::desktop);
    EXPECT_EQ(router->location(), "/intro");
    EXPECT_EQ(router->outsidePage().value("name").toString(), "intro");
    // Every location, /intro itself included, must come back as /intro; the location is streamed
    // into the failure message to show which one did not.
    for (const char *location : {"/settings", "/intro", "/logs", "/settings/chain-options"}) {
        router->go(QString::fromLatin1(location));
        settle();
        EXPECT_EQ(router->location(), "/intro") << location;
    }
    // Flipping the preference alone, with no go() call, moves the router to /home on branch index
    // 0, the home branch.
    setIntroCompleted(true);
    EXPECT_EQ(router->location(), "/home") << "completing the first run leaves the intro";
    EXPECT_EQ(router->branchIndex(), 0);
}

TEST_F(RedirectTest, PendingImportLinkTravelsThroughTheIntroUnchanged)
{
    report(Breakpoints::desktop);
    // The link has its own query with a literal plus, an encoded space, an encoded percent and a
    // fragment, so any extra or missing encoding on the way through the intro changes the decoded
    // value compared below.
    const QString link = "wendrake://import/sub?url=https://a.example/s?x=1&y=a+b%20c%25#part";
    arrive(link);
    ASSERT_TRUE(router->location().startsWith("/intro?url="));
    // The intro location's query is read fully encoded and only the url item is decoded, once, so
    // the comparison holds only if the router encoded the link exactly one level deep.
    EXPECT_EQ(QUrlQuery(QUrl(router->location()).query(QUrl::FullyEncoded)).queryItemValue("url", QUrl::FullyDecoded),
              link);
    // While the intro is shown the link is carried in the location, not imported, and the pending
    // slot is already empty.
    EXPECT_TRUE(imports.isEmpty());
    EXPECT_TRUE(pendingDeepLink().isEmpty()) << "a pending link is used once";

    setIntroCompleted(true);
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(imports, QStringList{link});

    // refresh() reruns the redirect from /home; the handler count staying at one shows that the
    // link is not handed over a second time.
    router->refresh();
    settle();
    EXPECT_EQ(imports.size(), 1) << "a second redirect does not see the link again";
}

TEST_F(RedirectTest, ImportLinkOpensTheSheetOnceAfterTheFrame)
{
    readyOnDesktop();
    router->go("/settings/general");
    settle();
    // The link arrives while /settings/general is shown: the router is at /home at once, but the
    // handler is called only after the next settle().
    links->add("clash://import?url=https%3A%2F%2Fa.example%2Fsub");
    EXPECT_TRUE(imports.isEmpty()) << "never during the redirect";
    EXPECT_EQ(router->location(), "/home");
    settle();
    EXPECT_EQ(imports, QStringList{"clash://import?url=https%3A%2F%2Fa.example%2Fsub"});
}

TEST_F(RedirectTest, ChainOptionsGoToSettingsOnlyOnceNoProfileWasReported)
{
    readyOnDesktop();
    router->go("/settings/chain-options");
    settle();
    // The replaying profile stream has had nothing added yet, so the guard lets the page stand.
    EXPECT_EQ(router->location(), "/settings/chain-options") << "the profile stream has said nothing yet";
    // A false value moves the open chain-options page to /settings with no go() call; after true
    // the same location is allowed again.
    hasProfiles(false);
    EXPECT_EQ(router->location(), "/settings");
    hasProfiles(true);
    router->go("/settings/chain-options");
    settle();
    EXPECT_EQ(router->location(), "/settings/chain-options");
}

TEST_F(RedirectTest, RedirectLoopShowsABlankPageThenHome)
{
    readyOnDesktop();
    // A table whose redirect sends /settings to /logs and /logs back to /settings, so following
    // its redirects never reaches a stable location.
    auto looping = std::make_shared<RoutingConfig>();
    looping->branches = shellBranches(false, false);
    looping->redirect = [](const QUrl &location, const QString &) -> std::optional<QString> {
        if (location.path() == "/settings")
            return QStringLiteral("/logs");
        if (location.path() == "/logs")
            return QStringLiteral("/settings");
        return std::nullopt;
    };
    // The new table goes in through rConfig(), the same value the fixture resets to the loading
    // table in SetUp and TearDown; settle lets the router rebuild from it.
    rConfig().setValue(looping);
    settle();
    router->go("/settings");
    // The blank page is already set when go() returns; the move to /home happens only on a later
    // turn of the event loop.
    EXPECT_TRUE(router->blank());
    settle();
    EXPECT_FALSE(router->blank());
    EXPECT_EQ(router->location(), "/home");
}

TEST_F(RedirectTest, UnmatchedLocationShowsABlankPageThenHome)
{
    readyOnDesktop();
    router->go("/nowhere/at/all");
    EXPECT_TRUE(router->blank());
    // While the page is blank no route is matched, so the route name is empty until the fallback
    // to home.
    EXPECT_EQ(router->routeName(), "");
    settle();
    EXPECT_EQ(router->location(), "/home");
    EXPECT_EQ(router->routeName(), "home");
}

} // namespace
} // namespace wendrake
