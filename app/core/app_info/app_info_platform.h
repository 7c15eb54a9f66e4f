#pragma once

#include "core/app_info/app_info.h"

// What differs between the platforms; one implementation file per platform.
namespace wendrake::platform {

QString operatingSystem();
QString operatingSystemVersion();
// How the running program was installed, when the build names no channel.
Release installedRelease();

} // namespace wendrake::platform
