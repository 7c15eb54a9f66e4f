#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace wendrake {

class DateTimeFormatter {
public:
    // The locale's abbreviated-month date ("Jan 5, 2024", "5. Jan. 2024") and the
    // 24-hour time: "Jan 5, 2024 14:07".
    static QString format(const QDateTime &dateTime, const QLocale &locale = QLocale());
    // The date part's format for the locale, in QLocale's format letters.
    static QString abbreviatedDateFormat(const QLocale &locale);
};

} // namespace wendrake
