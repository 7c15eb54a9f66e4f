// Typed and flat lookup on the English catalogue.
#include "core/localization/translations.h"

#include "l10n_test_support.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// A key, its parameters and the expected text; a null expected only requires that the key exists.
struct Flat {
    const char *key;
    QVariantMap params;
    const char *expected;
};

} // namespace

TEST(EnglishLookup, FlatKeysGiveTheirTexts)
{
    const Translations t;
    // Flat keys keep the k prefix of typed names, as in common.kContinue and regions.kIn, but drop
    // a trailing underscore, as in msg.delete and regions.auto. List items count from 0, so tips.2
    // is the third dns tip.
    const std::vector<Flat> cases = {
        {"common.appTitle", {}, "Wendrake"},
        {"common.kContinue", {}, "Continue"},
        {"common.disable", {}, "Turn off"},
        {"errors.download.dns.tips.2", {}, "Ask your VPN provider for another link"},
        {"errors.download.side.unknown", {}, "Unknown cause"},
        {"pages.settings.routing.routeRule.rule.protocol.", {}, "All"},
        {"pages.settings.chain.psiphon.regions.kIn", {}, "India (in)"},
        {"pages.settings.chain.psiphon.regions.auto", {}, "Auto"},
        {"pages.profiles.msg.update.bulkSuccess", {{"count", 1}}, "1 profile updated"},
        {"pages.profiles.msg.update.bulkSuccess", {{"count", 2}}, "2 profiles updated"},
        {"pages.profiles.msg.delete.bulkSuccess", {{"count", 0}}, "0 profiles deleted"},
        {"pages.profiles.msg.update.bulkPartial",
         {{"success", 3}, {"failed", 2}, {"names", "A, B"}},
         "3 updated\n2 failed: A, B"},
        {"pages.profiles.removeInactive.remove", {{"count", 4}}, "Delete 4"},
        {"pages.profileDetails.form.retryingNext", {{"next", 2}, {"of", 3}}, "Trying again (2 of 3)…"},
        {"errors.download.serverError.why",
         {{"code", 503}},
         "Your VPN provider’s server answered with an error (code 503). Your device and the app are fine."},
        {"pages.settings.general.megabytes", {{"n", 100}}, "100 MB"},
        {"pages.proxies.delay.result", {{"delay", 87}}, "Delay: 87ms"},
        {"pages.proxies.keepTop.thenAll", {{"where", ""}}, "After the test, only the ones keep running."},
        {"pages.proxies.insecure.noCipher", {}, nullptr},
        {"pages.settings.routing.builtinRules.bypassRegion", {{"region", "Iran"}}, "Sites in Iran"},
        {"pages.settings.routing.appBasedRouting.autoSelection.updated", {{"n", 0}}, "Updated today"},
        {"pages.settings.routing.appBasedRouting.autoSelection.updated", {{"n", 5}}, "Updated 5 days ago"},
        {"pages.settings.routing.appBasedRouting.share.added", {{"n", 0}}, "0 added"},
        {"pages.settings.routing.appBasedRouting.apps", {{"n", 0}}, "apps"},
        {"pages.settings.routing.appBasedRouting.moreApps", {{"n", 1}}, "+1 app"},
        {"components.subscriptionInfo.remainingDuration", {{"days", 0}}, "0 days remaining"},
        {"common.interval.day", {{"n", 0}}, ""},
        {"common.interval.hour", {{"n", 1}}, "1 hour"},
        {"pages.settings.chain.quick.extraSecurity.ipBy", {{"mode", "WARP"}}, "Your IP is set by WARP"},
        {"pages.settings.routing.routeRule.rule.validPortRange",
         {},
         "Valid “Port” or “Port range” like\n80 or 1:65000"},
        {"dialogs.newVersion.msg", {}, "A new version of Wendrake is available. Update now?"},
        {"intro.info", {}, "Made with ❤️ by Wendrake. Open source and License"},
        {"dialogs.crashReport.trace.step1", {{"minutes", 10}}, "Detailed logging turns on for 10 minutes"},
        {"dialogs.keepTags.paused",
         {{"n", 1}},
         "1 proxies are asleep: they have no ping and can't be tested until woken."},
        {"pages.settings.routing.appBasedRouting.autoSelection.restore", {{"n", 1.5}}, "Restore 1.5 auto picks"},
    };
    for (const auto &c : cases) {
        // find gives a value that is called with the parameters; text gives the same string in one
        // step.
        const auto value = t.find(QString::fromUtf8(c.key));
        // ASSERT ends the test at the first missing key, and the streamed key names it.
        ASSERT_TRUE(value) << c.key;
        // noCipher has no pinned text and is checked by a fragment after the loop.
        if (c.expected) {
            EXPECT_EQ((*value)(c.params), QString::fromUtf8(c.expected)) << c.key;
            EXPECT_EQ(t.text(QString::fromUtf8(c.key), c.params), QString::fromUtf8(c.expected)) << c.key;
        }
    }
    EXPECT_TRUE(t.text("pages.proxies.insecure.noCipher").contains(u"(method \"none\")"));
}

TEST(EnglishLookup, NodesListsMapsAndUnknownKeysAreNoKeys)
{
    const Translations t;
    // Only leaves are keys: common and pages.profiles.msg are nodes, tips and protocol are a whole
    // list and a whole map, tips.3 lies past three items, tooManyRequests.tips.1 past one, and the
    // unprefixed continue and in are no keys.
    for (const char *key :
         {"no.such.key", "common", "pages.profiles.msg", "errors.download.dns.tips", "errors.download.dns.tips.3",
          "errors.download.tooManyRequests.tips.1", "pages.settings.routing.routeRule.rule.protocol",
          "pages.settings.chain.psiphon.regions.in", "common.continue", "", "."}) {
        EXPECT_FALSE(t.find(QString::fromUtf8(key))) << key;
        // operator[] must agree with find on every one of these.
        EXPECT_FALSE(t[QString::fromUtf8(key)]) << key;
    }
}

TEST(EnglishLookup, TypedAccessFollowsThePaths)
{
    const Translations t;
    EXPECT_EQ(t.common.appTitle(), "Wendrake");
    EXPECT_EQ(t.common.kContinue(), "Continue");
    EXPECT_EQ(t.common.delete_(), "Delete");
    EXPECT_EQ(t.pages.home.protected_(), "Protected");
    // Typed plural accessors take the count as their argument.
    EXPECT_EQ(t.pages.profiles.msg.update.bulkSuccess(3), "3 profiles updated");
    EXPECT_EQ(t.pages.profiles.msg.delete_.bulkSuccess(1), "1 profile deleted");
    EXPECT_EQ(t.common.interval.day(5), "5 days");
    // Parameters other than a count become plain arguments of the accessor.
    EXPECT_EQ(t.components.subscriptionInfo.remainingTrafficSemanticLabel("2 GB", "10 GB"),
              "2 GB of 10 GB traffic consumed");
    EXPECT_EQ(t.pages.settings.chain.psiphon.regions.kIn(), "India (in)");
    // Compared with common.auto_ rather than with a literal.
    EXPECT_EQ(t.pages.settings.chain.psiphon.regions.auto_(), t.common.auto_());

    EXPECT_EQ(t.errors.download.dns.tips(),
              QStringList({"Check the link for typos",
                           "Your network may be blocking this address: try another network, such as mobile data "
                           "instead of Wi-Fi",
                           "Ask your VPN provider for another link"}));
    EXPECT_EQ(t.errors.download.tooManyRequests.tips().size(), 1);
    // value(2) gives the third step, or an empty string if the list is shorter.
    EXPECT_EQ(t.dialogs.localProxy.steps().value(2), "Enter the values below · tap to copy");

    // A TextMap keeps its pairs in catalogue order; the first key is empty, which is what the flat
    // key ending in a dot reaches.
    const TextMap protocol = t.pages.settings.routing.routeRule.rule.protocol();
    ASSERT_EQ(protocol.size(), 7);
    EXPECT_EQ(protocol.first(), std::make_pair(QString(), QStringLiteral("All")));
    EXPECT_EQ(protocol.last(), std::make_pair(QStringLiteral("bittorrent"), QStringLiteral("BitTorrent")));
    const TextMap tiles = t.pages.settings.routing.routeRule.rule.tileTitle();
    ASSERT_EQ(tiles.size(), 16);
    // Index 2 in catalogue order, where the text differs from its key.
    EXPECT_EQ(tiles[2], std::make_pair(QStringLiteral("rule_set"), QStringLiteral("URLset")));
}

TEST(EnglishLookup, RichTextsAreSpansWithTheirTaps)
{
    const Translations t;
    const RichText info = t.intro.info();
    const QList<TextSpan> expected = {{"Made with ❤️ by Wendrake. ", {}},
                                      {"Open source", "tap_source"},
                                      {" and ", {}},
                                      {"License", "tap_license"}};
    EXPECT_EQ(info.spans, expected);
    EXPECT_EQ(t.find("intro.info")->rich().spans, expected);
    // For a rich text, parameters() lists its tap ids in span order.
    EXPECT_EQ(t.find("intro.info")->parameters(), QStringList({"tap_source", "tap_license"}));
    EXPECT_EQ(t.find("intro.info")->kind(), TextKind::rich);

    const RichText caution = t.intro.termsAndPolicyCaution();
    ASSERT_EQ(caution.spans.size(), 2);
    // A linked span: its text is read from pages.about.termsAndConditions.
    EXPECT_EQ(caution.spans[1], (TextSpan{t.pages.about.termsAndConditions(), "tap"}));

    const RichText warp = t.dialogs.warpLicense.description();
    ASSERT_EQ(warp.spans.size(), 5);
    EXPECT_EQ(warp.spans[1], (TextSpan{"Terms of service", "tos"}));
    EXPECT_EQ(warp.spans[3], (TextSpan{"Privacy policy", "privacy"}));
    // A plain span after the last tap carries the closing dot.
    EXPECT_EQ(warp.spans[4].text, ".");

    // toHtml escapes the less-than sign and the ampersand, turns the newline into a br tag, and
    // wraps a span that has a tap in a link whose href is the tap id.
    EXPECT_EQ(RichText({{{"a < b\n", {}}, {"x&y", "tap"}}}).toHtml(), "a &lt; b<br><a href=\"tap\">x&amp;y</a>");
}

TEST(EnglishLookup, AKeyOrParameterThatIsNotThereWarnsOnceAndNeverFails)
{
    const Translations t;
    test::LogCapture log;
    // A missing key gives itself back, and the warning is logged once even though the key is
    // looked up twice.
    EXPECT_EQ(t.text("pages.home.nothingHere"), "pages.home.nothingHere");
    EXPECT_EQ(t.text("pages.home.nothingHere"), "pages.home.nothingHere");
    EXPECT_EQ(log.count(Level::WARNING, "[pages.home.nothingHere]"), 1);

    // Without its count, the placeholder yields nothing and leaves the fixed text.
    EXPECT_EQ(t.text("pages.logs.linesMatch"), " lines match");
    // A misnamed parameter counts as absent, and across both calls one warning names the text and
    // the parameter it lacks.
    EXPECT_EQ(t.text("pages.logs.linesMatch", {{"counts", 4}}), " lines match");
    EXPECT_EQ(log.count(Level::WARNING, "[pages.logs.linesMatch] [count]"), 1);

    // A plural text without its count takes the zero form, English's other one here.
    EXPECT_EQ(t.text("pages.profiles.msg.update.bulkSuccess"), " profiles updated");
}

TEST(EnglishLookup, KeepsTheCataloguesTypography)
{
    const Translations t;
    // These checks pin exact characters, so an edit that swaps them for look-alikes fails here.
    EXPECT_TRUE(t.connection.waiting().endsWith(u'…'));
    EXPECT_TRUE(t.pages.settings.routing.appBasedRouting.ruleWontApply().contains(QChar(0x00B7)));
    EXPECT_TRUE(t.pages.settings.routing.appBasedRouting.ruleWontApply().contains(QChar(0x2019)));
    EXPECT_TRUE(t.pages.settings.chain.quick.extraSecurity.subtitle().contains(u'\''));
    EXPECT_TRUE(t.pages.settings.routing.regions.tr().contains(u'ü'));
    // Three line breaks, so the text spans four lines.
    EXPECT_EQ(t.pages.settings.routing.routeRule.rule.validProcessPath().count(u'\n'), 3);
}
