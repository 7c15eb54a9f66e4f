#include "entry.h"

#include "bootstrap.h"

#include <QQmlApplicationEngine>

extern "C" int wendrake_app_entry(QQmlApplicationEngine *engine, const QStringList *args)
{
    return wendrake::wendrakeMain(*engine, args ? *args : QStringList());
}
