#pragma once

#include "core/notification/in_app_notification_controller.h"
#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// The one toast controller of the window; kept alive.
extern const Provider<std::shared_ptr<InAppNotificationController>> inAppNotificationControllerProvider;

} // namespace wendrake
