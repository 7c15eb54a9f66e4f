/*
 * Maps option records to JSON from a table: each record supplies a tuple of Field entries, and
 * writeRecord, readRecord and textForm fold over that tuple. write, read and show are overloaded
 * by field type for scalars, strings, lists, dates, durations, named enums, nested Records and
 * std::optional. Because of that, nested records and optionals work by recursion. The two macros
 * declare and define a record's toJson, fromJson and toString from one field-list function.
 * Reading stops at the first bad field and reports its keyed path.
 */
#pragma once

#include "core/model/enum_traits.h"
#include "core/model/optional_range.h"
#include "singbox/model/iso_date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace wendrake {

using OptionJson = nlohmann::ordered_json;

// Why an options document could not be read: the path of the offending key
// ("unblocker.warp.clean-ip", "keep-tags[2]") and what was wrong with it.
struct OptionJsonError {
    QString key;
    QString message;

    bool operator==(const OptionJsonError &) const = default;
    // "<key>: <message>".
    QString text() const;
};

template <typename T> using OptionJsonResult = std::expected<T, OptionJsonError>;

// The machinery behind the option records: each record lists its fields once, in declaration
// order, and writing, reading and the text form follow that list.
namespace optionjson {

// key is the JSON key, and name is the label used in the text form. member points at the record
// field this entry writes and reads.
template <typename R, typename T> struct Field {
    const char *key;
    const char *name;
    T R::*member;
    std::optional<T> fallback; // what an absent or null key reads as; none: required
    bool secret = false;       // masked in the text form
};

template <typename R, typename T> Field<R, T> required(const char *key, const char *name, T R::*member)
{
    return {key, name, member, std::nullopt};
}

template <typename R, typename T, typename V>
Field<R, T> withDefault(const char *key, const char *name, T R::*member, V &&fallback)
{
    // The fallback is converted to T when the table is built, so a string-literal default for a
    // QString field is stored as a QString.
    return {key, name, member, T(std::forward<V>(fallback))};
}

template <typename R> Field<R, QString> secret(const char *key, const char *name, QString R::*member)
{
    // A secret field has no fallback, so an absent or null key fails the read.
    return {key, name, member, std::nullopt, true};
}

// Satisfying this concept is what lets a nested record use the generic write, read and show
// overloads below.
template <typename T>
concept Record = requires(const T &r, const OptionJson &j)
{
    {
        r.toJson()
        } -> std::same_as<OptionJson>;
    {
        T::fromJson(j)
        } -> std::same_as<OptionJsonResult<T>>;
    {
        r.toString()
        } -> std::same_as<QString>;
};

using Duration = std::chrono::microseconds;

OptionJsonError typeError(const char *expected, const OptionJson &found);
OptionJsonError missingValue();
OptionJsonError missingValue(const QString &supported);
OptionJsonError unsupportedValue(const OptionJson &found, const QString &supported);
// Prefixes a nested error's key with the key it was read under.
OptionJsonError under(const QString &key, OptionJsonError error);

// ---- writing

inline OptionJson write(bool v)
{
    return v;
}
inline OptionJson write(std::int64_t v)
{
    return v;
}
OptionJson write(const QString &v);
OptionJson write(const OptionalRange &v);
OptionJson write(const QStringList &v);
OptionJson write(const QList<std::int64_t> &v);
OptionJson write(const IsoDateTime &v);
OptionJson write(Duration v);
inline OptionJson write(const OptionJson &v)
{
    return v;
}
// Enums are written through enumJsonText and read back by matching the same text in the read
// overload below.
template <NamedEnum E> OptionJson write(E v)
{
    return write(enumJsonText(v));
}
template <Record T> OptionJson write(const T &v)
{
    return v.toJson();
}
template <typename T> OptionJson write(const std::optional<T> &v)
{
    // An empty optional writes JSON null, which readField treats the same as an absent key when
    // reading back.
    return v ? write(*v) : OptionJson(nullptr);
}

// ---- reading a non-null value

OptionJsonResult<bool> read(const OptionJson &j, std::type_identity<bool>);
OptionJsonResult<std::int64_t> read(const OptionJson &j, std::type_identity<std::int64_t>);
OptionJsonResult<QString> read(const OptionJson &j, std::type_identity<QString>);
OptionJsonResult<OptionalRange> read(const OptionJson &j, std::type_identity<OptionalRange>);
OptionJsonResult<QStringList> read(const OptionJson &j, std::type_identity<QStringList>);
OptionJsonResult<QList<std::int64_t>> read(const OptionJson &j, std::type_identity<QList<std::int64_t>>);
OptionJsonResult<IsoDateTime> read(const OptionJson &j, std::type_identity<IsoDateTime>);
OptionJsonResult<Duration> read(const OptionJson &j, std::type_identity<Duration>);
// An object, taken over unchanged.
OptionJsonResult<OptionJson> read(const OptionJson &j, std::type_identity<OptionJson>);

template <NamedEnum E> OptionJsonResult<E> read(const OptionJson &j, std::type_identity<E>)
{
    // A non-string, or a string that names no enumerator, fails with the list of supported values.
    if (j.is_string()) {
        if (auto v = enumFromJsonText<E>(QString::fromStdString(j.get_ref<const std::string &>())))
            return *v;
    }
    return std::unexpected(unsupportedValue(j, enumSupportedValues<E>()));
}

template <Record T> OptionJsonResult<T> read(const OptionJson &j, std::type_identity<T>)
{
    return T::fromJson(j);
}

// readField handles absent and null keys before calling read, so this only wraps a present value.
// A null for an optional field is read through the field's fallback instead.
template <typename T> OptionJsonResult<std::optional<T>> read(const OptionJson &j, std::type_identity<std::optional<T>>)
{
    auto v = read(j, std::type_identity<T>{});
    if (!v)
        return std::unexpected(std::move(v.error()));
    return std::optional<T>(std::move(*v));
}

template <typename T> OptionJsonError missingFor()
{
    // For enums, the missing-value message lists the supported values so the user can see what to
    // write.
    if constexpr (NamedEnum<T>)
        return missingValue(enumSupportedValues<T>());
    else
        return missingValue();
}

// ---- text form

inline QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString show(std::int64_t v)
{
    return QString::number(v);
}
inline QString show(const QString &v)
{
    return v;
}
inline QString show(const OptionalRange &v)
{
    return v.toString();
}
QString show(const QStringList &v);
QString show(const QList<std::int64_t> &v);
QString show(const IsoDateTime &v);
QString show(Duration v);
QString show(const OptionJson &v);
template <NamedEnum E> QString show(E v)
{
    return enumText(v);
}
template <Record T> QString show(const T &v)
{
    return v.toString();
}
template <typename T> QString show(const std::optional<T> &v)
{
    return v ? show(*v) : QStringLiteral("null");
}

// ---- whole records

template <typename R, typename... T> OptionJson writeRecord(const R &record, const std::tuple<Field<R, T>...> &fields)
{
    OptionJson json = OptionJson::object();
    // ordered_json keeps insertion order, so keys appear in the output in field-list order;
    // reserving for the field count avoids regrowth.
    json.get_ref<OptionJson::object_t &>().reserve(sizeof...(T));
    std::apply([&](const auto &...f) { ((json[f.key] = write(record.*(f.member))), ...); }, fields);
    return json;
}

template <typename R, typename T>
std::optional<OptionJsonError> readField(const OptionJson &json, R &record, const Field<R, T> &f)
{
    const auto it = json.find(f.key);
    // Absent and null keys are treated alike: with a fallback the field takes it, otherwise the
    // read fails with "A value must be provided" under the key.
    if (it == json.end() || it->is_null()) {
        if (!f.fallback)
            return under(QString::fromLatin1(f.key), missingFor<T>());
        record.*(f.member) = *f.fallback;
        return std::nullopt;
    }
    auto value = read(*it, std::type_identity<T>{});
    if (!value)
        return under(QString::fromLatin1(f.key), std::move(value.error()));
    record.*(f.member) = std::move(*value);
    return std::nullopt;
}

template <typename R, typename... T>
OptionJsonResult<R> readRecord(const OptionJson &json, const std::tuple<Field<R, T>...> &fields)
{
    if (!json.is_object())
        return std::unexpected(typeError("an object", json));
    // R must be default-constructible. On error the partly filled record is dropped, not returned.
    R record;
    std::optional<OptionJsonError> error;
    // The && fold stops at the first field whose read sets an error. Later fields are never read,
    // and the error names only that first key.
    std::apply([&](const auto &...f) { ((error = readField(json, record, f), !error) && ...); }, fields);
    if (error)
        return std::unexpected(std::move(*error));
    return record;
}

QString masked(const QString &secretText);

template <typename R, typename... T>
QString textForm(const char *typeName, const R &record, const std::tuple<Field<R, T>...> &fields)
{
    QStringList parts;
    std::apply(
        [&](const auto &...f) {
            ((parts << QString::fromLatin1(f.name) + QStringLiteral(": ") +
                           (f.secret ? masked(show(record.*(f.member))) : show(record.*(f.member)))),
             ...);
        },
        fields);
    // The result uses the table's display names, not the JSON keys, for example "Type(name1:
    // value1, name2: ***)".
    return QString::fromLatin1(typeName) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace optionjson

// Defines toJson, fromJson and toString of a record from its field list. Used in .cpp files only.
#define WENDRAKE_OPTION_RECORD(Type, fieldsOf)                                                                         \
    OptionJson Type::toJson() const                                                                                    \
    {                                                                                                                  \
        return optionjson::writeRecord(*this, fieldsOf());                                                             \
    }                                                                                                                  \
    OptionJsonResult<Type> Type::fromJson(const OptionJson &json)                                                      \
    {                                                                                                                  \
        return optionjson::readRecord(json, fieldsOf());                                                               \
    }                                                                                                                  \
    QString Type::toString() const                                                                                     \
    {                                                                                                                  \
        return optionjson::textForm(#Type, *this, fieldsOf());                                                         \
    }

} // namespace wendrake

// Declares value equality in field order, toJson, fromJson and the text form of a record.
#define WENDRAKE_OPTION_RECORD_API(Type)                                                                               \
    bool operator==(const Type &) const = default;                                                                     \
    OptionJson toJson() const;                                                                                         \
    static OptionJsonResult<Type> fromJson(const OptionJson &json);                                                    \
    QString toString() const;
