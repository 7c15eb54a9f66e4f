/*
 * Supplies the shared test data for the option tests. fixture reads a file under the fixtures
 * folder named by WENDRAKE_TEST_DATA and drops one trailing newline, so its bytes can be compared
 * with a compact JSON dump. fullMasque and fullAwg build the two nested option blocks, and
 * fullOptions puts them in both the extra-security and the unblocker sections. The result is a
 * SingboxConfigOption with every field set away from its default. config_option_test writes that
 * value and reads it back against full_options.json, so a change to either the fixture file or
 * this builder must be made in both.
 */
#pragma once

#include "singbox/model/singbox_config_option.h"
#include "support/test_support.h"

#include <QDir>

namespace wendrake::test {

// Only one trailing newline is dropped, so the file's content can be compared as it is written,
// without the newline an editor adds at the end.
inline QByteArray fixture(const char *name)
{
    QByteArray bytes = readFile(QDir(qEnvironmentVariable("WENDRAKE_TEST_DATA"))
                                    .filePath(QStringLiteral("fixtures/") + QString::fromLatin1(name)));
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    return bytes;
}

// Used in both the extra-security and the unblocker blocks, so the two carry the same values.
inline SingboxWarpMasqueOption fullMasque()
{
    return {.vhttp = QStringLiteral("h3"),
            .serverName = QStringLiteral("masque.example"),
            .useIpv6 = true,
            .udpTimeout = 30,
            .udpKeepalive = 10,
            .udpInitialPacketSize = 1200,
            .reconnectDelay = 5,
            .tlsInsecure = true,
            .tlsFragment = true,
            .tlsFragmentFallbackDelay = 300,
            .tlsRecordFragment = true,
            .echEnabled = true,
            .echConfig = QStringLiteral("AEX+DQBB"),
            .echQueryServerName = QStringLiteral("ech.example")};
}

inline SingboxWarpAwgOption fullAwg()
{
    return {.jc = 4,
            .jmin = 40,
            .jmax = 70,
            .s1 = 1,
            .s2 = 2,
            .s3 = 3,
            .s4 = 4,
            .h1 = QStringLiteral("h-1"),
            .h2 = QStringLiteral("h-2"),
            .h3 = QStringLiteral("h-3"),
            .h4 = QStringLiteral("h-4"),
            .i1 = QStringLiteral("i-1"),
            .i2 = QStringLiteral("i-2"),
            .i3 = QStringLiteral("i-3"),
            .i4 = QStringLiteral("i-4"),
            .i5 = QStringLiteral("i-5")};
}

// Every field away from its default; matches fixtures/full_options.json.
inline SingboxConfigOption fullOptions()
{
    using namespace std::chrono;
    // The route rule is raw JSON; the equality test edits the first ip_cidr entry of rules[1], so
    // that path must stay.
    const OptionJson routeRule = {
        {"rules", OptionJson::array({
                      {{"list_order", 0},
                       {"enabled", true},
                       {"name", "builtin:block-ads"},
                       {"outbound", "block"},
                       {"rule_set", OptionJson::array({"https://rules.example/ads.srs"})}},
                      {{"list_order", 1},
                       {"enabled", true},
                       {"name", "LAN"},
                       {"outbound", "direct"},
                       {"network", "udp"},
                       {"protocol", OptionJson::array({"quic", "dns"})},
                       {"ip_cidr", OptionJson::array({"10.0.0.0/8"})}},
                  })},
    };
    // Designated initializers must follow the struct's declaration order, so a new field is added
    // here in the same position it has in SingboxConfigOption.
    return {
        .region = QStringLiteral("tr"),
        .balancerStrategy = BalancerStrategy::stickySession,
        .defaultProxy = DefaultProxy::first,
        .useSystemTlsEngine = false,
        .executeConfigAsIs = true,
        .logLevel = LogLevel::trace,
        .logLevelUntil = IsoDateTime{sys_days{2024y / 5 / 1} + 10h + 20min + 30s + 123456us, true},
        .logLevelAfter = LogLevel::error,
        .resolveDestination = true,
        .ipv6Mode = IPv6Mode::preferIPv6,
        .remoteDnsAddress = QStringLiteral("tcp://1.1.1.1"),
        .remoteDnsDomainStrategy = DomainStrategy::preferIpv4,
        .directDnsAddress = QStringLiteral("8.8.8.8"),
        .directDnsDomainStrategy = DomainStrategy::ipv6Only,
        .mixedPort = 12334,
        .tproxyPort = 12335,
        .directPort = 12336,
        .redirectPort = 12337,
        .enableMixedPort = true,
        .enableTproxyPort = true,
        .enableDirectPort = true,
        .enableRedirectPort = true,
        .tunImplementation = TunImplementation::gvisor,
        .mtu = 1400,
        .strictRoute = true,
        .connectionTestUrl = QStringLiteral("http://cp.example/generate_204"),
        .ipinfoUrl = QStringLiteral("https://ipinfo.example/json"),
        .keepTop = 3,
        .keepTopQuick = true,
        .keepTopCountries = {QStringLiteral("de"), QStringLiteral("nl")},
        .keepTopPinned = {QStringLiteral("proxy-a")},
        .keepTags = {QStringLiteral("Türkiye"), QStringLiteral("tag-2")},
        .urlTestInterval = seconds(600),
        .enableClashApi = true,
        .clashApiPort = 16756,
        .enableTun = true,
        .routerMode = true,
        .setSystemProxy = true,
        .allowConnectionFromLan = true,
        .lanSharingPassword = QStringLiteral("lan-pass-123"),
        .lanSharingPort = 2334,
        .localProxyAuth = true,
        .localProxyInVpn = true,
        .enableFakeDns = true,
        .independentDnsCache = true,
        .routeRule = routeRule,
        .tlsTricks = {.enableFragment = true,
                      .fragmentSize = {10, 30},
                      .fragmentSleep = {2, 8},
                      .mixedSniCase = true,
                      .enablePadding = true,
                      .paddingSize = {1, 1500}},
        .chainStatus = ChainStatus::unblocker,
        .extraSecurity = {.mode = QStringLiteral("warp_masque"),
                          .warp = {.licenseKey = QStringLiteral("ES-LICENSE-KEY"),
                                   .endpoint = WarpEndpointSource::custom,
                                   .cleanIp = QStringLiteral("162.159.192.1"),
                                   .cleanPort = 2408,
                                   .mtu = 1280,
                                   .masque = fullMasque(),
                                   .awg = fullAwg()},
                          .psiphon = {.region = PsiphonRegion::germany, .conduitPairingId = QStringLiteral("pair-1")},
                          .profile = {.id = QStringLiteral("profile-42")}},
        .unblocker = {.mode = QStringLiteral("psiphon"),
                      .warp = {.licenseKey = QStringLiteral("UB-LICENSE-KEY"),
                               .endpoint = WarpEndpointSource::profile,
                               .cleanIp = QStringLiteral("188.114.96.1"),
                               .cleanPort = 500,
                               .mtu = 1330,
                               .scanner = SingboxWarpScannerOption{.searchNoise = false,
                                                                   .maxRtt = 800,
                                                                   .timeout = 5000,
                                                                   .count = 30,
                                                                   .concurrency = 4,
                                                                   .ports = {443, 2408},
                                                                   .cidrs = {QStringLiteral("162.159.192.0/24")}},
                               .masque = fullMasque(),
                               .awg = fullAwg(),
                               .noise = {5, 10},
                               .noiseSize = {10, 20},
                               .noiseDelay = {1, 3},
                               .noiseMode = QStringLiteral("quic-mimic")},
                      .psiphon = {.region = PsiphonRegion::india, .conduitPairingId = QStringLiteral("pair-2")},
                      .profile = {.id = QStringLiteral("profile-7")}},
    };
}

} // namespace wendrake::test
