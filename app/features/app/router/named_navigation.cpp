/*
 * Supplies NamedNavigation as a kept-alive provider: a closure that asks the router to go to a
 * named route, and yields false once the container has been destroyed.
 */
#include "core/router/named_navigation.h"

#include "features/app/router/router_notifier.h"

#include <QPointer>

namespace wendrake {

const Provider<NamedNavigation> namedNavigationProvider(
    QStringLiteral("namedNavigationProvider"), Lifetime::keepAlive, [](Ref &ref) -> NamedNavigation {
        QPointer<ProviderContainer> container(&ref.container());
        return [container](const QString &routeName) {
            return container && container->read(routerNotifierProvider)->goNamed(routeName);
        };
    });

} // namespace wendrake
