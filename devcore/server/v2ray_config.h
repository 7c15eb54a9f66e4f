#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <string>

namespace wendrake::devcore {

// The reason a member that v2ray cannot carry shows in its failed test.
inline constexpr const char *kNotSupported = "not supported by the bundled core";

// One outbound of a started configuration as a v2ray outbound (without its
// tag), or why v2ray cannot carry it.
std::expected<nlohmann::json, std::string> v2rayOutbound(const nlohmann::ordered_json &entry);

// An id that is not a UUID, turned into one the way cores of this kind agree
// on (name-based, SHA-1, in the nil namespace).
std::string uuidOf(const std::string &id);

// v2ray's whole configuration: per carried outbound (tag to v2ray outbound) one
// loopback SOCKS inbound on `ports[tag]`, routed to that outbound by inbound tag.
nlohmann::json v2rayConfig(const std::map<std::string, nlohmann::json> &outbounds,
                           const std::map<std::string, uint16_t> &ports);

} // namespace wendrake::devcore
