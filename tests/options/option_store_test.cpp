#include "features/settings/data/config_options.h"

#include "core/http_client/http_proxy_settings.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "../preferences/preferences_fixture.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace wendrake::test {
namespace {

using Json = nlohmann::json;

// ---- a value as the table shows it

QString shown(bool v)
{
    return v ? u"true"_qs : u"false"_qs;
}
QString shown(int v)
{
    return QString::number(v);
}
QString shown(const QString &v)
{
    return v;
}
QString shown(std::chrono::seconds v)
{
    return QString::number(v.count()) + u"s"_qs;
}
QString shown(const OptionalRange &v)
{
    return v == OptionalRange{} ? u"<empty>"_qs : v.format();
}
QString shown(const std::optional<QString> &v)
{
    return v ? *v : u"<none>"_qs;
}
template <NamedEnum E> QString shown(E v)
{
    return enumName(v);
}
template <typename B>
    requires requires(const B &b) { b.toJson(); }
QString shown(const B &v)
{
    return QString::fromStdString(v.toJson().dump());
}

// One option of the store, reached without its type.
struct Probe {
    QString key;
    std::function<QString(ProviderContainer &)> show;
};

template <typename T, typename S> QString keyOf(const PreferencesProvider<T, S> &p)
{
    return p.name().mid(QStringLiteral("preference:").size());
}

template <typename T, typename S> Probe probe(const PreferencesProvider<T, S> &p)
{
    return {keyOf(p), [&p](ProviderContainer &c) { return shown(c.read(p)->state()); }};
}

// Key, default, a value to write and the stored form it must have.
struct Row {
    Probe option;
    QString defaultText;
    std::function<QCoro::Task<void>(ProviderContainer &)> writeSample;
    QString sampleText;
    Json stored;
};

template <typename T, typename S>
Row row(const PreferencesProvider<T, S> &p, const char *defaultText, T sample, Json stored)
{
    const QString sampleText = shown(sample);
    return {probe(p), QString::fromUtf8(defaultText),
            [&p, sample](ProviderContainer &c) { return c.read(p)->update(sample); }, sampleText, std::move(stored)};
}

SingboxWarpScannerOption sampleScanner()
{
    SingboxWarpScannerOption s;
    s.searchNoise = false;
    s.maxRtt = 800;
    s.ports = {2408, 500};
    s.cidrs = {u"162.159.192.0/24"_qs};
    return s;
}

SingboxWarpMasqueOption sampleMasque()
{
    SingboxWarpMasqueOption m;
    m.vhttp = u"h3"_qs;
    m.serverName = u"example.org"_qs;
    m.udpTimeout = 30;
    m.echEnabled = true;
    return m;
}

SingboxWarpAwgOption sampleAwg()
{
    SingboxWarpAwgOption a;
    a.jc = 4;
    a.jmin = 40;
    a.jmax = 70;
    a.h1 = u"1"_qs;
    a.i5 = u"<b 0xf6>"_qs;
    return a;
}

const char *scannerDefault = R"({"search-noise":true,"max-rtt":0,"timeout":0,"count":0,"concurrency":0,"ports":[],"cidrs":[]})";
const char *masqueDefault =
    R"({"vhttp":"auto","server-name":"","use-ipv6":false,"udp-timeout":0,"udp-keepalive":0,"udp-initial-packet-size":0,)"
    R"("reconnect-delay":0,"tls-insecure":false,"tls-fragment":false,"tls-fragment-fallback-delay":0,)"
    R"("tls-record-fragment":false,"ech-enabled":false,"ech-config":"","ech-query-server-name":""})";
const char *awgDefault = R"({"jc":0,"jmin":0,"jmax":0,"s1":0,"s2":0,"s3":0,"s4":0,"h1":"","h2":"","h3":"","h4":"",)"
                         R"("i1":"","i2":"","i3":"","i4":"","i5":""})";

std::vector<Row> allOptions()
{
    using C = ConfigOptions;
    const std::string scanner = sampleScanner().toJson().dump();
    const std::string masque = sampleMasque().toJson().dump();
    const std::string awg = sampleAwg().toJson().dump();
    return {
        // general, routing and DNS
        row(C::region, "other", Region::cn, "cn"),
        row(C::balancerStrategy, "roundRobin", BalancerStrategy::stickySession, "sticky-sessions"),
        row(C::defaultProxy, "balance", DefaultProxy::lowest, "lowest"),
        row(C::useSystemTlsEngine, "true", false, false),
        row(C::serviceMode, "tun", ServiceMode::systemProxy, "system-proxy"),
        row(C::logLevel, "warn", LogLevel::debug, "debug"),
        row(C::resolveDestination, "false", true, true),
        row(C::ipv6Mode, "ipv4Only", IPv6Mode::preferIPv6, "prefer_ipv6"),
        row(C::remoteDnsAddress, "tcp://1.1.1.1", u"https://dns.google/dns-query"_qs, "https://dns.google/dns-query"),
        row(C::remoteDnsDomainStrategy, "auto", DomainStrategy::ipv4Only, "ipv4_only"),
        row(C::directDnsAddress, "1.1.1.1", u"local"_qs, "local"),
        row(C::directDnsDomainStrategy, "auto", DomainStrategy::preferIpv6, "prefer_ipv6"),
        row(C::enableFakeDns, "false", true, true),
        row(C::independentDnsCache, "true", false, false),
        row(C::connectionTestUrl, "http://cp.cloudflare.com", u"https://www.gstatic.com/generate_204"_qs,
            "https://www.gstatic.com/generate_204"),
        row(C::urlTestInterval, "600s", std::chrono::seconds(90), 90),
        // inbound, TUN and local proxy
        row(C::mixedPort, "12334", 2080, 2080),
        row(C::tproxyPort, "12335", 7895, 7895),
        row(C::directPort, "12337", 7896, 7896),
        row(C::redirectPort, "12336", 7897, 7897),
        row(C::enableMixedPort, "true", false, false),
        row(C::enableTproxyPort, "false", true, true),
        row(C::enableDirectPort, "false", true, true),
        row(C::enableRedirectPort, "false", true, true),
        row(C::tunImplementation, "sing15", TunImplementation::gvisor, "gvisor"),
        row(C::mtu, "9000", 1500, 1500),
        row(C::strictRoute, "true", false, false),
        row(C::enableClashApi, "true", false, false),
        row(C::clashApiPort, "16756", 9090, 9090),
        row(C::allowConnectionFromLan, "false", true, true),
        row(C::lanSharingPassword, "", u"Lan-Pass"_qs, "Lan-Pass"),
        row(C::lanSharingPort, "12338", 12000, 12000),
        row(C::localProxyAuth, "false", true, true),
        row(C::localProxyInVpn, "false", true, true),
        row(C::hideLocalProxyOnPick, "false", true, true),
        // TLS tricks
        row(C::enableTlsFragment, "false", true, true),
        row(C::fragmentPackets, "tlshello", u"1-3"_qs, "1-3"),
        row(C::tlsFragmentSize, "10-30", OptionalRange{5, 9}, "5-9"),
        row(C::tlsFragmentSleep, "2-8", OptionalRange{3, std::nullopt}, "3"),
        row(C::enableTlsMixedSniCase, "false", true, true),
        row(C::enableTlsPadding, "false", true, true),
        row(C::tlsPaddingSize, "1-1500", OptionalRange{100, 200}, "100-200"),
        // chain: status and the extra-security hop
        row(C::chainStatus, "off", ChainStatus::extraSecurity, "extraSecurity"),
        row(C::extraSecurityMode, "warp", ChainMode::psiphon, "psiphon"),
        row(C::extraSecurityWarpLicenseKey, "", u"es-licence"_qs, "es-licence"),
        row(C::extraSecurityWarpTunnel, "auto", WarpTunnel::amneziaWg, "amneziaWg"),
        row(C::extraSecurityWarpMtu, "0", 1280, 1280),
        row(C::extraSecurityPsiphonRegion, "auto", PsiphonRegion::unitedKingdom, "unitedKingdom"),
        row(C::extraSecurityPsiphonConduitPairingId, "", u"pair-1"_qs, "pair-1"),
        row(C::extraSecurityProfileId, "<none>", std::optional<QString>(u"profile-a"_qs), "profile-a"),
        // chain: the unblocker hop
        row(C::unblockerMode, "psiphon", ChainMode::warp, "warp"),
        row(C::unblockerWarpLicenseKey, "", u"ub-licence"_qs, "ub-licence"),
        row(C::unblockerWarpTunnel, "auto", WarpTunnel::masque, "masque"),
        row(C::unblockerWarpEndpoint, "scan", WarpEndpointSource::custom, "custom"),
        row(C::unblockerWarpCleanIp, "", u"162.159.192.1"_qs, "162.159.192.1"),
        row(C::unblockerWarpPort, "0", 2408, 2408),
        row(C::unblockerWarpMtu, "0", 1330, 1330),
        row(C::unblockerWarpNoise, "<empty>", OptionalRange{1, 3}, "1-3"),
        row(C::unblockerWarpNoiseSize, "<empty>", OptionalRange{10, 20}, "10-20"),
        row(C::unblockerWarpNoiseDelay, "<empty>", OptionalRange{5, std::nullopt}, "5"),
        row(C::unblockerWarpNoiseMode, "", u"m4"_qs, "m4"),
        row(C::unblockerWarpScanner, scannerDefault, sampleScanner(), scanner),
        row(C::unblockerWarpMasque, masqueDefault, sampleMasque(), masque),
        row(C::unblockerWarpAwg, awgDefault, sampleAwg(), awg),
        row(C::unblockerPsiphonRegion, "auto", PsiphonRegion::india, "india"),
        row(C::unblockerPsiphonConduitPairingId, "", u"pair-2"_qs, "pair-2"),
        row(C::unblockerProfileId, "<none>", std::optional<QString>(u"profile-b"_qs), "profile-b"),
        // proxy list and speed tests
        row(C::uploadTestSize, "1", 5, 5),
        row(C::uploadTestLimit, "20", 8, 8),
        row(C::speedTestDirection, "upload", SpeedTestDirection::both, "both"),
    };
}

class OptionStore : public PreferencesFixture {
protected:
    // A store file holding these members, and a container over it.
    std::unique_ptr<ProviderContainer> containerWith(const Json &members)
    {
        writeFile(storePath(), QByteArray::fromStdString(members.dump()));
        auto container = makeContainer();
        EXPECT_TRUE(openStore(*container));
        return container;
    }
    Json storedFile() const { return Json::parse(readFile(storePath()).toStdString()); }
};

TEST_F(OptionStore, EveryOptionHasItsKeyDefaultAndWrittenForm)
{
    const std::vector<Row> rows = allOptions();
    std::set<QString> keys;
    for (const Row &r : rows)
        keys.insert(r.option.key);
    EXPECT_EQ(keys.size(), rows.size()) << "a key is declared twice";
    EXPECT_TRUE(keys.contains(u"lan_sharing_password"_qs));

    auto container = containerWith(Json::object());
    for (const Row &r : rows)
        EXPECT_EQ(r.option.show(*container), r.defaultText) << r.option.key.toStdString();

    for (const Row &r : rows)
        run(r.writeSample(*container));
    const Json file = storedFile();
    for (const Row &r : rows) {
        const std::string key = r.option.key.toStdString();
        ASSERT_TRUE(file.contains(key)) << key;
        EXPECT_EQ(file[key], r.stored) << key;
        EXPECT_EQ(r.option.show(*container), r.sampleText) << key;
    }

    // What was written reads back the same in a new process.
    auto again = makeContainer();
    ASSERT_TRUE(openStore(*again));
    for (const Row &r : rows)
        EXPECT_EQ(r.option.show(*again), r.sampleText) << r.option.key.toStdString();
}

TEST_F(OptionStore, WrittenFormsMatchTheGoldenFile)
{
    auto container = containerWith(Json::object());
    for (const Row &r : allOptions())
        run(r.writeSample(*container));
    const Json golden = Json::parse(
        readFile(QString::fromLocal8Bit(qgetenv("WENDRAKE_TEST_DATA")) + u"/fixtures/full_store.json"_qs)
            .toStdString());
    EXPECT_EQ(storedFile(), golden) << storedFile().dump(2);
}

TEST_F(OptionStore, ALeastStoreFileReadsBackTheSame)
{
    // As the six-option store of earlier builds and the free-profile list wrote it.
    writeFile(storePath(),
              readFile(QString::fromLocal8Bit(qgetenv("WENDRAKE_TEST_DATA")) + u"/fixtures/least_store.json"_qs));
    auto container = makeContainer();
    ASSERT_TRUE(openStore(*container));
    EXPECT_EQ(container->read(ConfigOptions::logLevel)->state(), LogLevel::debug);
    EXPECT_EQ(container->read(ConfigOptions::mixedPort)->state(), 2080);
    EXPECT_TRUE(container->read(ConfigOptions::localProxyAuth)->state());
    EXPECT_EQ(container->read(ConfigOptions::lanSharingPassword)->state(), u"old-pass"_qs);
    EXPECT_EQ(container->read(ConfigOptions::serviceMode)->state(), ServiceMode::systemProxy);
    EXPECT_TRUE(container->read(ConfigOptions::hideLocalProxyOnPick)->state());
    EXPECT_EQ(container->read(ConfigOptions::region)->state(), Region::ir);
    EXPECT_EQ(container->read(ConfigOptions::extraSecurityProfileId)->state(), std::optional<QString>(u"p-1"_qs));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::nullopt);
}

struct ReadCase {
    const char *key;
    Json stored;
    const char *expected;
    bool warns;
};

Probe probeByKey(const QString &key)
{
    for (Row &r : allOptions())
        if (r.option.key == key)
            return r.option;
    ADD_FAILURE() << "no option " << key.toStdString();
    return {};
}

TEST_F(OptionStore, StoredValuesReadAsThePartSays)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Megabytes long, and wrong only at the end.
    const std::string huge = R"({"search-noise":false,"cidrs":[")" + std::string(3 * 1024 * 1024, 'x') + R"(",5]})";
    const std::vector<ReadCase> cases = {
        // service mode: only the offered modes read back
        {"service-mode", "router", "tun", false},
        {"service-mode", "vpn", "tun", false},
        {"service-mode", "system-proxy", "systemProxy", false},
        {"service-mode", "proxy", "proxy", false},
        {"service-mode", "systemProxy", "tun", false},
        {"service-mode", 3, "tun", true},
        // IPv6
        {"ipv6-mode", "ipv6_only", "preferIPv6", false},
        {"ipv6-mode", "prefer_ipv4", "preferIPv4", false},
        {"ipv6-mode", "", "ipv4Only", false},
        {"ipv6-mode", "PREFER_IPV6", "ipv4Only", false},
        // ranges: strict for TLS tricks, lenient for WARP noise
        {"tls-fragment-size", "", "10-30", true},
        {"tls-fragment-size", "1-2-3", "10-30", true},
        {"tls-fragment-sleep", "a-b", "2-8", true},
        {"tls-padding-size", "7", "7", false},
        {"unblocker-warp-noise", "", "<empty>", false},
        {"unblocker-warp-noise-size", "4-6", "4-6", false},
        {"unblocker-warp-noise-delay", "x", "<empty>", true},
        // unknown names and keys: the default with a warning
        {"balancer-strategy", "roundRobin", "roundRobin", true},
        {"balancer-strategy", "consistent-hashing", "consistentHash", false},
        {"remote-dns-domain-strategy", "auto", "auto", true},
        {"remote-dns-domain-strategy", "", "auto", false},
        {"direct-dns-domain-strategy", "prefer-ipv4", "auto", true},
        {"region", "IR", "other", true},
        {"region", "tr", "tr", false},
        {"log-level", "verbose", "warn", true},
        {"log-level", "Warn", "warn", true},
        {"tun-implementation", "gVisor", "sing15", true},
        {"chain-status", "extra_security", "off", true},
        {"extra-security-psiphon-region", "GB", "auto", true},
        {"unblocker-psiphon-region", "czechRepublic", "czechRepublic", false},
        // unknown names with a declared fallback: silent
        {"default-proxy", "fastest", "balance", false},
        {"speed-test-direction", "sideways", "upload", false},
        {"extra-security-warp-tunnel", "warp_awg", "auto", false},
        {"unblocker-warp-tunnel", "wireguard", "wireguard", false},
        {"unblocker-warp-endpoint", "somewhere", "scan", false},
        // chain modes
        {"extra-security-mode", "profile", "warp", false},
        {"unblocker-mode", "profile", "psiphon", false},
        {"unblocker-mode", "warp", "warp", false},
        {"extra-security-mode", "x", "warp", false},
        // ports and numbers
        {"mixed-port", 0, "12334", false},
        {"mixed-port", 65536, "12334", false},
        {"mixed-port", 65535, "65535", false},
        {"mixed-port", "2080", "12334", true},
        {"mixed-port", 1e30, "12334", true},
        {"mixed-port", 4294967296LL, "12334", true},
        {"mtu", 1400.0, "9000", true},
        {"unblocker-warp-port", 0, "0", false},
        {"url-test-interval", 30, "30s", false},
        {"url-test-interval", "30", "600s", true},
        // texts and their checks
        {"remote-dns-address", "   ", "tcp://1.1.1.1", false},
        {"connection-test-url", "not a url", "http://cp.cloudflare.com", false},
        {"lan_sharing_password", true, "", true},
        {"use-system-tls-engine", "false", "true", true},
        {"extra-security-profile-id", "p-9", "p-9", false},
        {"unblocker-profile-id", 7, "<none>", true},
        // WARP blocks: anything that does not read is the default block, silently
        {"unblocker-warp-scanner", "", scannerDefault, false},
        {"unblocker-warp-scanner", "not json", scannerDefault, false},
        {"unblocker-warp-scanner", "[1,2]", scannerDefault, false},
        {"unblocker-warp-scanner", R"({"search-noise":"yes"})", scannerDefault, false},
        {"unblocker-warp-scanner", deep, scannerDefault, false},
        {"unblocker-warp-scanner", huge, scannerDefault, false},
        {"unblocker-warp-masque", R"({"vhttp":1})", masqueDefault, false},
        {"unblocker-warp-awg", R"({"jc":99999999999999999999999})", awgDefault, false},
        {"unblocker-warp-awg", 12, awgDefault, true},
        {"unblocker-warp-scanner",
         R"({"search-noise":false,"max-rtt":1,"timeout":2,"count":3,"concurrency":4,"ports":[1],"cidrs":["c"]})",
         R"({"search-noise":false,"max-rtt":1,"timeout":2,"count":3,"concurrency":4,"ports":[1],"cidrs":["c"]})",
         false},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.dump().substr(0, 60));
        QTemporaryDir dir;
        writeFile(dir.filePath(QString::fromLatin1(PreferencesStore::fileName)),
                  QByteArray::fromStdString(Json{{c.key, c.stored}}.dump()));
        ProviderContainer container(
            {appDirectoriesProvider.overrideWithValue(Directories{QDir(dir.path()), QDir::temp(), QDir(dir.path())})});
        ASSERT_TRUE(openStore(container));
        LogCapture logs;
        EXPECT_EQ(probeByKey(QString::fromLatin1(c.key)).show(container), QString::fromUtf8(c.expected));
        EXPECT_EQ(logs.has(QStringLiteral("error getting preference[%1]").arg(QString::fromLatin1(c.key))), c.warns);
    }
}

TEST_F(OptionStore, RefusedWritesLeaveStateAndStore)
{
    auto container = containerWith(Json{{"mixed-port", 3000}});
    for (int refused : {0, 65536, -1}) {
        run(container->read(ConfigOptions::mixedPort)->update(refused));
        run(container->read(ConfigOptions::unblockerWarpPort)->update(refused));
    }
    EXPECT_EQ(container->read(ConfigOptions::mixedPort)->state(), 3000);
    EXPECT_EQ(storedFile(), (Json{{"mixed-port", 3000}}));

    run(container->read(ConfigOptions::unblockerWarpPort)->update(2408));
    EXPECT_EQ(container->read(ConfigOptions::unblockerWarpPort)->state(), 2408);
    run(container->read(ConfigOptions::unblockerWarpPort)->reset());
    EXPECT_EQ(container->read(ConfigOptions::unblockerWarpPort)->state(), 0);
    EXPECT_FALSE(storedFile().contains("unblocker-warp-port"));

    for (const QString &blank : {QString(), u" \t"_qs})
        run(container->read(ConfigOptions::directDnsAddress)->update(blank));
    run(container->read(ConfigOptions::connectionTestUrl)->update(u"ftp:/broken"_qs));
    EXPECT_EQ(storedFile(), (Json{{"mixed-port", 3000}}));

    // No profile id removes the key.
    run(container->read(ConfigOptions::unblockerProfileId)->update(u"p"_qs));
    EXPECT_EQ(storedFile()["unblocker-profile-id"], "p");
    run(container->read(ConfigOptions::unblockerProfileId)->update(std::nullopt));
    EXPECT_FALSE(storedFile().contains("unblocker-profile-id"));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::nullopt);
}

TEST_F(OptionStore, DirectDnsDefaultFollowsTheRegionWhenBuiltAndAfterReset)
{
    {
        auto container = containerWith(Json::object());
        EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"1.1.1.1"_qs);
    }
    auto container = containerWith(Json{{"region", "cn"}});
    EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"223.5.5.5"_qs);
    run(container->read(ConfigOptions::region)->update(Region::ir));
    turn();
    EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"223.5.5.5"_qs);
    run(container->read(ConfigOptions::directDnsAddress)->reset());
    turn();
    EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"1.1.1.1"_qs);
    run(container->read(ConfigOptions::region)->update(Region::cn));
    run(container->read(ConfigOptions::directDnsAddress)->reset());
    turn();
    EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"223.5.5.5"_qs);
    // A stored address is the user's, whatever the region.
    run(container->read(ConfigOptions::directDnsAddress)->update(u"8.8.4.4"_qs));
    run(container->read(ConfigOptions::region)->update(Region::other));
    turn();
    EXPECT_EQ(container->read(ConfigOptions::directDnsAddress)->state(), u"8.8.4.4"_qs);
}

TEST_F(OptionStore, DerivedStatics)
{
    const std::vector<QString> expected = {
        u"region"_qs, u"balancer-strategy"_qs, u"default-proxy"_qs, u"use-system-tls-engine"_qs, u"service-mode"_qs,
        u"log-level"_qs, u"resolve-destination"_qs, u"ipv6-mode"_qs, u"remote-dns-address"_qs,
        u"remote-dns-domain-strategy"_qs, u"direct-dns-address"_qs, u"direct-dns-domain-strategy"_qs,
        u"mixed-port"_qs, u"tproxy-port"_qs, u"direct-port"_qs, u"redirect-port"_qs, u"enable-mixed-port"_qs,
        u"enable-tproxy-port"_qs, u"enable-direct-port"_qs, u"enable-redirect-port"_qs, u"tun-implementation"_qs,
        u"mtu"_qs, u"strict-route"_qs, u"connection-test-url"_qs, u"url-test-interval"_qs, u"upload-test-size"_qs,
        u"upload-test-limit"_qs, u"speed-test-direction"_qs, u"clash-api-port"_qs, u"allow-connection-from-lan"_qs,
        u"lan-sharing-password"_qs, u"lan-sharing-port"_qs, u"local-proxy-auth"_qs, u"local-proxy-in-vpn"_qs,
        u"tls-tricks.enable-fragment"_qs, u"tls-tricks.fragment-packets"_qs, u"tls-tricks.fragment-size"_qs,
        u"tls-tricks.fragment-sleep"_qs, u"tls-tricks.mixed-sni-case"_qs, u"tls-tricks.enable-padding"_qs,
        u"tls-tricks.padding-size"_qs, u"extra-security.warp.license-key"_qs, u"extra-security.warp.tunnel"_qs,
        u"extra-security.warp.mtu"_qs, u"extra-security.psiphon.region"_qs,
        u"extra-security.psiphon.conduit-pairing-id"_qs, u"extra-security.profile.id"_qs,
        u"unblocker.warp.license-key"_qs, u"unblocker.warp.tunnel"_qs, u"unblocker.warp.endpoint"_qs,
        u"unblocker.warp.clean-ip"_qs, u"unblocker.warp.clean-port"_qs, u"unblocker.warp.noise"_qs,
        u"unblocker.warp.noise-size"_qs, u"unblocker.warp.noise-mode"_qs, u"unblocker.warp.noise-delay"_qs,
        u"unblocker.warp.mtu"_qs, u"unblocker.warp.scanner"_qs, u"unblocker.warp.masque"_qs,
        u"unblocker.warp.awg"_qs, u"unblocker.psiphon.region"_qs, u"unblocker.psiphon.conduit-pairing-id"_qs,
        u"unblocker.profile.id"_qs};
    std::vector<QString> exportKeys;
    std::set<QString> exportedPreferenceKeys;
    for (const ExportedOption &o : ConfigOptions::preferences) {
        exportKeys.push_back(o.exportKey);
        exportedPreferenceKeys.insert(o.preferenceKey);
    }
    EXPECT_EQ(exportKeys, expected);
    // Every option but seven is exported, each once.
    std::set<QString> notExported;
    for (const Row &r : allOptions())
        if (!exportedPreferenceKeys.contains(r.option.key))
            notExported.insert(r.option.key);
    EXPECT_EQ(notExported, (std::set<QString>{u"enable-clash-api"_qs, u"enable-fake-dns"_qs,
                                              u"independent-dns-cache"_qs, u"chain-status"_qs,
                                              u"extra-security-mode"_qs, u"unblocker-mode"_qs,
                                              u"hide-local-proxy-on-pick"_qs}));
    EXPECT_EQ(ConfigOptions::privatePreferencesKeys,
              (QStringList{u"extra-security.warp.license-key"_qs, u"unblocker.warp.license-key"_qs,
                           u"lan-sharing-password"_qs}));

    const WarpHopPreferences &u = ConfigOptions::unblockerWarp;
    EXPECT_FALSE(u.extraSecurity);
    EXPECT_EQ(u.tunnel, &ConfigOptions::unblockerWarpTunnel);
    EXPECT_EQ(u.cleanPort, &ConfigOptions::unblockerWarpPort);
    EXPECT_EQ(u.noiseDelay, &ConfigOptions::unblockerWarpNoiseDelay);
    for (const void *p : {(const void *)u.licenseKey, (const void *)u.mtu, (const void *)u.endpoint,
                          (const void *)u.cleanIp, (const void *)u.masque, (const void *)u.awg,
                          (const void *)u.scanner, (const void *)u.noise, (const void *)u.noiseMode,
                          (const void *)u.noiseSize})
        EXPECT_NE(p, nullptr);
    const WarpHopPreferences &e = ConfigOptions::extraSecurityWarp;
    EXPECT_TRUE(e.extraSecurity);
    EXPECT_EQ(e.tunnel, &ConfigOptions::extraSecurityWarpTunnel);
    EXPECT_EQ(e.licenseKey, &ConfigOptions::extraSecurityWarpLicenseKey);
    EXPECT_EQ(e.mtu, &ConfigOptions::extraSecurityWarpMtu);
    EXPECT_EQ(e.endpoint, nullptr);
    EXPECT_EQ(e.noiseDelay, nullptr);

    auto container = containerWith(Json::object());
    EXPECT_FALSE(container->read(ConfigOptions::hasExperimentalFeatures));
}

TEST_F(OptionStore, ExportMapTakesStoredFormsAndResets)
{
    auto container = containerWith(Json::object());
    auto entry = [](const char *key) {
        for (const ExportedOption &o : ConfigOptions::preferences)
            if (o.exportKey == QLatin1String(key))
                return o;
        throw std::logic_error(key);
    };
    run(entry("service-mode").updateRaw(*container, "system-proxy"));
    run(entry("tls-tricks.fragment-size").updateRaw(*container, "3-4"));
    run(entry("url-test-interval").updateRaw(*container, 120));
    run(entry("unblocker.profile.id").updateRaw(*container, "p-2"));
    run(entry("unblocker.warp.scanner").updateRaw(*container, R"({"search-noise":false})"));
    EXPECT_EQ(container->read(ConfigOptions::serviceMode)->state(), ServiceMode::systemProxy);
    EXPECT_EQ(container->read(ConfigOptions::tlsFragmentSize)->state(), (OptionalRange{3, 4}));
    EXPECT_EQ(container->read(ConfigOptions::urlTestInterval)->state(), std::chrono::seconds(120));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::optional<QString>(u"p-2"_qs));
    EXPECT_EQ(entry("mixed-port").notifier(*container)->key(), u"mixed-port"_qs);

    // Another JSON kind throws; an unreadable range is refused; neither changes anything.
    EXPECT_THROW(run(entry("mixed-port").updateRaw(*container, "2080")), std::invalid_argument);
    EXPECT_THROW(run(entry("strict-route").updateRaw(*container, 1)), std::invalid_argument);
    run(entry("tls-tricks.fragment-size").updateRaw(*container, "wide"));
    EXPECT_EQ(container->read(ConfigOptions::tlsFragmentSize)->state(), (OptionalRange{3, 4}));
    run(entry("unblocker.profile.id").updateRaw(*container, nullptr));
    EXPECT_EQ(container->read(ConfigOptions::unblockerProfileId)->state(), std::nullopt);

    for (const ExportedOption &o : ConfigOptions::preferences)
        run(o.reset(*container));
    turn();
    EXPECT_EQ(container->read(ConfigOptions::serviceMode)->state(), ServiceMode::tun);
    EXPECT_EQ(storedFile(), Json::object());
}

TEST_F(OptionStore, HttpClientSettingsFollowPortAndPasswordWhileAuthIsOn)
{
    auto container = containerWith(Json::object());
    EXPECT_EQ(container->read(httpProxySettingsProvider), (HttpProxySettings{12334, QString()}));
    run(container->read(ConfigOptions::lanSharingPassword)->update(u"pw"_qs));
    run(container->read(ConfigOptions::mixedPort)->update(2080));
    EXPECT_EQ(container->read(httpProxySettingsProvider), (HttpProxySettings{2080, QString()}));
    run(container->read(ConfigOptions::localProxyAuth)->update(true));
    EXPECT_EQ(container->read(httpProxySettingsProvider), (HttpProxySettings{2080, u"pw"_qs}));
}

TEST_F(OptionStore, SecretsReachNoLogLine)
{
    const QString logPath = m_dir.filePath(u"logs/app.log"_qs);
    logStart();
    logAddFile(logPath);
    const int ringBefore = logRing().length();
    LogCapture logs;
    const std::vector<std::pair<const PreferencesProvider<QString> *, QString>> secrets = {
        {&ConfigOptions::lanSharingPassword, u"CANARY-LAN-7f3a"_qs},
        {&ConfigOptions::extraSecurityWarpLicenseKey, u"CANARY-ES-91bc"_qs},
        {&ConfigOptions::unblockerWarpLicenseKey, u"CANARY-UB-22de"_qs},
    };
    {
        // Written, then read back from values of another kind.
        auto container = containerWith(Json::object());
        for (const auto &[provider, canary] : secrets)
            run(container->read(*provider)->update(canary));
        Json file = storedFile();
        for (auto &[key, value] : file.items())
            value = Json::array({value.get<std::string>(), "x"});
        writeFile(storePath(), QByteArray::fromStdString(file.dump()));
        auto unreadable = makeContainer();
        ASSERT_TRUE(openStore(*unreadable));
        for (const auto &[provider, canary] : secrets)
            EXPECT_EQ(unreadable->read(*provider)->state(), QString());
        // Stored forms of another JSON kind through the export map.
        for (const ExportedOption &o : ConfigOptions::preferences)
            if (ConfigOptions::privatePreferencesKeys.contains(o.exportKey)) {
                EXPECT_THROW(run(o.updateRaw(*unreadable, 17)), std::invalid_argument);
            }
    }
    {
        // A store that refuses every write.
        ProviderContainer refusing({sharedPreferencesProvider.overrideWithValue(PreferencesStore())});
        ASSERT_TRUE(run(refusing.future(sharedPreferencesProvider)));
        for (const auto &[provider, canary] : secrets) {
            run(refusing.read(*provider)->update(canary + u"-refused"_qs));
            EXPECT_EQ(refusing.read(*provider)->state(), QString());
        }
    }
    EXPECT_TRUE(logs.has(u"error updating preference[lan_sharing_password]"_qs));
    EXPECT_TRUE(logs.has(u"error getting preference[unblocker-warp-license-key]"_qs));
    EXPECT_GT(logRing().length(), ringBefore);
    QStringList lines = logs.texts();
    for (const LogRecord &r : logRing().records())
        lines << formatRecord(r) + r.error.value_or(QString());
    lines << QString::fromUtf8(readFile(logPath));
    for (const QString &line : lines)
        for (const QString &canary : {u"CANARY"_qs})
            EXPECT_FALSE(line.contains(canary)) << line.toStdString();
    logfile::reset();
}

} // namespace
} // namespace wendrake::test
