/*
 * Converts date-times to and from column text. UTC keeps the ISO form with Z; local time is
 * written as its wall-clock reading followed by a signed hours:minutes offset, taken from the
 * system zone at that instant.
 */
#include "core/db/date_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace wendrake {

namespace {

int offsetAt(std::chrono::sys_time<std::chrono::microseconds> at)
{
    // Floored to the millisecond precision that QDateTime takes.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
}

QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const QRegularExpression &trailingOffset()
{
    static const QRegularExpression re(QStringLiteral(R"( ?[+-]\d\d(?::?\d\d)?$)"));
    return re;
}

} // namespace

std::expected<QString, QString> encodeDateTime(const IsoDateTime &value)
{
    if (value.isUtc)
        return value.toIsoString();
    const int offset = offsetAt(value.instant);
    if (offset % 60 != 0)
        return std::unexpected(
            QStringLiteral("the UTC offset [%1 s] of a local date-time is not a whole number of minutes").arg(offset));
    // The wall-clock reading, written as if it were UTC, without its Z.
    QString wall = IsoDateTime{value.instant + std::chrono::seconds(offset), true}.toIsoString();
    wall.chop(1);
    // Example: an offset of -12600 s gives 210 minutes, written as " -03:30".
    const int minutes = std::abs(offset) / 60;
    return wall + (offset < 0 ? QStringLiteral(" -") : QStringLiteral(" +")) + two(minutes / 60) + u':' +
           two(minutes % 60);
}

std::expected<IsoDateTime, QString> decodeDateTime(const QString &text)
{
    const bool withOffset = trailingOffset().match(text).hasMatch();
    const bool zoned = withOffset || text.endsWith(u'Z') || text.endsWith(u'z');
    // Text without a zone mark is read as UTC by appending Z. Only a trailing offset makes the
    // value local, so a Z suffix still counts as UTC.
    const QString full = zoned ? text : text + u'Z';
    const auto parsed = IsoDateTime::parse(full);
    if (!parsed)
        return std::unexpected(QStringLiteral("invalid date-time [%1]").arg(text));
    return IsoDateTime{parsed->instant, !withOffset};
}

} // namespace wendrake
