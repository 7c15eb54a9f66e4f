/*
 * Builds the application's router and feeds it. A refresh object turns new deep links and changes
 * of the first-run flag into router refreshes. A guard lets a profile route through only for a
 * stored profile. Each routing table is copied into rConfig, and the splash is removed once a real
 * table arrives.
 */
#include "router_notifier.h"

#include "core/deep_link/app_links.h"
#include "core/preferences/general_preferences.h"
#include "core/splash/native_splash.h"
#include "features/app/router/routing_config_notifier.h"
#include "features/profile/data/profile_repository.h"

#include <QTimer>

namespace wendrake {

RefreshListenable::RefreshListenable(Ref &ref, QObject *parent) : QObject(parent)
{
    QPointer<RefreshListenable> self(this);
    // Keeps the link stream, and with it the scheme registration, alive as long as the router.
    ref.listen(myAppLinksProvider, [self](const auto &, const AsyncValue<QString> &next) {
        // Loading, error and empty values are ignored; only a present link is stored as pending,
        // for the redirect to take.
        if (!self || next.isLoading() || next.hasError() || !next.value())
            return;
        pendingDeepLink() = *next.value();
        emit self->notified();
    });
    ref.listen(Preferences::introCompleted, [self](const auto &, const auto &) {
        if (self)
            emit self->notified();
    });
}

QCoro::Task<bool> profileRouteGuard(QPointer<ProviderContainer> container, RouteMatch match)
{
    const QString id = match.pathParameters.value(QStringLiteral("id")).toString();
    // A route without an id parameter passes the guard.
    if (id.isEmpty())
        co_return true;
    if (!container)
        co_return false;
    const auto repository = co_await container->future(profileRepositoryProvider);
    // The container is checked again because it may have been destroyed during the await.
    if (!repository || !container)
        co_return false;
    const auto found = co_await repository->repository->getById(id);
    // A failed lookup blocks the route just like an absent profile.
    co_return found && found->has_value();
}

const Provider<std::shared_ptr<AppRouter>> routerNotifierProvider(
    QStringLiteral("routerNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The deleter uses deleteLater, so the router is destroyed from the event loop.
        auto router = std::shared_ptr<AppRouter>(new AppRouter(QStringLiteral("/home")),
                                                 [](AppRouter *r) { r->deleteLater(); });
        QPointer<ProviderContainer> container(&ref.container());
        router->setGuard([container](RouteMatch match) { return profileRouteGuard(container, std::move(match)); });
        ref.listen(
            routingConfigNotifierProvider,
            [](const auto &, const RoutingConfigRef &next) {
                rConfig().setValue(next);
                // After the frame that shows the first real table; the splash acts on its first removal only.
                if (next != loadingConfig())
                    QTimer::singleShot(0, &NativeSplash::instance(), &NativeSplash::remove);
            },
            true);
        // Parented to the router, so its listening ends when the router is deleted.
        auto *refresh = new RefreshListenable(ref, router.get());
        QObject::connect(refresh, &RefreshListenable::notified, router.get(), &AppRouter::refresh);
        return router;
    });

} // namespace wendrake
