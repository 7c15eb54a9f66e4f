/*
 * Fixed application details for tests that need an AppInfoEntity: a general release in the prod
 * environment, version 2.0 build 1, on linux.
 */
#pragma once

#include "core/app_info/app_info.h"

namespace wendrake::test {

// A release build of version 2.0 on Linux.
inline AppInfoEntity testAppInfo()
{
    return AppInfoEntity{.name = "Wendrake",
                         .version = "2.0",
                         .buildNumber = "1",
                         .release = Release::general,
                         .operatingSystem = "linux",
                         .operatingSystemVersion = "6",
                         .environment = Environment::prod};
}

} // namespace wendrake::test
