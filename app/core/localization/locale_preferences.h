#pragma once

#include "core/localization/app_locale.h"

#include <QString>

#include <functional>
#include <optional>

namespace wendrake {

// The preference that keeps the user's choice of locale.
inline constexpr auto kLocalePreferenceKey = "locale";

// What the stored text of "locale" chooses: the device's locale when nothing is stored, "zh" for
// zhCn, the value of that name otherwise, and English (with an error record) for a name that names
// nothing ("pt_BR", "PtBr"); the stored text is left as it is.
AppLocale localeFromStored(const std::optional<QString> &stored, const std::function<AppLocale()> &deviceLocale);

} // namespace wendrake
