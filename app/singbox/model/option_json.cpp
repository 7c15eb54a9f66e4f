/*
 * Implements the leaf readers, writers and text forms that the record templates in option_json.h
 * choose by type, plus the error builders. Every reader returns errors with an empty key. under()
 * prepends a key or list index as an error travels outward, so a failure deep in a record ends
 * with its full path.
 */
#include "singbox/model/option_json.h"

#include "core/model/interval_in_seconds_converter.h"

#include <cmath>
#include <limits>

namespace wendrake {

QString OptionJsonError::text() const
{
    // An error with no key, such as a top-level type mismatch, prints only its message.
    return key.isEmpty() ? message : key + QStringLiteral(": ") + message;
}

namespace optionjson {

namespace {

QString article(const OptionJson &j)
{
    // Supplies the "found" half of messages like "Expected a string but found a number". All three
    // number kinds read as one.
    switch (j.type()) {
    case OptionJson::value_t::null:
        return QStringLiteral("null");
    case OptionJson::value_t::object:
        return QStringLiteral("an object");
    case OptionJson::value_t::array:
        return QStringLiteral("an array");
    case OptionJson::value_t::string:
        return QStringLiteral("a string");
    case OptionJson::value_t::boolean:
        return QStringLiteral("a boolean");
    case OptionJson::value_t::number_integer:
    case OptionJson::value_t::number_unsigned:
    case OptionJson::value_t::number_float:
        return QStringLiteral("a number");
    default:
        return QString::fromLatin1(j.type_name());
    }
}

// A JSON value as an error text shows it: a string without quotes, anything else as JSON.
QString valueText(const OptionJson &j)
{
    // Strings print without quotes, so an unsupported value reads as `foo` rather than `"foo"`.
    if (j.is_string())
        return QString::fromStdString(j.get_ref<const std::string &>());
    // dump writes non-finite doubles as null, so NaN and the infinities are spelled out here
    // instead.
    if (j.is_number_float() && !std::isfinite(j.get<double>())) {
        const double d = j.get<double>();
        return std::isnan(d) ? QStringLiteral("NaN") : d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    // The replace handler keeps invalid UTF-8 in a string from making dump throw while an error
    // text is built.
    return QString::fromStdString(j.dump(-1, ' ', false, OptionJson::error_handler_t::replace));
}

template <typename T, typename Element>
OptionJsonResult<QList<T>> readList(const OptionJson &j, std::type_identity<Element> element)
{
    if (!j.is_array())
        return std::unexpected(typeError("an array", j));
    QList<T> list;
    list.reserve(static_cast<qsizetype>(j.size()));
    for (std::size_t i = 0; i < j.size(); ++i) {
        // The first bad element stops the read, and its error is keyed by its index, e.g. "[2]".
        // under() later joins this to the list key as "keep-tags[2]".
        auto value = read(j[i], element);
        if (!value)
            return std::unexpected(under(QStringLiteral("[%1]").arg(i), std::move(value.error())));
        list << std::move(*value);
    }
    return list;
}

} // namespace

OptionJsonError typeError(const char *expected, const OptionJson &found)
{
    return {QString(), QStringLiteral("Expected %1 but found %2").arg(QLatin1String(expected), article(found))};
}

OptionJsonError missingValue()
{
    return {QString(), QStringLiteral("A value must be provided")};
}

OptionJsonError missingValue(const QString &supported)
{
    return {QString(), QStringLiteral("A value must be provided. Supported values: ") + supported};
}

OptionJsonError unsupportedValue(const OptionJson &found, const QString &supported)
{
    return {QString(),
            QLatin1Char('`') + valueText(found) + QStringLiteral("` is not one of the supported values: ") + supported};
}

OptionJsonError under(const QString &key, OptionJsonError error)
{
    // An empty key takes the new key, an index is appended without a dot, and anything else gets a
    // dot. For example, under("warp", error keyed "clean-ip") gives "warp.clean-ip".
    if (error.key.isEmpty())
        error.key = key;
    else if (error.key.startsWith(QLatin1Char('[')))
        error.key = key + error.key;
    else
        error.key = key + QLatin1Char('.') + error.key;
    return error;
}

OptionJson write(const QString &v)
{
    return v.toStdString();
}

OptionJson write(const OptionalRange &v)
{
    return write(OptionalRangeJsonConverter::toJson(v));
}

OptionJson write(const QStringList &v)
{
    OptionJson array = OptionJson::array();
    for (const QString &s : v)
        array.push_back(write(s));
    return array;
}

OptionJson write(const QList<std::int64_t> &v)
{
    OptionJson array = OptionJson::array();
    for (std::int64_t n : v)
        array.push_back(n);
    return array;
}

OptionJson write(const IsoDateTime &v)
{
    return write(v.toIsoString());
}

OptionJson write(Duration v)
{
    return IntervalInSecondsConverter::toJson(v);
}

OptionJsonResult<bool> read(const OptionJson &j, std::type_identity<bool>)
{
    if (!j.is_boolean())
        return std::unexpected(typeError("a boolean", j));
    return j.get<bool>();
}

// Any number; a fraction is truncated toward zero. What does not fit 64 bits (NaN included) fails.
OptionJsonResult<std::int64_t> read(const OptionJson &j, std::type_identity<std::int64_t>)
{
    // nlohmann counts unsigned values as integers too, so they are excluded here and range-checked
    // below.
    if (j.is_number_integer() && !j.is_number_unsigned())
        return j.get<std::int64_t>();
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        // Unsigned values above the int64 maximum, such as 2^63, fall through to the out-of-range
        // error.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    } else if (j.is_number_float()) {
        // trunc rounds toward zero: 3.9 gives 3 and -3.9 gives -3. NaN compares false both ways,
        // so it skips the return.
        const double d = std::trunc(j.get<double>());
        // 2^63 is exactly representable; every double below it and at or above -2^63 converts.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    } else {
        return std::unexpected(typeError("a number", j));
    }
    return std::unexpected(OptionJsonError{QString(), QStringLiteral("Number out of range: ") + valueText(j)});
}

OptionJsonResult<QString> read(const OptionJson &j, std::type_identity<QString>)
{
    if (!j.is_string())
        return std::unexpected(typeError("a string", j));
    return QString::fromStdString(j.get_ref<const std::string &>());
}

OptionJsonResult<OptionalRange> read(const OptionJson &j, std::type_identity<OptionalRange>)
{
    auto text = read(j, std::type_identity<QString>{});
    if (!text)
        return std::unexpected(std::move(text.error()));
    // The converter's message is kept without a key; readField adds the field key on the way out.
    auto range = OptionalRangeJsonConverter::fromJson(*text);
    if (!range)
        return std::unexpected(OptionJsonError{QString(), range.error().message});
    return *range;
}

OptionJsonResult<QStringList> read(const OptionJson &j, std::type_identity<QStringList>)
{
    return readList<QString>(j, std::type_identity<QString>{});
}

OptionJsonResult<QList<std::int64_t>> read(const OptionJson &j, std::type_identity<QList<std::int64_t>>)
{
    return readList<std::int64_t>(j, std::type_identity<std::int64_t>{});
}

OptionJsonResult<IsoDateTime> read(const OptionJson &j, std::type_identity<IsoDateTime>)
{
    auto text = read(j, std::type_identity<QString>{});
    if (!text)
        return std::unexpected(std::move(text.error()));
    if (auto time = IsoDateTime::parse(*text))
        return *time;
    return std::unexpected(OptionJsonError{QString(), QStringLiteral("Invalid date-time: ") + *text});
}

OptionJsonResult<Duration> read(const OptionJson &j, std::type_identity<Duration>)
{
    // The value passes the integer rules above first, so 1.7 becomes 1 before the seconds
    // converter sees it.
    auto seconds = read(j, std::type_identity<std::int64_t>{});
    if (!seconds)
        return std::unexpected(std::move(seconds.error()));
    auto interval = IntervalInSecondsConverter::fromJson(*seconds);
    if (!interval)
        return std::unexpected(OptionJsonError{QString(), interval.error()});
    return *interval;
}

OptionJsonResult<OptionJson> read(const OptionJson &j, std::type_identity<OptionJson>)
{
    if (!j.is_object())
        return std::unexpected(typeError("an object", j));
    // Arrays and scalars are rejected; an object is copied as is.
    return j;
}

QString show(const QStringList &v)
{
    return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString show(const QList<std::int64_t> &v)
{
    QStringList texts;
    for (std::int64_t n : v)
        texts << QString::number(n);
    return show(texts);
}

QString show(const IsoDateTime &v)
{
    return v.toIsoString();
}

QString show(Duration v)
{
    const auto micros = v.count();
    // Whole seconds print as, for example, "90s"; anything else prints as microseconds, so 1500000
    // gives "1s" but 1500001 gives "1500001us".
    if (micros % 1'000'000 == 0)
        return QStringLiteral("%1s").arg(micros / 1'000'000);
    return QStringLiteral("%1us").arg(micros);
}

QString show(const OptionJson &v)
{
    return QString::fromStdString(v.dump(-1, ' ', false, OptionJson::error_handler_t::replace));
}

QString masked(const QString &secretText)
{
    // An empty secret stays empty, so the text form shows whether one is set without showing it;
    // any other text becomes "***".
    return secretText.isEmpty() ? QString() : QStringLiteral("***");
}

} // namespace optionjson
} // namespace wendrake
