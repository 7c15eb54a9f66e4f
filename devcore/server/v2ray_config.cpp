/*
 * Translates outbound entries of a JSON profile into v2ray outbounds and builds v2ray's whole
 * configuration from them. Small readers pull strings, integers and flags out of an entry, and
 * treat missing or mistyped keys as empty, zero or false. streamSettings adds TLS and ws/h2
 * transport settings. v2rayOutbound accepts only the protocols and options it can express, and
 * otherwise returns a reason ending in kNotSupported. v2rayConfig then pairs each translated
 * outbound that has a port with its own loopback SOCKS inbound and one routing rule.
 */
#include "server/v2ray_config.h"

#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <regex>
#include <set>

namespace wendrake::devcore {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Empty when the key is absent or not a string, so callers test for emptiness rather than
// presence.
std::string text(const ordered_json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts an integer or a numeric string: "8443" gives 8443, "80x" gives 80 because stoi stops at
// the first non-digit, and "abc" makes stoi throw, which yields the fallback.
int number(const ordered_json &entry, const char *key, int fallback = 0)
{
    const auto it = entry.find(key);
    if (it != entry.end() && it->is_number_integer())
        return it->get<int>();
    if (it != entry.end() && it->is_string()) {
        try {
            return std::stoi(it->get<std::string>());
        } catch (...) {
        }
    }
    return fallback;
}

// True only for a real JSON true; the string "true" counts as false.
bool flag(const ordered_json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

std::unexpected<std::string> unsupported(const std::string &what)
{
    return std::unexpected(what + ": " + kNotSupported);
}

// TLS and transport of the outbound as v2ray stream settings.
std::expected<json, std::string> streamSettings(const ordered_json &entry, const std::string &server)
{
    // Plain TCP without security is the default unless tls or transport says otherwise.
    json stream = {{"network", "tcp"}};
    const auto tls = entry.find("tls");
    if (tls != entry.end() && tls->is_object() && flag(*tls, "enabled")) {
        const auto reality = tls->find("reality");
        // An enabled reality block fails the whole outbound instead of being dropped.
        if (reality != tls->end() && reality->is_object() && flag(*reality, "enabled"))
            return unsupported("reality");
        const std::string name = text(*tls, "server_name");
        // A missing server_name falls back to the outbound's server, and insecure stays false
        // unless it is set to true.
        json settings = {{"serverName", name.empty() ? server : name}, {"allowInsecure", flag(*tls, "insecure")}};
        const auto alpn = tls->find("alpn");
        if (alpn != tls->end() && alpn->is_array())
            settings["alpn"] = *alpn;
        stream["security"] = "tls";
        stream["tlsSettings"] = settings;
    }
    const auto transport = entry.find("transport");
    if (transport != entry.end() && transport->is_object()) {
        const std::string type = text(*transport, "type");
        // Only string-valued headers are copied; others are dropped.
        json headers = json::object();
        if (const auto given = transport->find("headers"); given != transport->end() && given->is_object())
            for (const auto &[name, value] : given->items())
                if (value.is_string())
                    headers[name] = value;
        if (type == "ws") {
            stream["network"] = "ws";
            stream["wsSettings"] = {{"path", text(*transport, "path").empty() ? "/" : text(*transport, "path")},
                                    {"headers", headers}};
        } else if (type == "http") {
            // The profile's http transport maps to v2ray's h2 network; for both ws and h2, an
            // empty path becomes "/".
            stream["network"] = "h2";
            json hosts = json::array();
            if (const auto host = transport->find("host"); host != transport->end() && host->is_array())
                hosts = *host;
            stream["httpSettings"] = {{"path", text(*transport, "path").empty() ? "/" : text(*transport, "path")},
                                      {"host", hosts}};
        } else if (!type.empty() && type != "tcp") {
            return unsupported(type + " transport");
        }
    }
    return stream;
}

// Ciphers that are passed through to v2ray as given, except "plain", which is renamed to "none"
// below.
const std::set<std::string> kShadowsocksMethods = {
    "aes-128-gcm", "aes-256-gcm", "chacha20-poly1305", "chacha20-ietf-poly1305", "aes-128-cfb",
    "aes-256-cfb", "chacha20",    "chacha20-ietf",     "none",                   "plain",
};

} // namespace

// An id already in the 8-4-4-4-12 hex form passes through unchanged, even in upper case; anything
// else, including an empty id, is hashed.
std::string uuidOf(const std::string &id)
{
    static const std::regex form("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    if (std::regex_match(id, form))
        return id;
    // The hash input is 16 NUL bytes followed by the id, the namespace-then-name layout of a
    // name-based UUID.
    std::string input(16, '\0');
    input += id;
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char *>(input.data()), input.size(), digest.data());
    // Sets the version nibble to 5 and the top two bits of byte 8 to the RFC 4122 variant, then
    // prints the first 16 of the 20 digest bytes.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", digest[0],
                  digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8], digest[9],
                  digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
    return out;
}

std::expected<json, std::string> v2rayOutbound(const ordered_json &entry)
{
    const std::string type = text(entry, "type");
    // direct and block need no server and no stream settings, so they return before the address
    // checks.
    if (type == "direct")
        return json{{"protocol", "freedom"}, {"settings", json::object()}};
    if (type == "block")
        return json{{"protocol", "blackhole"}, {"settings", json::object()}};

    const std::string server = text(entry, "server");
    // A missing or unparseable port reads as 0 and is rejected below.
    const int port = number(entry, "server_port");
    static const std::set<std::string> carried = {"shadowsocks", "vmess", "vless", "trojan", "socks", "http"};
    if (!carried.contains(type))
        return unsupported(type.empty() ? std::string("an outbound without a type") : type);
    if (server.empty() || port <= 0 || port > 65535)
        return std::unexpected(type + " outbound without a server address");
    if (!text(entry, "detour").empty())
        return unsupported("a detour");

    // Built for every carried protocol, so socks and http outbounds can take TLS or a ws/h2
    // transport too, and a refused option there fails the outbound.
    auto stream = streamSettings(entry, server);
    if (!stream)
        return std::unexpected(stream.error());
    json out;
    if (type == "shadowsocks") {
        const std::string method = text(entry, "method");
        if (!kShadowsocksMethods.contains(method))
            return unsupported("shadowsocks method " + method);
        if (!text(entry, "plugin").empty())
            return unsupported("shadowsocks plugin " + text(entry, "plugin"));
        out = {{"protocol", "shadowsocks"},
               {"settings",
                {{"servers",
                  {{{"address", server},
                    {"port", port},
                    {"method", method == "plain" ? "none" : method},
                    {"password", text(entry, "password")}}}}}}};
    } else if (type == "vmess" || type == "vless") {
        // A non-UUID id goes through uuidOf, so the same text maps to the same UUID every time.
        json user = {{"id", uuidOf(text(entry, "uuid"))}};
        if (type == "vmess") {
            // alter_id defaults to 0 and security to auto when they are absent.
            user["alterId"] = number(entry, "alter_id");
            const std::string security = text(entry, "security");
            user["security"] = security.empty() ? "auto" : security;
        } else {
            // Any vless flow is refused; vless goes out with encryption none.
            if (!text(entry, "flow").empty())
                return unsupported("vless flow " + text(entry, "flow"));
            user["encryption"] = "none";
        }
        out = {{"protocol", type}, {"settings", {{"vnext", {{{"address", server}, {"port", port}, {"users", {user}}}}}}}};
    } else if (type == "trojan") {
        out = {{"protocol", "trojan"},
               {"settings",
                {{"servers", {{{"address", server}, {"port", port}, {"password", text(entry, "password")}}}}}}};
    } else { // socks and http
        // An empty version is taken as SOCKS5; any other version string is refused.
        if (type == "socks" && !text(entry, "version").empty() && text(entry, "version") != "5")
            return unsupported("socks version " + text(entry, "version"));
        json serverEntry = {{"address", server}, {"port", port}};
        // Credentials are added when either the username or the password is set; the other one may
        // then be empty.
        if (!text(entry, "username").empty() || !text(entry, "password").empty())
            serverEntry["users"] = {{{"user", text(entry, "username")}, {"pass", text(entry, "password")}}};
        out = {{"protocol", type}, {"settings", {{"servers", {serverEntry}}}}};
    }
    out["streamSettings"] = *stream;
    return out;
}

// Walks the outbounds in map key order and numbers only those with a port. With tags a, b and c
// and ports only for a and c, a becomes in0/out0, c becomes in1/out1, and b is left out entirely.
json v2rayConfig(const std::map<std::string, json> &outbounds, const std::map<std::string, uint16_t> &ports)
{
    json inbounds = json::array();
    json carried = json::array();
    json rules = json::array();
    int index = 0;
    for (const auto &[tag, outbound] : outbounds) {
        const auto port = ports.find(tag);
        if (port == ports.end())
            continue;
        // v2ray's own tags stay plain whatever the profile calls its outbounds
        const std::string in = "in" + std::to_string(index), out = "out" + std::to_string(index);
        ++index;
        inbounds.push_back({{"tag", in},
                            {"listen", "127.0.0.1"},
                            {"port", port->second},
                            {"protocol", "socks"},
                            {"settings", {{"auth", "noauth"}, {"udp", false}}}});
        json entry = outbound;
        entry["tag"] = out;
        carried.push_back(entry);
        // Each rule sends one inbound's traffic to its paired outbound only.
        rules.push_back({{"type", "field"}, {"inboundTag", {in}}, {"outboundTag", out}});
    }
    // nothing unmatched leaves through the first outbound by accident
    carried.push_back({{"tag", "refused"}, {"protocol", "blackhole"}, {"settings", json::object()}});
    // Rotation moves the blackhole from the end to the front: [out0, out1, refused] becomes
    // [refused, out0, out1]. With no carried outbounds it is already alone.
    if (carried.size() > 1)
        std::rotate(carried.rbegin(), carried.rbegin() + 1, carried.rend());
    // With AsIs, domain names go to the outbounds as given instead of being resolved by v2ray.
    return {{"log", {{"loglevel", "warning"}}},
            {"inbounds", inbounds},
            {"outbounds", carried},
            {"routing", {{"domainStrategy", "AsIs"}, {"rules", rules}}}};
}

} // namespace wendrake::devcore
