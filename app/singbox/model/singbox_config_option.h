#pragma once

#include "singbox/model/iso_date_time.h"
#include "singbox/model/log_level.h"
#include "singbox/model/option_json.h"
#include "singbox/model/singbox_config_enum.h"
#include "singbox/model/singbox_nested_option.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace wendrake {

// Every connection option sent to the core, as one value. Its document always holds all 50
// keys in declaration order; the settings decide whether options changed by equality.
struct SingboxConfigOption {
    QString region{}; // a `Region` name
    BalancerStrategy balancerStrategy = BalancerStrategy::roundRobin;
    DefaultProxy defaultProxy = DefaultProxy::balance;
    bool useSystemTlsEngine = true;
    bool executeConfigAsIs = false;
    LogLevel logLevel = LogLevel::warn;
    std::optional<IsoDateTime> logLevelUntil{};
    std::optional<LogLevel> logLevelAfter{};
    bool resolveDestination = false;
    IPv6Mode ipv6Mode = IPv6Mode::ipv4Only;
    QString remoteDnsAddress{};
    DomainStrategy remoteDnsDomainStrategy = DomainStrategy::auto_;
    QString directDnsAddress{};
    DomainStrategy directDnsDomainStrategy = DomainStrategy::auto_;
    std::int64_t mixedPort = 0;
    std::int64_t tproxyPort = 0;
    std::int64_t directPort = 0;
    std::int64_t redirectPort = 0;
    bool enableMixedPort = false;
    bool enableTproxyPort = false;
    bool enableDirectPort = false;
    bool enableRedirectPort = false;
    TunImplementation tunImplementation = TunImplementation::sing15;
    std::int64_t mtu = 0;
    bool strictRoute = false;
    QString connectionTestUrl{};
    std::optional<QString> ipinfoUrl{};
    std::int64_t keepTop = -1;
    bool keepTopQuick = false;
    QStringList keepTopCountries{};
    QStringList keepTopPinned{};
    QStringList keepTags{};
    std::chrono::microseconds urlTestInterval{0};
    bool enableClashApi = false;
    std::int64_t clashApiPort = 0;
    bool enableTun = false;
    bool routerMode = false;
    bool setSystemProxy = false;
    bool allowConnectionFromLan = false;
    QString lanSharingPassword{}; // a user secret
    std::int64_t lanSharingPort = 0;
    bool localProxyAuth = false;
    bool localProxyInVpn = false;
    bool enableFakeDns = false;
    bool independentDnsCache = false;
    // The proto3 JSON form of a `config.RouteRule`, carried as the object it is.
    OptionJson routeRule = OptionJson::object();
    SingboxTlsTricks tlsTricks{};
    ChainStatus chainStatus = ChainStatus::off;
    SingboxExtraSecurityOption extraSecurity{};
    SingboxUnblockerOption unblocker{};

    // Callers dump it themselves: compact for the core, two-space indented for the export.
    WENDRAKE_OPTION_RECORD_API(SingboxConfigOption)
};

} // namespace wendrake
