/*
 * Parses and formats the text form of OptionalRange: "N", "N-M", or, on request, the empty text
 * for a range with no bounds. parse splits on '-' and reads each part as plain decimal digits.
 * tryParse wraps parse and drops the error. format writes only the bounds that are present.
 */
#include "core/model/optional_range.h"

#include <QList>

namespace wendrake {

namespace {

// Plain decimal digits only; stored values are always written by format().
std::optional<std::int64_t> parseDecimal(QStringView part)
{
    if (part.isEmpty())
        return std::nullopt;
    // Rejecting everything but '0'-'9' up front keeps out signs and spaces, so only plain digit
    // runs reach toLongLong.
    for (QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = part.toLongLong(&ok);
    if (!ok)
        return std::nullopt; // beyond 64 bits
    return value;
}

RangeParseError numberError(QStringView text)
{
    return {QStringLiteral("Invalid number in range: ") + text.toString()};
}

QString showBound(const std::optional<std::int64_t> &bound)
{
    return bound ? QString::number(*bound) : QStringLiteral("null");
}

} // namespace

std::expected<OptionalRange, RangeParseError> OptionalRange::parse(QStringView text, bool allowEmpty)
{
    // Example: "5-10" splits into two parts and gives min 5 and max 10; "5-10-15" gives three
    // parts and falls through to the generic error.
    const QList<QStringView> parts = text.split(QLatin1Char('-'));
    if (parts.size() == 1) {
        // Without allowEmpty, the empty text goes on to parseDecimal and fails as an invalid
        // number.
        if (parts[0].isEmpty() && allowEmpty)
            return OptionalRange{};
        const auto min = parseDecimal(parts[0]);
        if (!min)
            return std::unexpected(numberError(text));
        // A single number is a lower bound only: "7" gives min 7 with max unset.
        return OptionalRange{min, std::nullopt};
    }
    if (parts.size() == 2) {
        const auto min = parseDecimal(parts[0]);
        const auto max = parseDecimal(parts[1]);
        if (!min || !max)
            return std::unexpected(numberError(text));
        return OptionalRange{min, max};
    }
    return std::unexpected(RangeParseError{QStringLiteral("Invalid range: ") + text.toString()});
}

std::optional<OptionalRange> OptionalRange::tryParse(QStringView text, bool allowEmpty)
{
    auto parsed = parse(text, allowEmpty);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

QString OptionalRange::format() const
{
    QStringList bounds;
    if (min)
        bounds << QString::number(*min);
    if (max)
        bounds << QString::number(*max);
    return bounds.join(QLatin1Char('-'));
}

QString OptionalRange::toString() const
{
    return QStringLiteral("OptionalRange(min: %1, max: %2)").arg(showBound(min), showBound(max));
}

} // namespace wendrake
