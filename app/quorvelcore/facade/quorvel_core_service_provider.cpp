/*
 * Provides one kept-alive QuorvelCoreService built over the platform's core interface; its custom
 * deleter disposes that interface before the facade itself is deleted.
 */
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include "core/directories/app_directories.h"
#include "core/notification/in_app_notification_provider.h"

namespace wendrake {

const Provider<std::shared_ptr<QuorvelCoreService>>
    quorvelCoreServiceProvider(QStringLiteral("quorvelCoreServiceProvider"), Lifetime::keepAlive, [](Ref &ref) {
        ref.watch(appDirectoriesProvider);
        ref.watch(inAppNotificationControllerProvider);
        auto service = std::shared_ptr<QuorvelCoreService>(
            new QuorvelCoreService(ref.container(), getCoreInterface()), [](QuorvelCoreService *s) {
                // The interface releases its channels and timers before the facade goes.
                auto finish = [](QuorvelCoreService *doomed) -> QCoro::Task<void> {
                    co_await doomed->coreInterface().dispose();
                    // Deletion waits for the event loop and comes only after dispose() completed.
                    doomed->deleteLater();
                };
                // The deleter starts the disposal coroutine without awaiting it, so releasing the
                // last reference returns at once while disposal runs on.
                finish(s);
            });
        return service;
    });

} // namespace wendrake
