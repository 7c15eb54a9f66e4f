/*
 * Builds the app's single InAppNotificationController and keeps it alive. Its deleter calls
 * deleteLater, so the QObject is destroyed from the event loop and not inside the release.
 */
#include "core/notification/in_app_notification_provider.h"

namespace wendrake {

const Provider<std::shared_ptr<InAppNotificationController>> inAppNotificationControllerProvider(
    QStringLiteral("inAppNotificationControllerProvider"), Lifetime::keepAlive, [](Ref &) {
        return std::shared_ptr<InAppNotificationController>(new InAppNotificationController(),
                                                            [](InAppNotificationController *c) { c->deleteLater(); });
    });

} // namespace wendrake
