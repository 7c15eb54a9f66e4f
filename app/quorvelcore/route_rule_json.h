#pragma once

#include "quorvelcore/proto/config.pb.h"
#include "quorvelcore/proto_json.h"

namespace wendrake {

// The three forms of the rule list: wire bytes (the stored file), numbered-key
// JSON (export, import, the rule editor) and proto3 JSON (what the core reads).
std::string routeRuleToNumberedJson(const config::RouteRule &rule);
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromNumberedJson(std::string_view text);

nlohmann::ordered_json routeRuleToProto3Json(const config::RouteRule &rule);
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromProto3Json(const nlohmann::ordered_json &json);

std::string routeRuleToWire(const config::RouteRule &rule);
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromWire(std::string_view bytes);

} // namespace wendrake
