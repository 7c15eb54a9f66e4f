/*
 * Converts protobuf messages to and from two JSON forms through reflection. The numbered form is
 * written by toNumberedJson, valueToJson and mapToJson, and read back by readMessage and readValue
 * using the lenient as* converters; a Reader carries the key path that error texts show. Keys that
 * name no field travel as unknown length-delimited fields holding JSON text, and heldUnknownKeys
 * emits them again. The proto3 form goes through the protobuf util printer and parser. Writing
 * prepares a copy with normalizeUnknownEnums and clearDefaultOptionals, and reading runs
 * normalizeUnknownEnums afterwards.
 */
#include "quorvelcore/proto_json.h"

#include "quorvelcore/proto_enums.h"

#include "core/logger/logger.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/json_util.h>

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
using Json = nlohmann::ordered_json;

// Highest field number protobuf allows; fieldNumberOf refuses any key above it.
constexpr int kMaxFieldNumber = FieldDescriptor::kMaxNumber;

std::string dumpJson(const Json &json)
{
    // Compact output (indent -1) with non-ASCII kept as UTF-8. Invalid UTF-8, which string and
    // unknown-field text may carry, is replaced with U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Float fields arrive here widened to double. NaN and the infinities have no JSON number, so they
// become the strings asDouble reads back. For example 3.0 is written as 3, 2.5 stays 2.5, and 1e20
// stays a double because it lies past 2^53.
Json doubleToJson(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    // Whole values without a fraction; 2^53 bounds the exactly representable ones.
    if (std::trunc(v) == v && std::fabs(v) < 9007199254740992.0)
        return static_cast<std::int64_t>(v);
    return v;
}

std::string base64(const std::string &bytes)
{
    // fromRawData wraps the string's buffer without copying it; toBase64 builds a new array, so
    // nothing refers to `bytes` after the call.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

// One element of a field: the singular value when index < 0.
Json valueToJson(const Message &m, const FieldDescriptor *f, int index)
{
    const Reflection *r = m.GetReflection();
    // A negative index selects the singular getters; mapToJson passes -1 for the key and value of
    // an entry.
    const bool rep = index >= 0;
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return rep ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f);
    case FieldDescriptor::CPPTYPE_UINT32:
        return rep ? r->GetRepeatedUInt32(m, f, index) : r->GetUInt32(m, f);
    case FieldDescriptor::CPPTYPE_INT64:
        // 64-bit integers go out as decimal strings, for example int64 -5 as "-5". asSigned and
        // asUnsigned accept these strings when reading.
        return std::to_string(rep ? r->GetRepeatedInt64(m, f, index) : r->GetInt64(m, f));
    case FieldDescriptor::CPPTYPE_UINT64:
        return std::to_string(rep ? r->GetRepeatedUInt64(m, f, index) : r->GetUInt64(m, f));
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return doubleToJson(rep ? r->GetRepeatedDouble(m, f, index) : r->GetDouble(m, f));
    case FieldDescriptor::CPPTYPE_FLOAT:
        return doubleToJson(rep ? r->GetRepeatedFloat(m, f, index) : r->GetFloat(m, f));
    case FieldDescriptor::CPPTYPE_BOOL:
        return rep ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f);
    case FieldDescriptor::CPPTYPE_ENUM:
        // Enums are written as their raw number, including a number the enum does not declare.
        return rep ? r->GetRepeatedEnumValue(m, f, index) : r->GetEnumValue(m, f);
    case FieldDescriptor::CPPTYPE_STRING: {
        const std::string s = rep ? r->GetRepeatedString(m, f, index) : r->GetString(m, f);
        // Bytes fields share CPPTYPE_STRING with strings and are told apart only by the declared
        // type.
        return f->type() == FieldDescriptor::TYPE_BYTES ? Json(base64(s)) : Json(s);
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // Mutual recursion with toNumberedJson; the nesting depth of the message bounds it.
        return toNumberedJson(rep ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f));
    }
    // Reached only for a cpp_type the switch does not list.
    return nullptr;
}

Json mapToJson(const Message &m, const FieldDescriptor *f)
{
    const Reflection *r = m.GetReflection();
    const FieldDescriptor *keyField = f->message_type()->map_key();
    const FieldDescriptor *valueField = f->message_type()->map_value();
    // Map order is unspecified; sorting keeps the text stable.
    std::vector<std::pair<std::string, Json>> entries;
    for (int i = 0; i < r->FieldSize(m, f); ++i) {
        const Message &entry = r->GetRepeatedMessage(m, f, i);
        Json key = valueToJson(entry, keyField, -1);
        Json object = Json::object();
        object["1"] = key;
        object["2"] = valueToJson(entry, valueField, -1);
        // Entries sort by the key's dumped JSON text, not by numeric value: int32 keys 10 and 9
        // come out as "10" before "9", and int64 keys compare as quoted strings. stable_sort keeps
        // the reflection order for keys whose text is equal.
        entries.emplace_back(dumpJson(key), std::move(object));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Json array = Json::array();
    for (auto &e : entries)
        array.push_back(std::move(e.second));
    return array;
}

// ---- reading ----

struct Reader {
    // Dotted key path, with [i] for list elements, for example "3.2[0]"; it is empty at the top
    // level, and readMessage uses that to choose its top-level error text.
    std::string path;

    // Produces errors such as "field [3.2[0]]: expected a bool".
    std::unexpected<ProtoJsonError> fail(const std::string &what) const
    {
        return std::unexpected(ProtoJsonError{
            QStringLiteral("field [%1]: %2").arg(QString::fromStdString(path), QString::fromStdString(what))});
    }
};

// Accepts a JSON integer, a whole float, or a string of decimal digits with an optional leading
// minus. For example 7.0 gives 7, 7.5 is refused, "12" gives 12, and " 12" or "+12" are refused
// because from_chars takes neither and the whole string must be consumed.
std::optional<std::int64_t> asSigned(const Json &v)
{
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        // An unsigned value above the int64 maximum does not fit and is refused, not wrapped.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The 9.2e18 bound lies below the int64 maximum (about 9.22e18), so the cast that follows
        // stays in range.
        if (std::trunc(d) != d || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        std::int64_t out = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || end != s.data() + s.size() || s.empty())
            return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// Digit strings are parsed as uint64 directly, so "18446744073709551615" is accepted. Floats and
// integers go through asSigned, which refuses negatives.
std::optional<std::uint64_t> asUnsigned(const Json &v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        std::uint64_t out = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (ec != std::errc() || end != s.data() + s.size() || s.empty())
            return std::nullopt;
        return out;
    }
    auto s = asSigned(v);
    if (!s || *s < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*s);
}

std::optional<std::int32_t> asInt32(const Json &v)
{
    auto s = asSigned(v);
    // For example 2147483648 is refused, and so is an enum number outside int32, since enums are
    // read through here too.
    if (!s || *s < std::numeric_limits<std::int32_t>::min() || *s > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*s);
}

// Negatives wrap by adding 2^32, so -1 becomes 4294967295. At -2^32 the sum is 0, and anything
// lower stays negative and is refused.
std::optional<std::uint32_t> asUInt32(const Json &v)
{
    auto s = asSigned(v);
    if (!s)
        return std::nullopt;
    std::int64_t n = *s;
    if (n < 0)
        n += std::int64_t{1} << 32;
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Accepts JSON booleans, the exact strings "true" and "false", and the integers 0 and 1. The
// integer 2, the string "1" and "True" are all refused.
std::optional<bool> asBool(const Json &v)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string()) {
        const auto &s = v.get_ref<const std::string &>();
        if (s == "true")
            return true;
        if (s == "false")
            return false;
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n == 0 || n == 1)
            return n == 1;
    }
    return std::nullopt;
}

// Accepts any JSON number, the three special strings doubleToJson writes, or a string that
// from_chars reads completely, such as "1e3".
std::optional<double> asDouble(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (!v.is_string())
        return std::nullopt;
    const auto &s = v.get_ref<const std::string &>();
    if (s == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (s == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    double out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return out;
}

// Beyond any message of ours; deeper text is refused before anything recursive (writing an
// unknown value back, the proto3 parser) walks it.
constexpr std::size_t kMaxJsonDepth = 64;

// Measured without recursion, so that no input can exhaust the stack.
bool deeperThan(const Json &root, std::size_t limit)
{
    // The root counts as depth 1 and scalars are never counted, so [[1]] has depth 2. With a limit
    // of 64, a 65th nested container is refused.
    std::vector<std::pair<const Json *, std::size_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth > limit)
            return true;
        // An explicit stack replaces recursion; the order of the walk does not matter, only
        // whether any container goes past the limit.
        for (const Json &child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

std::unexpected<ProtoJsonError> tooDeep()
{
    return std::unexpected(ProtoJsonError{QStringLiteral("the JSON text is nested too deeply")});
}

// Forward declaration, because readValue and readMessage call each other.
std::expected<void, ProtoJsonError> readMessage(const Json &json, Message &message, const Reader &at);

// Sets the singular field, or appends to the repeated one.
std::expected<void, ProtoJsonError> readValue(const Json &v, Message &m, const FieldDescriptor *f, const Reader &at)
{
    const Reflection *r = m.GetReflection();
    const bool rep = f->is_repeated();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
        auto n = asInt32(v);
        if (!n)
            return at.fail("expected a 32-bit integer");
        // Singular fields are set and repeated ones appended, so readMessage calls this once per
        // element of a JSON list.
        rep ? r->AddInt32(&m, f, *n) : r->SetInt32(&m, f, *n);
        return {};
    }
    case FieldDescriptor::CPPTYPE_UINT32: {
        auto n = asUInt32(v);
        if (!n)
            return at.fail("expected an unsigned 32-bit integer");
        rep ? r->AddUInt32(&m, f, *n) : r->SetUInt32(&m, f, *n);
        return {};
    }
    case FieldDescriptor::CPPTYPE_INT64: {
        auto n = asSigned(v);
        if (!n)
            return at.fail("expected a 64-bit integer");
        rep ? r->AddInt64(&m, f, *n) : r->SetInt64(&m, f, *n);
        return {};
    }
    case FieldDescriptor::CPPTYPE_UINT64: {
        auto n = asUnsigned(v);
        if (!n)
            return at.fail("expected an unsigned 64-bit integer");
        rep ? r->AddUInt64(&m, f, *n) : r->SetUInt64(&m, f, *n);
        return {};
    }
    case FieldDescriptor::CPPTYPE_DOUBLE:
    case FieldDescriptor::CPPTYPE_FLOAT: {
        auto d = asDouble(v);
        if (!d)
            return at.fail("expected a number");
        // The value is always read as a double and narrowed only at this point for float fields.
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT)
            rep ? r->AddFloat(&m, f, static_cast<float>(*d)) : r->SetFloat(&m, f, static_cast<float>(*d));
        else
            rep ? r->AddDouble(&m, f, *d) : r->SetDouble(&m, f, *d);
        return {};
    }
    case FieldDescriptor::CPPTYPE_BOOL: {
        auto b = asBool(v);
        if (!b)
            return at.fail("expected a bool");
        rep ? r->AddBool(&m, f, *b) : r->SetBool(&m, f, *b);
        return {};
    }
    case FieldDescriptor::CPPTYPE_ENUM: {
        auto n = asInt32(v);
        if (!n)
            return at.fail("expected an enumeration number");
        // For a number the enum lacks, a list gets the enum's first declared value instead. A
        // singular field is left untouched (unset after the reader's Clear). Either way reading
        // continues without an error.
        if (!f->enum_type()->FindValueByNumber(*n)) {
            if (rep)
                r->AddEnumValue(&m, f, f->enum_type()->value(0)->number());
            return {};
        }
        rep ? r->AddEnumValue(&m, f, *n) : r->SetEnumValue(&m, f, *n);
        return {};
    }
    case FieldDescriptor::CPPTYPE_STRING: {
        if (!v.is_string())
            return at.fail("expected a string");
        std::string s = v.get<std::string>();
        if (f->type() == FieldDescriptor::TYPE_BYTES) {
            auto decoded =
                QByteArray::fromBase64Encoding(QByteArray::fromStdString(s), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return at.fail("expected base64 text");
            s = decoded.decoded.toStdString();
        }
        rep ? r->AddString(&m, f, std::move(s)) : r->SetString(&m, f, std::move(s));
        return {};
    }
    case FieldDescriptor::CPPTYPE_MESSAGE: {
        // A repeated field gets a fresh appended element and a singular one its existing or newly
        // created submessage; readMessage then fills it and rejects non-objects.
        Message *sub = rep ? r->AddMessage(&m, f) : r->MutableMessage(&m, f);
        return readMessage(v, *sub, at);
    }
    }
    return at.fail("unsupported field type");
}

// A key must be 1 to 10 ASCII digits; the length cap keeps stoll below 10^10, so it cannot
// overflow. Leading zeros pass, so "007" gives 7, while "0", "-1" and "1.0" are refused.
std::optional<int> fieldNumberOf(const std::string &key)
{
    if (key.empty() || key.size() > 10 ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long long n = std::stoll(key);
    if (n < 1 || n > kMaxFieldNumber)
        return std::nullopt;
    return static_cast<int>(n);
}

std::expected<void, ProtoJsonError> readMessage(const Json &json, Message &message, const Reader &at)
{
    if (!json.is_object())
        return at.path.empty() ? std::unexpected(ProtoJsonError{QStringLiteral("the text is not a JSON object")})
                               : at.fail("expected an object");
    const auto *descriptor = message.GetDescriptor();
    const Reflection *r = message.GetReflection();
    for (const auto &[key, value] : json.items()) {
        // The path grows by one dotted key per level, so an error names the key where it occurred.
        const Reader here{at.path.empty() ? key : at.path + "." + key};
        const auto number = fieldNumberOf(key);
        // Unlike the proto3 reader, any key that is not a field number stops the whole read.
        if (!number)
            return std::unexpected(ProtoJsonError{
                QStringLiteral("key [%1] is not a field number").arg(QString::fromStdString(here.path))});
        const FieldDescriptor *f = descriptor->FindFieldByNumber(*number);
        if (!f) {
            // The value's JSON text is stored as a length-delimited unknown field under that
            // number. It therefore survives wire serialisation, and heldUnknownKeys can emit it
            // again.
            r->MutableUnknownFields(&message)->AddLengthDelimited(*number, dumpJson(value));
            continue;
        }
        if (!f->is_repeated()) {
            if (auto read = readValue(value, message, f, here); !read)
                return read;
            continue;
        }
        // Repeated fields, maps included (as lists of entry objects keyed "1" and "2"), must
        // arrive as arrays.
        if (!value.is_array())
            return here.fail("expected an array");
        for (std::size_t i = 0; i < value.size(); ++i) {
            const Reader item{here.path + "[" + std::to_string(i) + "]"};
            if (auto read = readValue(value[i], message, f, item); !read)
                return read;
        }
    }
    return {};
}

// Gathers the JSON kept by readMessage. std::map orders entries by number, and a later entry with
// the same number replaces an earlier one. Entries that are not length-delimited, whose number now
// names a field, or whose bytes are not JSON are skipped.
std::vector<std::pair<int, Json>> heldUnknownKeys(const Message &message)
{
    const UnknownFieldSet &unknown = message.GetReflection()->GetUnknownFields(message);
    std::map<int, Json> held;
    for (int i = 0; i < unknown.field_count(); ++i) {
        const UnknownField &field = unknown.field(i);
        if (field.type() != UnknownField::TYPE_LENGTH_DELIMITED ||
            message.GetDescriptor()->FindFieldByNumber(field.number()))
            continue;
        Json value = Json::parse(field.length_delimited(), nullptr, false);
        if (!value.is_discarded())
            held[field.number()] = std::move(value);
    }
    return {held.begin(), held.end()};
}

// Only meaningful for singular scalars; message fields never count as default.
bool holdsDefault(const Message &m, const FieldDescriptor *f)
{
    const Reflection *r = m.GetReflection();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        return r->GetInt32(m, f) == 0;
    case FieldDescriptor::CPPTYPE_UINT32:
        return r->GetUInt32(m, f) == 0;
    case FieldDescriptor::CPPTYPE_INT64:
        return r->GetInt64(m, f) == 0;
    case FieldDescriptor::CPPTYPE_UINT64:
        return r->GetUInt64(m, f) == 0;
    case FieldDescriptor::CPPTYPE_DOUBLE:
        return r->GetDouble(m, f) == 0;
    case FieldDescriptor::CPPTYPE_FLOAT:
        return r->GetFloat(m, f) == 0;
    case FieldDescriptor::CPPTYPE_BOOL:
        return !r->GetBool(m, f);
    case FieldDescriptor::CPPTYPE_ENUM:
        return r->GetEnumValue(m, f) == 0;
    case FieldDescriptor::CPPTYPE_STRING:
        return r->GetString(m, f).empty();
    case FieldDescriptor::CPPTYPE_MESSAGE:
        return false;
    }
    return false;
}

// Proto3 `optional` fields keep presence for the numbered form only: in the proto3 form a field
// at its default stays out, as for every other proto3 field.
void clearDefaultOptionals(Message &message)
{
    const auto *descriptor = message.GetDescriptor();
    const Reflection *r = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *f = descriptor->field(i);
        if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            // Map entries are skipped; their key and value fields have no `optional` keyword to
            // clear.
            if (f->is_map())
                continue;
            if (f->is_repeated()) {
                for (int k = 0; k < r->FieldSize(message, f); ++k)
                    clearDefaultOptionals(*r->MutableRepeatedMessage(&message, f, k));
            } else if (r->HasField(message, f)) {
                clearDefaultOptionals(*r->MutableMessage(&message, f));
            }
        } else if (f->has_optional_keyword() && r->HasField(message, f) && holdsDefault(message, f)) {
            // Only scalars with the `optional` keyword that are set and hold 0, false or empty are
            // cleared: optional int32 set to 0 is cleared, set to 5 is kept.
            r->ClearField(&message, f);
        }
    }
}

} // namespace

Json toNumberedJson(const Message &message)
{
    Json object = Json::object();
    const auto *descriptor = message.GetDescriptor();
    const Reflection *r = message.GetReflection();
    std::vector<const FieldDescriptor *> fields;
    for (int i = 0; i < descriptor->field_count(); ++i)
        fields.push_back(descriptor->field(i));
    // Descriptor order follows declaration order, so fields are sorted by number. ordered_json
    // keeps insertion order, which makes the keys ascend.
    std::sort(fields.begin(), fields.end(), [](auto *a, auto *b) { return a->number() < b->number(); });
    for (const FieldDescriptor *f : fields) {
        const std::string key = std::to_string(f->number());
        if (f->is_map()) {
            // Maps and lists are written only when non-empty, so an empty list never appears as
            // [].
            if (r->FieldSize(message, f) > 0)
                object[key] = mapToJson(message, f);
        } else if (f->is_repeated()) {
            const int n = r->FieldSize(message, f);
            if (n == 0)
                continue;
            Json array = Json::array();
            for (int i = 0; i < n; ++i)
                array.push_back(valueToJson(message, f, i));
            object[key] = std::move(array);
        } else if (r->HasField(message, f)) {
            object[key] = valueToJson(message, f, -1);
        }
    }
    // Appended after every known field; heldUnknownKeys skips numbers that name a field, so no
    // known key is overwritten.
    for (auto &[number, value] : heldUnknownKeys(message))
        object[std::to_string(number)] = std::move(value);
    return object;
}

std::string toNumberedJsonText(const Message &message)
{
    return dumpJson(toNumberedJson(message));
}

std::expected<void, ProtoJsonError> readNumberedJson(const Json &json, Message &message)
{
    // Cleared first, but an error part way through leaves the fields read before it set.
    message.Clear();
    if (deeperThan(json, kMaxJsonDepth))
        return tooDeep();
    return readMessage(json, message, Reader{});
}

std::expected<void, ProtoJsonError> readNumberedJsonText(std::string_view text, Message &message)
{
    message.Clear();
    // Exceptions are off, so text that is not JSON yields a discarded value instead of throwing.
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::unexpected(ProtoJsonError{QStringLiteral("the text is not JSON")});
    if (deeperThan(json, kMaxJsonDepth))
        return tooDeep();
    return readMessage(json, message, Reader{});
}

std::string toProto3JsonText(const Message &message)
{
    // Works on a copy, so the caller's message keeps its undeclared enum numbers and set
    // optionals.
    std::unique_ptr<Message> copy(message.New());
    copy->CopyFrom(message);
    normalizeUnknownEnums(*copy);
    // This runs after normalization on purpose: an optional enum holding an undeclared 7 first
    // becomes 0 and is then cleared, leaving it out of the output.
    clearDefaultOptionals(*copy);
    std::string out;
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = false;
    // Defaults are omitted, enums are written by name and keys use lowerCamel JSON names.
    options.always_print_primitive_fields = false;
    options.always_print_enums_as_ints = false;
    options.preserve_proto_field_names = false;
    if (const auto status = google::protobuf::util::MessageToJsonString(*copy, &out, options); !status.ok()) {
        infraLogger(QStringLiteral("ProtoJson"))
            .warning(QStringLiteral("message has no proto3 JSON form [%1]: %2")
                         .arg(QString::fromStdString(message.GetDescriptor()->full_name()),
                              QString::fromStdString(std::string(status.message()))));
        // A printer failure is logged and an empty object returned, so callers always receive JSON
        // text.
        return "{}";
    }
    return out;
}

Json toProto3Json(const Message &message)
{
    Json json = Json::parse(toProto3JsonText(message), nullptr, false);
    // Parses the text just printed; if that fails, an empty object is returned.
    return json.is_discarded() ? Json::object() : json;
}

std::expected<void, ProtoJsonError> readProto3JsonText(std::string_view text, Message &message)
{
    message.Clear();
    google::protobuf::util::JsonParseOptions options;
    // Unknown keys are ignored, unlike the numbered reader, which rejects non-numeric keys.
    options.ignore_unknown_fields = true;
    const auto status = google::protobuf::util::JsonStringToMessage(
        google::protobuf::StringPiece(text.data(), text.size()), &message, options);
    if (!status.ok()) {
        // Cleared again so a failed parse leaves no partial fields behind.
        message.Clear();
        return std::unexpected(ProtoJsonError{QString::fromStdString(std::string(status.message()))});
    }
    // The parser keeps undeclared enum numbers; this turns them into 0, as the header promises.
    normalizeUnknownEnums(message);
    return {};
}

std::expected<void, ProtoJsonError> readProto3Json(const Json &json, Message &message)
{
    if (!json.is_object()) {
        message.Clear();
        return std::unexpected(ProtoJsonError{QStringLiteral("the text is not a JSON object")});
    }
    if (deeperThan(json, kMaxJsonDepth)) {
        message.Clear();
        return tooDeep();
    }
    // The depth check runs before the text is handed to the protobuf parser, which walks it
    // recursively.
    return readProto3JsonText(dumpJson(json), message);
}

} // namespace wendrake
