/*
 * Builds the route table from the width class and whether any profile exists, and supplies its
 * redirect, which decides where a location really goes. Until first run is done, that is the
 * intro. Import links go to home and open the add-profile sheet. Other links open only an allowed
 * page. Chain options without a profile go to settings. Import links are deferred by a timer, then
 * wait for the window's context before the sheet opens.
 */
#include "routing_config_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/logger/logger.h"
#include "core/preferences/general_preferences.h"
#include "core/router/app_router.h"
#include "core/router/breakpoint.h"
#include "core/router/link_guard.h"
#include "core/router/root_nav_key.h"
#include "features/profile/notifier/active_profile_notifier.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace wendrake {

namespace {

Logger &loggy()
{
    return appLogger(QStringLiteral("RoutingConfigNotifier"));
}

// A link can arrive before the window has its first frame (a start from the link itself, or a
// silent start in the tray): it waits for the root view instead of being dropped.
QCoro::Task<void> addWhenShown(QPointer<ProviderContainer> container, QString url)
{
    // Logs once, before the wait starts.
    if (!rootNavKey().hasCurrentContext())
        loggy().info(QStringLiteral("a link waits for the window"));
    // Each contextChanged is checked again, since a change may still leave no context; the loop
    // also ends when the container is destroyed.
    while (container && !rootNavKey().hasCurrentContext())
        co_await qCoro(&rootNavKey(), &RootNavKey::contextChanged);
    if (container)
        co_await container->read(bottomSheetsNotifierProvider)->showAddProfile(url, true);
}

void scheduleImport(ProviderContainer &container, const QString &link)
{
    // Deferred to the next event-loop turn so the import does not start inside the redirect; the
    // QPointer skips it if the container is gone by then.
    QTimer::singleShot(0, &container, [c = QPointer<ProviderContainer>(&container), link] {
        if (c)
            c->read(importLinkHandlerProvider)(link);
    });
}

} // namespace

const Provider<ImportLinkHandler> importLinkHandlerProvider(
    QStringLiteral("importLinkHandlerProvider"), Lifetime::keepAlive, [](Ref &ref) -> ImportLinkHandler {
        QPointer<ProviderContainer> container(&ref.container());
        return [container](const QString &url) {
            if (container)
                launchDetached(addWhenShown(container, url));
        };
    });

std::optional<QString> routeRedirect(ProviderContainer &container, const RoutingConfig &table, const QUrl &location,
                                     const QString &matchedLocation)
{
    std::optional<QString> link;
    // The link has one source, in this order: the location itself when its scheme is a deep-link
    // one, else the pending link (taken and cleared), else a url query item.
    if (isDeepLinkScheme(location.scheme())) {
        link = location.toString(QUrl::FullyEncoded);
    } else if (!pendingDeepLink().isEmpty()) {
        link = std::exchange(pendingDeepLink(), QString());
    } else {
        const QUrlQuery query(location.query(QUrl::FullyEncoded));
        if (query.hasQueryItem(QStringLiteral("url")))
            link = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    }

    if (!container.read(Preferences::introCompleted)->state()) {
        if (!link)
            return QStringLiteral("/intro");
        // Example: a pending link a?b=c before first run gives /intro?url=a%3Fb%3Dc, so the intro
        // keeps the link for the next pass.
        return QStringLiteral("/intro?url=") + QString::fromUtf8(QUrl::toPercentEncoding(*link));
    }

    // Once first run is done, the intro is left for home; a carried import link is scheduled
    // rather than lost.
    if (matchedLocation == QStringLiteral("/intro")) {
        if (link && isImportLink(*link))
            scheduleImport(container, *link);
        return QStringLiteral("/home");
    }
    if (link && isImportLink(*link)) {
        scheduleImport(container, *link);
        return QStringLiteral("/home");
    }
    if (!link) {
        // Without a link, chain-options goes to settings only when the profile list is known and
        // empty; while it is loading, the location stands.
        if (matchedLocation.contains(QStringLiteral("chain-options"))) {
            const auto any = container.read(hasAnyProfileProvider);
            if (any.hasValue() && !*any.value())
                return QStringLiteral("/settings");
        }
        return std::nullopt;
    }
    // Any other link may open only the page allowedLinkLocation gives for this table; otherwise it
    // goes home with a warning.
    if (const auto allowed = allowedLinkLocation(table, *link))
        return *allowed;
    loggy().warning(QStringLiteral("a link [%1] names no page it may open, going home").arg(linkOrigin(*link)));
    return QStringLiteral("/home");
}

RoutingConfigRef buildRoutingConfig(Ref &ref)
{
    const std::optional<bool> mobile = ref.watch(isMobileBreakpointProvider);
    // Followed on every layout: the chain-options gate of the redirect reads it.
    const auto any = ref.watch(hasAnyProfileProvider);
    // On mobile the profiles branch is never added; elsewhere it is added only when hasAnyProfile
    // holds true.
    const bool anyProfile = mobile.value_or(false) ? false : any.hasValue() && *any.value();
    // Until the width class is known, the loading table is returned; the router provider keeps the
    // splash while it sees that table.
    if (!mobile)
        return loadingConfig();
    auto config = std::make_shared<RoutingConfig>();
    config->branches = shellBranches(*mobile, anyProfile);
    config->routes = {introRoute()};
    QPointer<ProviderContainer> container(&ref.container());
    // The redirect holds a raw pointer to its own table; the closure is stored in that table, so
    // the pointer lives as long as the closure.
    const RoutingConfig *table = config.get();
    config->redirect = [container, table](const QUrl &location, const QString &matched) -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        return routeRedirect(*container, *table, location, matched);
    };
    // Caps chained redirects at five.
    config->redirectLimit = 5;
    return config;
}

const Provider<RoutingConfigRef> routingConfigNotifierProvider(QStringLiteral("routingConfigNotifierProvider"),
                                                               Lifetime::keepAlive, buildRoutingConfig);

} // namespace wendrake
