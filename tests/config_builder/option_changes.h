/*
 * Lists one non-default value for each core option as a named change that writes it through that
 * option's preferences provider. Also defines BuilderFixture, which opens a store, waits for the
 * app directories and counts every rebuild of the combined options. A test applies changes one at
 * a time through apply, or all at once as OptionsIo does, then checks options(), document() or
 * builds. The list's order is the order the changes are written in.
 */
#pragma once

// Every option the core's options are built from, each with a value other than its default, and
// the small fixture the builder, export and import tests share.

#include "features/crash_report/notifier/trace_session_notifier.h"
#include "features/route_rules/notifier/rules_notifier.h"
#include "features/settings/data/config_options.h"
#include "../preferences/preferences_fixture.h"

#include <functional>
#include <vector>

namespace wendrake::test {

// name labels the change in test output. apply returns a task that does nothing until the caller
// runs it against a container.
struct OptionChange {
    const char *name;
    std::function<QCoro::Task<void>(ProviderContainer &)> apply;
};

template <typename T, typename S, typename V>
OptionChange change(const char *name, const PreferencesProvider<T, S> &provider, V value)
{
    // The provider is captured by reference and the value by copy, so the provider must outlive
    // the change. The value is converted to T only when apply runs, for example
    // std::chrono::seconds(300) for the test interval.
    return {name, [&provider, value](ProviderContainer &c) { return c.read(provider)->update(T(value)); }};
}

// Each of these helpers starts from a default struct and changes two fields. The whole struct
// therefore differs from its default while its other fields stay default.
inline SingboxWarpScannerOption changedScanner()
{
    SingboxWarpScannerOption b;
    b.count = 7;
    b.ports = {443, 2408};
    return b;
}
inline SingboxWarpMasqueOption changedMasque()
{
    SingboxWarpMasqueOption b;
    b.serverName = QStringLiteral("masque.example");
    b.udpTimeout = 30;
    return b;
}
inline SingboxWarpAwgOption changedAwg()
{
    SingboxWarpAwgOption b;
    b.jc = 4;
    b.h1 = QStringLiteral("1");
    return b;
}

// The 64 options the builder follows, in the order of the core's document.
inline std::vector<OptionChange> coreOptionChanges()
{
    using C = ConfigOptions;
    // A fresh vector is built on each call. OptionsIo runs all entries in sequence before a single
    // turn(), so a later entry sees the earlier ones already stored.
    return {
        change("region", C::region, Region::ir),
        change("balancerStrategy", C::balancerStrategy, BalancerStrategy::stickySession),
        change("defaultProxy", C::defaultProxy, DefaultProxy::first),
        change("useSystemTlsEngine", C::useSystemTlsEngine, false),
        change("logLevel", C::logLevel, LogLevel::debug),
        change("resolveDestination", C::resolveDestination, true),
        change("ipv6Mode", C::ipv6Mode, IPv6Mode::preferIPv6),
        change("remoteDnsAddress", C::remoteDnsAddress, QStringLiteral("tcp://9.9.9.9")),
        change("remoteDnsDomainStrategy", C::remoteDnsDomainStrategy, DomainStrategy::ipv4Only),
        change("directDnsAddress", C::directDnsAddress, QStringLiteral("udp://1.0.0.1")),
        change("directDnsDomainStrategy", C::directDnsDomainStrategy, DomainStrategy::preferIpv6),
        change("mixedPort", C::mixedPort, 2080),
        change("tproxyPort", C::tproxyPort, 2081),
        change("directPort", C::directPort, 2082),
        change("redirectPort", C::redirectPort, 2083),
        change("enableMixedPort", C::enableMixedPort, false),
        change("enableTproxyPort", C::enableTproxyPort, true),
        change("enableDirectPort", C::enableDirectPort, true),
        change("enableRedirectPort", C::enableRedirectPort, true),
        change("tunImplementation", C::tunImplementation, TunImplementation::gvisor),
        change("mtu", C::mtu, 1400),
        change("strictRoute", C::strictRoute, false),
        change("connectionTestUrl", C::connectionTestUrl, QStringLiteral("https://test.example/204")),
        change("urlTestInterval", C::urlTestInterval, std::chrono::seconds(300)),
        change("enableClashApi", C::enableClashApi, false),
        change("clashApiPort", C::clashApiPort, 9090),
        change("serviceMode", C::serviceMode, ServiceMode::systemProxy),
        change("allowConnectionFromLan", C::allowConnectionFromLan, true),
        change("lanSharingPassword", C::lanSharingPassword, QStringLiteral("lan-secret-1")),
        change("lanSharingPort", C::lanSharingPort, 2090),
        change("localProxyAuth", C::localProxyAuth, true),
        change("localProxyInVpn", C::localProxyInVpn, true),
        change("enableFakeDns", C::enableFakeDns, true),
        change("independentDnsCache", C::independentDnsCache, false),
        change("enableTlsFragment", C::enableTlsFragment, true),
        change("tlsFragmentSize", C::tlsFragmentSize, OptionalRange{20, 40}),
        change("tlsFragmentSleep", C::tlsFragmentSleep, OptionalRange{3, 9}),
        change("enableTlsMixedSniCase", C::enableTlsMixedSniCase, true),
        change("enableTlsPadding", C::enableTlsPadding, true),
        change("tlsPaddingSize", C::tlsPaddingSize, OptionalRange{10, 100}),
        // The tunnel first: under psiphon the hop's mode text does not name it.
        change("extraSecurityWarpTunnel", C::extraSecurityWarpTunnel, WarpTunnel::masque),
        change("extraSecurityMode", C::extraSecurityMode, ChainMode::psiphon),
        change("extraSecurityWarpLicenseKey", C::extraSecurityWarpLicenseKey, QStringLiteral("es-licence-1")),
        change("extraSecurityWarpMtu", C::extraSecurityWarpMtu, 1280),
        change("extraSecurityPsiphonRegion", C::extraSecurityPsiphonRegion, PsiphonRegion::austria),
        change("extraSecurityPsiphonConduitPairingId", C::extraSecurityPsiphonConduitPairingId, QStringLiteral("pair-e")),
        change("extraSecurityProfileId", C::extraSecurityProfileId, std::optional<QString>(QStringLiteral("p-e"))),
        change("unblockerMode", C::unblockerMode, ChainMode::warp),
        change("unblockerWarpTunnel", C::unblockerWarpTunnel, WarpTunnel::amneziaWg),
        change("unblockerWarpLicenseKey", C::unblockerWarpLicenseKey, QStringLiteral("ub-licence-1")),
        change("unblockerWarpEndpoint", C::unblockerWarpEndpoint, WarpEndpointSource::custom),
        change("unblockerWarpCleanIp", C::unblockerWarpCleanIp, QStringLiteral("162.159.192.1")),
        change("unblockerWarpPort", C::unblockerWarpPort, 2408),
        change("unblockerWarpMtu", C::unblockerWarpMtu, 1330),
        change("unblockerWarpScanner", C::unblockerWarpScanner, changedScanner()),
        change("unblockerWarpMasque", C::unblockerWarpMasque, changedMasque()),
        change("unblockerWarpAwg", C::unblockerWarpAwg, changedAwg()),
        change("unblockerWarpNoise", C::unblockerWarpNoise, OptionalRange{1, 3}),
        change("unblockerWarpNoiseSize", C::unblockerWarpNoiseSize, OptionalRange{10, 20}),
        change("unblockerWarpNoiseDelay", C::unblockerWarpNoiseDelay, OptionalRange{5, 6}),
        change("unblockerWarpNoiseMode", C::unblockerWarpNoiseMode, QStringLiteral("m4")),
        change("unblockerPsiphonRegion", C::unblockerPsiphonRegion, PsiphonRegion::unitedKingdom),
        change("unblockerPsiphonConduitPairingId", C::unblockerPsiphonConduitPairingId, QStringLiteral("pair-u")),
        change("unblockerProfileId", C::unblockerProfileId, std::optional<QString>(QStringLiteral("p-u"))),
    };
}

// A store and directories of its own, and the builder followed from the start.
class BuilderFixture : public PreferencesFixture {
protected:
    // The store must open and the app directories future must resolve before anything is read. The
    // listener is registered last, so builds counts only rebuilds that happen after setup.
    void SetUp() override
    {
        container = makeContainer();
        ASSERT_TRUE(openStore(*container));
        ASSERT_TRUE(run(container->future(appDirectoriesProvider)));
        follow = container->listen(ConfigOptions::singboxConfigOptions,
                                   [this](const auto &, const auto &) { ++builds; });
    }

    // The options are read anew on every call. document() is their JSON form, the shape that
    // export and the override merge work with.
    SingboxConfigOption options() const { return container->read(ConfigOptions::singboxConfigOptions); }
    OptionJson document() const { return options().toJson(); }

    // The update runs to completion before turn(), so a rebuild caused by the change is already
    // counted in builds when the test looks.
    void apply(const OptionChange &c)
    {
        run(c.apply(*container));
        turn();
    }

    // container is a unique_ptr so a derived fixture can swap in its own container. follow must be
    // held for the listener to stay registered, and builds only grows while it is.
    std::unique_ptr<ProviderContainer> container;
    Subscription follow;
    int builds = 0;
};

} // namespace wendrake::test
