#include "quorvelcore/route_rule_json.h"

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

std::string routeRuleToWire(const config::RouteRule &rule)
{
    return rule.SerializeAsString();
}

std::expected<config::RouteRule, ProtoJsonError> routeRuleFromWire(std::string_view bytes)
{
    config::RouteRule rule;
    if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
        !rule.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return std::unexpected(ProtoJsonError{QStringLiteral("the rule file does not decode")});
    return rule;
}

} // namespace wendrake
