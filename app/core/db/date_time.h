#pragma once

#include "singbox/model/iso_date_time.h"

#include <QString>

#include <expected>

namespace wendrake {

// The stored text of a date-time column: "2024-03-05T10:37:09.120Z" for UTC,
// "2024-03-05T14:07:09.120 +03:30" for local time. Fails for a local time whose UTC offset is not a
// whole number of minutes.
std::expected<QString, QString> encodeDateTime(const IsoDateTime &value);
// The reverse: a text ending in an offset gives local time; any other text is read as UTC.
std::expected<IsoDateTime, QString> decodeDateTime(const QString &text);

} // namespace wendrake
