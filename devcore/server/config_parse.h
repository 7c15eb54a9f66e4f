#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace wendrake::devcore {

// A profile text, either a configuration JSON object with "outbounds" or a
// list of proxy links (also base64-encoded as a whole), as a configuration.
std::expected<nlohmann::ordered_json, std::string> parseProfile(const std::string &text);

// One entry of a configuration's "outbounds".
struct Outbound {
    std::string tag;
    std::string type;
    std::string server;
    uint32_t port = 0;
    std::vector<std::string> members; // for selector and urltest groups
    std::string insecureReason;       // why its traffic can be read on the way; empty when it cannot
    nlohmann::ordered_json entry;     // the whole entry, for the data plane
    bool grouped() const { return type == "selector" || type == "urltest"; }
    // direct and block are routes, not proxies the lists show
    bool listed() const { return type != "direct" && type != "block"; }
};

// Why an outbound's traffic can be read on the way: "tls_insecure" for TLS that accepts any
// certificate, "no_cipher" for a cipher switched off without TLS, "plaintext" for a kind that has
// no encryption of its own without TLS; empty otherwise.
std::string insecureReasonOf(const nlohmann::ordered_json &entry);

// Proxies, groups, direct and block outbounds (dns ones are left out).
std::vector<Outbound> outboundsOf(const nlohmann::ordered_json &config);

} // namespace wendrake::devcore
