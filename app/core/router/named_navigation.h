#pragma once

#include "core/provider/provider.h"

#include <QString>

#include <functional>

namespace wendrake {

// Opens a page of the application's router by its route name; false when nothing is open yet.
// Declared here for the shell's services and defined where the router is built.
using NamedNavigation = std::function<bool(const QString &routeName)>;
extern const Provider<NamedNavigation> namedNavigationProvider;

} // namespace wendrake
