#pragma once

#include "core/http_client/app_http_client.h"
#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// Kept alive; needs the application information and the preferences store to be ready.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;

} // namespace wendrake
