#pragma once

#include <QString>

namespace wendrake {

class Translations;

// The text of an update interval of whole hours: "Auto" for 0, hours below a day, else days and
// the remaining hours ("1 day ", "1 day 1 hour"). The manual form and the details page show it.
QString genSliderText(const Translations &t, int hours);

} // namespace wendrake
