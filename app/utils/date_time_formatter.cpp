#include "utils/date_time_formatter.h"

#include <QRegularExpression>

namespace wendrake {

QString DateTimeFormatter::abbreviatedDateFormat(const QLocale &locale)
{
    // Qt has no date skeletons; the long format without its weekday and with the
    // abbreviated month gives the year-abbreviated-month-day form.
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(QStringLiteral("dddd"));
    static const QRegularExpression edges(QStringLiteral("^[\\s,\\x{060C}\\-]+|[\\s,\\x{060C}\\-]+$"));
    format.remove(edges);
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    format.replace(spaces, QStringLiteral(" "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

QString DateTimeFormatter::format(const QDateTime &dateTime, const QLocale &locale)
{
    return locale.toString(dateTime.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(dateTime.time(), QStringLiteral("HH:mm"));
}

} // namespace wendrake
