#pragma once

#include "core/provider/provider.h"

#include <QString>

#include <expected>

namespace wendrake {

// $XDG_CONFIG_HOME/autostart/wendrake.desktop
QString autoStartEntryPath();

// Whether the autostart entry starts the program at login: it exists and is neither hidden nor
// switched off. An entry that cannot be read is an error.
std::expected<bool, QString> readAutoStartEntry(const QString &path);

// Whether start at login is on. A failing read is logged and counts as off.
extern const AsyncProvider<bool> autoStartNotifierProvider;

} // namespace wendrake
