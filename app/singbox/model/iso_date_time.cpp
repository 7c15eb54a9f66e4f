/*
 * Parses and formats ISO-8601 date-times on std::chrono microsecond time points, using QDateTime
 * only to learn the local UTC offset at an instant. parse matches one regular expression,
 * range-checks the pieces and builds a wall-clock reading as if it were UTC. It then either
 * removes the given offset or converts the local reading through fromLocalWallClock. toIsoString
 * reverses this, adding the local offset back before splitting the time into fields.
 */
#include "singbox/model/iso_date_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace wendrake {

namespace {

using namespace std::chrono;
using Micros = sys_time<microseconds>;

seconds localOffsetAt(Micros at)
{
    const auto ms = floor<milliseconds>(at).time_since_epoch().count();
    return seconds(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc());
}

// The instant whose local wall-clock reading is `wall` (given as if it were UTC).
Micros fromLocalWallClock(Micros wall)
{
    // The first offset is taken at the wall reading itself, the second at the guessed instant. For
    // example, at UTC+2 a wall reading of 10:00 guesses 08:00Z; the offset there is still +2, so
    // the result is 08:00Z.
    const Micros guess = wall - localOffsetAt(wall);
    return wall - localOffsetAt(guess);
}

QString pad(long long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString formatYear(int year)
{
    // Years of up to four digits pad to four and carry a sign only when negative. Wider years use
    // six digits with a mandatory sign, so 12345 becomes "+012345".
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? QStringLiteral("-") : QString()) + pad(std::abs(year), 4);
    return (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::abs(year), 6);
}

int capturedInt(const QRegularExpressionMatch &m, int group, int fallback = 0)
{
    const QStringView text = m.capturedView(group);
    return text.isEmpty() ? fallback : text.toInt();
}

} // namespace

std::optional<IsoDateTime> IsoDateTime::parse(QStringView text)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;

    const int yearValue = capturedInt(m, 1);
    const int hour = capturedInt(m, 4);
    const int minute = capturedInt(m, 5);
    const int second = capturedInt(m, 6);
    // Month and day are left to date.ok() below, which also rejects impossible dates such as
    // February 30.
    if (yearValue < -32767 || yearValue > 32767 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const year_month_day date{year(yearValue), month(static_cast<unsigned>(capturedInt(m, 2))),
                              day(static_cast<unsigned>(capturedInt(m, 3)))};
    if (!date.ok())
        return std::nullopt;

    // Fraction digits beyond the microsecond are dropped.
    const QString fraction = m.captured(7).left(6).leftJustified(6, QLatin1Char('0'));
    Micros wall = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + microseconds(fraction.toInt());

    if (m.capturedView(8).isEmpty())
        return IsoDateTime{fromLocalWallClock(wall), false};
    if (!m.capturedView(9).isEmpty()) {
        const int offsetHours = capturedInt(m, 10);
        const int offsetMinutes = capturedInt(m, 11);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        const auto offset = hours(offsetHours) + minutes(offsetMinutes);
        // Subtracting a positive offset yields UTC, so "10:00+02:00" becomes 08:00Z; a minus sign
        // adds the offset instead. A bare "Z" leaves group 9 empty and the reading already UTC.
        wall = m.capturedView(9) == QLatin1String("-") ? wall + offset : wall - offset;
    }
    return IsoDateTime{wall, true};
}

QString IsoDateTime::toIsoString() const
{
    const Micros wall = isUtc ? instant : instant + localOffsetAt(instant);
    const sys_days dayStart = floor<days>(wall);
    const year_month_day date{dayStart};
    const hh_mm_ss<microseconds> time{wall - dayStart};
    const long long micros = time.subseconds().count();

    QString text = formatYear(static_cast<int>(date.year())) + QLatin1Char('-') +
                   pad(static_cast<unsigned>(date.month()), 2) + QLatin1Char('-') +
                   pad(static_cast<unsigned>(date.day()), 2) + QLatin1Char('T') + pad(time.hours().count(), 2) +
                   QLatin1Char(':') + pad(time.minutes().count(), 2) + QLatin1Char(':') +
                   pad(time.seconds().count(), 2) + QLatin1Char('.') + pad(micros / 1000, 3);
    // The extra three digits appear only when non-zero, so 123000 µs prints ".123" and 123456 µs
    // prints ".123456".
    if (micros % 1000 != 0)
        text += pad(micros % 1000, 3);
    if (isUtc)
        text += QLatin1Char('Z');
    return text;
}

} // namespace wendrake
