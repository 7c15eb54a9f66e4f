#include "entry.h"

#include "bootstrap.h"
#include "core/platform/launcher_channels.h"

#include <QQmlApplicationEngine>

extern "C" int wendrake_app_entry(QQmlApplicationEngine *engine, const QStringList *args,
                                  wendrake::MethodChannels *channels)
{
    wendrake::useLauncherChannels(channels);
    return wendrake::wendrakeMain(*engine, args ? *args : QStringList());
}
