#pragma once

#include <QStringList>

class QQmlApplicationEngine;
namespace wendrake {
class MethodChannels;
}

// What the launcher calls after it loaded the library: the engine it hosts, its arguments and the
// channels it serves and listens on (it keeps them alive until the engine is gone).
extern "C" __attribute__((visibility("default"))) int
wendrake_app_entry(QQmlApplicationEngine *engine, const QStringList *args, wendrake::MethodChannels *channels);
using WendrakeAppEntry = int (*)(QQmlApplicationEngine *, const QStringList *, wendrake::MethodChannels *);
