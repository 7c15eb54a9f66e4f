/*
 * Declares the enums behind the connection options, their EnumTraits tables, and the functions
 * that read them from text or turn them into display text. Each traits specialization holds a type
 * name and a names array, and most also hold a keys array. Position i in every array belongs to
 * enumerator i, so an enum, its names and its keys must be reordered together. Keys are a second
 * spelling with their own reader, enumFromKey. The present and describe functions look values up
 * in a Translations catalogue.
 */
#pragma once

#include "core/model/enum_traits.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The choices of the connection options. Names follow the value names, except that `auto` is a
// C++ keyword and is spelled `auto_` (its name text stays "auto").
namespace wendrake {

// A forward declaration is enough because only the present and describe declarations refer to it
// by reference, which keeps the catalogue header out of this one.
class Translations;

// Enumerator order is the index into the matching EnumTraits arrays below, so new values go at the
// end of both the enum and its arrays.
enum class ServiceMode { proxy, systemProxy, tun, router };
enum class BalancerStrategy { roundRobin, consistentHash, stickySession };
enum class DefaultProxy { lowest, balance, first };
enum class IPv6Mode { ipv4Only, preferIPv4, preferIPv6 };
enum class DomainStrategy { auto_, preferIpv6, preferIpv4, ipv4Only, ipv6Only };
enum class SpeedTestDirection { download, upload, both };
enum class TunImplementation { sing15, mixed, system, gvisor };
enum class ChainStatus { off, extraSecurity, unblocker };
// chainModeFromKey accepts all three modes, but chainModeFromStored keeps only psiphon and warp.
enum class ChainMode { psiphon, warp, profile };
enum class WarpTunnel { auto_, wireguard, amneziaWg, masque };
enum class WarpEndpointSource { profile, scan, custom };

// The order here must match both the names array and the country-code keys array of its traits.
enum class PsiphonRegion {
    auto_,
    austria,
    australia,
    belgium,
    bulgaria,
    canada,
    switzerland,
    czechRepublic,
    germany,
    denmark,
    estonia,
    spain,
    finland,
    france,
    unitedKingdom,
    croatia,
    hungary,
    ireland,
    india,
    italy,
    japan,
    latvia,
    netherlands,
    norway,
    poland,
    portugal,
    romania,
    serbia,
    sweden,
    singapore,
    slovakia,
    unitedStates,
};

// This order is also the order of the label array in the .cpp file. Adding a type therefore means
// adding a name in EnumTraits and a label at the same position.
enum class ProxyType {
    direct,
    block,
    dns,
    socks,
    http,
    shadowsocks,
    vmess,
    trojan,
    naive,
    wireguard,
    awg,
    hysteria,
    tor,
    ssh,
    shadowtls,
    shadowsocksr,
    vless,
    tuic,
    hysteria2,
    mieru,
    selector,
    urltest,
    balancer,
    warp,
    xvless,
    xvmess,
    xtrojan,
    xfreedom,
    xshadowsocks,
    xsocks,
    invalid,
    unknown,
};

template <> struct EnumTraits<ServiceMode> {
    static constexpr std::string_view typeName = "ServiceMode";
    static constexpr std::array<std::string_view, 4> names{"proxy", "systemProxy", "tun", "router"};
    // The tun mode's key is "vpn", not its name.
    static constexpr std::array<std::string_view, 4> keys{"proxy", "system-proxy", "vpn", "router"};
};

template <> struct EnumTraits<BalancerStrategy> {
    static constexpr std::string_view typeName = "BalancerStrategy";
    static constexpr std::array<std::string_view, 3> names{"roundRobin", "consistentHash", "stickySession"};
    static constexpr std::array<std::string_view, 3> keys{"round-robin", "consistent-hashing", "sticky-sessions"};
};

template <> struct EnumTraits<DefaultProxy> {
    static constexpr std::string_view typeName = "DefaultProxy";
    static constexpr std::array<std::string_view, 3> names{"lowest", "balance", "first"};
    static constexpr std::array<std::string_view, 3> keys{"lowest", "balance", "first"};
};

template <> struct EnumTraits<IPv6Mode> {
    static constexpr std::string_view typeName = "IPv6Mode";
    static constexpr std::array<std::string_view, 3> names{"ipv4Only", "preferIPv4", "preferIPv6"};
    // ipv6ModeFromKey reads these keys leniently instead of going through enumFromKey.
    static constexpr std::array<std::string_view, 3> keys{"ipv4_only", "prefer_ipv4", "prefer_ipv6"};
};

template <> struct EnumTraits<DomainStrategy> {
    static constexpr std::string_view typeName = "DomainStrategy";
    static constexpr std::array<std::string_view, 5> names{"auto", "preferIpv6", "preferIpv4", "ipv4Only", "ipv6Only"};
    static constexpr std::array<std::string_view, 5> keys{"", "prefer_ipv6", "prefer_ipv4", "ipv4_only", "ipv6_only"};
};

template <> struct EnumTraits<SpeedTestDirection> {
    static constexpr std::string_view typeName = "SpeedTestDirection";
    // SpeedTestDirection and TunImplementation carry only names, with no keys array.
    static constexpr std::array<std::string_view, 3> names{"download", "upload", "both"};
};

template <> struct EnumTraits<TunImplementation> {
    static constexpr std::string_view typeName = "TunImplementation";
    static constexpr std::array<std::string_view, 4> names{"sing15", "mixed", "system", "gvisor"};
};

template <> struct EnumTraits<ChainStatus> {
    static constexpr std::string_view typeName = "ChainStatus";
    static constexpr std::array<std::string_view, 3> names{"off", "extraSecurity", "unblocker"};
    static constexpr std::array<std::string_view, 3> keys{"off", "extra_security", "unblocker"};
};

template <> struct EnumTraits<ChainMode> {
    static constexpr std::string_view typeName = "ChainMode";
    static constexpr std::array<std::string_view, 3> names{"psiphon", "warp", "profile"};
    // "warp_auto" is also the key of WarpTunnel::auto_, which is why chainModeFromKey tries
    // WarpTunnel first.
    static constexpr std::array<std::string_view, 3> keys{"psiphon", "warp_auto", "profile"};
};

template <> struct EnumTraits<WarpTunnel> {
    static constexpr std::string_view typeName = "WarpTunnel";
    static constexpr std::array<std::string_view, 4> names{"auto", "wireguard", "amneziaWg", "masque"};
    static constexpr std::array<std::string_view, 4> keys{"warp_auto", "warp", "warp_awg", "warp_masque"};
};

template <> struct EnumTraits<WarpEndpointSource> {
    static constexpr std::string_view typeName = "WarpEndpointSource";
    static constexpr std::array<std::string_view, 3> names{"profile", "scan", "custom"};
    static constexpr std::array<std::string_view, 3> keys{"profile", "scan", "custom"};
};

template <> struct EnumTraits<PsiphonRegion> {
    static constexpr std::string_view typeName = "PsiphonRegion";
    static constexpr std::array<std::string_view, 32> names{
        "auto",    "austria",  "australia", "belgium", "bulgaria", "canada",    "switzerland",   "czechRepublic",
        "germany", "denmark",  "estonia",   "spain",   "finland",  "france",    "unitedKingdom", "croatia",
        "hungary", "ireland",  "india",     "italy",   "japan",    "latvia",    "netherlands",   "norway",
        "poland",  "portugal", "romania",   "serbia",  "sweden",   "singapore", "slovakia",      "unitedStates"};
    // Each region's key is its upper-case two-letter country code, with "AUTO" for auto_.
    // present() lower-cases the key for the catalogue.
    static constexpr std::array<std::string_view, 32> keys{
        "AUTO", "AT", "AU", "BE", "BG", "CA", "CH", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GB", "HR",
        "HU",   "IE", "IN", "IT", "JP", "LV", "NL", "NO", "PL", "PT", "RO", "RS", "SE", "SG", "SK", "US"};
};

// There is no keys array here. proxyTypeFromJson matches input against these lower-case names.
template <> struct EnumTraits<ProxyType> {
    static constexpr std::string_view typeName = "ProxyType";
    static constexpr std::array<std::string_view, 32> names{
        "direct", "block",     "dns",       "socks",    "http",         "shadowsocks", "vmess",     "trojan",
        "naive",  "wireguard", "awg",       "hysteria", "tor",          "ssh",         "shadowtls", "shadowsocksr",
        "vless",  "tuic",      "hysteria2", "mieru",    "selector",     "urltest",     "balancer",  "warp",
        "xvless", "xvmess",    "xtrojan",   "xfreedom", "xshadowsocks", "xsocks",      "invalid",   "unknown"};
};

// The service modes offered to the user; `router` is not among them.
inline constexpr std::array<ServiceMode, 3> serviceModeChoices{ServiceMode::proxy, ServiceMode::systemProxy,
                                                               ServiceMode::tun};

// Lenient reading of a stored IPv6 mode: "prefer_ipv4", "prefer_ipv6" or "ipv6_only", anything else
// is IPv4 only. The options document does not use it.
IPv6Mode ipv6ModeFromKey(QStringView key);

// A hop mode text: any WARP tunnel key is `warp`, otherwise the mode with that key.
std::optional<ChainMode> chainModeFromKey(QStringView key);

// A stored hop mode by name; only `psiphon` and `warp` are taken, anything else is the fallback.
ChainMode chainModeFromStored(QStringView name, ChainMode fallback);

// The lower-cased text among the names, else `unknown`.
ProxyType proxyTypeFromJson(QStringView text);
// Returns fixed English display text for each type, independent of the catalogue, and an empty
// string for an out-of-range value.
QString label(ProxyType type);

// Each overload looks up translated display text under a per-enum catalogue prefix. WarpTunnel
// instead returns fixed text for every tunnel except auto.
QString present(ServiceMode value, const Translations &t);
QString present(BalancerStrategy value, const Translations &t);
QString present(DefaultProxy value, const Translations &t);
QString present(IPv6Mode value, const Translations &t);
QString present(DomainStrategy value, const Translations &t);
QString present(TunImplementation value, const Translations &t);
QString present(ChainMode value, const Translations &t);
QString present(WarpTunnel value, const Translations &t);
QString present(WarpEndpointSource value, const Translations &t);
QString present(PsiphonRegion value, const Translations &t);

// Returns the matching description text, looked up under the same prefix with "Description"
// appended to the last segment.
QString describe(BalancerStrategy value, const Translations &t);
QString describe(DefaultProxy value, const Translations &t);
QString describe(IPv6Mode value, const Translations &t);

} // namespace wendrake
