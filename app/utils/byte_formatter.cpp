/*
 * Turns byte counts into text: scaled divides by 1024 up to the largest fitting unit, and number
 * rounds to two decimals and prints with the locale. size and speed scale the value, while the GiB
 * forms never do.
 */
#include "utils/byte_formatter.h"

#include <cmath>
#include <iterator>

namespace wendrake {

namespace {

const char *const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};

// "0.##": up to two decimals, trailing zeros dropped, no grouping.
QString number(double value, QLocale locale)
{
    // NaN and infinities print as 0.
    if (!std::isfinite(value))
        value = 0;
    // For example, 1536 bytes scale to 1.5, stay 1.5 here and print as "1.5KiB".
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0)
        rounded = 0; // no "-0"
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

QString scaled(double value, const QLocale &locale)
{
    int unit = 0;
    // The unit cap keeps values past YiB in YiB: 2^90 bytes print as "1024YiB".
    while (std::abs(value) >= 1024 && unit < int(std::size(kUnits)) - 1) {
        value /= 1024;
        ++unit;
    }
    return number(value, locale) + QLatin1String(kUnits[unit]);
}

} // namespace

QString ByteFormatter::size(double bytes, const QLocale &locale)
{
    return scaled(bytes, locale);
}

QString ByteFormatter::speed(double bytesPerSecond, const QLocale &locale)
{
    return scaled(bytesPerSecond, locale) + QLatin1String("/s");
}

QString ByteFormatter::sizeGB(double bytes, const QLocale &locale)
{
    return number(bytes / (1024.0 * 1024.0 * 1024.0), locale) + QLatin1String("GiB");
}

QString ByteFormatter::sizeOf(double used, double total, const QLocale &locale)
{
    return sizeGB(used, locale) + QLatin1String(" / ") + sizeGB(total, locale);
}

} // namespace wendrake
