/*
 * Serialises SingboxConfigOption to and from the options JSON and renders it as text, all driven
 * by one static table of field descriptors. Each descriptor ties together a kebab-case document
 * key, a display name and a member pointer. Each is built as required, as withDefault (carrying a
 * fallback value) or as secret. toJson, fromJson and toString all pass the same table to the
 * optionjson helpers, so the keys, their order and the text form stay in step.
 */
#include "singbox/model/singbox_config_option.h"

namespace wendrake {

using optionjson::required;
using optionjson::secret;
using optionjson::withDefault;

namespace {

// The table is a function-local static, built on the first call and shared by every later call.
// Returning by reference avoids copying the tuple on each use.
const auto &configFields()
{
    using R = SingboxConfigOption;
    // Entries follow the struct's declaration order, and a member takes part in serialisation only
    // through its entry here. withDefault entries carry their fallback inline, such as -1 for
    // keep-top, false for router-mode, balance for default-proxy and empty lists for the keep
    // lists. The password is built with secret, and the rest are required.
    static const auto fields = std::tuple{
        required("region", "region", &R::region),
        required("balancer-strategy", "balancerStrategy", &R::balancerStrategy),
        withDefault("default-proxy", "defaultProxy", &R::defaultProxy, DefaultProxy::balance),
        withDefault("use-system-tls-engine", "useSystemTlsEngine", &R::useSystemTlsEngine, true),
        required("execute-config-as-is", "executeConfigAsIs", &R::executeConfigAsIs),
        required("log-level", "logLevel", &R::logLevel),
        withDefault("log-level-until", "logLevelUntil", &R::logLevelUntil, std::nullopt),
        withDefault("log-level-after", "logLevelAfter", &R::logLevelAfter, std::nullopt),
        required("resolve-destination", "resolveDestination", &R::resolveDestination),
        required("ipv6-mode", "ipv6Mode", &R::ipv6Mode),
        required("remote-dns-address", "remoteDnsAddress", &R::remoteDnsAddress),
        required("remote-dns-domain-strategy", "remoteDnsDomainStrategy", &R::remoteDnsDomainStrategy),
        required("direct-dns-address", "directDnsAddress", &R::directDnsAddress),
        required("direct-dns-domain-strategy", "directDnsDomainStrategy", &R::directDnsDomainStrategy),
        required("mixed-port", "mixedPort", &R::mixedPort),
        required("tproxy-port", "tproxyPort", &R::tproxyPort),
        required("direct-port", "directPort", &R::directPort),
        required("redirect-port", "redirectPort", &R::redirectPort),
        required("enable-mixed-port", "enableMixedPort", &R::enableMixedPort),
        required("enable-tproxy-port", "enableTproxyPort", &R::enableTproxyPort),
        required("enable-direct-port", "enableDirectPort", &R::enableDirectPort),
        required("enable-redirect-port", "enableRedirectPort", &R::enableRedirectPort),
        required("tun-implementation", "tunImplementation", &R::tunImplementation),
        required("mtu", "mtu", &R::mtu),
        required("strict-route", "strictRoute", &R::strictRoute),
        required("connection-test-url", "connectionTestUrl", &R::connectionTestUrl),
        withDefault("ipinfo-url", "ipinfoUrl", &R::ipinfoUrl, std::nullopt),
        withDefault("keep-top", "keepTop", &R::keepTop, -1),
        withDefault("keep-top-quick", "keepTopQuick", &R::keepTopQuick, false),
        withDefault("keep-top-countries", "keepTopCountries", &R::keepTopCountries, QStringList{}),
        withDefault("keep-top-pinned", "keepTopPinned", &R::keepTopPinned, QStringList{}),
        withDefault("keep-tags", "keepTags", &R::keepTags, QStringList{}),
        required("url-test-interval", "urlTestInterval", &R::urlTestInterval),
        required("enable-clash-api", "enableClashApi", &R::enableClashApi),
        required("clash-api-port", "clashApiPort", &R::clashApiPort),
        required("enable-tun", "enableTun", &R::enableTun),
        withDefault("router-mode", "routerMode", &R::routerMode, false),
        required("set-system-proxy", "setSystemProxy", &R::setSystemProxy),
        required("allow-connection-from-lan", "allowConnectionFromLan", &R::allowConnectionFromLan),
        secret("lan-sharing-password", "lanSharingPassword", &R::lanSharingPassword),
        required("lan-sharing-port", "lanSharingPort", &R::lanSharingPort),
        required("local-proxy-auth", "localProxyAuth", &R::localProxyAuth),
        required("local-proxy-in-vpn", "localProxyInVpn", &R::localProxyInVpn),
        required("enable-fake-dns", "enableFakeDns", &R::enableFakeDns),
        required("independent-dns-cache", "independentDnsCache", &R::independentDnsCache),
        required("route-rule", "routeRule", &R::routeRule),
        required("tls-tricks", "tlsTricks", &R::tlsTricks),
        required("chain-status", "chainStatus", &R::chainStatus),
        required("extra-security", "extraSecurity", &R::extraSecurity),
        required("unblocker", "unblocker", &R::unblocker),
    };
    // Pins the descriptor count at 50. Adding or removing a descriptor fails to compile until this
    // number changes with it, though a struct member with no descriptor goes unnoticed.
    static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(fields)>> == 50);
    return fields;
}

} // namespace

OptionJson SingboxConfigOption::toJson() const
{
    // Builds the document from this record through the shared field table.
    return optionjson::writeRecord(*this, configFields());
}

// No nlohmann exception may reach the caller, whatever the document holds.
OptionJsonResult<SingboxConfigOption> SingboxConfigOption::fromJson(const OptionJson &json)
{
    try {
        // readRecord reports its own failures through the expected result. The catch turns any
        // nlohmann::json::exception thrown while reading into an error value as well.
        return optionjson::readRecord(json, configFields());
    } catch (const nlohmann::json::exception &e) {
        // The error's first field is left empty, and the second carries the exception's what()
        // text decoded as UTF-8.
        return std::unexpected(OptionJsonError{QString(), QString::fromUtf8(e.what())});
    }
}

QString SingboxConfigOption::toString() const
{
    // "SingboxConfigOption" is the record name passed to textForm together with the same
    // descriptors.
    return optionjson::textForm("SingboxConfigOption", *this, configFields());
}

} // namespace wendrake
