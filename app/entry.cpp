/*
 * Serves as the C-linkage entry the launcher calls: it lowers the background priority, marks the
 * program idle, installs the launcher's channels and listens for second starts, then hands over to
 * wendrakeMain.
 */
#include "entry.h"

#include "bootstrap.h"
#include "core/platform/launcher_channels.h"
#include "core/utils/background_priority.h"
#include "second_start.h"

#include <QQmlApplicationEngine>

extern "C" int wendrake_app_entry(QQmlApplicationEngine *engine, const QStringList *args,
                                  wendrake::MethodChannels *channels)
{
    wendrake::setBackgroundPriority(wendrake::kProgramBackgroundPriority);
    wendrake::setBackgroundIdle(true);
    wendrake::useLauncherChannels(channels);
    // The channels are installed first because receiveSecondStarts takes them from
    // launcherChannels().
    wendrake::receiveSecondStarts(wendrake::launcherChannels());
    // Null arguments become an empty list.
    return wendrake::wendrakeMain(*engine, args ? *args : QStringList());
}
