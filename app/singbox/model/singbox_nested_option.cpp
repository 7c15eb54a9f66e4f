/*
 * Defines the field tables for the records nested inside the connection options and registers each
 * one with WENDRAKE_OPTION_RECORD. Tables exist for the TLS tricks; the WARP scanner, MASQUE and
 * AWG settings; the per-hop WARP, Psiphon and profile records; and the two hop records themselves.
 * The Psiphon, profile and hop tables are templates shared by the extra-security and unblocker
 * variants. Each orNull method turns a record equal to its default-constructed value into an empty
 * optional.
 */
#include "singbox/model/singbox_nested_option.h"

namespace wendrake {

using optionjson::required;
using optionjson::secret;
using optionjson::withDefault;

namespace {

// All six TLS-trick keys are required, and none carries a fallback.
const auto &tlsTricksFields()
{
    using R = SingboxTlsTricks;
    static const auto fields = std::tuple{
        required("enable-fragment", "enableFragment", &R::enableFragment),
        required("fragment-size", "fragmentSize", &R::fragmentSize),
        required("fragment-sleep", "fragmentSleep", &R::fragmentSleep),
        required("mixed-sni-case", "mixedSniCase", &R::mixedSniCase),
        required("enable-padding", "enablePadding", &R::enablePadding),
        required("padding-size", "paddingSize", &R::paddingSize),
    };
    return fields;
}

const auto &scannerFields()
{
    using R = SingboxWarpScannerOption;
    // Every scanner key is built with withDefault: zero for the numbers, empty lists for ports and
    // CIDRs, and true for search-noise.
    static const auto fields = std::tuple{
        withDefault("search-noise", "searchNoise", &R::searchNoise, true),
        withDefault("max-rtt", "maxRtt", &R::maxRtt, 0),
        withDefault("timeout", "timeout", &R::timeout, 0),
        withDefault("count", "count", &R::count, 0),
        withDefault("concurrency", "concurrency", &R::concurrency, 0),
        withDefault("ports", "ports", &R::ports, QList<std::int64_t>{}),
        withDefault("cidrs", "cidrs", &R::cidrs, QStringList{}),
    };
    return fields;
}

const auto &masqueFields()
{
    using R = SingboxWarpMasqueOption;
    // All fourteen MASQUE keys carry defaults. vhttp falls back to "auto", the texts to empty
    // strings, and the flags and numbers to false and zero.
    static const auto fields = std::tuple{
        withDefault("vhttp", "vhttp", &R::vhttp, QStringLiteral("auto")),
        withDefault("server-name", "serverName", &R::serverName, QString()),
        withDefault("use-ipv6", "useIpv6", &R::useIpv6, false),
        withDefault("udp-timeout", "udpTimeout", &R::udpTimeout, 0),
        withDefault("udp-keepalive", "udpKeepalive", &R::udpKeepalive, 0),
        withDefault("udp-initial-packet-size", "udpInitialPacketSize", &R::udpInitialPacketSize, 0),
        withDefault("reconnect-delay", "reconnectDelay", &R::reconnectDelay, 0),
        withDefault("tls-insecure", "tlsInsecure", &R::tlsInsecure, false),
        withDefault("tls-fragment", "tlsFragment", &R::tlsFragment, false),
        withDefault("tls-fragment-fallback-delay", "tlsFragmentFallbackDelay", &R::tlsFragmentFallbackDelay, 0),
        withDefault("tls-record-fragment", "tlsRecordFragment", &R::tlsRecordFragment, false),
        withDefault("ech-enabled", "echEnabled", &R::echEnabled, false),
        withDefault("ech-config", "echConfig", &R::echConfig, QString()),
        withDefault("ech-query-server-name", "echQueryServerName", &R::echQueryServerName, QString()),
    };
    return fields;
}

const auto &awgFields()
{
    using R = SingboxWarpAwgOption;
    // All sixteen keys carry defaults: zero for the seven numeric ones and an empty string for the
    // nine text ones.
    static const auto fields = std::tuple{
        withDefault("jc", "jc", &R::jc, 0),         withDefault("jmin", "jmin", &R::jmin, 0),
        withDefault("jmax", "jmax", &R::jmax, 0),   withDefault("s1", "s1", &R::s1, 0),
        withDefault("s2", "s2", &R::s2, 0),         withDefault("s3", "s3", &R::s3, 0),
        withDefault("s4", "s4", &R::s4, 0),         withDefault("h1", "h1", &R::h1, QString()),
        withDefault("h2", "h2", &R::h2, QString()), withDefault("h3", "h3", &R::h3, QString()),
        withDefault("h4", "h4", &R::h4, QString()), withDefault("i1", "i1", &R::i1, QString()),
        withDefault("i2", "i2", &R::i2, QString()), withDefault("i3", "i3", &R::i3, QString()),
        withDefault("i4", "i4", &R::i4, QString()), withDefault("i5", "i5", &R::i5, QString()),
    };
    return fields;
}

// The two hops write their WARP settings alike but read "endpoint", "clean-ip" and "clean-port"
// with different defaults.
const auto &extraSecurityWarpFields()
{
    using R = SingboxExtraSecurityWarpOption;
    // For extra security the endpoint source defaults to profile, clean-ip and clean-port have
    // fallbacks, masque and awg fall back to nullopt, and the license key is built with secret.
    static const auto fields = std::tuple{
        secret("license-key", "licenseKey", &R::licenseKey),
        withDefault("endpoint", "endpoint", &R::endpoint, WarpEndpointSource::profile),
        withDefault("clean-ip", "cleanIp", &R::cleanIp, QString()),
        withDefault("clean-port", "cleanPort", &R::cleanPort, 0),
        withDefault("mtu", "mtu", &R::mtu, 0),
        withDefault("masque", "masque", &R::masque, std::nullopt),
        withDefault("awg", "awg", &R::awg, std::nullopt),
    };
    return fields;
}

const auto &unblockerWarpFields()
{
    using R = SingboxUnblockerWarpOption;
    // For the unblocker the endpoint source defaults to scan and clean-ip and clean-port are
    // required. It alone adds a scanner and four required noise keys.
    static const auto fields = std::tuple{
        secret("license-key", "licenseKey", &R::licenseKey),
        withDefault("endpoint", "endpoint", &R::endpoint, WarpEndpointSource::scan),
        required("clean-ip", "cleanIp", &R::cleanIp),
        required("clean-port", "cleanPort", &R::cleanPort),
        withDefault("mtu", "mtu", &R::mtu, 0),
        withDefault("scanner", "scanner", &R::scanner, std::nullopt),
        withDefault("masque", "masque", &R::masque, std::nullopt),
        withDefault("awg", "awg", &R::awg, std::nullopt),
        required("noise", "noise", &R::noise),
        required("noise-size", "noiseSize", &R::noiseSize),
        required("noise-delay", "noiseDelay", &R::noiseDelay),
        required("noise-mode", "noiseMode", &R::noiseMode),
    };
    return fields;
}

// Each instantiation has its own function-local static, so the two Psiphon record types get
// separate tuples. Both require region and conduit-pairing-id.
template <typename R> const auto &psiphonFields()
{
    static const auto fields = std::tuple{
        required("region", "region", &R::region),
        required("conduit-pairing-id", "conduitPairingId", &R::conduitPairingId),
    };
    return fields;
}

template <typename R> const auto &profileFields()
{
    // The profile id is the only key, and it falls back to nullopt.
    static const auto fields = std::tuple{withDefault("id", "id", &R::id, std::nullopt)};
    return fields;
}

template <typename R> const auto &hopFields()
{
    // A hop holds the mode plus one sub-record per mode, all required, so its document carries the
    // warp, psiphon and profile settings whichever mode is selected.
    static const auto fields = std::tuple{
        required("mode", "mode", &R::mode),
        required("warp", "warp", &R::warp),
        required("psiphon", "psiphon", &R::psiphon),
        required("profile", "profile", &R::profile),
    };
    return fields;
}

// Compares against a value-initialised R, which needs R's operator==. A record that differs in any
// compared field comes back whole. For example, a scanner with count 5 is returned, while one
// equal to SingboxWarpScannerOption{} gives nullopt.
template <typename R> std::optional<R> unlessDefault(const R &record)
{
    if (record == R{})
        return std::nullopt;
    return record;
}

} // namespace

// Each line pairs a record type with its field table. The template tables are named with their
// explicit type argument.
WENDRAKE_OPTION_RECORD(SingboxTlsTricks, tlsTricksFields)
WENDRAKE_OPTION_RECORD(SingboxWarpScannerOption, scannerFields)
WENDRAKE_OPTION_RECORD(SingboxWarpMasqueOption, masqueFields)
WENDRAKE_OPTION_RECORD(SingboxWarpAwgOption, awgFields)
WENDRAKE_OPTION_RECORD(SingboxExtraSecurityWarpOption, extraSecurityWarpFields)
WENDRAKE_OPTION_RECORD(SingboxUnblockerWarpOption, unblockerWarpFields)
WENDRAKE_OPTION_RECORD(SingboxExtraSecurityPsiphonOption, psiphonFields<SingboxExtraSecurityPsiphonOption>)
WENDRAKE_OPTION_RECORD(SingboxUnblockerPsiphonOption, psiphonFields<SingboxUnblockerPsiphonOption>)
WENDRAKE_OPTION_RECORD(SingboxExtraSecurityProfileOption, profileFields<SingboxExtraSecurityProfileOption>)
WENDRAKE_OPTION_RECORD(SingboxUnblockerProfileOption, profileFields<SingboxUnblockerProfileOption>)
WENDRAKE_OPTION_RECORD(SingboxExtraSecurityOption, hopFields<SingboxExtraSecurityOption>)
WENDRAKE_OPTION_RECORD(SingboxUnblockerOption, hopFields<SingboxUnblockerOption>)

std::optional<SingboxWarpScannerOption> SingboxWarpScannerOption::orNull() const
{
    return unlessDefault(*this);
}

std::optional<SingboxWarpMasqueOption> SingboxWarpMasqueOption::orNull() const
{
    return unlessDefault(*this);
}

std::optional<SingboxWarpAwgOption> SingboxWarpAwgOption::orNull() const
{
    return unlessDefault(*this);
}

} // namespace wendrake
