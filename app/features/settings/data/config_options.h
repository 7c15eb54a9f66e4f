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

    // The chain the user chose; the builder does not send it (chains stay off towards the core).
    static const PreferencesProvider<ChainStatus, QString> chainStatus;
    // Read as psiphon or warp only; anything else gives the mode's default.
    static const PreferencesProvider<ChainMode, QString> extraSecurityMode;
    static const PreferencesProvider<ChainMode, QString> unblockerMode;

    // Megabytes per speed test; the tests hold it to 1..50.
    static const PreferencesProvider<int> uploadTestSize;
    // How many of the fastest proxies a page speed test covers.
    static const PreferencesProvider<int> uploadTestLimit;
    static const PreferencesProvider<SpeedTestDirection, QString> speedTestDirection;

    // The core's options built from the store, rebuilt whenever one of them changes. Keep-top
    // values and chains come from the profile's override, not from here.
    static const Provider<SingboxConfigOption> singboxConfigOptions;
};

} // namespace wendrake
