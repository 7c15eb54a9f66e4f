#pragma once

#include "core/provider/provider.h"
#include "core/router/app_router.h"

#include <QObject>

#include <memory>

namespace wendrake {

// The router's refresh input: a new deep link becomes the pending link, and a change of the
// first-run flag re-evaluates the location. Listening lasts as long as the router.
class RefreshListenable : public QObject {
    Q_OBJECT
public:
    RefreshListenable(Ref &ref, QObject *parent);
signals:
    void notified();
};

// The profile a location names must be a stored one.
QCoro::Task<bool> profileRouteGuard(QPointer<ProviderContainer> container, RouteMatch match);

// The application's one router, built once and kept alive; it follows routingConfigNotifierProvider
// through rConfig and removes the start-up splash after the first real table.
extern const Provider<std::shared_ptr<AppRouter>> routerNotifierProvider;

} // namespace wendrake
