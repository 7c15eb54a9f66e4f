#pragma once

#include <QStringList>

class QQmlApplicationEngine;

// What the launcher calls after it loaded the library: the engine it hosts and its arguments.
extern "C" __attribute__((visibility("default"))) int wendrake_app_entry(QQmlApplicationEngine *engine,
                                                                          const QStringList *args);
using WendrakeAppEntry = int (*)(QQmlApplicationEngine *, const QStringList *);
