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

// A rule link's payload: standard base64 (with padding) of the UTF-8 of one JSON string whose
// content is the numbered-key JSON. Reading takes every character as it is ("+" too) and fails on
// anything else, on a rule of unknown field numbers and on an enumeration number that does not
// exist.
std::string routeRuleToLinkPayload(const config::RouteRule &rule);
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromLinkPayload(std::string_view payload);
// The numbered-key JSON of an import, with every enumeration number known.
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromImportedJson(std::string_view text);

std::string routeRuleToWire(const config::RouteRule &rule);
std::expected<config::RouteRule, ProtoJsonError> routeRuleFromWire(std::string_view bytes);

} // namespace wendrake
