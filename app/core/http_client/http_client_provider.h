#pragma once

#include "core/http_client/app_http_client.h"
#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// The options of the local proxy that the HTTP client follows.
struct ConfigOptions {
    static const PreferencesProvider<int> mixedPort;
    static const PreferencesProvider<bool> localProxyAuth;
    // Secret: its value never reaches a log line.
    static const PreferencesProvider<QString> lanSharingPassword;
};

// Kept alive; needs the application information and the preferences store to be ready.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;

} // namespace wendrake
