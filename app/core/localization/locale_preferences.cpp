#include "core/localization/locale_preferences.h"

#include "core/logger/logger.h"

namespace wendrake {

AppLocale localeFromStored(const std::optional<QString> &stored, const std::function<AppLocale()> &deviceLocale)
{
    if (!stored)
        return deviceLocale();
    if (*stored == u"zh")
        return AppLocale::zhCn;
    if (const auto locale = appLocaleFromName(*stored))
        return *locale;
    appLogger(QStringLiteral("LocalePreferences"))
        .error(QStringLiteral("error setting locale: [%1]").arg(*stored),
               QStringLiteral("no locale is named [%1]").arg(*stored));
    return AppLocale::en;
}

} // namespace wendrake
