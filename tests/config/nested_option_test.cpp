/*
 * Tests the nested option blocks of the core's settings: how each block reads from OptionJson,
 * which keys it requires or defaults, and how it writes back. The two warp hop types read the same
 * keys under different rules. The scanner, masque and awg blocks drop to null through orNull when
 * they equal their defaults, and toString forms mask a set licence key. fromJson returns either
 * the block or an OptionJsonError carrying the failing key and its message.
 */
#include "config_fixtures.h"
#include "singbox/model/singbox_nested_option.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// Each literal passed here is valid JSON, so the tests do not check the parse itself.
OptionJson parse(const char *text)
{
    return OptionJson::parse(text);
}

TEST(NestedOptions, HopsReadTheirWarpSettingsWithDifferentDefaults)
{
    const OptionJson bare = parse(R"({"license-key":"k"})");

    // Given only license-key, the extra-security hop fills in the rest: endpoint profile, empty
    // clean IP, zero port and mtu, and no masque or awg block.
    const auto extra = SingboxExtraSecurityWarpOption::fromJson(bare);
    ASSERT_TRUE(extra.has_value()) << extra.error().text().toStdString();
    EXPECT_EQ(*extra, (SingboxExtraSecurityWarpOption{.licenseKey = QStringLiteral("k"),
                                                      .endpoint = WarpEndpointSource::profile,
                                                      .cleanIp = QString(),
                                                      .cleanPort = 0,
                                                      .mtu = 0,
                                                      .masque = std::nullopt,
                                                      .awg = std::nullopt}));

    // The unblocker hop requires clean-ip, so the same object fails and the error names that key.
    const auto unblocker = SingboxUnblockerWarpOption::fromJson(bare);
    ASSERT_FALSE(unblocker.has_value());
    EXPECT_EQ(unblocker.error(),
              (OptionJsonError{QStringLiteral("clean-ip"), QStringLiteral("A value must be provided")}));

    // Every required key must be present, but empty strings and nulls satisfy it. endpoint is left
    // out and defaults to scan here, unlike profile for the extra-security hop.
    const auto withEndpoint = SingboxUnblockerWarpOption::fromJson(parse(
        R"({"license-key":"k","clean-ip":"","clean-port":0,"scanner":null,"masque":null,"awg":null,
            "noise":"","noise-size":"","noise-delay":"","noise-mode":""})"));
    ASSERT_TRUE(withEndpoint.has_value()) << withEndpoint.error().text().toStdString();
    EXPECT_EQ(withEndpoint->endpoint, WarpEndpointSource::scan);
    EXPECT_FALSE(withEndpoint->scanner || withEndpoint->masque || withEndpoint->awg);
    // Empty noise text reads as a range with neither bound and writes back as an empty string.
    EXPECT_EQ(withEndpoint->noise, OptionalRange{});
    EXPECT_EQ(withEndpoint->toJson()["noise"], "");
}

TEST(NestedOptions, OrNullDropsOnlyUntouchedBlocks)
{
    // orNull gives std::nullopt while the block equals its default, and the block itself once any
    // member differs.
    EXPECT_EQ(SingboxWarpScannerOption{}.orNull(), std::nullopt);
    // A block read from an empty object takes every default, so it too drops to null.
    EXPECT_EQ(SingboxWarpScannerOption::fromJson(OptionJson::object()).value().orNull(), std::nullopt);
    const SingboxWarpScannerOption noNoise{.searchNoise = false};
    EXPECT_EQ(noNoise.orNull(), noNoise);

    // vhttp auto is the default, so a block stating only that is still untouched; h3 makes it
    // kept.
    const auto autoMasque = SingboxWarpMasqueOption::fromJson(parse(R"({"vhttp":"auto"})"));
    EXPECT_EQ(autoMasque.value().orNull(), std::nullopt);
    const auto h3 = SingboxWarpMasqueOption::fromJson(parse(R"({"vhttp":"h3"})"));
    EXPECT_EQ(h3.value().orNull(), h3.value());

    const auto awg = SingboxWarpAwgOption::fromJson(parse(R"({"jc":4})"));
    ASSERT_TRUE(awg.has_value());
    // Only jc comes from the object; every other awg member keeps its default, and that one change
    // is enough for orNull to keep the block.
    EXPECT_EQ(*awg, (SingboxWarpAwgOption{.jc = 4}));
    EXPECT_EQ(awg->orNull(), *awg);
    EXPECT_EQ(SingboxWarpAwgOption{}.orNull(), std::nullopt);
}

TEST(NestedOptions, ValuesReadAsTheDocumentGivesThem)
{
    // Numbers written as floats are truncated on read: 2408.0 becomes 2408 and 99.9 becomes 99.
    // toJson then writes integers and fills the other scanner keys with their defaults.
    const auto scanner = SingboxWarpScannerOption::fromJson(parse(R"({"ports":[443,2408.0],"max-rtt":99.9})"));
    ASSERT_TRUE(scanner.has_value());
    EXPECT_EQ(scanner->ports, (QList<std::int64_t>{443, 2408}));
    EXPECT_EQ(scanner->maxRtt, 99);
    EXPECT_EQ(
        scanner->toJson().dump(),
        R"({"search-noise":true,"max-rtt":99,"timeout":0,"count":0,"concurrency":0,"ports":[443,2408],"cidrs":[]})");

    // region is read by its key, which is upper-case AUTO. Lower-case auto fails, and the message
    // lists the supported keys in declaration order.
    const auto psiphon = SingboxUnblockerPsiphonOption::fromJson(parse(R"({"region":"AUTO","conduit-pairing-id":""})"));
    EXPECT_EQ(psiphon.value().region, PsiphonRegion::auto_);
    const auto lower = SingboxUnblockerPsiphonOption::fromJson(parse(R"({"region":"auto","conduit-pairing-id":""})"));
    ASSERT_FALSE(lower.has_value());
    EXPECT_EQ(lower.error().key, QStringLiteral("region"));
    EXPECT_TRUE(
        lower.error().message.startsWith(QStringLiteral("`auto` is not one of the supported values: AUTO, AT, AU,")));

    // With no profile chosen, id is written as null, and reading that back gives an equal block.
    const SingboxExtraSecurityProfileOption noProfile;
    EXPECT_EQ(noProfile.toJson().dump(), R"({"id":null})");
    EXPECT_EQ(SingboxExtraSecurityProfileOption::fromJson(noProfile.toJson()).value(), noProfile);

    // mode is carried as free text, not checked against any enum, and an empty profile object
    // still reads.
    const auto hop = SingboxExtraSecurityOption::fromJson(parse(R"({"mode":"anything","warp":{"license-key":""},
        "psiphon":{"region":"SG","conduit-pairing-id":"p"},"profile":{}})"));
    ASSERT_TRUE(hop.has_value()) << hop.error().text().toStdString();
    EXPECT_EQ(hop->mode, QStringLiteral("anything")); // any mode text is carried
    EXPECT_EQ(hop->psiphon.region, PsiphonRegion::singapore);
    // The extra-security warp block writes exactly seven keys, with masque and awg as null when
    // absent.
    EXPECT_EQ(
        hop->toJson()["warp"].dump(),
        R"({"license-key":"","endpoint":"profile","clean-ip":"","clean-port":0,"mtu":0,"masque":null,"awg":null})");
}

TEST(NestedOptions, TextFormsListFieldsAndHideLicenceKeys)
{
    const SingboxConfigOption full = test::fullOptions();
    // Ranges print as OptionalRange(min, max) and booleans as true or false, in member order.
    EXPECT_EQ(full.tlsTricks.toString(),
              QStringLiteral("SingboxTlsTricks(enableFragment: true, fragmentSize: OptionalRange(min: 10, max: 30), "
                             "fragmentSleep: OptionalRange(min: 2, max: 8), mixedSniCase: true, enablePadding: true, "
                             "paddingSize: OptionalRange(min: 1, max: 1500))"));
    const QString extra = full.extraSecurity.warp.toString();
    // A set licence key prints as *** in place of its text.
    EXPECT_TRUE(extra.startsWith(QStringLiteral("SingboxExtraSecurityWarpOption(licenseKey: ***, endpoint: "
                                                "WarpEndpointSource.custom, cleanIp: 162.159.192.1,")))
        << extra.toStdString();
    EXPECT_FALSE(extra.contains(QStringLiteral("ES-LICENSE-KEY")));
    EXPECT_FALSE(full.unblocker.toString().contains(QStringLiteral("UB-LICENSE-KEY")));
    // An empty licence key prints empty rather than masked, so *** only ever means a key is set.
    EXPECT_TRUE(SingboxUnblockerWarpOption{}.toString().startsWith(
        QStringLiteral("SingboxUnblockerWarpOption(licenseKey: , ")));
}

} // namespace
