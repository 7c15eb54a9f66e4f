/*
 * Tests the intro's automatic region and language selection, and the Start action, through
 * IntroPageModel without a window. Each test picks a detection source or lets the host time zone
 * decide, then attaches a page to the fixture's container and waits for selection to end. It
 * checks region and locale state, stored keys, log lines and how many requests the lookup server
 * saw. Slow-lookup tests check that choices made while the lookup is pending are not overwritten,
 * and the last two tests check how Start treats analytics consent.
 */
#include "intro_fixture.h"
#include "support/local_zone.h"

namespace wendrake {
namespace {

using test::Answer;
using test::run;
using test::waitUntil;
using namespace std::chrono_literals;

class IntroSelectionTest : public test::IntroFixture {};

TEST_F(IntroSelectionTest, AFirstRunAtTehranTimeAppliesIranAndPersianAndResetsTheDirectDns)
{
    // A POSIX TZ string for UTC+03:30; since no source is set, the default detection reads this
    // host zone.
    const test::LocalZone zone("<+0330>-3:30");
    ASSERT_TRUE(run(store->set(QStringLiteral("direct-dns-address"), QStringLiteral("udp://9.9.9.9"))));
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(selectionDone());
    EXPECT_EQ(region(), Region::ir);
    EXPECT_EQ(locale(), AppLocale::fa);
    EXPECT_EQ(store->get(QStringLiteral("region")), PreferenceValue(QStringLiteral("ir")));
    EXPECT_EQ(store->get(QStringLiteral("locale")), PreferenceValue(QStringLiteral("fa")));
    // The old direct-DNS key is removed, so the option falls back to the general default.
    EXPECT_FALSE(store->contains(QStringLiteral("direct-dns-address")));
    EXPECT_EQ(c().read(ConfigOptions::directDnsAddress)->state(), option_endpoints::generalDirectDnsAddress());
    EXPECT_TRUE(waitUntil([&] { return logs.has(QStringLiteral("Auto Region selection finished!")); }));
    EXPECT_TRUE(logs.has(QStringLiteral("Timezone Region: Region.ir Locale: AppLocale.fa")));
    EXPECT_EQ(server.requests.size(), 0); // the time zone sufficed
}

TEST_F(IntroSelectionTest, RunsOncePerProgramWhateverThePagesDo)
{
    source = test::fixedSource(180, QStringLiteral("europe/istanbul"), QStringLiteral("en_US"));
    {
        // This page is destroyed at the end of the block, before the second page is attached.
        IntroPageModel first;
        first.setContainer(&c());
        ASSERT_TRUE(selectionDone());
    }
    EXPECT_EQ(region(), Region::tr);
    // A region changed after the first run must survive a second page attaching.
    run(c().read(ConfigOptions::region)->update(Region::other));
    IntroPageModel again;
    again.setContainer(&c());
    settle();
    EXPECT_EQ(region(), Region::other);
    int detections = 0;
    for (const QString &line : logs.texts())
        detections += line.contains(QStringLiteral("Timezone Region:"));
    // Detection is logged only once across both pages.
    EXPECT_EQ(detections, 1);
}

TEST_F(IntroSelectionTest, ThePlatformsDefaultGivesOtherAndEnglish)
{
    source = test::fixedSource(60, QStringLiteral("europe/berlin"), QStringLiteral("de_DE"));
    // Locale is preset to de before selection, yet detection still ends with other and English.
    run(c().read(localePreferencesProvider)->changeLocale(AppLocale::de));
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(selectionDone());
    EXPECT_EQ(region(), Region::other);
    EXPECT_EQ(locale(), AppLocale::en);
}

TEST_F(IntroSelectionTest, WhenTheTimeZoneFailsTheLookupDecides)
{
    source = test::failingSource();
    // Only the geoip path gets this answer.
    server.answers[QStringLiteral("/geoip/")] = Answer{200, {}, R"({"country_code":"br"})"};
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(selectionDone());
    EXPECT_EQ(region(), Region::br);
    EXPECT_EQ(locale(), AppLocale::ptBr);
    EXPECT_TRUE(logs.has(QStringLiteral("Could not get the local country code based on timezone")));
    EXPECT_TRUE(logs.has(QStringLiteral("Region: Region.br Locale: AppLocale.ptBr")));
}

TEST_F(IntroSelectionTest, ALookupThatFailsChangesNothing)
{
    source = test::failingSource();
    const std::pair<Answer, const char *> cases[] = {
        {Answer{500, {}, "oops"}, "Request failed with status: 500"},
        {Answer{200, {}, "<html>"}, "Could not get the local country code from ip"},
        {Answer{200, {}, R"(["ru"])"}, "Could not get the local country code from ip"},
    };
    for (const auto &[answer, logged] : cases) {
        server.answers[QStringLiteral("/geoip/")] = answer;
        // Resetting makes the next c() build a fresh container, so selection runs again for each
        // case.
        container.reset();
        // Region tr is stored before each run; a failed lookup must leave it, and the locale,
        // unchanged.
        run(store->set(QStringLiteral("region"), QStringLiteral("tr")));
        IntroPageModel page;
        page.setContainer(&c());
        ASSERT_TRUE(selectionDone());
        EXPECT_EQ(region(), Region::tr) << logged;
        EXPECT_EQ(locale(), AppLocale::en) << logged;
        EXPECT_TRUE(logs.has(QString::fromUtf8(logged))) << logged;
    }
}

// The lookup answers 1.5 s late, after the user has already chosen.
class SlowLookupTest : public test::IntroFixture {
protected:
    void SetUp() override
    {
        IntroFixture::SetUp();
        source = test::failingSource();
        lookupTimeout = 5s;
        // The first body is empty, but announcedLength covers the later part, so with laterAfterMs
        // 1500 the response completes after 1.5 s, within the 5 s timeout.
        Answer late{200, {}, {}};
        late.later = R"({"country_code":"ru"})";
        late.announcedLength = late.later.size();
        late.laterAfterMs = 1500;
        server.answers[QStringLiteral("/geoip/")] = late;
    }
};

TEST_F(SlowLookupTest, ARegionPickedMeanwhileWinsOverTheLateResult)
{
    IntroPageModel page;
    page.setContainer(&c());
    // Waiting for the request ensures the lookup is in flight before the user acts.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    run(page.applyRegion(Region::cn));
    EXPECT_EQ(region(), Region::cn);
    // The direct DNS default follows the region just stored.
    EXPECT_EQ(c().read(ConfigOptions::directDnsAddress)->state(), option_endpoints::chinaDirectDnsAddress());
    ASSERT_TRUE(selectionDone());
    EXPECT_EQ(region(), Region::cn);
    EXPECT_EQ(locale(), AppLocale::en);
    // A language chosen later no longer moves the region either.
    run(c().read(localePreferencesProvider)->changeLocale(AppLocale::fa));
    // Unlike ALanguageSuggestsItsRegion, where fa moves br to ir, a region the user chose stays
    // put.
    run(page.applyLanguage(AppLocale::fa));
    EXPECT_EQ(region(), Region::cn);
}

TEST_F(SlowLookupTest, ALanguagePickedMeanwhileIsNotReplaced)
{
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    run(c().read(localePreferencesProvider)->changeLocale(AppLocale::tr));
    run(page.applyLanguage(AppLocale::tr));
    // Choosing tr suggests region tr immediately.
    EXPECT_EQ(region(), Region::tr);
    ASSERT_TRUE(selectionDone());
    // The region was not the user's own: the late result sets it, but keeps the language.
    EXPECT_EQ(region(), Region::ru);
    EXPECT_EQ(locale(), AppLocale::tr);
}

TEST_F(IntroSelectionTest, ALanguageSuggestsItsRegion)
{
    source = test::fixedSource(0, QString(), QStringLiteral("en"));
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(selectionDone());
    run(c().read(ConfigOptions::region)->update(Region::af));
    run(page.applyLanguage(AppLocale::fa));
    // With af in place, fa leaves it, and switching to en does not move it either.
    EXPECT_EQ(region(), Region::af);
    run(page.applyLanguage(AppLocale::en));
    EXPECT_EQ(region(), Region::af);
    run(c().read(ConfigOptions::region)->update(Region::br));
    run(page.applyLanguage(AppLocale::fa));
    // From br, fa suggests ir.
    EXPECT_EQ(region(), Region::ir);
}

TEST_F(IntroSelectionTest, StartRecordsTheOptOutFirstCompletesOnceAndTheRouterShowsHome)
{
    source = test::fixedSource(0, QString(), QStringLiteral("en"));
    auto router = c().read(routerNotifierProvider);
    // A desktop breakpoint plus settling lets the router compute its first route.
    c().read(activeBreakpointNotifierProvider)->update(Breakpoints::desktop);
    settle();
    ASSERT_TRUE(waitUntil([&] { return router->routeName() == "intro"; }));
    IntroPageModel page;
    page.setContainer(&c());
    ASSERT_TRUE(selectionDone());

    std::optional<PreferenceValue> consentWhenCompleted;
    int completions = 0;
    // The listener samples the stored consent at the moment introCompleted turns true, so the
    // opt-out must be stored before completion.
    Subscription s = c().listen(Preferences::introCompleted, [&](const auto &, const auto &p) {
        if (p->state()) {
            ++completions;
            consentWhenCompleted = store->get(QStringLiteral("enable_analytics"));
        }
    });
    page.start();
    // A second start while already starting must not complete again; the count of one below checks
    // this.
    page.start();
    EXPECT_TRUE(page.starting());
    ASSERT_TRUE(waitUntil([&] { return router->routeName() == "home"; }));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(consentWhenCompleted, PreferenceValue(false));
    // starting stays true even after the router has moved to home.
    EXPECT_TRUE(page.starting());
    int optOuts = 0;
    for (const QString &line : logs.texts())
        optOuts += line.contains(QStringLiteral("disabling analytics per user request"));
    EXPECT_EQ(optOuts, 1);
}

TEST_F(IntroSelectionTest, StartLeavesAConsentGivenOn)
{
    source = test::fixedSource(0, QString(), QStringLiteral("en"));
    IntroPageModel page;
    page.setContainer(&c());
    // Consent is turned on before Start; startIntro must keep it and log no opt-out.
    run(c().read(analyticsControllerProvider)->enableAnalytics());
    run(page.startIntro());
    EXPECT_TRUE(c().read(Preferences::introCompleted)->state());
    EXPECT_EQ(store->get(QStringLiteral("enable_analytics")), PreferenceValue(true));
    EXPECT_FALSE(logs.has(QStringLiteral("disabling analytics per user request")));
}

} // namespace
} // namespace wendrake
