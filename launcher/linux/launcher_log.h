/*
 * Declares the launcher's logging category, defined once in launcher_host.cpp.
 */
#pragma once

#include <QLoggingCategory>

namespace wendrake::launcher {
Q_DECLARE_LOGGING_CATEGORY(launcherLog)
}
