#pragma once

#include "core/preferences/preferences_notifier.h"
#include "singbox/model/log_level.h"
#include "singbox/model/singbox_config_option.h"

namespace wendrake {

// The options of the core kept in the preference store.
struct ConfigOptions {
    // The application's log level; trace and debug turn the core's debug mode on.
    static const PreferencesProvider<LogLevel, QString> logLevel;
    // The core's local mixed inbound port, which the HTTP client probes and proxies through.
    static const PreferencesProvider<int> mixedPort;
    static const PreferencesProvider<bool> localProxyAuth;
    // Secret: its value never reaches a log line.
    static const PreferencesProvider<QString> lanSharingPassword;
    // Stored by key; only the offered choices are read back, anything else is `tun`.
    static const PreferencesProvider<ServiceMode, QString> serviceMode;
    static const PreferencesProvider<bool> hideLocalProxyOnPick;
    // The profile each chain hop runs; none removes the key.
    static const PreferencesProvider<std::optional<QString>> extraSecurityProfileId;
    static const PreferencesProvider<std::optional<QString>> unblockerProfileId;

    // The core's options built from the store, rebuilt whenever one of them changes. Keep-top
    // values and chains come from the profile's override, not from here.
    static const Provider<SingboxConfigOption> singboxConfigOptions;
};

} // namespace wendrake
