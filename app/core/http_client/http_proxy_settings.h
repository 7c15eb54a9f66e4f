#pragma once

#include "core/provider/provider.h"

#include <QString>

namespace wendrake {

// What the application's HTTP client needs of the local proxy.
struct HttpProxySettings {
    // The core's local mixed inbound port.
    int port = 0;
    // The local proxy's password while authentication is on, else empty. Never logged.
    QString secret;

    bool operator==(const HttpProxySettings &) const = default;
};

// Declared here so that the client depends on no feature; the option store defines it.
extern const Provider<HttpProxySettings> httpProxySettingsProvider;

} // namespace wendrake
