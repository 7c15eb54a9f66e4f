#pragma once

#include <QLocale>
#include <QString>

namespace wendrake {

// Byte counts in binary units ("1.5KiB"), at most two decimals, no space before the
// unit, numbers in the locale's format (the default locale unless one is given).
class ByteFormatter {
public:
    // B, KiB, ... YiB: the largest unit in which the value is at least 1.
    static QString size(double bytes, const QLocale &locale = QLocale());
    // The same per second: "1.5MiB/s".
    static QString speed(double bytesPerSecond, const QLocale &locale = QLocale());
    // Always GiB.
    static QString sizeGB(double bytes, const QLocale &locale = QLocale());
    // "<used> / <total>", both in GiB.
    static QString sizeOf(double used, double total, const QLocale &locale = QLocale());
};

} // namespace wendrake
