#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace wendrake {

class Translations;

struct RangeParseError {
    QString message;
    bool operator==(const RangeParseError &) const = default;
};

// An integer range whose bounds are both optional; the empty range has neither. Kept and sent
// only as its text form, so no order between the bounds is enforced.
struct OptionalRange {
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;

    bool operator==(const OptionalRange &) const = default;

    // "7", "5-10", or (with allowEmpty) "" for the empty range.
    static std::expected<OptionalRange, RangeParseError> parse(QStringView text, bool allowEmpty = false);
    static std::optional<OptionalRange> tryParse(QStringView text, bool allowEmpty = false);

    // The present bounds joined by "-"; a range with only `max` gives that single number.
    QString format() const;
    // `format()`, or "Not set" for the empty range.
    QString present(const Translations &t) const;
    QString toString() const;
};

// The form of a range inside option documents: its text, the empty text allowed.
struct OptionalRangeJsonConverter {
    static QString toJson(const OptionalRange &range) { return range.format(); }
    static std::expected<OptionalRange, RangeParseError> fromJson(QStringView text)
    {
        return OptionalRange::parse(text, true);
    }
};

} // namespace wendrake

template <> struct std::hash<wendrake::OptionalRange> {
    std::size_t operator()(const wendrake::OptionalRange &r) const noexcept
    {
        const std::hash<std::optional<std::int64_t>> h;
        return h(r.min) * 31 + h(r.max);
    }
};
