#pragma once

#include "core/platform/method_channels.h"

namespace wendrake {

// The channels the launcher handed over at entry; without a launcher (tests, tools) the process's
// own set, which nobody on the other side serves.
MethodChannels &launcherChannels();
void useLauncherChannels(MethodChannels *channels);

} // namespace wendrake
