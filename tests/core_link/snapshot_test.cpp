// The configuration snapshot that carries local files to the elevated service.
#include "quorvelcore/desktop/vpn_configuration_snapshot.h"
#include "support/test_support.h"
#include "task_failure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wendrake {
namespace {

using Json = nlohmann::ordered_json;

struct Workspace {
    QTemporaryDir working;

    QString file(const QString &relative, const QByteArray &content)
    {
        const QString path = working.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, content);
        return path;
    }
    QCoro::Task<VpnConfigurationSnapshot> take(const std::string &config)
    {
        return snapshotVpnConfiguration(file("configs/profile.json", QByteArray::fromStdString(config)),
                                        working.path());
    }
    VpnConfigurationSnapshot snapshot(const std::string &config) { return test::run(take(config)); }
    std::string failure(const std::string &config) { return test::failureOf(take(config)); }
};

TEST(VpnConfigurationSnapshot, InlinesNamedLocalFilesInOrder)
{
    Workspace ws;
    ws.file("certs/a/client.pem", "A");
    ws.file("certs/b/client.pem", "B");
    ws.file("rules/my rules.srs", "R");
    ws.file("geo/ip.db", "G");
    const QString absolute = ws.file("keys/k.key", "K");
    const Json config = {
        {"log", {{"level", "warn"}}},
        {"outbounds", Json::array({{{"type", "vless"}, {"tls", {{"certificate_path", "certs/a/client.pem"}}}},
                                   {{"type", "trojan"}, {"tls", {{"certificate_path", "certs/b/client.pem"}}}},
                                   {{"type", "wireguard"}, {"private_key_path", absolute.toStdString()}},
                                   {{"type", "ssh"}, {"key_path", ""}}})},
        {"route",
         {{"rule_set", Json::array({{{"type", "local"}, {"tag", "mine"}, {"path", "rules/my rules.srs"}},
                                    {{"type", "remote"}, {"tag", "far"}, {"path", "remote/cache.srs"}}})},
          {"geoip", {{"path", "geo/ip.db"}}},
          {"geosite", Json::array({{{"path", "geo/ip.db"}}})}}},
        {"elsewhere", {{"path", "not/a/resource"}}},
    };
    const VpnConfigurationSnapshot snapshot = ws.snapshot(config.dump(2));

    std::vector<std::pair<std::string, QByteArray>> expected{{"0-client.pem", "A"}, {"1-client.pem", "B"},
                                                             {"2-k.key", "K"},      {"3-my_rules.srs", "R"},
                                                             {"4-ip.db", "G"},      {"5-ip.db", "G"}};
    EXPECT_EQ(snapshot.resources, expected);

    Json out = config;
    out["outbounds"][0]["tls"]["certificate_path"] = "resources/0-client.pem";
    out["outbounds"][1]["tls"]["certificate_path"] = "resources/1-client.pem";
    out["outbounds"][2]["private_key_path"] = "resources/2-k.key";
    out["route"]["rule_set"][0]["path"] = "resources/3-my_rules.srs";
    out["route"]["geoip"]["path"] = "resources/4-ip.db";
    out["route"]["geosite"][0]["path"] = "resources/5-ip.db";
    EXPECT_EQ(snapshot.configContent, out.dump());
}

TEST(VpnConfigurationSnapshot, WithoutFilesKeepsMembersAndOrderCompactly)
{
    Workspace ws;
    const std::string text = "{\n  \"z\": 1,\n  \"a\": {\"y\": [1, 2.5, \"x\"], \"b\": null},\n  \"m\": \"\\u00e9\"\n}";
    const VpnConfigurationSnapshot snapshot = ws.snapshot(text);
    EXPECT_EQ(snapshot.configContent, "{\"z\":1,\"a\":{\"y\":[1,2.5,\"x\"],\"b\":null},\"m\":\"\xc3\xa9\"}");
    EXPECT_TRUE(snapshot.resources.empty());
}

TEST(VpnConfigurationSnapshot, LimitIsThirtyTwoMebibytes)
{
    Workspace ws;
    const QByteArray half(kVpnSnapshotLimit / 2, 'x');
    ws.file("big/one.srs", half);
    ws.file("big/two.srs", half);
    ws.file("big/byte.srs", "!");
    const auto config = [](std::vector<std::string> paths) {
        Json sets = Json::array();
        for (const auto &path : paths)
            sets.push_back({{"type", "local"}, {"path", path}});
        return Json{{"route", {{"rule_set", sets}}}}.dump();
    };
    const VpnConfigurationSnapshot exact = ws.snapshot(config({"big/one.srs", "big/two.srs"}));
    ASSERT_EQ(exact.resources.size(), 2u);
    EXPECT_EQ(exact.resources[0].second.size() + exact.resources[1].second.size(), kVpnSnapshotLimit);
    EXPECT_EQ(ws.failure(config({"big/one.srs", "big/two.srs", "big/byte.srs"})),
              "Local VPN resources exceed the 32 MB snapshot limit. Use remote rule sets for large files.");
}

TEST(VpnConfigurationSnapshot, RefusesFilesOutsideTheWorkingDirectory)
{
    Workspace ws;
    QTemporaryDir outside;
    test::writeFile(outside.filePath("secret.key"), "do not ship");
    ws.file("inside/x", "x");
    QFile::link(outside.filePath("secret.key"), ws.working.filePath("inside/link.key"));
    const std::vector<std::string> refused{"/etc/passwd",        "../x",
                                           "inside/../inside/x", outside.filePath("secret.key").toStdString(),
                                           "inside/link.key",    "..\\x"};
    for (const std::string &path : refused) {
        const std::string config = Json{{"tls", {{"key_path", path}}}}.dump();
        EXPECT_EQ(ws.failure(config), "The configuration names a local file outside the app's folder: " + path);
    }
    EXPECT_NE(ws.failure(Json{{"tls", {{"key_path", "inside/missing"}}}}.dump()).find("cannot read"),
              std::string::npos);
    EXPECT_NE(ws.failure("{not json").find("not JSON"), std::string::npos);
}

TEST(VpnConfigurationSnapshot, RefusesTheClientIdentity)
{
    Workspace ws;
    const QString key = ws.file("grpc/client.key", "-----BEGIN PRIVATE KEY-----");
    ws.file("grpc/client.crt", "-----BEGIN CERTIFICATE-----");
    ws.file("backup/client.key", "-----BEGIN PRIVATE KEY-----");
    QDir().mkpath(ws.working.filePath("rules"));
    ASSERT_TRUE(QFile::link(key, ws.working.filePath("rules/innocent.srs")));
    const std::vector<std::pair<std::string, std::string>> refused{
        {"private_key_path", "grpc/client.key"},
        {"certificate_path", "grpc/client.crt"},
        {"key_path", key.toStdString()},
        {"client_key_path", "./grpc/client.key"},
        {"key_path", "GRPC/Client.Key"},
        {"key_path", "backup/client.key"},
        {"path", "rules/innocent.srs"},
    };
    for (const auto &[field, path] : refused) {
        SCOPED_TRACE(path);
        const Json holder = field == "path" ? Json{{"type", "local"}, {"path", path}} : Json{{field, path}};
        const std::string config = Json{{"outbounds", Json::array({holder})}}.dump();
        EXPECT_EQ(ws.failure(config), "The configuration names a private file of the app: " + path);
    }
    // A key of the user's own still travels.
    ws.file("keys/wg.key", "K");
    EXPECT_EQ(ws.snapshot(Json{{"private_key_path", "keys/wg.key"}}.dump()).resources,
              (std::vector<std::pair<std::string, QByteArray>>{{"0-wg.key", "K"}}));
}

} // namespace
} // namespace wendrake
