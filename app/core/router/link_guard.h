#pragma once

#include "core/router/route_table.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace wendrake {

// The URL schemes the program is registered for, in registration order.
const QStringList &deepLinkSchemes();
bool isDeepLinkScheme(const QString &scheme);

// Whether a link of one of our schemes asks to import a profile (its host is "import").
bool isImportLink(const QString &link);

// The in-app location an outside link of one of our schemes may open: a route of `table` without path parameters,
// and the routing options with their "routeRule" query; every other query is dropped. None for
// anything else (the caller then goes home): outside links never choose a profile, a rule or a
// page with parameters.
std::optional<QString> allowedLinkLocation(const RoutingConfig &table, const QString &link);

// "scheme://host" of a link, short and printable, for log lines; never the path or the query.
QString linkOrigin(const QString &link);

} // namespace wendrake
