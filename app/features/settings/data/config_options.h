#pragma once

#include "core/model/optional_range.h"
#include "core/model/region.h"
#include "core/preferences/preferences_notifier.h"
#include "singbox/model/log_level.h"
#include "singbox/model/option_json.h"
#include "singbox/model/singbox_config_enum.h"
#include "singbox/model/singbox_config_option.h"
#include "singbox/model/singbox_nested_option.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace wendrake {

// One option of the export map, reached without knowing its type.
struct ExportedOption {
    // The dotted path of the option in the options document ("tls-tricks.fragment-size").
    QString exportKey;
    // Its key in the preferences store.
    QString preferenceKey;
    // The option's notifier in that container, built on first use.
    std::function<std::shared_ptr<PreferencesNotifierBase>(ProviderContainer &)> notifier;
    // Takes a value of the options document as the option's stored form (a text, a number, a
    // boolean or null). A value of another JSON kind throws std::invalid_argument; a stored form
    // the option does not read is refused by the notifier with a warning.
    std::function<QCoro::Task<void>(ProviderContainer &, OptionJson)> updateRaw;
    // The key removed and the option rebuilt with its default.
    std::function<QCoro::Task<void>(ProviderContainer &)> reset;
    // Takes the value an options document holds at `exportKey` (null included): what the export
    // writes is read back as well as the stored form (a Psiphon region's core code, a WARP
    // block's object with null as the default block, a clean port 0 as a reset). Null leaves any
    // other option unchanged; a value of another kind throws std::invalid_argument.
    std::function<QCoro::Task<void>(ProviderContainer &, OptionJson)> importValue;
};

// The options of one WARP hop as the hop editor works on them; an option the hop does not have
// is null.
struct WarpHopPreferences {
    bool extraSecurity = false;
    const PreferencesProvider<WarpTunnel, QString> *tunnel = nullptr;
    const PreferencesProvider<QString> *licenseKey = nullptr;
    const PreferencesProvider<int> *mtu = nullptr;
    const PreferencesProvider<WarpEndpointSource, QString> *endpoint = nullptr;
    const PreferencesProvider<QString> *cleanIp = nullptr;
    const PreferencesProvider<int> *cleanPort = nullptr;
    const PreferencesProvider<SingboxWarpMasqueOption, QString> *masque = nullptr;
    const PreferencesProvider<SingboxWarpAwgOption, QString> *awg = nullptr;
    const PreferencesProvider<SingboxWarpScannerOption, QString> *scanner = nullptr;
    const PreferencesProvider<OptionalRange, QString> *noise = nullptr;
    const PreferencesProvider<QString> *noiseMode = nullptr;
    const PreferencesProvider<OptionalRange, QString> *noiseSize = nullptr;
    const PreferencesProvider<OptionalRange, QString> *noiseDelay = nullptr;
};

// Every connection option kept in the preferences store, one kept-alive provider each. The keys
// and stored forms are what users' preference files hold: change none of them.
//
// Enumerations are stored by name or by key as each option says; a text that names no value
// reads as the default with a warning, or silently as a fallback where one is declared.
struct ConfigOptions {
    // ---- general, routing and DNS
    static const PreferencesProvider<Region, QString> region;
    static const PreferencesProvider<BalancerStrategy, QString> balancerStrategy;
    static const PreferencesProvider<DefaultProxy, QString> defaultProxy;
    static const PreferencesProvider<bool> useSystemTlsEngine;
    // Stored by key; only the offered choices are read back, anything else is `tun`.
    static const PreferencesProvider<ServiceMode, QString> serviceMode;
    // The application's log level; trace and debug turn the core's debug mode on.
    static const PreferencesProvider<LogLevel, QString> logLevel;
    static const PreferencesProvider<bool> resolveDestination;
    static const PreferencesProvider<IPv6Mode, QString> ipv6Mode;
    static const PreferencesProvider<QString> remoteDnsAddress;
    static const PreferencesProvider<DomainStrategy, QString> remoteDnsDomainStrategy;
    // Its default follows the region at the moment the provider is built (and again after reset).
    static const PreferencesProvider<QString> directDnsAddress;
    static const PreferencesProvider<DomainStrategy, QString> directDnsDomainStrategy;
    static const PreferencesProvider<bool> enableFakeDns;
    static const PreferencesProvider<bool> independentDnsCache;
    static const PreferencesProvider<QString> connectionTestUrl;
    static const PreferencesProvider<std::chrono::seconds, qint64> urlTestInterval;

    // ---- inbound, TUN and local proxy
    // The core's local mixed inbound port, which the HTTP client probes and proxies through.
    static const PreferencesProvider<int> mixedPort;
    static const PreferencesProvider<int> tproxyPort;
    static const PreferencesProvider<int> directPort;
    static const PreferencesProvider<int> redirectPort;
    static const PreferencesProvider<bool> enableMixedPort;
    static const PreferencesProvider<bool> enableTproxyPort;
    static const PreferencesProvider<bool> enableDirectPort;
    static const PreferencesProvider<bool> enableRedirectPort;
    static const PreferencesProvider<TunImplementation, QString> tunImplementation;
    static const PreferencesProvider<int> mtu;
    static const PreferencesProvider<bool> strictRoute;
    static const PreferencesProvider<bool> enableClashApi;
    static const PreferencesProvider<int> clashApiPort;
    static const PreferencesProvider<bool> allowConnectionFromLan;
    // Secret: its value never reaches a log line.
    static const PreferencesProvider<QString> lanSharingPassword;
    static const PreferencesProvider<int> lanSharingPort;
    static const PreferencesProvider<bool> localProxyAuth;
    static const PreferencesProvider<bool> localProxyInVpn;
    static const PreferencesProvider<bool> hideLocalProxyOnPick;

    // ---- TLS tricks; an empty range text reads as the default
    static const PreferencesProvider<bool> enableTlsFragment;
    // Never sent to the core.
    static const PreferencesProvider<QString> fragmentPackets;
    static const PreferencesProvider<OptionalRange, QString> tlsFragmentSize;
    static const PreferencesProvider<OptionalRange, QString> tlsFragmentSleep;
    static const PreferencesProvider<bool> enableTlsMixedSniCase;
    static const PreferencesProvider<bool> enableTlsPadding;
    static const PreferencesProvider<OptionalRange, QString> tlsPaddingSize;

    // ---- chain: status and the extra-security hop
    static const PreferencesProvider<ChainStatus, QString> chainStatus;
    static const PreferencesProvider<ChainMode, QString> extraSecurityMode;
    // Secret.
    static const PreferencesProvider<QString> extraSecurityWarpLicenseKey;
    static const PreferencesProvider<WarpTunnel, QString> extraSecurityWarpTunnel;
    static const PreferencesProvider<int> extraSecurityWarpMtu;
    static const PreferencesProvider<PsiphonRegion, QString> extraSecurityPsiphonRegion;
    static const PreferencesProvider<QString> extraSecurityPsiphonConduitPairingId;
    // None removes the key.
    static const PreferencesProvider<std::optional<QString>> extraSecurityProfileId;

    // ---- chain: the unblocker hop; an empty noise range text is the empty range
    static const PreferencesProvider<ChainMode, QString> unblockerMode;
    // Secret.
    static const PreferencesProvider<QString> unblockerWarpLicenseKey;
    static const PreferencesProvider<WarpTunnel, QString> unblockerWarpTunnel;
    static const PreferencesProvider<WarpEndpointSource, QString> unblockerWarpEndpoint;
    static const PreferencesProvider<QString> unblockerWarpCleanIp;
    // 0 (no port) is the default and fails the port check: only a reset brings it back.
    static const PreferencesProvider<int> unblockerWarpPort;
    static const PreferencesProvider<int> unblockerWarpMtu;
    static const PreferencesProvider<OptionalRange, QString> unblockerWarpNoise;
    static const PreferencesProvider<OptionalRange, QString> unblockerWarpNoiseSize;
    static const PreferencesProvider<OptionalRange, QString> unblockerWarpNoiseDelay;
    static const PreferencesProvider<QString> unblockerWarpNoiseMode;
    // Each block is one compact JSON text; a text that does not read gives the default block.
    static const PreferencesProvider<SingboxWarpScannerOption, QString> unblockerWarpScanner;
    static const PreferencesProvider<SingboxWarpMasqueOption, QString> unblockerWarpMasque;
    static const PreferencesProvider<SingboxWarpAwgOption, QString> unblockerWarpAwg;
    static const PreferencesProvider<PsiphonRegion, QString> unblockerPsiphonRegion;
    static const PreferencesProvider<QString> unblockerPsiphonConduitPairingId;
    // None removes the key.
    static const PreferencesProvider<std::optional<QString>> unblockerProfileId;

    // ---- proxy list and speed tests (not part of the core's options)
    static const PreferencesProvider<int> uploadTestSize; // megabytes
    static const PreferencesProvider<int> uploadTestLimit;
    static const PreferencesProvider<SpeedTestDirection, QString> speedTestDirection;

    // ---- derived
    // The core's options built from the store, the rule list and the trace session, rebuilt
    // whenever one of them changes; equal rebuilds tell nobody. Keep-top values come from the
    // profile's override, not from here.
    static const Provider<SingboxConfigOption> singboxConfigOptions;
    // The chain status the core is told; "off" for now, whatever the chain controls hold.
    static ChainStatus chainStatusSent(Ref &ref);
    // The 63 exported options in document order; import and reset work on these only.
    static const std::vector<ExportedOption> preferences;
    // Export keys left out of an export without private data.
    static const QStringList privatePreferencesKeys;
    static const WarpHopPreferences unblockerWarp;
    static const WarpHopPreferences extraSecurityWarp;
    // No feature of this build is experimental.
    static const Provider<bool> hasExperimentalFeatures;
};

} // namespace wendrake
