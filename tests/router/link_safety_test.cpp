/*
 * Tests that links arriving from outside the app open only parameter-free pages, apart from the
 * routing options' routeRule. Every other link is expected to land on home and import nothing.
 * Also tests that linkOrigin keeps only the scheme and a shortened host for logs.
 */
#include "router_fixture.h"

#include "core/router/link_guard.h"

namespace wendrake {
namespace {

using test::RouterFixture;

class LinkSafetyTest : public RouterFixture {
};

// Outside links may open only pages without parameters (and the routing options with their rule
// text); anything else lands on home, and nothing of it is imported.
TEST_F(LinkSafetyTest, OutsideLinksOpenOnlyAllowedPages)
{
    // Both helpers come from the router fixture.
    readyOnDesktop();
    hasProfiles(true);
    // A well-formed version 4 id; its profile page is still refused because it takes a path
    // parameter.
    const QString uuid = "5a6b2c1d-0e9f-4a3b-8c7d-112233445566";
    const struct {
        QString link;
        QString expected;
    } cases[] = {
        {"wendrake://open/settings/general", "/settings/general"},
        {"sing-box://x/logs", "/logs"},
        {"wendrake://x/settings/routing-options?routeRule=a%26b%3Dc&other=1",
         "/settings/routing-options?routeRule=a%26b%3Dc"},
        {"wendrake://x/settings/chain-options?url=wendrake://x/logs", "/settings/chain-options"},
        {"wendrake://x/home?url=wendrake://x/settings", "/home"},
        {"wendrake://x/profiles/profile-details/" + uuid, "/home"},
        {"wendrake://x/settings/routing-options/rule/3", "/home"},
        {"wendrake://x/settings/routing-options/rule/new/generic-list/domain", "/home"},
        {"wendrake://x/settings/%2e%2e/profiles", "/home"},
        {"wendrake://x/settings/%2E%2E%2Fprofiles", "/home"},
        {"wendrake://x/intro", "/home"},
        {"wendrake://x/nowhere", "/home"},
        {"wendrake:", "/home"},
        {"wendrake://", "/home"},
        {"javascript:alert(1)", "/home"},
        {"https://evil.example/settings/general", "/home"},
        {"unknown://x/settings", "/home"},
        {QStringLiteral("wendrake://x/settings\u0001/general"), "/home"},
        {QStringLiteral("wendrake://x/settings/general\n"), "/home"},
        {"wendrake://x/" + QString(100 * 1024, u'a'), "/home"},
        {"https://import/sub", "/home"},
    };
    // Each case starts from /about, so a link that opens nothing would be seen as a stay on /about
    // instead of a move to home.
    for (const auto &c : cases) {
        router->go("/about");
        settle();
        arrive(c.link);
        EXPECT_EQ(router->location(), c.expected) << c.link.left(80).toStdString();
        // No link may leave a blank page.
        EXPECT_FALSE(router->blank()) << c.link.left(80).toStdString();
    }
    settle();
    // Even the link with the import host is expected to add nothing to imports.
    EXPECT_TRUE(imports.isEmpty());
}

TEST(LinkGuardTest, LogOriginNamesOnlySchemeAndShortHost)
{
    EXPECT_EQ(linkOrigin("wendrake://import/path?secret=1#x"), "wendrake://import");
    const QString longHost = QString(60, u'h') + "." + QString(60, u'h') + "." + QString(60, u'h') + ".example";
    EXPECT_EQ(linkOrigin("wendrake://" + longHost + "/p").size(), 11 + 64 + 3);
    // A newline in the link must not reach the logged origin.
    EXPECT_FALSE(linkOrigin("wendrake://x/%0A?\n").contains(u'\n'));
}

} // namespace
} // namespace wendrake
