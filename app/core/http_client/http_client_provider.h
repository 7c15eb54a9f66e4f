#pragma once

#include "core/http_client/app_http_client.h"
#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// Whether the application's own core runs: the core link sets it as the core's status moves, and
// the HTTP client uses the local proxy only while it holds.
class CoreRunningNotifier : public Notifier {
public:
    bool state() const { return m_running; }
    void set(bool running);

private:
    bool m_running = false;
};

extern const Provider<std::shared_ptr<CoreRunningNotifier>> coreRunningProvider;

// Kept alive; needs the application information and the preferences store to be ready.
extern const Provider<std::shared_ptr<AppHttpClient>> httpClientProvider;

} // namespace wendrake
