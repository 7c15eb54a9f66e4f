#pragma once

#include "core/http_client/app_http_client.h"
#include "core/provider/provider.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

namespace wendrake {

// The IP-geolocation service the introduction asks when the offline detection fails: a build
// setting (no lookup while it is empty) and the client's limits. Tests point it at loopback.
struct RegionLookupSettings {
    QUrl base;
    HttpClientSettings http;
};
// The build's service with a 2 s time-out.
RegionLookupSettings defaultRegionLookupSettings();
extern const Provider<RegionLookupSettings> regionLookupSettingsProvider;

// The User-Agent the lookup sends: that of a common desktop browser.
inline constexpr auto kRegionLookupUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:123.0) Gecko/20100101 Firefox/123.0";

struct RegionLookupFailure {
    // The service's status when it answered with anything but 200.
    std::optional<int> status;
    QString detail;
};

// GET "/geoip/" of the service: the text of "country_code" ("" when missing or null). An answer
// that is not 200 fails with its status; no address, a transport error, a body that is not a
// JSON object (or larger than 64 KiB) or a field that is not text fail without one.
QCoro::Task<std::expected<QString, RegionLookupFailure>> lookUpCountryCode(RegionLookupSettings settings);

} // namespace wendrake
