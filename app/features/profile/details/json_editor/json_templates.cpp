/*
 * Builds ready-made JSON pieces for the JSON editor: whole outbound templates by name, smaller
 * option blocks offered for a key path, and the fixed choices of enumerated values. Every random
 * secret comes from one system generator through randomBytes, randomBase64, randomLowerWord and
 * randomUuidV4, so each call to outboundTemplate yields new identifiers and passwords.
 * outboundTemplate first checks the name against outboundTemplateNames and only then runs
 * makeTemplate's chain of name comparisons. The block table and the choice table are each built
 * once, on their first use, inside a function-local static, and are only read after that.
 */
#include "features/profile/details/json_editor/json_templates.h"

#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>

namespace wendrake {

namespace {

using J = JsonDocument;

// Each random value in this file goes through this one call, so they all share the single
// process-wide system generator that Qt returns.
QRandomGenerator &secureSource() { return *QRandomGenerator::system(); }

// Each byte is bounded(256), so any value from 0 to 255 is equally likely; a count of 0 gives an
// empty array.
QByteArray randomBytes(int count)
{
    // Qt::Uninitialized skips the zero fill, because the loop overwrites every byte.
    QByteArray out(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        out[i] = char(secureSource().bounded(256));
    return out;
}

// JsonDocument members take std::string, so each generated QString is converted to UTF-8 before it
// is stored.
std::string s(const QString &text) { return text.toStdString(); }

// "abcd_efgh_ijk7": lower-case letters and low lines with one digit, 14 characters.
QString obfsPassword()
{
    // Three words joined by low lines, then one digit made from '0' plus bounded(10); a draw of 7
    // gives '7', which is always the last character.
    return randomLowerWord(4) + u'_' + randomLowerWord(4) + u'_' + randomLowerWord(3) +
           QChar(u'0' + int(secureSource().bounded(10)));
}

// Lower-case letters and low lines, 18 characters.
QString wordsPassword() { return randomLowerWord(5) + u'_' + randomLowerWord(5) + u'_' + randomLowerWord(6); }

// Takes the object by value and returns it, so it nests as server(head(...)). Existing "server"
// and "server_port" members are overwritten. The port defaults to 1080, and ssh passes 22.
J server(J object, int port = 1080)
{
    object["server"] = "127.0.0.1";
    object["server_port"] = port;
    return object;
}

// The starting point of most templates: an object holding only the type and the tag. warp builds
// its object by hand and gets no tag.
J head(const char *type, const char *tag)
{
    J o = J::object();
    o["type"] = type;
    o["tag"] = tag;
    return o;
}

// Gives {"enabled": on}; only the http template passes false.
J tlsEnabled(bool on = true) { return J{{"enabled", on}}; }

// The same two-member object is reused by the "utls" block, the "reality" block and the "tls"
// block.
J utls() { return J{{"enabled", true}, {"fingerprint", "chrome"}}; }

// Name comparisons are exact and case-sensitive, and the first branch that matches returns. Any
// secret below is drawn anew on every call, so two templates of the same name never share a UUID
// or password.
J makeTemplate(const QString &name)
{
    if (name == u"xray") {
        J o = head("xray", "xray-out");
        o["xray_outbound_raw"] = J::object();
        o["xray_fragment"] = J{{"packets", "tlshello"}, {"interval", "1-10"}, {"length", "1-10"}};
        return o;
    }
    if (name == u"warp") {
        J o = J::object();
        o["type"] = "warp";
        o["key"] = "";
        o["host"] = "";
        o["port"] = 808;
        o["noise"] = J{{"fake_packets", J{{"enabled", true}, {"count", "1-10"}, {"delay", "1-10"}, {"mode", "m4"}}}};
        return o;
    }
    if (name == u"mieru") {
        J o = head("mieru", "mieru-out");
        o["server"] = "127.0.0.1";
        o["portBindings"] = J::array({J{{"protocol", "tcp"}, {"port", 1080}},
                                      J{{"protocol", "udp"}, {"portRanges", "1080-1090"}}});
        o["multiplexing"] = "high";
        o["handshake"] = "no_wait";
        return o;
    }
    if (name == u"naive") {
        J o = server(head("naive", "naive-out"));
        o["username"] = "";
        o["password"] = "";
        o["tls"] = tlsEnabled();
        return o;
    }
    if (name == u"dnstt") {
        J o = head("dnstt", "dnstt-out");
        o["domain"] = "t.example.com";
        o["publicKey"] = "publickey";
        o["resolvers"] = J::array({"8.8.8.8:53", "1.1.1.1:53"});
        o["tunnel_per_resolver"] = 4;
        return o;
    }
    if (name == u"masterdns") {
        J o = head("masterdns", "masterdns-out");
        o["domains"] = J::array({"t.example.com"});
        o["resolvers"] = J::array({"8.8.8.8", "1.1.1.1"});
        o["encryption"] = "xor";
        o["key"] = "";
        return o;
    }
    if (name == u"soar") {
        J o = head("soar", "soar-out");
        o["domain"] = "t.example.com";
        o["public_key"] = "";
        o["resolvers"] = J::array({"auto"});
        return o;
    }
    if (name == u"vless") {
        J o = server(head("vless", "vless-out"));
        // A lower-case UUID; tuic is the only template that asks for upper case.
        o["uuid"] = s(randomUuidV4());
        o["flow"] = "xtls-rprx-vision";
        o["packet_encoding"] = "";
        return o;
    }
    if (name == u"vmess") {
        J o = server(head("vmess", "vmess-out"));
        o["uuid"] = s(randomUuidV4());
        o["security"] = "auto";
        o["global_padding"] = false;
        o["authenticated_length"] = true;
        o["packet_encoding"] = "";
        return o;
    }
    if (name == u"trojan") {
        J o = server(head("trojan", "trojan-out"));
        // 16 random bytes encode to 24 Base64 characters, the last two of them "=" padding.
        o["password"] = s(randomBase64(16));
        return o;
    }
    if (name == u"hysteria") {
        J o = server(head("hysteria", "hysteria-out"));
        o["up"] = "100 Mbps";
        o["up_mbps"] = 100;
        o["down"] = "100 Mbps";
        o["down_mbps"] = 100;
        // obfs and auth_str are separate draws of eight lower-case letters each.
        o["obfs"] = s(randomLowerWord(8));
        o["auth"] = "";
        o["auth_str"] = s(randomLowerWord(8));
        o["recv_window_conn"] = 0;
        o["recv_window"] = 0;
        o["disable_mtu_discovery"] = false;
        o["tls"] = tlsEnabled();
        return o;
    }
    if (name == u"hysteria2") {
        J o = server(head("hysteria2", "hy2-out"));
        o["up_mbps"] = 100;
        o["down_mbps"] = 100;
        // Unlike the older hysteria template, obfs here is an object, and its password is the
        // 14-character mixed word from obfsPassword.
        o["obfs"] = J{{"type", "salamander"}, {"password", s(obfsPassword())}};
        o["password"] = s(wordsPassword());
        o["tls"] = tlsEnabled();
        return o;
    }
    if (name == u"shadowsocks") {
        J o = server(head("shadowsocks", "ss-out"));
        o["method"] = "2022-blake3-aes-128-gcm";
        o["password"] = s(randomBase64(16));
        o["plugin"] = "";
        o["plugin_opts"] = "";
        o["udp_over_tcp"] = false;
        return o;
    }
    if (name == u"socks") {
        J o = server(head("socks", "socks-out"));
        o["version"] = "5";
        o["username"] = "";
        o["password"] = "";
        o["udp_over_tcp"] = false;
        return o;
    }
    if (name == u"http") {
        J o = server(head("http", "http-out"));
        o["username"] = "";
        o["password"] = "";
        o["path"] = "";
        o["headers"] = J::object();
        o["tls"] = tlsEnabled(false);
        return o;
    }
    if (name == u"wireguard") {
        J o = server(head("wireguard", "wireguard-out"));
        o["system_interface"] = false;
        o["gso"] = false;
        o["interface_name"] = "wg0";
        o["local_address"] = J::array({"10.0.0.2/32"});
        // 32 bytes give 44 Base64 characters ending in one "="; each of the three keys is its own
        // independent draw.
        o["private_key"] = s(randomBase64(32));
        o["peer_public_key"] = s(randomBase64(32));
        o["pre_shared_key"] = s(randomBase64(32));
        o["reserved"] = J::array({0, 0, 0});
        o["workers"] = 4;
        o["mtu"] = 1408;
        o["fake_packets"] = "1-10";
        o["fake_packets_size"] = "1-10";
        o["fake_packets_delay"] = "1-10";
        o["fake_packets_mode"] = "m4";
        return o;
    }
    if (name == u"tuic") {
        J o = server(head("tuic", "tuic-out"));
        // upperCase is true, so this UUID's hex digits come out as A to F.
        o["uuid"] = s(randomUuidV4(true));
        o["password"] = s(randomLowerWord(5));
        o["congestion_control"] = "cubic";
        o["udp_relay_mode"] = "native";
        o["udp_over_stream"] = false;
        o["zero_rtt_handshake"] = false;
        o["heartbeat"] = "10s";
        o["tls"] = tlsEnabled();
        return o;
    }
    if (name == u"ssh") {
        J o = server(head("ssh", "ssh-out"), 22);
        o["user"] = "root";
        o["password"] = s(randomLowerWord(5));
        o["private_key"] = "";
        o["private_key_passphrase"] = "";
        // An array holding one empty string, not an empty array.
        o["host_key"] = J::array({""});
        o["client_version"] = "SSH-2.0-OpenSSH_7.4p1";
        return o;
    }
    // Any name without a branch gets a null document. outboundTemplate never lands here, because
    // every listed name has a branch above.
    return J();
}

// Maps a key path to its named blocks. The outer vector is searched in order, so a repeated path
// would be shadowed by its first entry, and each inner vector's order is the menu order. The
// lambda runs once; later calls return the same table.
const std::vector<std::pair<QString, std::vector<std::pair<QString, J>>>> &blockTable()
{
    static const std::vector<std::pair<QString, std::vector<std::pair<QString, J>>>> table = [] {
        std::vector<std::pair<QString, std::vector<std::pair<QString, J>>>> t;
        // The transport key path has a single block: a header object that holds one user-agent
        // string.
        t.push_back({QStringLiteral("config.outbounds.transport"),
                     {{QStringLiteral("browser user-agent"),
                       J{{"header",
                          J{{"user-agent",
                             "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:128.0) Gecko/20100101 Firefox/128.0"}}}}}}});
        // These two blocks are single flags for a tls object: "fragment" sets fragment to true,
        // and "utls" adds the shared utls object.
        t.push_back({QStringLiteral("config.outbounds.tls"),
                     {{QStringLiteral("fragment"), J{{"fragment", true}}}, {QStringLiteral("utls"), J{{"utls", utls()}}}}});
        // The reality, tls, fragment and multiplex objects are built as locals here and copied
        // into the table entries below.
        J reality = J::object();
        reality["enabled"] = true;
        reality["server_name"] = "";
        reality["min_version"] = "";
        reality["max_version"] = "";
        reality["utls"] = utls();
        reality["reality"] = J{{"enabled", true}, {"public_key", ""}, {"short_id", ""}};
        J tls = J::object();
        tls["enabled"] = true;
        tls["utls"] = utls();
        tls["disable_sni"] = false;
        tls["insecure"] = false;
        tls["server_name"] = "";
        tls["alpn"] = J::array();
        tls["min_version"] = "";
        tls["max_version"] = "";
        tls["fragment"] = false;
        J fragment = J::object();
        fragment["tcp_fast_open"] = false;
        fragment["tls_fragment"] = J{{"enabled", true}, {"size", "1-10"}, {"sleep", "1-10"}};
        J multiplex = J::object();
        multiplex["enabled"] = true;
        multiplex["protocol"] = "smux";
        multiplex["max_connections"] = 4;
        multiplex["min_streams"] = 4;
        multiplex["max_streams"] = 0;
        multiplex["padding"] = false;
        multiplex["brutal"] = J{{"enabled", true}, {"up_mbps", 100}, {"down_mbps", 100}};
        // Wraps its pairs in one "transport" member, so transport({{"type", "quic"}}) gives
        // {"transport": {"type": "quic"}}.
        const auto transport = [](std::initializer_list<std::pair<const char *, J>> members) {
            J o = J::object();
            for (const auto &[k, v] : members)
                o[k] = v;
            return J{{"transport", o}};
        };
        // Blocks for an outbound object. Every one is wrapped in a single member such as "tls" or
        // "transport", except the dialer fragment block, which brings its two members in directly.
        t.push_back(
            {QStringLiteral("config.outbounds"),
             {{QStringLiteral("tls fragment (dialer)"), fragment},
              {QStringLiteral("multiplex"), J{{"multiplex", multiplex}}},
              {QStringLiteral("reality"), J{{"tls", reality}}},
              {QStringLiteral("tls"), J{{"tls", tls}}},
              {QStringLiteral("websocket"),
               transport({{"type", "ws"}, {"path", ""}, {"headers", J::object()}, {"max_early_data", 0},
                          {"early_data_header_name", ""}})},
              {QStringLiteral("grpc"),
               transport({{"type", "grpc"}, {"service_name", "TunService"}, {"idle_timeout", "15s"},
                          {"ping_timeout", "15s"}, {"permit_without_stream", false}})},
              {QStringLiteral("quic"), transport({{"type", "quic"}})},
              {QStringLiteral("http"),
               transport({{"type", "http"}, {"host", J::array()}, {"path", ""}, {"method", ""},
                          {"headers", J::object()}, {"idle_timeout", "15s"}, {"ping_timeout", "15s"}})},
              {QStringLiteral("httpupgrade"),
               transport({{"type", "httpupgrade"}, {"host", ""}, {"path", ""}, {"headers", J::object()}})},
              {QStringLiteral("xhttp"),
               transport({{"type", "xhttp"}, {"host", ""}, {"path", ""}, {"headers", J::object()}})}}});
        return t;
    }();
    return table;
}

} // namespace

QString randomUuidV4(bool upperCase)
{
    // 16 random bytes make the 128 bits of the UUID.
    QByteArray bytes = randomBytes(16);
    // Keeps the low nibble of byte 6 and sets its high nibble to 4, which is the version field of
    // a version-4 UUID.
    bytes[6] = char((bytes[6] & 0x0f) | 0x40);
    // Sets the top two bits of byte 8 to 10, the RFC 4122 variant.
    bytes[8] = char((bytes[8] & 0x3f) | 0x80);
    // toHex writes lower-case digits, 32 of them.
    const QString hex = QString::fromLatin1(bytes.toHex());
    // Splits the 32 digits as 8-4-4-4-12, which gives 36 characters once the four hyphens are
    // added.
    QString out = hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
                  hex.mid(20, 12);
    return upperCase ? out.toUpper() : out;
}

// The text has 4·ceil(bytes/3) characters, so 16 bytes give 24 and 32 bytes give 44.
QString randomBase64(int bytes) { return QString::fromLatin1(randomBytes(bytes).toBase64()); }

// Each letter is 'a' plus bounded(26), so it lies in a to z; a count of zero or less gives an
// empty text.
QString randomLowerWord(int letters)
{
    QString out;
    out.reserve(letters);
    for (int i = 0; i < letters; ++i)
        out += QChar(u'a' + int(secureSource().bounded(26)));
    return out;
}

// The list order is the order shown to the user. Every name needs a branch in makeTemplate, or
// outboundTemplate would hand back a null document for it.
const QStringList &outboundTemplateNames()
{
    static const QStringList names{
        QStringLiteral("xray"),      QStringLiteral("warp"),   QStringLiteral("mieru"),  QStringLiteral("naive"),
        QStringLiteral("dnstt"),     QStringLiteral("masterdns"), QStringLiteral("soar"), QStringLiteral("vless"),
        QStringLiteral("vmess"),     QStringLiteral("trojan"), QStringLiteral("hysteria"), QStringLiteral("hysteria2"),
        QStringLiteral("shadowsocks"), QStringLiteral("socks"), QStringLiteral("http"),  QStringLiteral("wireguard"),
        QStringLiteral("tuic"),      QStringLiteral("ssh")};
    return names;
}

std::optional<JsonDocument> outboundTemplate(const QString &name)
{
    // Unknown names stop here, so callers get nullopt rather than the null document makeTemplate
    // would return.
    if (!outboundTemplateNames().contains(name))
        return std::nullopt;
    return makeTemplate(name);
}

// A linear scan that compares whole paths exactly. The match is returned by value, so callers may
// change the blocks without touching the static table. An unknown path gives an empty list.
std::vector<std::pair<QString, JsonDocument>> optionBlocks(const QString &keyPath)
{
    for (const auto &[path, blocks] : blockTable())
        if (path == keyPath)
            return blocks;
    return {};
}

std::optional<JsonDocument> optionBlock(const QString &keyPath, const QString &name)
{
    // Goes through optionBlocks, so every call copies the whole list for the path before the first
    // block with a matching name is taken.
    for (const auto &[blockName, block] : optionBlocks(keyPath))
        if (blockName == name)
            return block;
    return std::nullopt;
}

// Keys are the dotted paths from jsonKeyPath, which drops array indices, so
// "config.outbounds.type" covers the type of every outbound element. Most lists start with an
// empty text, which is the choice that leaves the value blank.
std::optional<QStringList> enumeratedChoices(const QString &keyPath)
{
    static const QHash<QString, QStringList> table = [] {
        const QStringList versions{QString(), QStringLiteral("1.0"), QStringLiteral("1.1"), QStringLiteral("1.2"),
                                   QStringLiteral("1.3")};
        const QStringList network{QString(), QStringLiteral("udp"), QStringLiteral("tcp")};
        QHash<QString, QStringList> t;
        t.insert(QStringLiteral("config.outbounds.flow"), {QString(), QStringLiteral("xtls-rprx-vision")});
        t.insert(QStringLiteral("config.outbounds.security"),
                 {QString(), "auto", "none", "zero", "aes-128-gcm", "chacha20-poly1305"});
        t.insert(QStringLiteral("config.outbounds.method"),
                 {QString(), "2022-blake3-aes-128-gcm", "2022-blake3-aes-256-gcm", "2022-blake3-chacha20-poly1305",
                  "none", "aes-128-gcm", "aes-192-gcm", "aes-256-gcm", "chacha20-ietf-poly1305",
                  "xchacha20-ietf-poly1305"});
        t.insert(QStringLiteral("config.outbounds.plugin"), {QString(), "obfs-local", "v2ray-plugin"});
        t.insert(QStringLiteral("config.outbounds.network"), network);
        t.insert(QStringLiteral("config.endpoints.network"), network);
        t.insert(QStringLiteral("config.outbounds.multiplex.protocol"), {QString(), "smux", "yamux", "h2mux"});
        t.insert(QStringLiteral("config.outbounds.tls.min_version"), versions);
        t.insert(QStringLiteral("config.outbounds.tls.max_version"), versions);
        t.insert(QStringLiteral("config.outbounds.tls.utls.fingerprint"),
                 {QString(), "chrome", "chrome_psk", "chrome_psk_shuffle", "chrome_padding_psk_shuffle", "chrome_pq",
                  "chrome_pq_psk", "firefox", "edge", "safari", "360", "qq", "ios", "android", "random",
                  "randomized"});
        t.insert(QStringLiteral("config.outbounds.packet_encoding"), {QString(), "(none)", "xudp", "packetaddr"});
        t.insert(QStringLiteral("config.outbounds.transport.type"),
                 {QString(), "http", "ws", "grpc", "quic", "httpupgrade"});
        // The two type lists have no empty entry, so a type can only be chosen from named values.
        t.insert(QStringLiteral("config.outbounds.type"),
                 {"vless", "dnstt", "masterdns", "soar", "vmess", "trojan", "xray", "shadowsocks", "wireguard",
                  "hysteria", "hysteria2", "tuic", "ssh", "shadowtls", "custom", "direct", "block", "socks", "http",
                  "mieru", "naive", "anytls"});
        t.insert(QStringLiteral("config.endpoints.type"), {"wireguard", "awg", "warp"});
        return t;
    }();
    // An exact lookup: the choices of one path never apply to a longer or shorter path.
    const auto it = table.constFind(keyPath);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace wendrake
