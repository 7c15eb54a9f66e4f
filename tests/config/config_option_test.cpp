/*
 * Checks how SingboxConfigOption reads and writes JSON: the golden round trip, defaults for
 * optional keys, the key path and message of each error, how numbers are truncated, deep equality,
 * date-time parsing and the text form. Almost every case starts from the parsed full_options.json
 * and changes one key through a JSON pointer. A failure therefore points at that one key, and
 * every check rests on fullOptions and the fixture file agreeing. Errors are compared on two
 * parts: key, a dotted path with [index] for array items, and message.
 */
#include "config_fixtures.h"
#include "support/local_zone.h"
#include "singbox/model/singbox_config_option.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace wendrake;
using test::fixture;
using test::fullOptions;
using wendrake::test::LocalZone;

namespace {

// Parsed anew on each call, so each case gets its own copy to change.
OptionJson fullDocument()
{
    return OptionJson::parse(fixture("full_options.json").toStdString());
}

TEST(SingboxConfigOption, WritesTheGoldenDocumentAndReadsItBack)
{
    const SingboxConfigOption options = fullOptions();
    const OptionJson json = options.toJson();
    // The compact dump must match the fixture byte for byte, key order included; the pretty form
    // uses an indent of 2.
    EXPECT_EQ(QByteArray::fromStdString(json.dump()), fixture("full_options.json"));
    EXPECT_EQ(QByteArray::fromStdString(json.dump(2)), fixture("full_options.pretty.json"));

    const auto read = SingboxConfigOption::fromJson(fullDocument());
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    EXPECT_EQ(*read, options);
}

TEST(SingboxConfigOption, OptionalKeysTakeTheirDefaultsAndAreAlwaysWritten)
{
    const char *optional[] = {
        "default-proxy",  "use-system-tls-engine", "log-level-until", "log-level-after", "ipinfo-url", "keep-top",
        "keep-top-quick", "keep-top-countries",    "keep-top-pinned", "keep-tags",       "router-mode"};
    // Each optional key is tried both removed and set to null, and both must read as the defaults.
    for (bool asNull : {false, true}) {
        SCOPED_TRACE(asNull ? "null" : "absent");
        OptionJson document = fullDocument();
        for (const char *key : optional) {
            if (asNull)
                document[key] = nullptr;
            else
                document.erase(key);
        }
        const auto read = SingboxConfigOption::fromJson(document);
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();

        SingboxConfigOption expected = fullOptions();
        expected.defaultProxy = DefaultProxy::balance;
        expected.useSystemTlsEngine = true;
        expected.logLevelUntil = std::nullopt;
        expected.logLevelAfter = std::nullopt;
        expected.ipinfoUrl = std::nullopt;
        // -1 is the default keepTop.
        expected.keepTop = -1;
        expected.keepTopQuick = false;
        expected.keepTopCountries = {};
        expected.keepTopPinned = {};
        expected.keepTags = {};
        expected.routerMode = false;
        EXPECT_EQ(*read, expected);

        // Written back: the same 50 keys in the same order, empty fields as null.
        const OptionJson written = read->toJson();
        // Key order is compared as well, so toJson writes every key, even the optional ones that
        // are empty.
        std::vector<std::string> keys, fullKeys;
        for (const auto &[key, value] : written.items())
            keys.push_back(key);
        const OptionJson full = fullDocument();
        for (const auto &[key, value] : full.items())
            fullKeys.push_back(key);
        EXPECT_EQ(keys, fullKeys);
        EXPECT_TRUE(written["ipinfo-url"].is_null());
        EXPECT_TRUE(written["log-level-until"].is_null());
        EXPECT_TRUE(written["log-level-after"].is_null());
        // An empty keep-tags list is written as [] rather than null.
        EXPECT_EQ(written["keep-tags"], OptionJson::array());
    }
}

// pointer is a JSON pointer into the full document; key is the dotted path the error must report,
// for example unblocker.warp.scanner.ports[1] for the "x" in [443, "x"].
struct ErrorCase {
    const char *pointer;
    std::optional<OptionJson> value; // none: the key is removed
    const char *key;
    std::string message;
};

TEST(SingboxConfigOption, BadDocumentsFailWithTheirTexts)
{
    const char *balancers = "round-robin, consistent-hashing, sticky-sessions";
    const std::string outOfBalancers = std::string("` is not one of the supported values: ") + balancers;
    // Enum keys name their supported values even when missing, while other keys say only that a
    // value is needed; the number cases include 2^63 as a double and the largest unsigned 64-bit
    // value, both out of range.
    const ErrorCase cases[] = {
        {"/region", std::nullopt, "region", "A value must be provided"},
        {"/region", nullptr, "region", "A value must be provided"},
        {"/region", 5, "region", "Expected a string but found a number"},
        {"/balancer-strategy", std::nullopt, "balancer-strategy",
         "A value must be provided. Supported values: round-robin, consistent-hashing, sticky-sessions"},
        {"/balancer-strategy", "round_robin", "balancer-strategy", "`round_robin" + outOfBalancers},
        {"/balancer-strategy", 1, "balancer-strategy", "`1" + outOfBalancers},
        {"/default-proxy", "fastest", "default-proxy",
         "`fastest` is not one of the supported values: lowest, balance, first"},
        {"/ipv6-mode", "ipv6_only", "ipv6-mode",
         "`ipv6_only` is not one of the supported values: ipv4_only, prefer_ipv4, prefer_ipv6"},
        {"/log-level", "warning", "log-level",
         "`warning` is not one of the supported values: trace, debug, info, warn, error, fatal, panic"},
        {"/log-level-after", "verbose", "log-level-after",
         "`verbose` is not one of the supported values: trace, debug, info, warn, error, fatal, panic"},
        {"/log-level-until", "yesterday", "log-level-until", "Invalid date-time: yesterday"},
        {"/log-level-until", "2024-02-30T00:00:00Z", "log-level-until", "Invalid date-time: 2024-02-30T00:00:00Z"},
        {"/log-level-until", 1714558830, "log-level-until", "Expected a string but found a number"},
        {"/remote-dns-domain-strategy", std::nullopt, "remote-dns-domain-strategy",
         "A value must be provided. Supported values: , prefer_ipv6, prefer_ipv4, ipv4_only, ipv6_only"},
        {"/tun-implementation", "gVisor", "tun-implementation",
         "`gVisor` is not one of the supported values: sing15, mixed, system, gvisor"},
        {"/chain-status", "extraSecurity", "chain-status",
         "`extraSecurity` is not one of the supported values: off, extra_security, unblocker"},
        {"/mixed-port", "12334", "mixed-port", "Expected a number but found a string"},
        {"/mixed-port", 1e300, "mixed-port", "Number out of range: 1e+300"},
        {"/mtu", std::nan(""), "mtu", "Number out of range: NaN"},
        {"/mtu", -INFINITY, "mtu", "Number out of range: -Infinity"},
        {"/mtu", 9223372036854775808.0, "mtu", "Number out of range: 9.223372036854776e+18"},
        {"/lan-sharing-port", 18446744073709551615ull, "lan-sharing-port", "Number out of range: 18446744073709551615"},
        {"/url-test-interval", 1e13, "url-test-interval", "Interval out of range: 10000000000000 s"},
        {"/url-test-interval", std::nullopt, "url-test-interval", "A value must be provided"},
        {"/enable-tun", "true", "enable-tun", "Expected a boolean but found a string"},
        {"/keep-tags", "a", "keep-tags", "Expected an array but found a string"},
        {"/keep-tags", OptionJson::array({"a", 1}), "keep-tags[1]", "Expected a string but found a number"},
        {"/route-rule", OptionJson::array(), "route-rule", "Expected an object but found an array"},
        {"/route-rule", std::nullopt, "route-rule", "A value must be provided"},
        {"/tls-tricks", "on", "tls-tricks", "Expected an object but found a string"},
        {"/tls-tricks/fragment-size", "1-2-3", "tls-tricks.fragment-size", "Invalid range: 1-2-3"},
        {"/tls-tricks/padding-size", std::nullopt, "tls-tricks.padding-size", "A value must be provided"},
        {"/extra-security", std::nullopt, "extra-security", "A value must be provided"},
        {"/unblocker", std::nullopt, "unblocker", "A value must be provided"},
        {"/unblocker/warp/clean-ip", std::nullopt, "unblocker.warp.clean-ip", "A value must be provided"},
        {"/unblocker/warp/endpoint", "cloud", "unblocker.warp.endpoint",
         "`cloud` is not one of the supported values: profile, scan, custom"},
        {"/unblocker/warp/scanner/ports", OptionJson::array({443, "x"}), "unblocker.warp.scanner.ports[1]",
         "Expected a number but found a string"},
        {"/extra-security/warp/masque", OptionJson::array(), "extra-security.warp.masque",
         "Expected an object but found an array"},
        {"/extra-security/psiphon/region", std::nullopt, "extra-security.psiphon.region",
         "A value must be provided. Supported values: AUTO, AT, AU, BE, BG, CA, CH, CZ, DE, DK, EE, ES, FI, FR, "
         "GB, HR, HU, IE, IN, IT, JP, LV, NL, NO, PL, PT, RO, RS, SE, SG, SK, US"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " " + (c.value ? c.value->dump() : "removed"));
        OptionJson document = fullDocument();
        const OptionJson::json_pointer pointer(c.pointer);
        // A value replaces the key; no value removes the last pointer part from its parent object.
        if (c.value)
            document[pointer] = *c.value;
        else
            document[pointer.parent_pointer()].erase(pointer.back());
        const auto read = SingboxConfigOption::fromJson(document);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().key, QString::fromLatin1(c.key));
        EXPECT_EQ(read.error().message, QString::fromStdString(c.message));
    }

    for (const OptionJson &notAnObject :
         {OptionJson::array(), OptionJson(nullptr), OptionJson("{}"), OptionJson::binary({1, 2})}) {
        const auto read = SingboxConfigOption::fromJson(notAnObject);
        ASSERT_FALSE(read.has_value());
        EXPECT_TRUE(read.error().message.startsWith(QStringLiteral("Expected an object but found ")));
    }
}

TEST(SingboxConfigOption, NumbersTruncateAndTextsReadAsGiven)
{
    OptionJson document = fullDocument();
    // Numbers are truncated toward zero: 3.9 reads as 3 and -2.7 as -2, not -3.
    document["keep-top"] = 3.9;
    document["mixed-port"] = 12334.0;
    document["clash-api-port"] = -2.7;
    document["url-test-interval"] = 600.9;
    document["remote-dns-domain-strategy"] = "";
    // Unknown keys are skipped both at the top level and inside nested objects.
    document["extra-security"]["unblocker-only"] = "ignored"; // keys the document does not name are skipped
    document["future-key"] = 1;
    const auto read = SingboxConfigOption::fromJson(document);
    ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
    EXPECT_EQ(read->keepTop, 3);
    EXPECT_EQ(read->mixedPort, 12334);
    EXPECT_EQ(read->clashApiPort, -2);
    EXPECT_EQ(read->urlTestInterval, std::chrono::seconds(600));
    EXPECT_EQ(read->remoteDnsDomainStrategy, DomainStrategy::auto_);
    EXPECT_EQ(read->toJson()["remote-dns-domain-strategy"], "");

    SingboxConfigOption options = fullOptions();
    // 599999 ms is written as 599 seconds, truncated rather than rounded to 600.
    options.urlTestInterval = std::chrono::milliseconds(599'999);
    EXPECT_EQ(options.toJson()["url-test-interval"], 599);
}

TEST(SingboxConfigOption, EqualityIsDeepAndInOrder)
{
    const SingboxConfigOption options = fullOptions();
    SingboxConfigOption copy = options;
    EXPECT_EQ(copy, options);

    // The same tags in another order are a different value.
    copy.keepTags = {QStringLiteral("tag-2"), QStringLiteral("Türkiye")};
    EXPECT_NE(copy, options);

    copy = options;
    // Equality reaches into the raw route JSON.
    copy.routeRule["rules"][1]["ip_cidr"][0] = "10.0.0.0/9";
    EXPECT_NE(copy, options);

    copy = options;
    copy.tlsTricks.mixedSniCase = false; // what the connection sends without the trick
    EXPECT_NE(copy, options);
    EXPECT_EQ(copy.toJson()["tls-tricks"]["mixed-sni-case"], false);

    copy = options;
    copy.unblocker.warp.scanner->ports = {2408, 443};
    EXPECT_NE(copy, options);
}

TEST(SingboxConfigOption, LogLevelUntilKeepsInstantAndZone)
{
    using namespace std::chrono;
    // Local times are read through this zone, so the cases below mix winter and summer offsets.
    const LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto utc = sys_days{2024y / 5 / 1} + 8h + 20min + 30s + 123ms;

    const struct {
        const char *text;
        IsoDateTime expected;
        const char *written;
    } cases[] = {
        {"2024-05-01T08:20:30.123Z", {utc, true}, "2024-05-01T08:20:30.123Z"},
        {"2024-05-01T10:20:30.123+02:00", {utc, true}, "2024-05-01T08:20:30.123Z"},
        {"2024-05-01 07:50:30,123-0030", {utc, true}, "2024-05-01T08:20:30.123Z"},
        {"2024-05-01T10:20:30.123", {utc, false}, "2024-05-01T10:20:30.123"},
        {"2024-01-15T10:00:00", {sys_days{2024y / 1 / 15} + 9h, false}, "2024-01-15T10:00:00.000"},
        {"2024-05-01T08:20:30.1234569Z", {utc + 456us, true}, "2024-05-01T08:20:30.123456Z"},
        {"20240501T082030Z", {sys_days{2024y / 5 / 1} + 8h + 20min + 30s, true}, "2024-05-01T08:20:30.000Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        OptionJson document = fullDocument();
        document["log-level-until"] = c.text;
        const auto read = SingboxConfigOption::fromJson(document);
        ASSERT_TRUE(read.has_value()) << read.error().text().toStdString();
        ASSERT_TRUE(read->logLevelUntil.has_value());
        EXPECT_EQ(*read->logLevelUntil, c.expected);
        EXPECT_EQ(read->toJson()["log-level-until"], c.written);
    }
    // The same instant as a local time is another value.
    EXPECT_NE((IsoDateTime{utc, true}), (IsoDateTime{utc, false}));
    // Month 13, hour 24, an offset of 25 hours and empty text all fail to read.
    for (const char *bad : {"2024-13-01T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:00:00+25:00", ""}) {
        OptionJson document = fullDocument();
        document["log-level-until"] = bad;
        EXPECT_FALSE(SingboxConfigOption::fromJson(document).has_value()) << bad;
    }
}

TEST(SingboxConfigOption, TextFormNamesEveryFieldAndHidesSecrets)
{
    const QString text = fullOptions().toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "SingboxConfigOption(region: tr, balancerStrategy: BalancerStrategy.stickySession, defaultProxy: "
        "DefaultProxy.first, useSystemTlsEngine: false, executeConfigAsIs: true, logLevel: LogLevel.trace, "
        "logLevelUntil: 2024-05-01T10:20:30.123456Z, logLevelAfter: LogLevel.error,")))
        << text.toStdString();
    // Durations show in seconds with an s suffix, and lists show their items in brackets.
    EXPECT_TRUE(text.contains(QStringLiteral("keepTags: [Türkiye, tag-2], urlTestInterval: 600s,")));
    // The LAN sharing password shows only as ***.
    EXPECT_TRUE(text.contains(QStringLiteral("lanSharingPassword: ***, lanSharingPort: 2334,")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("profile: SingboxUnblockerProfileOption(id: profile-7)))")));
    // Neither the password nor the two license keys appear anywhere in the text.
    for (const char *secret : {"lan-pass-123", "ES-LICENSE-KEY", "UB-LICENSE-KEY"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
}

} // namespace
