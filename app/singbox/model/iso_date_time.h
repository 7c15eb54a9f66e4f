#pragma once

#include <QString>
#include <QStringView>

#include <chrono>
#include <optional>

namespace wendrake {

// An instant to the microsecond that remembers whether it is a UTC or a local time, as the
// options document writes and reads it ("2024-05-01T10:20:30.123Z"). Equal by instant and flag.
struct IsoDateTime {
    std::chrono::sys_time<std::chrono::microseconds> instant{};
    bool isUtc = true;

    bool operator==(const IsoDateTime &) const = default;

    // ISO-8601: a date, optionally a time with fraction, optionally "Z" or an offset (both give a
    // UTC instant); without either it is a local time.
    static std::optional<IsoDateTime> parse(QStringView text);
    // "T" between date and time, three fraction digits (six when there are microseconds), "Z" for UTC.
    QString toIsoString() const;
};

} // namespace wendrake
