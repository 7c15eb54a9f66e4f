// What the bundled core hands to v2ray: each outbound form it carries, checked
// by v2ray itself, and the reasons for those it does not.
#include "server/v2ray_config.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <regex>

namespace wendrake {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json outbound(const std::string &type, ordered_json extra = ordered_json::object())
{
    ordered_json entry = {{"type", type}, {"tag", type}, {"server", "127.0.0.1"}, {"server_port", 443}};
    entry.update(extra);
    return entry;
}

TEST(V2rayConfig, EveryCarriedFormIsAcceptedByV2ray)
{
    const ordered_json tls = {{"enabled", true}, {"server_name", "example.test"}, {"insecure", true}};
    // The shadowsocks password holds a quote, a newline and a backslash to prove it reaches
    // v2ray's JSON unchanged. The vmess uuid is not in UUID form, yet it must still be accepted.
    const std::vector<ordered_json> carried = {
        outbound("shadowsocks", {{"method", "chacha20-ietf-poly1305"}, {"password", "a\"b\nc\\d"}}),
        outbound("vmess", {{"uuid", "not-a-uuid"}, {"alter_id", 0}, {"security", "auto"},
                           {"transport", {{"type", "ws"}, {"path", "/ws"}, {"headers", {{"Host", "h.test"}}}}}}),
        outbound("vless", {{"uuid", "6f1b5a3e-2c4d-4e8f-9a0b-1c2d3e4f5a6b"}, {"tls", tls},
                           {"transport", {{"type", "http"}, {"path", "/h2"}, {"host", {"h.test"}}}}}),
        outbound("trojan", {{"password", "pw"}, {"tls", tls}}),
        outbound("socks", {{"username", "u"}, {"password", "p"}}),
        outbound("http", {{"username", "u"}, {"password", "p"}, {"tls", tls}}),
        outbound("direct"),
        outbound("block"),
    };
    std::map<std::string, json> outbounds;
    std::map<std::string, uint16_t> ports;
    // Each outbound gets its own local port, counting up from 20000 in the order of carried,
    // stored under the same tag as the outbound.
    uint16_t port = 20000;
    for (const auto &entry : carried) {
        const auto made = devcore::v2rayOutbound(entry);
        ASSERT_TRUE(made.has_value()) << entry.dump() << ": " << made.error();
        outbounds[entry["tag"]] = *made;
        ports[entry["tag"]] = port++;
    }
    // The plain types map to freedom and blackhole, and the TLS server_name lands under
    // streamSettings.tlsSettings.serverName.
    EXPECT_EQ(outbounds["direct"]["protocol"], "freedom");
    EXPECT_EQ(outbounds["block"]["protocol"], "blackhole");
    EXPECT_EQ(outbounds["shadowsocks"]["settings"]["servers"][0]["password"], "a\"b\nc\\d");
    EXPECT_EQ(outbounds["vless"]["streamSettings"]["tlsSettings"]["serverName"], "example.test");
    EXPECT_EQ(outbounds["vmess"]["streamSettings"]["wsSettings"]["headers"]["Host"], "h.test");

    // One inbound per outbound, each bound to the loopback address.
    const json config = devcore::v2rayConfig(outbounds, ports);
    ASSERT_EQ(config["inbounds"].size(), carried.size());
    // an unrouted connection meets the blackhole, never the first proxy
    EXPECT_EQ(config["outbounds"][0]["protocol"], "blackhole");
    for (const auto &inbound : config["inbounds"])
        EXPECT_EQ(inbound["listen"], "127.0.0.1");

    // The final check runs the v2ray found on PATH with -test on the written file. The test fails,
    // rather than being skipped, when no v2ray is installed.
    const QString v2ray = QStandardPaths::findExecutable("v2ray");
    ASSERT_FALSE(v2ray.isEmpty()) << "scripts/setup installs v2ray";
    // The temporary folder and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump()));
    file.close();
    QProcess check;
    // Merged channels put v2ray's errors and normal output in one stream, which is printed when
    // the exit code is not 0.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(v2ray, {"-test", "-config", path});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

TEST(V2rayConfig, FormsV2rayCannotCarryNameTheirReason)
{
    struct Case {
        ordered_json entry;
        std::string reason;
    };
    // Each reason is matched as a substring of the error. Unknown types carry their type in front
    // of the common wording, while a type-less entry carries only the common wording. A missing
    // server and a port above 65535 both give "without a server address".
    const std::vector<Case> cases = {
        {outbound("hysteria2", {{"password", "p"}}), "hysteria2: not supported by the bundled core"},
        {outbound("wireguard"), "wireguard: not supported by the bundled core"},
        {outbound("teleport"), "teleport: not supported by the bundled core"},
        {{{"tag", "typeless"}}, "not supported by the bundled core"},
        {outbound("vless", {{"uuid", "x"}, {"tls", {{"enabled", true}, {"reality", {{"enabled", true}}}}}}),
         "reality: not supported"},
        {outbound("vless", {{"uuid", "x"}, {"flow", "xtls-rprx-vision"}}), "vless flow xtls-rprx-vision"},
        {outbound("vmess", {{"uuid", "x"}, {"transport", {{"type", "grpc"}}}}), "grpc transport"},
        {outbound("shadowsocks", {{"method", "2022-blake3-aes-128-gcm"}, {"password", "p"}}), "method 2022"},
        {outbound("shadowsocks", {{"method", "aes-128-gcm"}, {"password", "p"}, {"plugin", "obfs-local"}}),
         "plugin obfs-local"},
        {outbound("trojan", {{"password", "p"}, {"detour", "other"}}), "detour"},
        {outbound("socks", {{"version", "4"}}), "socks version 4"},
        {ordered_json{{"type", "trojan"}, {"tag", "t"}, {"server_port", 443}}, "without a server address"},
        {outbound("trojan", {{"server_port", 70000}}), "without a server address"},
    };
    // ASSERT_FALSE ends the whole test at the first form that is accepted.
    for (const auto &[entry, reason] : cases) {
        const auto made = devcore::v2rayOutbound(entry);
        ASSERT_FALSE(made.has_value()) << entry.dump();
        EXPECT_NE(made.error().find(reason), std::string::npos) << entry.dump() << ": " << made.error();
    }
}

TEST(V2rayConfig, IdsThatAreNotUuidsBecomeStableOnes)
{
    // Lowercase hex in 8-4-4-4-12 groups, with version digit 5 and a variant digit of 8, 9, a or
    // b: the layout of a name-based version 5 UUID.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::string made = devcore::uuidOf("my password");
    EXPECT_TRUE(std::regex_match(made, form)) << made;
    // The same input gives the same id again, and a different input gives a different one.
    EXPECT_EQ(devcore::uuidOf("my password"), made);
    EXPECT_NE(devcore::uuidOf("my password 2"), made);
    // Input already in UUID form comes back as given, uppercase letters included.
    EXPECT_EQ(devcore::uuidOf("6F1B5A3E-2C4D-4E8F-9A0B-1C2D3E4F5A6B"), "6F1B5A3E-2C4D-4E8F-9A0B-1C2D3E4F5A6B");
}

} // namespace
} // namespace wendrake
