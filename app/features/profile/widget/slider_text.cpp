/*
 * Formats a whole-hour update interval as auto, hours, or days plus the remaining hours.
 */
#include "features/profile/widget/slider_text.h"

#include "core/localization/translations.h"

namespace wendrake {

QString genSliderText(const Translations &t, int hours)
{
    if (hours <= 0)
        return t.common.auto_();
    if (hours < 24)
        return t.common.interval.hour(hours);
    // For example, 49 hours gives day(2) then hour(1), and 24 gives day(1) then hour(0).
    return t.common.interval.day(hours / 24) + u' ' + t.common.interval.hour(hours % 24);
}

} // namespace wendrake
