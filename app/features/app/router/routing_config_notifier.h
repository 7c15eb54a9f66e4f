#pragma once

#include "core/provider/provider.h"
#include "core/router/route_table.h"

#include <functional>

namespace wendrake {

// The current route table: loadingConfig until the width class is measured, then the table of
// the layout (mobile or not) with the profiles branch while a profile exists.
RoutingConfigRef buildRoutingConfig(Ref &ref);
extern const Provider<RoutingConfigRef> routingConfigNotifierProvider;

// The redirect of every real table: the first-run gate, incoming links (an import link opens the
// add-profile sheet after the frame; any other link may open only an allowed page), and the
// chain-options gate.
std::optional<QString> routeRedirect(ProviderContainer &container, const RoutingConfig &table, const QUrl &location,
                                     const QString &matchedLocation);

// What an import link starts: the add-profile sheet, asking first.
using ImportLinkHandler = std::function<void(const QString &url)>;
extern const Provider<ImportLinkHandler> importLinkHandlerProvider;

} // namespace wendrake
