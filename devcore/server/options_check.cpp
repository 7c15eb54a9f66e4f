/*
 * Validates a parsed options document against fixed tables of expected keys and reports the first
 * problem it meets, with the dotted path where it sits. checkOptions hands the whole document to
 * checkRecord with the top-level table. checkRecord walks its table in order, treats a missing or
 * null key as absent, and passes each present value to checkValue. checkValue dispatches on the
 * key's kind and recurses through checkRecord for nested records, and through checkRouteRule and
 * checkRule for route rules. Keys that no table names are never visited, so they pass;
 * summarizeOptions only counts keys and rules, with no validation.
 */
#include "server/options_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace wendrake::devcore {

namespace {

using Json = nlohmann::json;
using Texts = std::vector<std::string>;

// How checkValue tests a value; integer and seconds share the same test.
enum class Kind { boolean, integer, text, texts, integers, range, dateTime, seconds, choice, record, object, rules };

// One expected key. choices must be set for choice keys and fields for record keys, because
// checkValue dereferences them without a test; other kinds leave both null.
struct Key {
    const char *name;
    Kind kind;
    bool required;
    const Texts *choices = nullptr;
    const std::vector<Key> *fields = nullptr;
};

// Choice lists are matched by exact, case-sensitive string comparison in isEnumValue; option
// choices accept no numeric index.
const Texts balancerStrategies{"round-robin", "consistent-hashing", "sticky-sessions"};
const Texts defaultProxies{"lowest", "balance", "first"};
const Texts logLevels{"trace", "debug", "info", "warn", "error", "fatal", "panic"};
const Texts ipv6Modes{"ipv4_only", "prefer_ipv4", "prefer_ipv6"};
const Texts domainStrategies{"", "prefer_ipv6", "prefer_ipv4", "ipv4_only", "ipv6_only"};
const Texts tunImplementations{"sing15", "mixed", "system", "gvisor"};
const Texts chainStatuses{"off", "extra_security", "unblocker"};
const Texts endpointSources{"profile", "scan", "custom"};
// Region codes compare exactly, so a lowercase code fails.
const Texts psiphonRegions{"AUTO", "AT", "AU", "BE", "BG", "CA", "CH", "CZ", "DE", "DK", "EE",
                           "ES",   "FI", "FR", "GB", "HR", "HU", "IE", "IN", "IT", "JP", "LV",
                           "NL",   "NO", "PL", "PT", "RO", "RS", "SE", "SG", "SK", "US"};

// Every tls-tricks field is required, so all six must be present and not null inside the record.
const std::vector<Key> tlsTricksKeys{
    {"enable-fragment", Kind::boolean, true}, {"fragment-size", Kind::range, true},
    {"fragment-sleep", Kind::range, true},    {"mixed-sni-case", Kind::boolean, true},
    {"enable-padding", Kind::boolean, true},  {"padding-size", Kind::range, true},
};
const std::vector<Key> scannerKeys{
    {"search-noise", Kind::boolean, false}, {"max-rtt", Kind::integer, false},     {"timeout", Kind::integer, false},
    {"count", Kind::integer, false},        {"concurrency", Kind::integer, false}, {"ports", Kind::integers, false},
    {"cidrs", Kind::texts, false},
};
const std::vector<Key> masqueKeys{
    {"vhttp", Kind::text, false},
    {"server-name", Kind::text, false},
    {"use-ipv6", Kind::boolean, false},
    {"udp-timeout", Kind::integer, false},
    {"udp-keepalive", Kind::integer, false},
    {"udp-initial-packet-size", Kind::integer, false},
    {"reconnect-delay", Kind::integer, false},
    {"tls-insecure", Kind::boolean, false},
    {"tls-fragment", Kind::boolean, false},
    {"tls-fragment-fallback-delay", Kind::integer, false},
    {"tls-record-fragment", Kind::boolean, false},
    {"ech-enabled", Kind::boolean, false},
    {"ech-config", Kind::text, false},
    {"ech-query-server-name", Kind::text, false},
};
const std::vector<Key> awgKeys{
    {"jc", Kind::integer, false}, {"jmin", Kind::integer, false}, {"jmax", Kind::integer, false},
    {"s1", Kind::integer, false}, {"s2", Kind::integer, false},   {"s3", Kind::integer, false},
    {"s4", Kind::integer, false}, {"h1", Kind::text, false},      {"h2", Kind::text, false},
    {"h3", Kind::text, false},    {"h4", Kind::text, false},      {"i1", Kind::text, false},
    {"i2", Kind::text, false},    {"i3", Kind::text, false},      {"i4", Kind::text, false},
    {"i5", Kind::text, false},
};
// Only license-key is required here; the unblocker variant below also requires clean-ip,
// clean-port and the four noise fields.
const std::vector<Key> extraSecurityWarpKeys{
    {"license-key", Kind::text, true},   {"endpoint", Kind::choice, false, &endpointSources},
    {"clean-ip", Kind::text, false},     {"clean-port", Kind::integer, false},
    {"mtu", Kind::integer, false},       {"masque", Kind::record, false, nullptr, &masqueKeys},
    {"awg", Kind::record, false, nullptr, &awgKeys},
};
const std::vector<Key> unblockerWarpKeys{
    {"license-key", Kind::text, true},
    {"endpoint", Kind::choice, false, &endpointSources},
    {"clean-ip", Kind::text, true},
    {"clean-port", Kind::integer, true},
    {"mtu", Kind::integer, false},
    {"scanner", Kind::record, false, nullptr, &scannerKeys},
    {"masque", Kind::record, false, nullptr, &masqueKeys},
    {"awg", Kind::record, false, nullptr, &awgKeys},
    {"noise", Kind::range, true},
    {"noise-size", Kind::range, true},
    {"noise-delay", Kind::range, true},
    {"noise-mode", Kind::text, true},
};
const std::vector<Key> psiphonKeys{
    {"region", Kind::choice, true, &psiphonRegions},
    {"conduit-pairing-id", Kind::text, true},
};
const std::vector<Key> profileKeys{{"id", Kind::text, false}};
// Both chain records require warp, psiphon and profile together, whatever mode names; mode itself
// is only checked to be a string.
const std::vector<Key> extraSecurityKeys{
    {"mode", Kind::text, true},
    {"warp", Kind::record, true, nullptr, &extraSecurityWarpKeys},
    {"psiphon", Kind::record, true, nullptr, &psiphonKeys},
    {"profile", Kind::record, true, nullptr, &profileKeys},
};
const std::vector<Key> unblockerKeys{
    {"mode", Kind::text, true},
    {"warp", Kind::record, true, nullptr, &unblockerWarpKeys},
    {"psiphon", Kind::record, true, nullptr, &psiphonKeys},
    {"profile", Kind::record, true, nullptr, &profileKeys},
};

// Top-level table, checked in this order, which decides which problem is reported when several
// keys are wrong.
const std::vector<Key> optionKeys{
    {"region", Kind::text, true},
    {"balancer-strategy", Kind::choice, true, &balancerStrategies},
    {"default-proxy", Kind::choice, false, &defaultProxies},
    {"use-system-tls-engine", Kind::boolean, false},
    {"execute-config-as-is", Kind::boolean, true},
    {"log-level", Kind::choice, true, &logLevels},
    {"log-level-until", Kind::dateTime, false},
    {"log-level-after", Kind::choice, false, &logLevels},
    {"resolve-destination", Kind::boolean, true},
    {"ipv6-mode", Kind::choice, true, &ipv6Modes},
    {"remote-dns-address", Kind::text, true},
    {"remote-dns-domain-strategy", Kind::choice, true, &domainStrategies},
    {"direct-dns-address", Kind::text, true},
    {"direct-dns-domain-strategy", Kind::choice, true, &domainStrategies},
    {"mixed-port", Kind::integer, true},
    {"tproxy-port", Kind::integer, true},
    {"direct-port", Kind::integer, true},
    {"redirect-port", Kind::integer, true},
    {"enable-mixed-port", Kind::boolean, true},
    {"enable-tproxy-port", Kind::boolean, true},
    {"enable-direct-port", Kind::boolean, true},
    {"enable-redirect-port", Kind::boolean, true},
    {"tun-implementation", Kind::choice, true, &tunImplementations},
    {"mtu", Kind::integer, true},
    {"strict-route", Kind::boolean, true},
    {"connection-test-url", Kind::text, true},
    {"ipinfo-url", Kind::text, false},
    {"keep-top", Kind::integer, false},
    {"keep-top-quick", Kind::boolean, false},
    {"keep-top-countries", Kind::texts, false},
    {"keep-top-pinned", Kind::texts, false},
    {"keep-tags", Kind::texts, false},
    {"url-test-interval", Kind::seconds, true},
    {"enable-clash-api", Kind::boolean, true},
    {"clash-api-port", Kind::integer, true},
    {"enable-tun", Kind::boolean, true},
    {"router-mode", Kind::boolean, false},
    {"set-system-proxy", Kind::boolean, true},
    {"allow-connection-from-lan", Kind::boolean, true},
    {"lan-sharing-password", Kind::text, true},
    {"lan-sharing-port", Kind::integer, true},
    {"local-proxy-auth", Kind::boolean, true},
    {"local-proxy-in-vpn", Kind::boolean, true},
    {"enable-fake-dns", Kind::boolean, true},
    {"independent-dns-cache", Kind::boolean, true},
    {"route-rule", Kind::rules, true},
    {"tls-tricks", Kind::record, true, nullptr, &tlsTricksKeys},
    {"chain-status", Kind::choice, true, &chainStatuses},
    {"extra-security", Kind::record, true, nullptr, &extraSecurityKeys},
    {"unblocker", Kind::record, true, nullptr, &unblockerKeys},
};

// Wraps a path and message into the optional result so each check can return it directly; an empty
// optional means no problem.
std::optional<OptionsProblem> problem(const std::string &key, std::string message)
{
    return OptionsProblem{key, std::move(message)};
}

// As the client reads integers: whole numbers of any JSON number kind within 64 bits.
bool isInteger(const Json &value)
{
    // Unsigned values count as integers only when they fit in int64_t, so 2^63 fails while 2^63-1
    // passes.
    if (value.is_number_integer())
        return !value.is_number_unsigned() ||
               value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // Floats are truncated, not rejected, so 3.7 passes as 3; the bounds are -2^63 inclusive and
    // 2^63 exclusive, the range of int64_t.
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        return d >= -9223372036854775808.0 && d < 9223372036854775808.0;
    }
    // Strings, booleans and null are never integers, even when they hold digits.
    return false;
}

// Requires an array whose every item passes; an empty array passes, while null or an object fails.
bool allOf(const Json &value, bool (*each)(const Json &))
{
    if (!value.is_array())
        return false;
    for (const Json &item : value)
        if (!each(item))
            return false;
    return true;
}

bool isText(const Json &value)
{
    return value.is_string();
}

// "a-b", "a" or the empty text, as the range fields hold them.
bool isRange(const Json &value)
{
    if (!value.is_string())
        return false;
    const std::string &text = value.get_ref<const std::string &>();
    bool dash = false;
    // A dash is accepted once and only between characters; every other character must be a digit.
    // So "10-20" and "7" pass, "-5" and "5-" fail on the dash, "1-2-3" fails on the second dash,
    // and the empty string passes because the loop never runs. No order between the two numbers is
    // checked.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '-' && !dash && i > 0 && i + 1 < text.size())
            dash = true;
        else if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// A date, then optionally a time: what the client's ISO reader takes, roughly.
bool isDateTime(const Json &value)
{
    if (!value.is_string())
        return false;
    const std::string &text = value.get_ref<const std::string &>();
    // Only the first ten characters are inspected: four digits, a dash, two digits, a dash, two
    // digits. Whatever follows, time or not, is not checked.
    if (text.size() < 10)
        return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    return text[4] == '-' && text[7] == '-';
}

// A string must equal one of choices. An integer is accepted only when byNumber is set and it
// indexes the list, 0 to count-1: with the three networks, 2 passes and 3 fails. Any other JSON
// kind fails.
bool isEnumValue(const Json &value, const Texts &choices, bool byNumber, std::size_t count)
{
    if (value.is_string()) {
        for (const std::string &choice : choices)
            if (choice == value.get_ref<const std::string &>())
                return true;
        return false;
    }
    return byNumber && value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
           value.get<std::int64_t>() < std::int64_t(count);
}

const Texts outbounds{"proxy", "direct", "direct_with_fragment", "block"};
const Texts networks{"all", "tcp", "udp"};
const Texts protocols{"tls", "http", "quic", "stun", "dns", "bittorrent"};
// Rule fields that hold lists of strings, named as they are after normalisation in checkRule.
const Texts ruleTextLists{"rule_set",          "package_name", "process_name",  "process_path",
                          "port_range",        "source_port_range", "ip_cidr",  "source_ip_cidr",
                          "domain",            "domain_suffix",     "domain_keyword", "domain_regex"};

// One rule as proto3 JSON: the field names (or their lowerCamelCase forms), enumerations by name
// or number, null for an unset field. Unknown fields fail, as the protocol library's reader does.
std::optional<OptionsProblem> checkRule(const Json &rule, const std::string &at)
{
    if (!rule.is_object())
        return problem(at, "expected an object");
    for (auto it = rule.begin(); it != rule.end(); ++it) {
        std::string name = it.key();
        // lowerCamelCase forms of the snake_case names
        for (std::size_t i = 0; i < name.size(); ++i)
            if (name[i] >= 'A' && name[i] <= 'Z') {
                // Each capital is lowered and an underscore is inserted before it, so
                // "domainSuffix" becomes "domain_suffix". The insert shifts the letter one place
                // right, and the next step lands on that lowered letter. Names already in
                // snake_case stay as they are.
                name[i] = char(name[i] - 'A' + 'a');
                name.insert(i, 1, '_');
            }
        const Json &value = it.value();
        // Paths keep the key as written in the document, not the normalised name.
        const std::string key = at + "." + it.key();
        // A null field counts as unset and is not checked.
        if (value.is_null())
            continue;
        if (name == "list_order") {
            // A float passes isInteger after truncation, so the bound test reads the value as a
            // double; 4294967295 passes, while 4294967296 and -1 fail.
            if (!isInteger(value) || value.get<double>() < 0 || value.get<double>() > 4294967295.0)
                return problem(key, "expected an unsigned 32-bit number");
        } else if (name == "enabled") {
            if (!value.is_boolean())
                return problem(key, "expected a boolean");
        } else if (name == "name") {
            if (!value.is_string())
                return problem(key, "expected a string");
        } else if (name == "outbound") {
            // Outbound and network accept a name or its index in the list, as proto3 enumerations
            // do.
            if (!isEnumValue(value, outbounds, true, outbounds.size()))
                return problem(key, "unknown outbound");
        } else if (name == "network") {
            if (!isEnumValue(value, networks, true, networks.size()))
                return problem(key, "unknown network");
        } else if (name == "protocol") {
            // Protocol is a repeated enumeration, so each item is a name or an index into
            // protocols; an empty list passes.
            if (!value.is_array())
                return problem(key, "expected a list");
            for (const Json &item : value)
                if (!isEnumValue(item, protocols, true, protocols.size()))
                    return problem(key, "unknown protocol");
        } else if (std::find(ruleTextLists.begin(), ruleTextLists.end(), name) != ruleTextLists.end()) {
            if (!allOf(value, isText))
                return problem(key, "expected a list of strings");
        } else {
            // Any other field ends the check, unlike the options tables, where unknown keys pass.
            return problem(key, "no such field of a rule");
        }
    }
    return std::nullopt;
}

std::optional<OptionsProblem> checkRouteRule(const Json &value, const std::string &at)
{
    if (!value.is_object())
        return problem(at, "expected an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
        // rules is the only field a route rule may have; any other key fails with its own path.
        if (it.key() != "rules")
            return problem(at + "." + it.key(), "no such field of a route rule");
        if (it.value().is_null())
            continue;
        if (!it.value().is_array())
            return problem(at + ".rules", "expected a list");
        std::size_t i = 0;
        for (const Json &rule : it.value()) {
            // Rules are checked in order and the first failing one is reported, with its index in
            // the path.
            if (auto bad = checkRule(rule, at + ".rules[" + std::to_string(i) + "]"))
                return bad;
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<OptionsProblem> checkRecord(const Json &record, const std::vector<Key> &keys, const std::string &prefix);

std::optional<OptionsProblem> checkValue(const Key &key, const Json &value, const std::string &at)
{
    switch (key.kind) {
    case Kind::boolean:
        return value.is_boolean() ? std::nullopt : problem(at, "expected a boolean");
    case Kind::integer:
    case Kind::seconds:
        return isInteger(value) ? std::nullopt : problem(at, "expected a number");
    case Kind::text:
        return value.is_string() ? std::nullopt : problem(at, "expected a string");
    case Kind::texts:
        return allOf(value, isText) ? std::nullopt : problem(at, "expected a list of strings");
    case Kind::integers:
        return allOf(value, isInteger) ? std::nullopt : problem(at, "expected a list of numbers");
    case Kind::range:
        return isRange(value) ? std::nullopt : problem(at, "expected a range");
    case Kind::dateTime:
        return isDateTime(value) ? std::nullopt : problem(at, "expected a date-time");
    case Kind::choice:
        // Option choices are names only; with byNumber false, count is never used.
        return isEnumValue(value, *key.choices, false, 0) ? std::nullopt : problem(at, "unknown value");
    case Kind::record:
        // The nested prefix ends with a dot so child keys join it directly, as in
        // "tls-tricks.fragment-size".
        return checkRecord(value, *key.fields, at + ".");
    case Kind::object:
        return value.is_object() ? std::nullopt : problem(at, "expected an object");
    case Kind::rules:
        return checkRouteRule(value, at);
    }
    return std::nullopt;
}

std::optional<OptionsProblem> checkRecord(const Json &record, const std::vector<Key> &keys, const std::string &prefix)
{
    // A non-object is reported at the path of the record itself. The trailing dot is dropped, and
    // the top level, whose prefix is empty, is named "(document)".
    if (!record.is_object())
        return problem(prefix.empty() ? std::string("(document)") : prefix.substr(0, prefix.size() - 1),
                       "expected an object");
    for (const Key &key : keys) {
        const std::string at = prefix + key.name;
        const auto found = record.find(key.name);
        // Absent and null are treated alike: an error for a required key, otherwise the key is
        // skipped.
        if (found == record.end() || found->is_null()) {
            if (key.required)
                return problem(at, "missing");
            continue;
        }
        // The first failing key stops the walk, so at most one problem is ever returned.
        if (auto bad = checkValue(key, *found, at))
            return bad;
    }
    return std::nullopt;
}

} // namespace

// The document must be an object; each top-level key is checked as optionKeys lists it.
std::optional<OptionsProblem> checkOptions(const nlohmann::json &document)
{
    return checkRecord(document, optionKeys, "");
}

OptionsSummary summarizeOptions(const nlohmann::json &document)
{
    OptionsSummary summary;
    // Counts every top-level key, known or not; a non-object document gives zero.
    summary.keys = document.is_object() ? document.size() : 0;
    const auto rule = document.find("route-rule");
    // Rules are counted only when route-rule is an object holding a rules array; otherwise the
    // count stays zero. No rule is validated here.
    if (rule != document.end() && rule->is_object()) {
        const auto rules = rule->find("rules");
        if (rules != rule->end() && rules->is_array())
            summary.rules = rules->size();
    }
    return summary;
}

} // namespace wendrake::devcore
