/*
 * Logs a warning naming the preference's key, under the "PreferencesNotifier" logger, when a value
 * from QML cannot be converted.
 */
#include "core/preferences/preferences_notifier.h"

#include "core/logger/logger.h"

namespace wendrake {

void PreferencesNotifierBase::warnNotConverted() const
{
    infraLogger(QStringLiteral("PreferencesNotifier"))
        .warning(QStringLiteral("value does not convert to the type of preference [%1]").arg(key()));
}

} // namespace wendrake
