/*
 * Converts config::RouteRule among numbered JSON, proto3 JSON, a link payload and the wire form,
 * mostly by delegating to the generic proto_json functions. Imported text first passes
 * unknownInRules, which refuses keys and enum numbers the numbered reader would silently keep
 * aside or drop; only then does the numbered reader run. A link payload is base64 of a JSON string
 * literal whose content is the numbered JSON text. routeRuleFromLinkPayload reverses those layers
 * in order and ends on the imported path.
 */
#include "quorvelcore/route_rule_json.h"

#include <QByteArray>
#include <QStringDecoder>

#include <climits>

namespace wendrake {

std::string routeRuleToNumberedJson(const config::RouteRule &rule)
{
    return toNumberedJsonText(rule);
}

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromNumberedJson(std::string_view text)
{
    return messageFromNumberedJson<config::RouteRule>(text);
}

nlohmann::ordered_json routeRuleToProto3Json(const config::RouteRule &rule)
{
    return toProto3Json(rule);
}

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromProto3Json(const nlohmann::ordered_json &json)
{
    config::RouteRule rule;
    if (auto read = readProto3Json(json, rule); !read)
        return std::unexpected(read.error());
    return rule;
}

namespace {

// A payload nests no deeper than a JSON string.
constexpr int kMaxPayloadDepth = 64;

// Wraps a fixed Latin-1 message as a failed result.
std::unexpected<ProtoJsonError> payloadError(const char *message)
{
    return std::unexpected(ProtoJsonError{QString::fromLatin1(message)});
}

} // namespace

namespace {

// An enumeration value as the numbered form holds it: a number or a numeral in a string.
std::optional<long long> enumNumber(const nlohmann::json &value)
{
    // JSON integers pass as they are, including negatives, which enumInRange then refuses.
    if (value.is_number_integer())
        return value.get<long long>();
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        // At most 9 digits, so stoll's result stays below INT_MAX. Longer numerals return nullopt
        // and are left to the decoder.
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(text);
    }
    return std::nullopt;
}

bool enumInRange(const nlohmann::json &value, bool (*valid)(int))
{
    const auto number = enumNumber(value);
    // A value that is no enum number at all counts as in range, so the decoder reports its own
    // type error. Otherwise the number must be non-negative and declared: -1 fails.
    return !number || (*number >= 0 && *number <= INT_MAX && valid(int(*number)));
}

// What the decoder would pass over or read as unset: a key that is no field of `Rule` and an
// enumeration number the enumeration lacks. Either changes what the rule means.
std::optional<ProtoJsonError> unknownInRules(std::string_view text)
{
    bool tooDeep = false;
    const auto json = nlohmann::json::parse(
        text.begin(), text.end(),
        [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
            // Once depth passes 64 the flag sticks and each later callback returns false,
            // discarding values. The flag, not the parse result, decides the outcome.
            tooDeep = tooDeep || depth > kMaxPayloadDepth;
            return !tooDeep;
        },
        false);
    // Text that is malformed, too deep or not an object is left for routeRuleFromNumberedJson to
    // reject with its own message.
    if (tooDeep || json.is_discarded() || !json.is_object())
        return std::nullopt; // the decoder gives its own error
    for (auto it = json.begin(); it != json.end(); ++it) {
        // Exactly one top-level key is allowed, "1"; its value must hold the rules.
        if (it.key() != "1")
            return ProtoJsonError{QStringLiteral("no field %1 in a route rule").arg(QString::fromStdString(it.key()))};
        if (!it->is_array())
            return std::nullopt;
        for (const auto &rule : *it) {
            if (!rule.is_object())
                return std::nullopt;
            for (auto field = rule.begin(); field != rule.end(); ++field) {
                const std::string &key = field.key();
                // Only numerals of one or two digits qualify, so "100" falls to 0 and is refused,
                // while "07" reads as 7.
                const bool numeral = !key.empty() && key.size() <= 2 && key.find_first_not_of("0123456789") == std::string::npos;
                const int number = numeral ? std::stoi(key) : 0;
                // Keys outside 1 to 18 are refused here, although the numbered reader would keep
                // them as unknown fields.
                if (number < 1 || number > 18)
                    return ProtoJsonError{QStringLiteral("no field %1 in a rule").arg(QString::fromStdString(key))};
                bool known = true;
                // Fields 4 and 9 are checked as single enum values and the items of field 12 as a
                // list; a field 12 that is no array is left to the decoder.
                if (number == 4)
                    known = enumInRange(*field, config::Outbound_IsValid);
                else if (number == 9)
                    known = enumInRange(*field, config::Network_IsValid);
                else if (number == 12 && field->is_array())
                    for (const auto &item : *field)
                        known = known && enumInRange(item, config::Protocol_IsValid);
                if (!known)
                    return ProtoJsonError{QStringLiteral("field %1 of a rule names a value that does not exist")
                                              .arg(QString::fromStdString(key))};
            }
        }
    }
    // Structural mismatches such as non-arrays or non-objects fall through to the decoder, which
    // reports them.
    return std::nullopt;
}

} // namespace

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromImportedJson(std::string_view text)
{
    // The pre-scan runs first, so an unknown key or value fails before any decoding.
    if (auto unknown = unknownInRules(text))
        return std::unexpected(std::move(*unknown));
    return routeRuleFromNumberedJson(text);
}

std::string routeRuleToLinkPayload(const config::RouteRule &rule)
{
    // Dumping a JSON string quotes and escapes the numbered text, so {} becomes the four
    // characters "{}" before base64.
    const std::string quoted = nlohmann::json(routeRuleToNumberedJson(rule)).dump();
    return QByteArray::fromStdString(quoted).toBase64().toStdString();
}

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromLinkPayload(std::string_view payload)
{
    // Any byte above 0x7f is refused before Qt decoding, so only ASCII reaches the base64 step.
    for (char c : payload)
        if (static_cast<unsigned char>(c) > 0x7f)
            return payloadError("the rule payload is no base64");
    const auto bytes = QByteArray::fromBase64Encoding(QByteArray(payload.data(), qsizetype(payload.size())),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return payloadError("the rule payload is no base64");
    // Stateless decoding with hasError checked afterwards makes any invalid UTF-8 sequence fail
    // the payload.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*bytes);
    if (utf8.hasError())
        return payloadError("the rule payload is not UTF-8");
    bool tooDeep = false;
    const std::string utf8Text = text.toStdString();
    // The payload is parsed with the same sticky depth cap as unknownInRules.
    const auto json = nlohmann::json::parse(
        utf8Text,
        [&tooDeep](int depth, nlohmann::json::parse_event_t, nlohmann::json &) {
            tooDeep = tooDeep || depth > kMaxPayloadDepth;
            return !tooDeep;
        },
        false);
    if (tooDeep || json.is_discarded())
        return payloadError("the rule payload is no JSON");
    // Only a JSON string is accepted; its content is the numbered text, which must then pass the
    // imported checks.
    if (!json.is_string())
        return payloadError("the rule payload is not a JSON string");
    return routeRuleFromImportedJson(json.get_ref<const std::string &>());
}

std::string routeRuleToWire(const config::RouteRule &rule)
{
    return rule.SerializeAsString();
}

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromWire(std::string_view bytes)
{
    config::RouteRule rule;
    // ParseFromArray takes an int length, so larger inputs are refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
        !rule.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return std::unexpected(ProtoJsonError{QStringLiteral("the rule file does not decode")});
    return rule;
}

} // namespace wendrake
