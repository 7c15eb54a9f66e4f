/*
 * Holds the channel set the launcher hands over at entry, and falls back to a process-local set
 * until one is given.
 */
#include "core/platform/launcher_channels.h"

namespace wendrake {

namespace {
MethodChannels *g_launcherChannels = nullptr;
}

MethodChannels &launcherChannels()
{
    if (!g_launcherChannels) {
        static MethodChannels own;
        return own;
    }
    return *g_launcherChannels;
}

void useLauncherChannels(MethodChannels *channels)
{
    g_launcherChannels = channels;
}

} // namespace wendrake
